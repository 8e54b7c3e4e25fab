// A timer with the enabled/interval behaviour the effect button relies on:
// enabled with an interval of 0 it counts as running but never fires, and
// enabling a timer that is already enabled does not restart its period.
#pragma once

#include <QTimer>
#include <climits>

namespace zendril {

class TravokTimer : public QTimer {
    Q_OBJECT
  public:
    using QTimer::QTimer;

    bool Enabled() const { return enabled_; }

    void Enable() {
        if (enabled_) {
            return;
        }
        enabled_ = true;
        if (interval() > 0) {
            start();
        }
    }

    void Disable() {
        enabled_ = false;
        stop();
    }

    // Intervals beyond what the event loop takes are held at its maximum
    // (about 24 days). A new interval restarts an enabled timer.
    void SetIntervalMs(quint32 ms) {
        setInterval(ms > static_cast<quint32>(INT_MAX) ? INT_MAX : static_cast<int>(ms));
        if (enabled_) {
            if (interval() > 0) {
                start();
            } else {
                stop();
            }
        }
    }

  private:
    bool enabled_ = false;
};

}  // namespace zendril
