#include "install/verbs.h"

#include <QCoreApplication>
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
    int Report(const std::vector<int>& messages, DialogType type, int buttonSet,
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

std::optional<qint64> ProcessId(const QString& text) {
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const qint64 id = text.toLongLong();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

bool IsInstallVerb(const QString& verb) {
    static const QStringList kVerbs = {"install", "uninstall", "uninstallmn", "uninstallme", "ext"};
    return kVerbs.contains(verb.toLower());
}

bool RunInstallVerb(const QString& verb, const QString& requester, Installer& installer,
                    bool sendOutcome) {
    const QString name = verb.toLower();
    const bool admin = IsUserAnAdmin();
    auto noPrivilege = [&installer] {
        installer.Report({msg::NoPrivilege}, DialogType::Error, buttons::OK);
    };
    if (name == QLatin1String("install")) {
        if (admin) {
            // The installation's report is the outcome; the association
            // after it reports nothing.
            installer.InstallForAllUsers();
            installer.AssociateExtension(false, true);
        } else {
            noPrivilege();
        }
    } else if (name == QLatin1String("uninstall")) {
        if (admin)
            installer.UninstallForAllUsers(true);
        else
            noPrivilege();
    } else if (name == QLatin1String("uninstallmn")) {
        if (admin)
            installer.UninstallForAllUsers(true);
        else
            RunElevated(installer.RunningProgram(), {QStringLiteral("uninstall")});
    } else if (name == QLatin1String("uninstallme")) {
        installer.UninstallForCurrentUser(true);
    } else if (name == QLatin1String("ext")) {
        if (admin)
            installer.AssociateExtension(true, false);
        else
            noPrivilege();
    } else {
        return false;
    }
    if (requester.isEmpty())
        return true;
    const std::optional<qint64> id = ProcessId(requester);
    if (!id) {
        std::fprintf(stderr, "zendril: \"%s\" is not a process id; nobody is told\n",
                     requester.toLocal8Bit().constData());
        return false;
    }
    VerbOutcome outcome = sendOutcome ? installer.LastOutcome() : VerbOutcome{};
    // Without a display the roll-back question was answered No here; the
    // requester shows the failure alone.
    std::erase(outcome.messages, int(msg::RollBack));
    SendOutcome(*id, outcome);
    return true;
}

std::optional<int> RunVerbWithoutDisplay(const QStringList& arguments) {
    if (arguments.size() < 2 || !IsInstallVerb(arguments[1]))
        return std::nullopt;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    int argc = 1;
    char name[] = "zendril";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    StandardErrorReporter reporter;
    Installer installer(reporter, QCoreApplication::applicationFilePath());
    const bool told = RunInstallVerb(arguments[1], arguments.value(2), installer, true);
    return reporter.Failed() || !told ? 1 : 0;
}

}  // namespace zendril
