#include "split/split_part_model.h"

#include <algorithm>
#include <limits>

#include "core/format/part_name.h"
#include "core/plan/split_plan.h"

namespace zendril {

namespace {
constexpr uint8_t kOverflowId = std::numeric_limits<uint8_t>::max();
}

SplitPartModel::SplitPartModel(SplitPlan& plan, QObject* parent)
    : PartListModel(parent), plan_(plan) {
    statuses_.push_back(PartStatus{});
    checks_.assign(static_cast<size_t>(plan_.Count()), false);
    fetched_ = static_cast<int>(std::min<int64_t>(plan_.Count(), kFetchBatch));
}

int64_t SplitPartModel::Rows() const {
    return plan_.Count();
}

void SplitPartModel::ShowUpTo(int64_t row) {
    if (row < fetched_ || row >= Rows())
        return;
    const int last = static_cast<int>(std::min<int64_t>(Rows(), row + kFetchBatch)) - 1;
    beginInsertRows(QModelIndex(), fetched_, last);
    fetched_ = last + 1;
    endInsertRows();
}

void SplitPartModel::RowsAppended() {
    const int64_t before = static_cast<int64_t>(checks_.size());
    checks_.resize(static_cast<size_t>(Rows()), false);
    // A view that held every row goes on doing so, a batch at a time.
    if (fetched_ == before && Rows() > before)
        ShowUpTo(before);
}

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
    size_t keptStatus = 0;
    std::unordered_map<int64_t, PartStatus> overflow;
    for (size_t row = 0; row < static_cast<size_t>(rows); ++row) {
        if (row < marked && remove[row])
            continue;
        checks_[kept] = checks_[row];
        if (row < statusIds_.size()) {
            const uint8_t id = statusIds_[row];
            statusIds_[kept] = id;
            if (id != 0)
                keptStatus = kept + 1;
            if (id == kOverflowId)
                overflow.emplace(static_cast<int64_t>(kept), overflow_[static_cast<int64_t>(row)]);
        }
        ++kept;
    }
    checks_.resize(kept);
    statusIds_.resize(std::min(statusIds_.size(), keptStatus));
    overflow_ = std::move(overflow);
    checkedCount_ = std::count(checks_.begin(), checks_.end(), true);
    fetched_ = static_cast<int>(
        std::min<int64_t>(Rows(), std::max<int64_t>(fetched_ - removed, kFetchBatch)));
    endResetModel();
    return removed;
}

void SplitPartModel::MoveUp(int64_t row) {
    if (row <= 0 || row >= Rows())
        return;
    plan_.MovePlanNodeUp(row);
    ClearStatus(row - 1);
    ClearStatus(row);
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
    fetched_ = 0;
    checks_.clear();
    checks_.shrink_to_fit();
    checkedCount_ = 0;
    statusIds_.clear();
    statusIds_.shrink_to_fit();
    overflow_.clear();
    endResetModel();
}

bool SplitPartModel::Checked(int64_t row) const {
    return row >= 0 && row < static_cast<int64_t>(checks_.size()) &&
           checks_[static_cast<size_t>(row)];
}

void SplitPartModel::SetChecked(int64_t row, bool checked) {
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

PartStatus SplitPartModel::Status(int64_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= statusIds_.size())
        return PartStatus{};
    const uint8_t id = statusIds_[static_cast<size_t>(row)];
    if (id == kOverflowId) {
        const auto it = overflow_.find(row);
        return it == overflow_.end() ? PartStatus{} : it->second;
    }
    return statuses_[id];
}

QString SplitPartModel::StatusText(int64_t row) const {
    return QString::fromStdString(PartStatusText(Status(row)));
}

uint8_t SplitPartModel::StatusId(PartStatus status) {
    if (status.state == PartState::None)
        return 0;
    const std::pair<PartState, int64_t> key{status.state, status.value};
    const auto it = statusLookup_.find(key);
    if (it != statusLookup_.end())
        return it->second;
    if (statuses_.size() >= kOverflowId)
        return kOverflowId;
    const auto id = static_cast<uint8_t>(statuses_.size());
    statuses_.push_back(status);
    statusLookup_.emplace(key, id);
    return id;
}

void SplitPartModel::SetStatus(int64_t row, PartStatus status) {
    if (row < 0 || row >= Rows())
        return;
    const uint8_t id = StatusId(status);
    const auto at = static_cast<size_t>(row);
    if (at >= statusIds_.size()) {
        if (id == 0)
            return;  // already empty
        statusIds_.resize(at + 1, 0);
    }
    if (statusIds_[at] == kOverflowId)
        overflow_.erase(row);
    statusIds_[at] = id;
    if (id == kOverflowId)
        overflow_[row] = status;
    RowChanged(row, StatusColumn, StatusColumn);
}

void SplitPartModel::ClearAllStatuses() {
    statusIds_.clear();
    statusIds_.shrink_to_fit();
    overflow_.clear();
    ShownChanged(StatusColumn);
}

void SplitPartModel::ClearCheckedStatuses() {
    const size_t rows = std::min(statusIds_.size(), checks_.size());
    for (size_t row = 0; row < rows; ++row) {
        if (checks_[row] && statusIds_[row] != 0) {
            if (statusIds_[row] == kOverflowId)
                overflow_.erase(static_cast<int64_t>(row));
            statusIds_[row] = 0;
        }
    }
    ShownChanged(StatusColumn);
}

void SplitPartModel::RowChanged(int64_t row, int firstColumn, int lastColumn) {
    if (row < fetched_) {
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, firstColumn), index(r, lastColumn));
    }
}

void SplitPartModel::ShownChanged(int column) {
    if (fetched_ > 0)
        emit dataChanged(index(0, column), index(fetched_ - 1, column));
}

int SplitPartModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fetched_;
}

QVariant SplitPartModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= fetched_)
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
        index.row() >= fetched_)
        return false;
    SetChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
    return true;
}

Qt::ItemFlags SplitPartModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

bool SplitPartModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && fetched_ < Rows();
}

void SplitPartModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid())
        ShowUpTo(fetched_);
}

}  // namespace zendril
