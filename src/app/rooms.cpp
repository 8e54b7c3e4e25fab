#include "app/rooms.h"

#include "app/main_window.h"
#include "merge/merge_panel.h"
#include "split/split_panel.h"
#include "start/start_panel.h"
#include "ui/run_controller.h"

namespace zendril {

void WireRooms(TZendril2MainForm& window, RoomRegistry& rooms) {
    MainForm& form = window.Form();
    const PanelDoors doors = window.Doors();

    // Start panel. The installer, association and translation editor rooms
    // give their buttons actions here (StartPanel::SetAction) and register
    // their verbs ("install", "uninstall", "uninstallmn", "uninstallme",
    // "ext") with rooms.AddVerb; the update check is a first-activation step.
    new StartPanel(form, form.MNmeLbl, form.SiteLbl, window.Links(), &window);

    auto* split = new SplitPanel(form, doors, &window);
    auto* merge = new MergePanel(form, doors, &window);
    // Closing the window ends a running split or merge cleanly: the engine
    // sees the cancel, open questions are declined, its files are closed.
    rooms.AddClosingStep([split] { split->Run().CancelOnClose(); });
    rooms.AddClosingStep([merge] { merge->Run().CancelOnClose(); });
}

}  // namespace zendril
