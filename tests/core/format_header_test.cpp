/*
 * Checks the part header and the check byte from both sides: encoded headers are compared with
 * literal bytes, and files on disk are read back into a PartHeader. The file tests share a fixture
 * that owns a temporary folder, and they tell apart missing, truncated, invalid and good headers.
 * The check byte tests compare CheckByte with hand-worked values and with the simple reference
 * sum.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/format/header.h"
#include "core/fs/file.h"
#include "test_files.h"

namespace zendril {
namespace {

using testing::PlainSum;

std::vector<uint8_t> Encoded(uint32_t count, int64_t total, bool verify) {
    std::vector<uint8_t> bytes(kHeaderSizeV2);
    EncodeHeaderV2(bytes.data(), count, total, verify);
    return bytes;
}

// The layout is one version byte, three count bytes, eight size bytes and one flag byte, with the
// low byte first in both numbers. A total of 100 therefore puts 0x64 at index 4.
TEST(Header, VersionTwoBytes) {
    EXPECT_EQ(Encoded(2, 100, true),
              (std::vector<uint8_t>{0x02, 0x02, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_EQ(Encoded(2, 100, false),
              (std::vector<uint8_t>{0x02, 0x02, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0x00}));
    // A total of 2^32 sets only the fifth size byte, index 8, so a size cut to 32 bits would show
    // up here as zero.
    EXPECT_EQ(Encoded(1, 0x100000000LL, true),
              (std::vector<uint8_t>{0x02, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x01}));
    // The count field holds 24 bits; the largest describable set.
    EXPECT_EQ(Encoded(0xFFFFFF, 0, false),
              (std::vector<uint8_t>{0x02, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

class HeaderFile : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        testing::WriteFile(folder_ / name, bytes);
        return folder_ / name;
    }
    testing::TempFolder folder_;
    // Refers to the path obtained from folder_, so folder_ has to stay declared first: members are
    // initialised in declaration order.
    const std::string& dir_ = folder_.Path();
};

TEST_F(HeaderFile, WriterMakesTheBytesTheReaderReads) {
    std::string path = dir_ + "/p.ZDP";
    FileHandle fd = CreateForWriting(path).Value();
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(WriteHeaderV2(fd.Get(), 3, 0x123456789LL, true), kHeaderSizeV2);
    // The writing handle is given up before the reader opens the same file by its path.
    fd.Reset();
    PartHeader h;
    ASSERT_EQ(ReadPartHeader(path.c_str(), h), HeaderStatus::Ok);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.partCount, 3u);
    EXPECT_EQ(h.totalSize, 0x123456789LL);
    EXPECT_TRUE(h.verify);
    EXPECT_EQ(h.DataStart(), 13);
}

// On Linux, each write to /dev/full fails with ENOSPC, which gives a full disk without filling
// one. The result must carry that errno value.
TEST_F(HeaderFile, WriterReportsAShortWrite) {
    FileHandle full(::open("/dev/full", O_WRONLY));
    if (!full.Valid())
        GTEST_SKIP() << "/dev/full is not available";
    EXPECT_EQ(WriteHeaderV2(full.Get(), 1, 1, false).Error(), ENOSPC);
}

TEST_F(HeaderFile, ReaderStates) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        HeaderStatus status;
        uint8_t version;
        uint32_t count;
    };
    // A version 1 header ends after four bytes, so "v1bare" is complete, and its count bytes 0, 1,
    // 0 make 256. "v2short" stops inside the size, yet its version and count are still expected.
    const Case cases[] = {
        {"empty", {}, HeaderStatus::ReadError, 0, 0},
        {"three", {2, 1, 0}, HeaderStatus::ReadError, 0, 0},
        {"v2short", {2, 3, 0, 0, 1, 2, 3}, HeaderStatus::ReadError, 2, 3},
        {"v1", {1, 3, 0, 0, 'a', 'b'}, HeaderStatus::Ok, 1, 3},
        {"v1bare", {1, 0, 1, 0}, HeaderStatus::Ok, 1, 256},
        {"v3", {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, HeaderStatus::Invalid, 3, 1},
        {"v0", {0, 1, 0, 0}, HeaderStatus::Invalid, 0, 1},
        {"flag7", {2, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 7}, HeaderStatus::Ok, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartHeader h;
        EXPECT_EQ(ReadPartHeader(Write(c.name, c.bytes).c_str(), h), c.status);
        // With fewer than four bytes there is no whole version and count to compare, so "empty"
        // and "three" check the status alone.
        if (c.status != HeaderStatus::ReadError || c.bytes.size() >= 4) {
            EXPECT_EQ(h.version, c.version);
            EXPECT_EQ(h.partCount, c.count);
        }
    }
    PartHeader h;
    EXPECT_EQ(ReadPartHeader((dir_ + "/missing").c_str(), h), HeaderStatus::NotFound);
    // Any non-zero flag means the parts carry check bytes.
    ASSERT_EQ(ReadPartHeader((dir_ + "/flag7").c_str(), h), HeaderStatus::Ok);
    EXPECT_TRUE(h.verify);
    EXPECT_EQ(h.totalSize, 5);
}

// A folder can be opened read-only on Linux, so a successful open alone does not show that the
// path is a file.
TEST_F(HeaderFile, AFolderInPlaceOfTheFirstPartIsNotFound) {
    ASSERT_EQ(::mkdir((dir_ + "/x.ZDP").c_str(), 0755), 0);
    PartHeader h;
    EXPECT_EQ(ReadPartHeader((dir_ + "/x.ZDP").c_str(), h), HeaderStatus::NotFound);
}

// The sum keeps its low 8 bits: 0xFF + 0x02 is 0x101 and gives 0x01. With length zero the seed
// comes back unchanged, and seed 1 plus 0xFF wraps to zero.
TEST(CheckByte, SmallExamples) {
    const uint8_t bytes[] = {0xFF, 0x02};
    EXPECT_EQ(CheckByte(bytes, 2), 0x01);
    EXPECT_EQ(CheckByte(bytes, 0), 0x00);
    EXPECT_EQ(CheckByte(bytes, 0, 0x42), 0x42);
    EXPECT_EQ(CheckByte(bytes, 1, 1), 0x00);
}

TEST(CheckByte, MatchesAPlainLoopOnRandomBuffers) {
    std::mt19937 random(20121015);
    std::vector<uint8_t> buffer(1 << 20);
    for (auto& b : buffer) b = static_cast<uint8_t>(random());
    // Odd lengths and odd starting offsets exercise the vector loop's edges.
    for (size_t length : {1u, 15u, 31u, 32u, 33u, 63u, 1023u, 4097u, 65537u, 1048575u}) {
        for (size_t offset : {0u, 1u, 7u}) {
            // Drops just one pair: 1048575 bytes at offset 7 would run past the end, while offset
            // 1 ends exactly on it.
            if (offset + length > buffer.size())
                continue;
            const uint8_t seed = static_cast<uint8_t>(random());
            EXPECT_EQ(CheckByte(buffer.data() + offset, length, seed),
                      PlainSum(buffer.data() + offset, length, seed))
                << length << " at " << offset;
        }
    }
    // All 0xFF: the widest per-lane sums.
    std::vector<uint8_t> ones(1 << 20, 0xFF);
    EXPECT_EQ(CheckByte(ones.data(), ones.size()), PlainSum(ones.data(), ones.size(), 0));
}

}  // namespace
}  // namespace zendril
