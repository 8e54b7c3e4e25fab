#include "ui/clickable_label.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace zendril {
namespace {

// A caption without a letter or a digit ("*") says nothing when read aloud.
bool SaysNothing(const QString& caption) {
    for (const QChar c : caption)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

}  // namespace

ClickableLabel::ClickableLabel(QLabel* label) : QObject(label), label_(label) {
    // Its form places it in the tab order, which needs the policy already.
    label_->setFocusPolicy(Qt::StrongFocus);
    // The focus box takes the place of this margin, so the caption does not
    // move when the focus comes and goes.
    ShowFocus(false);
    NameAfterHint();
    label_->installEventFilter(this);
}

void ClickableLabel::ShowFocus(bool focused) {
    // A frame adds its width to the contents margins it finds.
    if (focused) {
        label_->setContentsMargins(0, 0, 0, 0);
        label_->setFrameStyle(QFrame::Box | QFrame::Plain);
    } else {
        label_->setFrameStyle(QFrame::NoFrame);
        label_->setContentsMargins(1, 1, 1, 1);
    }
}

// A screen reader names a label by its caption; a symbol is named by its
// hint instead, which a translation may change at any time.
void ClickableLabel::NameAfterHint() {
    if (SaysNothing(label_->text()))
        label_->setAccessibleName(label_->toolTip());
}

bool ClickableLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn:
            ShowFocus(true);
            break;
        case QEvent::FocusOut:
            ShowFocus(false);
            break;
        case QEvent::ToolTipChange:
            NameAfterHint();
            break;
        case QEvent::MouseButtonRelease: {
            // A filter sees the clicks of a disabled label too: they are not clicks.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && label_->isEnabled() &&
                label_->rect().contains(mouse->position().toPoint())) {
                emit clicked();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                   key->key() == Qt::Key_Space;
            if (activates && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                label_->isEnabled()) {
                emit clicked();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zendril
