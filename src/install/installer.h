// Installing and removing the program for all users or for the current user,
// associating the part files, and the install states the buttons follow.
// Every decision reads the folders afresh; nothing is kept between actions.
// The dialogs go through a reporter, so the same steps run in the window and
// without a display.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/engine/host.h"
#include "install/elevation.h"

namespace zendril {

class InstallReporter {
  public:
    virtual ~InstallReporter() = default;
    // Shows the message texts joined by a line break, then detail (a reason
    // that is not in the message table) when given; the modal result.
    virtual Answer Report(const std::vector<MessageId>& messages, DialogType type,
                          ButtonSet buttonSet, const QString& detail) = 0;
};

// P: <root>/opt/ravok/Zendril/zendril
QString InstalledProgramPath();

class Installer {
  public:
    // runningProgram is E, the program file this process runs from.
    Installer(InstallReporter& reporter, QString runningProgram);

    const QString& RunningProgram() const { return running_; }

    // True when the run reported success (or would have).
    bool InstallForAllUsers();
    bool UninstallForAllUsers(bool messages);

    // The two halves of the all-users scope. The system half touches only
    // the all-users places (an elevated copy runs it as root); the user's
    // half runs as the user who asked, in that user's folders, and reports.
    // why: a reason to show with a failure, when there is one.
    SystemHalf InstallSystemHalf(QString* why = nullptr);
    // Removes the user's own installation when the system half is complete,
    // writes the Send To entry to P, and reports. decided is called once,
    // before the final report or after the roll-back question: with true
    // when the system half is to be rolled back (the user's part of the
    // roll-back is done here).
    bool CompleteInstallForUser(SystemHalf system, const QString& why,
                                const std::function<void(bool rollBack)>& decided);
    SystemHalf UninstallSystemHalf();
    bool CompleteUninstallForUser(SystemHalf system, bool messages);
    bool InstallForCurrentUser();
    bool UninstallForCurrentUser(bool messages);
    bool AssociateExtension(bool messages, bool installedCopy);

    int AllUsersInstallState() const;
    int PerUserInstallState() const;
    // The program lies on a local, non-removable file system.
    bool OnFixedDrive() const;

    // The outcome of the last reported dialog, for the hand-back.
    const VerbOutcome& LastOutcome() const { return outcome_; }
    Answer Report(const std::vector<MessageId>& messages, DialogType type, ButtonSet buttonSet,
                  const QString& detail = {});

  private:
    // The failure report of an installation: with the roll-back question
    // while something of the current user's installation is in place. Yes
    // calls rollBack.
    bool ReportInstallFailure(const QString& detail, const std::function<void(bool)>& rollBack);
    // The user's part of every removal: the shared Send To entry. False when
    // the folder is unknown.
    bool RemoveSendTo();
    // The five entries of the menu folder, pointing at program.
    bool CreateMenuFolder(const QString& programs, const QString& program,
                          const QString& uninstallVerb);
    bool CreateSendTo(const QString& program);
    // Why program cannot be written into an Exec line; empty when it can.
    static QString Unexpressible(const QString& program);

    InstallReporter& reporter_;
    QString running_;
    VerbOutcome outcome_;
};

// The message texts joined as a dialog shows them, then detail.
QString ReportText(const std::vector<MessageId>& messages, const QString& detail);

// The names the installation writes, so removal takes only those.
namespace install_names {
inline constexpr char kMenuFolder[] = "ravok-zendril";
inline constexpr char kProgramEntry[] = "zendril.desktop";
inline constexpr char kUninstallEntry[] = "uninstall.desktop";
inline constexpr char kWebsiteEntry[] = "website.desktop";
inline constexpr char kHelpEntry[] = "help.desktop";
inline constexpr char kContactEntry[] = "contact.desktop";
inline constexpr char kDesktopEntry[] = "ravok-zendril.desktop";
inline constexpr char kSendToEntry[] = "ravok-zendril-split.desktop";
inline constexpr char kCommand[] = "zendril";  // the link on everyone's path
}  // namespace install_names

// Mount table helpers behind OnFixedDrive, pure for testing: the file system
// type of the mount with device major:minor in a /proc/self/mountinfo text.
QString MountTypeOfDevice(const QString& mountinfo, unsigned major, unsigned minor);
bool IsNetworkFileSystem(const QString& type);

}  // namespace zendril
