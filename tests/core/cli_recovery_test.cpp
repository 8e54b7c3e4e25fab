// Recovery files through the built zendril-cli: split --recovery writes them,
// merge rebuilds lost and damaged parts from them before it asks, repair
// rebuilds without merging, info and verify say what they find.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "plain_user.h"
#include "split_test_support.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::ExpectedParts;
using testing::PatternBytes;
using testing::ReadFile;
using testing::RunCli;
using testing::TempFolder;
using testing::WriteFile;

using testing::CliSetPartName;
using testing::kCliSetParts;

// What is in the folder, but for the files the run's output went to.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names = testing::FolderNames(folder);
    names.erase(".out");
    names.erase(".err");
    return names;
}

// A set of kCliSetParts parts with its recovery files; the source is kept as
// "source" for comparing.
Bytes SplitWithRecovery(const TempFolder& dir, const std::string& recovery) {
    const Bytes source = PatternBytes(10000, 11);
    WriteFile(dir / "a.bin", source);
    const CliRun run = RunCli(dir, {"split", "a.bin", "-f", "2000", "--recovery", recovery});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(::rename((dir / "a.bin").c_str(), (dir / "source").c_str()), 0);
    return source;
}

enum class Damage { Delete, Truncate, Flip };

void DamagePart(const TempFolder& dir, int row, Damage damage) {
    const std::string path = dir / CliSetPartName(row);
    switch (damage) {
        case Damage::Delete:
            ASSERT_EQ(::unlink(path.c_str()), 0);
            break;
        case Damage::Truncate:
            ASSERT_EQ(::truncate(path.c_str(), 700), 0);
            break;
        case Damage::Flip: {
            Bytes bytes = ReadFile(path);
            bytes[bytes.size() / 2] ^= 0x5a;
            WriteFile(path, bytes);
            break;
        }
    }
}

struct LostCase {
    const char* name;
    const char* recovery;
    std::vector<std::pair<int, Damage>> damage;
    bool repairable;
};

class CliRecoveryMerge : public ::testing::TestWithParam<LostCase> {};

