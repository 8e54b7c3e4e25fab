// The rows of the split part list over the plan: caption, size text, check box
// and status of every part. A plan may hold 16,777,215 parts, so a row costs
// a bit for its check box and a byte for its status beside the plan's own
// size: rows reach the view in batches as it scrolls, texts are made when a
// row is shown, and statuses are small numbers into a table of the few
// statuses in use.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/engine/part_status.h"
#include "core/plan/split_plan.h"
#include "ui/part_list_model.h"

namespace zendril {

class PlanSink;
struct PlanContext;

class SplitPartModel : public PartListModel {
    Q_OBJECT

  public:
    // Owns the plan: every change to it goes through here, so the rows
    // follow.
    explicit SplitPartModel(QObject* parent = nullptr);

    const SplitPlan& Plan() const { return plan_; }
    // Rows of the plan (the view may not have fetched them all).
    int64_t Rows() const override { return plan_.Count(); }

    // The plan actions (core/plan/plan_actions.h); new rows come unchecked
    // and without status, refusals go to sink.
    void AddPlannedPart(const std::string& text, int64_t size, PlanSink& sink);
    void AddPart(const PlanContext& context, const std::string& text, bool remainingChosen,
                 PlanSink& sink);
    void AddAllParts(const PlanContext& context, const std::string& text, PlanSink& sink);
    // Removes the marked rows (marks past the end count as unmarked) from
    // the plan with their check boxes and statuses, in one pass.
    int64_t RemoveRows(const std::vector<bool>& remove);
    // Exchanges the part of row with that of the row above / below; both
    // statuses clear, check boxes stay with the positions.
    void MoveUp(int64_t row);
    void MoveDown(int64_t row);
    void Clear();

    bool Checked(int64_t row) const;
    void SetChecked(int64_t row, bool checked);
    void SetAllChecked(bool checked);
    int64_t CheckedCount() const { return checkedCount_; }
    // Entry i: row i is checked.
    const std::vector<bool>& Checks() const { return checks_; }
    // After Split Selected: a row is checked exactly when it was not selected
    // and is not finished. Returns the first checked row, or -1.
    int64_t CheckUnselectedUnfinished(const std::vector<bool>& selection);

    PartStatus Status(int64_t row) const { return statuses_.At(row); }
    QString StatusText(int64_t row) const;
    // Done or Already Exists.
    bool Finished(int64_t row) const { return Status(row).Finished(); }
    void SetStatus(int64_t row, PartStatus status);
    void ClearStatus(int64_t row) { SetStatus(row, PartStatus{}); }
    void ClearAllStatuses();
    void ClearCheckedStatuses();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    // The plan grew at its end: new rows, unchecked and without status.
    void RowsAppended();

    struct StatusOrder {
        bool operator()(const PartStatus& a, const PartStatus& b) const {
            return std::tie(a.state, a.value) < std::tie(b.state, b.value);
        }
    };

    SplitPlan plan_;
    std::vector<bool> checks_;
    int64_t checkedCount_ = 0;
    // A byte a row: a run uses few different statuses (hundreds of error
    // codes at most spill over).
    RowStatuses<PartStatus, uint8_t, StatusOrder> statuses_{
        [](const PartStatus& status) { return status.state == PartState::None; }};
};

}  // namespace zendril
