// Recovery files end to end: written for a set, the set damaged, rebuilt;
// damaged recovery files; and the files exchanged with the reference tool
// in both directions. Encoding and checking run on two threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/fs/file.h"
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
using test::kPacket;
using test::kTinyMemory;
using test::PartName;
using test::RandomBytes;
using test::RecoveryFiles;
using test::TestSet;
using test::WriteSet;
using testing::Bytes;
using testing::FolderNames;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// One row of the repair table. The recovery files are created with amount and sliceSize, then
// damages are applied in order, and the repair must end with expected. The same memoryLimit serves
// both runs.
struct RepairCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<size_t> sizes;
    RecoveryAmount amount;
    uint64_t sliceSize;
    uint64_t memoryLimit;
    std::vector<Damage> damages;
    RepairStatus expected;
    // Checked for failed repairs too, so a NotEnoughRecovery row needs the true count. It can be 0
    // beside Repaired: in GrownLonger the slices are intact and only the length is wrong.
    uint64_t damagedSlices;
};

using Kind = RecoveryAmount::Kind;
// 256 MiB, far above the size of these sets; the rows with kTinyMemory are the ones that force the
// work into passes.
constexpr uint64_t kMemory = uint64_t{256} << 20;

// Offsets and counts follow from the slice size. With 4096, a part of 400000 bytes has 98 slices
// (97 full, one short). Cut to 200000 it keeps 48 whole ones and loses 50, hence 98 + 50 in
// ManySlicesLost, which 160 recovery slices cover. In FiveFlipsWithFourSlices the offsets 5 and
// 4096 of part 0 fall into different slices, so five are lost and four recovery slices are one too
// few. In CutShortInsideTheLastSlice the cut at 8500 leaves the slices ending at 4096 and 8192
// whole.
const RepairCase kRepairCases[] = {
    {"NothingLost",
     {10000, 10000, 10000, 7000},
     {Kind::LostFiles, 1},
     0,
     kMemory,
     {},
     RepairStatus::NothingToRepair,
     0},
    {"OneLostOfOne",
     {10000, 10000, 10000, 7000},
     {Kind::LostFiles, 1},
     0,
     kMemory,
     {{Damage::Delete, 2}},
     RepairStatus::Repaired,
     1},
    {"ThreeLostOfThree",
     {10000, 10000, 10000, 10000, 10000},
     {Kind::LostFiles, 3},
     0,
     kMemory,
     {{Damage::Delete, 0}, {Damage::Delete, 2}, {Damage::Delete, 4}},
     RepairStatus::Repaired,
     3},
    {"ThreeLostOfTwo",
     {10000, 10000, 10000, 10000, 10000},
     {Kind::LostFiles, 2},
     0,
     kMemory,
     {{Damage::Delete, 0}, {Damage::Delete, 2}, {Damage::Delete, 4}},
     RepairStatus::NotEnoughRecovery,
     3},
    {"MixedSizesCutAndFlipped",
     {30000, 17000, 5, 29999},
     {Kind::LostFiles, 2},
     0,
     kMemory,
     {{Damage::CutTo, 0, 1000}, {Damage::Flip, 3, 29998}},
     RepairStatus::Repaired,
     2},
    {"PartSmallerThanASlice",
     {50000, 50000, 3},
     {Kind::Percent, 10},
     0,
     kMemory,
     {{Damage::Delete, 2}},
     RepairStatus::Repaired,
     1},
    {"OnePartSet",
     {12345},
     {Kind::LostFiles, 1},
     0,
     kMemory,
     {{Damage::Delete, 0}},
     RepairStatus::Repaired,
     1},
    {"PercentCoversOnePart",
     {40000, 40000, 40000, 40000, 40000},
     {Kind::Percent, 20},
     0,
     kMemory,
     {{Damage::Delete, 1}},
     RepairStatus::Repaired,
     20},
    // Fine slices: a flipped byte costs one slice, not a part; intact slices
    // of a damaged part are used as they are.
    {"FlippedBytesInEveryPart",
     {20000, 20000, 20000, 20000},
     {Kind::Slices, 4},
     4096,
     kMemory,
     {{Damage::Flip, 0, 5},
      {Damage::Flip, 1, 19999},
      {Damage::Flip, 2, 8192},
      {Damage::Flip, 3, 0}},
     RepairStatus::Repaired,
     4},
    {"FiveFlipsWithFourSlices",
     {20000, 20000, 20000, 20000},
     {Kind::Slices, 4},
     4096,
     kMemory,
     {{Damage::Flip, 0, 5},
      {Damage::Flip, 0, 4096},
      {Damage::Flip, 1, 0},
      {Damage::Flip, 2, 1},
      {Damage::Flip, 3, 2}},
     RepairStatus::NotEnoughRecovery,
     5},
    {"CutShortInsideTheLastSlice",
     {9000, 9000},
     {Kind::Slices, 1},
     4096,
     kMemory,
     {{Damage::CutTo, 1, 8500}},
     RepairStatus::Repaired,
     1},
    // An empty part is not in the set; the others are protected as usual.
    {"BesideAnEmptyPart",
     {10000, 0, 10000},
     {Kind::LostFiles, 1},
     0,
     kMemory,
     {{Damage::Delete, 2}},
     RepairStatus::Repaired,
     1},
    // Every slice intact but bytes appended: the part is rebuilt to its length.
    {"GrownLonger",
     {9000, 9000},
     {Kind::Slices, 1},
     4096,
     kMemory,
     {{Damage::Grow, 0, 77}},
     RepairStatus::Repaired,
     0},
    // Rows of over a hundred cells (the vector code in the matrix work) and
    // a part and a half lost, in passes of a slice's part.
    {"ManySlicesLost",
     {400000, 400000, 400000},
     {Kind::Slices, 160},
     4096,
     kTinyMemory,
     {{Damage::Delete, 1}, {Damage::CutTo, 2, 200000}},
     RepairStatus::Repaired,
     98 + 50},
    // Slices larger than a pass: both writing and rebuilding go in passes.
    {"InPasses",
     {300000, 300000, 300000},
     {Kind::LostFiles, 2},
     0,
     kTinyMemory,
     {{Damage::Delete, 0}, {Damage::Flip, 2, 123456}},
     RepairStatus::Repaired,
     2},
};

