#include "core/plan/split_plan.h"

#include "core/format/header.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

SplitPlan::~SplitPlan() {
    Clear();
}

PlanNode* SplitPlan::AppendPlanNode(int64_t size) {
    TracePoint(trace::AppendPlanNode);
    auto* node = new PlanNode{};
    node->size = size;
    node->previous = tail_;
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    plannedTotal_ += size;
    ++count_;
    return node;
}

PlanNode* SplitPlan::NodeAt(int64_t index) const {
    if (index < 0)
        return nullptr;
    PlanNode* node = head_;
    for (int64_t k = 0; node && k < index; ++k) node = node->next;
    return node;
}

int64_t SplitPlan::PlanNodeSize(int64_t index) const {
    TracePoint(trace::PlanNodeSize);
    PlanNode* node = NodeAt(index);
    return node ? node->size : 0;
}

void SplitPlan::RemovePlanNode(int64_t index) {
    RemoveNode(NodeAt(index));
}

void SplitPlan::RemoveNode(PlanNode* node) {
    TracePoint(trace::RemovePlanNode);
    if (!node)
        return;
    if (node->previous) {
        node->previous->next = node->next;
    } else {
        head_ = node->next;
    }
    if (node->next) {
        node->next->previous = node->previous;
    } else {
        tail_ = node->previous;
    }
    plannedTotal_ -= node->size;
    --count_;
    delete node;
}

// Relinks node and its successor in swapped order; head and tail follow.
void SplitPlan::SwapWithNext(PlanNode* node) {
    PlanNode* after = node->next;
    PlanNode* before = node->previous;
    PlanNode* beyond = after->next;
    if (before) {
        before->next = after;
    } else {
        head_ = after;
    }
    if (beyond) {
        beyond->previous = node;
    } else {
        tail_ = node;
    }
    after->previous = before;
    after->next = node;
    node->previous = after;
    node->next = beyond;
}

void SplitPlan::MovePlanNodeUp(int64_t index) {
    TracePoint(trace::MovePlanNodeUp);
    PlanNode* node = NodeAt(index);
    if (node && node->previous)
        SwapWithNext(node->previous);
}

void SplitPlan::MovePlanNodeDown(int64_t index) {
    TracePoint(trace::MovePlanNodeDown);
    PlanNode* node = NodeAt(index);
    if (node && node->next)
        SwapWithNext(node);
}

void SplitPlan::Clear() {
    PlanNode* node = head_;
    while (node) {
        PlanNode* next = node->next;
        delete node;
        node = next;
    }
    head_ = tail_ = nullptr;
    plannedTotal_ = 0;
    count_ = 0;
}

std::vector<int64_t> SplitPlan::Sizes() const {
    std::vector<int64_t> sizes;
    sizes.reserve(static_cast<size_t>(count_));
    for (PlanNode* node = head_; node; node = node->next) sizes.push_back(node->size);
    return sizes;
}

int64_t CheckByteCount(bool verify, int64_t sourceSize, int64_t rows, int64_t plannedTotal) {
    if (!verify)
        return 0;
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
