// zendril-cli between pipes: split of standard input, merge to standard
// output, and what an interrupted stream leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "test_files.h"

namespace zendril::testing {
namespace {

// Runs a bash script in dir with $Z naming zendril-cli; its standard output
// and error are kept. A run past the time limit is killed (status 124), so
// a hang fails the test instead of blocking it.
CliRun RunScript(const TempFolder& dir, const std::string& script, int timeLimitSeconds = 60) {
    WriteFile(dir / ".script", Bytes(script.begin(), script.end()));
    return RunInFolder(dir, "Z=" + ShellQuote(ZENDRIL_CLI_PATH) + " " +
                                TimeLimit(timeLimitSeconds) + "bash .script");
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first byte of a first part: 2 only once the set is complete.
int VersionByte(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return bytes.empty() ? -1 : bytes[0];
}

struct RoundTripCase {
    const char* name;
    int bytes;
    bool verify;
};

class StreamRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Plan -s 100 -s 60: the first part holds 100 - 13 - C data bytes, each later
// one 60 - C, the last what is left.
TEST_P(StreamRoundTrip, MergesBackAndMatchesTheSplitOfAFile) {
    const RoundTripCase& c = GetParam();
    TempFolder dir;
    const std::string verify = c.verify ? "" : " --no-verify";
    const int check = c.verify ? 1 : 0;
    const int firstData = 100 - 13 - check;
    // The same bytes as a file, split with the plan that covers it: the
    // first part alone when the data fit, else Add All of the repeating size.
    const std::string filePlan =
        c.bytes <= firstData ? "-s " + std::to_string(c.bytes + 13 + check) : "-s 100 -f 60";
    std::string script = "set -e\nmkdir a b\nhead -c " + std::to_string(c.bytes) +
                         " /dev/urandom | tee source | $Z split - -s 100 -s 60 -o a/s.ZDP#" +
                         verify + " >/dev/null\n" +
                         "$Z merge a/s.ZDP -o - 2>/dev/null | cmp - source\n";
    if (c.bytes > 0) {
        script +=
            "$Z split source " + filePlan + " -o b/s.ZDP#" + verify + " >/dev/null\ndiff -r a b\n";
    }
    const CliRun run = RunScript(dir, script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(VersionByte(dir / "a/s.ZDP"), 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamRoundTrip,
                         ::testing::Values(RoundTripCase{"Empty", 0, true},
                                           RoundTripCase{"OneByte", 1, true},
                                           RoundTripCase{"ExactlyOnePart", 86, true},
                                           RoundTripCase{"OneByteMore", 87, true},
                                           RoundTripCase{"EndsOnAPartsEdge", 86 + 59 * 3, true},
                                           RoundTripCase{"ManyParts", 30000, true},
                                           RoundTripCase{"EmptyNoCheck", 0, false},
                                           RoundTripCase{"OneByteNoCheck", 1, false},
                                           RoundTripCase{"ExactlyOnePartNoCheck", 87, false},
                                           RoundTripCase{"OneByteMoreNoCheck", 88, false},
                                           RoundTripCase{"ManyPartsNoCheck", 30000, false}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             return info.param.name;
                         });

// Runs that end before the stream does leave a first part whose version byte
// no reader takes for a set, and say the parts are incomplete.
struct InterruptCase {
    const char* name;
    const char* script;
    int status;
    bool saysIncomplete;  // the program lived to say so
};

class StreamInterrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(StreamInterrupted, LeavesNoCompleteLookingHeader) {
    const InterruptCase& c = GetParam();
    TempFolder dir;
    const CliRun run = RunScript(dir, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(VersionByte(dir / "s.ZDP"), 0) << run.err;
    if (c.saysIncomplete)
        EXPECT_TRUE(Contains(run.err, "incomplete")) << run.err;
    // A merge refuses the set as it stands.
    const CliRun merge = RunCli(dir, {"merge", "s.ZDP", "-o", "back"});
    EXPECT_EQ(merge.status, 2) << merge.err;
    EXPECT_TRUE(Contains(merge.err, "Newer or Invalid file")) << merge.err;
}

// The fifo's writer returns once the program has taken all but a pipe's
// worth of the data: the signal comes mid-run, without waiting on a clock.
// The writer keeps the fifo open, so the stream has not ended.
#define MID_RUN(signal)                             \
    "mkfifo f\n"                                    \
    "$Z split - -s 64K -o s.ZDP# <f >/dev/null &\n" \
    "pid=$!\n"                                      \
    "exec 3>f\n"                                    \
    "head -c 3000000 /dev/urandom >&3\n"            \
    "kill -" signal                                 \
    " $pid\n"                                       \
    "wait $pid; status=$?\n"                        \
    "exec 3>&-\n"                                   \
    "exit $status\n"

INSTANTIATE_TEST_SUITE_P(
    Ends, StreamInterrupted,
    ::testing::Values(InterruptCase{"Interrupt", MID_RUN("INT"), 1, true},
                      InterruptCase{"Killed", MID_RUN("KILL"), 128 + 9, false},
                      // A full disk: parts may grow to 256 KiB only (a write past that
                      // fails with EFBIG, the program ignores SIGXFSZ), the first part is
                      // to hold 1 MiB.
                      InterruptCase{"FullDisk",
                                    "head -c 3000000 /dev/urandom >source\n"
                                    "(ulimit -f 256; exec $Z split - -s 1M -o s.ZDP# <source)\n",
                                    1, true},
                      InterruptCase{
                          "FullDiskLaterPart",
                          "head -c 3000000 /dev/urandom >source\n"
                          "(ulimit -f 256; exec $Z split - -s 200K -s 1M -o s.ZDP# <source)\n",
                          1, true}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// The reader of split's rows went away: the parts are written all the same,
// as one sound set, and the lost rows make the run end with status 1.
TEST(StreamSplit, RowsReaderGoneStillLeavesASoundSet) {
    TempFolder dir;
    const CliRun run = RunScript(dir,
                                 "head -c 300000 /dev/urandom >source\n"
                                 "$Z split - -s 1000 -o s.ZDP# <source | true\n"
                                 "[ ${PIPESTATUS[0]} -eq 1 ] || exit 9\n"
                                 "$Z merge s.ZDP -o - 2>/dev/null | cmp - source\n");
    EXPECT_EQ(run.status, 0) << run.err;
}

struct RefusalCase {
    const char* name;
    const char* script;
    int status;
    const char* says;
};

class StreamRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StreamRefusal, RefusesBeforeReading) {
    const RefusalCase& c = GetParam();
    TempFolder dir;
    const CliRun run = RunScript(dir, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, StreamRefusal,
    ::testing::Values(
        RefusalCase{"AddAll", "echo x | $Z split - -f 1M -o s.ZDP#", 2, "repeats its last -s"},
        RefusalCase{"Remaining", "echo x | $Z split - -s Remaining -o s.ZDP#", 2,
                    "repeats until it ends"},
        RefusalCase{"NoPattern", "echo x | $Z split - -s 1M", 2, "needs a part pattern"},
        RefusalCase{"NoSize", "echo x | $Z split - -o s.ZDP#", 2, "at least one part size"},
        RefusalCase{"FolderPattern", "mkdir d; echo x | $Z split - -s 1M -o d", 2, "need a name"},
        RefusalCase{"RepeatingPartHoldsNoData", "echo x | $Z split - -s 100 -s 1 -o s.ZDP#", 2,
                    "at least 2 bytes"},
        // The first part is created before anything is read: an existing
        // one is left as it was and the input stays unread.
        RefusalCase{"FirstPartExists",
                    "echo keep >s.ZDP\n"
                    "(echo data | { $Z split - -s 1M -o s.ZDP#; echo \"status $?\" >&2; "
                    "cat >left; })\n"
                    "grep -q '^keep$' s.ZDP && grep -q '^data$' left && exit 2",
                    2, "already exists"},
        RefusalCase{"FirstPartIsAFifo", "mkfifo s.ZDP\necho x | $Z split - -s 1M -o s.ZDP#", 2,
                    "not a regular file"},
        // A later part that exists cannot be skipped: its data would be lost.
        RefusalCase{"LaterPartExists",
                    "echo keep >s.ZDP1\nhead -c 5000 /dev/urandom | $Z split - -s 1000 -o "
                    "s.ZDP#\ns=$?\ngrep -q '^keep$' s.ZDP1 || exit 9\nexit $s",
                    1, "already exists"},
        // What needs a set written from a file is refused, not left out.
        RefusalCase{"Sha256",
                    "echo x | $Z split - -s 1M -o s.ZDP# --sha256\ns=$?\n"
                    "[ ! -e s.ZDP ] || exit 9\nexit $s",
                    2, "--sha256 cannot go with a stream"},
        RefusalCase{"Recovery", "echo x | $Z split - -s 1M -o s.ZDP# -r 1", 2,
                    "--recovery cannot go with a stream"},
        // Recovery files of the set's name would describe other parts: the
        // first part is not created and the input stays unread.
        RefusalCase{"RecoveryFilesOfTheName",
                    "echo keep >s.ZDP.par2\n"
                    "(echo data | { $Z split - -s 1M -o s.ZDP#; echo \"status $?\" >&2; "
                    "cat >left; })\n"
                    "grep -q '^keep$' s.ZDP.par2 && [ ! -e s.ZDP ] && grep -q '^data$' left && "
                    "exit 2",
                    2, "Recovery files of this set's name already exist"},
        // A named pipe is a source only for the streaming split.
        RefusalCase{"PlainSplitOfAFifo", "mkfifo f\n$Z split f -s 1M -o s.ZDP#", 2,
                    "not a regular file"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(StreamSplit, NamedFifoWithStream) {
    TempFolder dir;
    const CliRun run = RunScript(dir,
                                 "set -e\nmkfifo f\nhead -c 100000 /dev/urandom >source\n"
                                 "cat source >f &\n"
                                 "$Z split --stream f -s 4000 -o s.ZDP# >/dev/null\n"
                                 "wait\n"
                                 "$Z merge s.ZDP -o - 2>/dev/null | cmp - source\n");
    EXPECT_EQ(run.status, 0) << run.err;
}

// With overwriting allowed, recovery files of the set's name go before the
// first part is written, and the run names them: a stream's parts are known
// only at its end, so none could be known to describe them.
TEST(StreamSplit, OverwriteRemovesRecoveryFilesOfTheName) {
    TempFolder dir;
    const CliRun run = RunScript(dir,
                                 "echo old >s.ZDP.par2\necho old >s.ZDP.vol0+1.par2\n"
                                 "head -c 5000 /dev/urandom >source\n"
                                 "$Z split - -s 1000 -o s.ZDP# --overwrite <source\n"
                                 "s=$?\n"
                                 "$Z merge s.ZDP -o - 2>/dev/null | cmp - source || exit 9\n"
                                 "exit $s");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "were removed: \"" + (dir / "s.ZDP.par2") + "\", \"" +
                                      (dir / "s.ZDP.vol0+1.par2") + "\"."))
        << run.out;
    std::set<std::string> names = FolderNames(dir.Path());
    for (const char* kept : {".out", ".err", ".script", "source"}) names.erase(kept);
    EXPECT_EQ(names,
              (std::set<std::string>{"s.ZDP", "s.ZDP0", "s.ZDP1", "s.ZDP2", "s.ZDP3", "s.ZDP4"}));
}

// Standard input at a terminal is refused as merge refuses standard output
// at one, before anything is created: the run would wait on the keyboard.
TEST(StreamSplit, TerminalAsStandardInputIsRefused) {
    TempFolder dir;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const std::string out = dir / ".out";
    const std::string err = dir / ".err";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No controlling terminal is taken: a read would wait, not stop.
        const int in = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(dir.Path().c_str()) != 0)
            ::_exit(126);
        // A run that waits on the terminal is ended, and fails the test.
        ::execlp("timeout", "timeout", "-k", "5", "60", ZENDRIL_CLI_PATH, "split", "-", "-s", "1M",
                 "-o", "s.ZDP#", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const Bytes said = ReadFile(err);
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "zendril-cli split: standard input is a terminal; a split reads its data only from "
              "a file or a pipe\n");
    EXPECT_TRUE(ReadFile(out).empty());
    EXPECT_EQ(FolderNames(dir.Path()), (std::set<std::string>{".out", ".err"}));
}

// A set of 1 MB in parts of 100 KB, written from a file.
const char kSet[] =
    "head -c 1000000 /dev/urandom >source\n"
    "$Z split source -s 100K -f 100K -o s.ZDP# >/dev/null || exit 9\n";

struct MergeOutCase {
    const char* name;
    const char* script;
    int status;
    const char* says;     // on standard error
    const char* notSaid;  // nor there
};

class MergeToStandardOutput : public ::testing::TestWithParam<MergeOutCase> {};

TEST_P(MergeToStandardOutput, Behaves) {
    const MergeOutCase& c = GetParam();
    TempFolder dir;
    const CliRun run = RunScript(dir, std::string(kSet) + c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    if (*c.notSaid)
        EXPECT_FALSE(Contains(run.err, c.notSaid)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeToStandardOutput,
    ::testing::Values(
        // Rows and messages stay off the data.
        MergeOutCase{"Dash", "$Z merge s.ZDP -o - >back\ns=$?\ncmp back source && exit $s", 0,
                     "successfully", ""},
        MergeOutCase{"DevStdout",
                     "$Z merge s.ZDP -o /dev/stdout | cat >back\ns=${PIPESTATUS[0]}\n"
                     "cmp back source && exit $s",
                     0, "successfully", ""},
        MergeOutCase{"ProcSelfFd",
                     "$Z merge s.ZDP -o /proc/self/fd/1 | cat >back\ns=${PIPESTATUS[0]}\n"
                     "cmp back source && exit $s",
                     0, "successfully", ""},
        // The same file as standard output by a name of its own.
        MergeOutCase{"FifoByName",
                     "mkfifo f\ncat f >back &\n$Z merge s.ZDP -o f >f\ns=$?\nwait\n"
                     "cmp back source && [ ! -e s ] && exit $s",
                     0, "successfully", ""},
        // The reader goes after 10 bytes.
        MergeOutCase{"ReaderGone",
                     "$Z merge s.ZDP -o - | head -c 10 >/dev/null\n"
                     "exit ${PIPESTATUS[0]}",
                     1, "Error Code: 32", "successfully"},
        MergeOutCase{"Closed", "$Z merge s.ZDP -o - >&-", 1, "standard output is closed",
                     "successfully"},
        MergeOutCase{"Terminal",
                     "script -qec \"$Z merge s.ZDP -o -\" /dev/null >tty.out\n"
                     "s=$?\ncat tty.out >&2\nexit $s",
                     2, "is a terminal", "successfully"},
        // Appending the merge to one of its own parts.
        MergeOutCase{
            "IntoAPart",
            "cp s.ZDP3 keep\n$Z merge s.ZDP -o - >>s.ZDP3\ns=$?\ncmp keep s.ZDP3 && exit $s", 2,
            "\"/dev/stdout\" is one of the parts", "successfully"},
        // Found before the first byte: nothing written.
        MergeOutCase{"MissingPart",
                     "rm s.ZDP4\n$Z merge s.ZDP -o - >back\ns=$?\n[ -s back ] && exit 9\nexit $s",
                     2, "s.ZDP4\" not found", "successfully"},
        MergeOutCase{"SizesDoNotAddUp",
                     "truncate -s -1 s.ZDP3\n$Z merge s.ZDP -o - >back\ns=$?\n"
                     "[ -s back ] && exit 9\nexit $s",
                     2, "do not add up", "successfully"},
        // Found as its part is read: the data before it went out already.
        MergeOutCase{"CheckByteMismatch",
                     "b=$(od -An -tu1 -j500 -N1 s.ZDP3)\n"
                     "printf \"\\\\$(printf %o $(( (b + 1) % 256 )))\" |"
                     " dd of=s.ZDP3 bs=1 seek=500 conv=notrunc 2>/dev/null\n"
                     "$Z merge s.ZDP -o - >back\ns=$?\n"
                     "[ $(stat -c %s back) -ge 300000 ] || exit 9\nexit $s",
                     1, "s.ZDP3: Corrupted Part", "successfully"}),
    [](const ::testing::TestParamInfo<MergeOutCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zendril::testing
