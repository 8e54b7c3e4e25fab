#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "cli_run.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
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

// A name its file system cannot hold is no missing file: no such file can
// be there.
TEST_F(CliMerge, InfoSaysWhenANameIsTooLong) {
    const long nameMax = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 10);
    const size_t limit = static_cast<size_t>(nameMax);
    // The set of a file of that long a name: its first part's name would be
    // longer still.
    const std::string longest(limit, 'l');
    CliRun run = Cli("info " + longest);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zendril-cli info: " + dir / (longest + ".ZDP") + ": Name too long\n");
    EXPECT_EQ(run.out, "");

    // A first part whose name just fits: the later parts' names do not.
    const std::string base(limit - 4, 'b');
    Bytes first = {2, 3, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    first.insert(first.end(), 20, 'x');
    WriteFile(dir / (base + ".ZDP"), first);
    run = Cli("info " + base + ".ZDP");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Version: 2\nParts: 3\nTotal size: 20 Bytes\nVerification: off\n" +
                           dir / (base + ".ZDP: 33 Bytes\n") + dir / (base + ".ZDP0 to ") +
                           dir / (base + ".ZDP1: Name Too Long (2 parts)\n"));
}

// A short option means one thing in every verb: -f is split's --fill, so
// merge's --force is -F, and a merge given -f does nothing.
TEST_F(CliMerge, ShortForceIsCapitalF) {
    WriteFile(dir / "out.bin", Bytes{7});
    CliRun run = Cli("merge data.bin.ZDP -o out.bin -f");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown option '-f'"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), (Bytes{7}));

    run = Cli("merge data.bin.ZDP -o out.bin -F");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), source);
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

// A pipe, socket or device named as a part is never opened, so nothing waits
// for a writer that never comes: each verb ends at once with the reason.
TEST_F(CliMerge, NonRegularPartsAreRefusedAtOnce) {
    struct Case {
        const char* verb;
        int row;
        int status;
    } cases[] = {
        {"info", 0, 2}, {"merge", 0, 2}, {"verify", 0, 2},
        {"info", 1, 1}, {"merge", 1, 1}, {"verify", 1, 1},
    };
    for (const auto& c : cases) {
        const std::string part = PartPath(pattern, c.row);
        SCOPED_TRACE(std::string(c.verb) + " " + part);
        const Bytes saved = ReadFile(part);
        ::unlink(part.c_str());
        ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
        const std::string output = std::string(c.verb) == "merge" ? " -o merged.bin" : "";
        const CliRun run = testing::RunCliShell(dir, std::string(c.verb) + " data.bin.ZDP" + output,
                                                /*timeLimitSeconds=*/20);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("\"" + part + "\" is not a regular file; a part must be one."),
                  std::string::npos)
            << run.err;
        if (c.row != 0) {
            EXPECT_NE(run.out.find(part + ": Not a Regular File\n"), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.err.find("File Open Error"), std::string::npos);
        EXPECT_FALSE(c.row == 0 && FileExists(dir / "merged.bin"));
        ::unlink(part.c_str());
        ::unlink((dir / "merged.bin").c_str());
        WriteFile(part, saved);
    }
}

// A 12-byte first part holds no verify flag: its header is incomplete.
TEST_F(CliMerge, FirstPartCutOffInsideItsHeader) {
    Bytes first = ReadFile(PartPath(pattern, 0));
    first.resize(12);
    WriteFile(PartPath(pattern, 0), first);
    const std::string tooShort = "\"" + PartPath(pattern, 0) +
                                 "\" is too short to be the first part of a set: its header is "
                                 "incomplete.";
    struct Case {
        const char* args;
        std::string err;
    } cases[] = {
        {"info data.bin.ZDP",
         "zendril-cli info: " + PartPath(pattern, 0) + ": Incomplete header\n"},
        {"merge data.bin.ZDP", "zendril-cli merge: " + tooShort + "\n"},
        {"verify data.bin.ZDP", "zendril-cli verify: " + tooShort + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(FileExists(dir / "data.bin"));
    }
}

// The names in folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    const std::set<std::string> names = testing::FolderNames(folder);
    return {names.begin(), names.end()};
}

