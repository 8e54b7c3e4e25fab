#include "install/verbs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

#include "core/text/messages.h"
#include "install/elevation.h"
#include "install/installer.h"

namespace zendril {
namespace {

// Writes what a dialog would show; a question gets its safe answer, No,
// since there is nobody to ask.
class StandardErrorReporter : public InstallReporter {
  public:
    Answer Report(const std::vector<MessageId>& messages, DialogType type, ButtonSet buttonSet,
                  const QString& detail) override {
        if (type == DialogType::Error)
            failed_ = true;
        std::fprintf(stderr, "%s\n",
                     ReportText(messages, detail).replace('\r', '\n').toLocal8Bit().constData());
        return (buttonSet & buttons::No) ? result::No : result::OK;
    }
    bool Failed() const { return failed_; }

  private:
    bool failed_ = false;
};

// Shows nothing: the requester shows the outcome.
class HandedBackReporter : public InstallReporter {
  public:
    Answer Report(const std::vector<MessageId>&, DialogType, ButtonSet buttonSet,
                  const QString&) override {
        return (buttonSet & buttons::No) ? result::No : result::OK;
    }
};

// The dialog a system half ends with when nobody who asked can be told.
void ReportSystemHalf(Installer& installer, SystemHalf half, const QString& why) {
    switch (half) {
        case SystemHalf::Installed:
            installer.Report({msg::Installed}, DialogType::Information, buttons::OK);
            break;
        case SystemHalf::InstallIncomplete:
        case SystemHalf::NotCopied:
            installer.Report({msg::InstallFailed}, DialogType::Error, buttons::OK, why);
            break;
        case SystemHalf::Removed:
            installer.Report({msg::Uninstalled}, DialogType::Information, buttons::OK);
            break;
        case SystemHalf::NotRemoved:
            installer.Report({msg::UninstallFailed}, DialogType::Error, buttons::OK);
            break;
        case SystemHalf::None:
            break;
    }
}

bool Succeeded(SystemHalf half) {
    return half == SystemHalf::Installed || half == SystemHalf::Removed;
}

// An all-users verb asked for by a requester: only the all-users half runs
// here. The outcome goes to the requester when it listens as the user who
// asked; otherwise it is reported here.
VerbRun RunForRequester(const QString& name, const Requester& requester, Installer& installer) {
    HandBackConnection connection;
    const bool connected = connection.Open(requester, RequestingUser());
    HandedBackReporter quiet;
    Installer handedBack(quiet, installer.RunningProgram());
    Installer& worker = connected ? handedBack : installer;
    VerbRun run;
    const bool admin = IsUserAnAdmin();
    auto dialog = [&](auto&& action) {
        action();
        const VerbOutcome outcome = worker.LastOutcome();
        run.failed = !outcome.messages.empty() && outcome.type == DialogType::Error;
        if (connected)
            connection.Send(outcome);
    };
    auto noPrivilege = [&] { worker.Report({msg::NoPrivilege}, DialogType::Error, buttons::OK); };
    if (name == QLatin1String("uninstallme")) {
        // The user's own verb: it runs whole and reports here; the requester
        // only refreshes.
        run.failed = !installer.UninstallForCurrentUser(true);
        if (connected)
            connection.Send({});
        return run;
    }
    if (!admin) {
        dialog(noPrivilege);
        return run;
    }
    if (name == QLatin1String("ext")) {
        dialog([&] { worker.AssociateExtension(true, false); });
        return run;
    }
    QString why;
    SystemHalf half;
    if (name == QLatin1String("install")) {
        half = worker.InstallSystemHalf(&why);
        // The association is not reported.
        worker.AssociateExtension(false, true);
    } else {
        half = worker.UninstallSystemHalf();
    }
    run.failed = !Succeeded(half);
    if (!connected) {
        ReportSystemHalf(installer, half, why);
        return run;
    }
    // Only an installation is rolled back, and only on the requester's word
    // (its own half failed or the user said Yes); a closed window or a
    // garbled answer leaves everything as it is.
    const std::optional<HandBackAnswer> answer =
        connection.Send({DialogType::Information, {}, half});
    if (answer == HandBackAnswer::RollBack && name == QLatin1String("install"))
        worker.UninstallSystemHalf();
    return run;
}

}  // namespace

bool IsInstallVerb(const QString& verb) {
    static const QStringList kVerbs = {"install", "uninstall", "uninstallmn", "uninstallme", "ext"};
    return kVerbs.contains(verb.toLower());
}

VerbRun RunInstallVerb(const QString& verb, const QStringList& arguments, Installer& installer,
                       QObject* owner) {
    QString name = verb.toLower();
    VerbRun run;
    if (!IsInstallVerb(name))
        return run;
    const bool admin = IsUserAnAdmin();
    if (name == QLatin1String("uninstallmn")) {
        if (!admin) {
            // The menu's entry of a standard user: the elevated copy does the
            // all-users half, this one the user's half and the report.
            auto* elevated = new ElevatedRun(owner);
            if (elevated->Start(installer.RunningProgram(), QStringLiteral("uninstall")))
                run.waiting = elevated;
            else
                delete elevated;
            return run;
        }
        name = QStringLiteral("uninstall");
    }
    const QString processId = arguments.value(0);
    run.badProcessId = !processId.isEmpty() && !ParseProcessId(processId);
    if (const std::optional<Requester> requester = ParseRequester(processId, arguments.value(1))) {
        const VerbRun handed = RunForRequester(name, *requester, installer);
        run.failed = handed.failed;
        return run;
    }
    if (name == QLatin1String("install")) {
        if (admin) {
            // The installation's report is the outcome; the association
            // after it reports nothing.
            installer.InstallForAllUsers();
            installer.AssociateExtension(false, true);
        } else {
            installer.Report({msg::NoPrivilege}, DialogType::Error, buttons::OK);
        }
    } else if (name == QLatin1String("uninstall")) {
        if (admin)
            installer.UninstallForAllUsers(true);
        else
            installer.Report({msg::NoPrivilege}, DialogType::Error, buttons::OK);
    } else if (name == QLatin1String("uninstallme")) {
        installer.UninstallForCurrentUser(true);
    } else if (name == QLatin1String("ext")) {
        if (admin)
            installer.AssociateExtension(true, false);
        else
            installer.Report({msg::NoPrivilege}, DialogType::Error, buttons::OK);
    }
    const VerbOutcome& last = installer.LastOutcome();
    run.failed = !last.messages.empty() && last.type == DialogType::Error;
    return run;
}

void CompleteElevatedVerb(Installer& installer, const VerbOutcome& outcome, ElevatedRun& run) {
    switch (outcome.half) {
        case SystemHalf::Installed:
        case SystemHalf::InstallIncomplete:
        case SystemHalf::NotCopied:
            installer.CompleteInstallForUser(outcome.half, {}, [&run](bool rollBack) {
                run.Answer(rollBack ? HandBackAnswer::RollBack : HandBackAnswer::Ok);
            });
            return;
        case SystemHalf::Removed:
        case SystemHalf::NotRemoved:
            run.Answer(HandBackAnswer::Ok);
            installer.CompleteUninstallForUser(outcome.half, true);
            return;
        case SystemHalf::None:
            run.Answer(HandBackAnswer::Ok);
            if (!outcome.messages.empty())
                installer.Report(outcome.messages, outcome.type, buttons::OK);
            return;
    }
}

bool IsVerbWithoutDisplay(const QStringList& arguments) {
    return arguments.size() >= 2 && IsInstallVerb(arguments[1]) &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunVerbWithoutDisplay(const QStringList& arguments) {
    StandardErrorReporter reporter;
    Installer installer(reporter, QCoreApplication::applicationFilePath());
    const VerbRun run = RunInstallVerb(arguments.value(1), arguments.mid(2), installer, nullptr);
    if (run.badProcessId)
        std::fprintf(stderr, "zendril: \"%s\" is not a process id; nobody is told\n",
                     arguments.value(2).toLocal8Bit().constData());
    if (run.waiting) {
        bool reported = false;
        QEventLoop loop;
        QObject::connect(run.waiting, &ElevatedRun::outcomeReceived, &loop,
                         [&](const VerbOutcome& outcome) {
                             reported = true;
                             CompleteElevatedVerb(installer, outcome, *run.waiting);
                         });
        QObject::connect(run.waiting, &ElevatedRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
        delete run.waiting;
        // Declined: nothing happened, and there is nothing to say.
        if (!reported)
            return 1;
    }
    return reporter.Failed() || run.failed || run.badProcessId ? 1 : 0;
}

}  // namespace zendril