// Merge rebuilds what the recovery data covers and says "Repaired" on those
// rows; beyond it, nothing is written over and the merge stops as without
// recovery files.
TEST_P(CliRecoveryMerge, RepairsWhatTheRecoveryCovers) {
    const LostCase& c = GetParam();
    TempFolder dir;
    const Bytes source = SplitWithRecovery(dir, c.recovery);
    std::set<int> damaged;
    for (const auto& [row, damage] : c.damage) {
        DamagePart(dir, row, damage);
        damaged.insert(row);
    }
    std::vector<Bytes> before;
    for (int row = 0; row < kCliSetParts; ++row) before.push_back(ReadFile(dir / CliSetPartName(row)));
    const std::set<std::string> listing = Listing(dir.Path());

    const CliRun run = RunCli(dir, {"merge", CliSetPartName(1), "-o", "merged"});
    if (c.repairable) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / "merged"), source);
        // A part rebuilt is not called corrupted on the way.
        EXPECT_EQ(run.out.find(MessageText(msg::CorruptedPart)), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        for (int row = 0; row < kCliSetParts; ++row) {
            const std::string line =
                (dir / CliSetPartName(row)) + ": " +
                (damaged.count(row) ? OwnText(own::RepairedRow) : MessageText(msg::Done)) + "\n";
            EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
        }
        return;
    }
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out.find(OwnText(own::RepairedRow)), std::string::npos) << run.out;
    // The merge says why the recovery files did not help, in words and in
    // numbers.
    EXPECT_NE((run.out + run.err).find(OwnText(own::RecoveryTooLittle)), std::string::npos)
        << run.out << run.err;
    EXPECT_NE(
        run.out.find("Recovery: 2 of 6 blocks damaged, 1 recovery blocks; cannot be repaired"),
        std::string::npos)
        << run.out;
    // Nothing written over: the parts are as they were, no rebuilt or
    // temporary file beside them.
    for (int row = 0; row < kCliSetParts; ++row)
        EXPECT_EQ(ReadFile(dir / CliSetPartName(row)), before[row]) << row;
    std::set<std::string> after = Listing(dir.Path());
    after.erase("merged");
    EXPECT_EQ(after, listing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRecoveryMerge,
    ::testing::Values(
        LostCase{"NothingLost", "1", {}, true},
        LostCase{"OneLostOfOne", "1", {{3, Damage::Delete}}, true},
        LostCase{"FirstPartLost", "1", {{0, Damage::Delete}}, true},
        LostCase{
            "TwoOfTwoLostCutAndFlipped", "2", {{2, Damage::Truncate}, {4, Damage::Flip}}, true},
        LostCase{"ThreeOfThreeLost",
                 "3",
                 {{0, Damage::Delete}, {2, Damage::Delete}, {5, Damage::Delete}},
                 true},
        LostCase{"OneMoreThanRecoverable", "1", {{1, Damage::Delete}, {2, Damage::Delete}}, false},
        // The first part is rebuilt before the set can be read at all.
        LostCase{"FirstPartAndOneMoreLost", "1", {{0, Damage::Delete}, {4, Damage::Delete}}, false},
        LostCase{"FlippedByteOfPercent", "10%", {{4, Damage::Flip}}, true}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// A set on a medium that cannot be written (a disc, a folder of another
// user) is not repaired in place: the merge says why, and nothing changes.
TEST(CliRecovery, ASetThatCannotBeWrittenBesideIsNotRepairedAndSaysWhy) {
    if (testing::RanAsPlainUser())
        return;
    TempFolder dir;
    SplitWithRecovery(dir, "1");
    DamagePart(dir, 2, Damage::Delete);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    const std::set<std::string> listing = Listing(dir.Path());
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const CliRun run = RunCli(dir, {"merge", CliSetPartName(0), "-o", "out/merged"});
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE((run.out + run.err).find(OwnText(own::RepairNotWritten)), std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(Listing(dir.Path()), listing);
}

TEST(CliRecovery, SplitWritesFilesTheReferenceToolAccepts) {
    TempFolder dir;
    SplitWithRecovery(dir, "2");
    const std::set<std::string> names = Listing(dir.Path());
    EXPECT_EQ(names.count("a.bin.ZDP.par2"), 1u);
    EXPECT_EQ(names.count("a.bin.ZDP.vol0+1.par2"), 1u);
    EXPECT_EQ(names.count("a.bin.ZDP.vol1+1.par2"), 1u);
    const std::string verify = "cd " + testing::ShellQuote(dir.Path()) +
                               " && par2 verify -q a.bin.ZDP.par2 >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0);
}

TEST(CliRecovery, AmountsOutsideTheRangeAndOnlyAreUsageErrors) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(5000));
    for (const char* amount : {"0", "0%", "101%", "x", "-1", "", "%", "2.5"}) {
        const CliRun run = RunCli(dir, {"split", "a.bin", "-f", "2000", "--recovery", amount});
        EXPECT_EQ(run.status, 2) << amount;
        EXPECT_NE(run.err.find("--recovery needs"), std::string::npos) << amount << run.err;
    }
    const CliRun only = RunCli(dir, {"split", "a.bin", "-f", "2000", "-r", "1", "--only", "0"});
    EXPECT_EQ(only.status, 2);
    EXPECT_NE(only.err.find("cannot go with --only"), std::string::npos) << only.err;
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"a.bin"});
}

// A file of the set's recovery name that is no recovery file at all is in
// the way like any other: the split is refused before its first part, and
// with overwriting allowed the file is removed and the new ones written.
TEST(CliRecovery, RecoveryFilesInTheWayAreAnErrorOfTheirOwn) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(5000));
    WriteFile(dir / "a.bin.ZDP.par2", Bytes{1, 2, 3});
    const CliRun run = RunCli(dir, {"split", "a.bin", "-f", "2000", "-r", "1"});
    EXPECT_EQ(run.status, 2);
    const std::string named = "\"" + (dir / "a.bin.ZDP.par2") + "\"";
    EXPECT_NE(run.err.find(OwnTextWithPath(own::RecoveryFilesInTheWay, named)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP.par2"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a.bin", "a.bin.ZDP.par2"}));

    const CliRun over = RunCli(dir, {"split", "a.bin", "-f", "2000", "-r", "1", "--overwrite"});
    EXPECT_EQ(over.status, 0) << over.err;
    EXPECT_NE(over.out.find(OwnTextWithPath(own::RecoveryFilesRemoved, named)), std::string::npos)
        << over.out;
    EXPECT_EQ(RunCli(dir, {"verify", "a.bin.ZDP"}).status, 0);
}

