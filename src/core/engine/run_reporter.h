// What a running split or merge tells its Host between blocks: the status of
// the part in hand, the overall progress and the seconds remaining. Values are
// passed on only when they change, and percentages at most every
// kReportIntervalMs however fast the blocks go; final statuses and the
// progress at a part's end go at once.
#pragma once

#include <cstdint>
#include <optional>

#include "core/engine/host.h"

namespace zendril {

inline constexpr uint32_t kReportIntervalMs = 40;
// The remaining-time estimate is renewed after this much copying time.
inline constexpr uint32_t kEstimateIntervalMs = 1000;

// done × 100 div total in 128 bits, held to 0..100 (a merge counts header and
// check bytes against the file's size and may pass 100).
int PercentOf(int64_t done, int64_t total);

// The remaining-time estimate: the bytes left at the pace of the part
// in hand, seconds = left ÷ bytes × milliseconds ÷ 1000 over the bytes and
// milliseconds that part's passes measured so far. Renewed once the part has
// been copied for more than kEstimateIntervalMs, then after every further
// kEstimateIntervalMs of copying; time outside the passes (a pause) does not
// count.
class RateEstimator {
  public:
    // Each part measures its own pace.
    void StartPart() { *this = RateEstimator(); }

    // One pass moved bytes in ms milliseconds; bytesLeft is what the run has
    // still to move after it. Returns the new estimate when one is due.
    std::optional<uint32_t> Pass(uint64_t bytes, uint32_t ms, int64_t bytesLeft);

    // The formula itself, truncated and held to 0..2^32-1.
    static uint32_t Seconds(int64_t bytesLeft, uint64_t bytes, uint64_t ms);

  private:
    uint64_t bytes_ = 0;
    uint64_t ms_ = 0;
    uint64_t estimatedAtMs_ = 0;
};

class RunReporter {
  public:
    explicit RunReporter(Host& host) : host_(host) {}

    // The part of row is now in hand: its first percentage goes at once.
    void StartPart(int64_t row);

    // The row's status, at once. After a final status the row's percentage
    // stays as it is until the next StartPart.
    void Status(PartStatus status);
    void Status(PartState state, int64_t value = 0) { Status(PartStatus::Of(state, value)); }

    // The part's percentage: done of its size bytes, header and check byte
    // counted. now: the clock reading that goes with it.
    void PartPercent(int64_t done, int64_t size, uint32_t now);

    // Overall progress, 0..100: when it changed and the last one is at least
    // an interval old (the first at once) ...
    void Progress(int percent, uint32_t now);
    // ... or when it changed, whatever the time (a part ended).
    void ProgressNow(int percent);

    // A pass of the part in hand: feeds the estimate and passes a new value
    // on. bytesLeft: nothing when the run's size is unknown (no estimate).
    void Pace(uint64_t bytes, uint32_t ms, std::optional<int64_t> bytesLeft);

    // Between two blocks: waits while paused; a confirmed cancel marks the
    // part "Canceled". False when the run must stop.
    bool GoOn();

  private:
    Host& host_;
    int64_t row_ = 0;
    PartStatus shown_;
    bool frozen_ = false;
    bool percentShown_ = false;
    uint32_t percentTick_ = 0;
    int progress_ = 0;
    bool progressShown_ = false;
    uint32_t progressTick_ = 0;
    uint32_t lastNow_ = 0;
    uint32_t secondsShown_ = 0;
    RateEstimator estimate_;
};

}  // namespace zendril
