#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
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
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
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

}  // namespace
}  // namespace zendril