// The leading colons matter: inside zendril a plain testing means zendril::testing, not gtest. The
// table's tests are registered under the prefix "Sets/", which keeps them apart from the plain
// TEST(Par2Repair, ...) further down.
class Par2Repair : public ::testing::TestWithParam<RepairCase> {};

// Creates, damages and repairs one set, then judges the result by the bytes on disk and the names
// in the folder as well as by the report, so a repair that only claims success fails here.
TEST_P(Par2Repair, RebuildsWhatTheRecoveryDataCovers) {
    const RepairCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, c.sizes);
    const CreateResult created = Create(folder, set, c.amount, c.sliceSize, c.memoryLimit);
    ASSERT_EQ(created.status, CreateStatus::Done);
    for (const Damage& damage : c.damages) Apply(set, damage);
    // Taken after the damage, so deleted parts are absent from it. The name checks below count on
    // that.
    const std::set<std::string> before = FolderNames(folder.Path());

    RepairOptions options;
    options.memoryLimit = c.memoryLimit;
    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder), options);
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.report.slicesDamaged, c.damagedSlices);
    // Empty parts get no row in the report: sizes {10000, 0, 10000} must give two. An ASSERT,
    // because the row checks below would mean little with the wrong number of rows.
    ASSERT_EQ(result.report.files.size(),
              c.sizes.size() - std::count(c.sizes.begin(), c.sizes.end(), size_t{0}));
    if (c.expected == RepairStatus::NotEnoughRecovery) {
        // Nothing written, nothing left behind, the damaged parts as they were.
        EXPECT_EQ(FolderNames(folder.Path()), before);
        // The report must agree with the status: more slices damaged than recovery slices at hand.
        EXPECT_FALSE(result.report.Repairable());
        return;
    }
    // Covers untouched and empty parts as well: a repair must leave those as they were.
    for (size_t i = 0; i < set.paths.size(); ++i)
        EXPECT_EQ(ReadFile(set.paths[i]), set.contents[i]) << set.paths[i];
    // A rebuilt part that had been deleted adds one name; one that was only damaged keeps its name
    // and adds none. A work file left behind would make the count too high. The sum holds because
    // no row deletes the same part twice.
    EXPECT_EQ(
        FolderNames(folder.Path()).size(), before.size() + [&] {
            size_t deleted = 0;
            for (const Damage& d : c.damages) deleted += d.kind == Damage::Delete;
            return deleted;
        }());
    // The parts a row damaged must be reported as Repaired and the others as Intact. The part in
    // GrownLonger counts as touched although none of its slices was lost.
    std::set<size_t> touched;
    for (const Damage& damage : c.damages) touched.insert(damage.part);
    // The report is in set order (by file ID): rows are found by name.
    for (const FileReport& row : result.report.files) {
        // An unknown name makes std::find return the end, so i equals the number of parts and the
        // ASSERT below stops the test.
        const size_t i = static_cast<size_t>(
            std::find(set.paths.begin(), set.paths.end(), folder / row.name) - set.paths.begin());
        ASSERT_LT(i, set.paths.size()) << row.name;
        const FileState want = touched.count(i) ? FileState::Repaired : FileState::Intact;
        EXPECT_EQ(row.state, want) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Par2Repair, ::testing::ValuesIn(kRepairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each part of 20000 bytes has five slices at 4096: four full ones and a last one of 3616 bytes.
// One part is left whole, one loses a slice and one is gone, so the three states appear side by
// side in one report.
TEST(Par2Verify, ReportsDamagedAndMissingFilesPerSlice) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    ASSERT_EQ(Create(folder, set, {Kind::Slices, 2}, 4096).status, CreateStatus::Done);
    // Byte 4097 lies in the second slice (4096 to 8191), so exactly one slice is lost.
    Apply(set, {Damage::Flip, 1, 4097});
    Apply(set, {Damage::Delete, 2});
    const auto loaded = LoadRecoverySet(RecoveryFiles(folder));
    ASSERT_TRUE(loaded);
    const SetReport report = VerifySet(*loaded, folder.Path());
    ASSERT_EQ(report.files.size(), 3u);
    // Set order follows the file IDs; find each part by name.
    for (const FileReport& row : report.files) {
        EXPECT_EQ(row.slices, 5u);
        if (row.name == PartName(0)) {
            EXPECT_EQ(row.state, FileState::Intact);
            EXPECT_EQ(row.slicesAvailable, 5u);
        } else if (row.name == PartName(1)) {
            EXPECT_EQ(row.state, FileState::Damaged);
            EXPECT_EQ(row.slicesDamaged, 1u);
            EXPECT_EQ(row.slicesAvailable, 4u);
        } else {
            EXPECT_EQ(row.state, FileState::Missing);
            EXPECT_EQ(row.slicesDamaged, 5u);
        }
    }
    // One slice of the flipped part plus five of the deleted one make six, against two recovery
    // slices: not repairable.
    EXPECT_EQ(report.slicesDamaged, 6u);
    EXPECT_EQ(report.recoverySlices, 2u);
    EXPECT_FALSE(report.Repairable());
}

// The reference tool, run in folder; its exit code.
int RunTool(const std::string& folder, const std::string& command) {
    // Compare the result only with 0. std::system returns a wait status, in which an exit code of
    // 1 does not read as 1. A failed cd or a par2 command that is not installed also gives a value
    // other than 0, so tests that expect 0 then fail instead of being skipped. The folder goes
    // into single quotes and must hold none itself.
    return std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str());
}

