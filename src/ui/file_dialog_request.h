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
};

}  // namespace zendril
