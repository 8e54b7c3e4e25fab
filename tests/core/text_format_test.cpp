/*
 * Pins the exact text that FormatSize and FormatTime give for chosen numbers, INT64_MIN among
 * them. Sizes are checked in both forms, with and without the byte count. One test switches the
 * numeric locale of the whole process, so it has to put the old one back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

#include "core/text/format.h"

namespace zendril {
namespace {

struct SizeCase {
    int64_t size;
    const char* withBytes;
    const char* withoutBytes;
};

// Scaling starts above 1024, not at it: 1024 stays in bytes while 1025 becomes 1.00 KB.
TEST(FormatSize, ScalesAndGroups) {
    const SizeCase cases[] = {
        {0, "0 Bytes", "0 Bytes"},
        {999, "999 Bytes", "999 Bytes"},
        {1024, "1,024 Bytes", "1,024 Bytes"},
        {1025, "1.00 KB (1,025 Bytes)", "1.00 KB"},
        {1457664, "1.39 MB (1,457,664 Bytes)", "1.39 MB"},
        {681574400, "650.00 MB (681,574,400 Bytes)", "650.00 MB"},
        {4692251770, "4.37 GB (4,692,251,770 Bytes)", "4.37 GB"},
        {int64_t{1} << 40, "1.00 TB (1,099,511,627,776 Bytes)", "1.00 TB"},
        // The unit stops at P, so 2^60 reads 1024 PB.
        {int64_t{1} << 60, "1024.00 PB (1,152,921,504,606,846,976 Bytes)", "1024.00 PB"},
        // Negative sizes (a plan that over-covers its file) keep the sign
        // outside the grouping.
        {-4, "-4 Bytes", "-4 Bytes"},
        {-100, "-100 Bytes", "-100 Bytes"},
        {-1000, "-1,000 Bytes", "-1,000 Bytes"},
        {-1457664, "-1,457,664 Bytes", "-1,457,664 Bytes"},
        {INT64_MIN, "-9,223,372,036,854,775,808 Bytes", "-9,223,372,036,854,775,808 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatSize(true, c.size), c.withBytes);
        EXPECT_EQ(FormatSize(false, c.size), c.withoutBytes);
    }
}

TEST(FormatSize, DecimalSeparatorFollowsLocaleButGroupingStaysComma) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    std::string saved = previous ? previous : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
        // setlocale returns null when a locale is not installed; one that loads may still use a
        // point, so the separator itself is checked.
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    }
    // The loop may have left a locale with a decimal point active, so the old one returns before
    // the skip.
    if (!switched) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    EXPECT_EQ(FormatSize(true, 1457664), "1,39 MB (1,457,664 Bytes)");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatTime, HoursMinutesSeconds) {
    // Hours run on past 24 and 99 instead of turning into days. 4294967295 is 1193046 * 3600 +
    // 1695, and 1695 seconds are 28:15.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},       {59, "00:00:59"},        {60, "00:01:00"},
        {3725, "01:02:05"},    {86399, "23:59:59"},     {86400, "24:00:00"},
        {360000, "100:00:00"}, {4294967295LL, "1193046:28:15"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatTime(seconds), text) << seconds;
}

}  // namespace
}  // namespace zendril
