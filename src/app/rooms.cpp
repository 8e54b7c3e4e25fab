#include "app/rooms.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include "app/main_window.h"
#include "core/text/version.h"
#include "install/install_room.h"
#include "merge/merge_panel.h"
#include "online/update_check.h"
#include "split/split_panel.h"
#include "start/start_panel.h"
#include "translation/translation_room.h"
#include "ui/run_controller.h"

namespace zendril {

void WireRooms(TZendril2MainForm& window, RoomRegistry& rooms) {
    MainForm& form = window.Form();
    const PanelDoors doors = window.Doors();

    // Start panel. The installer and translation rooms give its buttons
    // actions below.
    auto* start = new StartPanel(form, form.MNmeLbl, form.SiteLbl, window.Links(), &window);

    // Installer and association: the five buttons follow the install states
    // from the start; the verbs come from an elevated request, a menu entry
    // or a script.
    auto* install =
        new InstallRoom({form.MInsBtn, form.MUInBtn, form.MIFMBtn, form.MUFMBtn, form.MExtBtn},
                        QCoreApplication::applicationFilePath(), &window);
    using Action = StartPanel::Action;
    start->SetAction(Action::Install, [install] { install->MInsBtnClick(); });
    start->SetAction(Action::Uninstall, [install] { install->MUInBtnClick(); });
    start->SetAction(Action::InstallForMe, [install] { install->MIFMBtnClick(); });
    start->SetAction(Action::UninstallForMe, [install] { install->MUFMBtnClick(); });
    start->SetAction(Action::Associate, [install] { install->MExtBtnClick(); });
    install->UpdateInstallButtons();
    for (const char* verb : {"install", "uninstall", "uninstallmn", "uninstallme", "ext"}) {
        const QString name = QLatin1String(verb);
        rooms.AddVerb(name, [install, name, &window](const std::function<void()>& finished) {
            install->RunVerb(name, window.CommandLine().mid(1), finished);
        });
    }

    auto* split = new SplitPanel(form, doors, &window);
    auto* merge = new MergePanel(form, doors, &window);
    // Closing the window during a split or merge asks the Cancel question
    // first; after Yes the run ends cleanly: the engine sees the cancel, open
    // questions are declined, its files are closed.
    rooms.AddCloseQuestion([split] { return split->Run().ConfirmClose(); });
    rooms.AddCloseQuestion([merge] { return merge->Run().ConfirmClose(); });
    rooms.AddClosingStep([split] { split->Run().CancelOnClose(); });
    rooms.AddSettings([split] { split->ReadSavedSizes(); }, [split] { split->SaveSizes(); });
    rooms.AddSettings([split] { split->ReadSavedChoices(); }, [split] { split->SaveChoices(); });
    rooms.AddSettings([merge] { merge->ReadSavedFolders(); }, [merge] { merge->SaveFolders(); });
    rooms.AddClosingStep([merge] { merge->Run().CancelOnClose(); });

    // Translation: made after the panels, whose list models carry the column
    // captions it translates.
    TranslationDoors texts;
    texts.window = &window;
    texts.mainPanel = form.MainPanel;
    texts.splitList = form.SPrtLst;
    texts.mergeList = form.MPrtLst;
    texts.dialogs = {{"SSrcDlg", &form.SSrcDlg},
                     {"SDstDlg", &form.SDstDlg},
                     {"MDstDlg", &form.MDstDlg},
                     {"MPrtDlg", &form.MPrtDlg}};
    texts.MTNmLbl = form.MTNmLbl;
    texts.MEngBtn = form.MEngBtn;
    texts.refreshShieldMarks = [install] { install->SetShieldMarks(); };
    auto* translation = new TranslationRoom(texts, QCoreApplication::applicationFilePath(),
                                            window.Links(), &window);
    start->SetAction(Action::MakeTranslation, [translation] { translation->MTrsBtnClick(); });
    start->SetAction(Action::MainEnglish, [translation] { translation->MEngBtnClick(); });
    rooms.AddStartUpStep([translation] { translation->ApplyBuiltInTranslation(); });

    // Online: the update check is the last first-activation step (keep it
    // registered last); it returns at once and its result comes back to the
    // window as a posted event.
    new UpdateCheckReceiver(&window, window.Links().site);
    rooms.AddFirstActivationStep([&window] {
        StartUpdateCheck(QStringLiteral("zendril"), ZENDRIL_VERSION_MAJOR, ZENDRIL_VERSION_MINOR,
                         ZENDRIL_VERSION_RELEASE, ZENDRIL_VERSION_BUILD, &window,
                         kUpdateCheckedMessage);
    });
}

}  // namespace zendril
