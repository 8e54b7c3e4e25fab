// What a repair and the writing of recovery files may leave on the disk: a
// rebuilt part is a new file of this user, stands under its own name (never
// reached through a link) and takes no name that appeared meanwhile; what the
// caller keeps is not rebuilt; too many lost slices for the memory are
// refused before any arithmetic, and the arithmetic stops when asked; a run
// killed at any point leaves the folder as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "core/fs/file.h"
#include "core/fs/replacement.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_repair.h"
#include "par2_sets.h"
#include "test_files.h"

namespace zendril::par2 {
namespace {

using test::Apply;
using test::Create;
using test::Damage;
using test::kTinyMemory;
using test::PartName;
using test::RecoveryFiles;
using test::TestSet;
using test::WriteSet;
using testing::Bytes;
using testing::FolderNames;
using testing::ReadFile;
using testing::TempFolder;
using testing::UnnamedFileWritten;
using testing::WriteFile;
using Kind = RecoveryAmount::Kind;
using Progress = std::function<bool(uint64_t, uint64_t)>;

// Every file in folder with its bytes: what a run must leave as it found.
std::map<std::string, Bytes> Snapshot(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : FolderNames(folder)) files[name] = ReadFile(folder + "/" + name);
    return files;
}

// The permission bits a file made now by this process gets.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The index of the part named `name` in the report, which is in set order.
size_t RowOf(const SetReport& report, const std::string& name) {
    for (size_t i = 0; i < report.files.size(); ++i) {
        if (report.files[i].name == name)
            return i;
    }
    ADD_FAILURE() << name << " is not in the report";
    return report.files.size();
}

// --- a rebuilt part is a new file -------------------------------------------

struct ModeCase {
    const char* name;
    Damage::Kind damage;
    mode_t before;  // the damaged part's bits before the repair
};

const ModeCase kModeCases[] = {
    {"SetUserIdPartOfAnotherUser", Damage::Flip, 04755},
    {"SetGroupIdPart", Damage::Flip, 02775},
    {"ReadOnlyPart", Damage::CutTo, 0400},
    {"LostPart", Damage::Delete, 0},
};

class Par2RepairedMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Par2RepairedMode, IsANewFileOfThisUser) {
    const ModeCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 1}).status, CreateStatus::Done);
    Apply(set, {c.damage, 1, 100});
    if (c.before != 0) {
        // Root (as in CI) gives the part to nobody as well; a plain user
        // cannot, and the bits are the point.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(set.paths[1].c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(set.paths[1].c_str(), c.before), 0);
    }

    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    ASSERT_EQ(result.status, RepairStatus::Repaired);
    struct stat info {};
    ASSERT_EQ(::lstat(set.paths[1].c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, NewFileMode());
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, ::getegid());
    EXPECT_EQ(ReadFile(set.paths[1]), set.contents[1]);
}

INSTANTIATE_TEST_SUITE_P(Parts, Par2RepairedMode, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- links are never followed -------------------------------------------------

TEST(Par2RepairLinks, ALinkedPartIsReplacedByTheRebuildAndItsTargetLeftAlone) {
    TempFolder folder;
    TempFolder outside;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 1}).status, CreateStatus::Done);
    // The part's name leads to a file elsewhere whose bytes are damaged.
    Bytes elsewhere = set.contents[2];
    elsewhere[5] ^= 0x01;
    const std::string target = outside / "precious";
    WriteFile(target, elsewhere);
    ASSERT_EQ(::unlink(set.paths[2].c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), set.paths[2].c_str()), 0);

    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    ASSERT_EQ(result.status, RepairStatus::Repaired);
    EXPECT_EQ(result.report.files[RowOf(result.report, PartName(2))].state, FileState::Repaired);
    struct stat info {};
    ASSERT_EQ(::lstat(set.paths[2].c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFile(set.paths[2]), set.contents[2]);
    EXPECT_EQ(ReadFile(target), elsewhere);
    EXPECT_EQ(FolderNames(outside.Path()), std::set<std::string>{"precious"});
}

