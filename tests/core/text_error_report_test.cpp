/*
 * Fixes, by exact strings, how an error becomes a report address: the text is escaped, the last
 * ten trace entries become count-and-id pairs, and both are joined behind the site. The ring
 * outlives a single test, so tests that record points clear it before and after.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/error_report.h"
#include "core/text/trace.h"

namespace zendril {
namespace {

// A space turns into "+", so a real plus sign has to come out as %2B to stay distinguishable.
TEST(ReportEscape, Examples) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"EInOutError:Disk full.", "EInOutError%3ADisk+full%2E"},
        {"a+b", "a%2Bb"},
        {"line\rnext\nlast", "line%0Dnext%0Alast"},
        {"Az09_", "Az09_"},
        {"", ""},
        {"100% sure?", "100%25+sure%3F"},
        {"caf\xC3\xA9", "caf%C3%A9"},  // UTF-8 bytes, each escaped
        {"a&i=1#x", "a%26i%3D1%23x"},
        {"\x7F\xFF", "%7F%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportEscape(c.text), c.expected) << c.text;
}

TEST(ReportEscape, OnlyLettersDigitsUnderscorePlusAndEscapesComeOut) {
    std::string every;
    // Built by appending, because a C string would end at the zero byte that this test must
    // include.
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const std::string escaped = ReportEscape(every);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '_' || c == '+' || c == '%';
        ASSERT_TRUE(plain) << i;
    }
    // 63 bytes stay as they are (62 letters and digits, "_"), the space
    // becomes "+", the other 192 take three characters each.
    EXPECT_EQ(escaped.size(), 63u + 1u + 192u * 3u);
}

// Each pair reads count, "x", id, with the newest entry last; an unused slot shows as 0x0.
TEST(ReportTrail, ExampleRing) {
    int32_t ids[10] = {0, 0, 0, 0, 0, 0, 0, 0, 40, 7};
    int32_t counts[10] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 1};
    EXPECT_EQ(ReportTrail(ids, counts), "0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+2x40+1x7");
}

TEST(ReportTrail, ReadsTheCallingThreadsRingOldestFirst) {
    ClearTraceRing();
    EXPECT_EQ(ReportTrail(), "0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0");
    // The repeated 40 takes one slot with count 2, not two slots.
    for (int id : {40, 40, 7}) TracePoint(id);
    EXPECT_EQ(ReportTrail(), "0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+2x40+1x7");
    // Twelve different ids pass through ten slots: 40, 7, 11 and 12 drop out, and 13 to 22 remain.
    for (int id = 11; id <= 22; ++id) TracePoint(id);
    EXPECT_EQ(ReportTrail(), "1x13+1x14+1x15+1x16+1x17+1x18+1x19+1x20+1x21+1x22");
    ClearTraceRing();
}

// The colon between kind and message is escaped too, and it stays when the message is empty. The
// plus signs of the trail are left as they are.
TEST(ReportAddress, JoinsSiteProductMessageAndTrail) {
    ClearTraceRing();
    TracePoint(5);
    EXPECT_EQ(ReportAddress("https://ravok.example/", "EInOutError", "Disk full."),
              "https://ravok.example/errep.php?p=zendril_2_2&m=EInOutError%3ADisk+full%2E"
              "&i=0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+1x5");
    EXPECT_EQ(ReportAddress("http://127.0.0.1:8080/", "std::system_error", ""),
              "http://127.0.0.1:8080/errep.php?p=zendril_2_2&m=std%3A%3Asystem_error%3A"
              "&i=0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+1x5");
    ClearTraceRing();
}

// A copy keeps the trail it was taken with, whatever is recorded after it.
TEST(ReportAddress, CopiedRingKeepsItsTrail) {
    ClearTraceRing();
    for (int id : {1, 1, 6}) TracePoint(id);
    const TraceSnapshot copied = CopyTraceRing();
    // Ten different ids fill every slot, so a trail read from the live ring would hold none of 1,
    // 1, 6 and the comparison would fail.
    for (int id = 900; id < 910; ++id) TracePoint(id);
    EXPECT_EQ(ReportAddress("https://ravok.example/", "E", "m", copied),
              "https://ravok.example/errep.php?p=zendril_2_2&m=E%3Am"
              "&i=0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+2x1+1x6");
    ClearTraceRing();
}

}  // namespace
}  // namespace zendril
