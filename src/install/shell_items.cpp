/*
 * Writes and deletes the files an installation consists of: menu entries, icons and the uninstall
 * record. Each is put on disk by WriteFileReplacing, which swaps the whole file at once. Texts are
 * escaped once, where the key-file lines are built, except for Exec lines, which ExecLine has
 * already prepared. Trees are removed through open folder descriptors, and a program's own file is
 * left to a detached shell script that outlives it.
 */
#include "install/shell_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstring>

#include "install/desktop_text.h"
#include "install/shell_folders.h"

// Resources of a static library are registered by hand: nothing else would
// pull their object file into the program.
static void InitInstallResources() {
    Q_INIT_RESOURCE(install);
}

namespace zendril {
namespace {

// The position is the icon index, so the order must not change: 1 gives "ravok-zendril-part1" and
// 9 "ravok-zendril-uninstall".
constexpr const char* kIconSuffixes[kIconCount] = {"",         "-part1",    "-part2",   "-part3",
                                                   "-part4",   "-part5",    "-contact", "-help",
                                                   "-website", "-uninstall"};

QString IconFile(const QString& dataFolder, int index) {
    return dataFolder + QStringLiteral("/icons/hicolor/48x48/apps/") + IconName(index) +
           QStringLiteral(".png");
}

// Turns octal mode bits into Qt's flags: 0644 becomes read and write for the owner, read for group
// and others. Bits above 0777 are dropped.
QFile::Permissions PermissionsOf(int mode) {
    QFile::Permissions p;
    if (mode & 0400)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0100)
        p |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & 0040)
        p |= QFile::ReadGroup;
    if (mode & 0020)
        p |= QFile::WriteGroup;
    if (mode & 0010)
        p |= QFile::ExeGroup;
    if (mode & 0004)
        p |= QFile::ReadOther;
    if (mode & 0002)
        p |= QFile::WriteOther;
    if (mode & 0001)
        p |= QFile::ExeOther;
    return p;
}

// Deletes the entries of the open folder dir; false at the first failure.
bool DeleteEntries(int dir) {
    // fdopendir takes over dir, and closedir below closes it; only when it fails is dir still this
    // function's to close. Callers must not use or close dir after the call.
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        if (!ok)
            continue;  // the listing goes on, the deleting does not
        struct stat info;
        // Names are resolved against the open folder, not by path, so renaming a parent meanwhile
        // cannot lead the deletion elsewhere. Without AT_SYMLINK_NOFOLLOW a link to a folder would
        // count as a folder and fail to open below, instead of being unlinked.
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW covers the moment between the check above and this open: an entry
            // replaced by a link by then fails here. The subfolder is emptied before its removal,
            // since AT_REMOVEDIR takes only an empty one.
            const int sub = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ok =
                sub >= 0 && DeleteEntries(sub) && unlinkat(dirfd(listing), name, AT_REMOVEDIR) == 0;
        } else {
            ok = unlinkat(dirfd(listing), name, 0) == 0;
        }
    }
    closedir(listing);
    return ok;
}

}  // namespace

QString ShieldIconPath() {
    InitInstallResources();
    return QStringLiteral(":/install/icons/shield.png");
}

QString IconName(int index) {
    if (index < 0 || index >= kIconCount)
        index = 0;
    return QStringLiteral("ravok-zendril") + QLatin1String(kIconSuffixes[index]);
}

