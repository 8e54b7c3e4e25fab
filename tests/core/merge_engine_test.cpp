#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>

#include "core/engine/merge_engine.h"
#include "core/engine/run_reporter.h"
#include "core/engine/set_recovery.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/integrity/par2_create.h"
#include "core/text/own_texts.h"
#include "merge_sets.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::ScriptedHost;
using testing::TempFolder;
using testing::WriteFile;

// A job for the set named by pattern, as the merge panel would start it.
MergeJob JobFor(const std::string& pattern, const std::string& destination) {
    MergeSource source = ReadMergeSource(pattern);
    MergeJob job;
    job.pattern = pattern;
    job.destination = destination;
    job.version = source.header.version;
    job.partCount = source.header.partCount;
    job.totalSize = source.header.totalSize;
    return job;
}

int64_t SizeOf(const std::string& path) {
    return FileSize64(path);
}

class Merge : public ::testing::Test {
  protected:
    MergeOutcome Run(const MergeJob& job, size_t block = 1000) {
        MergeEngine engine(host, events);
        engine.SetBlockSize(block);
        engine.SetFastCopy(fastCopy);
        const MergeReport report = engine.MergeParts(job);
        host.ShowEnd(report);
        return report.outcome;
    }
    void ExpectAllDone(int64_t count) {
        for (int64_t i = 0; i < count; ++i) EXPECT_EQ(host.Last(i), "Done") << "row " << i;
    }
    TempFolder dir;
    ScriptedHost host;
    MergeEvents events;
    bool fastCopy = true;
    const std::string out = dir / "out/merged.bin";
};

TEST_F(Merge, RoundTrips) {
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        bool verify;
        int version;
        size_t block;
        bool fast;
    } cases[] = {
        {"one part", {5000}, true, 2, 1000, true},
        {"many parts", {700, 700, 700, 700, 700, 700, 700, 700, 700, 321}, true, 2, 256, true},
        {"mixed sizes", {1, 4096, 3, 0, 2500, 77}, true, 2, 1000, true},
        {"no check bytes", {4096, 3 * 4096 + 5, 2048, 999}, false, 2, 1000, true},
        {"no check bytes, buffered", {3000, 1, 2048, 999}, false, 2, 1000, false},
        {"large blocks", {3 << 20, 1 << 20, 12345}, true, 2, MergeEngine::kBlockSize, true},
        {"version 1", {1500, 1500, 10}, false, 1, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        fastCopy = c.fast;
        size_t total = 0;
        for (size_t s : c.sizes) total += s;
        const Bytes source = RandomBytes(total, static_cast<uint32_t>(total));
        const std::string pattern =
            c.version == 1 ? testing::WriteSetV1(dir.Path(), "set", source, c.sizes)
                           : testing::WriteSetV2(dir.Path(), "set", source, c.sizes, c.verify);
        ::unlink(out.c_str());
        EXPECT_EQ(Run(JobFor(pattern, out), c.block), MergeOutcome::Succeeded);
        EXPECT_EQ(ReadFile(out), source);
        ExpectAllDone(static_cast<int64_t>(c.sizes.size()));
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.LastMessage(), "Operation was done successfully.");
        EXPECT_EQ(host.shown.back().type, DialogType::Information);
        EXPECT_TRUE(host.asked.empty());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            ::unlink(PartPath(pattern, static_cast<int64_t>(i)).c_str());
        }
    }
}

TEST_F(Merge, ProgressOfVersionTwoFollowsBytesAndOfVersionOneFollowsParts) {
    const Bytes source = RandomBytes(4000);
    std::string pattern =
        testing::WriteSetV2(dir.Path(), "two", source, {1000, 1000, 1000, 1000}, true);
    // Every pass takes a report interval on this clock, so that none of the
    // progress values is held back.
    host.step = kReportIntervalMs;
    ASSERT_EQ(Run(JobFor(pattern, out), 100), MergeOutcome::Succeeded);
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    EXPECT_GT(host.progress.size(), 10u);
    EXPECT_EQ(host.progress.back(), 100);

    // Version 1, and version 2 with a total of 0, move once per part and
    // never estimate the time left. (A total of 0 over parts with data does
    // not add up: that merge ends corrupted.)
    for (bool versionOne : {true, false}) {
        host = ScriptedHost();
        host.step = 700;
        pattern = versionOne
                      ? testing::WriteSetV1(dir.Path(), "one", source, {1000, 1000, 1000, 1000})
                      : testing::WriteSetV2(dir.Path(), "zero", source, {1000, 1000, 1000, 1000},
                                            true, 0);
        ::unlink(out.c_str());
        ASSERT_EQ(Run(JobFor(pattern, out), 100),
                  versionOne ? MergeOutcome::Succeeded : MergeOutcome::Corrupted);
        EXPECT_EQ(host.progress, (std::vector<int>{25, 50, 75, 100}));
        EXPECT_EQ(host.remaining, (std::vector<uint32_t>{0}));
        EXPECT_EQ(ReadFile(out), source);
    }
}

TEST_F(Merge, ShowsPartPercentagesAndTheTimeLeft) {
    host.step = 30;  // every pass takes a while on this clock
    const Bytes source = RandomBytes(200000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "x", source, {150000, 50000}, true);
    ASSERT_EQ(Run(JobFor(pattern, out), 1000), MergeOutcome::Succeeded);
    const auto& row0 = host.statuses[0];
    ASSERT_GT(row0.size(), 3u);
    EXPECT_EQ(row0.back(), "Done");
    for (size_t k = 0; k + 1 < row0.size(); ++k) {
        EXPECT_EQ(row0[k].back(), '%');
        if (k > 0) {
            EXPECT_NE(row0[k], row0[k - 1]);
        }
    }
    ASSERT_GT(host.remaining.size(), 1u);
    EXPECT_GT(host.remaining[1], 0u);
}

