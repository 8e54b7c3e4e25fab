// Right-to-left reading order for a translated interface, without a mirrored
// layout: every control keeps its place, its column order, the side of its
// check box and the run of its progress bar; only the texts read right to
// left (a text that begins with a Latin word included). Where asked, a text
// also aligns to the other side of its control.
#pragma once

class QWidget;

namespace zendril {

enum class ReadingOrder {
    Inherit,             // as the nearest parent with an order of its own
    LeftToRight,         // a control designed left to right keeps it
    RightToLeft,         // texts read right to left where they stand
    RightToLeftAligned,  // and align to the other side
};

// Records control's order; ApplyReadingOrder makes the texts follow it.
void SetReadingOrder(QWidget* control, ReadingOrder order);
// The order control's texts take: its own, else its nearest parent's. A
// control that was given a left-to-right layout direction of its own reads
// left to right.
ReadingOrder ReadingOrderOf(const QWidget* control);
// Gives every text control of window (its labels, buttons, check boxes, edit
// boxes, lists and their headers; not other windows inside it) the order
// ReadingOrderOf says.
void ApplyReadingOrder(QWidget* window);

}  // namespace zendril
