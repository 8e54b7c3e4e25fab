// The split plan: the ordered part sizes of a split, one entry per row of the
// part list, and the bookkeeping that says how much of the source is covered.
//
// A plan may hold 16,777,215 parts, so a row costs its size and nothing more:
// the sizes are one flat vector the run reads directly, and the texts the rows
// were added with are kept as runs of equal text (an Add All adds thousands of
// rows with one text) over a small table of the distinct texts.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zendril {

class SplitPlan {
  public:
    SplitPlan() = default;
    SplitPlan(const SplitPlan&) = delete;
    SplitPlan& operator=(const SplitPlan&) = delete;

    // Sum of all sizes.
    int64_t PlannedTotal() const { return plannedTotal_; }
    int64_t Count() const { return static_cast<int64_t>(sizes_.size()); }

    // A new row at the end; PlannedTotal grows by size.
    void AppendPlanNode(int64_t size, const std::string& text = std::string());
    // count rows of one size and text, at the cost of one.
    void AppendParts(int64_t size, int64_t count, const std::string& text);
    // 0 past the end.
    int64_t PlanNodeSize(int64_t index) const;
    // The text row index was added with; empty past the end.
    const std::string& RowText(int64_t index) const;
    void RemovePlanNode(int64_t index);
    // Removes every row whose entry in remove is set (entries past the end
    // count as unset), in one pass; returns how many went.
    int64_t RemoveRows(const std::vector<bool>& remove);
    // Swap a row (size and text) with its predecessor / successor; nothing at
    // the ends.
    void MovePlanNodeUp(int64_t index);
    void MovePlanNodeDown(int64_t index);
    // Empties the plan: no rows, PlannedTotal 0.
    void Clear();

    // The sizes in plan order, for a run.
    const std::vector<int64_t>& Sizes() const { return sizes_; }
    // Hands the sizes over and leaves the plan empty (for a caller that
    // plans once and runs once).
    std::vector<int64_t> TakeSizes();

    // Runs of equal text, for tests of the compact form.
    size_t TextRuns() const { return runs_.size(); }

  private:
    // Rows [first, next run's first) have texts_[id].
    struct TextRun {
        int64_t first;
        uint32_t id;
    };
    uint32_t TextId(const std::string& text);
    size_t RunAt(int64_t index) const;
    uint32_t IdAt(int64_t index) const { return runs_[RunAt(index)].id; }
    void SetId(int64_t index, uint32_t id);
    void SwapRows(int64_t index);  // index and index + 1

    std::vector<int64_t> sizes_;
    std::vector<TextRun> runs_;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, uint32_t> textIds_;
    int64_t plannedTotal_ = 0;
};

// Check bytes the finished plan will hold: none without verification; with
// it one per row, plus one for the part still to come while the plan does
// not cover the source.
int64_t CheckByteCount(bool verify, int64_t sourceSize, int64_t rows, int64_t plannedTotal);
int64_t CheckByteCount(bool verify, int64_t sourceSize, const SplitPlan& plan);

// Bytes still to plan: 0 exactly when the parts cover the source with its
// header and check bytes. Negative when the plan holds more than that.
int64_t RemainingSize(bool verify, int64_t sourceSize, int64_t rows, int64_t plannedTotal);
int64_t RemainingSize(bool verify, int64_t sourceSize, const SplitPlan& plan);

}  // namespace zendril