QByteArray IconData(int index) {
    InitInstallResources();
    QFile icon(QStringLiteral(":/install/icons/") + IconName(index) + QStringLiteral(".png"));
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

bool WriteIcons(const QString& dataFolder, const std::vector<int>& indexes) {
    bool ok = true;
    for (int index : indexes) {
        const QString file = IconFile(dataFolder, index);
        const QByteArray data = IconData(index);
        // ok stands last so that an earlier failure does not stop the remaining icons from being
        // written. An empty resource counts as a failure and leaves an existing file alone.
        ok = !data.isEmpty() && QDir().mkpath(QFileInfo(file).path()) &&
             WriteFileReplacing(file, data) && ok;
    }
    return ok;
}

void RemoveIcons(const QString& dataFolder, const std::vector<int>& indexes) {
    for (int index : indexes) QFile::remove(IconFile(dataFolder, index));
}

QString DesktopEntryText(const DesktopEntry& e) {
    QString text = QStringLiteral("[Desktop Entry]\n");
    auto line = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + '=' + value + '\n';
    };
    line("Type", e.type);
    line("Name", EscapeKeyFileValue(e.name));
    if (!e.comment.isEmpty())
        line("Comment", EscapeKeyFileValue(e.comment));
    if (!e.icon.isEmpty())
        line("Icon", EscapeKeyFileValue(e.icon));
    // Exec goes in as it stands: it already carries its escapes, and a second pass would double
    // the backslashes.
    if (!e.exec.isEmpty())
        line("Exec", e.exec);
    if (!e.path.isEmpty())
        line("Path", EscapeKeyFileValue(e.path));
    if (!e.url.isEmpty())
        line("URL", EscapeKeyFileValue(e.url));
    if (!e.mimeTypes.isEmpty())
        line("MimeType", e.mimeTypes.join(';') + ';');
    if (e.noDisplay)
        line("NoDisplay", QStringLiteral("true"));
    // A key belongs to the group heading above it, so Actions has to be written before the first
    // action group. Ids a and b give "Actions=a;b;".
    if (!e.actions.empty()) {
        QStringList ids;
        for (const auto& action : e.actions) ids << action.id;
        line("Actions", ids.join(';') + ';');
    }
    for (const auto& action : e.actions) {
        text += QStringLiteral("\n[Desktop Action ") + action.id + QStringLiteral("]\n");
        line("Name", EscapeKeyFileValue(action.name));
        line("Exec", action.exec);
    }
    return text;
}

bool WriteFileReplacing(const QString& file, const QByteArray& data, int mode) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size()) {
        // After a short write, commit following cancelWriting discards the temporary file, and the
        // old file stays as it was.
        out.cancelWriting();
        out.commit();
        return false;
    }
    // Set before commit, so that the file has its final mode from the moment it appears under its
    // name.
    out.setPermissions(PermissionsOf(mode));
    return out.commit();
}

bool CreateShellShortcut(const QString& file, const QString& name, const QString& target,
                         const QString& description, const QStringList& arguments,
                         const QString& workingFolder, int iconIndex, bool executable) {
    const std::optional<QString> exec = ExecLine(target, arguments);
    if (!exec)
        return false;
    DesktopEntry entry;
    entry.name = name;
    entry.comment = description;
    entry.icon = IconName(iconIndex);
    entry.exec = *exec;
    entry.path = workingFolder.isEmpty() ? QFileInfo(target).path() : workingFolder;
    return WriteFileReplacing(file, DesktopEntryText(entry).toUtf8(), executable ? 0755 : 0644);
}

bool CreateInternetShortcut(const QString& file, const QString& name, const QString& address,
                            int iconIndex) {
    DesktopEntry entry;
    entry.type = QStringLiteral("Link");
    entry.name = name;
    entry.icon = IconName(iconIndex);
    entry.url = address;
    return WriteFileReplacing(file, DesktopEntryText(entry).toUtf8());
}

QString UninstallEntryPath(const QString& name) {
    return SystemDataFolder() + QStringLiteral("/ravok/uninstall/ravok ") + name +
           QStringLiteral(".conf");
}

