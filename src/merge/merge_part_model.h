// The rows of the merge part list: caption, size on disk and status of every
// part a header announces. A header may announce up to 16,777,215 parts, so
// nothing here costs anything per announced part: rows reach the view in
// batches as it scrolls, sizes are looked up when a row is shown, and statuses
// are kept as small numbers into a table of the few texts in use.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "merge/part_size_column.h"
#include "ui/part_list_model.h"

namespace zendril {

class MergePartModel : public PartListModel {
    Q_OBJECT

  public:
    explicit MergePartModel(QObject* parent = nullptr);

    // New rows for the set whose first part is base; every cell empty.
    void SetRows(const std::string& base, int64_t count);
    // Rows the header announced (the view may not have fetched them all).
    int64_t AnnouncedRows() const { return sizes_.RowCount(); }
    int64_t Rows() const override { return sizes_.RowCount(); }

    // Rewrites the Size column with an alternative folder (a found size is
    // kept when the new lookup fails).
    void RefreshSizes(const std::string& alternativeFolder);
    QString SizeText(int64_t row);
    // Part lookups done since the rows were set.
    int64_t SizeLookups() const { return sizes_.LookupCount(); }

    void SetStatus(int64_t row, const QString& text);
    QString Status(int64_t row) const { return statuses_.At(row); }
    void ClearStatuses();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    // The Size column is looked up lazily; data() is const for Qt.
    mutable PartSizeColumn sizes_;
    RowStatuses<QString, uint16_t> statuses_{[](const QString& text) { return text.isEmpty(); }};
};

}  // namespace zendril
