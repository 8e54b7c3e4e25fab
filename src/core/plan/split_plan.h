// The split plan: the ordered part sizes of a split, one node per row of the
// part list, and the bookkeeping that says how much of the source is covered.
#pragma once

#include <cstdint>
#include <vector>

namespace zendril {

struct PlanNode {
    PlanNode* next = nullptr;
    PlanNode* previous = nullptr;
    int64_t size = 0;
};

// Owns its nodes. Row i of the part list and node i describe the same part.
class SplitPlan {
  public:
    SplitPlan() = default;
    SplitPlan(const SplitPlan&) = delete;
    SplitPlan& operator=(const SplitPlan&) = delete;
    ~SplitPlan();

    PlanNode* PlanHead() const { return head_; }
    PlanNode* PlanTail() const { return tail_; }
    // Sum of all node sizes.
    int64_t PlannedTotal() const { return plannedTotal_; }
    int64_t Count() const { return count_; }

    // A new node at the tail; PlannedTotal grows by size.
    PlanNode* AppendPlanNode(int64_t size);
    // Walks index steps from the head; 0 past the end.
    int64_t PlanNodeSize(int64_t index) const;
    // Unlinks and frees the node; PlannedTotal shrinks by its size.
    void RemovePlanNode(int64_t index);
    // The same for a node already in hand (no walk from the head).
    void RemoveNode(PlanNode* node);
    // Swap the node with its predecessor / successor; nothing at the ends.
    void MovePlanNodeUp(int64_t index);
    void MovePlanNodeDown(int64_t index);
    // Empties the plan: no nodes, PlannedTotal 0.
    void Clear();

    // The sizes in order, for a run (which must not walk the list per part).
    std::vector<int64_t> Sizes() const;

  private:
    PlanNode* NodeAt(int64_t index) const;
    void SwapWithNext(PlanNode* node);

    PlanNode* head_ = nullptr;
    PlanNode* tail_ = nullptr;
    int64_t plannedTotal_ = 0;
    int64_t count_ = 0;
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
