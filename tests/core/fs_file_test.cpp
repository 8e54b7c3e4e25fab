#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/fs/file.h"
#include "test_files.h"

namespace zendril {
namespace {

class Files : public ::testing::Test {
  protected:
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
    FileHandle fd = CreateForWriting(path);
    ASSERT_TRUE(fd.Valid());
    const int64_t six = int64_t{6} << 30;
    ASSERT_EQ(::ftruncate(fd.Get(), six), 0);
    EXPECT_EQ(FileSize64(path), six);
    EXPECT_EQ(SeekFile64(fd.Get(), 0, (int64_t{5} << 30) + 3), (int64_t{5} << 30) + 3);
    EXPECT_EQ(SeekFile64(fd.Get(), 2, 0), six);
    EXPECT_EQ(SeekFile64(fd.Get(), 0, -1), -1);
}

TEST_F(Files, MakeFoldersCreatesMissingParentsAndRefusesAFileInTheWay) {
    EXPECT_TRUE(MakeFolders(dir_ + "/a/b/c/"));
    struct stat st;
    EXPECT_EQ(::stat((dir_ + "/a/b/c").c_str(), &st), 0);
    std::ofstream(dir_ + "/file") << "x";
    EXPECT_FALSE(MakeFolders(dir_ + "/file/sub/"));
}

TEST_F(Files, SameFileSeesThroughOtherSpellings) {
    std::ofstream(dir_ + "/f") << "x";
    ASSERT_EQ(::symlink((dir_ + "/f").c_str(), (dir_ + "/link").c_str()), 0);
    EXPECT_TRUE(SameFile(dir_ + "/f", dir_ + "/./link"));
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
        errno = 0;
        EXPECT_FALSE(CreateNewFile(dir_ + name).Valid());
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_FALSE(FileExists(dir_ + "/nowhere"));
    EXPECT_TRUE(CreateNewFile(dir_ + "/free").Valid());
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
    errno = 0;
    EXPECT_EQ(WriteFully(ends[1], &byte, 1), -1);
    EXPECT_EQ(errno, EINTR);
    char got = 0;
    EXPECT_EQ(ReadFully(ends[0], &got, 1), -1);
    ClearStopRequest();
    EXPECT_EQ(WriteFully(ends[1], &byte, 1), 1);
    EXPECT_EQ(ReadFully(ends[0], &got, 1), 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ResolveAgainst, BareNamesTakeTheBasesFolder) {
    EXPECT_EQ(ResolveAgainst("out.ZDP#", "/src/film.avi"), "/src/out.ZDP#");
    EXPECT_EQ(ResolveAgainst("/abs/x", "/src/film.avi"), "/abs/x");
    EXPECT_EQ(ResolveAgainst("sub/x", "/src/film.avi"), "/src/sub/x");
}

}  // namespace
}  // namespace zendril
