/*
 * Checks how the text of an update file becomes a result: up to date, newer version, not checked
 * or none. UpdateFileText gathers the text up to a limit. UpdateCheckResult settles a failed fetch
 * and an empty file, and otherwise the first line is compared with the program's version field by
 * field. VersionField turns a field into a number or returns the fallback it is given.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/update_file.h"

namespace zendril {
namespace {

constexpr ProgramVersion kOwn{2, 2, 0, 0};
constexpr int kNone = -1;  // no result is posted

// Turns an empty optional into -1, so the tables can hold expected results as plain ints.
int Compare(const std::string& text, const ProgramVersion& own = kOwn) {
    return CompareUpdateVersion(text, own).value_or(kNone);
}

struct VersionCase {
    const char* text;
    int expected;
};

class UpdateVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateVersion, AgainstVersion2200) {
    EXPECT_EQ(Compare(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateVersion,
    ::testing::Values(
        VersionCase{"2.2.0.0", update::UpToDate}, VersionCase{"2.2.0.0\r\n", update::UpToDate},
        VersionCase{"2.2.0.0\n", update::UpToDate}, VersionCase{"2.3.0.0", update::NewerVersion},
        VersionCase{"2.2.0.1\r\n", update::NewerVersion},
        // A file saved with Linux line ends still names build 1.
        VersionCase{"2.2.0.1\n", update::NewerVersion},
        VersionCase{"2.2.1.0", update::NewerVersion}, VersionCase{"3.0.0.0", update::NewerVersion},
        // An older field ends the comparison, whatever follows.
        VersionCase{"2.1.9.9", kNone}, VersionCase{"1.9.9.9", kNone},
        VersionCase{"2.2.0", kNone},  // too few fields
        VersionCase{"3", kNone}, VersionCase{"", kNone},
        // A field that is no number counts as equal to the program's own.
        VersionCase{"x.2.0.1", update::NewerVersion}, VersionCase{"x.x.x.x", update::UpToDate},
        VersionCase{"2..0.1", update::NewerVersion}, VersionCase{"2.2.0.", update::UpToDate},
        VersionCase{" 3.0.0.0", kNone},  // " 3" is no number: 2, then 0 < 2
        // Fields compare unsigned: a negative one is the largest of all.
        VersionCase{"-1.0.0.0", update::NewerVersion},
        VersionCase{"2.-1.0.0", update::NewerVersion},
        VersionCase{"2.2.-1.0", update::NewerVersion},
        VersionCase{"2.2.0.-1", update::NewerVersion},
        // Only the first line counts; everything after the fourth field is ignored.
        VersionCase{"2.2.0.0\r\n9.9.9.9", update::UpToDate},
        VersionCase{"2.2.0.1\rtrailing text", update::NewerVersion},
        VersionCase{"2.2.0.1 beta", update::UpToDate}));

// 99 is the fallback and the value of no valid case, so a rejected text cannot pass for a parsed
// one.
TEST(UpdateVersionField, ReadsSignedDecimalsInTheInt32RangeAsUnsigned) {
    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"0", 0},
        {"17", 17},
        {"+17", 17},
        {"007", 7},
        {"-1", 0xFFFFFFFFu},
        {"2147483647", 2147483647u},
        {"-2147483648", 0x80000000u},
        {"2147483648", 99},  // beyond the signed range: no number
        {"-2147483649", 99},
        {"99999999999999999999999", 99},
        {"", 99},
        {"-", 99},
        {"+", 99},
        {"1 ", 99},
        {" 1", 99},
        {"1a", 99},
        {"0x10", 99},
        {"--1", 99},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionField(c.text, 99), c.expected) << c.text;
}

TEST(UpdateVersion, FieldsAreComparedAgainstTheirOwnCounterpart) {
    // 0xFFFFFFFE is what -2 reads as, so the second field is equal to -2 and smaller than -1. Four
    // different values expose a comparison with the wrong field.
    const ProgramVersion own{1, 0xFFFFFFFEu, 5, 7};
    EXPECT_EQ(Compare("1.-1.0.0", own), update::NewerVersion);
    EXPECT_EQ(Compare("1.-2.5.7", own), update::UpToDate);
    EXPECT_EQ(Compare("1.-2.5.8", own), update::NewerVersion);
    EXPECT_EQ(Compare("1.-2.4.99", own), kNone);
    // An older last field still reads as up to date, unlike the older third field above, which
    // gives no result.
    EXPECT_EQ(Compare("1.-2.5.6", own), update::UpToDate);
}

TEST(UpdateCheckResult, EmptyFileAndNothingFetched) {
    // A fetched but empty file means up to date, although comparing an empty text gives no result.
    EXPECT_EQ(UpdateCheckResult(true, "", kOwn), std::optional<int>(update::UpToDate));
    EXPECT_EQ(UpdateCheckResult(false, "", kOwn), std::optional<int>(update::NotChecked));
    EXPECT_EQ(UpdateCheckResult(true, "2.3.0.0", kOwn), std::optional<int>(update::NewerVersion));
    EXPECT_EQ(UpdateCheckResult(true, "2.1.0.0", kOwn), std::nullopt);
}

TEST(UpdateFileText, KeepsAtMostTheLimit) {
    UpdateFileText text(10);
    EXPECT_TRUE(text.Append("2.3."));
    EXPECT_FALSE(text.Full());
    // Four bytes are held, so six more fit, up to the "m". Append drops the rest and returns false
    // once the limit is reached.
    EXPECT_FALSE(text.Append("0.0\r\nmore and more"));
    EXPECT_TRUE(text.Full());
    EXPECT_EQ(text.Text(), "2.3.0.0\r\nm");
    EXPECT_FALSE(text.Append("even more"));
    EXPECT_EQ(text.Text().size(), 10u);
}

TEST(UpdateFileText, ExactlyTheLimitIsFull) {
    UpdateFileText text(4);
    // False means that no more is wanted, not that bytes were lost.
    EXPECT_FALSE(text.Append("1234"));
    EXPECT_EQ(text.Text(), "1234");
}

TEST(UpdateFileText, DefaultLimitIs64KiB) {
    UpdateFileText text;
    const std::string piece(1000, '7');
    int appended = 0;
    while (text.Append(piece)) ++appended;
    // 65 pieces make 65,000 bytes. The 66th adds 536 of its 1000, reaches 65,536 and returns
    // false, so it is not counted.
    EXPECT_EQ(appended, 65);
    EXPECT_EQ(text.Text().size(), 64u * 1024u);
}

}  // namespace
}  // namespace zendril
