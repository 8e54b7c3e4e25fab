// What a panel may ask of the window it sits in, and nothing more: the owner
// of its dialogs, the flag that says a run is going, and the switch that
// leaves the panel (the window's Back button).
#pragma once

class QWidget;

namespace zendril {

class OperationFlag;

// The way out of a panel. A run locks it so the mode cannot change under it.
class ModeSwitch {
  public:
    virtual ~ModeSwitch() = default;
    virtual bool ModeSwitchEnabled() const = 0;
    virtual void SetModeSwitchEnabled(bool enabled) = 0;
};

struct PanelDoors {
    QWidget* dialogOwner;  // parents the panel's file dialogs
    OperationFlag& operation;
    ModeSwitch& modeSwitch;
};

}  // namespace zendril
