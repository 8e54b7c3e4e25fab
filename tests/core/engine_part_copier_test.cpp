// The copy loop both engines share: bytes and check bytes for every block
// size, kernel-side copies, failures, and the empty-read time-out on the
// manual clock (5000 ms pass in microseconds).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/clock/manual_clock.h"
#include "core/engine/part_copier.h"
#include "core/format/header.h"
#include "core/fs/file.h"
#include "merge_sets.h"
#include "test_files.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::PlainSum;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;


class Copier : public ::testing::Test {
  protected:
    // Copies length bytes from offset `from` of `source` into a new file
    // after `prefix` bytes; returns what the hook saw. append: the file is
    // opened for appending, which the kernel's pipe copies refuse.
    std::vector<CopyPass> Copy(PartCopier& copier, const Bytes& source, int64_t from,
                               int64_t length, size_t prefix, CheckByteMode mode,
                               CopyResult& result, bool append = true) {
        WriteFile(dir / "in", source);
        WriteFile(dir / "out", Bytes(prefix, 0xEE));
        FileHandle in = OpenForReading(dir / "in").Value();
        FileHandle out(
            ::open((dir / "out").c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0)));
        if (!append)
            ::lseek(out.Get(), 0, SEEK_END);
        std::vector<CopyPass> passes;
        const PartCopy part{.in = in.Get(),
                            .inPos = from,
                            .length = length,
                            .out = out.Get(),
                            .outPos = static_cast<int64_t>(prefix),
                            .check = mode};
        result = copier.Copy(part, [&](const CopyPass& pass) {
            passes.push_back(pass);
            return true;
        });
        return passes;
    }
    TempFolder dir;
    ManualClock clock{100, 1};
};

