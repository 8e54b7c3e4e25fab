#include "core/format/header.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/fs/file.h"

namespace zendril {

void EncodeHeaderV2(uint8_t out[kHeaderSizeV2], uint32_t partCount, int64_t totalSize, bool verify) {
    const uint32_t first = (partCount << 8) + 2;
    const uint64_t total = static_cast<uint64_t>(totalSize);
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(first >> (8 * k));
    for (int k = 0; k < 8; ++k) out[4 + k] = static_cast<uint8_t>(total >> (8 * k));
    out[12] = verify ? 1 : 0;
}

int WriteHeaderV2(int fd, uint32_t partCount, int64_t totalSize, bool verify) {
    uint8_t bytes[kHeaderSizeV2];
    EncodeHeaderV2(bytes, partCount, totalSize, verify);
    static constexpr int kPieces[3][2] = {{0, 4}, {4, 8}, {12, 1}};
    int written = 0;
    for (const auto& piece : kPieces) {
        errno = 0;
        ssize_t n = WriteFully(fd, bytes + piece[0], static_cast<size_t>(piece[1]));
        if (n > 0) written += static_cast<int>(n);
        if (n != piece[1]) return written;
    }
    return written;
}

HeaderStatus ReadPartHeader(const char* path, PartHeader& header) {
    header = PartHeader{};
    if (!FileExists(path)) return HeaderStatus::NotFound;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HeaderStatus::AccessDenied;
    uint8_t bytes[kHeaderSizeV2];
    ssize_t got = ReadFully(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got < 4) return HeaderStatus::ReadError;
    header.version = bytes[0];
    header.partCount = static_cast<uint32_t>(bytes[1]) | (static_cast<uint32_t>(bytes[2]) << 8) |
                       (static_cast<uint32_t>(bytes[3]) << 16);
    if (header.version == 1) return HeaderStatus::Ok;
    if (header.version != 2) return HeaderStatus::Invalid;
    if (got < 12) return HeaderStatus::ReadError;
    uint64_t total = 0;
    for (int k = 0; k < 8; ++k) total |= static_cast<uint64_t>(bytes[4 + k]) << (8 * k);
    header.totalSize = static_cast<int64_t>(total);
    header.verify = got >= 13 && bytes[12] != 0;
    return HeaderStatus::Ok;
}

uint8_t CheckByte(const uint8_t* data, size_t length, uint8_t seed) {
    size_t i = 0;
    uint64_t total = seed;
#if defined(__SSE2__)
    // psadbw against zero adds 8 bytes into a 64-bit lane per step: 32 bytes
    // per iteration, no overflow for any buffer size we can hold.
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; i + 32 <= length; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(b, zero));
    }
    __m128i acc = _mm_add_epi64(acc0, acc1);
    total += static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#else
    // Independent 64-bit lanes let the compiler vectorise this loop.
    uint64_t lanes[8] = {};
    for (; i + 8 <= length; i += 8) {
        for (int k = 0; k < 8; ++k) lanes[k] += data[i + k];
    }
    for (uint64_t lane : lanes) total += lane;
#endif
    for (; i < length; ++i) total += data[i];
    return static_cast<uint8_t>(total);
}

}  // namespace zendril
