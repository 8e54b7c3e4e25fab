// When an edit box counts as left by the user.
#pragma once

#include <QEvent>
#include <QFocusEvent>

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

}  // namespace zendril
