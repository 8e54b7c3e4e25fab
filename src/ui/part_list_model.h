// What the split and merge part lists have in common: three columns (Ext.,
// Size, Status) whose captions a translation may rename, rows that reach the
// view in batches as it scrolls (a list may hold 16,777,215 parts), and
// statuses kept as small numbers into a table of the few in use. Each list's
// model adds its own rows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zendril {

class PartListModel : public QAbstractTableModel {
  public:
    enum Column { ExtColumn = 0, SizeColumn = 1, StatusColumn = 2 };

    // Rows handed to the view at a time.
    static constexpr int kFetchBatch = 1024;

    using QAbstractTableModel::QAbstractTableModel;

    // Rows of the list (the view may not have fetched them all).
    virtual int64_t Rows() const = 0;
    // Makes the view hold row, so it can be highlighted.
    void ShowUpTo(int64_t row);

    // The column captions, e.g. those the form designed (perhaps translated).
    void SetHeaderTexts(const QStringList& texts) { headers_ = texts; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 3;
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : fetched_;
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A translation renames the columns through here.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && fetched_ < Rows();
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid())
            ShowUpTo(fetched_);
    }

  protected:
    // Rows the view holds.
    int Fetched() const { return fetched_; }
    // Only between beginResetModel and endResetModel: the view will hold
    // this many rows (at most Rows()).
    void SetFetched(int64_t rows);
    // Tells the view about a changed row, if it holds it.
    void RowChanged(int64_t row, int firstColumn, int lastColumn);
    // Tells the view that a column changed in every row it holds.
    void ShownChanged(int column);

  private:
    QStringList headers_{QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")};
    int fetched_ = 0;
};

// The status of every row as a small number (Id) into a table of the
// different statuses in use, so a row costs sizeof(Id) however long its text.
// A row's number is kept only up to the highest row that got a status; the
// few statuses beyond what an Id can number are kept by row. Empty(status)
// says which statuses are no status (number 0).
template <typename Status, typename Id, typename Less = std::less<Status>>
class RowStatuses {
  public:
    using IsEmpty = bool (*)(const Status&);

    explicit RowStatuses(IsEmpty empty) : empty_(empty) { table_.push_back(Status{}); }

    Status At(int64_t row) const {
        if (row < 0 || static_cast<size_t>(row) >= ids_.size())
            return table_[0];
        const Id id = ids_[static_cast<size_t>(row)];
        if (id == kOverflow) {
            const auto it = overflow_.find(row);
            return it == overflow_.end() ? table_[0] : it->second;
        }
        return table_[id];
    }

    void Set(int64_t row, const Status& status) {
        if (row < 0)
            return;
        const Id id = IdOf(status);
        const auto at = static_cast<size_t>(row);
        if (at >= ids_.size()) {
            if (id == 0)
                return;  // already empty
            ids_.resize(at + 1, 0);
        }
        if (ids_[at] == kOverflow)
            overflow_.erase(row);
        ids_[at] = id;
        if (id == kOverflow)
            overflow_[row] = status;
    }

    // True when no row has a status.
    bool None() const { return ids_.empty(); }

    // Every row without status.
    void Clear() {
        ids_.clear();
        ids_.shrink_to_fit();
        overflow_.clear();
    }

    // Clears the status of each row for which clear(row) is true.
    void ClearWhere(const std::function<bool(size_t)>& clear) {
        for (size_t row = 0; row < ids_.size(); ++row) {
            if (ids_[row] != 0 && clear(row)) {
                if (ids_[row] == kOverflow)
                    overflow_.erase(static_cast<int64_t>(row));
                ids_[row] = 0;
            }
        }
    }

    // The rows marked in remove (marks past the end count as unmarked) are
    // gone: the statuses of the rows after them close up.
    void RemoveRows(const std::vector<bool>& remove) {
        size_t kept = 0;
        size_t keptStatus = 0;
        std::unordered_map<int64_t, Status> overflow;
        for (size_t row = 0; row < ids_.size(); ++row) {
            if (row < remove.size() && remove[row])
                continue;
            const Id id = ids_[row];
            ids_[kept] = id;
            if (id != 0)
                keptStatus = kept + 1;
            if (id == kOverflow)
                overflow.emplace(static_cast<int64_t>(kept), overflow_[static_cast<int64_t>(row)]);
            ++kept;
        }
        ids_.resize(keptStatus);
        overflow_ = std::move(overflow);
    }

  private:
    static constexpr Id kOverflow = std::numeric_limits<Id>::max();

    Id IdOf(const Status& status) {
        if (empty_(status))
            return 0;
        const auto it = lookup_.find(status);
        if (it != lookup_.end())
            return it->second;
        if (table_.size() >= kOverflow)
            return kOverflow;
        const auto id = static_cast<Id>(table_.size());
        table_.push_back(status);
        lookup_.emplace(status, id);
        return id;
    }

    IsEmpty empty_;
    std::vector<Id> ids_;
    std::vector<Status> table_;  // table_[0] is no status
    std::map<Status, Id, Less> lookup_;
    std::unordered_map<int64_t, Status> overflow_;
};

}  // namespace zendril
