// The header at the start of a set's first part, and the check byte that ends
// every part of a verified set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/fs/result.h"

namespace zendril {

inline constexpr int kHeaderSizeV2 = 13;
inline constexpr int kHeaderSizeV1 = 4;
// The part count field is 24 bits wide.
inline constexpr int64_t kMaxPartCount = (int64_t{1} << 24) - 1;

struct PartHeader {
    uint8_t version = 0;
    uint32_t partCount = 0;  // 24 bits
    int64_t totalSize = 0;   // version 2 only
    bool verify = false;     // version 2 only

    int DataStart() const { return version == 1 ? kHeaderSizeV1 : kHeaderSizeV2; }
};

// Encodings of the header fields (little-endian).
void EncodeHeaderV2(uint8_t out[kHeaderSizeV2], uint32_t partCount, int64_t totalSize, bool verify);

// Writes the version 2 header to fd as three writes of 4, 8 and 1 bytes.
// Gives the bytes written, fewer than 13 when the file took no more without
// an error; fails with the error of a write that failed.
FileResult<int> WriteHeaderV2(int fd, uint32_t partCount, int64_t totalSize, bool verify);

// Outcome of reading a first part's header, in the order of the checks.
enum class HeaderStatus {
    Ok,
    NotFound,      // no such file
    AccessDenied,  // exists but cannot be opened
    ReadError,     // fewer than 4 bytes, or fewer than 8 size bytes (version 2)
    Invalid,       // version byte neither 1 nor 2, or a version 2 total no set can have
    Incomplete,    // version 2 whose verify flag is missing: the file ends inside the header
    NotRegular,    // a pipe, socket or device: never opened, so nothing can block
    NameTooLong,   // the name is longer than its file system takes: no such file can exist
};

// The sum of the sizes of all parts a version 2 header announces: the total,
// the header and one check byte per part when verify is on. Nothing when that
// does not fit a file size (a crafted total near 2^63, or one read as
// negative): no set on any disk can match such a header.
std::optional<int64_t> AnnouncedSetBytes(int64_t totalSize, int64_t partCount, bool verify);

// Reads version, part count and (version 2) total size of the file at path,
// and the verification flag. The fields read are filled in also when the
// header turns out incomplete.
HeaderStatus ReadPartHeader(const char* path, PartHeader& header);

// 8-bit sum of data, continuing from seed, with the fastest sum this
// processor has.
uint8_t CheckByte(const uint8_t* data, size_t length, uint8_t seed = 0);

// The ways of summing, all giving the same byte (the tests compare them).
enum class CheckByteSum {
    Plain,   // byte by byte
    Vector,  // 16-byte registers (SSE2, part of every x86-64)
    Avx2,    // 32-byte registers, where the processor has them
};
bool CheckByteSumAvailable(CheckByteSum sum);
uint8_t CheckByteWith(CheckByteSum sum, const uint8_t* data, size_t length, uint8_t seed = 0);

}  // namespace zendril
