/*
 * Gives the texts of a widget tree a right-to-left paragraph direction, mostly without turning the
 * widgets' own layout. An order is stored on a widget as a property and looked up by climbing its
 * parents; ApplyReadingOrder walks the tree and prepares each control according to its type.
 * Labels and buttons get a shared event filter that takes over their painting, while edits, lists
 * and headers are changed through their own settings or a delegate. The filter looks the order up
 * again at each paint, but the other changes are made once, when the order is applied, so orders
 * have to be recorded first.
 */
#include "ui/reading_order.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVariant>

namespace zendril {
namespace {

// Dynamic property that holds the order as an int.
constexpr char kOrder[] = "zendrilReadingOrder";

// The alignment a control of this order shows: the designed one, or its
// mirror.
Qt::Alignment Shown(Qt::Alignment designed, ReadingOrder order) {
    // The result also carries AlignAbsolute for left and right, so Qt does not mirror it a second
    // time when the text is drawn right to left. AlignLeft stays left for RightToLeft and becomes
    // right for RightToLeftAligned.
    return QStyle::visualAlignment(
        order == ReadingOrder::RightToLeftAligned ? Qt::RightToLeft : Qt::LeftToRight, designed);
}

bool RightToLeft(ReadingOrder order) {
    return order == ReadingOrder::RightToLeft || order == ReadingOrder::RightToLeftAligned;
}

// Gives access to a protected member without creating an object of this type: the using
// declaration makes the name reachable, yet its address is still a pointer to a QFrame member, so
// it can be called on a plain label.
struct FrameAccess : QFrame {
    using QFrame::drawFrame;
};

// A label's plain text, drawn as QLabel draws it but with the paragraph
// direction forced: QLabel itself takes the direction from the text's first
// letter, so "Zendril ..." would read left to right.
bool PaintLabel(QLabel* label, ReadingOrder order) {
    // False leaves the painting to QLabel. This must be decided before the painter opens, or the
    // label would be drawn twice.
    if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) ||
        label->findChild<QTextDocument*>())
        return false;
    QPainter painter(label);
    // A link label shows its focus as a frame.
    void (QFrame::*drawFrame)(QPainter*) = &FrameAccess::drawFrame;
    (label->*drawFrame)(&painter);
    const int margin = label->margin();
    const QRect rect = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = Shown(label->alignment(), order) | Qt::TextForceRightToLeft;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    // An ampersand marks a shortcut only in a label with a buddy; elsewhere it is drawn as a
    // character. TextHideMnemonic removes the underline but still drops the ampersand.
    if (label->buddy() && label->text().contains(QLatin1Char('&'))) {
        flags |= Qt::TextShowMnemonic;
        if (!label->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, label))
            flags |= Qt::TextHideMnemonic;
    }
    label->style()->drawItemText(&painter, rect, flags, label->palette(), label->isEnabled(),
                                 label->text(), label->foregroundRole());
    return true;
}

// Reaches the protected initStyleOption the way FrameAccess reaches drawFrame.
struct PushButtonOption : QPushButton {
    using QPushButton::initStyleOption;
};
struct CheckBoxOption : QCheckBox {
    using QCheckBox::initStyleOption;
};

// The button as it paints itself, but without its text, which is then drawn
// with its paragraph right to left in the place the style gives it. The
// option keeps the control's own direction, so a check box stays left of its
// text. A button with an icon is left to the style.
bool PaintButton(QAbstractButton* button) {
    QStyleOptionButton option;
    QStyle::ControlElement element;
    QStyle::SubElement contents;
    int align;
    QPalette::ColorRole role;
    if (auto* check = qobject_cast<QCheckBox*>(button)) {
        void (QCheckBox::*init)(QStyleOptionButton*) const = &CheckBoxOption::initStyleOption;
        (check->*init)(&option);
        element = QStyle::CE_CheckBox;
        contents = QStyle::SE_CheckBoxContents;
        // Resolved to an absolute side here, so that the forced right-to-left flag below cannot
        // move the text away from its check box.
        align = QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);
        role = QPalette::WindowText;
    } else if (auto* push = qobject_cast<QPushButton*>(button)) {
        void (QPushButton::*init)(QStyleOptionButton*) const = &PushButtonOption::initStyleOption;
        (push->*init)(&option);
        element = QStyle::CE_PushButton;
        contents = QStyle::SE_PushButtonContents;
        align = Qt::AlignCenter;
        role = QPalette::ButtonText;
    } else {
        return false;
    }
    // Checked before anything is drawn, so that false still leaves a whole button to the style.
    if (!option.icon.isNull() || option.text.isEmpty())
        return false;
    QStyle* style = button->style();
    QRect place = style->subElementRect(contents, &option, button);
    // A style may shift the label of a pressed or checked button; the text drawn here has to move
    // by the same amount.
    if (element == QStyle::CE_PushButton &&
        (option.state & (QStyle::State_On | QStyle::State_Sunken)))
        place.translate(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, button),
                        style->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, button));
    // Kept aside before it is cleared: the style then draws the rest of the button, and the text
    // follows on top.
    const QString text = option.text;
    option.text.clear();
    QStylePainter painter(button);
    painter.drawControl(element, option);
    int flags = align | Qt::TextShowMnemonic | Qt::TextForceRightToLeft;
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, &option, button))
        flags |= Qt::TextHideMnemonic;
    style->drawItemText(&painter, place, flags, option.palette,
                        option.state & QStyle::State_Enabled, text, role);
    return true;
}