TEST_F(Merge, ChangedByteAndWrongTotalGiveTheCorruptedWarning) {
    const Bytes source = RandomBytes(3000);
    std::string pattern = testing::WriteSetV2(dir.Path(), "bad", source, {1000, 1000, 1000}, true);
    const std::string second = PartPath(pattern, 1);
    Bytes part = ReadFile(second);
    part[500] ^= 0x40;
    WriteFile(second, part);
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Corrupted);
    EXPECT_EQ(host.Last(0), "Done");
    EXPECT_EQ(host.Last(1), "Corrupted Part");
    EXPECT_EQ(host.Last(2), "Done");
    EXPECT_EQ(host.LastMessage(), "Operation was done, but the file is corrupted.");
    EXPECT_EQ(host.shown.back().type, DialogType::Warning);
    EXPECT_EQ(SizeOf(out), 3000);  // the suspect file stays

    // Sound check bytes, but the total the header records does not match
    // the data. A split records a total of 0 only for a file without data.
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        int64_t total;
        bool verify;
        MergeOutcome outcome;
    } cases[] = {
        {"one byte more", {1000, 1000, 1000}, 3001, true, MergeOutcome::Corrupted},
        {"0 over data", {1000, 1000, 1000}, 0, true, MergeOutcome::Corrupted},
        {"0 over data, no check bytes", {2000, 1000}, 0, false, MergeOutcome::Corrupted},
        {"0 over no data", {0, 0}, 0, true, MergeOutcome::Succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        size_t length = 0;
        for (size_t s : c.sizes) length += s;
        const Bytes data(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length));
        pattern = testing::WriteSetV2(dir.Path(), "total", data, c.sizes, c.verify, c.total);
        ::unlink((dir / "total.bin").c_str());
        EXPECT_EQ(Run(JobFor(pattern, dir / "total.bin")), c.outcome);
        ExpectAllDone(static_cast<int64_t>(c.sizes.size()));
        EXPECT_EQ(host.LastMessage(), c.outcome == MergeOutcome::Corrupted
                                          ? "Operation was done, but the file is corrupted."
                                          : "Operation was done successfully.");
        for (size_t i = 0; i < c.sizes.size(); ++i)
            ::unlink(PartPath(pattern, static_cast<int64_t>(i)).c_str());
    }
}

TEST_F(Merge, MissingPartPickedFromAnotherFolderAndLaterOnesFoundThere) {
    const Bytes source = RandomBytes(4000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "m", source, {1000, 1000, 1000, 1000}, true);
    ASSERT_EQ(::mkdir((dir / "disk2").c_str(), 0755), 0);
    ASSERT_EQ(std::rename(PartPath(pattern, 2).c_str(), (dir / "disk2/renamed.bin").c_str()), 0);
    ASSERT_EQ(std::rename(PartPath(pattern, 3).c_str(), (dir / "disk2/m.ZDP2").c_str()), 0);
    host.missingAnswers.push_back(dir / "disk2/renamed.bin");
    std::vector<std::string> used;
    events.partOpened = [&](int64_t, const std::string& path) { used.push_back(path); };

    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFile(out), source);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].first, dir / "m.ZDP1");
    EXPECT_EQ(host.asked[0].second, "ZDP1|*.ZDP1|All Files|*");
    EXPECT_EQ(host.folders, (std::vector<std::string>{dir / "disk2/"}));
    EXPECT_EQ(used, (std::vector<std::string>{dir / "m.ZDP", dir / "m.ZDP0",
                                              dir / "disk2/renamed.bin", dir / "disk2/m.ZDP2"}));
    ExpectAllDone(4);
}

TEST_F(Merge, DeclinedMissingPartPausesAndResumeRetriesIt) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "p", source, {1000, 1000, 1000}, true);
    const std::string third = PartPath(pattern, 2);
    const Bytes saved = ReadFile(third);
    ::unlink(third.c_str());
    host.onPause = [&] {
        EXPECT_EQ(host.Last(2), "Not Found");
        WriteFile(third, saved);  // the user puts the disk back, then Resume
        host.paused = false;
    };
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "\"" + third + "\" not found.");
    EXPECT_EQ(host.shown[0].type, DialogType::Error);
    EXPECT_EQ(host.shown[0].buttons, buttons::OK);
    EXPECT_EQ(host.Last(2), "Done");
    EXPECT_EQ(ReadFile(out), source);
}

TEST_F(Merge, PartFailuresBeforeCopyingPauseAndAreRetried) {
    const Bytes source = RandomBytes(3000);
    struct Case {
        const char* name;
        int row;
        std::function<void(const std::string& path)> spoil;
        std::string status;
        std::string dialog;  // "%s" stands for the part's path
    };
    int holder = -1;
    // Pipes, sockets and devices are never opened: reading one could wait
    // for ever.
    Case cases[] = {
        {"a socket", 1, [](const std::string& p) { ASSERT_TRUE(testing::MakeSocketFile(p)); },
         "Not a Regular File", "\"%s\" is not a regular file; a part must be one."},
        {"a fifo as the first part", 0,
         [&](const std::string& p) {
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
             holder = ::open(p.c_str(), O_RDWR | O_NONBLOCK);  // so that opening it does not wait
         },
         "Not a Regular File", "\"%s\" is not a regular file; a part must be one."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        const std::string pattern =
            testing::WriteSetV2(dir.Path(), "f", source, {1000, 1000, 1000}, true);
        const std::string path = PartPath(pattern, c.row);
        const MergeJob job = JobFor(pattern, out);
        ::unlink(out.c_str());
        const Bytes saved = ReadFile(path);
        ::unlink(path.c_str());
        c.spoil(path);
        host.onPause = [&] {
            EXPECT_EQ(host.Last(c.row), c.status);
            ::unlink(path.c_str());
            WriteFile(path, saved);
            host.paused = false;
        };
        EXPECT_EQ(Run(job), MergeOutcome::Succeeded);
        if (holder >= 0)
            ::close(holder);
        holder = -1;
        EXPECT_EQ(host.pauses, 1);
        std::string dialog = c.dialog;
        if (auto at = dialog.find("%s"); at != std::string::npos)
            dialog.replace(at, 2, path);
        EXPECT_EQ(host.shown[0].text, dialog);
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_EQ(ReadFile(out), source);
        ExpectAllDone(3);
    }
}

TEST_F(Merge, CancelWhilePausedBetweenPartsLeavesTheRows) {
    const Bytes source = RandomBytes(2000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "c", source, {1000, 1000}, true);
    ::unlink(PartPath(pattern, 1).c_str());
    // Nobody restores the part: the host confirms Cancel while paused.
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Canceled);
    EXPECT_EQ(host.Last(0), "Done");
    EXPECT_EQ(host.Last(1), "Not Found");
    EXPECT_EQ(host.shown.size(), 1u);  // only the not-found message
    EXPECT_EQ(SizeOf(out), 1000);
}