TEST_F(Copier, BytesAndCheckByteForEveryLengthAndBlockSize) {
    const Bytes source = RandomBytes(200'003, 5);
    const size_t lengths[] = {1, 2, 7, 31, 32, 33, 63, 64, 65, 4095, 4096, 4097, 65'537, 199'990};
    const size_t blocks[] = {1, 7, 32, 4096, 65'536, kCopyBlockSize};
    for (size_t block : blocks) {
        for (size_t length : lengths) {
            if (block == 1 && length > 5000)
                continue;  // a pass per byte: enough of those
            for (int64_t from : {int64_t{0}, int64_t{13}}) {
                SCOPED_TRACE(::testing::Message()
                             << "block " << block << " length " << length << " from " << from);
                PartCopier copier(clock, block);
                CopyResult result;
                const auto passes = Copy(copier, source, from, static_cast<int64_t>(length), 13,
                                         CheckByteMode::Append, result);
                ASSERT_EQ(result.end, CopyEnd::Complete);
                const uint8_t* data = source.data() + from;
                Bytes expected(13 + length + 1, 0xEE);
                std::copy(data, data + length, expected.begin() + 13);
                expected.back() = PlainSum(data, length);
                EXPECT_EQ(ReadFile(dir / "out"), expected);
                // One pass per block; the last also wrote the check byte.
                const size_t blocksNeeded = (length + block - 1) / block;
                ASSERT_EQ(passes.size(), blocksNeeded);
                EXPECT_EQ(passes.back().done, static_cast<int64_t>(length) + 1);
                int64_t moved = 0;
                for (const CopyPass& pass : passes) moved += pass.moved;
                EXPECT_EQ(moved, static_cast<int64_t>(length) + 1);
            }
        }
    }
}

TEST_F(Copier, VerifyComparesTheStoredCheckByte) {
    Bytes part = RandomBytes(10'001, 9);
    part.back() = PlainSum(part.data(), 10'000);
    for (bool spoil : {false, true}) {
        Bytes file = part;
        if (spoil)
            file[1234] ^= 0x10;
        WriteFile(dir / "part", file);
        FileHandle in = OpenForReading(dir / "part").Value();
        for (size_t block : {size_t{1000}, size_t{3333}, kCopyBlockSize}) {
            PartCopier copier(clock, block);
            std::vector<CopyPass> passes;
            const CopyResult result = copier.Copy(
                {.in = in.Get(), .inPos = 0, .length = 10'000, .check = CheckByteMode::Verify},
                [&](const CopyPass& pass) {
                    passes.push_back(pass);
                    return true;
                });
            EXPECT_EQ(result.end, CopyEnd::Complete);
            ASSERT_FALSE(passes.empty());
            EXPECT_EQ(passes.back().done, 10'001);
            // Only the pass that read the check byte says how it compared.
            for (size_t k = 0; k + 1 < passes.size(); ++k) EXPECT_FALSE(passes[k].checkMismatch);
            EXPECT_EQ(passes.back().checkMismatch, spoil) << block;
        }
    }
}

TEST_F(Copier, NoDataBytes) {
    // Appending: the part is its check byte alone, written without a pass.
    PartCopier copier(clock, 64);
    CopyResult result;
    auto passes = Copy(copier, RandomBytes(10), 3, 0, 0, CheckByteMode::Append, result);
    EXPECT_EQ(result.end, CopyEnd::Complete);
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(ReadFile(dir / "out"), Bytes{0});
    // Nothing at all: no pass, nothing written.
    passes = Copy(copier, RandomBytes(10), 3, 0, 0, CheckByteMode::None, result);
    EXPECT_EQ(result.end, CopyEnd::Complete);
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(ReadFile(dir / "out"), Bytes{});
    // Verifying reads the check byte in a pass of its own.
    WriteFile(dir / "in", Bytes{0});
    FileHandle in = OpenForReading(dir / "in").Value();
    int count = 0;
    result = copier.Copy({.in = in.Get(), .length = 0, .check = CheckByteMode::Verify},
                         [&](const CopyPass& pass) {
                             ++count;
                             EXPECT_EQ(pass.moved, 1);
                             EXPECT_FALSE(pass.checkMismatch);
                             return true;
                         });
    EXPECT_EQ(result.end, CopyEnd::Complete);
    EXPECT_EQ(count, 1);
}

TEST_F(Copier, KernelSideCopiesGiveTheSameBytes) {
    const Bytes source = RandomBytes((3 << 20) + 77, 3);
    struct Case {
        int64_t from;
        size_t prefix;
        bool fast;
        bool append;
    };
    // Equally far into their pages or not, with kernel copies or without,
    // into a file that takes them or one that refuses the pipe's.
    const Case cases[] = {{0, 0, true, true},         {4096, 0, true, true},
                          {13, 13, true, true},       {13, 0, true, true},
                          {0, 13, true, true},        {13, 0, false, true},
                          {13, 0, true, false},       {0, 13, true, false},
                          {4096 + 5, 0, true, false}, {0, 4096 - 13, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.from << " " << c.prefix << " " << c.fast << " " << c.append);
        PartCopier copier(clock, 65'536, c.fast);
        CopyResult result;
        const int64_t length = static_cast<int64_t>(source.size()) - c.from;
        Copy(copier, source, c.from, length, c.prefix, CheckByteMode::None, result, c.append);
        ASSERT_EQ(result.end, CopyEnd::Complete);
        Bytes expected(c.prefix, 0xEE);
        expected.insert(expected.end(), source.begin() + c.from, source.end());
        EXPECT_EQ(ReadFile(dir / "out"), expected);
    }
}

TEST_F(Copier, ReadOnlyCopiesWriteNothing) {
    const Bytes source = RandomBytes(5000, 4);
    WriteFile(dir / "in", source);
    FileHandle in = OpenForReading(dir / "in").Value();
    PartCopier copier(clock, 1024);
    int passes = 0;
    const CopyResult result = copier.Copy({.in = in.Get(), .inPos = 0, .length = 5000, .out = -1},
                                          [&](const CopyPass&) { return ++passes, true; });
    EXPECT_EQ(result.end, CopyEnd::Complete);
    EXPECT_EQ(passes, 5);
}

TEST_F(Copier, TheHookStopsTheCopyAfterItsPass) {
    PartCopier copier(clock, 100);
    WriteFile(dir / "in", RandomBytes(1000));
    WriteFile(dir / "out", Bytes{});
    FileHandle in = OpenForReading(dir / "in").Value();
    FileHandle out(::open((dir / "out").c_str(), O_WRONLY | O_CLOEXEC));
    int passes = 0;
    const CopyResult result = copier.Copy(
        {.in = in.Get(), .length = 1000, .out = out.Get(), .check = CheckByteMode::Append},
        [&](const CopyPass&) { return ++passes < 3; });
    EXPECT_EQ(result.end, CopyEnd::Stopped);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(ReadFile(dir / "out").size(), 300u);
}

TEST_F(Copier, ReadAndWriteFailures) {
    auto never = [](const CopyPass&) {
        ADD_FAILURE() << "no pass expected";
        return true;
    };
    {
        // A folder opens but cannot be read.
        FileHandle in = OpenForReading(dir.Path()).Value();
        PartCopier copier(clock);
        CopyResult result = copier.Copy({.in = in.Get(), .length = 10}, never);
        EXPECT_EQ(result.end, CopyEnd::ReadError);
        EXPECT_EQ(result.error, EISDIR);
        // The check byte of a part without data, likewise.
        result = copier.Copy({.in = in.Get(), .length = 0, .check = CheckByteMode::Verify}, never);
        EXPECT_EQ(result.end, CopyEnd::CheckReadError);
        EXPECT_EQ(result.error, EISDIR);
    }
    // A full disk, for data and for the check byte alone; with and without
    // kernel copies (the kernel refuses, read and write tell why).
    WriteFile(dir / "in", RandomBytes(100));
    FileHandle in = OpenForReading(dir / "in").Value();
    FileHandle full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.Valid());
    for (bool fast : {true, false}) {
        PartCopier copier(clock, kCopyBlockSize, fast);
        CopyResult result = copier.Copy({.in = in.Get(), .length = 100, .out = full.Get()}, never);
        EXPECT_EQ(result.end, CopyEnd::WriteError);
        EXPECT_EQ(result.error, ENOSPC);
        // Not equally far into their pages: through the pipe.
        result = copier.Copy({.in = in.Get(), .inPos = 3, .length = 90, .out = full.Get()}, never);
        EXPECT_EQ(result.end, CopyEnd::WriteError);
        EXPECT_EQ(result.error, ENOSPC);
        result = copier.Copy(
            {.in = in.Get(), .length = 0, .out = full.Get(), .check = CheckByteMode::Append},
            never);
        EXPECT_EQ(result.end, CopyEnd::WriteError);
        EXPECT_EQ(result.error, ENOSPC);
    }
}

TEST_F(Copier, EmptyReadsTimeOutAfterFiveSecondsOnTheManualClock) {
    for (CheckByteMode mode : {CheckByteMode::None, CheckByteMode::Verify}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ManualClock still(0, 0);  // only the naps move it
        PartCopier copier(still, 64);
        WriteFile(dir / "in", RandomBytes(10));
        FileHandle in = OpenForReading(dir / "in").Value();
        // The part promises 100 data bytes; the file ends after 10.
        int passes = 0;
        const CopyResult result =
            copier.Copy({.in = in.Get(), .length = 100, .out = -1, .check = mode},
                        [&](const CopyPass&) { return ++passes, true; });
        EXPECT_EQ(result.end, CopyEnd::TimedOut);
        EXPECT_EQ(result.error, 0);
        // The first empty read starts the clock; every one naps; the read
        // that finds more than 5000 ms gone ends it.
        EXPECT_EQ(still.Naps(), static_cast<int>(kReadTimeoutMs / kEmptyReadNapMs) + 1);
        EXPECT_GT(still.Peek(), kReadTimeoutMs);
        EXPECT_LE(still.Peek(), kReadTimeoutMs + 2 * kEmptyReadNapMs);
        EXPECT_EQ(passes, 1 + still.Naps());  // the 10 bytes, then the empty passes
    }
}

TEST_F(Copier, DataArrivingRestartsTheTimeOut) {
    // Stalls of 4 s each, more than 5 s in all: never a time-out.
    ManualClock still(0, 0);
    PartCopier copier(still, 64);
    const Bytes source = RandomBytes(300, 2);
    WriteFile(dir / "in", Bytes(source.begin(), source.begin() + 100));
    FileHandle in = OpenForReading(dir / "in").Value();
    size_t shown = 100;
    uint32_t stallStart = 0;
    const CopyResult result = copier.Copy(
        {.in = in.Get(), .length = 300, .check = CheckByteMode::None}, [&](const CopyPass& pass) {
            if (pass.moved > 0)
                stallStart = still.Peek();
            else if (still.Peek() - stallStart >= 4000 && shown < 300) {
                shown += 100;
                WriteFile(dir / "in", Bytes(source.begin(), source.begin() + shown));
            }
            return true;
        });
    EXPECT_EQ(result.end, CopyEnd::Complete);
    EXPECT_GE(still.Slept(), 8000u);
}

TEST_F(Copier, TheTimeOutRunsAcrossParts) {
    // Part one ends in empty reads that the hook stops; part two's first
    // empty read is then already late.
    ManualClock still(0, 0);
    PartCopier copier(still, 64);
    WriteFile(dir / "in", Bytes{});
    FileHandle in = OpenForReading(dir / "in").Value();
    int passes = 0;
    CopyResult result = copier.Copy({.in = in.Get(), .length = 10},
                                    [&](const CopyPass&) { return ++passes < 300; });
    EXPECT_EQ(result.end, CopyEnd::Stopped);
    result = copier.Copy({.in = in.Get(), .length = 10},
                         [&](const CopyPass&) { return ++passes, true; });
    EXPECT_EQ(result.end, CopyEnd::TimedOut);
    EXPECT_EQ(passes, static_cast<int>(kReadTimeoutMs / kEmptyReadNapMs) + 1);
}

TEST_F(Copier, PassesCarryTheirClockReadings) {
    ManualClock ticking(1000, 5);
    PartCopier copier(ticking, 100);
    CopyResult result;
    const auto passes = Copy(copier, RandomBytes(250), 0, 250, 0, CheckByteMode::None, result);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].startMs, 1005u);
    EXPECT_EQ(passes[0].endMs, 1010u);
    EXPECT_EQ(passes[2].endMs - passes[2].startMs, 5u);
    EXPECT_EQ(passes[2].moved, 50);
    EXPECT_EQ(passes[2].done, 250);
}

}  // namespace
}  // namespace zendril
