// Where zendril-cli's words go: rows and the success message on standard
// output, errors and warnings where a script that keeps only standard error
// still sees them, and lost output as an error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "merge_sets.h"
#include "split_test_support.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliOutput, WarningsOfAFailedRunReachStandardErrorToo) {
    TempFolder dir;
    const Bytes source = testing::RandomBytes(3000, 4);
    const std::string pattern =
        testing::WriteSetV2(dir.Path(), "data.bin", source, {1000, 1000, 1000}, true);
    // One data byte of the second part changed: its check byte no longer
    // matches.
    Bytes second = ReadFile(dir / "data.bin.ZDP0");
    second[10] ^= 0xff;
    WriteFile(dir / "data.bin.ZDP0", second);

    CliRun run = testing::RunCliShell(dir, "merge data.bin.ZDP");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "data.bin.ZDP0: " + MessageText(msg::CorruptedPart) + "\n"));
    EXPECT_TRUE(Has(run.out, MessageText(msg::DoneButCorrupted)));
    EXPECT_TRUE(Has(run.err, MessageText(msg::DoneButCorrupted))) << run.err;

    // A split whose every part failed: the parts' folder is a file.
    WriteFile(dir / "a.bin", PatternBytes(100));
    WriteFile(dir / "blocker", Bytes{1});
    run = testing::RunCli(dir, {"split", "a.bin", "-o", "blocker/p", "-f", "60"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, MessageText(msg::DoneWithErrors))) << run.err;
    EXPECT_FALSE(Has(run.err, MessageText(msg::Success)));

    // The success message stays on standard output only.
    run = testing::RunCli(dir, {"split", "a.bin", "-f", "60"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, MessageText(msg::Success)));
    EXPECT_EQ(run.err, "");
}

TEST(CliOutput, ForceAsksNothingAndPrintsNoQuestion) {
    TempFolder dir;
    const Bytes source = testing::RandomBytes(2000, 5);
    testing::WriteSetV2(dir.Path(), "data.bin", source, {1000, 1000}, true);
    WriteFile(dir / "out.bin", Bytes{1, 2, 3});
    const CliRun run = testing::RunCliShell(dir, "merge data.bin.ZDP -o out.bin --force");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string question = MessageText(msg::ReplaceQuestion);
    EXPECT_FALSE(Has(run.out, question)) << run.out;
    EXPECT_FALSE(Has(run.err, question)) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), source);
}

// Runs zendril-cli split in dir with its standard output as `out` makes
// it (closed when out is -1) and standard error into dir/.err; returns the
// exit status.
int SplitWithOutput(const TempFolder& dir, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out < 0)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    const std::string err = dir / ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    std::vector<std::string> args = {ZENDRIL_CLI_PATH, "split", "a.bin", "-f", "60"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, ZENDRIL_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid)
        return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Output that cannot be written is an error, whatever the run did; the run's
