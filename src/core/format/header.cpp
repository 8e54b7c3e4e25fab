/*
 * Encodes, writes and parses the header that opens a set's first part, and computes the 8-bit sum
 * used as a part's check byte. EncodeHeaderV2 lays out the version 2 bytes for WriteHeaderV2;
 * ReadPartHeader takes the same layout apart and puts the total it finds through AnnouncedSetBytes
 * before accepting it. CheckByte chooses a way of summing once, and each way gathers 64-bit totals
 * that CheckByteWith cuts to eight bits.
 */
#include "core/format/header.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/fs/file.h"

namespace zendril {

// The version byte and the 24-bit count share one little-endian word, so the count must not exceed
// kMaxPartCount: higher bits are shifted out without an error. Three parts give 3 * 256 + 2 = 770,
// stored as the bytes 02 03 00 00.
void EncodeHeaderV2(uint8_t out[kHeaderSizeV2], uint32_t partCount, int64_t totalSize,
                    bool verify) {
    const uint32_t first = (partCount << 8) + 2;
    const uint64_t total = static_cast<uint64_t>(totalSize);
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(first >> (8 * k));
    for (int k = 0; k < 8; ++k) out[4 + k] = static_cast<uint8_t>(total >> (8 * k));
    out[12] = verify ? 1 : 0;
}

FileResult<int> WriteHeaderV2(int fd, uint32_t partCount, int64_t totalSize, bool verify) {
    uint8_t bytes[kHeaderSizeV2];
    EncodeHeaderV2(bytes, partCount, totalSize, verify);
    static constexpr int kPieces[3][2] = {{0, 4}, {4, 8}, {12, 1}};
    int written = 0;
    // Each piece is an offset and a length. One that comes up short ends the loop, so no later
    // field is written behind a partial one, and the caller gets the count so far, for instance 4
    // + 5 = 9.
    for (const auto& piece : kPieces) {
        const FileResult<size_t> n =
            WriteFully(fd, bytes + piece[0], static_cast<size_t>(piece[1]));
        if (!n)
            return FileResult<int>::Failure(n.Error());
        written += static_cast<int>(*n);
        if (*n != static_cast<size_t>(piece[1]))
            return written;
    }
    return written;
}

std::optional<int64_t> AnnouncedSetBytes(int64_t totalSize, int64_t partCount, bool verify) {
    if (totalSize < 0 || partCount < 0)
        return std::nullopt;
    int64_t bytes = 0;
    // Both additions are checked, since signed overflow is undefined and the total may come
    // straight from a file. With verify on, a total of 100 in 3 parts gives 100 + 13 + 3 = 116.
    if (__builtin_add_overflow(totalSize, int64_t{kHeaderSizeV2}, &bytes) ||
        __builtin_add_overflow(bytes, verify ? partCount : 0, &bytes))
        return std::nullopt;
    return bytes;
}

HeaderStatus ReadPartHeader(const char* path, PartHeader& header) {
    header = PartHeader{};
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> file = OpenRegularForReading(path, &kind);
    // A name that is too long also arrives as Missing, so it must be singled out before the
    // general case below.
    if (kind == FileKind::Missing && file.Error() == ENAMETOOLONG)
        return HeaderStatus::NameTooLong;
    if (kind == FileKind::Missing || kind == FileKind::Folder)
        return HeaderStatus::NotFound;
    if (kind == FileKind::Other)
        return HeaderStatus::NotRegular;
    if (!file)
        return HeaderStatus::AccessDenied;
    uint8_t bytes[kHeaderSizeV2];
    const FileResult<size_t> read = ReadFully(file->Get(), bytes, sizeof bytes);
    file->Reset();
    // A failed read becomes -1 and so falls under the same test as a file of fewer than 4 bytes.
    const int64_t got = read ? static_cast<int64_t>(*read) : -1;
    if (got < 4)
        return HeaderStatus::ReadError;
    header.version = bytes[0];
    header.partCount = static_cast<uint32_t>(bytes[1]) | (static_cast<uint32_t>(bytes[2]) << 8) |
                       (static_cast<uint32_t>(bytes[3]) << 16);
    // Version 1 ends after the count, so 4 bytes are enough and the other fields keep their
    // defaults.
    if (header.version == 1)
        return HeaderStatus::Ok;
    if (header.version != 2)
        return HeaderStatus::Invalid;
    if (got < 12)
        return HeaderStatus::ReadError;
    uint64_t total = 0;
    for (int k = 0; k < 8; ++k) total |= static_cast<uint64_t>(bytes[4 + k]) << (8 * k);
    // A stored total with its top bit set turns negative here, which AnnouncedSetBytes refuses.
    header.totalSize = static_cast<int64_t>(total);
    // Whatever the flag says: a set of this total must be able to exist.
    if (!AnnouncedSetBytes(header.totalSize, header.partCount, true))
        return HeaderStatus::Invalid;
    // Count and total are already filled in, so a file of exactly 12 bytes still gives the caller
    // both.
    if (got < kHeaderSizeV2)
        return HeaderStatus::Incomplete;
    header.verify = bytes[12] != 0;
    return HeaderStatus::Ok;
}

namespace {

// The sums below add whole blocks of bytes into 64-bit lanes: no overflow for
// any buffer we can hold, and the low 8 bits are the 8-bit sum.
uint64_t PlainSum(const uint8_t* data, size_t length) {
    uint64_t total = 0;
    for (size_t i = 0; i < length; ++i) total += data[i];
    return total;
}

#if defined(__x86_64__)
// psadbw against zero adds 8 bytes into a 64-bit lane per step.
uint64_t SumSse2(const uint8_t* data, size_t length) {
    size_t i = 0;
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    // The unaligned loads accept any start address. For 70 bytes the loop runs twice and leaves 6
    // to PlainSum.
    for (; i + 32 <= length; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(b, zero));
    }
    // Each accumulator holds two 64-bit subtotals; they are merged first, then the low and high
    // halves are added as integers.
    const __m128i acc = _mm_add_epi64(acc0, acc1);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc))) +
           PlainSum(data + i, length - i);
}

