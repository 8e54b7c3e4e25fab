// Reading a file of the set for its checksums: the whole file's MD5, the MD5
// of its first 16 KiB, and each slice's MD5 and CRC-32.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/integrity/par2_format.h"

namespace zendril::par2 {

struct FileSums {
    bool readable = false;
    uint64_t length = 0;  // bytes read
    Md5Digest md5{};
    Md5Digest md5First16k{};
    std::vector<SliceChecksum> slices;  // when asked for; the last slice zero-padded
};

// Reads up to `limit` bytes of path front to back. With withSlices, also the
// checksums of every slice of sliceSize bytes.
FileSums SumFile(const std::string& path, uint64_t sliceSize, bool withSlices,
                 uint64_t limit = UINT64_MAX);

// Runs task(0 .. count - 1) on both cores, each index once.
void OnBothCores(size_t count, const std::function<void(size_t)>& task);

}  // namespace zendril::par2
