#include "core/format/part_set.h"

#include <cerrno>

#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

std::string MergeSizeLabel(HeaderStatus status, const PartHeader& header) {
    switch (status) {
        case HeaderStatus::Ok:
            return header.version == 1 ? MessageText(msg::Unknown)
                                       : FormatSize(true, header.totalSize);
        case HeaderStatus::NotFound:
            return MessageText(msg::FileNotFound);
        case HeaderStatus::AccessDenied:
            return MessageText(msg::AccessDenied);
        case HeaderStatus::ReadError:
            return MessageText(msg::FileReadErrorLabel);
        case HeaderStatus::Invalid:
            return MessageText(msg::NewerOrInvalid);
        case HeaderStatus::Incomplete:
            return OwnText(own::IncompleteHeaderLabel);
        case HeaderStatus::NotRegular:
            return OwnText(own::NotRegularRow);
        case HeaderStatus::NameTooLong:
            return OwnText(own::NameTooLongLabel);
    }
    return MessageText(msg::FileNotFound);
}

MergeSource ReadMergeSource(const std::string& sourceText) {
    MergeSource source;
    if (sourceText.empty()) {
        source.label = MessageText(msg::FileNotFound);
        return source;
    }
    source.headerRead = true;
    source.firstPart = sourceText;
    if (source.firstPart.back() == '#')
        source.firstPart.pop_back();
    source.status = ReadPartHeader(PartOnDisk(source.firstPart).c_str(), source.header);
    source.valid = source.status == HeaderStatus::Ok;
    source.label = MergeSizeLabel(source.status, source.header);
    return source;
}

std::string PartOnDisk(const std::string& path) {
    if (FileExists(path))
        return path;
    const std::string upper = UpperCaseExtension(path);
    return upper != path && FileExists(upper) ? upper : path;
}

std::string MergeRowPath(const std::string& base, int64_t index) {
    return index <= 0 ? base : base + std::to_string(index - 1);
}

std::string PartLookup::Text() const {
    switch (kind) {
        case Kind::Found:
            return FormatSize(true, size);
        case Kind::AccessDenied:
            return MessageText(msg::AccessDeniedRow);
        case Kind::NotRegular:
            return OwnText(own::NotRegularRow);
        case Kind::NameTooLong:
            return OwnText(own::NameTooLongRow);
        case Kind::NotFound:
            break;
    }
    return MessageText(msg::NotFound);
}

namespace {

PartLookup LookAt(const std::string& named) {
    // One look at the name as given; a second, in upper case, only when
    // nothing is there.
    PartLookup lookup;
    lookup.path = named;
    int64_t size = -1;
    FileKind kind = KindOf(named, &size);
    if (kind == FileKind::Missing && errno == ENAMETOOLONG) {
        // The name in upper case is as long.
        lookup.kind = PartLookup::Kind::NameTooLong;
        return lookup;
    }
    if (kind == FileKind::Missing) {
        const std::string upper = UpperCaseExtension(named);
        if (upper != named && (kind = KindOf(upper, &size)) != FileKind::Missing)
            lookup.path = upper;
    }
    switch (kind) {
        case FileKind::Missing:
        case FileKind::Folder:
            break;
        case FileKind::Other:
            lookup.kind = PartLookup::Kind::NotRegular;
            break;
        case FileKind::Regular:
            lookup.size = size;
            lookup.kind = size > 0 ? PartLookup::Kind::Found : PartLookup::Kind::AccessDenied;
            break;
    }
    return lookup;
}

}  // namespace

PartLookup LookUpPart(const std::string& base, int64_t index,
                      const std::string& alternativeFolder) {
    const std::string name = MergeRowPath(base, index);
    PartLookup here = LookAt(name);
    if (here.kind != PartLookup::Kind::NotFound || alternativeFolder.empty())
        return here;
    return LookAt(alternativeFolder + FileNameOf(name));
}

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
    const PartLookup here = LookAt(name);
    const bool atPlace = here.kind != PartLookup::Kind::NotFound;
    PartLookup previous = here;
    std::string previousFolder;
    for (size_t g = from; g < folders_.size(); ++g) {
        const std::string& folder = atPlace ? std::string() : folders_[g];
        if (folder != previousFolder) {
            previous = folder.empty() ? here : LookAt(folder + FileNameOf(name));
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
    return it->second.text;
}

}  // namespace zendril
