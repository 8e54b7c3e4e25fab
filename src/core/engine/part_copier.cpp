#include "core/engine/part_copier.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/format/header.h"
#include "core/fs/fast_copy.h"
#include "core/fs/file.h"

namespace zendril {

namespace {

constexpr size_t kBufferAlignment = 4096;
constexpr int64_t kPageSize = 4096;

FileResult<size_t> ReadAt(int fd, void* buffer, size_t count, int64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR || StopRequested())
            return FileResult<size_t>::FromErrno();
    }
}

}  // namespace

void PartCopier::FreeBuffer::operator()(uint8_t* p) const {
    std::free(p);
}

PartCopier::PartCopier(Clock& clock, size_t blockSize, bool fastCopy)
    : clock_(clock),
      blockSize_(std::max<size_t>(blockSize, 1)),
      fastCopy_(fastCopy),
      splice_(fastCopy) {}

PartCopier::~PartCopier() = default;

namespace {

// One aligned block, made on first use.
template <typename Owner>
uint8_t* AllocatedBlock(Owner& block, size_t size) {
    if (!block) {
        const size_t bytes = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
        block.reset(static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, bytes)));
        if (!block)
            throw std::bad_alloc();
    }
    return block.get();
}

}  // namespace

uint8_t* PartCopier::Buffer() {
    return AllocatedBlock(buffer_, blockSize_);
}

uint8_t* PartCopier::CompareBuffer() {
    return AllocatedBlock(compareBuffer_, blockSize_);
}

bool PartCopier::SameAsOut(const PartCopy& part, int64_t offset, const uint8_t* data,
                           size_t count) {
    uint8_t* theirs = CompareBuffer();
    size_t got = 0;
    while (got < count) {
        const FileResult<size_t> n =
            ReadAt(part.out, theirs + got, count - got, offset + static_cast<int64_t>(got));
        if (!n) {
            failure_ = {CopyEnd::CompareReadError, n.Error()};
            return false;
        }
        if (*n == 0)
            break;  // shorter than the part: not it
        got += *n;
    }
    if (got == count && std::memcmp(theirs, data, count) == 0)
        return true;
    failure_ = {CopyEnd::Differs, 0};
    return false;
}

bool PartCopier::FastCopyFits(const PartCopy& part) const {
    // The data must pass through our hands to be summed. The kernel's copy
    // goes page by page: when the two positions are not equally far into
    // their pages, every page is written in two pieces. Measured on 1 GiB,
    // such a copy took about 35 % more processor time than an aligned one and
    // more than reading and writing through the buffer; the 13-byte header
    // makes most parts of a set unaligned, and those go through the pipe.
    return fastCopy_ && part.out >= 0 && !part.compare && part.check == CheckByteMode::None &&
           (part.inPos - part.outPos) % kPageSize == 0;
}

bool PartCopier::SpliceFits(const PartCopy& part) const {
    // A pipe as large as a block hands the pages read over and copies them
    // once, in one call per block, into the file written: one copy where
    // reading and writing make two.
    return splice_ && part.out >= 0 && !part.compare && part.check == CheckByteMode::None;
}

ssize_t PartCopier::SpliceBlock(const PartCopy& part, int64_t done) {
    if (!pipe_.Valid() && !pipe_.Open(blockSize_))
        return -2;
    int64_t from = part.inPos + done;
    // The pipe holds whole pages of the file read, a block's worth: blocks
    // end on those pages so that each fills it.
    int64_t block = static_cast<int64_t>(std::min(blockSize_, pipe_.Capacity()));
    if (block > kPageSize)
        block -= from % kPageSize;
    const ssize_t n =
        pipe_.Fill(part.in, &from, static_cast<size_t>(std::min(part.length - done, block)));
    if (n < 0)
        return -2;  // read and write tell what it was
    if (n == 0)
        return 0;  // an empty read, as read() has it
    const size_t count = static_cast<size_t>(n);
    const size_t moved = pipe_.Empty(part.out, count);
    if (moved == count)
        return n;
    // The file written takes no splice, or a write failed: what is left in
    // the pipe goes by write(), which says which it was.
    if (errno == EINTR) {
        failure_ = {CopyEnd::WriteError, EINTR};
        pipe_.Close();
        return -1;
    }
    uint8_t* buffer = Buffer();
    size_t left = count - moved;
    while (left > 0) {
        const ssize_t got = ::read(pipe_.ReadEnd(), buffer, std::min(left, blockSize_));
        if (got <= 0)
            break;
        // A file that takes fewer bytes without an error is code 0.
        const FileResult<size_t> written = WriteFully(part.out, buffer, static_cast<size_t>(got));
        if (!(written == static_cast<size_t>(got))) {
            failure_ = {CopyEnd::WriteError, written.Error()};
            pipe_.Close();
            return -1;
        }
        left -= static_cast<size_t>(got);
    }
    if (left > 0) {
        failure_ = {CopyEnd::WriteError, EIO};
        pipe_.Close();
        return -1;
    }
    splice_ = false;
    pipe_.Close();
    return n;
}

