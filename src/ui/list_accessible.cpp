/*
 * Answers a screen reader's questions about an item view as a table of numbered places. List
 * stands for the whole view and counts, finds and selects; Place stands for one cell or caption
 * and reads its text, rectangle and state from the view when asked. List makes places through
 * PlaceAt(), registers them with QAccessible and keeps their ids, so a place stays the same object
 * until a model change or the end of List drops it. A place gets back to List by asking Qt for the
 * view's interface, so List has to be the one Qt holds for that view.
 */
#include "ui/list_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <utility>

namespace zendril {
namespace {

// The column captions' row, or the row captions' column; -1 in a place
// means the caption's.
constexpr int kCaption = -1;

// A view that is neither a tree nor a table, such as a QListView, has no captions and gives null.
QHeaderView* ColumnCaptions(const QAbstractItemView* view) {
    QHeaderView* header = nullptr;
    if (const auto* tree = qobject_cast<const QTreeView*>(view))
        header = tree->header();
    else if (const auto* table = qobject_cast<const QTableView*>(view))
        header = table->horizontalHeader();
    // isHidden() is true only for a header hidden on purpose. One that merely sits on a panel not
    // shown still counts, so the child numbers do not shift when the panel appears.
    return header && !header->isHidden() ? header : nullptr;
}

// Only a QTableView has row captions; a null here means children are counted without a caption
// column.
QHeaderView* RowCaptions(const QAbstractItemView* view) {
    const auto* table = qobject_cast<const QTableView*>(view);
    QHeaderView* header = table ? table->verticalHeader() : nullptr;
    return header && !header->isHidden() ? header : nullptr;
}

// The tree and list classes are tested first, and whatever is left counts as a table.
QAccessible::Role ViewRole(const QAbstractItemView* view) {
    if (qobject_cast<const QTreeView*>(view))
        return QAccessible::Tree;
    if (qobject_cast<const QListView*>(view))
        return QAccessible::List;
    return QAccessible::Table;
}

// Follows ViewRole(), so that a cell's role fits the role of the view it is in.
QAccessible::Role CellRole(const QAbstractItemView* view) {
    switch (ViewRole(view)) {
        case QAccessible::Tree:
            return QAccessible::TreeItem;
        case QAccessible::List:
            return QAccessible::ListItem;
        default:
            return QAccessible::Cell;
    }
}

// One place of the table: a cell, a column or row caption, or the corner
// where the captions meet. Made on demand, forgotten when the model changes.
class Place : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // Holds plain numbers rather than a model index. After rows move, the same numbers would name
    // another cell, which is why List drops its places on a model change.
    Place(QAbstractItemView* view, int row, int column) : view_(view), row_(row), column_(column) {}

    int Row() const { return row_; }
    int Column() const { return column_; }