TEST_F(Merge, CancelInMidCopyLeavesThePartialDestination) {
    const Bytes source = RandomBytes(10000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "c", source, {5000, 5000}, true);
    host.onWait = [&](int wait) {
        if (wait == 9)
            host.cancel = true;  // row 1, second pass
    };
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Canceled);
    EXPECT_EQ(host.Last(0), "Done");
    EXPECT_EQ(host.Last(1), "Canceled");
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(SizeOf(out), 7000);
    const Bytes partial = ReadFile(out);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), source.begin()));
}

// A set of three parts of partData bytes each with recovery files for one
// lost part; its pattern.
std::string ProtectedSet(const TempFolder& folder, const std::string& name, size_t partData) {
    const std::string pattern = testing::WriteSetV2(folder.Path(), name, RandomBytes(3 * partData),
                                                    {partData, partData, partData}, true);
    par2::CreateOptions options;
    for (int64_t row = 0; row < 3; ++row) options.inputs.push_back(PartPath(pattern, row));
    options.folder = folder.Path();
    options.baseName = name + ".ZDP";
    EXPECT_EQ(par2::CreateRecoveryFiles(options).status, par2::CreateStatus::Done);
    return pattern;
}

// Lost parts are rebuilt from the recovery files before the merge starts: a
// cancel there ends it before anything is created, and the rebuild leaves no
// temporary beside the set, the first part's as any other's.
TEST_F(Merge, CancelDuringTheRepairBeforeTheStartCreatesNothing) {
    for (const int64_t lost : {0, 2}) {
        SCOPED_TRACE(lost);
        TempFolder folder;
        const std::string pattern = ProtectedSet(folder, "c", 1 << 20);
        const MergeJob job = JobFor(pattern, folder / "merged.bin");
        ASSERT_EQ(::unlink(PartPath(pattern, lost).c_str()), 0);
        const std::set<std::string> before = testing::FolderNames(folder.Path());

        ScriptedHost canceling;
        canceling.onWait = [&](int) { canceling.cancel = true; };
        const MergeReport report = MergeEngine(canceling).MergeParts(job);
        EXPECT_EQ(report.outcome, MergeOutcome::Canceled);
        EXPECT_TRUE(report.repairedRows.empty());
        EXPECT_TRUE(canceling.statuses.empty());
        EXPECT_TRUE(canceling.shown.empty());
        EXPECT_GE(canceling.waits, 1);
        EXPECT_EQ(testing::FolderNames(folder.Path()), before);
    }
}

// A merge that waits for a missing part tries the recovery files again when
// it goes on, with whatever lies beside the set by then: a part put back
// leaves few enough lost for the recovery data, and recovery files brought
// meanwhile are used, for a part still missing as for a damaged one met
// later. Nothing new beside the set asks again.
TEST_F(Merge, GoingOnAfterAMissingPartTriesTheRecoveryFilesAgain) {
    struct Case {
        const char* name;
        std::vector<int64_t> lost;
        int64_t damaged;    // a row whose data are changed, or -1
        bool recoveryAway;  // the recovery files lie elsewhere at the start
        // What the user does at each pause before Resume: put back parts
        // (their rows), bring the recovery files (-1), or nothing.
        std::vector<std::vector<int64_t>> atPauses;
        size_t asked;
        std::vector<int64_t> repaired;
    };
    const Case cases[] = {
        {"two parts lost, one put back", {1, 2}, -1, false, {{1}}, 1, {2}},
        {"two parts lost, Resume without a change, then one put back",
         {1, 2},
         -1,
         false,
         {{}, {1}},
         2,
         {2}},
        {"recovery files brought while the merge waits", {2}, -1, true, {{-1}}, 1, {2}},
        {"a part and the recovery files brought, a damaged part after it",
         {1},
         2,
         true,
         {{1, -1}},
         1,
         {2}},
    };
    constexpr size_t kData = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string pattern = ProtectedSet(folder, "w", kData);
        const Bytes source = RandomBytes(3 * kData);
        const MergeJob job = JobFor(pattern, folder / "merged.bin");
        std::map<int64_t, Bytes> saved;
        for (int64_t row : c.lost) {
            saved[row] = ReadFile(PartPath(pattern, row));
            ASSERT_EQ(::unlink(PartPath(pattern, row).c_str()), 0);
        }
        if (c.damaged >= 0) {
            saved[c.damaged] = ReadFile(PartPath(pattern, c.damaged));
            Bytes changed = saved[c.damaged];
            changed[100] ^= 0x5A;
            WriteFile(PartPath(pattern, c.damaged), changed);
        }
        const std::vector<std::string> recovery = RecoveryFilesOf(RecoveryPlaceOf(pattern));
        ASSERT_FALSE(recovery.empty());
        const std::string away = folder / "away";
        if (c.recoveryAway) {
            ASSERT_TRUE(MakeFolders(away));
            for (const std::string& file : recovery)
                ASSERT_EQ(::rename(file.c_str(), (away + "/" + FileNameOf(file)).c_str()), 0);
        }

        ScriptedHost waiting;
        size_t pause = 0;
        waiting.onPause = [&] {
            ASSERT_LT(pause, c.atPauses.size()) << "paused once more than the user acts";
            for (const int64_t act : c.atPauses[pause]) {
                if (act >= 0) {
                    WriteFile(PartPath(pattern, act), saved[act]);
                    continue;
                }
                for (const std::string& file : recovery)
                    ASSERT_EQ(::rename((away + "/" + FileNameOf(file)).c_str(), file.c_str()), 0);
            }
            ++pause;
            waiting.paused = false;
        };
        MergeEngine engine(waiting);
        engine.SetBlockSize(1000);
        const MergeReport report = engine.MergeParts(job);
        waiting.ShowEnd(report);
        EXPECT_EQ(report.outcome, MergeOutcome::Succeeded) << waiting.LastMessage();
        EXPECT_EQ(pause, c.atPauses.size());
        EXPECT_EQ(waiting.pauses, static_cast<int>(c.atPauses.size()));
        EXPECT_EQ(waiting.asked.size(), c.asked);
        for (const auto& [expected, filter] : waiting.asked)
            EXPECT_EQ(expected, PartPathAsNamed(pattern, c.lost.front()));
        EXPECT_EQ(report.repairedRows, c.repaired);
        EXPECT_EQ(report.repair, par2::RepairStatus::Repaired);
        for (int64_t row : c.repaired) {
            EXPECT_EQ(waiting.Last(row), "Repaired") << "row " << row;
            EXPECT_EQ(ReadFile(PartPath(pattern, row)), saved[row]) << "row " << row;
        }
        EXPECT_EQ(ReadFile(folder / "merged.bin"), source);
        EXPECT_NE(waiting.LastMessage().find(OwnTextWithPath(
                      own::RepairedParts, PartPathAsNamed(pattern, c.repaired.front()))),
                  std::string::npos)
            << waiting.LastMessage();
    }
}

