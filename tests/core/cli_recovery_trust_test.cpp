// Recovery files beside a set are evidence, never authority: hostile or stale
// ones, made by this program, by the reference tool or by hand, never make a
// run write anything but the set's own parts, never turn a sound part into
// other data, never end in success with a wrong file, and never hold a run
// for long. Every case runs the built zendril-cli.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_scan.h"
#include "core/text/own_texts.h"
#include "split_test_support.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::PatternBytes;
using testing::ReadFile;
using testing::RunCli;
using testing::RunCliShell;
using testing::TempFolder;
using testing::WriteFile;

using testing::CliSetPartName;
using testing::kCliSetParts;

// Every file of the folder and its bytes, but for the run's own output.
std::map<std::string, Bytes> Snapshot(const TempFolder& dir) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : testing::FolderNames(dir.Path())) {
        if (name == ".out" || name == ".err")
            continue;
        struct stat info {};
        if (::lstat((dir / name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files[name] = ReadFile(dir / name);
        else
            files[name] = Bytes{0xff, 0xfe};  // there, not a regular file
    }
    return files;
}

int Shell(const TempFolder& dir, const std::string& command) {
    const std::string text =
        "cd " + testing::ShellQuote(dir.Path()) + " && (" + command + ") >/dev/null 2>&1";
    const int raw = std::system(text.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string PartNames() {
    std::string names;
    for (int row = 0; row < kCliSetParts; ++row) names += " " + CliSetPartName(row);
    return names;
}

// Splits source as a.bin into kCliSetParts parts with the extra split options,
// and takes a.bin away (the merged file is compared with source).
void Split(const TempFolder& dir, const Bytes& source, const std::vector<std::string>& extra) {
    WriteFile(dir / "a.bin", source);
    std::vector<std::string> args{"split", "a.bin", "-f", "2000", "--overwrite"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = RunCli(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(::unlink((dir / "a.bin").c_str()), 0);
}

void ChangeByte(const TempFolder& dir, const std::string& name, size_t at, int by) {
    Bytes bytes = ReadFile(dir / name);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<uint8_t>(bytes[at] + by);
    WriteFile(dir / name, bytes);
}

// The recovery files of a split of other data under the same name, made in
// a folder of their own and put beside the set.
void StaleRecoveryFrom(const TempFolder& dir, const Bytes& old, const std::string& partSize) {
    TempFolder elsewhere;
    WriteFile(elsewhere / "a.bin", old);
    ASSERT_EQ(RunCli(elsewhere, {"split", "a.bin", "-f", partSize, "-r", "100%"}).status, 0);
    for (const std::string& name : testing::FolderNames(elsewhere.Path())) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".par2") == 0)
            WriteFile(dir / name, ReadFile(elsewhere / name));
    }
}

// A recovery index whose main packet claims slices of 2^62 bytes for the
// second part, with a description and checksums that fit it.
void SliceOfTwoToTheSixtyTwo(const TempFolder& dir) {
    const Bytes part = ReadFile(dir / CliSetPartName(1));
    par2::FileDescription file;
    file.name = CliSetPartName(1);
    file.length = part.size();
    file.md5 = par2::Md5Of(part.data(), part.size());
    file.md5First16k = file.md5;
    file.fileId = par2::MakeFileId(file.md5First16k, file.length, file.name);
    const std::vector<uint8_t> main = par2::MainBody(uint64_t{1} << 62, {file.fileId});
    const par2::Id16 setId = par2::Md5Of(main.data(), main.size());
    Bytes bytes = par2::MakePacket(setId, par2::PacketType::Main, main);
    for (const auto& packet :
         {par2::MakePacket(setId, par2::PacketType::FileDescription,
                           par2::FileDescriptionBody(file)),
          par2::MakePacket(setId, par2::PacketType::SliceChecksums,
                           par2::SliceChecksumBody(file.fileId, {par2::SliceChecksum{}}))}) {
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    WriteFile(dir / "a.bin.ZDP.par2", bytes);
}

// Recovery files of 4-byte slices, many of them: as honest as they are
// costly to use.
void TinySlices(const TempFolder& dir) {
    par2::CreateOptions options;
    for (int row = 0; row < kCliSetParts; ++row) options.inputs.push_back(dir / CliSetPartName(row));
    options.folder = dir.Path();
    options.baseName = "a.bin.ZDP";
    options.sliceSize = 4;
    options.amount = {par2::RecoveryAmount::Kind::Slices, 1200};
    ASSERT_EQ(par2::CreateRecoveryFiles(options).status, par2::CreateStatus::Done);
}

struct Hostile {
    const char* name;
    // Makes the set (the source is the file it holds) and its sidecars.
    std::function<void(const TempFolder&, Bytes& source)> make;
    std::vector<std::string> args;
    // The files the run may change or create; every other file of the
    // folder stays as it was.
    std::set<std::string> mayChange;
    int status;                        // -1: any status but 0
    OwnTextId said = own::EndOfTable;  // a text the run must say, if any
};

class CliHostileRecovery : public ::testing::TestWithParam<Hostile> {};

TEST_P(CliHostileRecovery, WritesOnlyPartsAndNeverCallsAWrongFileSound) {
    const Hostile& c = GetParam();
    TempFolder dir;
    Bytes source = PatternBytes(10000, 5);
    c.make(dir, source);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::map<std::string, Bytes> before = Snapshot(dir);

    std::string args;
    for (const std::string& arg : c.args) args += " " + testing::ShellQuote(arg);
    // A hang fails the case instead of holding the suite.
    const CliRun run = RunCliShell(dir, args, 120);
    ASSERT_NE(run.status, 124) << "still running after two minutes";
    if (c.status >= 0)
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
    else
        EXPECT_NE(run.status, 0) << run.out << run.err;
    if (c.said != own::EndOfTable) {
        const std::string text = OwnText(c.said);
        const std::string start = text.substr(0, text.find('%'));
        EXPECT_NE((run.out + run.err).find(start), std::string::npos) << run.out << run.err;
    }

    const std::map<std::string, Bytes> after = Snapshot(dir);
    for (const auto& [name, bytes] : before) {
        if (c.mayChange.count(name))
            continue;
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after.at(name), bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
        EXPECT_TRUE(before.count(name) || c.mayChange.count(name)) << name << " was created";
    }
    // Whatever a run rebuilt is the set's own data, and a merge that ends
    // in success has merged the file split.
    for (int row = 0; row < kCliSetParts; ++row) {
        if (c.mayChange.count(CliSetPartName(row)) && after.count(CliSetPartName(row)) &&
            before.count(CliSetPartName(row)) == 0)
            EXPECT_FALSE(after.at(CliSetPartName(row)).empty());
    }
    if (run.status == 0 && after.count("merged"))
        EXPECT_EQ(after.at("merged"), source);
}

const std::set<std::string> kNothing;

INSTANTIATE_TEST_SUITE_P(
    Sets, CliHostileRecovery,
    ::testing::Values(
        // The reference tool's recovery files over the parts, a file of the
        // folder and a new dot file: the first part is lost, and rebuilding
        // it would rewrite the one and create the other.
        Hostile{"ForeignFilesDescribed",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {});
                    WriteFile(dir / "victim.txt", PatternBytes(2000, 9));
                    WriteFile(dir / ".bashrc", PatternBytes(300, 10));
                    ASSERT_EQ(Shell(dir, "par2 create -q -n1 -r60 a.bin.ZDP.par2" + PartNames() +
                                             " victim.txt .bashrc"),
                              0);
                    WriteFile(dir / "victim.txt", PatternBytes(2000, 11));
                    ASSERT_EQ(::unlink((dir / ".bashrc").c_str()), 0);
                    ASSERT_EQ(::unlink((dir / CliSetPartName(0)).c_str()), 0);
                },
                {"merge", CliSetPartName(1), "-o", "merged"},
                kNothing,
                2,
                own::RecoveryForeignNames},
        // A file of a part's size beside the parts, described with them and
        // damaged since: a repair must not "repair" it.
        Hostile{"ForeignFileOfAPartsSize",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {});
                    WriteFile(dir / "notes.txt", PatternBytes(2000, 12));
                    ASSERT_EQ(Shell(dir, "par2 create -q -n1 -r30 a.bin.ZDP.par2" + PartNames() +
                                             " notes.txt"),
                              0);
                    ChangeByte(dir, "notes.txt", 100, 1);
                },
                {"repair", CliSetPartName(0)},
                kNothing,
                2,
                own::RecoveryForeignNames},
        // Recovery files that describe the SHA-256 list would rewrite it.
        Hostile{"ListDescribed",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"--sha256"});
                    ASSERT_EQ(Shell(dir, "par2 create -q -n1 -r30 a.bin.ZDP.par2" + PartNames() +
                                             " a.bin.ZDP.sha256"),
                              0);
                    WriteFile(dir / "a.bin.ZDP.sha256", Bytes{'x', '\n'});
                },
                {"repair", CliSetPartName(0)},
                kNothing,
                2,
                own::RecoveryForeignNames},
        // One volume whose main packet, of another split of the same name
        // and size, is there five times: the set the other files hold is
        // used all the same, and rebuilds the lost part as it was.
        Hostile{"RepeatedForeignMainPacket",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"-r", "1"});
                    TempFolder other;
                    WriteFile(other / "a.bin", PatternBytes(10000, 77));
                    ASSERT_EQ(RunCli(other, {"split", "a.bin", "-f", "2000", "-r", "1"}).status, 0);
                    const Bytes index = ReadFile(other / "a.bin.ZDP.par2");
                    Bytes five;
                    for (int k = 0; k < 5; ++k) five.insert(five.end(), index.begin(), index.end());
                    WriteFile(dir / "a.bin.ZDP.vol9+1.par2", five);
                    ASSERT_EQ(::unlink((dir / CliSetPartName(3)).c_str()), 0);
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                {CliSetPartName(3), "merged"},
                0},
        // Recovery files of an earlier split with another part size: not
        // used, and the merge gives the file split now.
        Hostile{"StaleOfAnotherPartSize",
                [](const TempFolder& dir, Bytes& source) {
                    const Bytes old = source;
                    source = PatternBytes(10000, 6);
                    Split(dir, source, {});
                    StaleRecoveryFrom(dir, old, "3000");
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                {"merged"},
                0,
                own::RecoveryOtherSplit},
        // Of the same part size and one part damaged: the sound parts are
        // not turned back into the old data, the damaged one is not rebuilt
        // into old data, and nothing is merged.
        Hostile{"StaleOfTheSamePartSize",
                [](const TempFolder& dir, Bytes& source) {
                    const Bytes old = source;
                    source = PatternBytes(10000, 6);
                    Split(dir, source, {});
                    StaleRecoveryFrom(dir, old, "2000");
                    ChangeByte(dir, CliSetPartName(2), 500, 1);
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                kNothing,
                -1,
                own::RecoveryDisagrees},
        Hostile{"StaleOfTheSamePartSizeWithTheList",
                [](const TempFolder& dir, Bytes& source) {
                    const Bytes old = source;
                    source = PatternBytes(10000, 6);
                    Split(dir, source, {"--sha256"});
                    StaleRecoveryFrom(dir, old, "2000");
                    ChangeByte(dir, CliSetPartName(2), 500, 1);
                },
                {"repair", CliSetPartName(0)},
                kNothing,
                1,
                own::RecoveryDisagrees},
        // Two bytes changed by +1 and -1: the check byte still fits, the
        // recovery data see it. Damage seen is never a success.
        Hostile{"DamageTheCheckByteMisses",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"-r", "1"});
                    ChangeByte(dir, CliSetPartName(2), 100, 1);
                    ChangeByte(dir, CliSetPartName(2), 900, -1);
                },
                {"verify", CliSetPartName(0)},
                kNothing,
                1,
                own::RecoveryDisagrees},
        Hostile{"DamageTheCheckByteMissesMerged",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"-r", "1"});
                    ChangeByte(dir, CliSetPartName(2), 100, 1);
                    ChangeByte(dir, CliSetPartName(2), 900, -1);
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                kNothing,
                1,
                own::RecoveryDisagrees},
        // A slice size of 2^62: nothing is hashed for long.
        Hostile{"SlicesOfTwoToTheSixtyTwo",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {});
                    SliceOfTwoToTheSixtyTwo(dir);
                },
                {"verify", CliSetPartName(0)},
                kNothing,
                0,
                own::RecoveryOtherSplit},
        // Thousands of 4-byte slices and a lost part: rebuilt within the
        // time limit, as it is.
        Hostile{"TinySlices",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {});
                    TinySlices(dir);
                    ASSERT_EQ(::unlink((dir / CliSetPartName(4)).c_str()), 0);
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                {CliSetPartName(4), "merged"},
                0},
        // The index's packets once more, thousands of times, in a volume.
        Hostile{"RepeatedPackets",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"-r", "1"});
                    const Bytes index = ReadFile(dir / "a.bin.ZDP.par2");
                    Bytes many;
                    for (int k = 0; k < 3000; ++k)
                        many.insert(many.end(), index.begin(), index.end());
                    WriteFile(dir / "a.bin.ZDP.vol7+1.par2", many);
                    ASSERT_EQ(::unlink((dir / CliSetPartName(1)).c_str()), 0);
                },
                {"merge", CliSetPartName(0), "-o", "merged"},
                {CliSetPartName(1), "merged"},
                0},
        // A fifo by a recovery volume's name: nobody writes into it, and
        // nothing waits for it.
        Hostile{"FifoAsAVolume",
                [](const TempFolder& dir, Bytes& source) {
                    Split(dir, source, {"-r", "1"});
                    ASSERT_EQ(::mkfifo((dir / "a.bin.ZDP.vol5+1.par2").c_str(), 0600), 0);
                },
                {"verify", CliSetPartName(0)},
                kNothing,
                0}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// Damage the check byte misses is rebuilt only when asked: repair refuses
