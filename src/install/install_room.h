// The installer's side of the start panel: the five install and association
// buttons, their states, the administrator mark, elevation requests and the
// hand-back from the elevated copy.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "install/installer.h"

class QPushButton;
class QWidget;

namespace zendril {

class ElevatedRun;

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

    // A verb of the first activation; arguments are the ones after it.
    // done is called once the verb has ended: at once, or when the elevated
    // copy it asked for has reported. A second argument that is not a
    // process id throws std::invalid_argument after the verb has run.
    void RunVerb(const QString& verb, const QStringList& arguments,
                 const std::function<void()>& done);

    Installer& Install() { return installer_; }

  signals:
    // An elevated copy asked for by this window has ended and its outcome,
    // if any, has been shown.
    void elevatedRunFinished();

  private:
    Answer Report(const std::vector<MessageId>& messages, DialogType type, ButtonSet buttonSet,
                  const QString& detail) override;
    // Asks pkexec to run this program with verb, this window's process id
    // and the token of its hand-back name.
    void Elevate(const QString& verb);
    // Completes and shows what run reports; done once it has ended.
    void Follow(ElevatedRun* run, const std::function<void()>& done);
    void HandBack(const VerbOutcome& outcome, ElevatedRun& run);

    InstallButtons buttons_;
    Installer installer_;
};

}  // namespace zendril
