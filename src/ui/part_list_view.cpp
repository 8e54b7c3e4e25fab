/*
 * Moves a tree view from the model it was designed with to a part list model and connects its
 * header to the caller's callbacks. What the old model and header hold is read first, because the
 * swap replaces it, and is put back afterwards. Later a viewport resize goes through an event
 * filter to the resized callback, from which the panel can have FitPartListColumns work out the
 * widths again.
 */
#include "ui/part_list_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "ui/part_list_model.h"

namespace zendril {

namespace {

// Tells the panel when the list's visible area changes size: that area, not
// the list, is the width the columns share.
class ViewportResizeWatch : public QObject {
  public:
    ViewportResizeWatch(QWidget* viewport, std::function<void()> resized, QObject* parent)
        : QObject(parent), viewport_(viewport), resized_(std::move(resized)) {
        viewport_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Resize && resized_)
            resized_();
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* viewport_;
    std::function<void()> resized_;
};

}  // namespace

void ShowPartList(QTreeView* view, PartListModel* model, PartListColumns columns,
                  QObject* context) {
    if (QAbstractItemModel* designed = view->model()) {
        QStringList captions;
        for (int c = 0; c < designed->columnCount(); ++c)
            captions << designed->headerData(c, Qt::Horizontal).toString();
        if (captions.size() == 3)
            model->SetHeaderTexts(captions);
    }
    // Read before setModel, which rebuilds the header's sections. A column the old header lacked
    // reads 0, which FitPartListColumns takes as no width yet.
    const int widths[3] = {view->columnWidth(0), view->columnWidth(1), view->columnWidth(2)};
    view->setModel(model);
    for (int c = 0; c < 3; ++c) view->setColumnWidth(c, widths[c]);

    QHeaderView* header = view->header();
    if (columns.clicked)
        QObject::connect(header, &QHeaderView::sectionClicked, context, columns.clicked);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, context,
                     [header, rightClicked = columns.rightClicked](const QPoint& pos) {
                         const int column = header->logicalIndexAt(pos);
                         if (column >= 0 && rightClicked)
                             rightClicked(column);
                     });
    // The header knows one least width for all columns; Size and Status need
    // more to stay readable.
    QObject::connect(header, &QHeaderView::sectionResized, context,
                     [header, least = columns.leastWidths](int column, int, int width) {
                         // resizeSection emits sectionResized again. With a least width of 60, a
                         // drag to 40 is set back to 60, and the nested call stops because 60 is
                         // not below 60.
                         if (column >= 0 && column < 3 && width < least[column])
                             header->resizeSection(column, least[column]);
                     });
    new ViewportResizeWatch(view->viewport(), std::move(columns.resized), context);
}

void FitPartListColumns(QTreeView* view, const std::array<int, 3>& leastWidths) {
    if (view->columnWidth(0) == 0)
        view->setColumnWidth(0, leastWidths[0]);
    if (view->columnWidth(2) == 0)
        view->setColumnWidth(2, leastWidths[2]);
    // The outer columns must have their widths by now. With a viewport of 300 and outer columns of
    // 40 and 80, Size gets 178; if its least width is larger, that wins and the columns outgrow
    // the viewport.
    const int width = view->viewport()->width() - view->columnWidth(0) - view->columnWidth(2) - 2;
    view->setColumnWidth(1, std::max(width, leastWidths[1]));
}

}  // namespace zendril
