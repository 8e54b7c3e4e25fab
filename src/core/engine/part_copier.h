// The copy loop both engines share: moves one part's data bytes between two
// files in large blocks, sums or checks the part's check byte, waits out empty
// reads up to the time-out, and hands every pass to the engine, which reports
// it and decides whether to go on (pause, cancel). What a failure means for
// the run (which status, which dialog, stop or go on) is the engine's call.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/clock/clock.h"
#include "core/fs/fast_copy.h"
#include "core/integrity/hash_pipeline.h"

namespace zendril {

// Bytes asked of one read, chosen by measuring the copy of 1 GiB with each
// size. A block is read into the buffer, summed and written out
// again, which costs least while the buffer stays in the processor's
// second-level cache: against 512 KiB, 128 KiB blocks took about 20 % more
// processor time, 256 KiB about 7 %, 1 MiB the same within the noise, and
// 2 MiB or 4 MiB two to three times as much.
inline constexpr size_t kCopyBlockSize = size_t{512} << 10;
// Kernel-side copies move at most this much per call, so that pause and cancel
// are still looked at every few milliseconds.
inline constexpr size_t kFastCopyChunk = size_t{8} << 20;
// Empty reads for longer than this end the run...
inline constexpr uint32_t kReadTimeoutMs = 5000;
// ... and each is followed by this nap instead of spinning on the file.
inline constexpr uint32_t kEmptyReadNapMs = 10;

// What the part's check byte is to the copy.
enum class CheckByteMode : uint8_t {
    None,    // the part has none
    Append,  // write the data's sum after them (split)
    Verify,  // read the byte after the data and compare it with their sum (merge)
};

// One part's copy.
struct PartCopy {
    int in = -1;
    int64_t inPos = 0;   // offset in `in` of the first data byte
    int64_t length = 0;  // data bytes
    // Written at its current position, which is outPos; -1: read only.
    int out = -1;
    int64_t outPos = 0;
    CheckByteMode check = CheckByteMode::None;
    // `out` is read instead of written: each block must equal the bytes at
    // the same place of out, and a check byte to append the byte out holds
    // after the data. Tells whether a file left by an earlier run is the
    // part this one would write.
    bool compare = false;
    // Digests the data go into while they pass (the copier's HashPipeline):
    // the bytes read, which are the bytes written or compared.
    std::span<const HashPipeline::Stream> hash = {};
    // The part file's own digest, which also takes the check byte (appended:
    // the sum written; verified: the byte stored); -1: none.
    int64_t partStream = -1;
};

// One pass: at most one block of data, then the check byte once the data are
// complete.
struct CopyPass {
    uint32_t startMs = 0;  // clock readings around the pass
    uint32_t endMs = 0;
    int64_t moved = 0;  // bytes this pass moved, check byte included
    int64_t done = 0;   // bytes of the part moved so far, check byte included
    // Verify: the stored check byte came in this pass and differs from the sum.
    bool checkMismatch = false;
    // A read came back empty before the data were complete (the time-out
    // clock runs).
    bool emptyRead = false;
};

enum class CopyEnd : uint8_t {
    Complete,
    Stopped,           // the pass hook said stop
    ReadError,         // a data read failed (error: errno)
    CheckReadError,    // Verify: reading the check byte failed (error: errno)
    WriteError,        // a write failed or came short (error: errno, 0 when none)
    TimedOut,          // reads came back empty for kReadTimeoutMs (error: 0)
    Differs,           // compare: out holds other bytes, or fewer
    CompareReadError,  // compare: reading out failed (error: errno)
};

struct CopyResult {
    CopyEnd end = CopyEnd::Complete;
    int error = 0;
};

class PartCopier {
  public:
    // Called after every pass; false stops the copy there.
    using PassHook = std::function<bool(const CopyPass&)>;

    // One copier per run: its buffer and its time-out clock serve every part.
    // fastCopy allows kernel-side copies (copy_file_range, or a pipe where the
    // two positions lie differently in their pages) for parts without a check
    // byte; the first copy the kernel refuses turns that way off for the run.
    PartCopier(Clock& clock, size_t blockSize = kCopyBlockSize, bool fastCopy = true);
    ~PartCopier();
    PartCopier(const PartCopier&) = delete;
    PartCopier& operator=(const PartCopier&) = delete;

    // Moves the part. A part with no data bytes appends its check byte at
    // once, without a pass; one that verifies its check byte reads it in a
    // pass of its own. The time-out counts from the first empty read and
    // restarts whenever data come, across parts.
    CopyResult Copy(const PartCopy& part, const PassHook& afterPass);

    size_t BlockSize() const { return blockSize_; }

    // The pipeline that hashes the parts whose copy names streams; its block
    // size must be at least the copier's. Those parts go through read and
    // write, never a kernel-side copy, since their bytes must be seen.
    void SetHashPipeline(HashPipeline* pipeline) { hash_ = pipeline; }

  private:
    // One block of data: returns the bytes moved, 0 for an empty read, -1 for
    // a failure (in failure_).
    ssize_t MoveBlock(const PartCopy& part, int64_t done, uint8_t& sum);
    // The same through read and write, with buffer (of blockSize_ bytes).
    ssize_t MoveBlockThrough(const PartCopy& part, int64_t done, uint8_t& sum, uint8_t* buffer);
    void FeedPartStream(const PartCopy& part, uint8_t checkByte);
    bool FastCopyFits(const PartCopy& part) const;
    bool SpliceFits(const PartCopy& part) const;
    // Through the pipe: like MoveBlock; -2 when the kernel refused before
    // anything was moved (read and write take over).
    ssize_t SpliceBlock(const PartCopy& part, int64_t done);
    // Compare: count bytes of out at offset against data. False with
    // failure_ set when they differ or cannot be read.
    bool SameAsOut(const PartCopy& part, int64_t offset, const uint8_t* data, size_t count);
    uint8_t* Buffer();
    uint8_t* CompareBuffer();

    Clock& clock_;
    size_t blockSize_;
    bool fastCopy_;
    bool splice_;
    SplicePipe pipe_;
    struct FreeBuffer {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, FreeBuffer> buffer_;
    std::unique_ptr<uint8_t, FreeBuffer> compareBuffer_;  // only for compares
    CopyResult failure_;
    HashPipeline* hash_ = nullptr;
    bool emptyClockRunning_ = false;
    uint32_t emptySinceMs_ = 0;
};

}  // namespace zendril
