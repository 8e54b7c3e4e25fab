/*
 * Installs and removes the program for all users or for the current user, writes its file
 * association and works out what is installed. The all-users work is split: a system half writes
 * or deletes the shared files, and a user half then handles the Send To entry, the report and any
 * roll-back, so the halves can be run apart. The steps carry on after a failure and collect it in
 * one flag. No installed state is stored: it is counted from marks found on disk, which is also
 * how a removal is judged.
 */
#include "install/installer.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/text/messages.h"
#include "core/text/version.h"
#include "install/association.h"
#include "install/desktop_text.h"
#include "install/shell_folders.h"
#include "install/shell_items.h"
#include "ui/links.h"

namespace zendril {
namespace {

using namespace install_names;

constexpr char kProductName[] = "Zendril";
constexpr char kVersion[] = ZENDRIL_VERSION;
constexpr char kHelpPage[] = "computer.php?id=zendril";

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

QString In(const QString& folder, const char* name) {
    return folder + '/' + QLatin1String(name);
}

// The menu entries and the icons they name.
const QStringList& MenuEntryNames() {
    static const QStringList names = {kProgramEntry, kUninstallEntry, kWebsiteEntry, kHelpEntry,
                                      kContactEntry};
    return names;
}
std::vector<int> AllIcons() {
    std::vector<int> all;
    for (int i = 0; i < kIconCount; ++i) all.push_back(i);
    return all;
}
// The association keeps the program's and the part files' icons.
const std::vector<int> kInstallOnlyIcons = {6, 7, 8, 9};

// lstat does not follow links, so a link whose target is gone still counts as present;
// QFileInfo::exists would report it as missing.
bool IsLinkOrFile(const QString& path) {
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Copies the running program over P through a new file, so a running P is
// replaced rather than overwritten.
bool CopyProgram(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = source.readAll();
    // A read error or an empty result counts as failure before anything is written, so a bad read
    // cannot replace a working P. Mode 0755 keeps the copy executable for everyone.
    return source.error() == QFile::NoError && !data.isEmpty() &&
           WriteFileReplacing(to, data, 0755);
}

// everyone's command: a link to P. A file of that name that is not a link is
// someone else's program and is left alone.
bool LinkCommand(const QString& link, const QString& target) {
    // QFile::link fails if the name is taken, so an old link, dangling or not, is removed first.
    // This also moves the command to the new target.
    const QFileInfo info(link);
    if (info.isSymLink())
        QFile::remove(link);
    else if (IsLinkOrFile(link))
        return false;
    return QFile::link(target, link);
}

bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing file is empty. Without the first test two missing files
    // would count as the same one.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString ReportText(const std::vector<MessageId>& messages, const QString& detail) {
    QStringList lines;
    for (MessageId id : messages) lines << Text(id);
    if (!detail.isEmpty())
        lines << detail;
    return lines.join('\r');
}

QString InstalledProgramPath() {
    return ShellFolderPath(ShellFolder::ProgramFiles) + QStringLiteral("/ravok/Zendril/zendril");
}

Installer::Installer(InstallReporter& reporter, QString runningProgram)
    : reporter_(reporter), running_(std::move(runningProgram)) {}

Answer Installer::Report(const std::vector<MessageId>& messages, DialogType type,
                         ButtonSet buttonSet, const QString& detail) {
    // Recorded before the reporter is called, so outcome_ already names this message while its
    // dialog is open. The detail text and the answer are not kept in it.
    outcome_ = {type, messages};
    return reporter_.Report(messages, type, buttonSet, detail);
}

// Empty when ExecLine can express the path, otherwise the reason to show. Callers test this before
// they write anything. A newline in the path is shown as \n to keep the message on one line.
QString Installer::Unexpressible(const QString& program) {
    if (ExecLine(program))
        return {};
    return QStringLiteral("The program path \"%1\" cannot be written safely into a menu entry.")
        .arg(QString(program).replace('\n', QStringLiteral("\\n")));
}

// Calls rollBack exactly once and returns false, so a caller can return its result directly. With
// no per-user mark on disk there is no question and rollBack gets false. If, say, only the Send To
// entry was written, the state is 1 and the user chooses; any answer but Yes keeps what is there.
bool Installer::ReportInstallFailure(const QString& detail,
                                     const std::function<void(bool)>& rollBack) {
    if (PerUserInstallState() == 0) {
        rollBack(false);
        Report({msg::InstallFailed}, DialogType::Error, buttons::OK, detail);
        return false;
    }
    const bool yes = Report({msg::InstallFailed, msg::RollBack}, DialogType::Error, buttons::YesNo,
                            detail) == result::Yes;
    rollBack(yes);
    return false;
}

// Each create call stands to the left of && ok, so one failed entry does not stop the later ones,
// yet the result stays false. The last argument of each call is the icon's index. uninstallVerb is
// what the uninstall entry passes to the program, which tells the all-users removal from the
// per-user one.
bool Installer::CreateMenuFolder(const QString& programs, const QString& program,
                                 const QString& uninstallVerb) {
    const QString folder = In(programs, kMenuFolder);
    if (!QDir().mkpath(folder))
        return false;
    const LinkSettings links = ReadLinkSettings();
    bool ok = CreateShellShortcut(In(folder, kProgramEntry), QLatin1String(kProductName), program,
                                  Text(msg::ProgramDescription), {}, {}, 0);
    ok = CreateShellShortcut(In(folder, kUninstallEntry), QStringLiteral("Uninstall Zendril"),
                             program, {}, {uninstallVerb}, {}, 9) &&
         ok;
    ok = CreateInternetShortcut(In(folder, kWebsiteEntry), QStringLiteral("ravok Website"),
                                links.site, 8) &&
         ok;
    ok = CreateInternetShortcut(In(folder, kHelpEntry), QStringLiteral("Online Help"),
                                links.helpSite + QLatin1String(kHelpPage), 7) &&
         ok;
    ok = CreateInternetShortcut(In(folder, kContactEntry), QStringLiteral("Contact Author"),
                                QStringLiteral("mailto:") + links.authorMail, 6) &&
         ok;
    return ok;
}

bool Installer::CreateSendTo(const QString& program) {
    const QString sendTo = ShellFolderPath(ShellFolder::SendTo, true);
    // %f makes the desktop pass one file path to the program. A program path that cannot be
    // expressed yields no value, and then no entry is written.
    const std::optional<QString> exec = ExecLine(program, {}, QStringLiteral("%f"));
    if (sendTo.isEmpty() || !exec)
        return false;
    DesktopEntry entry;
    entry.name = QStringLiteral("ravok Zendril (split file)");
    entry.comment = Text(msg::ProgramDescription);
    entry.icon = IconName(0);
    entry.exec = *exec;
    entry.mimeTypes = {QStringLiteral("application/octet-stream")};
    return WriteFileReplacing(In(sendTo, kSendToEntry), DesktopEntryText(entry).toUtf8());
}

// Sets why only when the path of P cannot go into a menu entry, which is before anything is
// written; CompleteInstallForUser relies on that. NotCopied means that this run did not put P in
// place, InstallIncomplete that P is there but a later step failed.
SystemHalf Installer::InstallSystemHalf(QString* why) {
    const QString p = InstalledProgramPath();
    if (const QString reason = Unexpressible(p); !reason.isEmpty()) {
        if (why)
            *why = reason;
        return SystemHalf::NotCopied;
    }
    if (ShellFolderPath(ShellFolder::ProgramFiles, true).isEmpty() ||
        !QDir().mkpath(QFileInfo(p).path()) || !CopyProgram(running_, p)) {
        if (QFileInfo::exists(p))
            WriteUninstallEntry(p, QLatin1String(kProductName), QLatin1String(kVersion),
                                Text(msg::ProgramDescription), ReadLinkSettings().site);
        return SystemHalf::NotCopied;
    }
    const QString programs = ShellFolderPath(ShellFolder::CommonPrograms, true);
    bool failed =
        programs.isEmpty() || !CreateMenuFolder(programs, p, QStringLiteral("uninstallmn"));
    // The new step stands to the left of || here and below, so it runs even when failed is already
    // true. A missing menu folder, for example, does not keep the icons from being written.
    failed = !WriteIcons(SystemDataFolder(), AllIcons()) || failed;
    const QString desktop = ShellFolderPath(ShellFolder::CommonDesktopDirectory, true);
    failed = desktop.isEmpty() || !LinkCommand(In(desktop, kCommand), p) || failed;
    WriteUninstallEntry(p, QLatin1String(kProductName), QLatin1String(kVersion),
                        Text(msg::ProgramDescription), ReadLinkSettings().site);
    return failed ? SystemHalf::InstallIncomplete : SystemHalf::Installed;
}

// The user half. decided is called once on each path: with true only if the user chose to roll
// back, and before the success message is shown. In InstallForAllUsers it removes the system half
// again.
bool Installer::CompleteInstallForUser(SystemHalf system, const QString& why,
                                       const std::function<void(bool rollBack)>& decided) {
    if (!why.isEmpty()) {
        // Nothing was written: there is nothing to roll back.
        decided(false);
        Report({msg::InstallFailed}, DialogType::Error, buttons::OK, why);
        return false;
    }
    bool failed = system != SystemHalf::Installed;
    if (system != SystemHalf::NotCopied) {
        // The user's own installation gives way, Send To entry and all; the
        // entry is written again below, to P.
        if (!failed && PerUserInstallState() != 0)
            UninstallForCurrentUser(false);
        failed = !CreateSendTo(InstalledProgramPath()) || failed;
    }
    if (failed) {
        return ReportInstallFailure(why, [&](bool rollBack) {
            decided(rollBack);
            if (rollBack)
                RemoveSendTo();
        });
    }
    decided(false);
    Report({msg::Installed}, DialogType::Information, buttons::OK);
    return true;
}

bool Installer::InstallForAllUsers() {
    QString why;
    const SystemHalf system = InstallSystemHalf(&why);
    return CompleteInstallForUser(system, why, [this](bool rollBack) {
        if (rollBack)
            UninstallSystemHalf();
    });
}

SystemHalf Installer::UninstallSystemHalf() {
    const QString p = InstalledProgramPath();
    // Must be found out before the deletion below: once P is gone its canonical path is empty and
    // the comparison would give false.
    const bool removingItself = SameFile(p, running_);
    const QString programFolder = QFileInfo(p).path();
    DeleteOwnItems(programFolder, {QFileInfo(p).fileName()});
    // Failure is judged by P alone. Menu entries, the command link or icons that could not be
    // deleted do not change the result.
    const bool failed = IsLinkOrFile(p);
    DeleteOwnItems(In(ShellFolderPath(ShellFolder::CommonPrograms), kMenuFolder), MenuEntryNames());
    // Only our own link: the name may be another program's.
    const QString command = In(ShellFolderPath(ShellFolder::CommonDesktopDirectory), kCommand);
    if (QFileInfo(command).isSymLink() && QFileInfo(command).symLinkTarget() == p)
        QFile::remove(command);
    DeleteUninstallEntry(QLatin1String(kProductName));
    RemoveIcons(SystemDataFolder(), kInstallOnlyIcons);
    // A running program file can be deleted here, so this only tidies up
    // what could not be.
    if (removingItself)
        ScheduleSelfDelete(running_);
    return failed ? SystemHalf::NotRemoved : SystemHalf::Removed;
}

// False only when there is no Send To folder. An entry that is already missing is not a failure.
bool Installer::RemoveSendTo() {
    const QString sendTo = ShellFolderPath(ShellFolder::SendTo);
    if (sendTo.isEmpty())
        return false;
    QFile::remove(In(sendTo, kSendToEntry));
    return true;
}

bool Installer::CompleteUninstallForUser(SystemHalf system, bool messages) {
    // RemoveSendTo comes first so that it runs even when the system half was not removed.
    const bool failed = !RemoveSendTo() || system != SystemHalf::Removed;
    // A menu or desktop entry left from a per-user installation also makes this false, even if the
    // system half is gone.
    const bool succeeded = !failed && PerUserInstallState() == 0;
    if (messages) {
        if (succeeded)
            Report({msg::Uninstalled}, DialogType::Information, buttons::OK);
        else
            Report({msg::UninstallFailed}, DialogType::Error, buttons::OK);
    }
    return succeeded;
}

bool Installer::UninstallForAllUsers(bool messages) {
    return CompleteUninstallForUser(UninstallSystemHalf(), messages);
}

// Copies no program file: the entries start running_ from where it lies now, so they stop working
// if that file is moved.
bool Installer::InstallForCurrentUser() {
    if (const QString why = Unexpressible(running_); !why.isEmpty()) {
        Report({msg::InstallFailed}, DialogType::Error, buttons::OK, why);
        return false;
    }
    const QString programs = ShellFolderPath(ShellFolder::Programs, true);
    bool failed =
        programs.isEmpty() || !CreateMenuFolder(programs, running_, QStringLiteral("uninstallme"));
    const QString data = UserDataFolder();
    failed = data.isEmpty() || !WriteIcons(data, AllIcons()) || failed;
    const QString desktop = ShellFolderPath(ShellFolder::DesktopDirectory, true);
    failed = desktop.isEmpty() ||
             !CreateShellShortcut(In(desktop, kDesktopEntry), QStringLiteral("ravok Zendril"),
                                  running_, Text(msg::ProgramDescription), {}, {}, 0, true) ||
             failed;
    failed = !CreateSendTo(running_) || failed;
    if (failed) {
        return ReportInstallFailure({}, [this](bool rollBack) {
            if (rollBack)
                UninstallForCurrentUser(false);
        });
    }
    Report({msg::Installed}, DialogType::Information, buttons::OK);
    return true;
}

// Goes on past a missing folder to remove what it can. The missing folder has to be noted in
// failed, because PerUserInstallState counts an unknown folder as holding nothing and would report
// success. Files that resist deletion are caught by that same count at the end; leftover icons are
// not.
bool Installer::UninstallForCurrentUser(bool messages) {
    bool failed = false;
    const QString programs = ShellFolderPath(ShellFolder::Programs);
    if (programs.isEmpty())
        failed = true;
    else
        DeleteOwnItems(In(programs, kMenuFolder), MenuEntryNames());
    const QString desktop = ShellFolderPath(ShellFolder::DesktopDirectory);
    if (desktop.isEmpty())
        failed = true;
    else
        QFile::remove(In(desktop, kDesktopEntry));
    failed = !RemoveSendTo() || failed;
    if (const QString data = UserDataFolder(); !data.isEmpty())
        RemoveIcons(data, AllIcons());
    const bool succeeded = !failed && PerUserInstallState() == 0;
    if (messages) {
        if (succeeded)
            Report({msg::Uninstalled}, DialogType::Information, buttons::OK);
        else
            Report({msg::UninstallFailed}, DialogType::Error, buttons::OK);
    }
    return succeeded;
}

bool Installer::AssociateExtension(bool messages, bool installedCopy) {
    const QString program = installedCopy ? InstalledProgramPath() : running_;
    const QString why = Unexpressible(program);
    // The association is not written for a path that cannot be expressed. why then goes into the
    // report as its detail; it is empty when the writing itself failed.
    const bool ok = why.isEmpty() && WriteAssociation(program);
    NotifyAssociationChanged();
    if (messages) {
        if (ok)
            Report({msg::Associated}, DialogType::Information, buttons::OK);
        else
            Report({msg::AssociationFailed}, DialogType::Error, buttons::OK, why);
    }
    return ok;
}

// Counts three marks: P with an uninstall entry of this version, the program's menu entry, and the
// command. All three give 2, one or two give 1, none gives 0. If another version is installed the
// first mark fails, the count is 2 and the state 1, so the install button stays enabled for an
// update.
int Installer::AllUsersInstallState() const {
    const QString p = InstalledProgramPath();
    const bool marks[] = {
        QFileInfo::exists(p) &&
            UninstallEntryVersion(QLatin1String(kProductName)) == QLatin1String(kVersion),
        QFileInfo::exists(
            In(In(ShellFolderPath(ShellFolder::CommonPrograms), kMenuFolder), kProgramEntry)),
        IsLinkOrFile(In(ShellFolderPath(ShellFolder::CommonDesktopDirectory), kCommand)),
    };
    const int count = std::count(std::begin(marks), std::end(marks), true);
    return count == 3 ? 2 : count > 0 ? 1 : 0;
}

// Same scale as AllUsersInstallState, from the menu, desktop and Send To entries. An all-users
// installation writes a Send To entry too, so that alone gives 1 here.
int Installer::PerUserInstallState() const {
    auto present = [](ShellFolder folder, const QString& name) {
        const QString path = ShellFolderPath(folder);
        return !path.isEmpty() && QFileInfo::exists(path + '/' + name);
    };
    const bool marks[] = {
        present(ShellFolder::Programs,
                QLatin1String(kMenuFolder) + '/' + QLatin1String(kProgramEntry)),
        present(ShellFolder::DesktopDirectory, QLatin1String(kDesktopEntry)),
        present(ShellFolder::SendTo, QLatin1String(kSendToEntry)),
    };
    const int count = std::count(std::begin(marks), std::end(marks), true);
    return count == 3 ? 2 : count > 0 ? 1 : 0;
}

// Finds the file system type for a device number. In "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2
// rw" field 2 matches device 8:2, the lone "-" is field 7 and the result is field 8, ext4. The
// number of fields before the "-" varies, so it has to be searched for. The first matching line
// with a type wins; without one the result is empty.
QString MountTypeOfDevice(const QString& mountinfo, unsigned major, unsigned minor) {
    const QString device = QStringLiteral("%1:%2").arg(major).arg(minor);
    int lines = 0;
    for (QStringView line : QStringView(mountinfo).split('\n')) {
        if (++lines > 100000)
            break;
        const QList<QStringView> fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[2] != device)
            continue;
        for (qsizetype i = 3; i + 1 < fields.size(); ++i)
            if (fields[i] == u"-")
                return fields[i + 1].toString();
    }
    return {};
}

// An exact, case-sensitive match. An empty type, as for a device that was not found, counts as not
// network.
bool IsNetworkFileSystem(const QString& type) {
    static const QSet<QString> kNetwork = {"nfs",
                                           "nfs4",
                                           "cifs",
                                           "smb3",
                                           "smbfs",
                                           "ncpfs",
                                           "afs",
                                           "9p",
                                           "ceph",
                                           "coda",
                                           "davfs",
                                           "glusterfs",
                                           "lustre",
                                           "fuse.sshfs",
                                           "fuse.rclone",
                                           "fuse.s3fs",
                                           "fuse.glusterfs",
                                           "fuse.davfs2",
                                           "fuse.gvfsd-fuse",
                                           "fuse.curlftpfs",
                                           "fuse.gcsfuse",
                                           "fuse.cephfs",
                                           "fuse.goofys"};
    return kNetwork.contains(type);
}

bool Installer::OnFixedDrive() const {
    struct stat info;
    if (stat(QFile::encodeName(running_).constData(), &info) != 0)
        return false;
    const unsigned maj = major(info.st_dev), min = minor(info.st_dev);
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    // The read is capped at 16 << 20 bytes, or 16 MiB. If the file cannot be opened, the network
    // test is skipped and the removable flag decides.
    if (mountinfo.open(QIODevice::ReadOnly) &&
        IsNetworkFileSystem(
            MountTypeOfDevice(QString::fromUtf8(mountinfo.read(16 << 20)), maj, min)))
        return false;
    // A partition's flag is its disk's, one folder up.
    const QString device = QStringLiteral("/sys/dev/block/%1:%2").arg(maj).arg(min);
    // For partition 8:2 the first path does not exist; the second goes through the link to the
    // partition's folder and up to its disk. A whole disk has the flag at the first path.
    for (const QString& flag :
         {device + QStringLiteral("/removable"), device + QStringLiteral("/../removable")}) {
        QFile removable(flag);
        // The first flag that opens decides: "1" is removable, anything else fixed.
        if (removable.open(QIODevice::ReadOnly))
            return removable.read(8).trimmed() != "1";
    }
    // A device with neither flag, such as one without a disk behind it, counts as fixed.
    return true;
}

}  // namespace zendril