TEST(Par2RepairLinks, ALinkLeadingNowhereWhereAPartIsLostStays) {
    TempFolder folder;
    TempFolder outside;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 1}).status, CreateStatus::Done);
    // Following the link would create a file where it leads.
    const std::string target = outside / "made-through-the-link";
    ASSERT_EQ(::unlink(set.paths[0].c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), set.paths[0].c_str()), 0);
    const std::set<std::string> before = FolderNames(folder.Path());

    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    EXPECT_EQ(result.status, RepairStatus::WriteFailed);
    EXPECT_EQ(result.error, EEXIST);
    EXPECT_EQ(result.path, set.paths[0]);
    struct stat info {};
    ASSERT_EQ(::lstat(set.paths[0].c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(FolderNames(outside.Path()).empty());
    EXPECT_EQ(FolderNames(folder.Path()), before);
}

// --- a name taken meanwhile ---------------------------------------------------

struct AppearsCase {
    const char* name;
    bool inKeep;  // else in a progress call after keep
};

const AppearsCase kAppearsCases[] = {
    {"BeforeTheRebuild", true},
    {"DuringTheRebuild", false},
};

class Par2RepairAppears : public ::testing::TestWithParam<AppearsCase> {};

TEST_P(Par2RepairAppears, ALostPartThatAppearsIsNotReplacedAndNothingElseIs) {
    const AppearsCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, {300000, 300000, 300000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 2}).status, CreateStatus::Done);
    Apply(set, {Damage::Flip, 0, 7});
    Apply(set, {Damage::Delete, 2});
    const Bytes damaged = ReadFile(set.paths[0]);
    const Bytes intruder = {'m', 'i', 'n', 'e'};
    bool appeared = false;
    auto appear = [&] {
        if (!appeared)
            WriteFile(set.paths[2], intruder);
        appeared = true;
    };
    bool kept = false;
    RepairOptions options;
    options.memoryLimit = kTinyMemory;  // passes: progress calls while rebuilding
    options.keep = [&](const SetReport&) {
        kept = true;
        if (c.inKeep)
            appear();
        return std::vector<size_t>{};
    };
    options.progress = [&](uint64_t, uint64_t) {
        if (kept && !c.inKeep)
            appear();
        return true;
    };

    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder), options);
    ASSERT_TRUE(appeared);
    EXPECT_EQ(result.status, RepairStatus::WriteFailed);
    EXPECT_EQ(result.error, EEXIST);
    EXPECT_EQ(result.path, set.paths[2]);
    EXPECT_EQ(ReadFile(set.paths[2]), intruder);
    // Lost parts are named first: the damaged one was not replaced either.
    EXPECT_EQ(ReadFile(set.paths[0]), damaged);
    for (const FileReport& row : result.report.files) EXPECT_NE(row.state, FileState::Repaired);
    std::set<std::string> expected;
    for (size_t i = 0; i < 3; ++i) expected.insert(PartName(i));
    for (const std::string& file : RecoveryFiles(folder))
        expected.insert(file.substr(file.rfind('/') + 1));
    EXPECT_EQ(FolderNames(folder.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(When, Par2RepairAppears, ::testing::ValuesIn(kAppearsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what the caller keeps ----------------------------------------------------

struct KeepCase {
    const char* name;
    // The parts (by index) keep names; SIZE_MAX stands for an index past the set.
    std::vector<size_t> kept;
    RepairStatus expected;
};

const KeepCase kKeepCases[] = {
    {"TheDamagedPart", {1}, RepairStatus::Disagrees},
    {"TheLostAndAnIntactPart", {0, 2}, RepairStatus::Disagrees},
    {"NothingNotIntact", {0, SIZE_MAX}, RepairStatus::Repaired},
    {"Nothing", {}, RepairStatus::Repaired},
};

class Par2RepairKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(Par2RepairKeep, WhatTheCallerKeepsIsNotRebuiltAndNothingIsWritten) {
    const KeepCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 2}).status, CreateStatus::Done);
    Apply(set, {Damage::Flip, 1, 3});
    Apply(set, {Damage::Delete, 2});
    const auto before = Snapshot(folder.Path());

    std::vector<size_t> expectedDisagreeing;
    size_t calls = 0;
    RepairOptions options;
    options.keep = [&](const SetReport& report) {
        ++calls;
        // Called before anything is made, with what the check found.
        EXPECT_EQ(Snapshot(folder.Path()), before);
        EXPECT_FALSE(UnnamedFileWritten(folder.Path()));
        EXPECT_EQ(report.files[RowOf(report, PartName(1))].state, FileState::Damaged);
        EXPECT_EQ(report.files[RowOf(report, PartName(2))].state, FileState::Missing);
        std::vector<size_t> rows;
        for (size_t part : c.kept) {
            rows.push_back(part == SIZE_MAX ? report.files.size() : RowOf(report, PartName(part)));
            if (part != SIZE_MAX && report.files[rows.back()].state != FileState::Intact)
                expectedDisagreeing.push_back(rows.back());
        }
        std::sort(expectedDisagreeing.begin(), expectedDisagreeing.end());
        return rows;
    };

    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder), options);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.disagreeing, expectedDisagreeing);
    if (c.expected == RepairStatus::Disagrees) {
        EXPECT_EQ(Snapshot(folder.Path()), before);
        return;
    }
    for (size_t i = 0; i < set.paths.size(); ++i)
        EXPECT_EQ(ReadFile(set.paths[i]), set.contents[i]);
}

