/*
 * Finds part sizes on demand and keeps them. Reset starts the folder list with one empty entry,
 * Refresh just appends to it, and Text compares a cell's generation with the end of that list,
 * leaving Bring to replay the folders the cell has missed.
 */
#include "merge/part_size_column.h"

#include "core/format/part_name.h"
#include "core/format/part_set.h"

namespace zendril {

void PartSizeColumn::Reset(const std::string& base, int64_t rowCount) {
    base_ = base;
    rowCount_ = rowCount < 0 ? 0 : rowCount;
    folders_.assign(1, std::string());
    cells_.clear();
    order_.clear();
    lookups_ = 0;
}

void PartSizeColumn::Refresh(const std::string& alternativeFolder) {
    if (rowCount_ == 0)
        return;
    folders_.push_back(alternativeFolder);
}

void PartSizeColumn::Bring(Cell& cell, size_t from, int64_t row) {
    // The part at its own place wins over every alternative folder, so one
    // look-up there answers all refreshes; only a missing part is looked for
    // folder by folder.
    ++lookups_;
    const std::string name = MergeRowPath(base_, row);
    const PartLookup here = LookAtPart(name);
    const bool atPlace = here.kind != PartLookup::Kind::NotFound;
    PartLookup previous = here;
    std::string previousFolder;
    for (size_t g = from; g < folders_.size(); ++g) {
        const std::string& folder = atPlace ? std::string() : folders_[g];
        // previousFolder starts out empty, so the first fill uses the look-up at the part's own
        // place, and a folder given twice in a row costs one look-up.
        if (folder != previousFolder) {
            previous = folder.empty() ? here : LookAtPart(folder + FileNameOf(name));
            previousFolder = folder;
        }
        if (cell.text.empty() || !cell.found || previous.Found()) {
            cell.text = previous.Text();
            cell.found = previous.Found();
        }
    }
    cell.generation = folders_.size() - 1;
}

const std::string& PartSizeColumn::Text(int64_t row) {
    static const std::string kNone;
    if (row < 0 || row >= rowCount_)
        return kNone;
    auto it = cells_.find(row);
    if (it == cells_.end()) {
        // Room is made before the new row goes in, so the row being asked for cannot be the one
        // dropped.
        while (cells_.size() >= kMaxCachedRows && !order_.empty()) {
            cells_.erase(order_.front());
            order_.pop_front();
        }
        it = cells_.emplace(row, Cell{}).first;
        order_.push_back(row);
        Bring(it->second, 0, row);
    } else if (it->second.generation + 1 < folders_.size()) {
        Bring(it->second, it->second.generation + 1, row);
    }
    // The reference points into the cache and ends with the row's eviction or a Reset.
    return it->second.text;
}

}  // namespace zendril
