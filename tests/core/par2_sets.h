// Sets of parts with recovery files for the recovery tests: parts of random
// bytes written in a folder and kept in memory to compare, the recovery
// files written for them, and the damage done to parts before a repair.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/integrity/par2_create.h"
#include "core/integrity/par2_format.h"
#include "test_files.h"

namespace zendril::par2::test {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

inline Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

inline std::string PartName(size_t index) {
    return index == 0 ? "film.avi.ZDP" : "film.avi.ZDP" + std::to_string(index - 1);
}

// The parts of a set: written in folder, kept in memory to compare.
struct TestSet {
    std::vector<std::string> paths;
    std::vector<Bytes> contents;
};

inline TestSet WriteSet(const TempFolder& folder, const std::vector<size_t>& sizes) {
    TestSet set;
    for (size_t i = 0; i < sizes.size(); ++i) {
        set.paths.push_back(folder / PartName(i));
        set.contents.push_back(RandomBytes(sizes[i], static_cast<uint32_t>(i * 7919 + sizes[i])));
        WriteFile(set.paths.back(), set.contents.back());
    }
    return set;
}

inline std::vector<std::string> RecoveryFiles(const TempFolder& folder) {
    return FindRecoveryFiles(folder.Path(), "film.avi.ZDP");
}

inline CreateResult Create(const TempFolder& folder, const TestSet& set, RecoveryAmount amount,
                           uint64_t sliceSize = 0, uint64_t memoryLimit = uint64_t{256} << 20) {
    CreateOptions options;
    options.inputs = set.paths;
    options.folder = folder.Path();
    options.baseName = "film.avi.ZDP";
    options.amount = amount;
    options.sliceSize = sliceSize;
    options.memoryLimit = memoryLimit;
    return CreateRecoveryFiles(options);
}

// What happens to a part before the repair.
struct Damage {
    enum Kind { Delete, CutTo, Flip, Grow } kind;
    size_t part;
    size_t at = 0;  // the length cut to, or the byte flipped
};

inline void Apply(const TestSet& set, const Damage& damage) {
    const std::string& path = set.paths[damage.part];
    switch (damage.kind) {
        case Damage::Delete:
            ASSERT_EQ(::unlink(path.c_str()), 0);
            break;
        case Damage::CutTo:
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(damage.at)), 0);
            break;
        case Damage::Grow: {
            Bytes bytes = ReadFile(path);
            bytes.resize(bytes.size() + damage.at, 0xEE);
            WriteFile(path, bytes);
            break;
        }
        case Damage::Flip: {
            Bytes bytes = ReadFile(path);
            ASSERT_LT(damage.at, bytes.size());
            bytes[damage.at] ^= 0x5A;
            WriteFile(path, bytes);
            break;
        }
    }
}

// A recovery slice packet of 4096-byte slices.
inline constexpr size_t kPacket = 64 + 4 + 4096;
inline constexpr uint32_t kTinyMemory = (uint32_t{32} << 20) + (64 << 10);

}  // namespace zendril::par2::test
