/*
 * Keeps controls at their designed distance from a parent's edges as the parent is resized.
 * SetAnchors finds or creates the parent's one AnchorKeeper and passes it the control; the keeper
 * stores the geometry of that moment and, as event filter on the parent, lays its controls out
 * again on each resize. The control must have its designed geometry, and the parent its designed
 * size, before SetAnchors is called.
 */
#include "forms/anchors.h"

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

namespace zendril {
namespace {

struct AnchoredControl {
    QPointer<QWidget> control;
    Anchors anchors;
    QRect design;
    QSize parentDesign;
};

// One per parent; lives as the parent's child so it goes with it.
class AnchorKeeper : public QObject {
  public:
    explicit AnchorKeeper(QWidget* parent) : QObject(parent) {
        setObjectName(QStringLiteral("qt_anchor_keeper"));
        parent->installEventFilter(this);
    }

    void Add(QWidget* control, Anchors anchors, QSize parentSize) {
        for (AnchoredControl& entry : controls_) {
            // A repeated call replaces only the anchors; geometry and parent size stay as first
            // recorded.
            if (entry.control == control) {
                entry.anchors = anchors;
                return;
            }
        }
        controls_.push_back({control, anchors, control->geometry(), parentSize});
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            Arrange(static_cast<QWidget*>(watched)->size());
        return false;
    }

  private:
    void Arrange(QSize size) {
        for (const AnchoredControl& entry : controls_) {
            // QPointer becomes null when the control is destroyed; its entry stays and is skipped.
            if (!entry.control)
                continue;
            const QRect& d = entry.design;
            // Measured from the design, not the last layout, so errors don't build up. With a
            // parent 505 wide by design and 605 now, dw is 100: a Left and Right control 299 wide
            // becomes 399, a Right-only one at x 417 moves to 517.
            const int dw = size.width() - entry.parentDesign.width();
            const int dh = size.height() - entry.parentDesign.height();
            int x = d.x(), y = d.y(), w = d.width(), h = d.height();
            if (entry.anchors & Anchor::Right) {
                if (entry.anchors & Anchor::Left)
                    w += dw;
                else
                    x += dw;
            }
            if (entry.anchors & Anchor::Bottom) {
                if (entry.anchors & Anchor::Top)
                    h += dh;
                else
                    y += dh;
            }
            entry.control->setGeometry(x, y, qMax(0, w), qMax(0, h));
        }
    }

    std::vector<AnchoredControl> controls_;
};

}  // namespace

void SetAnchors(QWidget* control, Anchors anchors) {
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    // Only AnchorKeeper uses this name, so the cast is safe.
    QObject* found =
        parent->findChild<QObject*>(QStringLiteral("qt_anchor_keeper"), Qt::FindDirectChildrenOnly);
    AnchorKeeper* keeper = found ? static_cast<AnchorKeeper*>(found) : new AnchorKeeper(parent);
    keeper->Add(control, anchors, parent->size());
}

}  // namespace zendril
