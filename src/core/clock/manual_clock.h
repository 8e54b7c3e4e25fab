// The test double of Clock: time moves only when the test moves it, when it
// is read (a fixed step per reading, for code that reads the clock in a loop)
// or when the code under test naps. Nothing ever really waits.
#pragma once

#include <cstdint>

#include "core/clock/clock.h"

namespace zendril {

class ManualClock final : public Clock {
  public:
    explicit ManualClock(uint32_t start = 0, uint32_t stepPerReading = 0)
        : now_(start), step_(stepPerReading) {}

    // Every reading first moves the time by the step, then returns it.
    uint32_t NowMs() override {
        now_ += step_;
        ++readings_;
        return now_;
    }
    // A nap moves the time by its length at once.
    void Sleep(uint32_t ms) override {
        now_ += ms;
        slept_ += ms;
        ++naps_;
    }

    void Set(uint32_t ms) { now_ = ms; }
    void Advance(uint32_t ms) { now_ += ms; }
    void SetStep(uint32_t stepPerReading) { step_ = stepPerReading; }

    // The time without reading it (no step).
    uint32_t Peek() const { return now_; }
    int Readings() const { return readings_; }
    int Naps() const { return naps_; }
    uint64_t Slept() const { return slept_; }

  private:
    uint32_t now_;
    uint32_t step_;
    int readings_ = 0;
    int naps_ = 0;
    uint64_t slept_ = 0;
};

}  // namespace zendril
