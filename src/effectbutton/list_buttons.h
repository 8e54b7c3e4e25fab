// The effect buttons beside a list (move up, move down, delete), with the
// pictures drawn for them and the looks they share.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace zendril {

class TravokButton;

enum class ListButtonPicture { ArrowUp, ArrowDown, Cross };

// 32 x 32 pictures with alpha.
QImage ListButtonImage(ListButtonPicture picture);

// A 32 x 32 button with the picture: brighter under the mouse, dark while
// pressed, a slow glow while focused, grey when disabled. Already loaded;
// the caller places it and sets its hint. name is its objectName (script
// messages name the button by it).
TravokButton* NewListButton(QWidget* parent, const QString& name, ListButtonPicture picture);

}  // namespace zendril
