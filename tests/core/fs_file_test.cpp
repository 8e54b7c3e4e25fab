/*
 * Runs the file helpers against real files, folders, links and pipes in a temporary folder and
 * compares their results and error numbers. A failure travels in the returned result and is read
 * with Error(), so it can be checked after errno itself has changed. Two tests depend on more than
 * their folder: one gives links to other users, which takes privilege, and one sets a stop request
 * that outlasts the calls it is meant for.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/fs/file.h"
#include "test_files.h"

namespace zendril {
namespace {

class Files : public ::testing::Test {
  protected:
    // dir_ refers to the path held by folder_, and members are built in the order they are
    // declared, so folder_ must stay above it.
    testing::TempFolder folder_;
    const std::string& dir_ = folder_.Path();
};

TEST_F(Files, SizeOfFilesFoldersAndMissingNames) {
    std::ofstream(dir_ + "/five") << "12345";
    EXPECT_EQ(FileSize64(dir_ + "/five"), 5);
    EXPECT_EQ(FileSize64(dir_ + "/missing"), -1);
    EXPECT_EQ(FileSize64(dir_), -1);
    EXPECT_TRUE(FileExists(dir_ + "/five"));
    EXPECT_FALSE(FileExists(dir_));
}

TEST_F(Files, SizesAndSeeksBeyondFourGiB) {
    const std::string path = dir_ + "/sparse";
    FileHandle fd = CreateForWriting(path).Value();
    ASSERT_TRUE(fd.Valid());
    // ftruncate extends the file without writing data, so 6 GiB costs next to no disk space where
    // sparse files are supported.
    const int64_t six = int64_t{6} << 30;
    ASSERT_EQ(::ftruncate(fd.Get(), six), 0);
    EXPECT_EQ(FileSize64(path), six);
    // 5 GiB + 3 cut to 32 bits would be 1 GiB + 3, so a narrow offset shows up here.
    EXPECT_EQ(SeekFile64(fd.Get(), 0, (int64_t{5} << 30) + 3), (int64_t{5} << 30) + 3);
    // Whence 2 counts from the end, so offset 0 gives the size.
    EXPECT_EQ(SeekFile64(fd.Get(), 2, 0), six);
    EXPECT_EQ(SeekFile64(fd.Get(), 0, -1).Error(), EINVAL);
}

TEST_F(Files, MakeFoldersCreatesMissingParentsAndRefusesAFileInTheWay) {
    EXPECT_TRUE(MakeFolders(dir_ + "/a/b/c/"));
    struct stat st;
    EXPECT_EQ(::stat((dir_ + "/a/b/c").c_str(), &st), 0);
    std::ofstream(dir_ + "/file") << "x";
    EXPECT_FALSE(MakeFolders(dir_ + "/file/sub/"));
}

// A failed call keeps the error of the system call that failed, whatever
// runs between the call and the look at its result.
TEST_F(Files, FailuresKeepTheErrorOfTheirCall) {
    std::ofstream(dir_ + "/file") << "x";
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::function<int()> call;  // the failure's error, read after errno was changed
        int error;
    };
    // A result that looked at errno only when asked would now return 0, which no row expects.
    auto after = [](auto result) {
        errno = 0;
        return result.Error();
    };
    // Rows with descriptor -1 expect EBADF, the seek included. The name of 300 bytes is past the
    // usual limit of 255.
    const Case cases[] = {
        {"folders through a file", [&] { return after(MakeFolders(dir_ + "/file/sub/")); },
         ENOTDIR},
        {"open a missing file", [&] { return after(OpenForReading(dir_ + "/missing")); }, ENOENT},
        {"open a folder as a file", [&] { return after(OpenRegularForReading(dir_)); }, EISDIR},
        {"open a pipe as a file", [&] { return after(OpenRegularForReading(dir_ + "/fifo")); },
         ENXIO},
        {"look for a missing file", [&] { return after(OpenRegularForReading(dir_ + "/gone")); },
         ENOENT},
        {"look at a missing name", [&] { return after(LookUpKind(dir_ + "/missing")); }, ENOENT},
        {"look at a name too long",
         [&] { return after(LookUpKind(dir_ + "/" + std::string(300, 'n'))); }, ENAMETOOLONG},
        {"create a taken name", [&] { return after(CreateNewFile(dir_ + "/file")); }, EEXIST},
        {"seek before the start", [&] { return after(SeekFile64(-1, 0, 0)); }, EBADF},
        {"write a file not open", [&] { return after(WriteFully(-1, "x", 1)); }, EBADF},
        {"read a file not open",
         [&] {
             char byte = 0;
             return after(ReadFully(-1, &byte, 1));
         },
         EBADF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.error);
    }
    FileHandle handle = OpenForReading(dir_ + "/file").Value();
    ASSERT_TRUE(handle.Valid());
    EXPECT_TRUE(handle.Close());
    EXPECT_FALSE(handle.Valid());
    EXPECT_TRUE(handle.Close());  // nothing open
}

TEST_F(Files, SameFileSeesThroughOtherSpellings) {
    std::ofstream(dir_ + "/f") << "x";
    ASSERT_EQ(::symlink((dir_ + "/f").c_str(), (dir_ + "/link").c_str()), 0);
    EXPECT_TRUE(SameFile(dir_ + "/f", dir_ + "/./link"));
    // For a folder "/tmp/ab" this spells "/tmp/ab/../ab/f".
    EXPECT_TRUE(SameFile(dir_ + "/f", dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/f"));
    EXPECT_FALSE(SameFile(dir_ + "/f", dir_ + "/other"));
}

// A new file is created only where nothing has its name, a symbolic link
// (even one leading nowhere) included.
TEST_F(Files, NewFileOnlyWhereTheNameIsFree) {
    std::ofstream(dir_ + "/taken") << "x";
    ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling").c_str()), 0);
    for (const char* name : {"/taken", "/dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateNewFile(dir_ + name).Error(), EEXIST);
    }
    // The failed call must not have made the link's target either.
    EXPECT_FALSE(FileExists(dir_ + "/nowhere"));
    EXPECT_TRUE(CreateNewFile(dir_ + "/free")->Valid());
}

TEST_F(Files, SymbolicLinksOfOtherUsersAreForeign) {
    std::ofstream(dir_ + "/file") << "x";
    struct Case {
        const char* name;
        uid_t owner;
        LinkOwner expected;
    } cases[] = {
        {"ours", ::geteuid(), LinkOwner::Trusted},
        {"root's", 0, LinkOwner::Trusted},
        {"another user's", 65534, LinkOwner::Foreign},
    };
    EXPECT_EQ(SymbolicLinkOwner(dir_ + "/file"), LinkOwner::NotALink);
    EXPECT_EQ(SymbolicLinkOwner(dir_ + "/missing"), LinkOwner::NotALink);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir_ + "/link";
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink("file", link.c_str()), 0);
        // lchown changes the link and not the file it names. Without privilege this assertion ends
        // the test at the row for root.
        ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
        EXPECT_EQ(SymbolicLinkOwner(link), c.expected);
    }
}

// Once a stop is requested, a write that cannot go on gives up instead of
// trying again (a pipe nobody reads would hold it for ever).
TEST_F(Files, StopRequestEndsWritesAndReads) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    RequestStop();
    const char byte = 1;
    // The empty pipe has room for the byte, so the stop request alone makes this fail.
    EXPECT_EQ(WriteFully(ends[1], &byte, 1).Error(), EINTR);
    char got = 0;
    EXPECT_EQ(ReadFully(ends[0], &got, 1).Error(), EINTR);
    // Without this the two calls below would fail with EINTR as well.
    ClearStopRequest();
    EXPECT_EQ(WriteFully(ends[1], &byte, 1), 1);
    EXPECT_EQ(ReadFully(ends[0], &got, 1), 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ResolveAgainst, BareNamesTakeTheBasesFolder) {
    // The second argument is a file: its name is dropped and its folder kept, while an absolute
    // first argument stays as it is.
    EXPECT_EQ(ResolveAgainst("out.ZDP#", "/src/film.avi"), "/src/out.ZDP#");
    EXPECT_EQ(ResolveAgainst("/abs/x", "/src/film.avi"), "/abs/x");
    EXPECT_EQ(ResolveAgainst("sub/x", "/src/film.avi"), "/src/sub/x");
}

}  // namespace
}  // namespace zendril
