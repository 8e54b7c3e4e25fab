// How the program's controls answer keys and the mouse where Qt's own
// widgets differ from what desktop users expect of a push button or a list.
#pragma once

class QWidget;

namespace zendril {

// Makes the controls under window (window included) answer keys and the
// mouse so:
//   - Enter (Return or the keypad's) clicks the focused push button, as Space
//     does; buttons that take Enter themselves (a dialog's) keep doing so;
//   - Space toggles the check box of the current row of a list, whichever
//     cell of the row is current;
//   - a list cell whose text is cut off shows its whole text as a tooltip.
// Only the push buttons and lists under window at the call are given the
// rules (a combo box's drop-down list is left as Qt has it), so call after
// the window's controls are built; calling again for the same window is
// harmless. Call from the window thread after the application object exists.
void ApplyControlRules(QWidget* window);

}  // namespace zendril
