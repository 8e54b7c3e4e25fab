// A set with its SHA-256 lists: the split writes them while copying (the
// parts' lines beside the parts, the whole file's line in a list of its
// own), the coreutils checker accepts each where its files lie, and merge and
// verify name every part whose bytes are not the ones split, also where the
// check byte cannot tell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/engine/merge_engine.h"
#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/sha256_list.h"
#include "core/run/run_messages.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "merge_sets.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCli;
using testing::RunCliShell;
using testing::ScriptedHost;
using testing::ShellQuote;
using testing::TempFolder;
using testing::WriteFile;

// 10,000 bytes in four parts with check bytes; parts 1 and 2 are of one size.
constexpr int64_t kSourceSize = 10000;
const std::vector<int64_t> kSizes = {2513, 2501, 2501, 2502};

// sha256sum -c in folder: its exit status.
int CoreutilsCheck(const std::string& folder, const std::string& list, bool ignoreMissing) {
    const std::string command = "cd " + ShellQuote(folder) + " && sha256sum -c --quiet " +
                                (ignoreMissing ? "--ignore-missing " : "") + ShellQuote(list) +
                                " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
int CoreutilsCheck(const TempFolder& dir, const std::string& list, bool ignoreMissing) {
    return CoreutilsCheck(dir.Path(), list, ignoreMissing);
}

int Shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> Names(const Sha256List& list) {
    std::vector<std::string> names;
    for (const Sha256Entry& entry : list.entries) names.push_back(entry.name);
    return names;
}

std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

// Moves the whole file's line from its own list into the parts' list, as a
// split of the older layout left them.
void ToOlderLayout(const TempFolder& dir, const std::string& name) {
    const std::string parts = dir / (name + ".ZDP.sha256");
    const std::string whole = dir / (name + ".sha256");
    WriteText(parts, Text(parts) + Text(whole));
    ASSERT_EQ(::unlink(whole.c_str()), 0);
}

// Part index's data with its check byte, as on the disk.
Bytes PartBytes(const std::string& pattern, int64_t index) {
    return ReadFile(PartPath(pattern, index));
}

class Sha256Set : public ::testing::Test {
  protected:
    // Splits dir/name with the list; returns the pattern.
    std::string Split(const std::string& name, std::vector<bool> selection = {}, uint32_t seed = 1,
                      bool overwrite = false) {
        source = RandomBytes(kSourceSize, seed);
        WriteFile(dir / name, source);
        SplitJob job;
        job.overwrite = overwrite;
        job.sourcePath = dir / name;
        job.pattern = dir / (name + ".ZDP#");
        job.sizes = kSizes;
        job.sourceSize = kSourceSize;
        job.verify = true;
        job.selection = selection.empty() ? std::vector<bool>(kSizes.size(), true) : selection;
        for (int64_t s : kSizes) job.total += s;
        job.sha256 = true;
        ScriptedHost host;
        // Small blocks: many blocks through the hashing thread per part.
        splitReport = SplitEngine(host, 700).SplitParts(job);
        return job.pattern;
    }
    MergeReport Merge(const std::string& pattern, bool write, const std::string& destination) {
        const MergeSource set = ReadMergeSource(pattern);
        MergeJob job;
        job.pattern = pattern;
        job.destination = destination;
        job.writeDestination = write;
        job.version = set.header.version;
        job.partCount = set.header.partCount;
        job.totalSize = set.header.totalSize;
        host = ScriptedHost();
        host.answers = {result::Yes};
        MergeEngine engine(host);
        engine.SetBlockSize(600);
        MergeReport report = engine.MergeParts(job);
        host.ShowEnd(report);
        return report;
    }

    TempFolder dir;
    Bytes source;
    SplitReport splitReport;
    ScriptedHost host;
};

TEST_F(Sha256Set, SplitListPassesTheCoreutilsCheckBeforeAndAfterAMerge) {
    const std::string pattern = Split("film.avi");
    ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    const std::string list = "film.avi.ZDP.sha256";
    const std::string wholeList = "film.avi.sha256";
    const Sha256ListRead read = ReadSha256List(dir / list, kAnyListLines);
    ASSERT_EQ(read.error, 0);
    EXPECT_TRUE(read.list.problems.empty());
    EXPECT_EQ(Names(read.list), (std::vector<std::string>{"film.avi.ZDP", "film.avi.ZDP0",
                                                          "film.avi.ZDP1", "film.avi.ZDP2"}));
    // The whole file's line alone, as sha256sum writes it for the file.
    EXPECT_EQ(Text(dir / wholeList),
              FormatSha256Line({"film.avi", Sha256Of(source.data(), source.size())}));

    // The receiving side has the parts and their list only.
    const TempFolder received;
    for (int64_t i = 0; i < 4; ++i)
        WriteFile(received / FileNameOf(PartPath(pattern, i)), PartBytes(pattern, i));
    WriteFile(received / list, ReadFile(dir / list));
    EXPECT_EQ(CoreutilsCheck(received.Path(), list, false), 0);
    // And the check sees a damaged part: it cannot pass blindly.
    Bytes damaged = PartBytes(pattern, 2);
    damaged[100] ^= 1;
    WriteFile(received / "film.avi.ZDP1", damaged);
    EXPECT_EQ(CoreutilsCheck(received.Path(), list, false), 1);

    // Without the source, a merge rebuilds it under the list's name, and the
    // whole file's list checks it where it lies.
    ASSERT_EQ(::unlink((dir / "film.avi").c_str()), 0);
    EXPECT_EQ(CoreutilsCheck(dir, wholeList, false), 1) << "no file to check yet";
    const MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(merged.sha256, Sha256Check::Verified);
    EXPECT_TRUE(merged.sha256Unlisted.empty());
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" + OwnText(own::Sha256Verified));
    EXPECT_EQ(CoreutilsCheck(dir, wholeList, false), 0);
    EXPECT_EQ(CoreutilsCheck(dir, list, false), 0);
    for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(host.Last(i), "Done") << i;
}

TEST_F(Sha256Set, NamesWithANewlineOrABackslashRoundTrip) {
    for (const std::string name : {"line\nbreak", "back\\slash", "both\\\n\r"}) {
        SCOPED_TRACE(name);
        const std::string pattern = Split(name);
        ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
        const std::string list = name + ".ZDP.sha256";
        const Bytes text = ReadFile(dir / list);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], '\\') << "an escaped line begins with a backslash";
        EXPECT_EQ(CoreutilsCheck(dir, list, false), 0);
        const std::string wholeList = name + ".sha256";
        EXPECT_EQ(Text(dir / wholeList)[0], '\\');
        ASSERT_EQ(::unlink((dir / name).c_str()), 0);
        EXPECT_EQ(Merge(pattern, true, name).sha256, Sha256Check::Verified);
        EXPECT_EQ(ReadFile(dir / name), source);
        EXPECT_EQ(CoreutilsCheck(dir, list, false), 0);
        EXPECT_EQ(CoreutilsCheck(dir, wholeList, false), 0);
    }
}

