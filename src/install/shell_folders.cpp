/*
 * Works out where each piece of an installation goes, from the environment and the home folder,
 * afresh at every call. System paths are a fixed suffix behind SystemRoot; user paths take an
 * absolute XDG value first and a place under HOME second. An empty text means unknown and is
 * passed up unchanged, so that a caller can stop instead of writing to a wrong place.
 */
#include "install/shell_folders.h"

#include <QDir>
#include <QFile>

#include "install/desktop_text.h"

namespace zendril {
namespace {

// An XDG variable counts only when it holds an absolute path.
QString AbsoluteFromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.startsWith('/') ? QDir::cleanPath(value) : QString();
}

QString Home() {
    return AbsoluteFromEnvironment("HOME");
}

QString ConfigFolder() {
    const QString config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (!config.isEmpty())
        return config;
    // Without a usable HOME the answer must stay empty: appending anyway would give "/.config", a
    // folder at the root of the file system.
    return Home().isEmpty() ? QString() : Home() + QStringLiteral("/.config");
}

QString DesktopFolder() {
    QString desktop = AbsoluteFromEnvironment("XDG_DESKTOP_DIR");
    if (!desktop.isEmpty())
        return desktop;
    const QString config = ConfigFolder();
    if (!config.isEmpty()) {
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        // The file is a few lines; a bigger one is not the user's and is
        // not read whole.
        if (dirs.open(QIODevice::ReadOnly))
            desktop = DesktopDirFromUserDirs(QString::fromUtf8(dirs.read(64 * 1024)), Home());
    }
    if (!desktop.isEmpty())
        return QDir::cleanPath(desktop);
    return Home().isEmpty() ? QString() : Home() + QStringLiteral("/Desktop");
}

}  // namespace

QString SystemRoot() {
    QString root = qEnvironmentVariable("ZENDRIL_SYSTEM_ROOT");
    if (root.isEmpty())
        return {};
    // A relative value is resolved against the working directory. "/" turns into an empty text
    // because callers append "/opt" and the like: "/tmp/t/" leads to "/tmp/t/opt", and "/" to
    // "/opt" rather than "//opt".
    root = QDir::cleanPath(QDir(root).absolutePath());
    return root == QLatin1String("/") ? QString() : root;
}

QString SystemDataFolder() {
    return SystemRoot() + QStringLiteral("/usr/local/share");
}

QString UserDataFolder() {
    const QString data = AbsoluteFromEnvironment("XDG_DATA_HOME");
    if (!data.isEmpty())
        return data;
    return Home().isEmpty() ? QString() : Home() + QStringLiteral("/.local/share");
}

QString ShellFolderPath(ShellFolder folder, bool create) {
    QString path;
    switch (folder) {
        case ShellFolder::Programs:
        case ShellFolder::SendTo:
            path = UserDataFolder();
            // Checked before the suffix is added, since an unknown folder would otherwise become
            // "/applications" and slip past the empty test below.
            if (!path.isEmpty())
                path += QStringLiteral("/applications");
            break;
        case ShellFolder::DesktopDirectory:
            path = DesktopFolder();
            break;
        case ShellFolder::ProgramFiles:
            path = SystemRoot() + QStringLiteral("/opt");
            break;
        case ShellFolder::CommonPrograms:
            path = SystemDataFolder() + QStringLiteral("/applications");
            break;
        case ShellFolder::CommonDesktopDirectory:
            path = SystemRoot() + QStringLiteral("/usr/local/bin");
            break;
    }
    if (path.isEmpty())
        return {};
    if (create && !QDir().mkpath(path))
        return {};
    return path;
}

}  // namespace zendril
