// The start panel: help and translation downloads, the author and site links
// of the header, the layout of its buttons, and the buttons of features that
// other rooms provide (installer, association, translation editor), which
// stay disabled until a room gives them an action.
#pragma once

#include <QObject>
#include <functional>

#include "ui/links.h"

class QLabel;
class QPushButton;

namespace zendril {

struct StartForm;

class StartPanel : public QObject {
    Q_OBJECT

  public:
    enum class Action {
        Install,          // MInsBtn
        Uninstall,        // MUInBtn
        InstallForMe,     // MIFMBtn
        UninstallForMe,   // MUFMBtn
        Associate,        // MExtBtn
        MakeTranslation,  // MTrsBtn
        MainEnglish,      // MEngBtn (shown only in a translated program)
    };

    // authorLink and siteLink are the header's MNmeLbl and SiteLbl.
    StartPanel(StartForm& form, QLabel* authorLink, QLabel* siteLink, const LinkSettings& links,
               QObject* parent);

    // Gives a feature button its action and enables it.
    void SetAction(Action action, std::function<void()> run);

    void MainPanelResize();
    void MNmeLblClick();
    void SiteLblClick();
    void MHlpBtnClick();
    void MDwdBtnClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPushButton* ButtonOf(Action action) const;

    StartForm& form_;
    QLabel* authorLink_;
    QLabel* siteLink_;
    LinkSettings links_;
};

}  // namespace zendril
