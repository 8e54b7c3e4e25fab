// zendril-cli split through the built program: output lines, messages and
// exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "plain_user.h"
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

// Runs the built program with args as its argument list and hands back its status and both output
// streams. Relative names in args resolve inside dir, while the rows the program prints carry the
// full path, so expectations are built with dir / name.
CliRun Cli(const TempFolder& dir, const std::vector<std::string>& args) {
    return testing::RunCli(dir, args);
}

TEST(CliSplit, SplitsWithLinesAndFinalMessage) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a.bin", source);
    // Remaining takes whatever the earlier sizes leave: 100 data bytes, a 13-byte header and one
    // check byte for each of the two parts make 115, and 115 - 60 = 55.
    const CliRun run = Cli(dir, {"split", "a.bin", "-s", "60", "-s", "Remaining"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Done\n" + (dir / "a.bin.ZDP0") + ": Done\n" +
                           MessageText(msg::Success) + "\n");
    EXPECT_EQ(run.err, "");  // no progress line when stderr is not a terminal
    // The first part spends 13 + 1 of its 60 bytes on header and check byte and holds 46 data
    // bytes; the second spends 1 of 55 and holds 54, which makes the 100.
    const std::vector<Bytes> expected = ExpectedParts(source, {60, 55}, true);
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP"), expected[0]);
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP0"), expected[1]);
}

// Runs twice over one folder: first with --only, then with the whole plan, so the second run has
// to fill the gaps around parts that already match.
TEST(CliSplit, FillNoVerifyOutputPatternAndOnly) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a.bin", source);
    // Add All of 30 without check bytes: 30, 30, 30, 23.
    CliRun run = Cli(
        dir, {"split", "a.bin", "-f", "30 Bytes", "--no-verify", "-o", "out/p", "--only", "2,0"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Without check bytes only the 13-byte header is added: 113 bytes in all, so three parts of 30
    // and a last one of 23. The first holds 17 data bytes.
    const std::vector<Bytes> expected = ExpectedParts(source, {30, 30, 30, 23}, false);
    EXPECT_EQ(ReadFile(dir / "out/p.ZDP"), expected[0]);
    // File numbers lag the part index by one: index 0 is .ZDP, index 1 is .ZDP0, and index 2 is
    // .ZDP1. Selecting 2,0 therefore leaves .ZDP0 out.
    EXPECT_EQ(ReadFile(dir / "out/p.ZDP1"), expected[2]);
    EXPECT_FALSE(FileExists(dir / "out/p.ZDP0"));
    // Rows follow the order of the parts, not the order in which --only lists them.
    EXPECT_EQ(run.out, (dir / "out/p.ZDP") + ": Done\n" + (dir / "out/p.ZDP1") + ": Done\n" +
                           MessageText(msg::Success) + "\n");

    // The rest of the set; the parts already there are left alone.
    run = Cli(dir, {"split", "a.bin", "--fill=30 Bytes", "--no-verify", "--output=out/p.ZDP#"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find((dir / "out/p.ZDP") + ": Already Exists\n"), std::string::npos);
    // PartPath turns the pattern and index into the file name, so this covers .ZDP to .ZDP2, both
    // the parts kept from the first run and those just added.
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFile(PartPath(dir / "out/p.ZDP#", i)), expected[static_cast<size_t>(i)]);
}

TEST(CliSplit, ErrorsFinishWithStatusOne) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    // A folder under the second part's name makes creating that file fail with EISDIR, even for
    // root, whom a permission bit would not stop.
    ASSERT_EQ(::mkdir((dir / "a.bin.ZDP0").c_str(), 0755), 0);
    const CliRun run = Cli(dir, {"split", "a.bin", "-s", "60", "-s", "55"});
    // Status 1 means the run got as far as writing and some part failed; the first part stays and
    // is reported as done.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Done\n" + (dir / "a.bin.ZDP0") + ": " +
                           MessageWithCode(msg::FileCreateError, EISDIR) + "\n" +
                           MessageText(msg::DoneWithErrors) + "\n");
    // Standard error repeats the failed part's row and the closing message, each with the
    // command's prefix, but leaves out the rows of parts that went well.
    EXPECT_EQ(run.err, "zendril-cli split: " + (dir / "a.bin.ZDP0") + ": " +
                           MessageWithCode(msg::FileCreateError, EISDIR) +
                           "\nzendril-cli split: " + MessageText(msg::DoneWithErrors) + "\n");
}