// Cancels a creation and then a repair. The successful creation in between reuses the same options
// and names, which would be refused if the cancelled one had left an output file.
TEST(Par2Cancel, LeavesNothingBehind) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {300000, 300000, 300000});
    const std::set<std::string> before = FolderNames(folder.Path());
    CreateOptions options;
    options.inputs = set.paths;
    options.folder = folder.Path();
    options.baseName = "film.avi.ZDP";
    options.amount = {Kind::LostFiles, 1};
    options.memoryLimit = kTinyMemory;
    // A callback returns true to go on and false to stop. This one lets calls with nothing done
    // pass and stops at the first that reports work, so the run is cancelled after it has begun.
    options.progress = [](uint64_t done, uint64_t) { return done == 0; };
    EXPECT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Cancelled);
    EXPECT_EQ(FolderNames(folder.Path()), before);

    options.progress = nullptr;
    ASSERT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Done);
    Apply(set, {Damage::Flip, 1, 5});
    const std::set<std::string> damaged = FolderNames(folder.Path());
    RepairOptions repair;
    repair.memoryLimit = kTinyMemory;
    // Stops at the very first call, whatever it reports.
    repair.progress = [](uint64_t, uint64_t) { return false; };
    EXPECT_EQ(RepairSet(folder.Path(), RecoveryFiles(folder), repair).status,
              RepairStatus::Cancelled);
    EXPECT_EQ(FolderNames(folder.Path()), damaged);
    // The part must still hold its damage: a cancelled repair may not put a new file in its place.
    EXPECT_NE(ReadFile(set.paths[1]), set.contents[1]);
}

