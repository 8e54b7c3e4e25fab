/*
 * Hands rows to the view in batches and reports changes only for rows it already holds. The count
 * in fetched_ separates the two, and only ShowUpTo() announces its growth.
 */
#include "ui/part_list_model.h"

#include <algorithm>

namespace zendril {

void PartListModel::ShowUpTo(int64_t row) {
    if (row < fetched_ || row >= Rows())
        return;
    // Goes a batch beyond row, cut at the list's end: row 5000 of 10,000 gives 6023, the inclusive
    // last row beginInsertRows() expects.
    const int last = static_cast<int>(std::min<int64_t>(Rows(), row + kFetchBatch)) - 1;
    beginInsertRows(QModelIndex(), fetched_, last);
    fetched_ = last + 1;
    endInsertRows();
}

QVariant PartListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size())
        return QVariant();
    return headers_[section];
}

bool PartListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= headers_.size())
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// Sends no signal, as the surrounding reset makes the view read the count anew.
void PartListModel::SetFetched(int64_t rows) {
    fetched_ = static_cast<int>(std::clamp<int64_t>(rows, 0, Rows()));
}

void PartListModel::RowChanged(int64_t row, int firstColumn, int lastColumn) {
    if (row >= 0 && row < fetched_) {
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, firstColumn), index(r, lastColumn));
    }
}

void PartListModel::ShownChanged(int column) {
    // With no rows held, the last index would be row -1.
    if (fetched_ > 0)
        emit dataChanged(index(0, column), index(fetched_ - 1, column));
}

}  // namespace zendril
