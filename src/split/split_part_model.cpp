/*
 * Keeps three things in step by row number: the plan, a vector of check marks and the statuses.
 * Each change goes to the plan first, the marks and statuses follow, and the view is then told
 * either by a model reset or by a change notice for the rows concerned. Adding parts differs,
 * since the length of the check vector still holds the old row count and so shows how far the plan
 * grew. The view reads everything back through data(), and a click on a check box comes in through
 * setData().
 */
#include "split/split_part_model.h"

#include <algorithm>

#include "core/format/part_name.h"
#include "core/plan/plan_actions.h"

namespace zendril {

SplitPartModel::SplitPartModel(QObject* parent) : PartListModel(parent) {}

void SplitPartModel::AddPlannedPart(const std::string& text, int64_t size, PlanSink& sink) {
    // The qualification is needed: inside the class the plain name finds the member, which hides
    // the free function.
    zendril::AddPlannedPart(plan_, text, size, sink);
    RowsAppended();
}

void SplitPartModel::AddPart(const PlanContext& context, const std::string& text,
                             bool remainingChosen, PlanSink& sink) {
    zendril::AddPart(plan_, context, text, remainingChosen, sink);
    RowsAppended();
}

void SplitPartModel::AddAllParts(const PlanContext& context, const std::string& text,
                                 PlanSink& sink) {
    zendril::AddAllParts(plan_, context, text, sink);
    RowsAppended();
}

void SplitPartModel::RowsAppended() {
    // Must be read before the resize, as the plan has already grown and only checks_ still has the
    // old length. If the plan took no new rows, both lengths agree and nothing happens.
    const int64_t before = static_cast<int64_t>(checks_.size());
    checks_.resize(static_cast<size_t>(Rows()), false);
    // A view that held every row goes on doing so, a batch at a time.
    if (Fetched() == before && Rows() > before)
        ShowUpTo(before);
}

// Returns the number of rows removed. When no mark falls on an existing row it returns 0 before
// the reset, so the view is left undisturbed.
int64_t SplitPartModel::RemoveRows(const std::vector<bool>& remove) {
    const int64_t rows = Rows();
    const size_t marked = std::min(remove.size(), static_cast<size_t>(rows));
    if (std::find(remove.begin(), remove.begin() + static_cast<std::ptrdiff_t>(marked), true) ==
        remove.begin() + static_cast<std::ptrdiff_t>(marked))
        return 0;
    beginResetModel();
    const int64_t removed = plan_.RemoveRows(remove);
    // The per-row marks close up the same way.
    size_t kept = 0;
    // Kept marks slide down over removed ones: with marks 1, 0, 1 and row 0 removed, rows 1 and 2
    // move to 0 and 1, giving 0, 1. kept never passes row, so no mark is overwritten before it is
    // read.
    for (size_t row = 0; row < static_cast<size_t>(rows); ++row) {
        if (row < marked && remove[row])
            continue;
        checks_[kept++] = checks_[row];
    }
    checks_.resize(kept);
    statuses_.RemoveRows(remove);
    checkedCount_ = std::count(checks_.begin(), checks_.end(), true);
    // removed also counts rows the view had not fetched, so the difference can go below zero: 500
    // fetched and 10,000 removed gives -9,500. The lower bound of one batch catches that.
    SetFetched(std::max<int64_t>(Fetched() - removed, kFetchBatch));
    endResetModel();
    return removed;
}

void SplitPartModel::MoveUp(int64_t row) {
    if (row <= 0 || row >= Rows())
        return;
    plan_.MovePlanNodeUp(row);
    ClearStatus(row - 1);
    ClearStatus(row);
    // The notice leaves out ExtColumn because the caption is made from the row number and the
    // check mark stays with its position, so neither changes in a swap.
    RowChanged(row - 1, SizeColumn, StatusColumn);
    RowChanged(row, SizeColumn, StatusColumn);
}

void SplitPartModel::MoveDown(int64_t row) {
    if (row < 0 || row + 1 >= Rows())
        return;
    plan_.MovePlanNodeDown(row);
    ClearStatus(row);
    ClearStatus(row + 1);
    RowChanged(row, SizeColumn, StatusColumn);
    RowChanged(row + 1, SizeColumn, StatusColumn);
}

void SplitPartModel::Clear() {
    beginResetModel();
    plan_.Clear();
    SetFetched(0);
    checks_.clear();
    // clear() alone keeps the capacity, which at one bit a row is about 2 MB for a plan of
    // 16,777,215 parts.
    checks_.shrink_to_fit();
    checkedCount_ = 0;
    statuses_.Clear();
    endResetModel();
}

bool SplitPartModel::Checked(int64_t row) const {
    return row >= 0 && row < static_cast<int64_t>(checks_.size()) &&
           checks_[static_cast<size_t>(row)];
}

void SplitPartModel::SetChecked(int64_t row, bool checked) {
    // Leaving when the mark already has this value also keeps checkedCount_ right, since the count
    // below moves by one without looking at the old mark.
    if (row < 0 || row >= static_cast<int64_t>(checks_.size()) ||
        checks_[static_cast<size_t>(row)] == checked)
        return;
    checks_[static_cast<size_t>(row)] = checked;
    checkedCount_ += checked ? 1 : -1;
    RowChanged(row, ExtColumn, ExtColumn);
}

void SplitPartModel::SetAllChecked(bool checked) {
    std::fill(checks_.begin(), checks_.end(), checked);
    checkedCount_ = checked ? static_cast<int64_t>(checks_.size()) : 0;
    ShownChanged(ExtColumn);
}

// Rebuilds every mark and the count in one pass. With three rows, selection {true, false, false}
// and row 1 finished, only row 2 is checked and 2 is returned. Rows past the end of selection
// count as not selected.
int64_t SplitPartModel::CheckUnselectedUnfinished(const std::vector<bool>& selection) {
    int64_t first = -1;
    checkedCount_ = 0;
    for (size_t row = 0; row < checks_.size(); ++row) {
        const bool selected = row < selection.size() && selection[row];
        const bool checked = !selected && !Finished(static_cast<int64_t>(row));
        checks_[row] = checked;
        if (checked) {
            ++checkedCount_;
            if (first < 0)
                first = static_cast<int64_t>(row);
        }
    }
    ShownChanged(ExtColumn);
    return first;
}

QString SplitPartModel::StatusText(int64_t row) const {
    return QString::fromStdString(PartStatusText(Status(row)));
}

void SplitPartModel::SetStatus(int64_t row, PartStatus status) {
    if (row < 0 || row >= Rows())
        return;
    statuses_.Set(row, status);
    RowChanged(row, StatusColumn, StatusColumn);
}

void SplitPartModel::ClearAllStatuses() {
    statuses_.Clear();
    ShownChanged(StatusColumn);
}

void SplitPartModel::ClearCheckedStatuses() {
    // The marks decide which statuses go, so they have to be set before this call; the marks
    // themselves stay.
    statuses_.ClearWhere([this](size_t row) { return row < checks_.size() && checks_[row]; });
    ShownChanged(StatusColumn);
}

QVariant SplitPartModel::data(const QModelIndex& index, int role) const {
    // Rows the plan holds but the view has not fetched yet give an empty value, as does an invalid
    // index.
    if (!index.isValid() || index.row() >= Fetched())
        return QVariant();
    const int64_t row = index.row();
    if (role == Qt::CheckStateRole) {
        if (index.column() != ExtColumn)
            return QVariant();
        return static_cast<int>(Checked(row) ? Qt::Checked : Qt::Unchecked);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
        case ExtColumn:
            return QString::fromStdString(PartCaption(row));
        case SizeColumn:
            return QString::fromStdString(plan_.RowText(row));
        case StatusColumn:
            return StatusText(row);
        default:
            return QVariant();
    }
}

bool SplitPartModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ExtColumn ||
        index.row() >= Fetched())
        return false;
    // Only Qt::Checked sets the mark; a partial state clears it. The result is true even when the
    // mark already had that value.
    SetChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
    return true;
}

Qt::ItemFlags SplitPartModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every column gets the checkable flag, but data() gives a check state for ExtColumn alone, so
    // a box appears only there, and setData() refuses the other columns.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

}  // namespace zendril