// Both runs read the files twice, for their checksums and for the recovery
// arithmetic. Progress covers both reads and never goes back, and a stop is
// taken in either: the checksum read of a large set is half the wait.
TEST(Par2Progress, CoversBothReadsAndStopsInEither) {
    TempFolder folder;
    // 3 + 3 + 2 MiB, large enough for several progress calls during the checksum read alone.
    const TestSet set = WriteSet(folder, {3 << 20, 3 << 20, 2 << 20});
    // The recovery files get data only after the checksums are read, and a
    // repair's new files (sized at once) are made only after them; both are
    // unnamed files of this process in the folder: so a callback can tell in
    // which read it is called.
    auto inChecksumRead = [&] { return !testing::UnnamedFileWritten(folder.Path()); };
    // One recorded callback. Which read it belongs to is noted at once, because the folder's state
    // at that moment cannot be asked for later.
    struct Call {
        uint64_t done, total;
        bool checksums;
    };
    // Builds a callback that records its calls and stops the run at call number stopAt, counted
    // from 1. With 0 it never stops, since the size is at least 1 after the push. The vector's
    // size is the counter, so it must be emptied before a run that is to stop, and it must outlive
    // the callback. The push takes no lock, so the calls must come one at a time.
    auto watch = [&](std::vector<Call>& calls, size_t stopAt) {
        return [&calls, stopAt, &inChecksumRead](uint64_t done, uint64_t total) {
            calls.push_back({done, total, inChecksumRead()});
            return calls.size() != stopAt;
        };
    };
    // Compares fractions rather than done alone, so total may differ between calls. A total of 0
    // with nothing done would give NaN and fail the comparison. The ASSERT leaves only this
    // lambda, not the test that calls it.
    auto expectSound = [](const std::vector<Call>& calls) {
        ASSERT_FALSE(calls.empty());
        for (size_t k = 1; k < calls.size(); ++k) {
            // done / total never shrinks.
            EXPECT_GE(
                static_cast<double>(calls[k].done) / static_cast<double>(calls[k].total),
                static_cast<double>(calls[k - 1].done) / static_cast<double>(calls[k - 1].total));
        }
        // A completed run has to end with a call that reports the full amount, or a progress bar
        // would stop short.
        EXPECT_EQ(calls.back().done, calls.back().total);
    };
    CreateOptions options;
    options.inputs = set.paths;
    options.folder = folder.Path();
    options.baseName = "film.avi.ZDP";
    options.amount = {Kind::LostFiles, 1};
    options.memoryLimit = kTinyMemory;  // passes of 64 KiB: many calls in the arithmetic

    // A whole run: progress in both reads.
    std::vector<Call> calls;
    options.progress = watch(calls, 0);
    ASSERT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Done);
    expectSound(calls);
    // Calls with done at 0 are left out, because they report no reading.
    const size_t checksumCalls = static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(), [](const Call& c) { return c.checksums && c.done > 0; }));
    EXPECT_GE(checksumCalls, 4u);  // a call per MiB read
    // Some calls must fall outside the checksum read, which shows that the second read reports
    // progress too.
    EXPECT_LT(checksumCalls, calls.size());
    const std::vector<std::string> written = RecoveryFiles(folder);

    Apply(set, {Damage::Delete, 1, 0});
    std::vector<Call> repairCalls;
    RepairOptions repair;
    repair.memoryLimit = kTinyMemory;
    repair.progress = watch(repairCalls, 0);
    ASSERT_EQ(RepairSet(folder.Path(), written, repair).status, RepairStatus::Repaired);
    expectSound(repairCalls);
    // With part 1 deleted only 3 + 2 = 5 MiB are left to read, which still allows the four calls
    // asked for.
    EXPECT_GE(std::count_if(repairCalls.begin(), repairCalls.end(),
                            [](const Call& c) { return c.checksums && c.done > 0; }),
              4);

    // Stopped in the checksum read: nothing written, nothing left.
    for (const std::string& file : written) ASSERT_EQ(::unlink(file.c_str()), 0);
    const std::set<std::string> before = FolderNames(folder.Path());
    // Emptied because the size counts the calls; with the old entries the count would already be
    // past 2 and the run would not stop.
    calls.clear();
    options.progress = watch(calls, 2);
    EXPECT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Cancelled);
    // Exactly two: after a callback has returned false it must not be called again.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls.back().checksums);
    EXPECT_EQ(FolderNames(folder.Path()), before);

    // The cancelled run left no recovery files, so they are written again, without a callback, for
    // the repair to use.
    options.progress = nullptr;
    ASSERT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Done);
    Apply(set, {Damage::Delete, 2, 0});
    const std::set<std::string> damaged = FolderNames(folder.Path());
    repairCalls.clear();
    repair.progress = watch(repairCalls, 2);
    EXPECT_EQ(RepairSet(folder.Path(), RecoveryFiles(folder), repair).status,
              RepairStatus::Cancelled);
    ASSERT_EQ(repairCalls.size(), 2u);
    EXPECT_TRUE(repairCalls.back().checksums);
    EXPECT_EQ(FolderNames(folder.Path()), damaged);
}