// own files are never touched by it.
TEST(CliOutput, LostOutputEndsWithStatusOne) {
    enum class Out { FullDisk, Closed, ReaderGone };
    for (Out kind : {Out::FullDisk, Out::Closed, Out::ReaderGone}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempFolder dir;
        const Bytes source = PatternBytes(100);
        WriteFile(dir / "a.bin", source);
        int out = -1;
        int pipeEnds[2] = {-1, -1};
        if (kind == Out::FullDisk) {
            out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else if (kind == Out::ReaderGone) {
            // Nobody holds the reading end when the program starts.
            ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
            ::close(pipeEnds[0]);
            out = pipeEnds[1];
        }
        const int status = SplitWithOutput(dir, out);
        if (out >= 0)
            ::close(out);
        const Bytes err = ReadFile(dir / ".err");
        const std::string errText(err.begin(), err.end());
        EXPECT_EQ(status, 1) << errText;
        EXPECT_TRUE(Has(errText, "write error")) << errText;
        // The parts are whole: no output went into them.
        const std::vector<Bytes> expected = testing::ExpectedParts(source, {60, 55}, true);
        EXPECT_EQ(ReadFile(dir / "a.bin.ZDP"), expected[0]);
        EXPECT_EQ(ReadFile(dir / "a.bin.ZDP0"), expected[1]);
    }
}

TEST(CliOutput, ControlCharactersInNamesAreEscaped) {
    TempFolder dir;
    const std::string name = "two\nlines\x1b[2J.bin";
    WriteFile(dir / name, PatternBytes(100));
    const CliRun run = testing::RunCli(dir, {"split", name, "-f", "60"});
    EXPECT_EQ(run.status, 0) << run.err;
    // One line per part, and one for the final message.
    EXPECT_EQ(run.out, dir / "two\\nlines\\x1b[2J.bin.ZDP: Done\n" +
                           dir / "two\\nlines\\x1b[2J.bin.ZDP0: Done\n" +
                           MessageText(msg::Success) + "\n");
    // Messages that name the file escape it as well.
    const CliRun missing = testing::RunCli(dir, {"split", "gone\rhere", "-f", "60"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(Has(missing.err, "gone\\rhere")) << missing.err;
}

// C1 controls (U+0080 to U+009F) act on a terminal as ESC sequences do: CSI
// (U+009B) clears the screen as "ESC [" does. Escaped like the C0 controls,
// as UTF-8 and as lone bytes; other text is kept as it is.
TEST(CliOutput, C1ControlsInNamesAreEscapedAndOtherTextKept) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"csi\xc2\x9b"
         "2J.bin",
         "csi\\xc2\\x9b"
         "2J.bin"},
        {"osc\xc2\x9d"
         "0;title\xc2\x9c.bin",
         "osc\\xc2\\x9d"
         "0;title\\xc2\\x9c.bin"},
        {"nel\xc2\x85.bin", "nel\\xc2\\x85.bin"},
        {"pad\xc2\x80.bin", "pad\\xc2\\x80.bin"},
        // A lone byte of that range, read as C1 by a one-byte character set.
        {"lone\x9b"
         "2J.bin",
         "lone\\x9b"
         "2J.bin"},
        {"cut\xc2", "cut\xc2"},
        // Letters whose UTF-8 bytes fall in that range are kept.
        {"caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80.bin",
         "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80.bin"},
        {"nbsp\xc2\xa0.bin", "nbsp\xc2\xa0.bin"},
        {"latin1\xe9.bin", "latin1\xe9.bin"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / c.name, PatternBytes(100));
        const CliRun run = testing::RunCli(dir, {"split", c.name, "-s", "Remaining"});
        EXPECT_EQ(run.status, 0) << c.shown << run.err;
        EXPECT_EQ(run.out, dir / (c.shown + ".ZDP: Done\n") + MessageText(msg::Success) + "\n")
            << c.shown;
        const CliRun missing = testing::RunCli(dir, {"split", c.name + "x", "-s", "10"});
        EXPECT_EQ(missing.status, 2);
        EXPECT_TRUE(Has(missing.err, "\"" + c.shown + "x\"")) << missing.err;
    }
}

// What a failed part says reaches standard error too, beside the final
// warning, as a merge's errors do.
TEST(CliOutput, SplitErrorRowsReachStandardErrorToo) {
    TempFolder dir;
    WriteFile(dir / "a.bin", PatternBytes(100));
    // Part 1 is a pipe, part 2 a folder.
    ASSERT_EQ(::mkfifo((dir / "a.bin.ZDP0").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "a.bin.ZDP1").c_str(), 0755), 0);
    const CliRun run =
        testing::RunCli(dir, {"split", "a.bin", "-s", "40", "-s", "40", "-s", "Remaining"});
    EXPECT_EQ(run.status, 1);
    const std::string notRegular = (dir / "a.bin.ZDP0") + ": " + OwnText(own::NotRegularRow);
    const std::string notCreated =
        (dir / "a.bin.ZDP1") + ": " + MessageWithCode(msg::FileCreateError, EISDIR);
    EXPECT_EQ(run.out, (dir / "a.bin.ZDP") + ": Done\n" + notRegular + "\n" + notCreated + "\n" +
                           MessageText(msg::DoneWithErrors) + "\n");
    const std::string program = "zendril-cli split: ";
    EXPECT_EQ(run.err, program + notRegular + "\n" + program + notCreated + "\n" + program +
                           MessageText(msg::DoneWithErrors) + "\n");
}

}  // namespace
}  // namespace zendril