// A split told to write over the set's files writes over its recovery files
// too: the old ones describe parts that are gone, and a repair trusting them
// would put old data in place of the new parts.
TEST(CliRecovery, OverwriteReplacesTheRecoveryFilesOfTheOldParts) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(10000, 3));
    ASSERT_EQ(RunCli(dir, {"split", "a.bin", "-f", "2000", "-r", "2"}).status, 0);
    ASSERT_EQ(Listing(dir.Path()).count("a.bin.ZDP.vol1+1.par2"), 1u);
    WriteFile(dir / "a.bin", PatternBytes(10000, 4));
    const CliRun run = RunCli(dir, {"split", "a.bin", "-f", "3000", "-r", "1", "--overwrite"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the new files are there, and they describe the new parts.
    std::set<std::string> recovery;
    for (const std::string& name : Listing(dir.Path())) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".par2") == 0)
            recovery.insert(name);
    }
    EXPECT_EQ(recovery, (std::set<std::string>{"a.bin.ZDP.par2", "a.bin.ZDP.vol0+1.par2"}));
    const CliRun verify = RunCli(dir, {"verify", "a.bin.ZDP"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("Recovery: 0 of 4 blocks damaged, 1 recovery blocks; nothing to "
                              "repair"),
              std::string::npos)
        << verify.out;
}

// Everything in the folder, name by name, but the files the run's output
// went to.
std::map<std::string, Bytes> Contents(const TempFolder& dir) {
    std::map<std::string, Bytes> contents;
    for (const std::string& name : Listing(dir.Path())) contents[name] = ReadFile(dir / name);
    return contents;
}

bool IsRecoveryName(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".par2") == 0;
}

// The recovery files in the folder as a message names them: each path
// quoted, in name order, joined by ", ".
std::string NamedRecoveryFiles(const TempFolder& dir) {
    std::string named;
    for (const std::string& name : Listing(dir.Path())) {
        if (IsRecoveryName(name))
            named += (named.empty() ? "\"" : ", \"") + (dir / name) + "\"";
    }
    return named;
}

// What becomes of the recovery files a split finds beside its set.
enum class OldRecovery {
    Kept,      // left as they were
    Removed,   // gone, none in their place
    Replaced,  // gone, and new ones describe the new parts
};

struct StaleCase {
    const char* name;
    bool editSource;  // the source gets other bytes, of the same size
    bool otherSize;   // the second split's parts are of 3,000 bytes, not 2,000
    // Split Selected: these parts (indexes as --only takes them) are deleted
    // first and written anew; "": every part is selected.
    const char* only;
    const char* more;  // further options of the second split
    bool writes;       // it writes its parts (else it leaves them as they are)
    OldRecovery recovery;
    int status;
    std::optional<OwnTextId> says;  // filled with the old recovery files
    bool merges;                    // a merge then gives the source as it is now
};

// The words of text between spaces.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of(", ", at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

class CliStaleRecovery : public ::testing::TestWithParam<StaleCase> {};

