// How the program's controls answer keys and the mouse where Qt's own
// widgets differ from what desktop users expect of a push button or a list.
#pragma once

namespace zendril {

// Installs, once per application, a filter that makes
//   - Enter (Return or the keypad's) click the focused push button, as Space
//     does, in every window of the program and its dialogs;
//   - Space toggle the check box of the current row of a list, whichever
//     cell of the row is current;
//   - a list cell whose text is cut off show its whole text as a tooltip.
// Call from the window thread after the application object exists.
void InstallControlRules();

}  // namespace zendril
