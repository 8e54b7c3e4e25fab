#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QVariant>

#include "ui/list_accessible.h"

namespace zendril {
namespace {

constexpr char kFieldProperty[] = "zendrilAccessibleField";
constexpr char kValueCaptionProperty[] = "zendrilValueCaption";

// A caption as it is read: without the "&" that marks a shortcut letter.
QString Spoken(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.simplified();
}

// The label whose buddy control is, among its siblings.
const QLabel* BuddyLabel(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    if (!parent)
        return nullptr;
    for (const QObject* child : parent->children()) {
        const auto* label = qobject_cast<const QLabel*>(child);
        if (label && label->buddy() == control)
            return label;
    }
    return nullptr;
}

void Name(QWidget* control, const QLabel* field) {
    const QString caption = Spoken(field->text());
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const QString own = button ? Spoken(button->text()) : QString();
    control->setAccessibleName(own.isEmpty() ? caption : own + QLatin1Char(' ') + caption);
}

// A plain widget that is a window of its own.
class Window : public QAccessibleWidget {
  public:
    explicit Window(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// An editable combo box named by its label, or a combo box by its own
// accessible name; its text is its value.
class CaptionedComboBox : public QAccessibleWidget {
  public:
    explicit CaptionedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        switch (t) {
            case QAccessible::Name: {
                if (!box->accessibleName().isEmpty())
                    return box->accessibleName();
                const QLabel* label = BuddyLabel(box);
                return label ? Spoken(label->text()) : QString();
            }
            case QAccessible::Value:
                return box->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A label showing a value, read with its caption.
class ValueLabel : public QAccessibleWidget {
  public:
    explicit ValueLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        const QString caption = label->property(kValueCaptionProperty).toString();
        switch (t) {
            case QAccessible::Name:
                return caption + QLatin1Char(' ') + label->text();
            case QAccessible::Value:
                return label->text();
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

bool InComboBox(const QWidget* widget) {
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (qobject_cast<const QComboBox*>(above))
            return true;
    return false;
}

QAccessibleInterface* ProgramAccessible(const QString& className, QObject* object) {
    // Asked once per class of the object, its own first: only that answer
    // is ours to give.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow() && object->metaObject()->superClass() == &QWidget::staticMetaObject)
        return new Window(widget);
    // A choice without a label (its name set on it) is named the same way.
    if (auto* box = qobject_cast<QComboBox*>(widget);
        box && (box->isEditable() || !box->accessibleName().isEmpty()))
        return new CaptionedComboBox(box);
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && label->property(kValueCaptionProperty).isValid())
        return new ValueLabel(label);
    // A combo box's drop-down list is the box's business, read as Qt has it.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && !InComboBox(view))
        return NewListAccessible(view);
    return nullptr;
}

bool gInstalled = false;

}  // namespace

void InstallAccessibility() {
    if (gInstalled)
        return;
    gInstalled = true;
    QAccessible::installFactory(ProgramAccessible);
}

void NameAfterField(QWidget* control, const QLabel* field) {
    control->setProperty(
        kFieldProperty,
        QVariant::fromValue(const_cast<QObject*>(static_cast<const QObject*>(field))));
    Name(control, field);
}

void RenameAfterFields(QWidget* root) {
    QList<QWidget*> controls = root->findChildren<QWidget*>();
    controls.prepend(root);
    for (QWidget* control : controls) {
        const QVariant field = control->property(kFieldProperty);
        if (!field.isValid())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(field.value<QObject*>()))
            Name(control, label);
    }
}

void NameValueLabel(QLabel* label, const QString& caption) {
    label->setProperty(kValueCaptionProperty, caption);
    // An interface made before (the window's controls are asked for theirs
    // as they are built) knows nothing of the caption; the next is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace zendril
