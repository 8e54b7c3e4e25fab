// Every value the program keeps between runs, in one table: the store's
// organisation and application names, and each key with its type.
#pragma once

#include <QSettings>
#include <QSize>
#include <QString>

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

inline QSettings Open() {
    return QSettings(QStringLiteral("ravok"), QStringLiteral("Zendril2"));
}

}  // namespace zendril::settings