// Covers wrong arguments, unusable sources and plans that cannot work. Each must be turned down
// before a part is created, which is what status 2 with empty standard output stands for.
TEST(CliSplit, NothingDoneGivesStatusTwo) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    WriteFile(dir / "empty", {});
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string errorHas;
    };
    // The byte counts come from the 100-byte source: one part needs 100 + 13 + 1 = 114 bytes. A
    // first part of 20 holds 6 data bytes, so 94 remain, plus one check byte: 95. A size of 200
    // exceeds the 114, and 12 is below the 13 named in the message. With a single Remaining part
    // the one valid index is 0, so --only 1 is refused.
    const Case cases[] = {
        {{"split"}, "no source file"},
        {{"split", "a.bin", "b.bin", "-s", "114"}, "more than one source file"},
        {{"split", "a.bin", "--bogus"}, "unknown option '--bogus'"},
        {{"split", "a.bin", "-s"}, "needs a value"},
        {{"split", "a.bin", "-o", "", "-s", "Remaining"}, "empty part pattern"},
        {{"split", "missing", "-s", "10"}, MessageWithPath(msg::NotFoundQuoted, "missing")},
        {{"split", "empty", "-s", "10"}, OwnTextWithPath(own::SourceEmpty, "empty")},
        {{"split", "fifo", "-s", "10"}, OwnTextWithPath(own::SourceNotRegular, "fifo")},
        {{"split", "/dev/zero", "-s", "10"}, OwnTextWithPath(own::SourceNotRegular, "/dev/zero")},
        {{"split", "folder", "-s", "10"}, OwnTextWithPath(own::SourceIsFolder, "folder")},
        // Parts of one byte under verification would hold nothing but their
        // check bytes.
        {{"split", "a.bin", "-s", "20", "-f", "1"}, OwnText(own::PartHoldsNoData)},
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
    // The cases share one folder, so a part left behind by one could change the outcome of the
    // next; the check after the loop would also catch it for a.bin's first part.
    for (const Case& c : cases) {
        const CliRun run = Cli(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.errorHas;
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(FileExists(dir / "a.bin.ZDP"));
}

// The first part on disk is right and the second is wrong in a different way in each case. A rerun
// must accept the one, report the other, and change neither.
TEST(CliSplit, RerunOverLeftoversThatAreNotThePartsFails) {
    const Bytes source = PatternBytes(100);
    const std::vector<Bytes> parts = ExpectedParts(source, {60, 55}, true);
    struct Case {
        const char* what;
        Bytes leftover;  // part 1's file; empty: a fifo
        std::string row;
    };
    const Case cases[] = {
        {"cut short by Ctrl-C", Bytes(parts[1].begin(), parts[1].begin() + 30),
         "Exists, Other Size"},
        {"longer",
         [&] {
             Bytes b = parts[1];
             // One byte past the expected 55, with all the expected bytes in front: comparing just
             // the planned length would miss it.
             b.push_back(0);
             return b;
         }(),
         "Exists, Other Size"},
        {"foreign", Bytes{'m', 'i', 'n', 'e'}, "Exists, Other Size"},
        {"same size, other bytes",
         [&] {
             Bytes b = parts[1];
             // Flipping one bit keeps the length at 55, so the difference shows only when the
             // contents are compared.
             b[7] ^= 0x10;
             return b;
         }(),
         "Exists, Other Content"},
        {"fifo", {}, "Not a Regular File"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "a.bin", source);
        WriteFile(dir / "a.bin.ZDP", parts[0]);
        // An empty leftover is the marker for a fifo, so a regular file of zero bytes cannot be
        // expressed as a case in this table.
        if (c.leftover.empty()) {
            ASSERT_EQ(::mkfifo((dir / "a.bin.ZDP0").c_str(), 0644), 0);
        } else {
            WriteFile(dir / "a.bin.ZDP0", c.leftover);
        }
        const CliRun run = Cli(dir, {"split", "a.bin", "-s", "60", "-s", "55"});
        EXPECT_EQ(run.status, 1) << c.what;
        // The end names the part left as it was, as the window's does.
        const std::string left = FormatText(OwnText(own::PartsLeftAsTheyWere),
                                            {MessageText(msg::AlreadyExists), "a.bin.ZDP"}, {});
        // The matching first part counts as present, not as an error; status 1 comes from the
        // second part alone. The line naming the parts left as they were follows the final message
        // on both streams.
        EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Already Exists\n" + (dir / "a.bin.ZDP0") +
                               ": " + c.row + "\n" + MessageText(msg::DoneWithErrors) + "\n" +
                               left + "\n")
            << c.what;
        EXPECT_EQ(run.err, "zendril-cli split: " + (dir / "a.bin.ZDP0") + ": " + c.row +
                               "\nzendril-cli split: " + MessageText(msg::DoneWithErrors) + "\n" +
                               left + "\n")
            << c.what;
        EXPECT_EQ(ReadFile(dir / "a.bin.ZDP"), parts[0]);
        if (c.leftover.empty()) {
            // Opening a fifo for reading normally waits for a writer, so its kind is checked here
            // instead of its content.
            EXPECT_EQ(KindOf(dir / "a.bin.ZDP0"), FileKind::Other);
        } else {
            EXPECT_EQ(ReadFile(dir / "a.bin.ZDP0"), c.leftover) << c.what;
        }
    }
}

// Splitting another file of the same size to the same pattern: the parts
// there are the first file's, and a merge would give that file back.
TEST(CliSplit, RerunWithAnotherSourceOfTheSameSizeFails) {
    TempFolder dir;
    // The two sources must differ in content but not in length, otherwise sizes alone would tell
    // their parts apart.
    const Bytes a = PatternBytes(100, 7);
    const Bytes b = PatternBytes(100, 11);
    WriteFile(dir / "a.bin", a);
    WriteFile(dir / "b.bin", b);
    CliRun run = Cli(dir, {"split", "a.bin", "-o", "set", "-s", "60", "-s", "Remaining"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Cli(dir, {"split", "b.bin", "-o", "set", "-s", "60", "-s", "Remaining"});
    EXPECT_EQ(run.status, 1);
    // No part matches, so the line naming the parts left as they were is absent here, unlike in
    // the run further down where both match.
    EXPECT_EQ(run.out, (dir / "set.ZDP") + ": Exists, Other Content\n" + (dir / "set.ZDP0") +
                           ": Exists, Other Content\n" + MessageText(msg::DoneWithErrors) + "\n");
    const std::vector<Bytes> parts = ExpectedParts(a, {60, 55}, true);
    EXPECT_EQ(ReadFile(dir / "set.ZDP"), parts[0]);
    EXPECT_EQ(ReadFile(dir / "set.ZDP0"), parts[1]);
    // The first file again: its parts are there.
    run = Cli(dir, {"split", "a.bin", "-o", "set", "-s", "60", "-s", "Remaining"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (dir / "set.ZDP") + ": Already Exists\n" + (dir / "set.ZDP0") +
                           ": Already Exists\n" + MessageText(msg::Success) + "\n" +
                           FormatText(OwnText(own::PartsLeftAsTheyWere),
                                      {MessageText(msg::AlreadyExists), "set.ZDP, set.ZDP0"}, {}) +
                           "\n");
}

TEST(CliSplit, NamesTooLongAreRefusedBeforeAnythingIsWritten) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    const long nameMax = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no limit; stopping here keeps the subtraction
    // below from wrapping once the value is cast to size_t.
    ASSERT_GT(nameMax, 10);
    // NAME.ZDP just fits, NAME.ZDP0 does not.
    const std::string name(static_cast<size_t>(nameMax) - 4, 'n');
    // With -f 40 the parts hold 26, 39 and 35 data bytes, which makes three files ending in .ZDP,
    // .ZDP0 and .ZDP1. The message expected below names the last of them. With a limit of 255,
    // name has 251 characters: .ZDP brings it to 255 and .ZDP1 to 256.
    const CliRun run = Cli(dir, {"split", "a.bin", "-o", name, "-f", "40"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zendril-cli split: " +
                           OwnTextWithPath(own::PartNameTooLong, dir / (name + ".ZDP1")) + "\n");
    // The first part's name would have fitted, so its absence shows that the names are checked
    // before any file is created.
    EXPECT_EQ(KindOf(dir / (name + ".ZDP")), FileKind::Missing);
}

// A file-size limit (ulimit -f) makes the writes past it fail: the part
// says so, the run goes on and ends with an error status instead of the
// limit's signal killing it without a word.
TEST(CliSplit, FileSizeLimitIsAWriteError) {
    TempFolder dir;
    const Bytes source = PatternBytes(10000);
    WriteFile(dir / "a.bin", source);
    // prlimit sets the limit and then runs the program under it. The first part of 6000 bytes
    // crosses 4096, while the second, 10000 + 13 + 2 - 6000 = 4015 bytes, stays below it.
    const std::string command =
        "cd " + testing::ShellQuote(dir.Path()) + " && prlimit --fsize=4096 " +
        testing::ShellQuote(ZENDRIL_CLI_PATH) + " split a.bin -s 6000 -s Remaining >.out 2>.err";
    const int raw = std::system(command.c_str());
    // Death by the limit's signal would show either here or, passed on by the shell, as a status
    // above 128, which the next check rules out.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const Bytes out = ReadFile(dir / ".out");
    const Bytes err = ReadFile(dir / ".err");
    const std::string row =
        (dir / "a.bin.ZDP") + ": " + MessageWithCode(msg::FileWriteError, EFBIG) + "\n";
    EXPECT_EQ(std::string(out.begin(), out.end()),
              row + (dir / "a.bin.ZDP0") + ": Done\n" + MessageText(msg::DoneWithErrors) + "\n");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "zendril-cli split: " + row +
                  "zendril-cli split: " + MessageText(msg::DoneWithErrors) + "\n");
    // The second part must be complete although the first failed: one failed part does not stop
    // the ones after it.
    EXPECT_EQ(ReadFile(dir / "a.bin.ZDP0"), ExpectedParts(source, {6000, 4015}, true)[1]);
}

// An output that names a folder gives no part name, so the source's name is used. A trailing slash
// marks a folder that need not exist yet, nested ones included; without the slash, the folder
// already on disk decides.
TEST(CliSplit, FolderAsOutputHoldsPartsNamedAfterTheSource) {
    struct Case {
        std::string output;
        std::string folder;  // where the parts go
    };
    const Case cases[] = {
        {"out/", "out/"},
        {"existing", "existing/"},
        {"new/nested/", "new/nested/"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const Bytes source = PatternBytes(100);
        WriteFile(dir / "a.bin", source);
        ASSERT_EQ(::mkdir((dir / "existing").c_str(), 0755), 0);
        const CliRun run = Cli(dir, {"split", "a.bin", "-o", c.output, "-s", "60", "-s", "55"});
        EXPECT_EQ(run.status, 0) << c.output << run.err;
        const std::vector<Bytes> expected = ExpectedParts(source, {60, 55}, true);
        EXPECT_EQ(ReadFile(dir / (c.folder + "a.bin.ZDP")), expected[0]) << c.output;
        EXPECT_EQ(ReadFile(dir / (c.folder + "a.bin.ZDP0")), expected[1]) << c.output;
        // Appending the suffix straight to the folder path would give hidden files called .ZDP and
        // .ZDP0 inside it.
        EXPECT_FALSE(FileExists(dir / (c.folder + ".ZDP"))) << c.output;
        EXPECT_FALSE(FileExists(dir / (c.folder + ".ZDP0"))) << c.output;
    }
}

TEST(CliSplit, FolderThatCannotBeMadeShowsWhy) {
    // What follows depends on mode 0555 refusing new entries, which does not hold for root, so the
    // body is skipped when this helper returns true.
    if (testing::RanAsPlainUser())
        return;
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
    const std::string command = "cd " + testing::ShellQuote(dir.Path()) + " && " +
                                testing::ShellQuote(ZENDRIL_CLI_PATH) +
                                " split a.bin -o locked/new/p -s Remaining >out.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const Bytes out = ReadFile(dir / "out.txt");
    const std::string text(out.begin(), out.end());
    // The folder locked/new cannot be made, and its error code EACCES must reach the row of the
    // part that needed it. Both streams go into one file, so either may supply the text.
    EXPECT_NE(text.find((dir / "locked/new/p.ZDP") + ": " +
                        MessageWithCode(msg::FileCreateError, EACCES)),
              std::string::npos)
        << text;
}

TEST(CliSplit, HelpDescribesOptionsAndExitStatus) {
    TempFolder dir;
    const CliRun run = Cli(dir, {"split", "--help"});
    EXPECT_EQ(run.status, 0);
    // Help was asked for, so it belongs on standard output with status 0; the loop looks for each
    // term there and names the one that is absent.
    for (const char* text : {"--output", "--size", "--fill", "--no-verify", "--overwrite", "--only",
                             "Remaining", "Exit status"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace zendril