// --force replaces an existing file only with a complete and sound merge.
TEST_F(CliMerge, ForceKeepsTheOldFileWhenTheSetIsBroken) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int status;
    } cases[] = {
        {"missing middle part", [&] { ::unlink(PartPath(pattern, 1).c_str()); }, 1},
        {"12-byte first part",
         [&] {
             Bytes first = ReadFile(PartPath(pattern, 0));
             first.resize(12);
             WriteFile(PartPath(pattern, 0), first);
         },
         2},
        {"part that cannot be opened (a socket)",
         [&] {
             ::unlink(PartPath(pattern, 2).c_str());
             ASSERT_TRUE(testing::MakeSocketFile(PartPath(pattern, 2)));
         },
         1},
        {"changed byte",
         [&] {
             Bytes part = ReadFile(PartPath(pattern, 1));
             part[3] ^= 1;
             WriteFile(PartPath(pattern, 1), part);
         },
         1},
    };
    const Bytes old = {'k', 'e', 'e', 'p'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> parts;
        for (int64_t i = 0; i < 3; ++i) parts.push_back(ReadFile(PartPath(pattern, i)));
        ASSERT_TRUE(MakeFolders(dir / "out"));
        WriteFile(dir / "out/old.bin", old);
        c.spoil();
        const CliRun run = Cli("merge data.bin.ZDP -o out/old.bin --force");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(ReadFile(dir / "out/old.bin"), old);
        if (c.status != 2) {
            EXPECT_NE(run.out.find("\"" + dir / "out/old.bin" +
                                   "\" was not replaced; it is as it was before the merge."),
                      std::string::npos)
                << run.out;
        }
        // Nothing else in the folder: no hidden file left behind.
        EXPECT_EQ(Entries(dir / "out"), std::vector<std::string>{"old.bin"});
        for (int64_t i = 0; i < 3; ++i) {
            ::unlink(PartPath(pattern, i).c_str());
            WriteFile(PartPath(pattern, i), parts[static_cast<size_t>(i)]);
        }
    }
}

// Parts are looked for in the letter case the user gave, then in the upper
// case a split writes; messages name what the user gave.
TEST_F(CliMerge, PartsInTheLetterCaseTheyWereNamed) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // the set's files on disk, part by part
        const char* given;
    } cases[] = {
        {"lower", {"film.zdp", "film.zdp0", "film.zdp1"}, "film.zdp"},
        {"upper", {"film.ZDP", "film.ZDP0", "film.ZDP1"}, "film.ZDP1"},
        {"mixed", {"film.Zdp", "film.Zdp0", "film.Zdp1"}, "film.Zdp0"},
        {"lower given, upper on disk", {"film.ZDP", "film.ZDP0", "film.ZDP1"}, "film.zdp"},
        {"only the first renamed", {"film.zdp", "film.ZDP0", "film.ZDP1"}, "film.zdp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int64_t i = 0; i < 3; ++i)
            ASSERT_EQ(::link(PartPath(pattern, i).c_str(), (dir / c.files[i]).c_str()), 0);
        CliRun run = Cli(std::string("merge ") + c.given + " -o film");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / "film"), source);
        EXPECT_EQ(run.out, dir / c.files[0] + ": Done\n" + dir / c.files[1] + ": Done\n" +
                               dir / c.files[2] + ": Done\nOperation was done successfully.\n");
        run = Cli(std::string("info ") + c.given);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(dir / c.files[2] + ": 1,001 Bytes\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Not Found"), std::string::npos) << run.out;
        for (const std::string& file : c.files) ::unlink((dir / file).c_str());
        ::unlink((dir / "film").c_str());
    }

    // A missing part is named as the user named the set.
    for (const char* file : {"film.zdp", "film.zdp0"})
        ASSERT_EQ(::link(PartPath(pattern, file[8] ? 1 : 0).c_str(), (dir / file).c_str()), 0);
    const CliRun run = Cli("merge film.zdp -o film");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("ZDP"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(dir / "film.zdp1: Not Found\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("\"" + dir / "film.zdp1" + "\" not found."), std::string::npos);
    EXPECT_EQ(run.err.find("ZDP"), std::string::npos) << run.err;
}