// A split over a set with recovery files ("-r 100%") of its name leaves none
// that describe other parts: it decides before its first part whether they
// go (overwriting allowed), stop it (not allowed) or stay (they describe
// exactly the parts of its plan, and it writes none of its own), and checks
// what it wrote against those that stay. Nothing else in the folder changes.
TEST_P(CliStaleRecovery, LeavesNoRecoveryFilesOfOtherParts) {
    const StaleCase& c = GetParam();
    // The first split's plan is -f 2000: 2000 x 5 and 19.
    const std::vector<int64_t> sizes = c.otherSize
                                           ? std::vector<int64_t>{3000, 3000, 3000, 1017}
                                           : std::vector<int64_t>{2000, 2000, 2000, 2000, 2000, 19};
    std::vector<int> rows;
    for (const std::string& word : Words(c.only)) rows.push_back(std::stoi(word));
    if (rows.empty()) {
        for (size_t row = 0; row < sizes.size(); ++row) rows.push_back(static_cast<int>(row));
    }
    TempFolder dir;
    SplitWithRecovery(dir, "100%");
    ASSERT_EQ(::rename((dir / "source").c_str(), (dir / "a.bin").c_str()), 0);
    const Bytes source = c.editSource ? PatternBytes(10000, 12) : ReadFile(dir / "a.bin");
    WriteFile(dir / "a.bin", source);
    if (*c.only) {
        for (int row : rows) DamagePart(dir, row, Damage::Delete);
    }
    const std::map<std::string, Bytes> before = Contents(dir);
    const std::string named = NamedRecoveryFiles(dir);
    ASSERT_FALSE(named.empty());

    std::vector<std::string> args = {"split", "a.bin", "-f", c.otherSize ? "3000" : "2000"};
    if (*c.only) {
        args.push_back("--only");
        args.push_back(c.only);
    }
    for (const std::string& word : Words(c.more)) args.push_back(word);
    const CliRun run = RunCli(dir, args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.says) {
        EXPECT_NE((run.out + run.err).find(OwnTextWithPath(*c.says, named)), std::string::npos)
            << run.out << run.err;
    }
    if (c.status == 2) {
        EXPECT_EQ(run.out, "");  // refused before any part: no row
    }

    // The folder as the case expects it, file by file.
    std::map<std::string, Bytes> expected = before;
    if (c.writes) {
        const std::vector<Bytes> parts = ExpectedParts(source, sizes, true);
        for (int row : rows) expected[CliSetPartName(row)] = parts[static_cast<size_t>(row)];
    }
    std::map<std::string, Bytes> after = Contents(dir);
    if (c.recovery != OldRecovery::Kept) {
        std::erase_if(expected, [](const auto& entry) { return IsRecoveryName(entry.first); });
        const size_t fresh =
            std::erase_if(after, [](const auto& entry) { return IsRecoveryName(entry.first); });
        EXPECT_EQ(fresh > 0, c.recovery == OldRecovery::Replaced);
    }
    EXPECT_EQ(after, expected);
    if (c.recovery == OldRecovery::Replaced) {
        const CliRun verify = RunCli(dir, {"verify", "a.bin.ZDP"});
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        EXPECT_NE(verify.out.find("nothing to repair"), std::string::npos) << verify.out;
    }
    if (c.merges) {
        const CliRun merged = RunCli(dir, {"merge", "a.bin.ZDP", "-o", "merged"});
        EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
        EXPECT_EQ(merged.out.find(OwnText(own::RepairedRow)), std::string::npos) << merged.out;
        EXPECT_EQ(ReadFile(dir / "merged"), source);
    }
}

using enum OldRecovery;
constexpr std::optional<OwnTextId> kSilent;

