// The one font of the program: its windows and every dialog they open.
#pragma once

#include <QFont>

namespace zendril {

// Tahoma at 11 pixels where it is installed, else the desktop's general face
// at 11 pixels. Pixels are the device-independent ones, so the text grows
// with the screen's scale factor like every other measure of the window.
QFont ProgramFont();

// Makes ProgramFont the application's font. Message boxes and file dialogs
// are windows of their own and take the application's font, not their
// parent's, so setting it on the main window alone would leave them in the
// desktop's (larger) face.
void UseProgramFont();

}  // namespace zendril
