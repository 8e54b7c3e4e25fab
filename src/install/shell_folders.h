// The folders the installer writes into. All-users folders lie under
// ZENDRIL_SYSTEM_ROOT (default "/"), the user's follow the XDG variables, so
// the whole installation can be moved into a temporary root.
#pragma once

#include <QString>

namespace zendril {

enum class ShellFolder {
    Programs,                // the user's menu entries: $XDG_DATA_HOME/applications
    DesktopDirectory,        // the user's desktop
    SendTo,                  // the user's Open With entries: $XDG_DATA_HOME/applications
    ProgramFiles,            // <root>/opt
    CommonPrograms,          // <root>/usr/local/share/applications
    CommonDesktopDirectory,  // <root>/usr/local/bin: everyone's command path
};

// The folder, or an empty text when it cannot be known (no home folder) or,
// with create, cannot be created.
QString ShellFolderPath(ShellFolder folder, bool create = false);

// ZENDRIL_SYSTEM_ROOT without a trailing "/"; empty for the real root.
QString SystemRoot();
// <root>/usr/local/share and $XDG_DATA_HOME: where icons and MIME data go.
QString SystemDataFolder();
QString UserDataFolder();

}  // namespace zendril