INSTANTIATE_TEST_SUITE_P(
    Cases, CliStaleRecovery,
    ::testing::Values(
        // Another part size: the old files describe other parts.
        StaleCase{"OtherSizeRefused", true, true, "", "", false, Kept, 2,
                  own::RecoveryFilesInTheWay, false},
        StaleCase{"OtherSizeOverwriteRemovesThem", true, true, "", "--overwrite", true, Removed, 0,
                  own::RecoveryFilesRemoved, true},
        StaleCase{"OtherSizeRecoveryRefused", true, true, "", "-r 1", false, Kept, 2,
                  own::RecoveryFilesInTheWay, false},
        StaleCase{"OtherSizeRecoveryOverwriteReplacesThem", true, true, "", "-r 1 --overwrite",
                  true, Replaced, 0, own::RecoveryFilesRemoved, true},
        // The same part size: the files name the plan's parts, so they may
        // stay; the parts left alone stay too, the ones written are checked.
        StaleCase{"SameSizeLeavesThePartsAlone", true, false, "", "", false, Kept, 1, kSilent,
                  false},
        // With overwriting allowed, those found to describe other data go.
        StaleCase{"SameSizeOverwriteRemovesThemOfOtherData", true, false, "", "--overwrite", true,
                  Removed, 0, own::RecoveryFilesRemoved, true},
        // Writing recovery files of its own, a split never keeps old ones.
        StaleCase{"SameSizeRecoveryRefused", false, false, "", "-r 1", false, Kept, 2,
                  own::RecoveryFilesInTheWay, false},
        StaleCase{"SameSizeRecoveryOverwriteReplacesThem", true, false, "", "-r 1 --overwrite",
                  true, Replaced, 0, own::RecoveryFilesRemoved, true},
        // Split Selected of lost parts from the source the files describe...
        StaleCase{"LostPartWrittenAgain", false, false, "2", "", true, Kept, 0, kSilent, true},
        StaleCase{"LostPartsWrittenAgainOverwriting", false, false, "2,4", "--overwrite", true,
                  Kept, 0, kSilent, true},
        // ... and from a source that changed since.
        StaleCase{"LostPartOfOtherData", true, false, "2", "", true, Kept, 1,
                  own::RecoveryDescribesOther, false}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

// A recovery request the plan's parts cannot get is known before the first
// byte: refused then, with nothing written.
TEST(CliRecovery, AnAmountTheSetCannotGetIsRefusedBeforeAnyPart) {
    TempFolder dir;
    // 100,000 parts of 16 bytes: more than the recovery data of one set can
    // cover, whatever the amount.
    WriteFile(dir / "a.bin", PatternBytes(2 + 15 * 99999));
    for (const char* amount : {"1", "100%"}) {
        const CliRun run = RunCli(dir, {"split", "a.bin", "-f", "16", "-r", amount});
        EXPECT_EQ(run.status, 2) << amount;
        EXPECT_NE(run.err.find(OwnText(own::RecoveryTooLargeRefused)), std::string::npos)
            << amount << run.err;
        EXPECT_EQ(run.out, "") << amount;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"a.bin"}) << amount;
    }
}

// Recovery files left from an earlier split of another file under the same
// name describe that file: neither merge nor repair rebuilds this set's parts
// into it, though they hold enough recovery data to.
TEST(CliRecovery, FilesOfAnotherSplitUnderTheSameNameAreNotUsed) {
    TempFolder dir;
    SplitWithRecovery(dir, "100%");
    // A split removes them (with overwriting allowed): they are put back as
    // a copy of the folder's old content would bring them.
    ASSERT_EQ(::mkdir((dir / "old").c_str(), 0700), 0);
    ASSERT_EQ(std::system(("mv " + testing::ShellQuote(dir.Path()) + "/*.par2 " +
                           testing::ShellQuote(dir / "old"))
                              .c_str()),
              0);
    const Bytes other = PatternBytes(7000, 29);
    WriteFile(dir / "a.bin", other);
    ASSERT_EQ(RunCli(dir, {"split", "a.bin", "-f", "2000", "--overwrite"}).status, 0);
    ASSERT_EQ(std::system(("mv " + testing::ShellQuote(dir / "old") + "/*.par2 " +
                           testing::ShellQuote(dir.Path()) + " && rmdir " +
                           testing::ShellQuote(dir / "old"))
                              .c_str()),
              0);
    ASSERT_EQ(Listing(dir.Path()).count("a.bin.ZDP.par2"), 1u);
    const Bytes first = ReadFile(dir / CliSetPartName(0));
    DamagePart(dir, 1, Damage::Delete);

    const CliRun merged = RunCli(dir, {"merge", CliSetPartName(0), "-o", "merged"});
    EXPECT_NE(merged.status, 0) << merged.out;
    EXPECT_EQ(merged.out.find("Repaired"), std::string::npos) << merged.out;
    EXPECT_EQ(Listing(dir.Path()).count(CliSetPartName(1)), 0u);
    EXPECT_EQ(ReadFile(dir / CliSetPartName(0)), first);

    const CliRun repaired = RunCli(dir, {"repair", CliSetPartName(0)});
    EXPECT_NE(repaired.status, 0) << repaired.out;
    EXPECT_EQ(Listing(dir.Path()).count(CliSetPartName(1)), 0u);
    EXPECT_EQ(ReadFile(dir / CliSetPartName(0)), first);
}

