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
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine/part_status.h"
#include "ui/part_list_model.h"

namespace zendril {

class SplitPlan;

class SplitPartModel : public PartListModel {
    Q_OBJECT

  public:
    // Rows handed to the view at a time.
    static constexpr int kFetchBatch = 1024;

    // Shows plan, which outlives the model; every change to the plan goes
    // through here so the rows follow.
    explicit SplitPartModel(SplitPlan& plan, QObject* parent = nullptr);

    const SplitPlan& Plan() const { return plan_; }
    // Rows of the plan (the view may not have fetched them all).
    int64_t Rows() const;
    // Makes the view hold row, so it can be highlighted.
    void ShowUpTo(int64_t row);

    // The plan grew at its end: new rows, unchecked and without status.
    void RowsAppended();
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

    PartStatus Status(int64_t row) const;
    QString StatusText(int64_t row) const;
    // Done or Already Exists.
    bool Finished(int64_t row) const { return Status(row).Finished(); }
    void SetStatus(int64_t row, PartStatus status);
    void ClearStatus(int64_t row) { SetStatus(row, PartStatus{}); }
    void ClearAllStatuses();
    void ClearCheckedStatuses();

    // Column captions (the form's, which a translation may have changed).

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    void RowChanged(int64_t row, int firstColumn, int lastColumn);
    void ShownChanged(int column);
    uint8_t StatusId(PartStatus status);

    SplitPlan& plan_;
    int fetched_ = 0;
    std::vector<bool> checks_;
    int64_t checkedCount_ = 0;
    // Status of row i is statuses_[statusIds_[i]]; id 0 is no status. The
    // vector only grows to the highest row that got one.
    std::vector<uint8_t> statusIds_;
    std::vector<PartStatus> statuses_;
    std::map<std::pair<PartState, int64_t>, uint8_t> statusLookup_;
    // Statuses beyond what an id can number (a run with hundreds of
    // different error codes).
    std::unordered_map<int64_t, PartStatus> overflow_;
};

}  // namespace zendril
