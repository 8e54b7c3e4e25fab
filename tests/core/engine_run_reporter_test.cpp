// The shared reporting of the engines: percentages throttled, final statuses
// at once, the progress bar, and the remaining-time estimate.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/engine/run_reporter.h"

namespace zendril {
namespace {

// Records every report in order.
class RecordingHost : public Host {
  public:
    void RowStatus(int64_t row, PartStatus status) override {
        log.push_back("row " + std::to_string(row) + ": " + PartStatusText(status));
    }
    void Progress(int percent) override { log.push_back("progress " + std::to_string(percent)); }
    void SecondsRemaining(uint32_t seconds) override {
        log.push_back("left " + std::to_string(seconds));
    }
    void EnterPause() override {}
    void WaitWhilePaused() override { log.push_back("wait"); }
    bool CancelRequested() override { return cancel; }
    std::optional<std::string> AskForMissingPart(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Tell(const RunProblem&) override {}
    ReplaceAnswer AskReplace(const ReplaceQuestion&) override { return ReplaceAnswer::Keep; }
    uint32_t TickCount() override { return 0; }

    std::vector<std::string> log;
    bool cancel = false;
};

using Log = std::vector<std::string>;

TEST(PercentOf, IsIntegerDivisionHeldToTheBar) {
    struct Case {
        int64_t done, total;
        int percent;
    };
    const Case cases[] = {
        {0, 100, 0},
        {99, 100, 99},
        {100, 100, 100},
        {1, 3, 33},
        {2, 3, 66},
        {4016, 4000, 100},  // a merge counts header and check bytes
        {-5, 100, 0},
        {5, 0, 0},                       // no total: nothing to show
        {INT64_MAX / 2, INT64_MAX, 49},  // 128-bit product
        {int64_t{1} << 40, int64_t{1} << 42, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentOf(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(RateEstimator, TheSpecsFormula) {
    // seconds = left ÷ bytes × milliseconds ÷ 1000, truncated.
    struct Case {
        int64_t left;
        uint64_t bytes, ms;
        uint32_t seconds;
    };
    const Case cases[] = {
        {1000, 1000, 1000, 1},
        {1999, 1000, 1000, 1},  // truncated, not rounded
        {100 << 20, 50 << 20, 1500, 3},
        {1 << 20, 1 << 20, 1001, 1},
        {0, 1000, 2000, 0},
        {-10, 1000, 2000, 0},                   // past the end: nothing left
        {INT64_MAX, 1, 1'000'000, UINT32_MAX},  // held to the counter
        {5000, 0, 2000, 0},                     // nothing read: no pace to go by
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RateEstimator::Seconds(c.left, c.bytes, c.ms), c.seconds)
            << c.left << " " << c.bytes << " " << c.ms;
    }
}

TEST(RateEstimator, RenewedAboutOnceASecondOfCopying) {
    RateEstimator estimate;
    // 100 ms passes of 1 MiB, with four times what was read still to read.
    std::vector<int> renewedAfterPass;
    std::vector<uint32_t> seconds;
    for (int pass = 1; pass <= 35; ++pass) {
        if (auto value = estimate.Pass(1 << 20, 100, int64_t{4} * pass << 20)) {
            renewedAfterPass.push_back(pass);
            seconds.push_back(*value);
        }
    }
    // Not before more than 1000 ms, then after every further 1000 ms: 4 x
    // 1.1 s, 4 x 2.1 s, 4 x 3.1 s.
    EXPECT_EQ(renewedAfterPass, (std::vector<int>{11, 21, 31}));
    EXPECT_EQ(seconds, (std::vector<uint32_t>{4, 8, 12}));

    // A new part starts its own measurement.
    estimate.StartPart();
    EXPECT_EQ(estimate.Pass(1 << 20, 1000, 1 << 20), std::nullopt);
    EXPECT_EQ(estimate.Pass(1 << 20, 1, 4 << 20), std::optional<uint32_t>(2));
}

TEST(RateEstimator, NothingReadGivesNoEstimate) {
    RateEstimator estimate;
    for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(estimate.Pass(0, 700, 1000), std::nullopt);
    // The first bytes give one at once: the part has been going long enough.
    EXPECT_EQ(estimate.Pass(1000, 0, 7000), std::optional<uint32_t>(49));
}

TEST(RunReporter, PercentagesAtMostOncePerIntervalAndTheFirstAtOnce) {
    RecordingHost host;
    RunReporter report(host);
    report.StartPart(3);
    // (bytes done of 1000, clock reading)
    const std::pair<int64_t, uint32_t> passes[] = {
        {10, 100},   // 1 %: the first goes at once
        {20, 120},   // 2 %: too soon
        {30, 139},   // 3 %: still too soon
        {40, 140},   // 4 %: 40 ms after the last one shown
        {40, 200},   // 4 % again: no change, nothing
        {41, 200},   // 4 %: the same text
        {500, 250},  // 50 %
        {999, 289},  // 99 %: too soon
    };
    for (auto [done, now] : passes) report.PartPercent(done, 1000, now);
    report.Status(PartState::Done);  // the final status always goes
    EXPECT_EQ(host.log, (Log{"row 3: 1%", "row 3: 4%", "row 3: 50%", "row 3: Done"}));
}

TEST(RunReporter, AFinalStatusFreezesTheRowUntilTheNextPart) {
    RecordingHost host;
    RunReporter report(host);
    report.StartPart(0);
    report.PartPercent(50, 100, 0);
    report.Status(PartState::Corrupted);
    report.PartPercent(100, 100, 1000);
    report.StartPart(1);
    report.PartPercent(100, 100, 1000);  // the next part's first, at once
    EXPECT_EQ(host.log, (Log{"row 0: 50%", "row 0: Corrupted Part", "row 1: 100%"}));
}

TEST(RunReporter, PercentagesNeedASize) {
    RecordingHost host;
    RunReporter report(host);
    report.StartPart(0);
    report.PartPercent(0, 0, 0);
    report.PartPercent(5, -1, 100);
    EXPECT_TRUE(host.log.empty());
}

TEST(RunReporter, ProgressOnChangeThrottledAndAtPartEnds) {
    RecordingHost host;
    RunReporter report(host);
    const std::pair<int, uint32_t> passes[] = {
        {0, 10},   // unchanged from the start: nothing
        {1, 20},   // the first at once
        {2, 30},   // too soon
        {3, 59},   // too soon
        {3, 60},   // 40 ms later
        {3, 200},  // no change
        {4, 210},
    };
    for (auto [percent, now] : passes) report.Progress(percent, now);
    report.ProgressNow(5);    // a part ended: at once
    report.ProgressNow(5);    // but only on change
    report.Progress(6, 215);  // the forced one counts for the interval
    report.Progress(6, 250);
    EXPECT_EQ(host.log,
              (Log{"progress 1", "progress 3", "progress 4", "progress 5", "progress 6"}));
}

TEST(RunReporter, EstimatesArePassedOnWhenTheyChange) {
    RecordingHost host;
    RunReporter report(host);
    report.StartPart(0);
    // Nothing is said for a run whose size is unknown.
    for (int pass = 0; pass < 30; ++pass) report.Pace(1000, 100, std::nullopt);
    EXPECT_TRUE(host.log.empty());
    // Renewed at every pass, always 2 s: said once.
    report.Pace(1000, 2000, 1000);  // 1000 B left at 1000 B / 2 s
    report.Pace(1000, 2000, 1000);
    report.Pace(2000, 4000, 1000);
    EXPECT_EQ(host.log, (Log{"left 2"}));
    report.Pace(0, 1000, 0);
    EXPECT_EQ(host.log, (Log{"left 2", "left 0"}));
}

TEST(RunReporter, GoOnWaitsWhilePausedAndMarksACancel) {
    RecordingHost host;
    RunReporter report(host);
    report.StartPart(7);
    EXPECT_TRUE(report.GoOn());
    host.cancel = true;
    EXPECT_FALSE(report.GoOn());
    EXPECT_EQ(host.log, (Log{"wait", "wait", "row 7: Canceled"}));
}

}  // namespace
}  // namespace zendril
