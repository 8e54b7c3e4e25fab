// Stand-ins for what a window gives a panel's run: its Back button, and a
// worker's clock a test steps through one reading at a time.
#pragma once

#include <QSemaphore>
#include <atomic>
#include <cstdint>

#include "core/clock/clock.h"
#include "ui/panel_doors.h"

namespace zendril::test {

// Stands for the window's Back button.
struct BackButton : ModeSwitch {
    bool enabled = true;
    bool ModeSwitchEnabled() const override { return enabled; }
    void SetModeSwitchEnabled(bool on) override { enabled = on; }
};

// A worker's clock that stops at every reading until the test lets it go
// on: `waiting` says it stopped, each permit lets one reading through; Free
// lets every later reading through at once.
struct ClockSteps {
    QSemaphore waiting;
    QSemaphore permits;
    std::atomic<bool> stepping{true};
    uint32_t Reading() {
        if (stepping) {
            waiting.release();
            permits.acquire();
        }
        return SystemTickCount();
    }
    void Free() {
        stepping = false;
        permits.release(1000000);
    }
};

}  // namespace zendril::test
