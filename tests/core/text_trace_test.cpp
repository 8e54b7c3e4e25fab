/*
 * Checks the ring of recent trace points through its global arrays TraceIds and TraceCounts, where
 * the newest entry sits in the last slot. TracePoint raises the newest slot's count when the id
 * repeats and otherwise shifts the older entries down by one. The ring outlives a test, so the
 * fixture clears it before each one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/text/trace.h"

namespace zendril {
namespace {

struct Slot {
    int32_t id;
    int32_t count;
    bool operator==(const Slot&) const = default;
};

std::vector<Slot> Ring() {
    std::vector<Slot> slots;
    for (int k = 0; k < kTraceSlots; ++k) slots.push_back({TraceIds[k], TraceCounts[k]});
    return slots;
}

class TraceRing : public ::testing::Test {
protected:
    void SetUp() override { ClearTraceRing(); }
};

TEST_F(TraceRing, EmptyRingHoldsZeros) {
    EXPECT_EQ(Ring(), std::vector<Slot>(kTraceSlots, Slot{0, 0}));
}

TEST_F(TraceRing, RepeatsFoldIntoOneSlot) {
    for (int id : {36, 30, 30, 30, 82, 30}) EXPECT_EQ(TracePoint(id), id);
    // Four runs take the last four of ten slots; the final 30 gets a slot of its own because 82
    // came between.
    std::vector<Slot> expected(6, Slot{0, 0});
    expected.insert(expected.end(), {{36, 1}, {30, 3}, {82, 1}, {30, 1}});
    EXPECT_EQ(Ring(), expected);
}

TEST_F(TraceRing, AlternatingEntriesPushOutOldOnes) {
    // Twelve entries pass through ten slots, so the first two drop out and slot k holds entry k +
    // 2.
    for (int i = 0; i < 12; ++i) TracePoint(i % 2 == 0 ? 7 : 8);
    for (int k = 0; k < kTraceSlots; ++k) {
        EXPECT_EQ(TraceIds[k], k % 2 == 0 ? 7 : 8) << k;
        EXPECT_EQ(TraceCounts[k], 1) << k;
    }
}

TEST_F(TraceRing, TimerTickingDoesNotPushOlderEntriesOut) {
    TracePoint(5);
    for (int i = 0; i < 1000; ++i) TracePoint(231);
    EXPECT_EQ(TraceIds[8], 5);
    EXPECT_EQ(TraceIds[9], 231);
    EXPECT_EQ(TraceCounts[9], 1000);
}

TEST_F(TraceRing, FirstIdZeroOnlyRaisesTheEmptySlotsCount) {
    // An empty slot already has id 0, so this counts as a repeat of the newest entry.
    TracePoint(0);
    EXPECT_EQ(TraceIds[9], 0);
    EXPECT_EQ(TraceCounts[9], 1);
    EXPECT_EQ(TraceCounts[8], 0);
}

}  // namespace
}  // namespace zendril