// Changes that the check bytes let through: the named rows must show the
// mismatch, a verify without the list would have found nothing.
TEST_F(Sha256Set, ChangesTheCheckBytesMissAreNamedByTheList) {
    struct Case {
        const char* name;
        std::function<void(const std::string& pattern, Sha256Set& test)> change;
        std::vector<int64_t> rows;  // shown as mismatched
    };
    const Case cases[] = {
        {"two bytes swapped inside a part",
         [](const std::string& pattern, Sha256Set&) {
             Bytes part = PartBytes(pattern, 1);
             size_t at = 10;
             while (part[at] == part[at + 1]) ++at;
             std::swap(part[at], part[at + 1]);
             WriteFile(PartPath(pattern, 1), part);
         },
         {1}},
        {"a part replaced by zeros of its size",
         [](const std::string& pattern, Sha256Set&) {
             WriteFile(PartPath(pattern, 2), Bytes(static_cast<size_t>(kSizes[2]), 0));
         },
         {2}},
        {"two parts of one size swapped",
         [](const std::string& pattern, Sha256Set&) {
             const Bytes one = PartBytes(pattern, 1);
             WriteFile(PartPath(pattern, 1), PartBytes(pattern, 2));
             WriteFile(PartPath(pattern, 2), one);
         },
         {1, 2}},
        {"a part of another set, same size and sum",
         [](const std::string& pattern, Sha256Set& test) {
             const Bytes ours = PartBytes(pattern, 3);
             Bytes theirs = RandomBytes(ours.size(), 99);
             const size_t data = ours.size() - 1;
             theirs.back() = ours.back();
             for (int k = 0; k < 256 && CheckByte(theirs.data(), data) != ours.back(); ++k)
                 ++theirs[data - 1];
             ASSERT_EQ(CheckByte(theirs.data(), data), ours.back());
             ASSERT_NE(theirs, ours);
             WriteFile(PartPath(pattern, 3), theirs);
             (void)test;
         },
         {3}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a set of its own.
        const std::string name = "case" + std::to_string(number++);
        const std::string pattern = Split(name);
        ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
        c.change(pattern, *this);
        const std::string list = dir / (name + ".ZDP.sha256");
        const std::string wholeList = dir / (name + ".sha256");
        const std::string aside = dir / "aside";
        const std::string wholeAside = dir / "whole aside";
        ASSERT_EQ(::rename(list.c_str(), aside.c_str()), 0);
        ASSERT_EQ(::rename(wholeList.c_str(), wholeAside.c_str()), 0);
        EXPECT_EQ(Merge(pattern, false, "").outcome, MergeOutcome::Succeeded)
            << "the check bytes alone see no fault";
        ASSERT_EQ(::rename(aside.c_str(), list.c_str()), 0);
        ASSERT_EQ(::rename(wholeAside.c_str(), wholeList.c_str()), 0);

        const MergeReport verified = Merge(pattern, false, "");
        EXPECT_EQ(verified.outcome, MergeOutcome::Corrupted);
        EXPECT_EQ(verified.sha256, Sha256Check::Differs);
        for (int64_t row = 0; row < 4; ++row) {
            const bool named = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
            EXPECT_EQ(host.Last(row), named ? "SHA-256 Mismatch" : "Done") << "row " << row;
        }
        EXPECT_EQ(host.LastMessage(),
                  MessageText(msg::DoneButCorrupted) + "\r" + OwnText(own::Sha256Differs));
    }
}

TEST_F(Sha256Set, DamagedLinesAreReportedAndIgnored) {
    const std::string pattern = Split("film.avi");
    // Damage in both lists: each keeps within the lines a list of the set
    // can have (4 parts, the whole file and one more).
    const std::string list = dir / "film.avi.ZDP.sha256";
    const std::string wholeList = dir / "film.avi.sha256";
    WriteText(list, Text(list) + "not a line\nzz" + std::string(62, '0') + "  film.avi.ZDP0\n");
    WriteText(wholeList, Text(wholeList) + std::string(64, 'a') + "  elsewhere/x\n");
    ::unlink((dir / "film.avi").c_str());

    const MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(merged.sha256, Sha256Check::Verified);
    ASSERT_EQ(merged.sha256ListProblems.size(), 2u);
    EXPECT_EQ(merged.sha256ListProblems[0].line, 5);
    EXPECT_EQ(merged.sha256ListProblems[1].fault, ListLineFault::BadHex);
    ASSERT_EQ(merged.sha256WholeListProblems.size(), 1u);
    EXPECT_EQ(merged.sha256WholeListProblems[0].line, 2);
    EXPECT_EQ(merged.sha256WholeListProblems[0].fault, ListLineFault::OutsideFolder);
    // The end says that not every line could be used.
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" + OwnText(own::Sha256Verified) +
                                      "\r" + OwnTextWithPath(own::Sha256ListLinesIgnored, list) +
                                      "\r" +
                                      OwnTextWithPath(own::Sha256ListLinesIgnored, wholeList));
    EXPECT_EQ(host.shown.back().type, DialogType::Information);

    // The command line names each on standard error, one line each.
    const CliRun info = RunCli(dir, {"info", "film.avi.ZDP"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("SHA-256 list: " + list + "\nSHA-256 list: " + wholeList +
                            "\nSHA-256 lines: all 4 parts; whole file: yes\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.err.find("film.avi.ZDP.sha256, line 5: the digest is not hexadecimal; ignored"),
              std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("film.avi.ZDP.sha256, line 6: the digest is not hexadecimal; ignored"),
              std::string::npos);
    EXPECT_NE(
        info.err.find("film.avi.sha256, line 2: the name is not a file beside the list; ignored"),
        std::string::npos);
    const CliRun verify = RunCli(dir, {"verify", "film.avi.ZDP", "--sha256"});
    EXPECT_EQ(verify.status, 0) << verify.err;
}

// A list that could not be used, in whole or in part, is said after the
// run's last words: a success then says less than the user may think.
TEST(Sha256EndMessages, AListThatCouldNotBeUsedIsSaidAtTheEnd) {
    const std::string list = "/sets/film.avi.ZDP.sha256";
    const std::string unreadable = OwnTextWithPath(own::Sha256ListUnreadable, list);
    const std::string ignored = OwnTextWithPath(own::Sha256ListLinesIgnored, list);
    const std::string success = MessageText(msg::Success);
    struct Case {
        const char* name;
        MergeOutcome outcome;
        int error;
        size_t damagedLines;
        std::vector<std::string> texts;
        DialogType lastType;
    } cases[] = {
        {"sound list", MergeOutcome::Succeeded, 0, 0, {success}, DialogType::Information},
        {"unreadable",
         MergeOutcome::Succeeded,
         EACCES,
         0,
         {success + "\r" + unreadable},
         DialogType::Information},
        {"damaged lines",
         MergeOutcome::Succeeded,
         0,
         2,
         {success + "\r" + ignored},
         DialogType::Information},
        {"corrupted",
         MergeOutcome::Corrupted,
         0,
         1,
         {MessageText(msg::DoneButCorrupted) + "\r" + ignored},
         DialogType::Warning},
        {"canceled", MergeOutcome::Canceled, 0, 1, {}, DialogType::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeReport report;
        report.outcome = c.outcome;
        report.sha256List = list;
        report.sha256ListError = c.error;
        report.sha256ListProblems.resize(c.damagedLines);
        const std::vector<RunMessage> end = EndMessages(report);
        std::vector<std::string> texts;
        for (const RunMessage& message : end) texts.push_back(message.text);
        EXPECT_EQ(texts, c.texts);
        if (!end.empty()) {
            EXPECT_EQ(end.back().type, c.lastType);
        }
    }
}

// The whole file's list is said as the parts' list is; parts no line
// checked are named by ranges, "parts 3-5 of 9".
TEST(Sha256EndMessages, TheWholeFilesListAndUncheckedPartsAreSaidAtTheEnd) {
    const std::string list = "/sets/film.avi.ZDP.sha256";
    const std::string wholeList = "/sets/film.avi.sha256";
    const std::string success = MessageText(msg::Success);
    auto unlisted = [&](const std::string& ranges, int count) {
        return "The SHA-256 list \"" + list + "\" has no line for parts " + ranges + " of " +
               std::to_string(count) + "; they were not checked against it.";
    };
    std::vector<PartRange> every2nd;
    for (int64_t i = 1; i < 100; i += 2) every2nd.push_back({i, i});
    std::string first32;
    for (int64_t i = 0; i < 32; ++i) first32 += (i ? ", " : "") + std::to_string(2 * i + 1);
    const struct {
        const char* name;
        MergeOutcome outcome;
        std::vector<PartRange> unlisted;
        int64_t partCount;
        int wholeError;
        size_t listDamaged;
        size_t wholeDamaged;
        std::string text;
    } cases[] = {
        {"parts without a line",
         MergeOutcome::Succeeded,
         {{3, 5}},
         9,
         0,
         0,
         0,
         success + "\r" + unlisted("3-5", 9)},
        {"several ranges",
         MergeOutcome::Succeeded,
         {{0, 0}, {2, 4}, {8, 8}},
         9,
         0,
         0,
         0,
         success + "\r" + unlisted("0, 2-4, 8", 9)},
        {"too many ranges to show", MergeOutcome::Succeeded, every2nd, 100, 0, 0, 0,
         success + "\r" + unlisted(first32 + ", ...", 100)},
        {"corrupted",
         MergeOutcome::Corrupted,
         {{1, 1}},
         4,
         0,
         0,
         0,
         MessageText(msg::DoneButCorrupted) + "\r" + unlisted("1", 4)},
        {"the whole file's list unreadable",
         MergeOutcome::Succeeded,
         {},
         4,
         EACCES,
         0,
         0,
         success + "\r" + OwnTextWithPath(own::Sha256ListUnreadable, wholeList)},
        {"damaged lines in both",
         MergeOutcome::Succeeded,
         {{2, 3}},
         4,
         0,
         1,
         2,
         success + "\r" + unlisted("2-3", 4) + "\r" +
             OwnTextWithPath(own::Sha256ListLinesIgnored, list) + "\r" +
             OwnTextWithPath(own::Sha256ListLinesIgnored, wholeList)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeReport report;
        report.outcome = c.outcome;
        report.sha256List = list;
        report.sha256ListProblems.resize(c.listDamaged);
        report.sha256WholeList = wholeList;
        report.sha256WholeListError = c.wholeError;
        report.sha256WholeListProblems.resize(c.wholeDamaged);
        report.sha256Unlisted = c.unlisted;
        report.sha256PartCount = c.partCount;
        const std::vector<RunMessage> end = EndMessages(report);
        ASSERT_FALSE(end.empty());
        EXPECT_EQ(end.back().text, c.text);
    }
}

TEST_F(Sha256Set, AListNamingAMissingPartOrNoPart) {
    const std::string pattern = Split("film.avi");
    const std::string list = dir / "film.avi.ZDP.sha256";
    // A line for a part the set does not have: reported, not trusted.
    Bytes text = ReadFile(list);
    const std::string extra = std::string(64, 'b') + "  film.avi.ZDP9\n";
    text.insert(text.end(), extra.begin(), extra.end());
    WriteFile(list, text);
    ASSERT_EQ(::unlink(PartPath(pattern, 2).c_str()), 0);

    const CliRun info = RunCli(dir, {"info", "film.avi.ZDP"});
    EXPECT_NE(info.err.find("line 5: names no file of the set; ignored"), std::string::npos)
        << info.err;
    // The part the list names but that is gone is missing as without a list.
    const MergeReport verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.outcome, MergeOutcome::Canceled);
    EXPECT_EQ(host.Last(0), "Done");
    EXPECT_EQ(host.Last(1), "Done");
    EXPECT_EQ(host.Last(2), MessageText(msg::NotFound));
}

TEST_F(Sha256Set, DemandedListThatIsNotThere) {
    Split("film.avi");
    ASSERT_EQ(::unlink((dir / "film.avi.ZDP.sha256").c_str()), 0);
    // The whole file's list alone is a list of the set: it checks every
    // byte of the merged file.
    const CliRun wholeOnly = RunCli(dir, {"verify", "film.avi.ZDP", "--sha256"});
    EXPECT_EQ(wholeOnly.status, 0) << wholeOnly.err;
    EXPECT_NE(wholeOnly.out.find(OwnText(own::Sha256Verified)), std::string::npos) << wholeOnly.out;
    ASSERT_EQ(::unlink((dir / "film.avi.sha256").c_str()), 0);
    ::unlink((dir / "film.avi").c_str());
    for (const char* verb : {"verify", "merge"}) {
        SCOPED_TRACE(verb);
        const CliRun demanded = RunCli(dir, {verb, "film.avi.ZDP", "--sha256"});
        EXPECT_EQ(demanded.status, 2);
        EXPECT_NE(demanded.err.find("no SHA-256 list beside the first part"), std::string::npos)
            << demanded.err;
        EXPECT_FALSE(FileExists(dir / "film.avi")) << "nothing is done";
    }
    // Without --sha256 the check bytes alone do.
    EXPECT_EQ(RunCli(dir, {"verify", "film.avi.ZDP"}).status, 0);
    const CliRun info = RunCli(dir, {"info", "film.avi.ZDP"});
    EXPECT_EQ(info.out.find("SHA-256"), std::string::npos) << info.out;
}

// Wherever a line of the whole file says otherwise, the merged file counts
// as corrupted and replaces nothing.
TEST_F(Sha256Set, ReplacedFileStaysWhenTheWholeFileDigestDiffers) {
    enum class Where { OwnList, PartsList, BothDisagree };
    const struct {
        const char* what;
        Where where;
    } cases[] = {
        {"the whole file's list", Where::OwnList},
        {"the parts' list of the older layout", Where::PartsList},
        {"the parts' list says otherwise than the whole file's", Where::BothDisagree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pattern = Split("film.avi");
        const std::string list = dir / "film.avi.ZDP.sha256";
        const std::string wholeList = dir / "film.avi.sha256";
        Sha256Digest wrong = Sha256Of(source.data(), source.size());
        wrong[0] ^= 1;
        std::vector<Sha256Entry> parts = ReadSha256List(list, kAnyListLines).list.entries;
        parts.push_back({"film.avi", wrong});
        switch (c.where) {
            case Where::OwnList:
                WriteText(wholeList, FormatSha256Line({"film.avi", wrong}));
                break;
            case Where::PartsList:
                ASSERT_EQ(WriteSha256List(list, parts, ListReplace::Allowed), 0);
                ASSERT_EQ(::unlink(wholeList.c_str()), 0);
                break;
            case Where::BothDisagree:
                ASSERT_EQ(WriteSha256List(list, parts, ListReplace::Allowed), 0);
                break;
        }
        const Bytes before = {'o', 'l', 'd'};
        WriteFile(dir / "film.avi", before);

        const MergeReport merged = Merge(pattern, true, "film.avi");
        EXPECT_EQ(merged.outcome, MergeOutcome::Corrupted);
        EXPECT_EQ(merged.sha256, Sha256Check::Differs);
        ASSERT_TRUE(merged.notReplaced.has_value());
        EXPECT_EQ(ReadFile(dir / "film.avi"), before);
        for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(host.Last(i), "Done") << i;
        ASSERT_EQ(Shell("rm -f " + ShellQuote(dir.Path()) + "/film.avi*"), 0);
    }
}

TEST_F(Sha256Set, SelectedPartsUpdateTheirLinesAndKeepTheOthers) {
    const std::string list = dir / "film.avi.ZDP.sha256";
    const std::string wholeList = dir / "film.avi.sha256";
    // A run of some parts alone has no whole-file line.
    std::string pattern = Split("film.avi", {false, true, false, true});
    ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    Sha256ListRead read = ReadSha256List(list, kAnyListLines);
    ASSERT_EQ(read.error, 0);
    EXPECT_EQ(Names(read.list), (std::vector<std::string>{"film.avi.ZDP0", "film.avi.ZDP2"}));
    EXPECT_FALSE(FileExists(wholeList));

    // The other disk's run adds its lines; the whole file's needs a run of all.
    pattern = Split("film.avi", {true, false, true, false});
    read = ReadSha256List(list, kAnyListLines);
    EXPECT_EQ(read.list.entries.size(), 4u);
    EXPECT_EQ(read.list.Find("film.avi"), nullptr);
    EXPECT_FALSE(FileExists(wholeList));
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);

    // A run of all parts, all already there, completes it.
    Split("film.avi");
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    read = ReadSha256List(list, kAnyListLines);
    EXPECT_EQ(read.list.entries.size(), 4u);
    const std::string whole = Text(wholeList);
    EXPECT_EQ(whole, FormatSha256Line({"film.avi", Sha256Of(source.data(), source.size())}));
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.sha256", false), 0);

    // Rewriting one part keeps every line, the whole file's too.
    ASSERT_EQ(::unlink(PartPath(pattern, 2).c_str()), 0);
    Split("film.avi", {false, false, true, false});
    read = ReadSha256List(list, kAnyListLines);
    EXPECT_EQ(read.list.entries.size(), 4u);
    EXPECT_EQ(Text(wholeList), whole);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);

    // A part made from other data: the whole file's list cannot hold for the
    // parts any more and goes, as its line would from the parts' list.
    ASSERT_EQ(::unlink(PartPath(pattern, 2).c_str()), 0);
    Split("film.avi", {false, false, true, false}, 2);
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    EXPECT_EQ(ReadSha256List(list, kAnyListLines).list.entries.size(), 4u);
    EXPECT_FALSE(FileExists(wholeList));
    const MergeReport verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.sha256, Sha256Check::PartsOnly);
}

TEST_F(Sha256Set, AListThatCannotBeWrittenIsAnErrorOfItsOwn) {
    ASSERT_EQ(::mkdir((dir / "film.avi.ZDP.sha256").c_str(), 0755), 0);
    const std::string pattern = Split("film.avi");
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Errors);
    ASSERT_TRUE(splitReport.errors.untold.has_value());
    EXPECT_EQ(splitReport.errors.untold->kind, ProblemKind::Sha256ListNotWritten);
    const std::vector<RunMessage> end = EndMessages(splitReport);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end[0].text.find("could not be written; the parts are complete"), std::string::npos)
        << end[0].text;
    // The parts stay, whole.
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(FileSize64(PartPath(pattern, i)), kSizes[static_cast<size_t>(i)]);
    // The whole file's list was written all the same.
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.sha256", false), 0);
    const CliRun split = RunCli(dir, {"split", "film.avi", "-s", "2513", "-s", "2501", "-s", "2501",
                                      "-s", "Remaining", "--sha256"});
    EXPECT_EQ(split.status, 1) << split.err;
}

