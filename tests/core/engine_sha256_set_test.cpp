// A set with its SHA-256 list: the split writes it while copying, the
// coreutils checker accepts it, and merge and verify name every part whose
// bytes are not the ones split, also where the check byte cannot tell.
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
int CoreutilsCheck(const TempFolder& dir, const std::string& list, bool ignoreMissing) {
    const std::string command = "cd " + ShellQuote(dir.Path()) + " && sha256sum -c --quiet " +
                                (ignoreMissing ? "--ignore-missing " : "") + ShellQuote(list) +
                                " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class Sha256Set : public ::testing::Test {
  protected:
    // Splits dir/name with the list; returns the pattern.
    std::string Split(const std::string& name, std::vector<bool> selection = {},
                      uint32_t seed = 1) {
        source = RandomBytes(kSourceSize, seed);
        WriteFile(dir / name, source);
        SplitJob job;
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
    ASSERT_TRUE(FileExists(dir / list));
    const Sha256ListRead read = ReadSha256List(dir / list);
    ASSERT_EQ(read.error, 0);
    EXPECT_TRUE(read.list.problems.empty());
    std::vector<std::string> names;
    for (const Sha256Entry& entry : read.list.entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"film.avi.ZDP", "film.avi.ZDP0", "film.avi.ZDP1",
                                               "film.avi.ZDP2", "film.avi"}));
    EXPECT_EQ(read.list.Find("film.avi")->digest, Sha256Of(source.data(), source.size()));
    EXPECT_EQ(CoreutilsCheck(dir, list, true), 0);

    // Without the source, a merge rebuilds it under the list's name.
    ASSERT_EQ(::unlink((dir / "film.avi").c_str()), 0);
    const MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(merged.sha256, Sha256Check::Verified);
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" + OwnText(own::Sha256Verified));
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
        ASSERT_EQ(::unlink((dir / name).c_str()), 0);
        EXPECT_EQ(Merge(pattern, true, name).sha256, Sha256Check::Verified);
        EXPECT_EQ(ReadFile(dir / name), source);
        EXPECT_EQ(CoreutilsCheck(dir, list, false), 0);
    }
}

