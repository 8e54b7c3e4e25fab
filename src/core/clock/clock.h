// The millisecond clock of the engines: time-outs, throttled reports and the
// remaining-time estimate read it, and naps let it pass. Real runs use the
// system's monotonic clock; tests use ManualClock (manual_clock.h), so that a
// 5000 ms time-out passes in microseconds.
#pragma once

#include <cstdint>

namespace zendril {

class Clock {
  public:
    virtual ~Clock() = default;

    // Monotonic milliseconds that wrap at 2^32, like a tick count: only the
    // unsigned difference of two readings means anything.
    virtual uint32_t NowMs() = 0;

    // Lets ms milliseconds pass (a real clock sleeps).
    virtual void Sleep(uint32_t ms) = 0;
};

// The system's monotonic clock (steady_clock) and real sleeps.
class SystemClock final : public Clock {
  public:
    uint32_t NowMs() override;
    void Sleep(uint32_t ms) override;
};

// SystemClock's reading, for code that wants a plain function.
uint32_t SystemTickCount();

}  // namespace zendril
