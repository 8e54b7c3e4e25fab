// The part-file association: one MIME type per extension in a shared-mime-info
// package, the merge entry that opens them, and that entry as their default.
// Always for all users (under ZENDRIL_SYSTEM_ROOT).
#pragma once

#include <QString>
#include <QStringList>

#include "core/text/messages.h"

namespace zendril {

struct FileClass {
    QString extension;  // ".ZDP", ".ZDP0" .. ".ZDP7"
    QString mimeType;   // "application/x-ravok-zdp", ... "-zdp7"
    MessageId description;
    int iconIndex;
};
// The nine classes, in the order they are registered.
const FileClass* FileClasses();
inline constexpr int kFileClassCount = 9;

// Where the association lives.
QString MimePackagePath();   // <root>/usr/local/share/mime/packages/ravok-zendril.xml
QString MergeEntryPath();    // <root>/usr/local/share/applications/ravok-zendril-merge.desktop
QString DefaultsListPath();  // <root>/usr/local/share/applications/mimeapps.list
inline constexpr char kMergeEntryId[] = "ravok-zendril-merge.desktop";

// Writes one class: its icon into the theme and its part of the package
// (appended to package). False when the icon cannot be written.
bool RegisterFileClass(const FileClass& fileClass, const QString& description, QString& package);

// Registers the nine classes with programFile as their merge command; false
// when any part failed. A program path that cannot be written safely into an
// Exec line writes nothing.
bool WriteAssociation(const QString& programFile);

// Lets the desktop see the change: the MIME database and the desktop-entry
// cache of the touched folders are rebuilt when their tools exist.
void NotifyAssociationChanged();

}  // namespace zendril
