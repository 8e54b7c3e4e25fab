// zendril-cli split through the built program: output lines, messages and
// exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/messages.h"
#include "split_test_support.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::ExpectedParts;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

using testing::CliRun;

CliRun Cli(const TempFolder& dir, const std::vector<std::string>& args) {
    return testing::RunCli(dir, args);
}

TEST(CliSplit, SplitsWithLinesAndFinalMessage) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a.bin", source);
    const CliRun run = Cli(dir, {"split", "a.bin", "-s", "60", "-s", "Remaining"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Done\n" + (dir / "a.bin.ZDP0") + ": Done\n" +
                           MessageText(msg::Success) + "\n");
    EXPECT_EQ(run.err, "");  // no progress line when stderr is not a terminal
    const std::vector<Bytes> expected = ExpectedParts(source, {60, 55}, true);
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP"), expected[0]);
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP0"), expected[1]);
}

TEST(CliSplit, FillNoVerifyOutputPatternAndOnly) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a.bin", source);
    // Add All of 30 without check bytes: 30, 30, 30, 23.
    CliRun run = Cli(
        dir, {"split", "a.bin", "-f", "30 Bytes", "--no-verify", "-o", "out/p", "--only", "2,0"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Bytes> expected = ExpectedParts(source, {30, 30, 30, 23}, false);
    EXPECT_EQ(ReadFile(dir / "out/p.ZDP"), expected[0]);
    EXPECT_EQ(ReadFile(dir / "out/p.ZDP1"), expected[2]);
    EXPECT_FALSE(FileExists(dir / "out/p.ZDP0"));
    EXPECT_EQ(run.out, (dir / "out/p.ZDP") + ": Done\n" + (dir / "out/p.ZDP1") + ": Done\n" +
                           MessageText(msg::Success) + "\n");

    // The rest of the set; the parts already there are left alone.
    run = Cli(dir, {"split", "a.bin", "--fill=30 Bytes", "--no-verify", "--output=out/p.ZDP#"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find((dir / "out/p.ZDP") + ": Already Exists\n"), std::string::npos);
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFile(PartPath(dir / "out/p.ZDP#", i)), expected[static_cast<size_t>(i)]);
}

TEST(CliSplit, ErrorsFinishWithStatusOne) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    ASSERT_EQ(::mkdir((dir / "a.bin.ZDP0").c_str(), 0755), 0);
    const CliRun run = Cli(dir, {"split", "a.bin", "-s", "60", "-s", "55"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Done\n" + (dir / "a.bin.ZDP0") + ": " +
                           MessageWithCode(msg::FileCreateError, EISDIR) + "\n" +
                           MessageText(msg::DoneWithErrors) + "\n");
}

TEST(CliSplit, NothingDoneGivesStatusTwo) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    WriteFile(dir / "empty", {});
    struct Case {
        std::vector<std::string> args;
        std::string errorHas;
    };
    const Case cases[] = {
        {{"split"}, "no source file"},
        {{"split", "a.bin", "b.bin", "-s", "114"}, "more than one source file"},
        {{"split", "a.bin", "--bogus"}, "unknown option '--bogus'"},
        {{"split", "a.bin", "-s"}, "needs a value"},
        {{"split", "a.bin", "-o", "", "-s", "Remaining"}, "empty part pattern"},
        {{"split", "missing", "-s", "10"}, MessageWithPath(msg::NotFoundQuoted, "missing")},
        {{"split", "empty", "-s", "10"}, MessageText(msg::AccessDenied)},
        {{"split", "a.bin", "-s", "20"}, "the parts do not cover the file: 95 bytes remain"},
        {{"split", "a.bin"}, "the parts do not cover the file: 114 bytes remain"},
        {{"split", "a.bin", "-s", "200"}, MessageText(msg::SizeGreaterThanRemaining)},
        {{"split", "a.bin", "-s", "abc"}, MessageText(msg::SizeInvalid)},
        {{"split", "a.bin", "-s", "0"}, MessageText(msg::SizeNotPositive)},
        {{"split", "a.bin", "-s", "12", "-s", "Remaining"},
         FormatText(MessageText(msg::FirstFileTooSmall), {}, {13})},
        {{"split", "a.bin", "-s", "Remaining", "--only", "1"}, "--only needs part indexes"},
        {{"split", "a.bin", "-s", "Remaining", "--only", "0,x"}, "--only needs part indexes"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.errorHas;
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(FileExists(dir / "a.bin.ZDP"));
}

TEST(CliSplit, HelpDescribesOptionsAndExitStatus) {
    TempFolder dir;
    const CliRun run = Cli(dir, {"split", "--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* text : {"--output", "--size", "--fill", "--no-verify", "--overwrite", "--only",
                             "Remaining", "Exit status"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace zendril
