#include "install/install_room.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>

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

int InstallRoom::Report(const std::vector<int>& messages, DialogType type, int buttonSet,
                        const QString& detail) {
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
    const int all = installer_.AllUsersInstallState();
    buttons_.MInsBtn->setEnabled(all != 2);
    buttons_.MUInBtn->setEnabled(all != 0);
    if (fixed) {
        const int mine = installer_.PerUserInstallState();
        buttons_.MIFMBtn->setEnabled(mine != 2);
        buttons_.MUFMBtn->setEnabled(mine != 0);
    }
}

void InstallRoom::Elevate(const QString& verb) {
    if (!listener_)
        listener_ = new HandBackListener(this);
    connect(listener_, &HandBackListener::outcomeReceived, this, &InstallRoom::HandBack,
            Qt::UniqueConnection);
    RunElevated(installer_.RunningProgram(),
                {verb, QString::number(QCoreApplication::applicationPid())});
}

void InstallRoom::HandBack(const VerbOutcome& outcome) {
    TracePoint(trace::HandBack);
    if (!outcome.messages.empty())
        ShowMessageDialog(ReportText(outcome.messages, {}), outcome.type, buttons::OK);
    UpdateInstallButtons();
}

void InstallRoom::MInsBtnClick() {
    TracePoint(trace::MInsBtnClick);
    if (!IsUserAnAdmin())
        return Elevate(QStringLiteral("install"));
    installer_.InstallForAllUsers();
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

void InstallRoom::RunVerb(const QString& verb, const QString& requester) {
    TracePoint(trace::RunInstallVerb);
    // This copy has shown its dialogs itself: the requester only refreshes.
    RunInstallVerb(verb, requester, installer_, false);
}

}  // namespace zendril
