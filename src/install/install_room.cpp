/*
 * Turns clicks on the install buttons, and verbs passed to RunVerb, into calls on the Installer,
 * whose reports come back here as dialogs. Installing or removing for all users and the
 * association button need administrator rights; without them an elevated copy is started, and its
 * outcome is completed and shown here when it arrives. Button states are worked out afresh from
 * the installer after an operation, not remembered between calls.
 */
#include "install/install_room.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>
#include <memory>
#include <stdexcept>

#include "install/elevation.h"
#include "install/install_trace_ids.h"
#include "install/shell_items.h"
#include "install/verbs.h"
#include "ui/dialogs.h"

namespace zendril {

InstallRoom::InstallRoom(const InstallButtons& buttons, const QString& runningProgram,
                         QObject* parent)
    : QObject(parent), buttons_(buttons), installer_(*this, runningProgram) {
    setObjectName(QStringLiteral("InstallRoom"));
    SetShieldMarks();
}

Answer InstallRoom::Report(const std::vector<MessageId>& messages, DialogType type,
                           ButtonSet buttonSet, const QString& detail) {
    return ShowMessageDialog(ReportText(messages, detail), type, buttonSet);
}

void InstallRoom::SetShieldMarks() {
    TracePoint(trace::SetShieldMark);
    // The desktop's own mark where its theme has one.
    const QIcon shield = QIcon::fromTheme(QStringLiteral("security-high"), QIcon(ShieldIconPath()));
    for (QPushButton* button : {buttons_.MInsBtn, buttons_.MUInBtn, buttons_.MExtBtn})
        button->setIcon(shield);
}

void InstallRoom::UpdateInstallButtons() {
    TracePoint(trace::UpdateInstallButtons);
    const bool fixed = installer_.OnFixedDrive();
    buttons_.MIFMBtn->setEnabled(fixed);
    buttons_.MUFMBtn->setEnabled(fixed);
    buttons_.MExtBtn->setEnabled(fixed);
    // 0 is nothing installed, 1 a part or another version, 2 complete. State 1 leaves both buttons
    // enabled, so a partial installation can be completed or removed.
    const int all = installer_.AllUsersInstallState();
    buttons_.MInsBtn->setEnabled(all != 2);
    buttons_.MUInBtn->setEnabled(all != 0);
    // Off a fixed drive the per-user buttons must stay disabled as set above, so their
    // installation state is applied only on one.
    if (fixed) {
        const int mine = installer_.PerUserInstallState();
        buttons_.MIFMBtn->setEnabled(mine != 2);
        buttons_.MUFMBtn->setEnabled(mine != 0);
    }
}

void InstallRoom::Elevate(const QString& verb) {
    auto* run = new ElevatedRun(this);
    if (!run->Start(installer_.RunningProgram(), verb)) {
        // No pkexec: nothing happens, as after a declined prompt.
        delete run;
        return;
    }
    Follow(run, {});
}

void InstallRoom::Follow(ElevatedRun* run, const std::function<void()>& done) {
    // The window stays live meanwhile; the outcome's dialog may still be open
    // when pkexec ends, and the run ends after it.
    struct State {
        bool showing = false;
        bool ended = false;
    };
    // Both handlers run after Follow has returned, so they share this state by pointer rather than
    // by reference to a local.
    auto state = std::make_shared<State>();
    auto end = [this, run, done] {
        // end runs inside a signal of run, so the object may only be deleted once control is back
        // in the event loop.
        run->deleteLater();
        UpdateInstallButtons();
        emit elevatedRunFinished();
        if (done)
            done();
    };
    connect(run, &ElevatedRun::outcomeReceived, this,
            [this, run, state, end](const VerbOutcome& o) {
                state->showing = true;
                HandBack(o, *run);
                state->showing = false;
                // finished arrived while the dialog was open and left the ending to this handler;
                // otherwise the finished handler calls end itself.
                if (state->ended)
                    end();
            });
    connect(run, &ElevatedRun::finished, this, [state, end] {
        state->ended = true;
        if (!state->showing)
            end();
    });
}

void InstallRoom::HandBack(const VerbOutcome& outcome, ElevatedRun& run) {
    TracePoint(trace::HandBack);
    CompleteElevatedVerb(installer_, outcome, run);
    UpdateInstallButtons();
}

void InstallRoom::MInsBtnClick() {
    TracePoint(trace::MInsBtnClick);
    if (!IsUserAnAdmin())
        return Elevate(QStringLiteral("install"));
    installer_.InstallForAllUsers();
    // Silent, so the installation's own report is the only message, and aimed at the installed
    // copy, not the file running now.
    installer_.AssociateExtension(false, true);
    UpdateInstallButtons();
}

void InstallRoom::MUInBtnClick() {
    TracePoint(trace::MUInBtnClick);
    if (!IsUserAnAdmin())
        return Elevate(QStringLiteral("uninstall"));
    installer_.UninstallForAllUsers(true);
    UpdateInstallButtons();
}

void InstallRoom::MIFMBtnClick() {
    TracePoint(trace::MIFMBtnClick);
    installer_.InstallForCurrentUser();
    UpdateInstallButtons();
}

void InstallRoom::MUFMBtnClick(bool silent) {
    TracePoint(trace::MUFMBtnClick);
    installer_.UninstallForCurrentUser(!silent);
    UpdateInstallButtons();
}

void InstallRoom::MExtBtnClick() {
    TracePoint(trace::MExtBtnClick);
    if (!IsUserAnAdmin())
        return Elevate(QStringLiteral("ext"));
    installer_.AssociateExtension(true, false);
    UpdateInstallButtons();
}

void InstallRoom::RunVerb(const QString& verb, const QStringList& arguments,
                          const std::function<void()>& done) {
    TracePoint(trace::RunInstallVerb);
    const VerbRun run = RunInstallVerb(verb, arguments, installer_, this);
    if (run.waiting)
        return Follow(run.waiting, done);
    // The unexpected-error report ends the program then; the verb does not.
    if (run.badProcessId)
        throw std::invalid_argument(
            QStringLiteral("\"%1\" is not a process id").arg(arguments.value(0)).toStdString());
    // Reached when no elevated copy is awaited. done must be callable here; only Follow accepts an
    // empty one.
    done();
}

}  // namespace zendril