// Recovery files brought while the merge waits that call a part damaged
// which is sound by its own evidence (two bytes moved by +1 and -1, the
// check byte fits) rebuild nothing; the merge that goes on once the lost
// part is back ends naming them, never as a success.
TEST_F(Merge, RecoveryFilesBroughtMeanwhileThatDisagreeEndTheRunAsAnError) {
    const std::string pattern = ProtectedSet(dir, "d", 3000);
    const std::string away = dir / "away";
    ASSERT_TRUE(MakeFolders(away));
    const std::vector<std::string> recovery = RecoveryFilesOf(RecoveryPlaceOf(pattern));
    ASSERT_FALSE(recovery.empty());
    for (const std::string& file : recovery)
        ASSERT_EQ(::rename(file.c_str(), (away + "/" + FileNameOf(file)).c_str()), 0);
    const Bytes second = ReadFile(PartPath(pattern, 1));
    ASSERT_EQ(::unlink(PartPath(pattern, 1).c_str()), 0);
    Bytes third = ReadFile(PartPath(pattern, 2));
    third[100] = static_cast<uint8_t>(third[100] + 1);
    third[101] = static_cast<uint8_t>(third[101] - 1);
    WriteFile(PartPath(pattern, 2), third);

    int pause = 0;
    host.onPause = [&] {
        if (pause++ == 0) {
            for (const std::string& file : recovery)
                ASSERT_EQ(::rename((away + "/" + FileNameOf(file)).c_str(), file.c_str()), 0);
        } else {
            WriteFile(PartPath(pattern, 1), second);
        }
        host.paused = false;
    };
    MergeEngine engine(host);
    const MergeReport report = engine.MergeParts(JobFor(pattern, dir / "merged.bin"));
    host.ShowEnd(report);
    EXPECT_EQ(report.outcome, MergeOutcome::Failed);
    EXPECT_EQ(pause, 2);
    EXPECT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(report.disagreeingRows, std::vector<int64_t>{2});
    EXPECT_TRUE(report.repairedRows.empty());
    EXPECT_EQ(ReadFile(PartPath(pattern, 2)), third);
    EXPECT_EQ(host.LastMessage(),
              ProblemText(Problem(ProblemKind::RecoveryDisagrees, PartPathAsNamed(pattern, 2))));
}

// A rebuild takes as long as reading the set: it shows its progress and the
// time left (the clock here moves 400 ms at every reading).
TEST_F(Merge, TheRebuildShowsItsProgressAndTimeLeft) {
    const std::string pattern = ProtectedSet(dir, "t", 2 << 20);
    ASSERT_EQ(::unlink(PartPath(pattern, 0).c_str()), 0);

    host.step = 400;
    const SetRepair repaired = RepairSetParts(pattern, &host);
    EXPECT_EQ(repaired.rows, std::vector<int64_t>{0});
    ASSERT_FALSE(host.progress.empty());
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    EXPECT_EQ(host.progress.back(), 100);
    // The estimate starts from nothing and is given once the pace is known.
    ASSERT_GE(host.remaining.size(), 2u);
    EXPECT_EQ(host.remaining.front(), 0u);
    EXPECT_GT(*std::max_element(host.remaining.begin(), host.remaining.end()), 0u);
    EXPECT_EQ(ReadFile(PartPath(pattern, 0)).size(), (size_t{2} << 20) + 13 + 1);
}

// While parts are rebuilt the host is told which, so that the window can
// say it (the rows still wait for the merge); once the rebuild is over the
// merge's own parts follow. A set with nothing lost says nothing of it.
TEST_F(Merge, TheRebuildIsAnnouncedWithThePartsItWrites) {
    struct Case {
        const char* name;
        std::vector<int64_t> lost;
        std::string phase;  // the log line of the rebuild's start, "" when none
    };
    for (const Case& c :
         {Case{"one middle part", {2}, "phase 2 p.ZDP1"},
          Case{"the first part", {0}, "phase 2 p.ZDP"}, Case{"nothing lost", {}, ""}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string pattern = ProtectedSet(folder, "p", 1 << 16);
        const MergeJob job = JobFor(pattern, folder / "merged.bin");
        for (int64_t row : c.lost) ASSERT_EQ(::unlink(PartPath(pattern, row).c_str()), 0);
        ScriptedHost merging;
        const MergeReport report = MergeEngine(merging).MergeParts(job);
        merging.ShowEnd(report);
        std::string logText;
        for (const std::string& e : merging.log) logText += e + "\n";
        EXPECT_EQ(report.outcome, MergeOutcome::Succeeded) << logText;
        const auto at = std::find(merging.log.begin(), merging.log.end(), c.phase);
        if (c.phase.empty()) {
            EXPECT_EQ(std::count_if(merging.log.begin(), merging.log.end(),
                                    [](const std::string& e) { return e.starts_with("phase"); }),
                      0);
            EXPECT_EQ(merging.LastMessage(), MessageText(msg::Success));
            continue;
        }
        ASSERT_NE(at, merging.log.end());
        // Before any row of the merge, and the parts' phase right after it.
        EXPECT_TRUE(std::none_of(merging.log.begin(), at,
                                 [](const std::string& e) { return e.starts_with("row"); }));
        ASSERT_NE(at + 1, merging.log.end());
        EXPECT_EQ(*(at + 1), "phase 0");
        // The end names the parts written back into the set.
        std::vector<std::string> names;
        for (int64_t row : c.lost) names.push_back(PartPathAsNamed(pattern, row));
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
        EXPECT_EQ(merging.LastMessage(),
                  MessageText(msg::Success) + "\r" + OwnTextWithPath(own::RepairedParts, joined));
    }
}

TEST_F(Merge, ReplaceQuestion) {
    const Bytes source = RandomBytes(1500);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "r", source, {1500}, true);
    ASSERT_TRUE(MakeFolders(dir / "out"));
    WriteFile(out, Bytes{1, 2, 3});

    host.answers = {result::No};
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::NotStarted);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "\"" + out + "\" already exists.\rDo you want to replace it?");
    EXPECT_EQ(host.shown[0].type, DialogType::Warning);
    EXPECT_EQ(host.shown[0].buttons, buttons::YesNo);
    EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(host.remaining.size(), 0u);  // the run never started

    host = ScriptedHost();
    host.answers = {result::Yes};
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFile(out), source);
}

