#include "forms/controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "core/text/messages.h"
#include "effectbutton/travok_button.h"

namespace zendril::form {

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Anchors anchors) {
    QLabel* label = Make<QLabel>(parent, name, geometry, anchors);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* MakeWrappedLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                         Anchors anchors) {
    QLabel* label = MakeLabel(parent, name, text, geometry, anchors);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry,
                        Anchors anchors) {
    QPushButton* button = Make<QPushButton>(parent, name, geometry, anchors);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    QLineEdit* edit = Make<QLineEdit>(parent, name, geometry, kAnchorTopWide);
    // Paths read left to right whatever the interface language.
    edit->setLayoutDirection(Qt::LeftToRight);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text, QRect geometry,
                     bool checked) {
    QCheckBox* check = Make<QCheckBox>(parent, name, geometry, kAnchorBottomLeft);
    check->setText(text);
    check->setChecked(checked);
    return check;
}

// The effect buttons beside the part list; they carry no caption (a caption
// would take a line of the translation text), only their picture.
QAbstractButton* MakeListButton(QWidget* parent, const char* name, const QString& hint, int top,
                                ListButtonPicture picture) {
    TravokButton* button = NewListButton(parent, QLatin1String(name), picture);
    button->setGeometry(QRect(kFormWidth - kMargin - 32, top, 32, 32));
    SetAnchors(button, kAnchorTopRight);
    button->setToolTip(hint);
    return button;
}

QProgressBar* MakeProgress(QWidget* parent, const char* name, QRect geometry) {
    QProgressBar* bar = Make<QProgressBar>(parent, name, geometry, kAnchorBottomWide);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setEnabled(false);
    return bar;
}

QLabel* MakeTimeLabel(QWidget* parent, const char* name, QRect geometry, Anchors anchors,
                      Qt::Alignment alignment) {
    QLabel* label = MakeLabel(parent, name, QStringLiteral("00:00:00"), geometry, anchors);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setEnabled(false);
    return label;
}

QTimer* MakeTimer(QObject* parent, const char* name) {
    QTimer* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(1000);
    return timer;
}

QFrame* MakePanel(QWidget* window, const char* name, bool visible) {
    QFrame* panel =
        Make<QFrame>(window, name, QRect(0, kHeaderHeight, kFormWidth, kPanelHeight), kAnchorAll);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setVisible(visible);
    return panel;
}

// Creation order follows the design (the translation walk depends on it);
// keyboard focus instead follows the controls as they stand on screen.
void ChainTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Both part lists: report view, whole-row selection, no editing, headers that
// report clicks (the panels act on column clicks), widths kept by the
// panels' resize handlers rather than by stretching.
void SetUpPartList(QTreeView* list) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(true);
    list->header()->setSectionsMovable(false);
    list->setEnabled(false);
}

}  // namespace zendril::form