INSTANTIATE_TEST_SUITE_P(Named, Par2RepairKeep, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- many lost slices: the memory setting and the stop request ----------------

// Parts of 4-byte slices with as many recovery slices as the middle part
// has slices, that part lost: 3000 lost slices, whose matrix takes 18 MB and
// whose arithmetic runs for many seconds. Written once for the cases.
class Par2ManyLostSlices : public ::testing::Test {
  protected:
    static constexpr size_t kLost = 3000;

    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        set_ = new TestSet(WriteSet(*folder_, {4 * kLost, 4 * kLost, 4 * kLost}));
        ASSERT_EQ(Create(*folder_, *set_, {Kind::Slices, kLost}, 4).status, CreateStatus::Done);
        Apply(*set_, {Damage::Delete, 1});
    }
    static void TearDownTestSuite() {
        delete set_;
        delete folder_;
    }

    static TempFolder* folder_;
    static TestSet* set_;
};

TempFolder* Par2ManyLostSlices::folder_ = nullptr;
TestSet* Par2ManyLostSlices::set_ = nullptr;

// keep is called once the check is done, before the arithmetic: progress
// calls after it are the arithmetic's.
struct Phases {
    bool checked = false;
    size_t arithmeticCalls = 0;
};

TEST_F(Par2ManyLostSlices, TooManyForTheMemoryAreRefusedBeforeAnyArithmetic) {
    const auto before = Snapshot(folder_->Path());
    Phases phases;
    RepairOptions options;
    const uint64_t matrix = uint64_t{kLost} * kLost * 2;
    options.memoryLimit = matrix - 1;
    options.keep = [&](const SetReport&) {
        phases.checked = true;
        return std::vector<size_t>{};
    };
    options.progress = [&](uint64_t, uint64_t) {
        phases.arithmeticCalls += phases.checked;
        return true;
    };
    const RepairResult result = RepairSet(folder_->Path(), RecoveryFiles(*folder_), options);
    EXPECT_EQ(result.status, RepairStatus::TooLarge);
    EXPECT_EQ(result.memoryNeeded, matrix);
    EXPECT_EQ(result.report.slicesDamaged, kLost);
    EXPECT_TRUE(phases.checked);
    EXPECT_EQ(phases.arithmeticCalls, 0u);
    EXPECT_EQ(Snapshot(folder_->Path()), before);
}

struct StopCase {
    const char* name;
    bool byRequest;  // the program is interrupted, else the progress says stop
};

class Par2ManyLostSlicesStop : public Par2ManyLostSlices,
                               public ::testing::WithParamInterface<StopCase> {};

TEST_P(Par2ManyLostSlicesStop, TheArithmeticStopsWhenAsked) {
    const StopCase& c = GetParam();
    const auto before = Snapshot(folder_->Path());
    Phases phases;
    RepairOptions options;
    options.memoryLimit = uint64_t{kLost} * kLost * 2 + (uint64_t{32} << 20);
    options.keep = [&](const SetReport&) {
        phases.checked = true;
        return std::vector<size_t>{};
    };
    options.progress = [&](uint64_t, uint64_t) {
        if (!phases.checked)
            return true;
        ++phases.arithmeticCalls;
        if (c.byRequest) {
            RequestStop();
            return true;
        }
        return false;
    };
    const RepairResult result = RepairSet(folder_->Path(), RecoveryFiles(*folder_), options);
    ClearStopRequest();
    EXPECT_EQ(result.status, RepairStatus::Cancelled);
    // Taken at the first look, which comes within a share of the work.
    EXPECT_EQ(phases.arithmeticCalls, 1u);
    EXPECT_EQ(Snapshot(folder_->Path()), before);
}