TEST_F(Merge, DestinationThatIsAPartIsRefusedBeforeAnythingIsTouched) {
    const Bytes source = RandomBytes(2000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "d", source, {1000, 1000}, true);
    const std::string second = PartPath(pattern, 1);
    const Bytes before = ReadFile(second);
    ASSERT_EQ(::link(second.c_str(), (dir / "hardlink").c_str()), 0);
    ASSERT_EQ(::symlink(second.c_str(), (dir / "symlink").c_str()), 0);
    for (const std::string& dest :
         {second, dir / "hardlink", dir / "symlink", dir.Path() + "/./d.ZDP0"}) {
        SCOPED_TRACE(dest);
        host = ScriptedHost();
        host.answers = {result::Yes, result::Yes};
        EXPECT_EQ(Run(JobFor(pattern, dest)), MergeOutcome::NotStarted);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text,
                  "\"" + dest + "\" is one of the parts being merged; choose another destination.");
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_EQ(ReadFile(second), before);
    }

    // The part the user picks for a missing one may not be the destination
    // either: it is refused like a part that cannot be opened.
    host = ScriptedHost();
    ::unlink(second.c_str());
    host.missingAnswers.push_back(out);
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Canceled);
    EXPECT_EQ(host.Last(1), "File Open Error (16)");
    EXPECT_EQ(SizeOf(out), 1000);
}

TEST_F(Merge, BareDestinationLiesBesideTheFirstPart) {
    const Bytes source = RandomBytes(1000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "b", source, {600, 400}, false);
    MergeJob job = JobFor(pattern, "plain.bin");
    EXPECT_EQ(MergeEngine::DestinationPath(job), dir / "plain.bin");
    EXPECT_EQ(Run(job), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFile(dir / "plain.bin"), source);
}

TEST_F(Merge, DestinationThatCannotBeCreated) {
    const std::string pattern = testing::WriteSetV2(dir.Path(), "e", RandomBytes(100), {100}, true);
    WriteFile(dir / "file", Bytes{1});
    const std::string dest = dir / "file/sub/out.bin";  // a file stands where a folder must be
    EXPECT_EQ(Run(JobFor(pattern, dest)), MergeOutcome::NotStarted);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Could not create file \"" + dest + "\".\rError Code: 20");
    EXPECT_TRUE(host.statuses.empty());
}

TEST_F(Merge, WriteErrorEndsTheMergeWithFailedAfterTheDialog) {
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "w", RandomBytes(3000), {3000}, false);
    host.answers = {result::Yes};  // /dev/full exists
    EXPECT_EQ(Run(JobFor(pattern, "/dev/full")), MergeOutcome::Failed);
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[host.log.size() - 2],
              "dialog: An error occurred while writing data to file.\rError Code: 28");
    EXPECT_EQ(host.log.back(), "row 0: Failed");
}

TEST_F(Merge, ReadErrorIsReportedAtOnce) {
    const Bytes source = RandomBytes(2000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "re", source, {1000, 1000}, false);
    ::unlink(PartPath(pattern, 1).c_str());
    host.missingAnswers.push_back(dir.Path());  // a folder opens, but cannot be read
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Failed);
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[host.log.size() - 2], "row 1: File Read Error (21)");
    EXPECT_EQ(host.log.back(), "dialog: An error occurred while reading file.\rError Code: 21");
    EXPECT_EQ(SizeOf(out), 1000);
}

// A part that stops delivering data after its size was taken: every pass
// reads nothing.
class ShrinkingPart : public Merge {
  protected:
    void SetUp() override {
        source = RandomBytes(6000);
        pattern = testing::WriteSetV2(dir.Path(), "t", source, {3000, 3000}, true);
        second = PartPath(pattern, 1);
        saved = ReadFile(second);
        host.step = 400;
    }
    void Truncate() { ASSERT_EQ(::truncate(second.c_str(), 1000), 0); }
    void Restore() { WriteFile(second, saved); }
    Bytes source, saved;
    std::string pattern, second;
};

TEST_F(ShrinkingPart, NothingReadForFiveSecondsEndsTheMerge) {
    host.onWait = [&](int wait) {
        if (wait == 6)
            Truncate();  // after row 1's first pass
    };
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Failed);
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[host.log.size() - 2], "row 1: File Read Timeout (0)");
    EXPECT_EQ(host.log.back(), "dialog: File read timeout.\rError Code: 0");
    EXPECT_EQ(SizeOf(out), 4000);
}

TEST_F(ShrinkingPart, DataArrivingRestartsTheTimeOutClock) {
    // Two stalls of about four seconds each: more than 5000 ms of empty reads
    // in all, but never 5000 ms in a row.
    int stalledAt = 0;
    host.onWait = [&](int wait) {
        if (wait == 6 || wait == 6 + 5) {
            Truncate();
            stalledAt = wait;
        } else if (stalledAt && wait == stalledAt + 4) {
            Restore();
        }
    };
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFile(out), source);
}

TEST_F(Merge, PartsWithoutDataMergeAtOnce) {
    const Bytes source = RandomBytes(80);
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        bool verify;
    } cases[] = {
        {"header and check byte only", {0, 50, 0, 30}, true},
        {"header only", {0, 80}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        host.step = 1000;
        const std::string pattern = testing::WriteSetV2(dir.Path(), "z", source, c.sizes, c.verify);
        ::unlink(out.c_str());
        EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
        EXPECT_EQ(ReadFile(out), source);
        ExpectAllDone(static_cast<int64_t>(c.sizes.size()));
    }
}

TEST_F(Merge, PartsTooShortForTheirCheckByteAreCorrupted) {
    const Bytes source = RandomBytes(100);
    std::string pattern = testing::WriteSetV2(dir.Path(), "s", source, {50, 50, 0}, true);
    WriteFile(PartPath(pattern, 2), Bytes{});
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Corrupted);
    EXPECT_EQ(host.Last(2), "Corrupted Part");
    EXPECT_EQ(host.LastMessage(), "Operation was done, but the file is corrupted.");

    // A first part that ends right after its verify flag.
    host = ScriptedHost();
    pattern = testing::WriteSetV2(dir.Path(), "h", source, {0, 100}, true);
    Bytes first = ReadFile(PartPath(pattern, 0));
    first.resize(13);
    WriteFile(PartPath(pattern, 0), first);
    EXPECT_EQ(Run(JobFor(pattern, dir / "h.bin")), MergeOutcome::Corrupted);
    EXPECT_EQ(host.Last(0), "Corrupted Part");
    EXPECT_EQ(host.Last(1), "Done");
}

