// The engines' clock: the system's, and the manual one the tests drive.
#include <gtest/gtest.h>

#include "core/clock/clock.h"
#include "core/clock/manual_clock.h"

namespace zendril {
namespace {

TEST(SystemClock, MovesForwardAndSleeps) {
    SystemClock clock;
    const uint32_t start = clock.NowMs();
    clock.Sleep(20);
    const uint32_t later = clock.NowMs();
    // Differences are taken unsigned, so a wrap in between changes nothing.
    EXPECT_GE(later - start, 20u);
    EXPECT_LT(later - start, 5000u);
    EXPECT_LE(SystemTickCount() - later, 5000u);
}

TEST(ManualClock, MovesOnlyWhenToldReadOrSleptOn) {
    ManualClock clock(1000);
    EXPECT_EQ(clock.NowMs(), 1000u);
    EXPECT_EQ(clock.NowMs(), 1000u);
    clock.Advance(40);
    EXPECT_EQ(clock.NowMs(), 1040u);
    clock.Sleep(5000);
    EXPECT_EQ(clock.Peek(), 6040u);
    EXPECT_EQ(clock.Naps(), 1);
    EXPECT_EQ(clock.Slept(), 5000u);
    clock.SetStep(7);
    EXPECT_EQ(clock.NowMs(), 6047u);
    EXPECT_EQ(clock.NowMs(), 6054u);
    EXPECT_EQ(clock.Peek(), 6054u);
    EXPECT_EQ(clock.Readings(), 5);
    clock.Set(5);
    EXPECT_EQ(clock.Peek(), 5u);
}

TEST(ManualClock, WrapsLikeATickCount) {
    ManualClock clock(0xFFFFFFF0u, 0x20);
    const uint32_t before = clock.Peek();
    const uint32_t after = clock.NowMs();
    EXPECT_EQ(after, 0x10u);
    EXPECT_EQ(after - before, 0x20u);
}

}  // namespace
}  // namespace zendril