// and names the part, --trust-recovery rebuilds it, and the merge then gives
// the file split.
TEST(CliRecoveryTrust, ASoundLookingPartIsRebuiltOnlyWhenAsked) {
    TempFolder dir;
    const Bytes source = PatternBytes(10000, 5);
    Split(dir, source, {"-r", "1"});
    const Bytes part = ReadFile(dir / CliSetPartName(2));
    ChangeByte(dir, CliSetPartName(2), 100, 1);
    ChangeByte(dir, CliSetPartName(2), 900, -1);
    const Bytes changed = ReadFile(dir / CliSetPartName(2));

    const CliRun refused = RunCli(dir, {"repair", CliSetPartName(0)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(CliSetPartName(2)), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--trust-recovery"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(dir / CliSetPartName(2)), changed);

    const CliRun trusted = RunCli(dir, {"repair", CliSetPartName(0), "--trust-recovery"});
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(ReadFile(dir / CliSetPartName(2)), part);
    EXPECT_NE(trusted.out.find(OwnText(own::RepairedParts).substr(0, 20)), std::string::npos)
        << trusted.out;

    const CliRun merged = RunCli(dir, {"merge", CliSetPartName(0), "-o", "merged"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(ReadFile(dir / "merged"), source);
}

// A merge into a stream rebuilds a lost part before its first byte, as a
// merge into a file does: every part is there then.
TEST(CliRecoveryTrust, AStreamMergeRebuildsALostPartFirst) {
    TempFolder dir;
    const Bytes source = PatternBytes(10000, 5);
    Split(dir, source, {"-r", "1"});
    ASSERT_EQ(::unlink((dir / CliSetPartName(4)).c_str()), 0);
    const CliRun run = RunCli(dir, {"merge", CliSetPartName(0), "-o", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), source);
    EXPECT_FALSE(ReadFile(dir / CliSetPartName(4)).empty());
}

// A merge that stops on such a part says how to rebuild it anyway.
TEST(CliRecoveryTrust, AMergeStoppedByADisagreementSaysWhatWouldRebuild) {
    TempFolder dir;
    Split(dir, PatternBytes(10000, 5), {"-r", "1"});
    ChangeByte(dir, CliSetPartName(2), 100, 1);
    ChangeByte(dir, CliSetPartName(2), 900, -1);
    for (const char* verb : {"merge", "verify"}) {
        const CliRun run = RunCli(dir, {verb, CliSetPartName(0)});
        EXPECT_EQ(run.status, 1) << verb;
        EXPECT_NE(run.err.find("repair --trust-recovery"), std::string::npos) << verb << run.err;
    }
    EXPECT_EQ(testing::FolderNames(dir.Path()).count("a.bin"), 0u);
}

// A rebuilt part is named at the end of the merge that wrote it back into
// the set.
TEST(CliRecoveryTrust, AMergeNamesThePartsItRebuilt) {
    TempFolder dir;
    const Bytes source = PatternBytes(10000, 5);
    Split(dir, source, {"-r", "1"});
    ASSERT_EQ(::unlink((dir / CliSetPartName(3)).c_str()), 0);
    const CliRun run = RunCli(dir, {"merge", CliSetPartName(0), "-o", "merged"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(OwnTextWithPath(own::RepairedParts, dir / CliSetPartName(3))),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(dir / "merged"), source);
}

}  // namespace
}  // namespace zendril
