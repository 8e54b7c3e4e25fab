#include "ui/control_rules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolTip>

namespace zendril {
namespace {

bool Plain(const QKeyEvent* key) {
    // The keypad's Enter carries the keypad modifier; it is still a plain key.
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A push button outside a dialog takes Enter only as an auto-default button,
// which would also draw it as the window's default; the desktop's rule is
// simply that Enter clicks the focused button.
bool EnterClicksButton(QObject* watched, const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !Plain(key) || !button->hasFocus() || !button->isEnabled() ||
        !button->isVisible())
        return false;
    // Buttons that handle Enter themselves (in dialogs) keep doing so.
    if (button->autoDefault() || button->isDefault())
        return false;
    button->click();
    return true;
}

// The check box of row's first checkable cell; invalid when it has none.
QModelIndex CheckCell(const QModelIndex& current) {
    const QAbstractItemModel* model = current.model();
    if (!model)
        return {};
    for (int column = 0; column < model->columnCount(current.parent()); ++column) {
        const QModelIndex cell = current.siblingAtColumn(column);
        if ((cell.flags() & Qt::ItemIsUserCheckable) && (cell.flags() & Qt::ItemIsEnabled) &&
            cell.data(Qt::CheckStateRole).isValid())
            return cell;
    }
    return {};
}

// Qt toggles a check only when the current cell holds it; in a list whose
// rows carry one check box, Space toggles the row's box wherever the cursor is.
bool SpaceTogglesRow(QObject* watched, const QKeyEvent* key) {
    if (key->key() != Qt::Key_Space || !Plain(key))
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view || !view->isEnabled())
        return false;
    const QModelIndex cell = CheckCell(view->currentIndex());
    if (!cell.isValid())
        return false;
    const bool checked = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    view->model()->setData(cell, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

// A cell too narrow for its text shows an ellipsis; its tooltip then gives
// the whole text (the user may also widen the column).
bool CutCellShowsText(QObject* watched, QHelpEvent* help) {
    QWidget* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport)
        return false;
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = view->visualRect(index);
    option.widget = view;
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (!delegate || delegate->sizeHint(option, index).width() <= option.rect.width())
        return false;
    // A cell's text is data, never markup.
    const QString tip =
        Qt::mightBeRichText(text)
            ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
            : text;
    QToolTip::showText(help->globalPos(), tip, viewport, option.rect);
    return true;
}

class Rules : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every rule is about a widget; an event for anything else passes
        // unread.
        if (!watched || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (EnterClicksButton(watched, key) || SpaceTogglesRow(watched, key))
                    return true;
                break;
            }
            case QEvent::ToolTip:
                if (CutCellShowsText(watched, static_cast<QHelpEvent*>(event)))
                    return true;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One filter for every control given the rules, living as long as the
// application.
QPointer<QObject> gRules;

bool InComboBox(const QWidget* widget) {
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (qobject_cast<const QComboBox*>(above))
            return true;
    return false;
}

}  // namespace

void ApplyControlRules(QWidget* window) {
    if (!window || !qApp)
        return;
    if (!gRules)
        gRules = new Rules(qApp);
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    controls.prepend(window);
    for (QWidget* control : controls) {
        if (qobject_cast<QPushButton*>(control)) {
            control->installEventFilter(gRules);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(control);
                   view && !InComboBox(view)) {
            view->installEventFilter(gRules);
            view->viewport()->installEventFilter(gRules);
        }
    }
}

}  // namespace zendril