TEST_F(Merge, VerifyingWritesNothing) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "v", source, {1000, 1000, 1000}, true);
    MergeJob job = JobFor(pattern, "");
    job.writeDestination = false;
    EXPECT_EQ(Run(job), MergeOutcome::Succeeded);
    ExpectAllDone(3);
    EXPECT_EQ(host.LastMessage(), "Operation was done successfully.");
    EXPECT_FALSE(FileExists(dir / "v"));
}

TEST_F(Merge, FourGibibyteTotalIsCheckedWithSixtyFourBitSums) {
    // A sparse middle part carries nearly all of a 0x1_0000_0000-byte file.
    // Verifying reads every byte and checks the sizes against the header
    // without writing 4 GiB; the writing path is the one the round trips use.
    const int64_t total = int64_t{1} << 32;
    const Bytes head = RandomBytes(100, 7), tail = RandomBytes(100, 8);
    std::string pattern = testing::WriteSetV2(dir.Path(), "big", head, {100}, false, total);
    Bytes first = ReadFile(PartPath(pattern, 0));
    first[1] = 3;  // three parts
    WriteFile(PartPath(pattern, 0), first);
    const std::string middle = PartPath(pattern, 1);
    WriteFile(middle, Bytes{0xAB});
    ASSERT_EQ(::truncate(middle.c_str(), total - 200), 0);
    WriteFile(PartPath(pattern, 2), tail);

    MergeJob job = JobFor(pattern, "");
    job.writeDestination = false;
    EXPECT_EQ(job.totalSize, total);
    EXPECT_EQ(Run(job, MergeEngine::kBlockSize), MergeOutcome::Succeeded);
    EXPECT_EQ(host.progress.back(), 100);
    ExpectAllDone(3);

    // The same header over parts that hold only 200 bytes: a total cut to
    // 32 bits would read as 0 (unknown) and pass.
    host = ScriptedHost();
    ::unlink(middle.c_str());
    WriteFile(middle, Bytes{});
    EXPECT_EQ(Run(job), MergeOutcome::Corrupted);
    ExpectAllDone(3);
    EXPECT_EQ(host.progress, (std::vector<int>{}));  // 213 of 4 GiB is 0 %
}

// The first part of a version 2 set must hold the 13 header bytes: one cut
// off inside them is said as such, and nothing is created.
TEST_F(Merge, FirstPartCutOffInsideItsHeaderCreatesNothing) {
    const Bytes source = RandomBytes(2000);
    struct Case {
        const char* name;
        size_t keep;  // bytes of the first part left
        bool writeDestination;
    } cases[] = {
        {"12 bytes, merge", 12, true},
        {"12 bytes, verify", 12, false},
        {"4 bytes, merge", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        const std::string pattern =
            testing::WriteSetV2(dir.Path(), "cut", source, {1000, 1000}, true);
        MergeJob job = JobFor(pattern, out);  // read while the header was whole
        job.writeDestination = c.writeDestination;
        Bytes first = ReadFile(PartPath(pattern, 0));
        first.resize(c.keep);
        WriteFile(PartPath(pattern, 0), first);
        EXPECT_EQ(Run(job), MergeOutcome::NotStarted);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, "\"" + PartPath(pattern, 0) +
                                          "\" is too short to be the first part of a set: its "
                                          "header is incomplete.");
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_FALSE(FileExists(out));
        EXPECT_TRUE(host.statuses.empty());
    }

    // Picked for a missing first part during the merge: the merge pauses on
    // it like on any part that cannot be used, and goes on with a whole one.
    host = ScriptedHost();
    const std::string pattern = testing::WriteSetV2(dir.Path(), "late", source, {1000, 1000}, true);
    const MergeJob job = JobFor(pattern, out);
    const Bytes first = ReadFile(PartPath(pattern, 0));
    ::unlink(PartPath(pattern, 0).c_str());
    WriteFile(dir / "short", Bytes(first.begin(), first.begin() + 12));
    WriteFile(dir / "whole", first);
    host.missingAnswers = {dir / "short", dir / "whole"};
    host.onPause = [&] { host.paused = false; };
    EXPECT_EQ(Run(job), MergeOutcome::Succeeded);
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.shown[0].text, "\"" + dir / "short" +
                                      "\" is too short to be the first part of a set: its "
                                      "header is incomplete.");
    EXPECT_EQ(ReadFile(out), source);
}

// Entries of folder other than the ones named: a hidden file left behind by
// a merge would show here.
std::vector<std::string> OtherEntries(const std::string& folder,
                                      const std::vector<std::string>& known) {
    std::vector<std::string> others;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." &&
                std::find(known.begin(), known.end(), name) == known.end())
                others.push_back(name);
        }
        ::closedir(d);
    }
    return others;
}

