/*
 * Keeps the rows of a split plan and works out how many bytes are still to be planned. Sizes sit
 * in one vector, while texts are held as runs that start at a row and carry an id into the table
 * of distinct texts. The first run starts at row 0 and neighbouring runs differ in id, so
 * appending, removing and swapping rows each restore both rules and keep the running total in
 * step. The free functions at the end compare that total with the source, header and check bytes.
 */
#include "core/plan/split_plan.h"

#include <algorithm>

#include "core/format/header.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

namespace {
// RowText returns a reference, so its empty result must be an object that outlives the call.
const std::string kNoText;
}

// An id is the text's position in texts_. Removing rows leaves its text in the table, so ids held
// by other runs stay good until Clear.
uint32_t SplitPlan::TextId(const std::string& text) {
    auto it = textIds_.find(text);
    if (it != textIds_.end())
        return it->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    texts_.push_back(text);
    textIds_.emplace(text, id);
    return id;
}

void SplitPlan::AppendPlanNode(int64_t size, const std::string& text) {
    AppendParts(size, 1, text);
}

void SplitPlan::AppendParts(int64_t size, int64_t count, const std::string& text) {
    TracePoint(trace::AppendPlanNode);
    if (count <= 0)
        return;
    const uint32_t id = TextId(text);
    // Count() is the first new row only while sizes_ has not grown yet, so the run is recorded
    // before the insert.
    if (runs_.empty() || runs_.back().id != id)
        runs_.push_back({Count(), id});
    sizes_.insert(sizes_.end(), static_cast<size_t>(count), size);
    plannedTotal_ += size * count;
}

int64_t SplitPlan::PlanNodeSize(int64_t index) const {
    TracePoint(trace::PlanNodeSize);
    return index >= 0 && index < Count() ? sizes_[static_cast<size_t>(index)] : 0;
}

// Needs an index within the plan. With runs starting at rows 0, 4 and 9, index 5 finds the run at
// 9 as the first one beyond it and steps back to the run at 4.
size_t SplitPlan::RunAt(int64_t index) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), index,
                         [](int64_t row, const TextRun& run) { return row < run.first; });
    return static_cast<size_t>(after - runs_.begin()) - 1;
}

const std::string& SplitPlan::RowText(int64_t index) const {
    if (index < 0 || index >= Count())
        return kNoText;
    return texts_[IdAt(index)];
}

// Splits the run around the row into up to three pieces. Giving row 2 of a five-row run a new id
// leaves runs starting at 0, 2 and 3, the outer two with the old id.
void SplitPlan::SetId(int64_t index, uint32_t id) {
    const size_t k = RunAt(index);
    const TextRun run = runs_[k];
    if (run.id == id)
        return;
    const int64_t end = k + 1 < runs_.size() ? runs_[k + 1].first : Count();
    TextRun pieces[3];
    size_t count = 0;
    if (run.first < index)
        pieces[count++] = run;
    pieces[count++] = {index, id};
    if (index + 1 < end)
        pieces[count++] = {index + 1, run.id};
    runs_[k] = pieces[0];
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(k) + 1, pieces + 1, pieces + count);
    // A one-row run may now match a neighbour: join them.
    const size_t low = k > 0 ? k - 1 : 0;
    // Only the new pieces and one neighbour on either side can have become equal, so the join
    // stops there.
    const size_t high = std::min(k + count + 1, runs_.size());
    size_t kept = low + 1;
    for (size_t r = low + 1; r < high; ++r) {
        if (runs_[r].id != runs_[kept - 1].id)
            runs_[kept++] = runs_[r];
    }
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept),
                runs_.begin() + static_cast<std::ptrdiff_t>(high));
}

void SplitPlan::RemovePlanNode(int64_t index) {
    TracePoint(trace::RemovePlanNode);
    if (index < 0 || index >= Count())
        return;
    std::vector<bool> remove(static_cast<size_t>(index) + 1, false);
    remove.back() = true;
    RemoveRows(remove);
}

// Compacts sizes_ in place: kept never passes i, so no size is overwritten before it is read. The
// runs go to a new vector because the old ones are still being read, and rows with equal text that
// become adjacent share a run.
int64_t SplitPlan::RemoveRows(const std::vector<bool>& remove) {
    const int64_t n = Count();
    const int64_t marked = std::min<int64_t>(n, static_cast<int64_t>(remove.size()));
    std::vector<TextRun> runs;
    int64_t kept = 0;
    size_t k = 0;
    for (int64_t i = 0; i < n; ++i) {
        while (k + 1 < runs_.size() && runs_[k + 1].first <= i) ++k;
        const auto row = static_cast<size_t>(i);
        if (i < marked && remove[row]) {
            plannedTotal_ -= sizes_[row];
            continue;
        }
        if (runs.empty() || runs.back().id != runs_[k].id)
            runs.push_back({kept, runs_[k].id});
        sizes_[static_cast<size_t>(kept++)] = sizes_[row];
    }
    sizes_.resize(static_cast<size_t>(kept));
    runs_ = std::move(runs);
    return n - kept;
}

void SplitPlan::SwapRows(int64_t index) {
    std::swap(sizes_[static_cast<size_t>(index)], sizes_[static_cast<size_t>(index) + 1]);
    // Both ids are read first, since the first SetId overwrites the one at index.
    const uint32_t here = IdAt(index);
    const uint32_t next = IdAt(index + 1);
    if (here == next)
        return;
    SetId(index, next);
    SetId(index + 1, here);
}

void SplitPlan::MovePlanNodeUp(int64_t index) {
    TracePoint(trace::MovePlanNodeUp);
    if (index > 0 && index < Count())
        SwapRows(index - 1);
}

void SplitPlan::MovePlanNodeDown(int64_t index) {
    TracePoint(trace::MovePlanNodeDown);
    if (index >= 0 && index + 1 < Count())
        SwapRows(index);
}

void SplitPlan::Clear() {
    sizes_.clear();
    sizes_.shrink_to_fit();
    runs_.clear();
    texts_.clear();
    textIds_.clear();
    plannedTotal_ = 0;
}

std::vector<int64_t> SplitPlan::TakeSizes() {
    std::vector<int64_t> sizes = std::move(sizes_);
    // Resets the runs, texts and total too, so that they match the sizes just moved out.
    Clear();
    return sizes;
}

int64_t CheckByteCount(bool verify, int64_t sourceSize, int64_t rows, int64_t plannedTotal) {
    if (!verify)
        return 0;
    // If source and header make 1000 bytes, one row of 501 leaves 500 uncovered, so a second check
    // byte is counted and RemainingSize gives 501. Adding that row brings it to 0.
    return sourceSize + kHeaderSizeV2 + rows - plannedTotal > 0 ? rows + 1 : rows;
}

int64_t CheckByteCount(bool verify, int64_t sourceSize, const SplitPlan& plan) {
    return CheckByteCount(verify, sourceSize, plan.Count(), plan.PlannedTotal());
}

int64_t RemainingSize(bool verify, int64_t sourceSize, int64_t rows, int64_t plannedTotal) {
    return sourceSize + kHeaderSizeV2 + CheckByteCount(verify, sourceSize, rows, plannedTotal) -
           plannedTotal;
}

int64_t RemainingSize(bool verify, int64_t sourceSize, const SplitPlan& plan) {
    return RemainingSize(verify, sourceSize, plan.Count(), plan.PlannedTotal());
}

}  // namespace zendril
