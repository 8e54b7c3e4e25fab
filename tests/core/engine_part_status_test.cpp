/*
 * Checks how the status of a part is worded and classified. A status is built by PartStatus::Of
 * from a state and, for some states, a number. PartStatusText looks its words up in a message
 * table that the whole test program shares, while Final() and Finished() classify the status
 * without words. CheckedStatus turns the status a merge gives into the one a check reports.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/engine/part_status.h"
#include "core/text/messages.h"

namespace zendril {
namespace {

TEST(PartStatusText, EveryStateHasItsTableText) {
    struct Case {
        PartStatus status;
        const char* text;
        bool final;
    };
    // The number given to Of ends up in the text, and zero is shown like any other: WriteError
    // with 28 reads "File Write Error (28)", ReadTimeout with 0 reads "File Read Timeout (0)".
    const Case cases[] = {
        {PartStatus::Of(PartState::None), "", false},
        {PartStatus::Of(PartState::Percent, 0), "0%", false},
        {PartStatus::Of(PartState::Percent, 100), "100%", false},
        {PartStatus::Of(PartState::Done), "Done", true},
        {PartStatus::Of(PartState::AlreadyExists), "Already Exists", true},
        {PartStatus::Of(PartState::Canceled), "Canceled", true},
        {PartStatus::Of(PartState::Failed), "Failed", true},
        {PartStatus::Of(PartState::NotFound), "Not Found", true},
        {PartStatus::Of(PartState::Corrupted), "Corrupted Part", true},
        {PartStatus::Of(PartState::Unverified, 5), "Unverified (5)", true},
        {PartStatus::Of(PartState::CreateError, 13), "File Create Error (13)", true},
        {PartStatus::Of(PartState::OpenError, 2), "File Open Error (2)", true},
        {PartStatus::Of(PartState::ReadError, 5), "File Read Error (5)", true},
        {PartStatus::Of(PartState::WriteError, 28), "File Write Error (28)", true},
        {PartStatus::Of(PartState::SeekError, 22), "File Seek Error (22)", true},
        {PartStatus::Of(PartState::ReadTimeout, 0), "File Read Timeout (0)", true},
        {PartStatus::Of(PartState::OtherContent), "Exists, Other Content", true},
        {PartStatus::Of(PartState::Intact), "Intact", true},
        {PartStatus::Of(PartState::Damaged), "Damaged", true},
        {PartStatus::Of(PartState::Missing), "Missing", true},
        {PartStatus::Of(PartState::Repairable), "Repairable", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PartStatusText(c.status), c.text);
        EXPECT_EQ(c.status.Final(), c.final) << c.text;
    }
}

TEST(PartStatusText, FollowsAReplacedTable) {
    ReplaceMessageTexts({"Fertig"});
    // EXPECT rather than ASSERT: a failed ASSERT would leave the test before the reset below, and
    // later tests in this process would still read "Fertig".
    EXPECT_EQ(PartStatusText(PartStatus::Of(PartState::Done)), "Fertig");
    ResetMessageTexts();
    EXPECT_EQ(PartStatusText(PartStatus::Of(PartState::Done)), "Done");
}

TEST(PartStatus, OnlyDoneAndAlreadyExistsCountAsFinished) {
    EXPECT_TRUE(PartStatus::Of(PartState::Done).Finished());
    EXPECT_TRUE(PartStatus::Of(PartState::AlreadyExists).Finished());
    // Final is not the same as finished: Failed is final in the table above, yet does not count
    // here.
    EXPECT_FALSE(PartStatus::Of(PartState::Failed).Finished());
    // Even at 100 a percentage is only progress, neither final nor finished.
    EXPECT_FALSE(PartStatus::Of(PartState::Percent, 100).Finished());
    EXPECT_FALSE(PartStatus::Of(PartState::OtherContent).Finished());
}

// A check that writes nothing says what it found of each part, not what a
// merge did with it; what it cannot judge it passes on.
TEST(CheckedStatus, SaysWhatACheckFound) {
    // Merge status first, expected check status second. Done, Corrupted and NotFound change; the
    // other four come back as they were, numbers included.
    const std::pair<PartStatus, PartStatus> cases[] = {
        {PartStatus::Of(PartState::Done), PartStatus::Of(PartState::Intact)},
        {PartStatus::Of(PartState::Corrupted), PartStatus::Of(PartState::Damaged)},
        {PartStatus::Of(PartState::Sha256Mismatch), PartStatus::Of(PartState::Sha256Mismatch)},
        {PartStatus::Of(PartState::NotFound), PartStatus::Of(PartState::Missing)},
        {PartStatus::Of(PartState::ReadError, 5), PartStatus::Of(PartState::ReadError, 5)},
        {PartStatus::Of(PartState::Canceled), PartStatus::Of(PartState::Canceled)},
        {PartStatus::Of(PartState::Percent, 40), PartStatus::Of(PartState::Percent, 40)},
    };
    for (const auto& [merged, checked] : cases)
        EXPECT_EQ(CheckedStatus(merged), checked) << PartStatusText(merged);
}

}  // namespace
}  // namespace zendril