    // Checks only upper bounds: a caption's -1 is below any count, so column captions stay valid
    // in a model without rows. The QPointer turns null when the view is destroyed, and the methods
    // that read the model ask here first.
    bool isValid() const override {
        if (!view_ || !view_->model())
            return false;
        const QModelIndex root = view_->rootIndex();
        return row_ < view_->model()->rowCount(root) && column_ < view_->model()->columnCount(root);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    // Gives the interface Qt holds for the view, which indexOfChild() compares with itself and the
    // header cell methods cast to List.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    // Both numbers set is a cell, one of them kCaption is a caption, and both kCaption is the
    // corner, which is a plain pane.
    QAccessible::Role role() const override {
        if (row_ != kCaption && column_ != kCaption)
            return CellRole(view_);
        if (row_ == kCaption && column_ != kCaption)
            return QAccessible::ColumnHeader;
        if (column_ == kCaption && row_ != kCaption)
            return QAccessible::RowHeader;
        return QAccessible::Pane;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (row_ == kCaption || column_ == kCaption) {
            // A caption has a name and nothing else; the corner has not even that.
            if (t != QAccessible::Name || (row_ == kCaption && column_ == kCaption))
                return {};
            // In the caption row the column number picks the section, and in the caption column
            // the row number does.
            const bool column = row_ == kCaption;
            return view_->model()
                ->headerData(column ? column_ : row_, column ? Qt::Horizontal : Qt::Vertical)
                .toString();
        }
        const QModelIndex index = Index();
        switch (t) {
            case QAccessible::Name: {
                // The model may give a text meant for speech; without one the cell is named by the
                // text it displays.
                const QVariant spoken = index.data(Qt::AccessibleTextRole);
                return spoken.isValid() ? spoken.toString() : index.data().toString();
            }
            case QAccessible::Description:
                return index.data(Qt::AccessibleDescriptionRole).toString();
            default:
                return {};
        }
    }

    // The rectangle in screen coordinates, or an empty one when the place is gone, its header is
    // hidden or it is the corner.
    QRect rect() const override {
        if (!isValid())
            return {};
        if (row_ != kCaption && column_ != kCaption) {
            // visualRect() counts from the viewport's corner, not the view's, so the viewport does
            // the mapping.
            const QRect cell = view_->visualRect(Index());
            return cell.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
        }
        const bool column = row_ == kCaption;
        QHeaderView* header = column ? ColumnCaptions(view_) : RowCaptions(view_);
        const int section = column ? column_ : row_;
        if (!header || section == kCaption)
            return {};
        // The position includes the header's scrolling, so a section scrolled out to the left
        // starts below zero.
        const int start = header->sectionViewportPosition(section);
        const int size = header->sectionSize(section);
        const QRect place = column ? QRect(start, 0, size, header->height())
                                   : QRect(0, start, header->width(), size);
        return place.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    // Starts with every flag off and sets those that hold. Captions stop after visibility and
    // enabling, because the flags that follow need a model index.
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid())
            return st;
        const bool shown = view_->isVisible();
        // A place scrolled out of the view does not meet the view's rectangle. An empty rectangle
        // meets nothing, so the corner counts as invisible too.
        if (!shown || !rect().intersects(QAccessible::queryAccessibleInterface(view_)->rect()))
            st.invisible = true;
        if (!view_->isEnabled())
            st.disabled = true;
        if (row_ == kCaption || column_ == kCaption)
            return st;
        const QModelIndex index = Index();
        const Qt::ItemFlags flags = index.flags();
        // A cell can be disabled by its own flags while the view is enabled.
        if (!(flags & Qt::ItemIsEnabled))
            st.disabled = true;
        if (flags & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
            st.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            st.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        if (flags & Qt::ItemIsEditable)
            st.editable = true;
        if (const QItemSelectionModel* selection = view_->selectionModel()) {
            st.selected = selection->isSelected(index);
            // The focus is where the keys go: with the view, not with a list
            // the user has left or cannot see.
            st.focused = shown && view_->hasFocus() && selection->currentIndex() == index;
        }
        const QVariant check = index.data(Qt::CheckStateRole);
        // Both are needed: a check state without the user-checkable flag is not reported as a box
        // the user can tick.
        if (check.isValid() && (flags & Qt::ItemIsUserCheckable)) {
            st.checkable = true;
            st.checked = check.toInt() == Qt::Checked;
            st.checkStateMixed = check.toInt() == Qt::PartiallyChecked;
        }
        return st;
    }

    // The result travels as void*, so the cast to the cell interface must happen here: with two
    // base classes, this alone would be another address. Captions and the corner offer no cell
    // interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && row_ != kCaption && column_ != kCaption)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(Index());
    }
    // Defined below List, since it needs the complete class.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    // Call only for a cell and after isValid(), since it uses the view and model unchecked.
    QModelIndex Index() const { return view_->model()->index(row_, column_, view_->rootIndex()); }

    QPointer<QAbstractItemView> view_;
    int row_;
    int column_;
};

// Joins the accessible widget with the table interface. Child numbers run over captions and cells
// together, while the table methods count cells alone, starting at row 0 and column 0.
class List : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit List(QAbstractItemView* view) : QAccessibleWidget(view, ViewRole(view)) {}
    // The places are registered with Qt under their own ids, so they would outlive this object if
    // they were not deleted here.
    ~List() override { Forget(); }