TEST_F(Sha256Set, AListOfTheOlderLayoutStillChecksTheMergedFile) {
    const std::string pattern = Split("film.avi");
    ToOlderLayout(dir, "film.avi");
    ASSERT_EQ(::unlink((dir / "film.avi").c_str()), 0);
    MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(merged.sha256, Sha256Check::Verified);
    EXPECT_EQ(ReadFile(dir / "film.avi"), source);
    const CliRun info = RunCli(dir, {"info", "film.avi.ZDP"});
    EXPECT_NE(info.out.find("SHA-256 lines: all 4 parts; whole file: yes"), std::string::npos)
        << info.out;

    // A file that is not the one split is told by that line too.
    Bytes part = PartBytes(pattern, 3);
    std::swap(part[10], part[11]);
    ASSERT_NE(part, PartBytes(pattern, 3));
    WriteFile(PartPath(pattern, 3), part);
    const std::string list = dir / "film.avi.ZDP.sha256";
    std::vector<Sha256Entry> entries = ReadSha256List(list, kAnyListLines).list.entries;
    entries.erase(entries.begin() + 3);  // no part line can tell
    ASSERT_EQ(WriteSha256List(list, entries, ListReplace::Allowed), 0);
    merged = Merge(pattern, false, "");
    EXPECT_EQ(merged.outcome, MergeOutcome::Corrupted);
    EXPECT_EQ(merged.sha256, Sha256Check::Differs);

    // A split of every part again moves the line into a list of its own.
    WriteFile(PartPath(pattern, 3), PartBytes(pattern, 3));
    Split("film.avi", {}, 1, true);
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    EXPECT_EQ(ReadSha256List(list, kAnyListLines).list.Find("film.avi"), nullptr);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.sha256", false), 0);
}