// The same with 32-byte registers: twice the bytes per instruction, for the
// processors that have them (chosen at run time, the build targets plain
// x86-64).
__attribute__((target("avx2"))) uint64_t SumAvx2(const uint8_t* data, size_t length) {
    size_t i = 0;
    __m256i acc0 = _mm256_setzero_si256();
    __m256i acc1 = _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    // Of 100 bytes, one step takes 64, SumSse2 then takes 32 of the other 36, and PlainSum the
    // last 4.
    for (; i + 64 <= length; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(a, zero));
        acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(b, zero));
    }
    const __m256i acc = _mm256_add_epi64(acc0, acc1);
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half))) +
           SumSse2(data + i, length - i);
}
#else
// Independent 64-bit lanes let the compiler vectorise this loop.
uint64_t LaneSum(const uint8_t* data, size_t length) {
    size_t i = 0;
    uint64_t lanes[8] = {};
    for (; i + 8 <= length; i += 8) {
        for (int k = 0; k < 8; ++k) lanes[k] += data[i + k];
    }
    uint64_t total = PlainSum(data + i, length - i);
    for (uint64_t lane : lanes) total += lane;
    return total;
}
#endif

}  // namespace

// On x86-64 the Avx2 way runs its instructions without asking the processor, so callers must check
// CheckByteSumAvailable first.
uint8_t CheckByteWith(CheckByteSum sum, const uint8_t* data, size_t length, uint8_t seed) {
    uint64_t total = 0;
    switch (sum) {
#if defined(__x86_64__)
        case CheckByteSum::Avx2:
            total = SumAvx2(data, length);
            break;
        case CheckByteSum::Vector:
            total = SumSse2(data, length);
            break;
#else
        case CheckByteSum::Avx2:
        case CheckByteSum::Vector:
            total = LaneSum(data, length);
            break;
#endif
        case CheckByteSum::Plain:
            total = PlainSum(data, length);
            break;
    }
    // The cast keeps the total modulo 256, so data can be summed in pieces by passing each result
    // on as the next seed: bytes 200 and 100 make 300, kept as 44, in one call or in two.
    return static_cast<uint8_t>(total + seed);
}

bool CheckByteSumAvailable(CheckByteSum sum) {
#if defined(__x86_64__)
    if (sum == CheckByteSum::Avx2)
        return __builtin_cpu_supports("avx2");
#endif
    return true;
}

uint8_t CheckByte(const uint8_t* data, size_t length, uint8_t seed) {
    // Chosen on the first call and kept, with the language guarding the initialisation between
    // threads. Off x86-64 Avx2 counts as available and leads to LaneSum, as Vector does.
    static const CheckByteSum best =
        CheckByteSumAvailable(CheckByteSum::Avx2) ? CheckByteSum::Avx2 : CheckByteSum::Vector;
    return CheckByteWith(best, data, length, seed);
}

}  // namespace zendril