const StopCase kStopCases[] = {{"ProgressSaysStop", false}, {"ProgramInterrupted", true}};

INSTANTIATE_TEST_SUITE_P(How, Par2ManyLostSlicesStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- recovery files: named together, or not at all --------------------------

struct TakenCase {
    const char* name;
    std::string taken;  // the name that appears while the files are computed
};

const TakenCase kTakenCases[] = {
    {"IndexName", "film.avi.ZDP.par2"},
    {"LastVolumeName", "film.avi.ZDP.vol3+4.par2"},
};

class Par2CreateTaken : public ::testing::TestWithParam<TakenCase> {};

TEST_P(Par2CreateTaken, ANameTakenMeanwhileUndoesTheOthers) {
    const TakenCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    const auto before = Snapshot(folder.Path());
    const Bytes intruder = {'m', 'i', 'n', 'e'};
    CreateOptions options;
    options.inputs = set.paths;
    options.folder = folder.Path();
    options.baseName = "film.avi.ZDP";
    options.amount = {Kind::Slices, 7};
    options.sliceSize = 4096;
    options.progress = [&](uint64_t, uint64_t) {
        // The names were found free before the first call.
        if (!FileExists(folder / c.taken))
            WriteFile(folder / c.taken, intruder);
        return true;
    };
    const CreateResult result = CreateRecoveryFiles(options);
    EXPECT_EQ(result.status, CreateStatus::OutputExists);
    EXPECT_EQ(result.path, folder / c.taken);
    EXPECT_TRUE(result.written.empty());
    auto expected = before;
    expected[c.taken] = intruder;
    EXPECT_EQ(Snapshot(folder.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, Par2CreateTaken, ::testing::ValuesIn(kTakenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- where the file system has no unnamed files --------------------------------

// The repair and the recovery files then write under a hidden name beside
// the final one (Replacement::CreateFresh without unnamed files): the same
// permissions and the same rules for what is there, and the hidden name gone
// whatever the end.
struct HiddenCase {
    const char* name;
    enum { Nothing, File, LinkToOutside } there;
    enum { CommitNew, Commit, Drop } end;
    bool named;  // the new file takes the name
};

const HiddenCase kHiddenCases[] = {
    {"NewName", HiddenCase::Nothing, HiddenCase::CommitNew, true},
    {"NewNameTaken", HiddenCase::File, HiddenCase::CommitNew, false},
    {"ReplacesAFile", HiddenCase::File, HiddenCase::Commit, true},
    {"ReplacesALinkNotItsTarget", HiddenCase::LinkToOutside, HiddenCase::Commit, true},
    {"DroppedBeforeItsName", HiddenCase::Nothing, HiddenCase::Drop, false},
};

class Par2HiddenFallback : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(Par2HiddenFallback, LeavesNoHiddenNameAndFollowsNoLink) {
    const HiddenCase& c = GetParam();
    TempFolder folder;
    TempFolder outside;
    const std::string name = folder / "film.avi.ZDP3";
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(outside / "target", old);
    if (c.there == HiddenCase::File) {
        WriteFile(name, old);
    } else if (c.there == HiddenCase::LinkToOutside) {
        ASSERT_EQ(::symlink((outside / "target").c_str(), name.c_str()), 0);
    }
    const std::set<std::string> before = FolderNames(folder.Path());
    const Bytes fresh = {'n', 'e', 'w'};
    {
        Replacement replacement;
        FileResult<FileHandle> made = replacement.CreateFresh(name, false);
        ASSERT_TRUE(made);
        EXPECT_TRUE(replacement.Named());
        EXPECT_EQ(FolderNames(folder.Path()).size(), before.size() + 1);
        ASSERT_TRUE(WriteAllAt(made->Get(), fresh.data(), fresh.size(), 0));
        if (c.end != HiddenCase::Drop) {
            const FileStatus committed = c.end == HiddenCase::Commit
                                             ? replacement.Commit(made->Get())
                                             : replacement.CommitNew(made->Get());
            EXPECT_EQ(committed.Ok(), c.named);
            EXPECT_EQ(committed.Error(), c.named ? 0 : EEXIST);
        }
    }
    std::set<std::string> expected = before;
    expected.insert("film.avi.ZDP3");
    if (c.end == HiddenCase::Drop)
        expected.erase("film.avi.ZDP3");
    EXPECT_EQ(FolderNames(folder.Path()), expected);
    if (c.named) {
        struct stat info {};
        ASSERT_EQ(::lstat(name.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, NewFileMode());
        EXPECT_EQ(ReadFile(name), fresh);
    } else if (c.there == HiddenCase::File) {
        EXPECT_EQ(ReadFile(name), old);
    }
    EXPECT_EQ(ReadFile(outside / "target"), old);
}

INSTANTIATE_TEST_SUITE_P(Cases, Par2HiddenFallback, ::testing::ValuesIn(kHiddenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- killed at any point ------------------------------------------------------

// Runs work in a child whose progress calls each send a byte up a pipe and
// wait for one back. The parent lets the first `call - 1` calls go on and
// kills the child (SIGKILL) while it waits in call number `call`. True when
// the child was killed there, not ended before.
bool KillAtCall(size_t call, const std::function<void(const Progress&)>& work) {
    int up[2];
    int down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        work([&](uint64_t, uint64_t) {
            char byte = 1;
            if (::write(up[1], &byte, 1) != 1 || ::read(down[0], &byte, 1) != 1)
                ::_exit(3);
            return true;
        });
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    bool reached = child > 0;
    for (size_t n = 1; reached && n <= call; ++n) {
        char byte = 0;
        reached = ::read(up[0], &byte, 1) == 1;
        if (reached && n < call)
            reached = ::write(down[1], &byte, 1) == 1;
    }
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        reached = reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    ::close(up[0]);
    ::close(down[1]);
    return reached;
}

struct KillCase {
    const char* name;
    bool repair;   // else the recovery files are being written
    double share;  // of the run's progress calls, where it is killed
};

const KillCase kKillCases[] = {
    {"WritingAtTheFirstCall", false, 0.0}, {"WritingHalfWay", false, 0.5},
    {"WritingAtTheLastCall", false, 1.0},  {"RepairingAtTheFirstCall", true, 0.0},
    {"RepairingHalfWay", true, 0.5},       {"RepairingAtTheLastCall", true, 1.0},
};

class Par2Killed : public ::testing::TestWithParam<KillCase> {};

TEST_P(Par2Killed, LeavesTheFolderAsItWas) {
    const KillCase& c = GetParam();
    // The same run twice: once whole, counting its progress calls, and once
    // killed at one of them.
    TempFolder counted;
    TempFolder killed;
    std::function<void(const Progress&)> work[2];
    for (int k = 0; k < 2; ++k) {
        const TempFolder& folder = k == 0 ? counted : killed;
        const TestSet set = WriteSet(folder, {1 << 20, 1 << 20, 1 << 19});
        if (c.repair) {
            ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 2}, 0, kTinyMemory).status,
                      CreateStatus::Done);
            Apply(set, {Damage::Delete, 0});
            Apply(set, {Damage::Flip, 2, 12345});
        }
        const std::string path = folder.Path();
        const std::vector<std::string> inputs = set.paths;
        work[k] = [path, inputs, repair = c.repair](const Progress& progress) {
            if (repair) {
                RepairOptions options;
                options.memoryLimit = kTinyMemory;
                options.progress = progress;
                RepairSet(path, FindRecoveryFiles(path, "film.avi.ZDP"), options);
                return;
            }
            CreateOptions options;
            options.inputs = inputs;
            options.folder = path;
            options.baseName = "film.avi.ZDP";
            options.amount = {Kind::LostFiles, 1};
            options.memoryLimit = kTinyMemory;
            options.progress = progress;
            CreateRecoveryFiles(options);
        };
    }
    size_t calls = 0;
    work[0]([&](uint64_t, uint64_t) { return ++calls > 0; });
    ASSERT_GE(calls, 10u);
    const size_t call = std::clamp<size_t>(
        static_cast<size_t>(std::lround(c.share * static_cast<double>(calls))), 1, calls);

    const auto before = Snapshot(killed.Path());
    ASSERT_TRUE(KillAtCall(call, work[1])) << "call " << call << " of " << calls;
    EXPECT_EQ(Snapshot(killed.Path()), before) << "killed at call " << call << " of " << calls;
}

INSTANTIATE_TEST_SUITE_P(Runs, Par2Killed, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zendril::par2
