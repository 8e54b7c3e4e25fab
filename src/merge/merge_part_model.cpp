#include "merge/merge_part_model.h"

#include <algorithm>
#include <limits>

#include "core/format/part_name.h"

namespace zendril {

namespace {
constexpr uint16_t kOverflowId = std::numeric_limits<uint16_t>::max();
}

MergePartModel::MergePartModel(QObject* parent) : PartListModel(parent) {
    texts_.push_back(QString());
}

void MergePartModel::SetRows(const std::string& base, int64_t count) {
    beginResetModel();
    sizes_.Reset(base, count);
    fetched_ = static_cast<int>(std::min<int64_t>(sizes_.RowCount(), kFetchBatch));
    statusIds_.clear();
    statusIds_.shrink_to_fit();
    overflow_.clear();
    endResetModel();
}

void MergePartModel::RefreshSizes(const std::string& alternativeFolder) {
    sizes_.Refresh(alternativeFolder);
    if (fetched_ > 0)
        emit dataChanged(index(0, SizeColumn), index(fetched_ - 1, SizeColumn));
}

QString MergePartModel::SizeText(int64_t row) {
    return QString::fromStdString(sizes_.Text(row));
}

void MergePartModel::SetStatus(int64_t row, const QString& text) {
    if (row < 0 || row >= sizes_.RowCount())
        return;
    uint16_t id = 0;
    if (!text.isEmpty()) {
        auto it = textIds_.constFind(text);
        if (it != textIds_.constEnd()) {
            id = it.value();
        } else if (texts_.size() < kOverflowId) {
            id = static_cast<uint16_t>(texts_.size());
            texts_.push_back(text);
            textIds_.insert(text, id);
        } else {
            id = kOverflowId;
        }
    }
    if (id == 0 && static_cast<size_t>(row) >= statusIds_.size())
        return;  // already empty
    if (static_cast<size_t>(row) >= statusIds_.size())
        statusIds_.resize(static_cast<size_t>(row) + 1, 0);
    statusIds_[static_cast<size_t>(row)] = id;
    if (id == kOverflowId) {
        overflow_.insert(row, text);
    } else {
        overflow_.remove(row);
    }
    if (row < fetched_) {
        const QModelIndex cell = index(static_cast<int>(row), StatusColumn);
        emit dataChanged(cell, cell);
    }
}

QString MergePartModel::Status(int64_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= statusIds_.size())
        return QString();
    const uint16_t id = statusIds_[static_cast<size_t>(row)];
    return id == kOverflowId ? overflow_.value(row) : texts_[id];
}

void MergePartModel::ClearStatuses() {
    const bool any = !statusIds_.empty();
    statusIds_.clear();
    statusIds_.shrink_to_fit();
    overflow_.clear();
    if (any && fetched_ > 0)
        emit dataChanged(index(0, StatusColumn), index(fetched_ - 1, StatusColumn));
}

int MergePartModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fetched_;
}

QVariant MergePartModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= fetched_)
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

bool MergePartModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && fetched_ < sizes_.RowCount();
}

void MergePartModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    const int more = static_cast<int>(std::min<int64_t>(sizes_.RowCount() - fetched_, kFetchBatch));
    if (more <= 0)
        return;
    beginInsertRows(QModelIndex(), fetched_, fetched_ + more - 1);
    fetched_ += more;
    endInsertRows();
}

}  // namespace zendril
