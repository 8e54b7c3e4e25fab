// What every part of the window's design is made with: the row metrics and
// the makers of labels, buttons, boxes and lists, each named by objectName.
#pragma once

#include <QRect>
#include <QString>
#include <initializer_list>

#include "core/text/messages.h"
#include "effectbutton/list_buttons.h"
#include "forms/anchors.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;

namespace zendril {

// Designed client size of the window and of the panel area below the header.
inline constexpr int kFormWidth = 505;
inline constexpr int kFormHeight = 505;
inline constexpr int kHeaderHeight = 88;
inline constexpr int kPanelHeight = kFormHeight - kHeaderHeight;  // 417

namespace form {

// Row metrics of the design: edit boxes and combo box 23 high, buttons 25,
// one-line labels 17; labels sit 3 pixels lower than the box beside them.
inline constexpr int kMargin = 8;
inline constexpr int kBoxHeight = 23;
inline constexpr int kButtonHeight = 25;
inline constexpr int kLabelHeight = 17;

QString Text(MessageId id);

template <typename T>
T* Make(QWidget* parent, const char* name, QRect geometry, Anchors anchors = kAnchorTopLeft) {
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    if (anchors != kAnchorTopLeft)
        SetAnchors(control, anchors);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Anchors anchors = kAnchorTopLeft);
QLabel* MakeWrappedLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                         Anchors anchors);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry,
                        Anchors anchors = kAnchorTopLeft);
QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry);
QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text, QRect geometry,
                     bool checked);
QAbstractButton* MakeListButton(QWidget* parent, const char* name, const QString& hint, int top,
                                ListButtonPicture picture);
QProgressBar* MakeProgress(QWidget* parent, const char* name, QRect geometry);
QLabel* MakeTimeLabel(QWidget* parent, const char* name, QRect geometry, Anchors anchors,
                      Qt::Alignment alignment);
QTimer* MakeTimer(QObject* parent, const char* name);
QFrame* MakePanel(QWidget* window, const char* name, bool visible);
void ChainTabOrder(std::initializer_list<QWidget*> controls);
void SetUpPartList(QTreeView* list);

}  // namespace form
}  // namespace zendril