// zendril-cli started without waiting for it; its output goes to files in
// folder (out.N, err.N).
pid_t StartCli(const TempFolder& folder, const std::vector<std::string>& args, int n) {
    std::vector<std::string> all = {ZENDRIL_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = folder / ("out." + std::to_string(n));
    const std::string err = folder / ("err." + std::to_string(n));
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

int ExitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two merges of different sets started at once to one new name: one writes
// it, the other says the name is taken; never both, never a mix.
TEST_F(CliMerge, RacingMergesToOneNewNameNeverBothWriteIt) {
    TempFolder logs;
    const Bytes a = RandomBytes(1 << 17, 11), b = RandomBytes(1 << 17, 12);
    const size_t quarter = 1 << 15;
    testing::WriteSetV2(dir.Path(), "a.bin", a, {quarter, quarter, quarter, quarter}, true);
    testing::WriteSetV2(dir.Path(), "b.bin", b, {quarter, quarter, quarter, quarter}, true);
    const std::string dest = dir / "dest.bin";
    int single = 0;
    for (int pair = 0; pair < 100; ++pair) {
        SCOPED_TRACE(pair);
        ::unlink(dest.c_str());
        const pid_t first = StartCli(logs, {"merge", dir / "a.bin.ZDP", "-o", dest}, 0);
        const pid_t second = StartCli(logs, {"merge", dir / "b.bin.ZDP", "-o", dest}, 1);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        const int statusA = ExitStatusOf(first), statusB = ExitStatusOf(second);
        ASSERT_FALSE(statusA == 0 && statusB == 0) << "both merges wrote " << dest;
        ASSERT_TRUE(statusA == 0 || statusB == 0) << statusA << " " << statusB;
        const Bytes merged = ReadFile(dest);
        ASSERT_EQ(merged, statusA == 0 ? a : b);
        const Bytes loserErr = ReadFile(logs / (statusA == 0 ? "err.1" : "err.0"));
        const std::string text(loserErr.begin(), loserErr.end());
        EXPECT_NE(text.find("\"" + dest + "\" already exists."), std::string::npos) << text;
        ++single;
    }
    EXPECT_EQ(single, 100);
}

// A pipe as DEST is refused at once, however long nobody reads it.
TEST_F(CliMerge, PipeAsDestinationIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const CliRun run = testing::RunCliShell(dir, "merge data.bin.ZDP -o fifo --force", 20);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "zendril-cli merge: \"" + dir / "fifo" +
                           "\" is not a regular file (a pipe, socket or block device); the merged "
                           "file must be written to a regular file.\n");
    EXPECT_EQ(run.out, "");
}

// A write that waits for ever (a terminal nobody reads) ends on SIGTERM or
// SIGINT: the part in hand is "Canceled" and the program ends.
TEST_F(CliMerge, SignalEndsAWriteThatWaits) {
    const Bytes big = RandomBytes(1 << 20, 5);
    testing::WriteSetV2(dir.Path(), "big", big, {1 << 19, 1 << 19}, true);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string terminal = ::ptsname(master);
        // Raw, so that the bytes pass as they are until the buffer is full.
        const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios mode{};
        ASSERT_EQ(::tcgetattr(slave, &mode), 0);
        ::cfmakeraw(&mode);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
        const pid_t cli =
            StartCli(dir, {"merge", dir / "big.ZDP", "-o", terminal, "--force"}, signal);
        ASSERT_GT(cli, 0);
        // Wait until it is inside a write that cannot go on. Nothing reports
        // that a process sleeps in a system call, so its current call is
        // looked at until it is the write (bounded: 20 s at most).
        const std::string syscallFile = "/proc/" + std::to_string(cli) + "/syscall";
        const std::string writing = std::to_string(SYS_write) + " ";
        bool blocked = false;
        for (int tries = 0; tries < 2000 && !blocked; ++tries) {
            const Bytes now = ReadFile(syscallFile);
            blocked = std::string(now.begin(), now.end()).rfind(writing, 0) == 0;
            if (!blocked)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(blocked);
        ASSERT_EQ(::kill(cli, signal), 0);
        // Its end is an event: the process descriptor turns readable. A
        // write that held the program past 10 s fails the test.
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, cli, 0));
        ASSERT_GE(process, 0);
        pollfd end{process, POLLIN, 0};
        const bool endedInTime = ::poll(&end, 1, 10000) == 1;
        ::close(process);
        int status = 0;
        pid_t ended = endedInTime ? ::waitpid(cli, &status, 0) : 0;
        if (ended == 0) {
            ::kill(cli, SIGKILL);
            ::waitpid(cli, &status, 0);
        }
        ::close(slave);
        ::close(master);
        ASSERT_EQ(ended, cli) << "the write held the program";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const Bytes out = ReadFile(dir / ("out." + std::to_string(signal)));
        EXPECT_NE(std::string(out.begin(), out.end()).find(": Canceled\n"), std::string::npos);
    }
}

