/*
 * Passes a QAction's checked state, group index and image index on to the button, one by one and
 * only while they are linked. The class remembers the action's last seen values, and a setting
 * counts as linked while the button still holds that old value. Each handler therefore has to call
 * the setter first and store the new value afterwards.
 */
#include "effectbutton/travok_button_action_link.h"

#include <QAction>

#include "effectbutton/travok_button.h"
#include "effectbutton/travok_image_list.h"

namespace zendril {

TravokButtonActionLink::TravokButtonActionLink(TravokButton* client, QAction* action)
    : QObject(client), action_(action) {
    AssignClient(client);
    checked_ = action->isChecked();
    groupIndex_ = ActionGroupIndex(action);
    imageIndex_ = ActionImageIndex(action);
    connect(action, &QAction::toggled, this, &TravokButtonActionLink::ActionToggled);
    connect(action, &QAction::changed, this, &TravokButtonActionLink::ActionChanged);
}

bool TravokButtonActionLink::IsCheckedLinked() const {
    return action_ && client_->GroupIndex() != 0 && client_->AllowAllUp() &&
           checked_ == client_->Down();
}

bool TravokButtonActionLink::IsGroupIndexLinked() const {
    return action_ && client_->GroupIndex() == groupIndex_;
}

bool TravokButtonActionLink::IsImageIndexLinked() const {
    return action_ && client_->ImageIndex() == imageIndex_;
}

void TravokButtonActionLink::SetChecked(bool value) {
    if (IsCheckedLinked()) {
        client_->SetDown(value);
    }
}

void TravokButtonActionLink::SetGroupIndex(int value) {
    if (IsGroupIndexLinked()) {
        client_->SetGroupIndex(value);
    }
}

void TravokButtonActionLink::SetImageIndex(int value) {
    if (IsImageIndexLinked()) {
        client_->SetImageIndex(value);
    }
}

void TravokButtonActionLink::ActionToggled(bool checked) {
    // If checked_ were updated first, IsCheckedLinked would compare the button with the new state
    // and refuse the change.
    SetChecked(checked);
    checked_ = checked;
}

void TravokButtonActionLink::ActionChanged() {
    if (!action_) {
        return;
    }
    // With a remembered group of 2, a new 3 reaches a button still at 2, while a button set to 5
    // keeps its 5.
    const int group = ActionGroupIndex(action_);
    if (group != groupIndex_) {
        SetGroupIndex(group);
        groupIndex_ = group;
    }
    const int image = ActionImageIndex(action_);
    if (image != imageIndex_) {
        SetImageIndex(image);
        imageIndex_ = image;
    }
    client_->ActionChange(false);
}

}  // namespace zendril