// One filter without state of its own serves all the controls. Returning true ends the paint
// event, so the widget does not paint over the text; false lets it paint itself.
class TextPainter : public QObject {
  public:
    // The application object must exist by the first call, since it becomes the owner.
    static TextPainter* Instance() {
        static TextPainter* painter = [] {
            auto* p = new TextPainter;
            p->setParent(qApp);
            return p;
        }();
        return painter;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const ReadingOrder order = ReadingOrderOf(widget);
        if (!RightToLeft(order))
            return false;
        if (auto* label = qobject_cast<QLabel*>(widget))
            return PaintLabel(label, order);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return PaintButton(button);
        return false;
    }
};

// A list cell's text read right to left in its own place: the cell is drawn
// without its text, then the text into the place the style gives it.
class CellTextDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = cell.text;
        // Asked for while the cell still has its text, because the style lays out the place from
        // it.
        const QRect place = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty())
            return;
        // The inset Qt's common style gives item text. With a metric of 2 it is 3 pixels a side,
        // so a place 100 wide leaves 94.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect rect = place.adjusted(margin, 0, -margin, 0);
        const QPalette::ColorGroup group =
            !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                  : QPalette::Inactive;
        // The view uses this painter for its other cells too, so font and pen must not leak out.
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, (cell.state & QStyle::State_Selected)
                                                      ? QPalette::HighlightedText
                                                      : QPalette::Text));
        painter->drawText(rect,
                          int(Shown(cell.displayAlignment, ReadingOrder::RightToLeft)) |
                              Qt::TextForceRightToLeft | Qt::TextSingleLine,
                          cell.fontMetrics.elidedText(text, cell.textElideMode, rect.width()));
        painter->restore();
    }
};

// Expects one of the two right-to-left orders; a control of another type is left as it is.
void ApplyTo(QWidget* control, ReadingOrder order) {
    if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) ||
        qobject_cast<QPushButton*>(control)) {
        // Installing the same filter again moves it rather than adding it twice, so a repeated
        // call does not paint twice.
        control->installEventFilter(TextPainter::Instance());
        control->update();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A label that lets its text be selected lays it out as a
            // document, which carries the direction itself.
            if (auto* document = label->findChild<QTextDocument*>()) {
                QTextOption option = document->defaultTextOption();
                option.setTextDirection(Qt::RightToLeft);
                document->setDefaultTextOption(option);
                if (order == ReadingOrder::RightToLeft)
                    label->setAlignment(Shown(label->alignment(), order));
            }
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // The layout direction also mirrors the alignment, which is what RightToLeftAligned wants.
        // For plain RightToLeft the designed side is pinned: AlignLeft becomes an absolute left
        // and stays there.
        edit->setLayoutDirection(Qt::RightToLeft);
        if (order == ReadingOrder::RightToLeft)
            edit->setAlignment(Shown(edit->alignment(), order));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        // Turning the whole view covers its cells and header, so the steps below are for plain
        // RightToLeft.
        if (order == ReadingOrder::RightToLeftAligned) {
            view->setLayoutDirection(Qt::RightToLeft);
            return;
        }
        // Only a view that draws its cells the standard way; its columns
        // keep their order.
        if (view->itemDelegate() &&
            view->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject)
            view->setItemDelegate(new CellTextDelegate(view));
        if (auto* header = view->findChild<QHeaderView*>()) {
            header->setDefaultAlignment(Shown(header->defaultAlignment(), order));
            // Only the viewport is turned. The header's own direction decides the order of its
            // sections and stays as it was.
            header->viewport()->setLayoutDirection(Qt::RightToLeft);
        }
    }
}

// Goes below a left-to-right control as well, since a child may have an order of its own. A nested
// window is skipped with everything in it. ApplyTo may add a delegate to the control, but not to
// the child list being walked here.
void ApplyUnder(QWidget* widget) {
    for (QObject* child : widget->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow())
            continue;
        const ReadingOrder order = ReadingOrderOf(control);
        if (RightToLeft(order))
            ApplyTo(control, order);
        ApplyUnder(control);
    }
}

}  // namespace

void SetReadingOrder(QWidget* control, ReadingOrder order) {
    control->setProperty(kOrder, static_cast<int>(order));
}

ReadingOrder ReadingOrderOf(const QWidget* control) {
    for (const QWidget* widget = control; widget; widget = widget->parentWidget()) {
        const QVariant own = widget->property(kOrder);
        // Inherit counts as nothing recorded, so the climb goes on. A recorded order is tested
        // before the layout direction and wins over it on the same widget.
        if (own.isValid() && own.toInt() != static_cast<int>(ReadingOrder::Inherit))
            return static_cast<ReadingOrder>(own.toInt());
        // Qt sets this attribute when a direction is given explicitly, not when it is inherited
        // from a parent.
        if (widget->testAttribute(Qt::WA_SetLayoutDirection) && widget->isLeftToRight())
            return ReadingOrder::LeftToRight;
        // Stops at the window, so a dialog does not take the order of the window that owns it.
        if (widget->isWindow())
            break;
    }
    return ReadingOrder::LeftToRight;
}

void ApplyReadingOrder(QWidget* window) {
    // The widget passed in may itself be a text control, which ApplyUnder would miss because it
    // starts with the children.
    const ReadingOrder order = ReadingOrderOf(window);
    if (RightToLeft(order))
        ApplyTo(window, order);
    ApplyUnder(window);
}

}  // namespace zendril