// A version 1 set cannot be verified: before it replaces a file, standard
// error says so, and --force is still needed.
TEST_F(CliMerge, OldSetWarnsBeforeItReplacesAFile) {
    const Bytes old = RandomBytes(3000, 9);
    testing::WriteSetV1(dir.Path(), "old.bin", old, {1500, 1500});
    WriteFile(dir / "old.bin", Bytes{1, 2});
    const std::string warning = "zendril-cli merge: warning: \"" + dir / "old.bin.ZDP" +
                                "\" belongs to a set of the old kind (version 1): it has no check "
                                "bytes and no total size, so the merged file cannot be verified.\n";
    CliRun run = Cli("merge old.bin.ZDP");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "old.bin"), (Bytes{1, 2}));

    run = Cli("merge old.bin.ZDP --force");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(ReadFile(dir / "old.bin"), old);

    // A new file gets no warning: nothing is replaced.
    run = Cli("merge old.bin.ZDP -o fresh.bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// DEST ending in "/" is a folder: the file gets its name from the set.
TEST_F(CliMerge, DestinationFolderTakesTheOriginalName) {
    CliRun run = Cli("merge data.bin.ZDP -o newdir/");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "newdir/data.bin"), source);
    run = Cli("merge data.bin.ZDP -o newdir/");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("\"" + dir / "newdir/data.bin" + "\" already exists."),
              std::string::npos)
        << run.err;
}

// As a plain user, what keeps a file from being replaced is found before a
// part is read, and the message names the step: the folder that takes no
// new file, or a sticky folder where the file is another user's.
TEST_F(CliMerge, ReplacingAsAPlainUserChecksTheFolderFirst) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t fileOwner;
        std::string message;  // %F: the folder, %D: the destination
    } cases[] = {
        {"folder without write permission", 0755, 65534,
         "Could not create a temporary file in the folder \"%F/\" for the merged file.\n"
         "Error Code: 13"},
        {"sticky folder, another user's file", 01777, 0,
         "\"%D\" belongs to another user in a folder where only owners may replace files; it "
         "cannot be replaced."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / "f";
        const std::string dest = folder + "/dest";
        ASSERT_TRUE(MakeFolders(folder));
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        WriteFile(dest, Bytes{'o', 'l', 'd'});
        ASSERT_EQ(::chmod(dest.c_str(), 0666), 0);
        ASSERT_EQ(::chown(dest.c_str(), c.fileOwner, c.fileOwner), 0);
        const std::string command = "cd " + testing::ShellQuote(dir.Path()) +
                                    " && setpriv --reuid=65534 --regid=65534 --clear-groups -- " +
                                    testing::ShellQuote(ZENDRIL_CLI_PATH) +
                                    " merge data.bin.ZDP -o " + testing::ShellQuote(dest) +
                                    " --force >.out 2>.err </dev/null";
        const int raw = std::system(command.c_str());
        CliRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const Bytes out = ReadFile(dir / ".out"), err = ReadFile(dir / ".err");
        run.out.assign(out.begin(), out.end());
        run.err.assign(err.begin(), err.end());
        std::string message = c.message;
        if (size_t at = message.find("%F"); at != std::string::npos)
            message.replace(at, 2, folder);
        if (size_t at = message.find("%D"); at != std::string::npos)
            message.replace(at, 2, dest);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "zendril-cli merge: " + message + "\n");
        EXPECT_EQ(run.out, "");  // no part was read
        EXPECT_EQ(ReadFile(dest), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"dest"});
        std::system(("rm -rf " + testing::ShellQuote(folder)).c_str());
    }
}

// In a shared (sticky, world-writable) folder, another user's symbolic link
// by a part's name is not followed by split --overwrite; our own is.
TEST_F(CliMerge, SplitOverwriteFollowsNoLinkOfAnotherUser) {
    const std::string shared = dir / "shared";
    ASSERT_TRUE(MakeFolders(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteFile(dir / "victim", Bytes{'v'});
    WriteFile(dir / "src.bin", source);
    const std::string part1 = shared + "/src.bin.ZDP0";
    ASSERT_EQ(::symlink((dir / "victim").c_str(), part1.c_str()), 0);
    ASSERT_EQ(::lchown(part1.c_str(), 65534, 65534), 0);
    CliRun run = Cli("split src.bin -o shared/ -s 3000 -s Remaining --overwrite");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(part1 + ": Link of Another User\n"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(dir / "victim"), Bytes{'v'});

    ASSERT_EQ(::lchown(part1.c_str(), ::geteuid(), ::getegid()), 0);
    run = Cli("split src.bin -o shared/ -s 3000 -s Remaining --overwrite");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Part 1 holds the data after the first part's 2986 and its check byte.
    EXPECT_EQ(ReadFile(dir / "victim").size(), 5000u - 2986 + 1);
}

}  // namespace
}  // namespace zendril