// A program being interrupted (Ctrl-C) makes every further read give up:
// writing, checking and repairing then end as canceled, not as a fault of
// the files (which would call every part damaged), and leave nothing.
TEST(Par2Cancel, AnInterruptedProgramCancelsInsteadOfBlamingTheFiles) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {300000, 300000, 300000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 1}).status, CreateStatus::Done);
    const std::vector<std::string> recovery = RecoveryFiles(folder);
    // Loaded before the stop is requested, since loading reads the files and would give up as
    // well.
    const std::optional<RecoverySet> loaded = LoadRecoverySet(recovery);
    ASSERT_TRUE(loaded);
    Apply(set, {Damage::Delete, 1, 0});
    const std::set<std::string> before = FolderNames(folder.Path());

    // The request stays in force for the three operations below until ClearStopRequest. It has to
    // be cleared before the test ends, or later tests in the same process would be cancelled too.
    RequestStop();
    EXPECT_FALSE(VerifySet(*loaded, folder.Path()).found);
    EXPECT_EQ(RepairSet(folder.Path(), recovery).status, RepairStatus::Cancelled);
    // Removed so that the creation below cannot end as OutputExists, which would hide whether it
    // was cancelled.
    for (const std::string& file : recovery) ASSERT_EQ(::unlink(file.c_str()), 0);
    // Part 1 was deleted above, so only the two parts still present are given. The contents stay
    // empty because nothing here compares them.
    const TestSet left{{set.paths[0], set.paths[2]}, {}};
    EXPECT_EQ(Create(folder, left, {Kind::LostFiles, 1}).status, CreateStatus::Cancelled);
    ClearStopRequest();

    std::set<std::string> after = FolderNames(folder.Path());
    // This test removed the recovery files itself, so their bare names are put back before
    // comparing. Any difference that remains comes from the runs.
    for (const std::string& file : recovery) after.insert(file.substr(file.rfind('/') + 1));
    EXPECT_EQ(after, before);
}