// An existing file the user agreed to replace is replaced only by a complete
// and sound merge; whatever else ends the merge leaves it as it was.
TEST_F(Merge, ReplacedFileIsKeptUnlessTheMergeIsSound) {
    const Bytes source = RandomBytes(3000);
    const Bytes old = {'o', 'l', 'd'};
    const std::string notReplaced = "\"" + out +
                                    "\" was not replaced; it is as it was before "
                                    "the merge.";
    struct Case {
        const char* name;
        std::function<void(const std::string& pattern)> spoil;
        MergeOutcome outcome;
    } cases[] = {
        {"sound", [](const std::string&) {}, MergeOutcome::Succeeded},
        {"missing middle part", [](const std::string& p) { ::unlink(PartPath(p, 1).c_str()); },
         MergeOutcome::Canceled},
        {"12-byte first part",
         [](const std::string& p) {
             Bytes first = ReadFile(PartPath(p, 0));
             first.resize(12);
             WriteFile(PartPath(p, 0), first);
         },
         MergeOutcome::NotStarted},
        {"part that cannot be opened (a socket)",
         [](const std::string& p) {
             ::unlink(PartPath(p, 2).c_str());
             ASSERT_TRUE(testing::MakeSocketFile(PartPath(p, 2)));
         },
         MergeOutcome::Canceled},
        {"part that cannot be read (a folder picked for it)",
         [&](const std::string& p) {
             ::unlink(PartPath(p, 1).c_str());
             host.missingAnswers.push_back(dir / "out");
         },
         MergeOutcome::Failed},
        {"changed byte",
         [](const std::string& p) {
             Bytes part = ReadFile(PartPath(p, 1));
             part[7] ^= 1;
             WriteFile(PartPath(p, 1), part);
         },
         MergeOutcome::Corrupted},
        {"canceled in mid-copy",
         [&](const std::string&) {
             host.onWait = [&](int wait) {
                 if (wait == 4)
                     host.cancel = true;
             };
         },
         MergeOutcome::Canceled},
    };
    ASSERT_TRUE(MakeFolders(dir / "out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        host.answers = {result::Yes};
        const std::string pattern =
            testing::WriteSetV2(dir.Path(), "r", source, {1000, 1000, 1000}, true);
        WriteFile(out, old);
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        const MergeJob job = JobFor(pattern, out);
        c.spoil(pattern);
        EXPECT_EQ(Run(job, 500), c.outcome);
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(OtherEntries(dir / "out", {"merged.bin"}), std::vector<std::string>{});
        if (c.outcome == MergeOutcome::Succeeded) {
            EXPECT_EQ(ReadFile(out), source);
            EXPECT_EQ(host.LastMessage(), "Operation was done successfully.");
            continue;
        }
        EXPECT_EQ(ReadFile(out), old);
        if (c.outcome != MergeOutcome::NotStarted) {
            EXPECT_EQ(host.LastMessage(), notReplaced);
            EXPECT_EQ(host.shown.back().type, DialogType::Warning);
        }
        for (int64_t i = 0; i < 3; ++i) ::unlink(PartPath(pattern, i).c_str());
    }

    // A new destination is still kept as far as it was written.
    host = ScriptedHost();
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "n", source, {1000, 1000, 1000}, true);
    ::unlink(PartPath(pattern, 2).c_str());
    EXPECT_EQ(Run(JobFor(pattern, dir / "new.bin")), MergeOutcome::Canceled);
    EXPECT_EQ(SizeOf(dir / "new.bin"), 2000);
    for (const testing::ShownMessage& m : host.shown) {
        EXPECT_EQ(m.text.find("was not replaced"), std::string::npos);
    }
}

}  // namespace
}  // namespace zendril

namespace zendril {
namespace {

// One file under two part names would be merged twice and pass as sound:
// the set is refused, both names said, before anything is created.
TEST_F(Merge, TwoPartNamesOfOneFileAreRefused) {
    const Bytes source = RandomBytes(3000);
    struct Case {
        const char* name;
        int64_t first, second;  // second becomes first's file
        bool symbolic;
    } cases[] = {
        {"symbolic link ZDP1 -> ZDP0", 0, 2, true},
        {"hard link ZDP1 = ZDP0", 0, 2, false},
        {"hard link ZDP1 = ZDP", 0, 1, false},
        {"symbolic link ZDP0 -> ZDP1", 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = ScriptedHost();
        const std::string pattern =
            testing::WriteSetV2(dir.Path(), "s", source, {1000, 1000, 1000}, false);
        const std::string a = PartPath(pattern, c.first), b = PartPath(pattern, c.second);
        ::unlink(b.c_str());
        ASSERT_EQ(
            c.symbolic ? ::symlink(FileNameOf(a).c_str(), b.c_str()) : ::link(a.c_str(), b.c_str()),
            0);
        for (bool write : {true, false}) {
            host = ScriptedHost();
            MergeJob job = JobFor(pattern, out);
            job.writeDestination = write;
            EXPECT_EQ(Run(job), MergeOutcome::NotStarted);
            const std::string lower = c.first < c.second ? a : b;
            const std::string higher = c.first < c.second ? b : a;
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].text, "\"" + lower + "\" and \"" + higher +
                                              "\" are the same file; every part of a set must "
                                              "be a file of its own.");
            EXPECT_EQ(host.shown[0].type, DialogType::Error);
            EXPECT_TRUE(host.statuses.empty());
            EXPECT_FALSE(FileExists(out));
        }
        for (int64_t i = 0; i < 3; ++i) ::unlink(PartPath(pattern, i).c_str());
    }

    // A part picked for a missing one that is another part's file: the merge
    // pauses on it like on a part that cannot be used.
    host = ScriptedHost();
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "p", source, {1000, 1000, 1000}, false);
    const Bytes third = ReadFile(PartPath(pattern, 2));
    ::unlink(PartPath(pattern, 2).c_str());
    ASSERT_EQ(::link(PartPath(pattern, 1).c_str(), (dir / "copy").c_str()), 0);
    WriteFile(dir / "third", third);
    host.missingAnswers = {dir / "copy", dir / "third"};
    host.onPause = [&] { host.paused = false; };
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::Succeeded);
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.shown[0].text, "\"" + PartPath(pattern, 1) + "\" and \"" + dir / "copy" +
                                      "\" are the same file; every part of a set must be a file "
                                      "of its own.");
    EXPECT_EQ(ReadFile(out), source);
}

// A header total near 2^63 is no set's: reading it says so, and a merge
// given it anyway ends as corrupted without overflowing its sums.
TEST_F(Merge, TotalsNearTheSixtyFourBitLimitAreCorrupted) {
    const Bytes source = RandomBytes(2000);
    for (const int64_t total : {INT64_MAX, INT64_MAX - kHeaderSizeV2, INT64_MAX - kHeaderSizeV2 - 1,
                                INT64_MIN, int64_t{-1}}) {
        SCOPED_TRACE(total);
        for (bool verify : {true, false}) {
            host = ScriptedHost();
            const std::string pattern =
                testing::WriteSetV2(dir.Path(), "t", source, {1000, 1000}, verify, total);
            const MergeSource read = ReadMergeSource(pattern);
            EXPECT_FALSE(read.valid);
            EXPECT_EQ(read.label, "Newer or Invalid file");
            MergeJob job = JobFor(pattern, out);
            job.version = 2;
            job.partCount = 2;
            job.totalSize = total;
            ::unlink(out.c_str());
            EXPECT_EQ(Run(job, 300), MergeOutcome::Corrupted);
            EXPECT_EQ(host.LastMessage(), "Operation was done, but the file is corrupted.");
        }
    }
    // The largest total a set can have still reads as a size.
    const std::string pattern = testing::WriteSetV2(dir.Path(), "m", source, {1000, 1000}, true,
                                                    INT64_MAX - kHeaderSizeV2 - 2);
    EXPECT_TRUE(ReadMergeSource(pattern).valid);
}

