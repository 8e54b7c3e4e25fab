// The building blocks of an installation on a freedesktop system: menu
// entries in place of shortcuts, the uninstall entry as a key file, the
// program's icons in the hicolor theme, and removal that never follows a
// symbolic link out of its folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zendril {

// The ten icons, by their index in the program's icon list.
inline constexpr int kIconCount = 10;
// "ravok-zendril", "ravok-zendril-part1".."-part5", "-contact", "-help",
// "-website", "-uninstall".
QString IconName(int index);
// The PNG of an icon (a resource of the program).
QByteArray IconData(int index);
// The built-in administrator mark.
QString ShieldIconPath();
// Writes icons into dataFolder's hicolor theme; false when one fails.
bool WriteIcons(const QString& dataFolder, const std::vector<int>& indexes);
void RemoveIcons(const QString& dataFolder, const std::vector<int>& indexes);

// A desktop entry. Values are plain texts; writing escapes them.
struct DesktopEntry {
    QString type = QStringLiteral("Application");  // or "Link"
    QString name;
    QString comment;
    QString icon;  // a theme icon name
    QString exec;  // already an Exec value (see ExecLine)
    QString path;  // working folder
    QString url;   // Type=Link
    QStringList mimeTypes;
    bool noDisplay = false;
    struct Action {
        QString id;
        QString name;
        QString exec;
    };
    std::vector<Action> actions;
};
QString DesktopEntryText(const DesktopEntry& entry);

// Replaces file with data: written beside it and renamed over it, so a
// reader never sees half a file. mode is the new file's permission bits.
bool WriteFileReplacing(const QString& file, const QByteArray& data, int mode = 0644);

// A menu entry that starts target with arguments. An empty working folder
// means the target's folder. executable marks the entry trusted where a
// desktop asks for it (an entry on the desktop). False when the target or an
// argument cannot be written safely into an Exec line, or on a write error.
bool CreateShellShortcut(const QString& file, const QString& name, const QString& target,
                         const QString& description, const QStringList& arguments,
                         const QString& workingFolder, int iconIndex, bool executable = false);
// A link entry (Type=Link) to address.
bool CreateInternetShortcut(const QString& file, const QString& name, const QString& address,
                            int iconIndex);

// <root>/usr/local/share/ravok/uninstall/ravok <name>.conf
QString UninstallEntryPath(const QString& name);
bool WriteUninstallEntry(const QString& programFile, const QString& name, const QString& version,
                         const QString& comments, const QString& site);
bool DeleteUninstallEntry(const QString& name);
// The entry's DisplayVersion; empty when the entry is missing.
QString UninstallEntryVersion(const QString& name);

// Deletes path and everything under it. Symbolic links are removed as links,
// never followed; a path that is itself a link is not touched (false). After
// the first failure nothing more is deleted. An empty path gives true.
bool DeleteFolderTree(const QString& path);
// Deletes the named entries of folder that are files or links (a folder of
// the same name is someone else's and stays), then the folder itself when it
// is empty. False when one of them exists and cannot be deleted.
bool DeleteOwnItems(const QString& folder, const QStringList& names);

// The script that removes the program file and its folder (if empty) after
// the program has ended, then itself: "$1" the program, "$2" its folder.
QByteArray SelfDeleteScript(int waitSeconds);
// Writes the script into a new private file in folder (created exclusively,
// mode 0700); its path, or empty.
QString WriteSelfDeleteScript(const QString& folder, int waitSeconds);
// Starts that script detached for programFile; paths reach it as arguments,
// never as script text.
bool ScheduleSelfDelete(const QString& programFile);

}  // namespace zendril