TEST(Par2Repair, AWrongRebuildNeverTakesAPartsPlace) {
    // A recovery slice whose packet is whole but whose data is wrong (a
    // faulty writer): the rebuild fails its MD5 and is thrown away.
    TempFolder folder;
    // Three slices of recovery data go into two volumes: exponent 0 alone, then exponents 1 and 2
    // together.
    const TestSet set = WriteSet(folder, {9000, 9000});
    ASSERT_EQ(Create(folder, set, {Kind::Slices, 3}, 4096).status, CreateStatus::Done);
    const std::string volume = folder / "film.avi.ZDP.vol1+2.par2";
    Bytes bytes = ReadFile(volume);
    // The volume starts with its two recovery packets, each kPacket bytes long, one directly after
    // the other.
    for (size_t packet = 0; packet < 2; ++packet) {
        uint8_t* start = bytes.data() + packet * kPacket;
        // Skips the 64-byte packet header and the 4-byte exponent, so the byte changed is the
        // eleventh of the slice data.
        start[64 + 4 + 10] ^= 0xFF;
        // Hashed after the change and stored at byte 16. The packet's MD5 covers it from byte 32
        // to the end, so the packet passes its own check and the wrong data is found out only when
        // the rebuilt part is compared.
        const Md5Digest md5 = Md5Of(start + 32, kPacket - 32);
        std::copy(md5.begin(), md5.end(), start + 16);
    }
    WriteFile(volume, bytes);
    // This volume holds the one slice that is still correct. With it the single damaged slice
    // could be rebuilt properly, so it has to go to force the use of a wrong one.
    ASSERT_EQ(::unlink((folder / "film.avi.ZDP.vol0+1.par2").c_str()), 0);
    Apply(set, {Damage::Flip, 0, 10});
    const std::set<std::string> before = FolderNames(folder.Path());
    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    EXPECT_EQ(result.status, RepairStatus::RebuildMismatch);
    EXPECT_EQ(FolderNames(folder.Path()), before);
    Bytes damaged = set.contents[0];
    // Repeats what Damage::Flip did to byte 10, so the comparison shows the part with its damage,
    // neither repaired nor replaced by the wrong rebuild.
    damaged[10] ^= 0x5A;
    EXPECT_EQ(ReadFile(set.paths[0]), damaged);
}

// Only the volume's name is taken, while the index name is free. Still the index may not appear,
// so the names must be checked before anything is put in the folder.
TEST(Par2Create, RefusesToOverwriteAndWritesNothing) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {1000, 1000});
    WriteFile(folder / "film.avi.ZDP.vol0+1.par2", Bytes{1, 2, 3});
    const std::set<std::string> before = FolderNames(folder.Path());
    const CreateResult result = Create(folder, set, {Kind::LostFiles, 1});
    EXPECT_EQ(result.status, CreateStatus::OutputExists);
    EXPECT_EQ(FolderNames(folder.Path()), before);
    EXPECT_EQ(ReadFile(folder / "film.avi.ZDP.vol0+1.par2"), (Bytes{1, 2, 3}));
}

TEST(Par2Create, LeavesEmptyPartsOutOfTheSet) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {1000, 0, 1000});
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 1}).status, CreateStatus::Done);
    const auto loaded = LoadRecoverySet(RecoveryFiles(folder));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->files.size(), 2u);
    for (const FileDescription& file : loaded->files) EXPECT_NE(file.name, PartName(1));
    // The reference tool must accept the set as well, although the empty part lies in the same
    // folder.
    EXPECT_EQ(RunTool(folder.Path(), "par2 verify -q film.avi.ZDP.par2"), 0);

    TempFolder empty;
    // With nothing but empty parts there is no data to protect: this has its own status, and no
    // index is written either.
    EXPECT_EQ(Create(empty, WriteSet(empty, {0, 0}), {Kind::LostFiles, 1}).status,
              CreateStatus::NothingToProtect);
    EXPECT_TRUE(RecoveryFiles(empty).empty());
}

// Each volume holds twice as many slices as the one before, and the last takes what is left: 1 + 2
// + 4 + 5 = 12. The first exponents are the running sums 0, 1, 3 and 7. The numbers have two
// digits here, while the sets of 3 and 7 slices in this file use one.
TEST(Par2Create, NamesVolumesByFirstExponentAndCount) {
    TempFolder folder;
    const TestSet set = WriteSet(folder, {4000, 4000, 4000, 4000, 4000});
    const CreateResult result = Create(folder, set, {Kind::Slices, 12}, 1000);
    ASSERT_EQ(result.status, CreateStatus::Done);
    const std::vector<std::string> expected = {
        folder / "film.avi.ZDP.par2", folder / "film.avi.ZDP.vol00+01.par2",
        folder / "film.avi.ZDP.vol01+02.par2", folder / "film.avi.ZDP.vol03+04.par2",
        folder / "film.avi.ZDP.vol07+05.par2"};
    EXPECT_EQ(result.written, expected);
    EXPECT_EQ(RecoveryFiles(folder).size(), 5u);
}

