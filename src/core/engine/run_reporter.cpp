/*
 * Filters the byte counts and clock readings of a run down to the host calls worth making.
 * PartPercent sends its value through Status, so the last status shown is also what the next
 * percentage is compared with. The clock is never read here: ProgressNow stamps its tick with the
 * reading last handed to PartPercent or Progress.
 */
#include "core/engine/run_reporter.h"

#include <algorithm>
#include <limits>

namespace zendril {

int PercentOf(int64_t done, int64_t total) {
    if (total <= 0)
        return 0;
    const __int128 percent = static_cast<__int128>(done) * 100 / total;
    return static_cast<int>(std::clamp<__int128>(percent, 0, 100));
}

uint32_t RateEstimator::Seconds(int64_t bytesLeft, uint64_t bytes, uint64_t ms) {
    if (bytes == 0)
        return 0;
    const double seconds = static_cast<double>(bytesLeft) / static_cast<double>(bytes) *
                           static_cast<double>(ms) / 1000.0;
    // Held before the cast, since converting a double outside the range of uint32_t is undefined.
    return static_cast<uint32_t>(
        std::clamp(seconds, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max())));
}

std::optional<uint32_t> RateEstimator::Pass(uint64_t bytes, uint32_t ms, int64_t bytesLeft) {
    bytes_ += bytes;
    ms_ += ms;
    // Nothing to say before the part has read anything.
    if (bytes_ == 0 || ms_ <= kEstimateIntervalMs || ms_ - estimatedAtMs_ < kEstimateIntervalMs)
        return std::nullopt;
    // With passes of 600 ms, estimates come at 1200 and 2400 ms; at 1800 only 600 ms have gone by
    // since the last.
    estimatedAtMs_ = ms_;
    return Seconds(bytesLeft, bytes_, ms_);
}

void RunReporter::StartPart(int64_t row) {
    row_ = row;
    shown_ = {};
    frozen_ = false;
    percentShown_ = false;
    estimate_.StartPart();
}

void RunReporter::Status(PartStatus status) {
    shown_ = status;
    frozen_ = status.Final();
    host_.RowStatus(row_, status);
}

void RunReporter::PartPercent(int64_t done, int64_t size, uint32_t now) {
    lastNow_ = now;
    if (frozen_ || size <= 0)
        return;
    const PartStatus percent = PartStatus::Of(
        PartState::Percent,
        static_cast<int64_t>(static_cast<unsigned __int128>(std::max<int64_t>(done, 0)) * 100 /
                             static_cast<uint64_t>(size)));
    // The unsigned difference stays right when the tick count wraps: from 4294967286 to 10 is 20
    // ms.
    if (percent == shown_ || (percentShown_ && now - percentTick_ < kReportIntervalMs))
        return;
    percentShown_ = true;
    percentTick_ = now;
    Status(percent);
}

void RunReporter::Progress(int percent, uint32_t now) {
    lastNow_ = now;
    if (percent == progress_ || (progressShown_ && now - progressTick_ < kReportIntervalMs))
        return;
    ProgressNow(percent);
}

void RunReporter::ProgressNow(int percent) {
    // progress_ starts at 0, so a run's opening 0 is not sent.
    if (percent == progress_)
        return;
    progressShown_ = true;
    progressTick_ = lastNow_;
    progress_ = percent;
    host_.Progress(percent);
}

void RunReporter::Pace(uint64_t bytes, uint32_t ms, std::optional<int64_t> bytesLeft) {
    if (!bytesLeft)
        return;
    const std::optional<uint32_t> seconds = estimate_.Pass(bytes, ms, *bytesLeft);
    // secondsShown_ outlives StartPart, so a new part repeating the last estimate stays silent.
    if (seconds && *seconds != secondsShown_) {
        secondsShown_ = *seconds;
        host_.SecondsRemaining(*seconds);
    }
}

bool RunReporter::GoOn() {
    host_.WaitWhilePaused();
    // Asked after the wait, so a cancel confirmed during a pause stops the run before another
    // block.
    if (!host_.CancelRequested())
        return true;
    Status(PartState::Canceled);
    return false;
}

}  // namespace zendril