ssize_t PartCopier::MoveBlock(const PartCopy& part, int64_t done, uint8_t& sum) {
    const int64_t left = part.length - done;
    const bool hashing = hash_ != nullptr && !part.hash.empty();
    if (hashing) {
        // The block goes to the hashing thread once it is written: a buffer
        // of the pipeline's, given back whatever becomes of the block.
        uint8_t* buffer = hash_->Acquire();
        const ssize_t n = MoveBlockThrough(part, done, sum, buffer);
        if (n > 0)
            hash_->Submit(buffer, static_cast<size_t>(n), part.hash);
        else
            hash_->Release(buffer);
        return n;
    }
    if (FastCopyFits(part)) {
        int64_t from = part.inPos + done;
        const FileResult<size_t> n = CopyFileRange(
            part.in, &from, part.out, static_cast<size_t>(std::min<int64_t>(left, kFastCopyChunk)));
        if (n && *n > 0)
            return static_cast<ssize_t>(*n);
        // Not possible between these files, nothing to copy, or a failure on
        // either side: plain reads and writes take over for the rest of the
        // run and tell which it was.
        fastCopy_ = false;
    } else if (SpliceFits(part)) {
        const ssize_t n = SpliceBlock(part, done);
        if (n != -2)
            return n;
        splice_ = false;
        pipe_.Close();
    }
    return MoveBlockThrough(part, done, sum, Buffer());
}

ssize_t PartCopier::MoveBlockThrough(const PartCopy& part, int64_t done, uint8_t& sum,
                                     uint8_t* buffer) {
    const int64_t left = part.length - done;
    int64_t block = static_cast<int64_t>(blockSize_);
    if (part.out >= 0 && block > kPageSize) {
        // Blocks end on the pages of the file written, so that no write
        // shares a page with the one before: the header before the first
        // part's data would otherwise put every write of a merge astride
        // two pages of the page cache. Reads take the odd offset instead,
        // which costs nothing measurable.
        block -= (part.outPos + done) % kPageSize;
    }
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, block));
    const FileResult<size_t> read = ReadAt(part.in, buffer, want, part.inPos + done);
    if (!read) {
        failure_ = {CopyEnd::ReadError, read.Error()};
        return -1;
    }
    const auto got = static_cast<ssize_t>(*read);
    if (got == 0)
        return 0;
    if (part.check != CheckByteMode::None)
        sum = CheckByte(buffer, static_cast<size_t>(got), sum);
    if (part.compare) {
        if (!SameAsOut(part, part.outPos + done, buffer, static_cast<size_t>(got)))
            return -1;
    } else if (part.out >= 0) {
        // A file that takes fewer bytes without an error is code 0.
        const FileResult<size_t> written = WriteFully(part.out, buffer, static_cast<size_t>(got));
        if (!(written == static_cast<size_t>(got))) {
            failure_ = {CopyEnd::WriteError, written.Error()};
            return -1;
        }
    }
    return got;
}

void PartCopier::FeedPartStream(const PartCopy& part, uint8_t checkByte) {
    if (hash_ != nullptr && part.partStream >= 0)
        hash_->Feed(static_cast<HashPipeline::Stream>(part.partStream), &checkByte, 1);
}

CopyResult PartCopier::Copy(const PartCopy& part, const PassHook& afterPass) {
    if (part.length > 0 && part.in >= 0) {
        ::posix_fadvise(part.in, static_cast<off_t>(part.inPos), static_cast<off_t>(part.length),
                        POSIX_FADV_SEQUENTIAL);
    }
    if (part.length > 0 && part.compare) {
        ::posix_fadvise(part.out, static_cast<off_t>(part.outPos), static_cast<off_t>(part.length),
                        POSIX_FADV_SEQUENTIAL);
    }
    uint8_t sum = 0;
    auto appendSum = [&]() -> bool {
        if (part.compare) {
            if (!SameAsOut(part, part.outPos + part.length, &sum, 1))
                return false;
            FeedPartStream(part, sum);
            return true;
        }
        const FileResult<size_t> written = WriteFully(part.out, &sum, 1);
        if (written == 1u) {
            FeedPartStream(part, sum);
            return true;
        }
        failure_ = {CopyEnd::WriteError, written.Error()};
        return false;
    };
    if (part.length <= 0 && part.check == CheckByteMode::Append) {
        // Nothing to read or wait for: the part is its check byte alone.
        return appendSum() ? CopyResult{} : failure_;
    }

    int64_t dataDone = 0;
    int64_t done = 0;
    bool checkPending = part.check != CheckByteMode::None;
    while (dataDone < part.length || checkPending) {
        CopyPass pass;
        pass.startMs = clock_.NowMs();
        bool empty = false;
        if (dataDone < part.length) {
            const ssize_t n = MoveBlock(part, dataDone, sum);
            if (n < 0)
                return failure_;
            if (n == 0) {
                empty = true;
            } else {
                emptyClockRunning_ = false;
                dataDone += n;
                pass.moved += n;
            }
        }
        if (checkPending && dataDone == part.length) {
            if (part.check == CheckByteMode::Append) {
                if (!appendSum())
                    return failure_;
                pass.moved += 1;
                checkPending = false;
            } else {
                uint8_t stored = 0;
                const FileResult<size_t> n = ReadAt(part.in, &stored, 1, part.inPos + part.length);
                if (!n)
                    return {CopyEnd::CheckReadError, n.Error()};
                if (*n == 0) {
                    empty = true;
                } else {
                    emptyClockRunning_ = false;
                    pass.moved += 1;
                    pass.checkMismatch = stored != sum;
                    FeedPartStream(part, stored);
                    checkPending = false;
                }
            }
        }
        pass.endMs = clock_.NowMs();
        pass.emptyRead = empty;
        if (empty) {
            if (!emptyClockRunning_) {
                emptyClockRunning_ = true;
                emptySinceMs_ = pass.endMs;
            } else if (pass.endMs - emptySinceMs_ > kReadTimeoutMs) {
                // Empty reads carry no error.
                return {CopyEnd::TimedOut, 0};
            }
            clock_.Sleep(kEmptyReadNapMs);
        }
        done += pass.moved;
        pass.done = done;
        if (!afterPass(pass))
            return {CopyEnd::Stopped, 0};
    }
    return {};
}

}  // namespace zendril