    // The constructor accepts nothing but an item view, so the cast needs no test.
    QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }

    // The place at row and column, captions' places included.
    QAccessibleInterface* PlaceAt(int row, int column) const {
        const auto key = std::make_pair(row, column);
        // value() gives 0 for a key not yet kept. An id that no longer leads to an interface falls
        // through as well, and the new place's id replaces it.
        if (const QAccessible::Id id = places_.value(key))
            if (QAccessibleInterface* made = QAccessible::accessibleInterface(id))
                return made;
        auto* place = new Place(View(), row, column);
        // Registering hands the place to Qt, which deletes it when Forget() passes the id back.
        places_.insert(key, QAccessible::registerAccessibleInterface(place));
        return place;
    }

    // Adds the table interface to what the widget already offers; other types go to the base
    // class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Shown captions add a row or a column. With 5 rows, 3 columns and column captions only, that
    // is (5 + 1) * (3 + 0) = 18.
    int childCount() const override {
        const QAbstractItemModel* model = View()->model();
        if (!model)
            return 0;
        return (rowCount() + (ColumnCaptions(View()) ? 1 : 0)) *
               (columnCount() + (RowCaptions(View()) ? 1 : 0));
    }

    // Numbers run row by row, captions first. With 3 columns and column captions only, child 0 is
    // the caption at (-1, 0), and child 4 is 4 / 3 - 1 = row 0, 4 % 3 = column 1. The range check
    // also keeps the width from being zero in the division.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        const int captionRow = ColumnCaptions(View()) ? 1 : 0;
        const int captionColumn = RowCaptions(View()) ? 1 : 0;
        const int width = columnCount() + captionColumn;
        return PlaceAt(index / width - captionRow, index % width - captionColumn);
    }

    // The reverse of child(): with 3 columns and column captions only, the cell at (0, 1) gives (0
    // + 1) * 3 + 1 = 4. Places of another view, outdated ones and foreign interfaces give -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* place = dynamic_cast<const Place*>(child);
        if (!place || !child->isValid() || child->parent() != this)
            return -1;
        const int captionRow = ColumnCaptions(View()) ? 1 : 0;
        const int captionColumn = RowCaptions(View()) ? 1 : 0;
        return (place->Row() + captionRow) * (columnCount() + captionColumn) + place->Column() +
               captionColumn;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        QAbstractItemView* view = View();
        // The header has its own viewport and scrolling, so the point is mapped separately for it
        // and for the cells.
        if (QHeaderView* header = ColumnCaptions(view)) {
            const QPoint at = header->viewport()->mapFromGlobal(global);
            if (header->viewport()->rect().contains(at))
                return PlaceAt(kCaption, header->logicalIndexAt(at));
        }
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(global));
        // Nested rows are left out: their row numbers count from their own parent and would name a
        // wrong top-level row.
        if (index.isValid() && index.parent() == view->rootIndex())
            return PlaceAt(index.row(), index.column());
        return nullptr;
    }

    // Uses the same conditions as the focused flag in Place::state(), so that the two agree about
    // where the focus is.
    QAccessibleInterface* focusChild() const override {
        QAbstractItemView* view = View();
        const QModelIndex current = view->currentIndex();
        if (!view->hasFocus() || !view->isVisible() || !current.isValid() ||
            current.parent() != view->rootIndex())
            return nullptr;
        return PlaceAt(current.row(), current.column());
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Refuses negative numbers, which PlaceAt() would take as captions.
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return PlaceAt(row, column);
    }
    int selectedCellCount() const override { return int(SelectedIndexes().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : SelectedIndexes())
            cells << PlaceAt(index.row(), index.column());
        return cells;
    }
    // Asks the model and not the header, so a text is given even where the captions are hidden.
    QString columnDescription(int column) const override {
        return View()->model() ? View()->model()->headerData(column, Qt::Horizontal).toString()
                               : QString();
    }
    QString rowDescription(int row) const override {
        return View()->model() ? View()->model()->headerData(row, Qt::Vertical).toString()
                               : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override {
        const QAbstractItemModel* model = View()->model();
        return model ? model->columnCount(View()->rootIndex()) : 0;
    }
    int rowCount() const override {
        const QAbstractItemModel* model = View()->model();
        return model ? model->rowCount(View()->rootIndex()) : 0;
    }
    // Lists the columns selected as a whole; a column with only some cells selected is not among
    // them. Without a selection model the loop never starts.
    QList<int> selectedColumns() const override {
        QList<int> columns;
        const QItemSelectionModel* selection = View()->selectionModel();
        for (int column = 0; selection && column < columnCount(); ++column)
            if (selection->isColumnSelected(column, View()->rootIndex()))
                columns << column;
        return columns;
    }
    // Tests the top-level rows one by one, so the cost grows with the list; isRowSelected() and
    // selectedRowCount() pay it too.
    QList<int> selectedRows() const override {
        QList<int> rows;
        const QItemSelectionModel* selection = View()->selectionModel();
        for (int row = 0; selection && row < rowCount(); ++row)
            if (selection->isRowSelected(row, View()->rootIndex()))
                rows << row;
        return rows;
    }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // Column 0 only anchors the index; the Rows flag widens the selection to the whole row.
    bool selectRow(int row) override { return Select(row, 0, QItemSelectionModel::Rows); }
    bool selectColumn(int column) override {
        return Select(0, column, QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override { return Unselect(row, 0, QItemSelectionModel::Rows); }
    bool unselectColumn(int column) override {
        return Unselect(0, column, QItemSelectionModel::Columns);
    }

    void modelChange(QAccessibleTableModelChangeEvent*) override {
        // Places are numbers into the model; after any change they are made
        // anew as they are asked for.
        Forget();
    }

  private:
    QModelIndexList SelectedIndexes() const {
        const QItemSelectionModel* selection = View()->selectionModel();
        return selection ? selection->selectedIndexes() : QModelIndexList();
    }

    // Changes the selection model directly, so the view's current row stays where it is. Returns
    // false when the view allows no selection or the place does not exist.
    bool Select(int row, int column, QItemSelectionModel::SelectionFlag whole) {
        QAbstractItemView* view = View();
        if (!view->model() || !view->selectionModel() ||
            view->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const QModelIndex index = view->model()->index(row, column, view->rootIndex());
        if (!index.isValid())
            return false;
        // With single selection the new choice replaces the old one; in the other modes it is
        // added to what is selected.
        const bool one = view->selectionMode() == QAbstractItemView::SingleSelection;
        view->selectionModel()->select(
            index,
            (one ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) | whole);
        return true;
    }

    // Works like Select() but does not ask for the selection mode; taking away what was not
    // selected changes nothing and still returns true.
    bool Unselect(int row, int column, QItemSelectionModel::SelectionFlag whole) {
        QAbstractItemView* view = View();
        if (!view->model() || !view->selectionModel())
            return false;
        const QModelIndex index = view->model()->index(row, column, view->rootIndex());
        if (!index.isValid())
            return false;
        view->selectionModel()->select(index, QItemSelectionModel::Deselect | whole);
        return true;
    }

    void Forget() {
        // The table is emptied before the first deletion, so no id in it can point to a place
        // already deleted.
        const auto ids = std::exchange(places_, {});
        for (const QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
    }

    // Mutable because const questions such as child() and cellAt() create places. The key is (row,
    // column), with kCaption for captions.
    mutable QHash<std::pair<int, int>, QAccessible::Id> places_;
};

// Gives the one caption above the cell, or nothing when the captions are hidden or Qt's interface
// for the view is not a List.
QList<QAccessibleInterface*> Place::columnHeaderCells() const {
    QList<QAccessibleInterface*> cells;
    if (isValid() && ColumnCaptions(view_))
        if (auto* list = dynamic_cast<List*>(parent()))
            cells << list->PlaceAt(kCaption, column_);
    return cells;
}

// The same for the caption beside the cell, which only a table view with a shown vertical header
// has.
QList<QAccessibleInterface*> Place::rowHeaderCells() const {
    QList<QAccessibleInterface*> cells;
    if (isValid() && RowCaptions(view_))
        if (auto* list = dynamic_cast<List*>(parent()))
            cells << list->PlaceAt(row_, kCaption);
    return cells;
}

}  // namespace

// The new object is not kept here, so it belongs to the caller.
QAccessibleInterface* NewListAccessible(QAbstractItemView* view) {
    return new List(view);
}

}  // namespace zendril