// Part index's data with its check byte, as on the disk.
Bytes PartBytes(const std::string& pattern, int64_t index) {
    return ReadFile(PartPath(pattern, index));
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
        const std::string aside = dir / "aside";
        ASSERT_EQ(::rename(list.c_str(), aside.c_str()), 0);
        EXPECT_EQ(Merge(pattern, false, "").outcome, MergeOutcome::Succeeded)
            << "the check bytes alone see no fault";
        ASSERT_EQ(::rename(aside.c_str(), list.c_str()), 0);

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
    const std::string list = dir / "film.avi.ZDP.sha256";
    Bytes text = ReadFile(list);
    const std::string damage =
        "not a line\n"
        "zz" +
        std::string(62, '0') + "  film.avi.ZDP0\n" + std::string(64, 'a') + "  elsewhere/x\n";
    text.insert(text.end(), damage.begin(), damage.end());
    WriteFile(list, text);
    ::unlink((dir / "film.avi").c_str());

    const MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Succeeded);
    EXPECT_EQ(merged.sha256, Sha256Check::Verified);
    ASSERT_EQ(merged.sha256ListProblems.size(), 3u);
    EXPECT_EQ(merged.sha256ListProblems[0].line, 6);
    EXPECT_EQ(merged.sha256ListProblems[1].fault, ListLineFault::BadHex);
    EXPECT_EQ(merged.sha256ListProblems[2].fault, ListLineFault::OutsideFolder);
    // The end says that not every line could be used.
    EXPECT_EQ(host.LastMessage(), MessageText(msg::Success) + "\r" +
                                      OwnText(own::Sha256Verified) + "\r" +
                                      OwnTextWithPath(own::Sha256ListLinesIgnored, list));
    EXPECT_EQ(host.shown.back().type, DialogType::Information);

    // The command line names each on standard error, one line each.
    const CliRun info = RunCli(dir, {"info", "film.avi.ZDP"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("SHA-256 lines: all 4 parts; whole file: yes"), std::string::npos)
        << info.out;
    EXPECT_NE(info.err.find("line 6: the digest is not hexadecimal; ignored"), std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("line 7: the digest is not hexadecimal; ignored"), std::string::npos);
    EXPECT_NE(info.err.find("line 8: the name is not a file beside the list; ignored"),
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
        {"unreadable", MergeOutcome::Succeeded, EACCES, 0, {success + "\r" + unreadable},
         DialogType::Information},
        {"damaged lines", MergeOutcome::Succeeded, 0, 2, {success + "\r" + ignored},
         DialogType::Information},
        {"corrupted", MergeOutcome::Corrupted, 0, 1,
         {MessageText(msg::DoneButCorrupted) + "\r" + ignored}, DialogType::Warning},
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
        if (!end.empty())
            EXPECT_EQ(end.back().type, c.lastType);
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
    EXPECT_NE(info.err.find("line 6: names no file of the set; ignored"), std::string::npos)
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

TEST_F(Sha256Set, ReplacedFileStaysWhenTheWholeFileDigestDiffers) {
    const std::string pattern = Split("film.avi");
    // The parts are sound; only the whole file's line disagrees.
    const std::string list = dir / "film.avi.ZDP.sha256";
    Sha256ListRead read = ReadSha256List(list);
    for (Sha256Entry& entry : read.list.entries) {
        if (entry.name == "film.avi")
            entry.digest[0] ^= 1;
    }
    ASSERT_EQ(WriteSha256List(list, read.list.entries, ListReplace::Allowed), 0);
    const Bytes before = {'o', 'l', 'd'};
    WriteFile(dir / "film.avi", before);

    const MergeReport merged = Merge(pattern, true, "film.avi");
    EXPECT_EQ(merged.outcome, MergeOutcome::Corrupted);
    EXPECT_EQ(merged.sha256, Sha256Check::Differs);
    ASSERT_TRUE(merged.notReplaced.has_value());
    EXPECT_EQ(ReadFile(dir / "film.avi"), before);
    for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(host.Last(i), "Done") << i;
}

TEST_F(Sha256Set, SelectedPartsUpdateTheirLinesAndKeepTheOthers) {
    // A run of some parts alone has no whole-file line.
    std::string pattern = Split("film.avi", {false, true, false, true});
    ASSERT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    Sha256ListRead read = ReadSha256List(dir / "film.avi.ZDP.sha256");
    ASSERT_EQ(read.error, 0);
    ASSERT_EQ(read.list.entries.size(), 2u);
    EXPECT_EQ(read.list.entries[0].name, "film.avi.ZDP0");
    EXPECT_EQ(read.list.entries[1].name, "film.avi.ZDP2");

    // The other disk's run adds its lines; the whole file's needs a run of all.
    pattern = Split("film.avi", {true, false, true, false});
    read = ReadSha256List(dir / "film.avi.ZDP.sha256");
    EXPECT_EQ(read.list.entries.size(), 4u);
    EXPECT_EQ(read.list.Find("film.avi"), nullptr);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);

    // A run of all parts, all already there, completes it.
    Split("film.avi");
    EXPECT_EQ(splitReport.outcome, SplitOutcome::Succeeded);
    read = ReadSha256List(dir / "film.avi.ZDP.sha256");
    EXPECT_EQ(read.list.entries.size(), 5u);
    ASSERT_NE(read.list.Find("film.avi"), nullptr);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);

    // Rewriting one part keeps every line, the whole file's too.
    ASSERT_EQ(::unlink(PartPath(pattern, 2).c_str()), 0);
    Split("film.avi", {false, false, true, false});
    read = ReadSha256List(dir / "film.avi.ZDP.sha256");
    EXPECT_EQ(read.list.entries.size(), 5u);
    EXPECT_EQ(CoreutilsCheck(dir, "film.avi.ZDP.sha256", false), 0);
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
    const CliRun split = RunCli(dir, {"split", "film.avi", "-s", "2513", "-s", "2501", "-s", "2501",
                                      "-s", "Remaining", "--sha256"});
    EXPECT_EQ(split.status, 1) << split.err;
}

// Without check bytes the parts would go by kernel-side copies, which the
// hashing must not let them take. Large enough for many blocks of the real size.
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
    }
    const CliRun help = RunCli(dir, {"split", "--help"});
    EXPECT_NE(help.out.find("--sha256"), std::string::npos);
}

}  // namespace
}  // namespace zendril
