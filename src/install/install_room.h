// The installer's side of the start panel: the five install and association
// buttons, their states, the administrator mark, elevation requests and the
// hand-back from the elevated copy.
#pragma once

#include <QObject>
#include <QString>

#include "install/installer.h"

class QPushButton;
class QWidget;

namespace zendril {

class HandBackListener;

struct InstallButtons {
    QPushButton* MInsBtn = nullptr;
    QPushButton* MUInBtn = nullptr;
    QPushButton* MIFMBtn = nullptr;
    QPushButton* MUFMBtn = nullptr;
    QPushButton* MExtBtn = nullptr;
};

class InstallRoom : public QObject, private InstallReporter {
    Q_OBJECT

  public:
    // runningProgram is the program file this process runs from.
    InstallRoom(const InstallButtons& buttons, const QString& runningProgram, QObject* parent);

    void MInsBtnClick();
    void MUInBtnClick();
    void MIFMBtnClick();
    // silent: removing the current user's installation on the way to
    // another one (no result message).
    void MUFMBtnClick(bool silent = false);
    void MExtBtnClick();
    void UpdateInstallButtons();
    // The administrator mark on the three buttons that need rights.
    void SetShieldMarks();

    // A verb of the first activation; requester is the second argument.
    void RunVerb(const QString& verb, const QString& requester);

    Installer& Install() { return installer_; }

  private:
    int Report(const std::vector<int>& messages, DialogType type, int buttonSet,
               const QString& detail) override;
    // Asks pkexec to run this program with verb and this window's process id.
    void Elevate(const QString& verb);
    void HandBack(const VerbOutcome& outcome);

    InstallButtons buttons_;
    Installer installer_;
    HandBackListener* listener_ = nullptr;
};

}  // namespace zendril