// A destination that is no regular file is refused before anything waits on
// it; a character device takes the merge.
TEST_F(Merge, DestinationsThatAreNotRegularFiles) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "n", source, {1500, 1500}, true);
    const std::string fifo = dir / "fifo", socket = dir / "socket";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(testing::MakeSocketFile(socket));
    for (const std::string& dest : {fifo, socket}) {
        SCOPED_TRACE(dest);
        host = ScriptedHost();
        host.answers = {result::Yes};
        EXPECT_EQ(Run(JobFor(pattern, dest)), MergeOutcome::NotStarted);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, "\"" + dest +
                                          "\" is not a regular file (a pipe, socket or block "
                                          "device); the merged file must be written to a regular "
                                          "file.");
        EXPECT_TRUE(host.statuses.empty());
    }
    host = ScriptedHost();
    host.answers = {result::Yes};
    EXPECT_EQ(Run(JobFor(pattern, "/dev/null")), MergeOutcome::Succeeded);
    ExpectAllDone(2);
}

// Of two merges that both found a new destination's name free, only one may
// write it: a name taken meanwhile, by a file or by a symbolic link leading
// anywhere, is never written through.
TEST_F(Merge, NewDestinationIsCreatedOnlyWhileItsNameIsFree) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "x", source, {1500, 1500}, true);
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_EQ(Run(JobFor(pattern, dir / "dangling")), MergeOutcome::NotStarted);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "\"" + dir / "dangling" + "\" already exists.");
    EXPECT_EQ(host.shown[0].type, DialogType::Error);
    EXPECT_FALSE(FileExists(dir / "elsewhere"));
}

// A folder given as the destination ("dir/") takes the name the file had
// when it was split; nothing else is created.
TEST_F(Merge, DestinationEndingInASlashIsAFolder) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "film.avi", source, {1500, 1500}, true);
    for (const std::string& folder : {dir / "new/", dir / "new/deeper/"}) {
        SCOPED_TRACE(folder);
        host = ScriptedHost();
        const MergeJob job = JobFor(pattern, folder);
        EXPECT_EQ(MergeEngine::DestinationPath(job), folder + "film.avi");
        EXPECT_EQ(Run(job), MergeOutcome::Succeeded);
        EXPECT_EQ(ReadFile(folder + "film.avi"), source);
    }
}

// Replacing a file with a version 1 set, which carries nothing to verify it
// by, says so in the question that asks for it.
TEST_F(Merge, OldSetOverAnExistingFileSaysItCannotBeVerified) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern = testing::WriteSetV1(dir.Path(), "old", source, {1500, 1500});
    ASSERT_TRUE(MakeFolders(dir / "out"));
    WriteFile(out, Bytes{1, 2, 3});
    host.answers = {result::No};
    EXPECT_EQ(Run(JobFor(pattern, out)), MergeOutcome::NotStarted);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "\"" + PartPath(pattern, 0) +
                                      "\" belongs to a set of the old kind (version 1): it has no "
                                      "check bytes and no total size, so the merged file cannot "
                                      "be verified.\r\"" +
                                      out + "\" already exists.\rDo you want to replace it?");
    EXPECT_EQ(host.shown[0].buttons, buttons::YesNo);
    EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));

    // A version 2 set asks the plain question.
    host = ScriptedHost();
    const std::string v2 = testing::WriteSetV2(dir.Path(), "new", source, {1500, 1500}, true);
    EXPECT_EQ(Run(JobFor(v2, out)), MergeOutcome::NotStarted);
    EXPECT_EQ(host.shown[0].text, "\"" + out + "\" already exists.\rDo you want to replace it?");
}

// Another user's symbolic link as the destination is not followed; our own
// (or root's) leads to the file that is replaced, and stays a link.
TEST_F(Merge, SymbolicLinkOfAnotherUserIsNotFollowed) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern = testing::WriteSetV2(dir.Path(), "l", source, {1500, 1500}, true);
    WriteFile(dir / "target", Bytes{7});
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "link").c_str(), 65534, 65534), 0);
    host.answers = {result::Yes};
    EXPECT_EQ(Run(JobFor(pattern, dir / "link")), MergeOutcome::NotStarted);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "\"" + dir / "link" +
                                      "\" is a symbolic link of another user; it is not "
                                      "followed. Remove it or choose another name.");
    EXPECT_EQ(ReadFile(dir / "target"), Bytes{7});

    host = ScriptedHost();
    host.answers = {result::Yes};
    ASSERT_EQ(::lchown((dir / "link").c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(Run(JobFor(pattern, dir / "link")), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFile(dir / "target"), source);
    struct stat st;
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A replacing merge killed at any moment leaves the old file and nothing
// beside it: the new file has no name until it is complete.
TEST_F(Merge, KilledReplacingMergeLeavesNothingBesideTheOldFile) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "k", source, {1000, 1000, 1000}, true);
    ASSERT_TRUE(MakeFolders(dir / "out"));
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(out, old);
    int reached[2], never[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(never), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The merge says it is under way (its first part percentage), then
        // waits where a kill finds it with its new file half written.
        host.answers = {result::Yes};
        host.onWait = [&](int) {
            if (!host.statuses.empty()) {
                char byte = 1;
                (void)!::write(reached[1], &byte, 1);
                (void)!::read(never[0], &byte, 1);
            }
        };
        Run(JobFor(pattern, out), 500);
        ::_exit(0);
    }
    ::close(reached[1]);
    char byte = 0;
    ASSERT_EQ(::read(reached[0], &byte, 1), 1);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(reached[0]);
    ::close(never[0]);
    ::close(never[1]);
    EXPECT_EQ(OtherEntries(dir / "out", {"merged.bin"}), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(out), old);
}

// Where the file system has no unnamed files the new file takes a hidden
// name at once; a sound merge still replaces the old file with nothing left.
TEST_F(Merge, ReplacingWithAHiddenNameWhereUnnamedFilesAreMissing) {
    const Bytes source = RandomBytes(3000);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "h", source, {1000, 1000, 1000}, true);
    ASSERT_TRUE(MakeFolders(dir / "out"));
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        host = ScriptedHost();
        host.answers = {result::Yes};
        WriteFile(out, Bytes{'o', 'l', 'd'});
        if (!sound)
            host.onWait = [&](int wait) { host.cancel = wait == 3; };
        MergeEngine engine(host, events);
        engine.SetBlockSize(500);
        engine.SetUnnamedTemporary(false);
        const MergeReport report = engine.MergeParts(JobFor(pattern, out));
        host.ShowEnd(report);
        EXPECT_EQ(report.outcome, sound ? MergeOutcome::Succeeded : MergeOutcome::Canceled);
        EXPECT_EQ(ReadFile(out), sound ? source : (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(OtherEntries(dir / "out", {"merged.bin"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zendril
