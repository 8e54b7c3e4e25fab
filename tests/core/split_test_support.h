// Small helpers of the split tests: sources that show misplaced bytes, and
// the parts a split must write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/format/header.h"
#include "test_files.h"

namespace zendril::testing {

// Bytes that differ from one position to the next, so misplaced data shows.
inline Bytes PatternBytes(size_t count, unsigned seed = 7) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * seed + (i >> 8) + 3);
    return bytes;
}

// What a split must write, built from the format alone: part sizes in plan
// order, the source, and whether parts end with a check byte.
inline std::vector<Bytes> ExpectedParts(const Bytes& source, const std::vector<int64_t>& sizes,
                                        bool verify) {
    std::vector<Bytes> parts;
    size_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Bytes part;
        if (i == 0) {
            uint8_t header[kHeaderSizeV2];
            EncodeHeaderV2(header, static_cast<uint32_t>(sizes.size()),
                           static_cast<int64_t>(source.size()), verify);
            part.assign(header, header + kHeaderSizeV2);
        }
        const size_t data = static_cast<size_t>(sizes[i]) - part.size() - (verify ? 1 : 0);
        part.insert(part.end(), source.begin() + static_cast<long>(offset),
                    source.begin() + static_cast<long>(offset + data));
        if (verify)
            part.push_back(CheckByte(source.data() + offset, data));
        offset += data;
        parts.push_back(part);
    }
    EXPECT_EQ(offset, source.size()) << "the sizes do not cover the source";
    return parts;
}

}  // namespace zendril::testing
