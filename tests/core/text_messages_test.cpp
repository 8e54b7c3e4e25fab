/*
 * Checks the numbered message table and the helpers that fill numbers and paths into its texts.
 * Lookups go through a table shared by the whole process: ReplaceMessageTexts swaps its content
 * and ResetMessageTexts brings the built-in texts back. The fixture resets after each test, so a
 * replaced text cannot reach the next one.
 */
#include <gtest/gtest.h>

#include "core/text/messages.h"

namespace zendril {
namespace {

class MessageTable : public ::testing::Test {
protected:
    void TearDown() override { ResetMessageTexts(); }
};

TEST_F(MessageTable, HoldsTheTextsByIndex) {
    const std::pair<int, const char*> cases[] = {
        {0, "Done"},
        {12, "Remaining"},
        {25, "First file must be at least %d bytes."},
        {26, "\"%s\" already exists."},
        {44, "&Merge"},
        {53, "9th Part File"},
        {62, "Do you want to download it now?"},
    };
    for (const auto& [index, text] : cases) EXPECT_EQ(MessageText(index), text) << index;
    for (int i = 0; i < kMessageCount; ++i) EXPECT_FALSE(MessageText(i).empty()) << i;
}

TEST_F(MessageTable, ReplacementAppliesInPlaceAndLaterLookupsUseIt) {
    // Starts from a full copy of the built-in texts, so one entry changes and the others keep
    // their index.
    std::vector<std::string> texts(BuiltInMessageTexts().begin(), BuiltInMessageTexts().end());
    texts[0] = "Fertig";
    ReplaceMessageTexts(texts);
    EXPECT_EQ(MessageText(msg::Done), "Fertig");
    EXPECT_EQ(MessageText(msg::Failed), "Failed");
    ResetMessageTexts();
    EXPECT_EQ(MessageText(msg::Done), "Done");
}

TEST_F(MessageTable, FillingTexts) {
    EXPECT_EQ(MessageWithCode(msg::FileCreateError, 13), "File Create Error (13)");
    EXPECT_EQ(MessageWithPath(msg::NotFoundQuoted, "/a/b.ZDP"), "\"/a/b.ZDP\" not found.");
    // The path goes into the first text and the number into the second, with a carriage return
    // between them.
    EXPECT_EQ(JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, "/x", 2),
              "Could not open file \"/x\".\rError Code: 2");
    EXPECT_EQ(FormatText("%d%%", {}, {37}), "37%");
    EXPECT_EQ(MessageWithCode(msg::FirstFileTooSmall, 13), "First file must be at least 13 bytes.");
}

}  // namespace
}  // namespace zendril
