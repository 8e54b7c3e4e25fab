#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "merge_sets.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

using testing::CliRun;

class CliMerge : public ::testing::Test {
  protected:
    void SetUp() override {
        source = RandomBytes(5000);
        pattern = testing::WriteSetV2(dir.Path(), "data.bin", source, {2000, 2000, 1000}, true);
    }
    // Runs zendril-cli in the test folder with args (already quoted).
    CliRun Cli(const std::string& args) { return testing::RunCliShell(dir, args); }
    TempFolder dir;
    Bytes source;
    std::string pattern;
};

TEST_F(CliMerge, MergesTheSetOfAnyPartToTheProposedDestination) {
    for (const char* part : {"data.bin.ZDP", "data.bin.ZDP1", "data.bin.ZDP#", "data.bin.zdp0"}) {
        SCOPED_TRACE(part);
        ::unlink((dir / "data.bin").c_str());
        CliRun run = Cli(std::string("merge ") + part);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / "data.bin"), source);
        EXPECT_EQ(run.out, dir / "data.bin.ZDP: Done\n" + dir / "data.bin.ZDP0: Done\n" +
                               dir / "data.bin.ZDP1: Done\nOperation was done successfully.\n");
    }
    // An unsplit file's name stands for the set beside it.
    CliRun run = Cli("merge data.bin -o copy.bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "copy.bin"), source);
}

TEST_F(CliMerge, NeverReplacesAnExistingDestinationWithoutForce) {
    WriteFile(dir / "out.bin", Bytes{7});
    CliRun run = Cli("merge data.bin.ZDP -o out.bin");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("\"" + dir / "out.bin" + "\" already exists."), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "out.bin"), (Bytes{7}));

    run = Cli("merge data.bin.ZDP -o out.bin --force");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), source);

    // Not even --force lets a part be the destination.
    run = Cli("merge data.bin.ZDP --output=data.bin.ZDP1 --force");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is one of the parts being merged"), std::string::npos);
    EXPECT_EQ(ReadFile(PartPath(pattern, 2)).size(), 1001u);
}

TEST_F(CliMerge, MissingPartStopsUnlessThePartsFolderHasIt) {
    ASSERT_EQ(::mkdir((dir / "disk2").c_str(), 0755), 0);
    ASSERT_EQ(std::rename(PartPath(pattern, 1).c_str(), (dir / "disk2/data.bin.ZDP0").c_str()), 0);

    CliRun run = Cli("merge data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(dir / "data.bin.ZDP0: Not Found\n"), std::string::npos);
    EXPECT_NE(run.err.find("\"" + dir / "data.bin.ZDP0" + "\" not found."), std::string::npos);

    run = Cli("merge data.bin.ZDP --force --parts-dir disk2");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(dir / "disk2/data.bin.ZDP0: Done\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "data.bin"), source);

    run = Cli("verify data.bin.ZDP -p disk2");
    EXPECT_EQ(run.status, 0) << run.err;
    run = Cli("verify data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CliMerge, CorruptionAndUnusableFirstParts) {
    Bytes part = ReadFile(PartPath(pattern, 1));
    part[10] ^= 1;
    WriteFile(PartPath(pattern, 1), part);
    CliRun run = Cli("merge data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ZDP0: Corrupted Part\n"), std::string::npos);
    EXPECT_NE(run.out.find("Operation was done, but the file is corrupted.\n"), std::string::npos);

    struct Case {
        Bytes first;
        const char* label;
    } cases[] = {
        {Bytes{2, 1}, "File read error"},
        {Bytes{9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Newer or Invalid file"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "bad.ZDP", c.first);
        run = Cli("merge bad.ZDP");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "zendril-cli merge: " + dir / "bad.ZDP" + ": " + c.label + "\n");
        EXPECT_FALSE(FileExists(dir / "bad"));
    }
    run = Cli("merge nothing.ZDP");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("File not found"), std::string::npos);
}

TEST_F(CliMerge, VerifyChecksEverythingAndWritesNothing) {
    CliRun run = Cli("verify data.bin.ZDP1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Operation was done successfully."), std::string::npos);
    EXPECT_FALSE(FileExists(dir / "data.bin"));

    // Sound check bytes, but a part cut short of what the header adds up to.
    Bytes last = ReadFile(PartPath(pattern, 2));
    WriteFile(PartPath(pattern, 2), Bytes{0});  // only a check byte, of no data
    run = Cli("verify data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ZDP1: Done\n"), std::string::npos);
    EXPECT_NE(run.out.find("the file is corrupted"), std::string::npos);

    WriteFile(PartPath(pattern, 2), Bytes{});  // too short for its check byte
    run = Cli("verify data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ZDP1: Corrupted Part\n"), std::string::npos);
    WriteFile(PartPath(pattern, 2), last);
}

