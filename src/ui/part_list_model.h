// What the split and merge part lists have in common: three columns (Ext.,
// Size, Status) whose captions a translation may rename. Each list's model
// adds its own rows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace zendril {

class PartListModel : public QAbstractTableModel {
  public:
    enum Column { ExtColumn = 0, SizeColumn = 1, StatusColumn = 2 };

    using QAbstractTableModel::QAbstractTableModel;

    // The column captions, e.g. those the form designed (perhaps translated).
    void SetHeaderTexts(const QStringList& texts) { headers_ = texts; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= headers_.size())
            return QVariant();
        return headers_[section];
    }
    // A translation renames the columns through here.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override {
        if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
            section < 0 || section >= headers_.size())
            return false;
        headers_[section] = value.toString();
        emit headerDataChanged(orientation, section, section);
        return true;
    }

  private:
    QStringList headers_{QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")};
};

}  // namespace zendril
