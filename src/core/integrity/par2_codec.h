// The one computation behind both writing recovery data and rebuilding lost
// slices: every output slice is a sum of source slices, each times a field
// coefficient. Sources are read once per pass; a pass covers as much of the
// slice as the memory budget allows for all outputs at once, and the work of
// a pass is shared by two threads (each takes half of every region).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zendril::par2 {

// A slice as stored: `length` bytes at `offset` of the file at `path`; the
// slice's remaining bytes (up to the slice size) are zeros.
struct SliceSource {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct CodecJob {
    uint64_t sliceSize = 0;
    std::vector<SliceSource> sources;
    size_t outputs = 0;
    // Fills column[0 .. outputs) with the coefficients of source s.
    std::function<void(size_t source, uint16_t* column)> coefficients;
    // Called once per pass and output with the pass's part of the output
    // (in pass order, so an output's bytes arrive front to back). False ends
    // the job as failed.
    std::function<bool(size_t output, uint64_t offset, const uint8_t* data, size_t size)> sink;
    // When set, works on each pass's sums in place before they reach sink
    // (sums[k]: output k's, [begin, end) of the pass's bytes), on two threads
    // at once, each with its half of the bytes. A rebuild solves its system
    // here, once per pass, so that every source needs only its own
    // coefficients. False cancels the job.
    std::function<bool(uint8_t* const* sums, size_t begin, size_t end)> finish;
    // Memory for the outputs and the read buffers together (a floor keeps
    // passes from becoming uselessly small).
    uint64_t memoryLimit = uint64_t{256} << 20;
    // Bytes done of bytesTotal; false cancels.
    std::function<bool(uint64_t done, uint64_t total)> progress;
};

enum class CodecResult { Done, ReadFailed, WriteFailed, Cancelled };

// The byte range of the slice each pass covers for this job: the outputs'
// buffers and two read buffers of max(pass, 16 MiB) each fit the limit, unless
// the limit is below what 4 KiB passes need.
uint64_t PassBytes(uint64_t sliceSize, size_t outputs, uint64_t memoryLimit);

CodecResult RunCodec(const CodecJob& job);

}  // namespace zendril::par2