TEST(CliRecovery, RepairRebuildsWithoutMerging) {
    TempFolder dir;
    SplitWithRecovery(dir, "2");
    const Bytes first = ReadFile(dir / CliSetPartName(0));
    const Bytes third = ReadFile(dir / CliSetPartName(2));
    DamagePart(dir, 0, Damage::Delete);
    DamagePart(dir, 2, Damage::Flip);

    const CliRun repaired = RunCli(dir, {"repair", CliSetPartName(1)});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find((dir / CliSetPartName(0)) + ": Repaired\n"), std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find((dir / CliSetPartName(1)) + ": Intact\n"), std::string::npos);
    EXPECT_NE(repaired.out.find((dir / CliSetPartName(2)) + ": Repaired\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / CliSetPartName(0)), first);
    EXPECT_EQ(ReadFile(dir / CliSetPartName(2)), third);
    EXPECT_EQ(Listing(dir.Path()).count("a.bin"), 0u);  // nothing merged

    const CliRun again = RunCli(dir, {"repair", CliSetPartName(1)});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Nothing to repair."), std::string::npos) << again.out;

    for (int row : {1, 3, 4}) DamagePart(dir, row, Damage::Delete);
    const CliRun tooMany = RunCli(dir, {"repair", CliSetPartName(0)});
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_NE(tooMany.err.find("not enough recovery data"), std::string::npos) << tooMany.err;
    EXPECT_EQ(Listing(dir.Path()).count(CliSetPartName(1)), 0u);

    TempFolder bare;
    WriteFile(bare / "a.bin", PatternBytes(5000));
    ASSERT_EQ(RunCli(bare, {"split", "a.bin", "-f", "2000"}).status, 0);
    const CliRun none = RunCli(bare, {"repair", "a.bin.ZDP"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no recovery files"), std::string::npos) << none.err;
    EXPECT_EQ(RunCli(bare, {"repair"}).status, 2);
    EXPECT_EQ(RunCli(bare, {"repair", "a.bin.ZDP", "--force"}).status, 2);
}

TEST(CliRecovery, InfoAndVerifySayWhatTheRecoveryFinds) {
    TempFolder dir;
    SplitWithRecovery(dir, "1");
    const CliRun sound = RunCli(dir, {"info", CliSetPartName(0)});
    EXPECT_EQ(sound.status, 0);
    EXPECT_NE(sound.out.find("Recovery: 0 of 6 blocks damaged, 1 recovery blocks; nothing to "
                             "repair\n"),
              std::string::npos)
        << sound.out;

    DamagePart(dir, 3, Damage::Flip);
    const CliRun one = RunCli(dir, {"verify", CliSetPartName(0)});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.out.find("Recovery: 1 of 6 blocks damaged, 1 recovery blocks; can be "
                           "repaired\n"),
              std::string::npos)
        << one.out;
    // verify writes nothing, not even a repair.
    EXPECT_EQ(RunCli(dir, {"verify", CliSetPartName(0)}).status, 1);

    DamagePart(dir, 1, Damage::Delete);
    const CliRun two = RunCli(dir, {"info", CliSetPartName(0)});
    EXPECT_NE(two.out.find("Recovery: 2 of 6 blocks damaged, 1 recovery blocks; cannot be "
                           "repaired\n"),
              std::string::npos)
        << two.out;

    TempFolder bare;
    WriteFile(bare / "a.bin", PatternBytes(5000));
    ASSERT_EQ(RunCli(bare, {"split", "a.bin", "-f", "2000"}).status, 0);
    EXPECT_EQ(RunCli(bare, {"info", "a.bin.ZDP"}).out.find("Recovery:"), std::string::npos);
}

}  // namespace
}  // namespace zendril
