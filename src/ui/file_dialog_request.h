// What an open or save dialog asks: the designs name their dialogs with it,
// the file dialog service shows them.
#pragma once

#include <QString>

namespace zendril {

// filter is in "Name (*.EXT)|*.EXT|All Files|*" form (pairs of description
// and pattern).
struct FileDialogRequest {
    QString title;
    QString filter;
    QString startPath;
    bool save = false;
    bool mustExist = true;
    // A save dialog asks before a chosen file is replaced, unless the program
    // asks itself: it adds an extension first, so only it knows the name
    // that will be written.
    bool confirmOverwrite = true;
};

}  // namespace zendril
