#include "core/integrity/par2_codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#include "core/fs/file.h"
#include "core/integrity/par2_field.h"

namespace zendril::par2 {

namespace {

constexpr uint64_t kAlign = 64;
constexpr uint64_t kBatchBytes = uint64_t{16} << 20;
constexpr size_t kMaxBatchSources = 1024;
constexpr uint64_t kBatchWork = uint64_t{256} << 20;
constexpr uint64_t kMinPassBytes = 4096;
// Passes no larger than this: every byte is read once whatever the pass, and
// small buffers used again pass after pass stay in the caches and cost no
// fresh memory, where one as large as the limit allows would be touched once.
constexpr uint64_t kMaxPassBytes = uint64_t{4} << 20;

uint64_t RoundUp(uint64_t value, uint64_t to) {
    return (value + to - 1) / to * to;
}

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], AlignedFree>;

Buffer Allocate(uint64_t bytes) {
    void* p = std::aligned_alloc(kAlign, RoundUp(std::max<uint64_t>(bytes, 1), kAlign));
    if (!p)
        throw std::bad_alloc();
    return Buffer(static_cast<uint8_t*>(p));
}

// One batch of sources read for a pass: their bytes side by side (each at a
// stride that keeps it aligned) and their coefficient columns.
struct Batch {
    size_t first = 0;
    size_t count = 0;
    Buffer data;
    std::vector<uint16_t> columns;
};

class SourceReader {
  public:
    // Reads [from, from + size) of the slice; false when the file is shorter
    // than its source claims or cannot be read.
    bool Read(const SliceSource& source, uint64_t from, uint8_t* out, size_t size) {
        const uint64_t valid =
            from < source.length ? std::min<uint64_t>(size, source.length - from) : 0;
        if (valid < size)
            std::memset(out + valid, 0, size - valid);
        if (valid == 0)
            return true;
        if (source.path != path_ || !file_.Valid()) {
            FileResult<FileHandle> opened = OpenForReading(source.path);
            file_ = opened ? std::move(*opened) : FileHandle();
            path_ = source.path;
            if (!file_.Valid())
                return false;
        }
        return ReadFullyAt(file_.Get(), out, static_cast<size_t>(valid),
                           static_cast<int64_t>(source.offset + from)) == valid;
    }

  private:
    std::string path_;
    FileHandle file_;
};

// A read or write that gave up because the program is to stop (Ctrl-C) is
// a cancel, not a fault of the file.
CodecResult Failed(CodecResult failure) {
    return StopRequested() ? CodecResult::Cancelled : failure;
}

}  // namespace

uint64_t PassBytes(uint64_t sliceSize, size_t outputs, uint64_t memoryLimit) {
    // The outputs' buffers and two read buffers, each holding at least one
    // source's part of the pass (more when that part is under kBatchBytes).
    const uint64_t forOutputs = memoryLimit > 2 * kBatchBytes ? memoryLimit - 2 * kBatchBytes : 0;
    const uint64_t perOutput =
        std::min<uint64_t>(forOutputs / std::max<size_t>(outputs, 1), memoryLimit / (outputs + 2));
    if (perOutput >= sliceSize && sliceSize <= kMaxPassBytes)
        return sliceSize;
    return std::min(
        {sliceSize, kMaxPassBytes, std::max(kMinPassBytes, perOutput / kAlign * kAlign)});
}