// Damaged recovery files: every packet is checked on its own, so what is
// intact in them is still used and nothing damaged is believed.
struct RecoveryDamageCase {
    const char* name;
    // Changes the recovery files (index first, then volumes 1, 2 and 4
    // slices); returns the exponents expected to survive.
    std::function<void(const std::vector<std::string>&, const TempFolder&)> damage;
    // Also decides how much the test breaks afterwards, one slice of the parts for each survivor.
    std::set<uint32_t> survivors;
};

// Leaves the packet's MD5 as it was, so the packet no longer matches it and must be dropped. The
// checked at() throws when the offset lies past the end of the file.
void FlipAt(const std::string& path, size_t at) {
    Bytes bytes = ReadFile(path);
    bytes.at(at) ^= 0x01;
    WriteFile(path, bytes);
}

// files[1] holds exponent 0, files[2] holds 1 and 2, files[3] holds 3 to 6. The flip at 64 + 4 +
// 10 in files[2] hits its first packet and costs exponent 1. The flip at kPacket + 9 in files[3]
// hits the length field of the second packet and costs exponent 4; 5 and 6 must still be found, so
// the reader has to pick up the next packet without relying on that length.
const RecoveryDamageCase kRecoveryDamage[] = {
    {"Intact", [](const auto&, const auto&) {}, {0, 1, 2, 3, 4, 5, 6}},
    {"VolumeCutInsideItsSecondSlice",
     [](const auto& files, const auto&) {
         // Keeps the first packet and 100 bytes of the second: exponent 3 survives, while 4, 5 and
         // 6 are lost.
         ASSERT_EQ(::truncate(files[3].c_str(), kPacket + 100), 0);
     },
     {0, 1, 2, 3}},
    {"FlippedByteInASlice",
     [](const auto& files, const auto&) { FlipAt(files[2], 64 + 4 + 10); },
     {0, 2, 3, 4, 5, 6}},
    {"FlippedLengthOfASlice",
     [](const auto& files, const auto&) { FlipAt(files[3], kPacket + 9); },
     {0, 1, 2, 3, 5, 6}},
    {"IndexGarbledVolumesCarryTheDescription",
     [](const auto& files, const auto&) {
         // Same size but random content, so names, lengths and checksums of the parts can only
         // come from the copies in the volumes.
         WriteFile(files[0], RandomBytes(ReadFile(files[0]).size(), 99));
     },
     {0, 1, 2, 3, 4, 5, 6}},
    {"ForeignSetsPacketsMixedIn",
     [](const auto& files, const TempFolder& folder) {
         // Another set's recovery file appended to a volume and lying beside.
         TempFolder other;
         const TestSet foreign = WriteSet(other, {20000, 20000, 20000});
         CreateOptions options;
         options.inputs = foreign.paths;
         options.folder = other.Path();
         options.baseName = "film.avi.ZDP";
         options.amount = {Kind::Slices, 7};
         options.sliceSize = 4096;
         ASSERT_EQ(CreateRecoveryFiles(options).status, CreateStatus::Done);
         // The foreign packets go after the volume's own, so exponent 0 of this set must still be
         // read from the same file.
         Bytes bytes = ReadFile(files[1]);
         const Bytes foreignVolume = ReadFile(other / "film.avi.ZDP.vol0+1.par2");
         bytes.insert(bytes.end(), foreignVolume.begin(), foreignVolume.end());
         WriteFile(files[1], bytes);
         // The added x keeps the copy from overwriting this set's own volume with exponents 3 to
         // 6.
         WriteFile(folder / "film.avi.ZDP.vol3+4x.par2",
                   ReadFile(other / "film.avi.ZDP.vol3+4.par2"));
     },
     {0, 1, 2, 3, 4, 5, 6}},
};

class Par2DamagedRecovery : public ::testing::TestWithParam<RecoveryDamageCase> {};