// The whole file's list takes its name like a part: a file of that name that
// no split of the set wrote is never silently replaced.
TEST_F(Sha256Set, AFileByTheWholeFilesListsNameIsLeftAlone) {
    const std::string wholeList = dir / "film.avi.sha256";
    const std::string ownLine =
        FormatSha256Line({"film.avi", Sha256Of(RandomBytes(kSourceSize, 1).data(), kSourceSize)});
    const std::string otherLine = FormatSha256Line({"film.avi", Sha256Of(nullptr, 0)});
    enum class Kind { File, Folder, Pipe };
    const struct {
        const char* what;
        Kind kind;
        std::string text;
        bool overwrite;
        SplitOutcome outcome;
        std::optional<ProblemKind> problem;
        bool partsWritten;
        bool replaced;
    } cases[] = {
        {"notes of the user", Kind::File, "my notes\n", false, SplitOutcome::Refused,
         ProblemKind::Sha256ListInTheWay, false, false},
        {"a list of several files", Kind::File, ownLine + FormatSha256Line({"x", Sha256Of("x", 1)}),
         false, SplitOutcome::Refused, ProblemKind::Sha256ListInTheWay, false, false},
        {"notes of the user, overwriting", Kind::File, "my notes\n", true, SplitOutcome::Succeeded,
         std::nullopt, true, true},
        // A list of this very file: it already says what the split finds.
        {"the user's list of the file", Kind::File, ownLine, false, SplitOutcome::Succeeded,
         std::nullopt, true, false},
        // Of another file of that name: only the end can tell, and it stays.
        {"the user's list of another file", Kind::File, otherLine, false, SplitOutcome::Errors,
         ProblemKind::Sha256ListInTheWay, true, false},
        {"the user's list of another file, overwriting", Kind::File, otherLine, true,
         SplitOutcome::Succeeded, std::nullopt, true, true},
        {"a folder, overwriting", Kind::Folder, "", true, SplitOutcome::Refused,
         ProblemKind::Sha256ListNotRegular, false, false},
        {"a pipe, overwriting", Kind::Pipe, "", true, SplitOutcome::Refused,
         ProblemKind::Sha256ListNotRegular, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Shell("rm -rf " + ShellQuote(dir.Path()) + "/film.avi*"), 0);
        switch (c.kind) {
            case Kind::File:
                WriteText(wholeList, c.text);
                break;
            case Kind::Folder:
                ASSERT_EQ(::mkdir(wholeList.c_str(), 0700), 0);
                break;
            case Kind::Pipe:
                ASSERT_EQ(::mkfifo(wholeList.c_str(), 0600), 0);
                break;
        }
        const std::string pattern = Split("film.avi", {}, 1, c.overwrite);
        EXPECT_EQ(splitReport.outcome, c.outcome);
        if (c.problem) {
            ASSERT_TRUE(splitReport.errors.untold.has_value());
            EXPECT_EQ(splitReport.errors.untold->kind, *c.problem);
            EXPECT_EQ(splitReport.errors.untold->path, wholeList);
            EXPECT_NE(EndMessages(splitReport).back().text.find(wholeList), std::string::npos);
        } else {
            EXPECT_FALSE(splitReport.errors.untold.has_value());
        }
        EXPECT_EQ(FileExists(PartPath(pattern, 0)), c.partsWritten);
        EXPECT_EQ(FileExists(dir / "film.avi.ZDP.sha256"), c.partsWritten);
        if (c.kind == Kind::File) {
            if (c.replaced)
                EXPECT_EQ(Text(wholeList), ownLine);
            else
                EXPECT_EQ(Text(wholeList), c.text) << "byte for byte as the user left it";
        } else {
            EXPECT_EQ(KindOf(wholeList),
                      c.kind == Kind::Folder ? FileKind::Folder : FileKind::Other);
        }
    }

    // The command line says so, and what to do.
    ASSERT_EQ(Shell("rm -rf " + ShellQuote(dir.Path()) + "/film.avi*"), 0);
    WriteFile(dir / "film.avi", RandomBytes(kSourceSize, 1));
    WriteText(wholeList, "my notes\n");
    const std::vector<std::string> args = {"split", "film.avi",  "-s",      "5000",
                                           "-s",    "Remaining", "--sha256"};
    const CliRun refused = RunCli(dir, args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("film.avi.sha256\" already exists"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("use --overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(Text(wholeList), "my notes\n");
    EXPECT_FALSE(FileExists(dir / "film.avi.ZDP"));
    std::vector<std::string> overwriting = args;
    overwriting.push_back("--overwrite");
    const CliRun replaced = RunCli(dir, overwriting);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.sha256", false), 0);

    // A list of the whole file by the source's own name would write over it.
    ASSERT_EQ(Shell("rm -rf " + ShellQuote(dir.Path()) + "/film.avi*"), 0);
    WriteFile(dir / "film.avi.sha256", RandomBytes(kSourceSize, 1));
    const CliRun itself = RunCli(dir, {"split", "film.avi.sha256", "-o", "film.avi.ZDP#", "-s",
                                       "5000", "-s", "Remaining", "--sha256", "--overwrite"});
    EXPECT_EQ(itself.status, 2);
    EXPECT_NE(itself.err.find("is the file being split"), std::string::npos) << itself.err;
    EXPECT_EQ(ReadFile(dir / "film.avi.sha256"), RandomBytes(kSourceSize, 1));
}

// A list far longer than its set can have is read only so far, and the
// merge says it was cut off.
TEST_F(Sha256Set, AListFarLongerThanItsSetIsCutOff) {
    const std::string pattern = Split("film.avi");
    const std::string list = dir / "film.avi.ZDP.sha256";
    std::string text = Text(list);
    for (int i = 0; i < 200000; ++i) text += "junk\n";
    WriteText(list, text);
    const std::string wholeList = dir / "film.avi.sha256";
    WriteText(wholeList, Text(wholeList) + std::string(100000, '\n'));

    const MergeReport verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(verified.sha256, Sha256Check::Verified) << "the lines before the cut count";
    // Lines 5 and 6 are junk; from line 7 (4 parts, the whole file and one
    // more) nothing is read.
    ASSERT_EQ(verified.sha256ListProblems.size(), 3u);
    EXPECT_EQ(verified.sha256ListProblems[2].line, 7);
    EXPECT_EQ(verified.sha256ListProblems[2].fault, ListLineFault::BeyondSet);
    ASSERT_EQ(verified.sha256WholeListProblems.size(), 1u);
    EXPECT_EQ(verified.sha256WholeListProblems[0].line, 7);
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" + OwnText(own::Sha256Verified) +
                                      "\r" + OwnTextWithPath(own::Sha256ListLinesIgnored, list) +
                                      "\r" +
                                      OwnTextWithPath(own::Sha256ListLinesIgnored, wholeList));

    const CliRun verify = RunCli(dir, {"verify", "film.avi.ZDP", "--sha256"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.err.find("film.avi.ZDP.sha256, line 7: the list is longer than a list of "
                              "this set can be; not read from here on"),
              std::string::npos)
        << verify.err;
    EXPECT_NE(verify.err.find("film.avi.sha256, line 7: the list is longer"), std::string::npos);
    EXPECT_EQ(verify.err.find("line 8"), std::string::npos) << "nothing past the cut is named";
}

// Something other than a file by a list's name holds nothing up.
TEST_F(Sha256Set, APipeByAListsNameDoesNotHoldTheRun) {
    const std::string pattern = Split("film.avi");
    for (const char* name : {"film.avi.ZDP.sha256", "film.avi.sha256"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::rename((dir / name).c_str(), (dir / "aside").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
        // A fifo with no writer: any open that waits would never return.
        const CliRun verify = RunCliShell(dir, "verify film.avi.ZDP", 60);
        EXPECT_EQ(verify.status, 0) << verify.err;
        EXPECT_NE(ReadSha256List(dir / name, 6).error, 0);
        EXPECT_EQ(Merge(pattern, false, "").outcome, MergeOutcome::Succeeded);
        ASSERT_EQ(::unlink((dir / name).c_str()), 0);
        ASSERT_EQ(::rename((dir / "aside").c_str(), (dir / name).c_str()), 0);
    }
    // A split reading the old parts' list meets a pipe: the list is not
    // written, the run ends.
    ASSERT_EQ(::unlink((dir / "film.avi.ZDP.sha256").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "film.avi.ZDP.sha256").c_str(), 0600), 0);
    Split("film.avi", {false, true, false, false});
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Errors);
    ASSERT_TRUE(splitReport.errors.untold.has_value());
    EXPECT_EQ(splitReport.errors.untold->kind, ProblemKind::Sha256ListNotWritten);
}

// A list of some parts: the end names the ones no line checked.
TEST_F(Sha256Set, TheEndNamesThePartsWithoutALine) {
    const std::string pattern = Split("film.avi");
    const std::string list = dir / "film.avi.ZDP.sha256";
    std::vector<Sha256Entry> entries = ReadSha256List(list, kAnyListLines).list.entries;
    entries.erase(entries.begin() + 1, entries.begin() + 3);  // parts 1 and 2
    ASSERT_EQ(WriteSha256List(list, entries, ListReplace::Allowed), 0);
    const std::string unlisted = FormatText(OwnText(own::Sha256PartsUnlisted), {list, "1-2"}, {4});
    EXPECT_NE(unlisted.find("parts 1-2 of 4"), std::string::npos) << unlisted;

    // With the whole file's list every byte is vouched for all the same.
    MergeReport verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.sha256, Sha256Check::Verified);
    EXPECT_TRUE(verified.sha256Unlisted.empty());

    ASSERT_EQ(::unlink((dir / "film.avi.sha256").c_str()), 0);
    verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(verified.sha256, Sha256Check::PartsOnly);
    EXPECT_EQ(verified.sha256Unlisted, (std::vector<PartRange>{{1, 2}}));
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" + unlisted);
    const CliRun verify = RunCli(dir, {"verify", "film.avi.ZDP"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("has no line for parts 1-2 of 4"), std::string::npos) << verify.out;

    // A list of every part leaves nothing to name.
    ::unlink(list.c_str());
    Split("film.avi");
    ASSERT_EQ(::unlink((dir / "film.avi.sha256").c_str()), 0);
    verified = Merge(pattern, false, "");
    EXPECT_EQ(verified.sha256, Sha256Check::PartsOnly);
    EXPECT_TRUE(verified.sha256Unlisted.empty());
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success));
}

// Without check bytes the parts would go by kernel-side copies, which the
// hashing must not let them take. Large enough for many blocks of the real size.
// One hex digit of a part's line in the list changed: the list's line is
// what differs.
void MisstateLine(const std::string& list, const std::string& part) {
    std::string text = Text(list);
    const size_t name = text.find("  " + part + "\n");
    ASSERT_NE(name, std::string::npos) << text;
    const size_t line = text.rfind('\n', name);
    const size_t digit = line == std::string::npos ? 0 : line + 1;
    text[digit] = text[digit] == '0' ? '1' : '0';
    WriteText(list, text);
}

// Two bytes of a part changed by +1 and -1: its check byte still fits.
void DamageKeepingTheCheckByte(const std::string& path) {
    Bytes part = ReadFile(path);
    part[20] = static_cast<uint8_t>(part[20] + 1);
    part[21] = static_cast<uint8_t>(part[21] - 1);
    WriteFile(path, part);
}

// A list whose line disagrees with a part the other evidence finds sound is
// named as the list's disagreement: not a corrupted file, never a success.
// Where the part is damaged, the other evidence says so (corrupted, or
// rebuilt from the recovery files); where nothing but the check byte speaks
// for it, the end says that nothing could tell.
TEST_F(Sha256Set, AListLineThatDisagreesWithASoundPartIsTheListsFault) {
    enum class End { ListVouched, ListUndecided, Corrupted };
    struct Case {
        const char* name;
        bool lineWrong;
        bool partDamaged;
        bool wholeList;
        bool recovery;
        End end;
        std::vector<int64_t> repaired;
    };
    const Case cases[] = {
        {"line wrong, part sound, whole file's list", true, false, true, false, End::ListVouched},
        {"line wrong, part sound, recovery files", true, false, false, true, End::ListVouched},
        {"line wrong, part sound, nothing else", true, false, false, false, End::ListUndecided},
        {"line wrong, part damaged, whole file's list", true, true, true, false, End::Corrupted},
        {"line wrong, part damaged, recovery files",
         true,
         true,
         false,
         true,
         End::ListVouched,
         {1}},
        {"line right, part damaged, nothing else", false, true, false, false, End::ListUndecided,
         {}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "line" + std::to_string(number++);
        const std::string pattern = Split(name);
        ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
        const std::string list = dir / (name + ".ZDP.sha256");
        const std::string part = name + ".ZDP0";  // row 1
        if (c.recovery) {
            par2::CreateOptions options;
            for (int64_t row = 0; row < 4; ++row) options.inputs.push_back(PartPath(pattern, row));
            options.folder = dir.Path();
            options.baseName = name + ".ZDP";
            ASSERT_EQ(par2::CreateRecoveryFiles(options).status, par2::CreateStatus::Done);
        }
        if (!c.wholeList)
            ASSERT_EQ(::unlink((dir / (name + ".sha256")).c_str()), 0);
        if (c.lineWrong)
            MisstateLine(list, part);
        if (c.partDamaged)
            DamageKeepingTheCheckByte(dir / part);

        for (const bool write : {false, true}) {
            SCOPED_TRACE(write ? "merge" : "verify");
            const std::string merged = dir / (name + (write ? ".merged" : ""));
            const MergeReport report = Merge(pattern, write, write ? merged : "");
            const std::string corrupted = MessageText(msg::DoneButCorrupted);
            const bool calledCorrupted = std::any_of(
                host.shown.begin(), host.shown.end(), [&](const testing::ShownMessage& shown) {
                    return shown.text.find(corrupted) != std::string::npos;
                });
            // A check that writes nothing rebuilds nothing: there the
            // recovery data call the damaged part damaged.
            const End end = !write && c.recovery && c.partDamaged ? End::Corrupted : c.end;
            if (end == End::Corrupted) {
                EXPECT_EQ(report.outcome, MergeOutcome::Corrupted);
                EXPECT_TRUE(calledCorrupted);
                EXPECT_TRUE(report.sha256ListDisagrees.empty());
                EXPECT_EQ(host.Last(1), "SHA-256 Mismatch");
                continue;
            }
            EXPECT_EQ(report.outcome, MergeOutcome::Failed);
            EXPECT_FALSE(calledCorrupted);
            EXPECT_EQ(report.sha256ListDisagrees, std::vector<int64_t>{1});
            RunProblem problem =
                Problem(end == End::ListVouched ? ProblemKind::Sha256ListDisagrees
                                                : ProblemKind::Sha256ListDisagreesUndecided,
                        list);
            problem.otherPath = dir / part;
            ASSERT_FALSE(host.shown.empty());
            EXPECT_EQ(host.shown.front().text.rfind(ProblemText(problem), 0), 0u)
                << host.shown.front().text;
            EXPECT_EQ(host.shown.front().type, DialogType::Error);
            EXPECT_EQ(host.Last(1), "SHA-256 Mismatch");
            for (int64_t row : {0, 2, 3}) EXPECT_EQ(host.Last(row), "Done") << "row " << row;
            if (write) {
                EXPECT_EQ(report.repairedRows, c.repaired);
                if (!c.partDamaged || !c.repaired.empty())
                    EXPECT_EQ(ReadFile(merged), source);
            }
        }
    }
}

// Only a sound merge replaces a file: a list that disagrees leaves it as it was.
TEST_F(Sha256Set, AListThatDisagreesReplacesNothing) {
    const std::string pattern = Split("kept");
    MisstateLine(dir / "kept.ZDP.sha256", "kept.ZDP1");
    const std::string destination = dir / "kept.bin";
    WriteText(destination, "the user's file");
    const MergeReport report = Merge(pattern, true, destination);
    EXPECT_EQ(report.outcome, MergeOutcome::Failed);
    EXPECT_EQ(report.sha256ListDisagrees, std::vector<int64_t>{2});
    EXPECT_EQ(report.notReplaced, destination);
    EXPECT_EQ(Text(destination), "the user's file");
}

// The command line ends the same way: the list named, exit status 1.
TEST_F(Sha256Set, CommandLineNamesTheListThatDisagrees) {
    const std::string pattern = Split("cli.avi");
    ::unlink((dir / "cli.avi").c_str());
    MisstateLine(dir / "cli.avi.ZDP.sha256", "cli.avi.ZDP2");
    for (const char* verb : {"verify", "merge"}) {
        SCOPED_TRACE(verb);
        const CliRun run = RunCli(dir, {verb, "cli.avi.ZDP"});
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string all = run.out + run.err;
        EXPECT_NE(all.find("The SHA-256 list"), std::string::npos) << all;
        EXPECT_NE(all.find("cli.avi.ZDP2"), std::string::npos) << all;
        EXPECT_EQ(all.find(MessageText(msg::DoneButCorrupted)), std::string::npos) << all;
        EXPECT_EQ(all.find(MessageText(msg::Success)), std::string::npos) << all;
    }
    EXPECT_EQ(ReadFile(dir / "cli.avi"), source);
}

TEST_F(Sha256Set, CommandLineSplitWritesTheListWithAndWithoutCheckBytes) {
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify);
        const std::string name = verify ? "film.avi" : "plain.avi";
        WriteFile(dir / name, RandomBytes(size_t{3} << 20, 5));
        std::vector<std::string> args = {"split", name, "-f", "1100000", "--sha256"};
        if (!verify)
            args.push_back("--no-verify");
        const CliRun split = RunCli(dir, args);
        ASSERT_EQ(split.status, 0) << split.err;
        EXPECT_EQ(CoreutilsCheck(dir, name + ".ZDP.sha256", false), 0);
        ::unlink((dir / name).c_str());
        const CliRun merge = RunCli(dir, {"merge", name + ".ZDP", "--sha256"});
        EXPECT_EQ(merge.status, 0) << merge.err;
        EXPECT_NE(merge.out.find(OwnText(own::Sha256Verified)), std::string::npos) << merge.out;
        EXPECT_EQ(CoreutilsCheck(dir, name + ".ZDP.sha256", false), 0);
        EXPECT_EQ(CoreutilsCheck(dir, name + ".sha256", false), 0);
    }
    const CliRun help = RunCli(dir, {"split", "--help"});
    EXPECT_NE(help.out.find("--sha256"), std::string::npos);
}

}  // namespace
}  // namespace zendril
