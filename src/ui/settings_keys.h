// Every value the program keeps between runs, in one table: the store's
// organisation and application names, and each key with its type.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <optional>

namespace zendril::settings {

template <typename T>
struct Key {
    const char* name;
    QString Name() const { return QLatin1String(name); }
};

// The text of the part-size box when the window was closed.
inline constexpr Key<QString> PartSize{"PartSize"};
// How many saved part sizes follow, as ExtraPartSize0, ExtraPartSize1, ...
inline constexpr Key<int> ExtraPartSizeC{"ExtraPartSizeC"};
inline QString ExtraPartSize(int index) {
    return QStringLiteral("ExtraPartSize%1").arg(index);
}

// The maker's addresses (group "Links"); built-in ones stand in when unset.
inline constexpr Key<QString> LinkSite{"Links/Site"};
inline constexpr Key<QString> LinkHelpSite{"Links/HelpSite"};
inline constexpr Key<QString> LinkAuthor{"Links/Author"};
inline constexpr Key<QString> LinkAuthorMail{"Links/AuthorMail"};

// The size the user last gave an open or save dialog.
inline constexpr Key<QSize> FileDialogSize{"FileDialogSize"};

// The split panel's choices when the window was closed: the item of the
// recovery box (its index), the SHA-256 list, overwrite and verification.
inline constexpr Key<int> RecoveryChoice{"RecoveryChoice"};
inline constexpr Key<bool> Sha256List{"Sha256List"};
inline constexpr Key<bool> OverwriteExisting{"OverwriteExisting"};
inline constexpr Key<bool> VerifyFiles{"VerifyFiles"};

// The folders of the four boxes when the window was closed; a Browse dialog
// whose box is empty opens there.
inline constexpr Key<QString> SplitSourceFolder{"SplitSourceFolder"};
inline constexpr Key<QString> SplitDestinationFolder{"SplitDestinationFolder"};
inline constexpr Key<QString> MergeSourceFolder{"MergeSourceFolder"};
inline constexpr Key<QString> MergeDestinationFolder{"MergeDestinationFolder"};

// The window's place and size (its geometry, without the frame).
inline constexpr Key<QRect> WindowPlace{"WindowPlace"};

// The settings file is the user's to edit and may come from elsewhere: a
// value is taken only when it is of its key's type and in range; otherwise
// the control keeps its default.
inline std::optional<bool> Read(const QSettings& settings, Key<bool> key) {
    const QVariant value = settings.value(key.Name());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

inline std::optional<int> Read(const QSettings& settings, Key<int> key, int lowest, int highest) {
    const QVariant value = settings.value(key.Name());
    bool ok = false;
    int number = 0;
    if (value.typeId() == QMetaType::Int)
        number = value.toInt(&ok);
    else if (value.typeId() == QMetaType::QString)
        number = value.toString().toInt(&ok);
    if (!ok || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

// A stored folder that is an absolute path to a folder that still exists,
// with its trailing "/" (a dialog opens in it); else empty.
inline QString ReadFolder(const QSettings& settings, Key<QString> key) {
    const QVariant value = settings.value(key.Name());
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString folder = value.toString();
    if (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
        return {};
    return folder.endsWith('/') ? folder : folder + '/';
}

// Keeps the folder of path (a box's text) when it is an absolute path whose
// folder exists; otherwise what was kept before stays.
inline void SaveFolderOf(QSettings& settings, Key<QString> key, const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return;
    const QString folder = QFileInfo(path).path();
    if (QFileInfo(folder).isDir())
        settings.setValue(key.Name(), folder);
}

inline QSettings Open() {
    return QSettings(QStringLiteral("ravok"), QStringLiteral("Zendril2"));
}

}  // namespace zendril::settings