bool WriteUninstallEntry(const QString& programFile, const QString& name, const QString& version,
                         const QString& comments, const QString& site) {
    // The program quoted, the verb as it stands: "P" uninstall.
    const std::optional<QString> program = ExecLine(programFile);
    if (!program)
        return false;
    const QString folder = QFileInfo(programFile).path() + '/';
    // The loop below escapes every value. ExecLine's text is already escaped for a key file, so
    // UninstallString takes it unescaped; otherwise it would be escaped twice.
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", QStringLiteral("ravok ") + name},
        {"UninstallString", UnescapeKeyFileValue(*program) + QStringLiteral(" uninstall")},
        {"DisplayVersion", version},
        {"Publisher", QStringLiteral("ravok")},
        {"Comments", comments},
        {"DisplayIcon", programFile},
        {"HelpLink", site},
        {"InstallDate", QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
        {"InstallLocation", folder},
        {"NoModify", QStringLiteral("1")},
        {"NoRepair", QStringLiteral("1")},
        {"URLInfoAbout", site},
        {"URLUpdateInfo", site},
    };
    QString text = QStringLiteral("[Uninstall]\n");
    for (const auto& [key, value] : values)
        text += QLatin1String(key) + '=' + EscapeKeyFileValue(value) + '\n';
    const QString file = UninstallEntryPath(name);
    return QDir().mkpath(QFileInfo(file).path()) && WriteFileReplacing(file, text.toUtf8());
}

bool DeleteUninstallEntry(const QString& name) {
    const QString file = UninstallEntryPath(name);
    return !QFileInfo::exists(file) || QFile::remove(file);
}

QString UninstallEntryVersion(const QString& name) {
    QFile file(UninstallEntryPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file, group or key gives an empty text, and so does an entry whose version is
    // empty; callers cannot tell these apart.
    const KeyFileGroups groups = ParseKeyFile(QString::fromUtf8(file.read(64 * 1024)));
    const auto group = groups.find(QStringLiteral("Uninstall"));
    if (group == groups.end())
        return {};
    const auto value = group->second.find(QStringLiteral("DisplayVersion"));
    return value == group->second.end() ? QString() : UnescapeKeyFileValue(value->second);
}

bool DeleteFolderTree(const QString& path) {
    if (path.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW looks at the last component only; links further up the path are followed. A
    // missing folder also ends in false, so a caller that accepts absence has to test for it
    // beforehand.
    const int dir = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dir < 0)
        return false;
    return DeleteEntries(dir) && rmdir(native.constData()) == 0;
}

bool DeleteOwnItems(const QString& folder, const QStringList& names) {
    bool ok = true;
    for (const QString& name : names) {
        const QByteArray item = QFile::encodeName(folder + '/' + name);
        struct stat info;
        if (lstat(item.constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // unlink comes before ok so that one failure does not keep the other names from being
        // tried, unlike DeleteFolderTree, which stops.
        ok = unlink(item.constData()) == 0 && ok;
    }
    rmdir(QFile::encodeName(folder).constData());  // stays when something else is in it
    return ok;
}

QByteArray SelfDeleteScript(int waitSeconds) {
    // %1 is filled in by arg, while "$1" and "$2" are left for the shell; 9 gives "sleep 9". The
    // "--" keeps a path beginning with a dash from being read as an option.
    return QStringLiteral(
               "#!/bin/sh\n"
               "# Removes a program after it has ended, then this script.\n"
               "sleep %1\n"
               "rm -f -- \"$1\"\n"
               "rmdir -- \"$2\" 2>/dev/null\n"
               "rm -f -- \"$0\"\n")
        .arg(waitSeconds)
        .toUtf8();
}

QString WriteSelfDeleteScript(const QString& folder, int waitSeconds) {
    QTemporaryFile script(folder + QStringLiteral("/ravok-uninstall-XXXXXX.sh"));
    // The script must outlive this object, so automatic removal is off and the failure path below
    // removes the file itself.
    script.setAutoRemove(false);
    if (!script.open())
        return {};
    const QByteArray text = SelfDeleteScript(waitSeconds);
    if (script.write(text) != text.size() ||
        !script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) {
        script.remove();
        return {};
    }
    script.close();
    return script.fileName();
}

bool ScheduleSelfDelete(const QString& programFile) {
    // Nine seconds leave the program time to end.
    const QString script = WriteSelfDeleteScript(QDir::tempPath(), 9);
    if (script.isEmpty())
        return false;
    // The shell is named explicitly, so the script also runs from a temporary folder mounted
    // without execute rights. The list becomes $0, $1 and $2 in that order. True means that the
    // script was started, not that the program is gone.
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {script, programFile, QFileInfo(programFile).path()});
}

}  // namespace zendril
