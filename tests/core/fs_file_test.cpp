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

TEST(ResolveAgainst, BareNamesTakeTheBasesFolder) {
    EXPECT_EQ(ResolveAgainst("out.ZDP#", "/src/film.avi"), "/src/out.ZDP#");
    EXPECT_EQ(ResolveAgainst("/abs/x", "/src/film.avi"), "/abs/x");
    EXPECT_EQ(ResolveAgainst("sub/x", "/src/film.avi"), "/src/sub/x");
}

}  // namespace
}  // namespace zendril
