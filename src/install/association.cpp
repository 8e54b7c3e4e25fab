/*
 * Ties the part-file extensions to the program by writing files under the system data folder: a
 * MIME package, icons, a desktop entry and the list of default programs. One table of classes
 * drives it; each class adds its piece to the package text and its type to the entry and the
 * defaults. WriteAssociation writes the files but does not refresh the desktop's caches, so
 * NotifyAssociationChanged has to be called after it.
 */
#include "install/association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include "core/text/messages.h"
#include "install/desktop_text.h"
#include "install/shell_folders.h"
#include "install/shell_items.h"

namespace zendril {
namespace {

// Icon 0 is the program's own, so classes start at 1, and .ZDP3 to .ZDP7 share icon 5. The message
// ids run on from FirstPartType in the same order as the rows. Keep kFileClassCount equal to the
// number of rows: with a row too few, the last class would have an empty extension and its pattern
// would be "*", which matches every file.
const FileClass kClasses[kFileClassCount] = {
    {".ZDP", "application/x-ravok-zdp", msg::FirstPartType + 0, 1},
    {".ZDP0", "application/x-ravok-zdp0", msg::FirstPartType + 1, 2},
    {".ZDP1", "application/x-ravok-zdp1", msg::FirstPartType + 2, 3},
    {".ZDP2", "application/x-ravok-zdp2", msg::FirstPartType + 3, 4},
    {".ZDP3", "application/x-ravok-zdp3", msg::FirstPartType + 4, 5},
    {".ZDP4", "application/x-ravok-zdp4", msg::FirstPartType + 5, 5},
    {".ZDP5", "application/x-ravok-zdp5", msg::FirstPartType + 6, 5},
    {".ZDP6", "application/x-ravok-zdp6", msg::FirstPartType + 7, 5},
    {".ZDP7", "application/x-ravok-zdp7", msg::FirstPartType + 8, 5},
};

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

// A tool that is not installed is skipped silently, and neither its exit code nor a failure is
// reported. The arguments go to the program directly, with no shell to split or expand them.
void RunTool(const char* tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    if (program.isEmpty())
        return;
    QProcess process;
    // Their notes (e.g. a test root not on the search path) are not the
    // user's concern.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Blocks the caller for up to a minute. A tool still running then is killed when process goes
    // out of scope.
    process.waitForFinished(60000);
}

}  // namespace

const FileClass* FileClasses() {
    return kClasses;
}

QString MimePackagePath() {
    return SystemDataFolder() + QStringLiteral("/mime/packages/ravok-zendril.xml");
}

QString MergeEntryPath() {
    return SystemDataFolder() + QStringLiteral("/applications/") + QLatin1String(kMergeEntryId);
}

QString DefaultsListPath() {
    return SystemDataFolder() + QStringLiteral("/applications/mimeapps.list");
}

// The piece is appended to package even when the icon fails; the result speaks for the icon alone.
// The XML writer escapes the description, so it may hold "&" or "<".
bool RegisterFileClass(const FileClass& fileClass, const QString& description, QString& package) {
    QXmlStreamWriter xml(&package);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), fileClass.mimeType);
    xml.writeTextElement(QStringLiteral("comment"), description);
    xml.writeEmptyElement(QStringLiteral("icon"));
    xml.writeAttribute(QStringLiteral("name"), IconName(fileClass.iconIndex));
    // Both spellings, so a set renamed by a system that folds case still
    // opens; the suffix is matched case-sensitively to keep "x.zdp10" out.
    for (const QString& pattern : {QLatin1Char('*') + fileClass.extension,
                                   QLatin1Char('*') + fileClass.extension.toLower()}) {
        // An empty element stays open for attributes until the next element is written, so its
        // attributes must follow at once. ".ZDP" yields the patterns "*.ZDP" and "*.zdp".
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), pattern);
        xml.writeAttribute(QStringLiteral("case-sensitive"), QStringLiteral("true"));
    }
    xml.writeEndElement();
    package += '\n';
    return WriteIcons(SystemDataFolder(), {fileClass.iconIndex});
}

bool WriteAssociation(const QString& programFile) {
    // Checked before anything is written, so a refused path leaves no half-made association.
    const std::optional<QString> exec = ExecLine(programFile, {}, QStringLiteral("%f"));
    if (!exec)
        return false;
    bool ok = true;
    QString types;
    QStringList mimeTypes;
    for (const FileClass& fileClass : kClasses) {
        // The call stands left of "&& ok" so that it still runs after an earlier failure; turned
        // round, one bad icon would leave the remaining classes out of the package.
        ok = RegisterFileClass(fileClass, Text(fileClass.description), types) && ok;
        mimeTypes << fileClass.mimeType;
    }
    const QString package =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n") +
        types + QStringLiteral("</mime-info>\n");
    ok = QDir().mkpath(QFileInfo(MimePackagePath()).path()) &&
         WriteFileReplacing(MimePackagePath(), package.toUtf8()) && ok;

    // The program's own icon stands for the merge entry.
    ok = WriteIcons(SystemDataFolder(), {0}) && ok;
    DesktopEntry entry;
    entry.name = QStringLiteral("Zendril");
    entry.comment = Text(msg::ProgramDescription);
    entry.icon = IconName(0);
    entry.exec = *exec;
    entry.mimeTypes = mimeTypes;
    entry.noDisplay = true;  // the menu entry of an installation is the one to show
    entry.actions.push_back(
        {QStringLiteral("merge"), WithoutMnemonic(Text(msg::MergeVerb)), *exec});
    // The defaults list lies in this same folder, so this mkpath serves it too.
    ok = QDir().mkpath(QFileInfo(MergeEntryPath()).path()) &&
         WriteFileReplacing(MergeEntryPath(), DesktopEntryText(entry).toUtf8()) && ok;

    // Other programs' defaults in the same list stay as they are.
    // A list too big to be one is left alone rather than cut short.
    constexpr qint64 kMaxListSize = 4 * 1024 * 1024;
    QString defaults;
    QFile current(DefaultsListPath());
    // By now the package and the merge entry are already written; false here means only the
    // defaults were left alone.
    if (current.exists() && current.size() > kMaxListSize)
        return false;
    if (current.open(QIODevice::ReadOnly))
        defaults = QString::fromUtf8(current.readAll());
    current.close();
    std::map<QString, QString> values;
    // Each value is a list of entries closed by semicolons, hence the ';' after the single id.
    for (const QString& type : mimeTypes) values[type] = QLatin1String(kMergeEntryId) + ';';
    ok = WriteFileReplacing(
             DefaultsListPath(),
             SetKeyFileValues(defaults, QStringLiteral("Default Applications"), values).toUtf8()) &&
         ok;
    return ok;
}

// Each tool runs only if its folder exists, and one after the other, so the call can take up to
// about two minutes.
void NotifyAssociationChanged() {
    const QString mime = SystemDataFolder() + QStringLiteral("/mime");
    if (QFileInfo::exists(mime + QStringLiteral("/packages")))
        RunTool("update-mime-database", {mime});
    const QString applications = SystemDataFolder() + QStringLiteral("/applications");
    if (QFileInfo::exists(applications))
        RunTool("update-desktop-database", {applications});
}

}  // namespace zendril