CodecResult RunCodec(const CodecJob& job) {
    const size_t outputs = job.outputs;
    const size_t sources = job.sources.size();
    if (outputs == 0 || job.sliceSize == 0)
        return CodecResult::Done;
    const uint64_t passBytes = PassBytes(job.sliceSize, outputs, job.memoryLimit);
    const uint64_t stride = RoundUp(passBytes, kAlign);
    // A batch's bytes and its coefficient columns share the batch's budget:
    // with thousands of outputs the columns are the larger part. The stop
    // request is looked at between batches: a batch is also kept to about
    // kBatchWork bytes multiplied, a tenth of a second or so.
    const uint64_t perBatch64 =
        std::min(kBatchBytes / (stride + 2 * uint64_t{outputs}), kBatchWork / (stride * outputs));
    const size_t perBatch =
        static_cast<size_t>(std::clamp<uint64_t>(perBatch64, 1, kMaxBatchSources));

    std::vector<Buffer> out(outputs);
    std::vector<uint8_t*> sums(outputs);
    for (size_t k = 0; k < outputs; ++k) {
        out[k] = Allocate(stride);
        sums[k] = out[k].get();
    }
    Batch batches[2];
    for (Batch& batch : batches) {
        batch.data = Allocate(stride * perBatch);
        batch.columns.resize(perBatch * outputs);
    }

    const uint64_t total = job.sliceSize * (sources + outputs * (job.finish ? 2 : 1));
    uint64_t done = 0;
    SourceReader reader;

    for (uint64_t from = 0; from < job.sliceSize; from += passBytes) {
        const size_t size = static_cast<size_t>(std::min(passBytes, job.sliceSize - from));
        for (auto& buffer : out) std::memset(buffer.get(), 0, size);
        // The two halves of every region; a region too small to share is
        // left to the first thread.
        const size_t half = size >= 2 * kAlign ? (size / 2) / kAlign * kAlign : size;

        auto load = [&](Batch& batch, size_t first) {
            batch.first = first;
            batch.count = std::min(perBatch, sources - first);
            for (size_t i = 0; i < batch.count; ++i) {
                if (!reader.Read(job.sources[first + i], from, batch.data.get() + i * stride, size))
                    return false;
                job.coefficients(first + i, &batch.columns[i * outputs]);
            }
            return true;
        };
        auto work = [&](const Batch& batch, int side) {
            const size_t begin = side == 0 ? 0 : half;
            const size_t end = side == 0 ? half : size;
            if (end > begin) {
                for (size_t i = 0; i < batch.count; ++i) {
                    const uint8_t* src = batch.data.get() + i * stride;
                    const uint16_t* column = &batch.columns[i * outputs];
                    for (size_t k = 0; k < outputs; ++k) {
                        if (column[k] != 0)
                            GfMultiplyRegion(src + begin, out[k].get() + begin, column[k],
                                             end - begin, true);
                    }
                }
            }
        };

        if (sources > 0) {
            int current = 0;
            if (!load(batches[current], 0))
                return Failed(CodecResult::ReadFailed);
            while (true) {
                Batch& batch = batches[current];
                // Both halves run while the next batch is read.
                auto second = std::async(std::launch::async, [&] { work(batch, 1); });
                auto first = std::async(std::launch::async, [&] { work(batch, 0); });
                const size_t next = batch.first + batch.count;
                bool loaded = true;
                if (next < sources)
                    loaded = load(batches[1 - current], next);
                first.get();
                second.get();
                done += static_cast<uint64_t>(batch.count) * size;
                if (job.progress && !job.progress(done, total))
                    return CodecResult::Cancelled;
                if (!loaded)
                    return Failed(CodecResult::ReadFailed);
                if (next >= sources)
                    break;
                current = 1 - current;
            }
        }
        if (job.finish) {
            bool finished = false;
            if (half < size) {
                auto second = std::async(std::launch::async,
                                         [&] { return job.finish(sums.data(), half, size); });
                const bool first = job.finish(sums.data(), 0, half);
                finished = second.get() && first;
            } else {
                finished = job.finish(sums.data(), 0, size);
            }
            if (!finished)
                return CodecResult::Cancelled;
            done += static_cast<uint64_t>(outputs) * size;
        }
        for (size_t k = 0; k < outputs; ++k) {
            if (!job.sink(k, from, out[k].get(), size))
                return Failed(CodecResult::WriteFailed);
        }
        done += static_cast<uint64_t>(outputs) * size;
        if (job.progress && !job.progress(done, total))
            return CodecResult::Cancelled;
    }
    return CodecResult::Done;
}

}  // namespace zendril::par2