TEST_P(Par2DamagedRecovery, UsesWhatIsIntactAndRepairsWithIt) {
    const RecoveryDamageCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, {20000, 20000, 20000});
    const CreateResult created = Create(folder, set, {Kind::Slices, 7}, 4096);
    ASSERT_EQ(created.status, CreateStatus::Done);
    // The index and volumes of 1, 2 and 4 slices. The damage functions index up to files[3], so a
    // different number must stop the test here.
    ASSERT_EQ(created.written.size(), 4u);
    c.damage(created.written, folder);

    const auto loaded = LoadRecoverySet(RecoveryFiles(folder));
    ASSERT_TRUE(loaded);
    std::set<uint32_t> exponents;
    for (const auto& [exponent, where] : loaded->recoverySlices) exponents.insert(exponent);
    EXPECT_EQ(exponents, c.survivors);
    // The parts must still be described in full, even where the index is garbled.
    EXPECT_TRUE(loaded->undescribedFiles.empty());

    // Lose as many slices as survived (each part has 5); the repair must
    // still come out right.
    for (size_t j = 0; j < c.survivors.size(); ++j)
        Apply(set, {Damage::Flip, j / 5, (j % 5) * 4096});
    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    EXPECT_EQ(result.status, RepairStatus::Repaired);
    for (size_t i = 0; i < set.paths.size(); ++i)
        EXPECT_EQ(ReadFile(set.paths[i]), set.contents[i]);
}

INSTANTIATE_TEST_SUITE_P(Files, Par2DamagedRecovery, ::testing::ValuesIn(kRecoveryDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the reference tool ----------------------------------------------------

struct ReferenceCase {
    const char* name;
    std::vector<size_t> sizes;
    std::vector<Damage> damages;
};

// Both rows stay within two lost parts, which is what the files written here cover, and within the
// 40 blocks the tool is asked for.
const ReferenceCase kReferenceCases[] = {
    {"PartDeleted", {300000, 300000, 300000, 123457}, {{Damage::Delete, 1}}},
    {"PartsCutAndFlipped",
     {300000, 300000, 300000, 123457},
     {{Damage::CutTo, 0, 5000}, {Damage::Flip, 3, 100000}}},
};

class Par2Reference : public ::testing::TestWithParam<ReferenceCase> {};

// Needs the par2 command. Verifying before the damage shows that the tool accepts the files; the
// failing verify after it shows that the tool sees the damage, so the repair that follows has real
// work to do.
TEST_P(Par2Reference, OurFilesVerifyAndRepairThere) {
    const ReferenceCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, c.sizes);
    ASSERT_EQ(Create(folder, set, {Kind::LostFiles, 2}).status, CreateStatus::Done);
    EXPECT_EQ(RunTool(folder.Path(), "par2 verify -q film.avi.ZDP.par2"), 0);
    for (const Damage& damage : c.damages) Apply(set, damage);
    EXPECT_NE(RunTool(folder.Path(), "par2 verify -q film.avi.ZDP.par2"), 0);
    EXPECT_EQ(RunTool(folder.Path(), "par2 repair -q film.avi.ZDP.par2"), 0);
    for (size_t i = 0; i < set.paths.size(); ++i)
        EXPECT_EQ(ReadFile(set.paths[i]), set.contents[i]) << set.paths[i];
}

// The opposite direction: the tool writes the recovery files and RepairSet must read them and
// rebuild the parts byte for byte.
TEST_P(Par2Reference, TheirFilesRepairHere) {
    const ReferenceCase& c = GetParam();
    TempFolder folder;
    const TestSet set = WriteSet(folder, c.sizes);
    std::string names;
    for (size_t i = 0; i < set.paths.size(); ++i) names += " '" + PartName(i) + "'";
    // Blocks of 16384 bytes cut a 300000-byte part into 19 slices. The first case loses those 19.
    // The second loses 19 as well, since 5000 bytes hold no whole slice, plus one for the flip, so
    // 20 of the 40 recovery blocks are enough.
    ASSERT_EQ(RunTool(folder.Path(), "par2 create -q -s16384 -c40 film.avi.ZDP.par2" + names), 0);
    for (const Damage& damage : c.damages) Apply(set, damage);
    const RepairResult result = RepairSet(folder.Path(), RecoveryFiles(folder));
    EXPECT_EQ(result.status, RepairStatus::Repaired);
    for (size_t i = 0; i < set.paths.size(); ++i)
        EXPECT_EQ(ReadFile(set.paths[i]), set.contents[i]) << set.paths[i];
}

// Both directions run for both cases, which makes four tests.
INSTANTIATE_TEST_SUITE_P(Tool, Par2Reference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zendril::par2
