// Puts a part list model under the form's tree view and gives both panels'
// lists the same header behaviour: the designed captions and widths carry
// over, a click or right click on a column caption goes to the panel, no
// column gets narrower than its least width, and the Size column takes what
// the others leave of the list's width.
#pragma once

#include <QObject>
#include <array>
#include <functional>

class QTreeView;

namespace zendril {

class PartListModel;

struct PartListColumns {
    // The least width of Ext., Size and Status.
    std::array<int, 3> leastWidths;
    // A left click on column's caption.
    std::function<void(int column)> clicked;
    // A right click (a context-menu request) on column's caption.
    std::function<void(int column)> rightClicked;
    // The list's visible area changed size: the panel fits the columns
    // (FitPartListColumns).
    std::function<void()> resized;
};

// Shows model in view, keeping the captions (perhaps translated) and the
// column widths the form gave the view, and wires the header as above. The
// wiring lives as long as context.
void ShowPartList(QTreeView* view, PartListModel* model, PartListColumns columns, QObject* context);

// Ext. and Status get their least width when they have none; Size takes the
// rest of the visible width, at least its least width.
void FitPartListColumns(QTreeView* view, const std::array<int, 3>& leastWidths);

}  // namespace zendril
