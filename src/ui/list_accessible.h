// What a screen reader is told of a list or grid of the program (the part
// lists, the translation editor's grid).
#pragma once

class QAbstractItemView;
class QAccessibleInterface;

namespace zendril {

// The accessible table of view: its column captions, then its cells row by
// row, each named by its text. Unlike Qt's own, a cell says it has the focus
// only while the view has the keyboard focus and can be seen, so a list the
// user has left, or one on a hidden panel, leaves the focus to the control
// that has it; the view's current row is never touched for that. For views
// of rows without children (a tree view's nested rows are not listed).
QAccessibleInterface* NewListAccessible(QAbstractItemView* view);

}  // namespace zendril
