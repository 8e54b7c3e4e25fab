/*
 * Holds the rows of the merge panel's part list: a caption worked out from the row number, a size
 * looked up on request and a status text kept by row. SetRows starts a new set; the other changes
 * then touch one column.
 */
#include "merge/merge_part_model.h"

#include "core/format/part_name.h"

namespace zendril {

MergePartModel::MergePartModel(QObject* parent) : PartListModel(parent) {}

void MergePartModel::SetRows(const std::string& base, int64_t count) {
    beginResetModel();
    sizes_.Reset(base, count);
    SetFetched(kFetchBatch);
    statuses_.Clear();
    endResetModel();
}

void MergePartModel::RefreshSizes(const std::string& alternativeFolder) {
    sizes_.Refresh(alternativeFolder);
    ShownChanged(SizeColumn);
}

QString MergePartModel::SizeText(int64_t row) {
    return QString::fromStdString(sizes_.Text(row));
}

void MergePartModel::SetStatus(int64_t row, const QString& text) {
    // A row outside the set is dropped. One not yet fetched is stored, and data returns its text
    // once the row is fetched.
    if (row < 0 || row >= Rows())
        return;
    statuses_.Set(row, text);
    RowChanged(row, StatusColumn, StatusColumn);
}

void MergePartModel::ClearStatuses() {
    // Asked before the clearing, so that the column is reported as changed only if a status was
    // there.
    const bool any = !statuses_.None();
    statuses_.Clear();
    if (any)
        ShownChanged(StatusColumn);
}

QVariant MergePartModel::data(const QModelIndex& index, int role) const {
    // Rows beyond the fetched ones give nothing, so their sizes are not looked up here.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Fetched())
        return QVariant();
    switch (index.column()) {
        case ExtColumn:
            return QString::fromStdString(PartCaption(index.row()));
        case SizeColumn:
            return QString::fromStdString(sizes_.Text(index.row()));
        case StatusColumn:
            return Status(index.row());
        default:
            return QVariant();
    }
}

Qt::ItemFlags MergePartModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace zendril
