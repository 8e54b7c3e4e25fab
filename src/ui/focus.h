// When an edit box counts as left by the user, and where the focus goes when
// the window moves it on the user's behalf.
#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace zendril {

// A focus-out that hands the focus to another control of the window. A menu
// opening over the box (its own, to paste) or another window coming to the
// front gives the focus back later: the user has not left the box.
inline bool LeavesForAnotherControl(const QEvent* event) {
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// Tab would stop at the control now: it takes the focus by Tab, is enabled
// and shown in its window, and does not hand the focus to another widget.
inline bool TakesTabFocus(const QWidget* control) {
    return control && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           control->isEnabled() && control->isVisibleTo(control->window()) &&
           !control->focusProxy();
}

// The first control of area (a panel) that Tab stops at, in the window's tab
// order from after `from` (from the area's start when from is null), going
// round the area once; null when none would take the focus.
inline QWidget* NextTabStop(QWidget* area, QWidget* from = nullptr) {
    if (!area)
        return nullptr;
    // The tab order is one ring through the whole window; a panel's controls
    // lie on it in the order the user meets them.
    QWidget* start = from ? from : area;
    QWidget* found = nullptr;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (area->isAncestorOf(w) && TakesTabFocus(w)) {
            found = w;
            break;
        }
    }
    if (!found && from && area->isAncestorOf(from) && TakesTabFocus(from))
        found = from;
    return found;
}

}  // namespace zendril