TEST_F(CliMerge, InfoShowsTheHeaderAndEveryPart) {
    WriteFile(PartPath(pattern, 2), Bytes{});
    ::unlink(PartPath(pattern, 1).c_str());
    CliRun run = Cli("info data.bin.ZDP#");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Version: 2\nParts: 3\nTotal size: 4.88 KB (5,000 Bytes)\nVerification: on\n" +
                  dir / "data.bin.ZDP: 1.97 KB (2,014 Bytes)\n" +
                  dir / "data.bin.ZDP0: Not Found\n" + dir / "data.bin.ZDP1: Access Denied\n");

    testing::WriteSetV1(dir.Path(), "old", RandomBytes(10), {4, 6});
    run = Cli("info old.ZDP");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Version: 1\nParts: 2\nTotal size: Unknown\nVerification: off\n"),
              std::string::npos);

    WriteFile(dir / "new.ZDP", Bytes{3, 1, 0, 0});
    run = Cli("info new.ZDP");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zendril-cli info: " + dir / "new.ZDP" + ": Newer or Invalid file\n");
    EXPECT_EQ(run.out, "");
}

// A header may announce 16,777,215 parts: the summary comes first, and the
// parts that are not there are told as ranges, not one line each.
TEST_F(CliMerge, InfoTellsMissingPartsAsRanges) {
    Bytes first = {2, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 1, 0, 0, 1};  // 2^40 bytes
    first.insert(first.end(), 100, 'x');
    WriteFile(dir / "huge.ZDP", first);
    WriteFile(dir / "huge.ZDP5", RandomBytes(30));
    WriteFile(dir / "huge.ZDP7", RandomBytes(40));
    WriteFile(dir / "huge.ZDP9", RandomBytes(5));
    WriteFile(dir / "huge.ZDP05", RandomBytes(3));        // not a part's name
    WriteFile(dir / "huge.ZDP16777214", RandomBytes(3));  // beyond the last part
    const CliRun run = Cli("info huge.ZDP");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Version: 2\nParts: 16777215\nTotal size: 1.00 TB (1,099,511,627,776 "
              "Bytes)\nVerification: on\n" +
                  dir / "huge.ZDP: 113 Bytes\n" + dir / "huge.ZDP0 to " +
                  dir / "huge.ZDP4: Not Found (5 parts)\n" + dir / "huge.ZDP5: 30 Bytes\n" +
                  dir / "huge.ZDP6: Not Found\n" + dir / "huge.ZDP7: 40 Bytes\n" +
                  dir / "huge.ZDP8: Not Found\n" + dir / "huge.ZDP9: 5 Bytes\n" +
                  dir / "huge.ZDP10 to " +
                  dir / "huge.ZDP16777213: Not Found (16,777,204 parts)\n");
}

TEST_F(CliMerge, UsageAndHelp) {
    struct Case {
        const char* args;
        int status;
    } cases[] = {
        {"merge", 2},
        {"merge a.ZDP b.ZDP", 2},
        {"merge a.ZDP -o", 2},
        {"merge a.ZDP -o ''", 2},
        {"merge a.ZDP --bogus", 2},
        {"info a.ZDP --force", 2},
        {"verify a.ZDP -o x", 2},
        {"merge --help", 0},
        {"info -h", 0},
        {"verify --help", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(run.out.rfind("Usage: zendril-cli ", 0), 0u);
        } else {
            EXPECT_NE(run.err.find("Try 'zendril-cli "), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zendril
