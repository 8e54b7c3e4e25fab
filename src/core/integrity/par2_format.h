// Recovery files: the packets they hold, how they are written, and how a
// file of unknown origin is read back (every packet checked on its own and
// dropped when anything about it is wrong).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/integrity/par2_hash.h"

namespace zendril::par2 {

using Id16 = std::array<uint8_t, 16>;

inline constexpr size_t kHeaderBytes = 64;
// Critical packets larger than this are not read: the largest a valid set
// can need is a list of 32768 slice checksums (655 KiB) or of 32768 files.
inline constexpr uint64_t kMaxCriticalPacketBytes = 2u << 20;
// File names longer than this are not taken from a file description.
inline constexpr size_t kMaxNameBytes = 4096;

enum class PacketType { Main, FileDescription, SliceChecksums, RecoverySlice, Creator, Other };

// The file IDs in set order, as they rank in the main packet: compared as
// little-endian 128-bit numbers.
bool IdLess(const Id16& a, const Id16& b);

struct FileDescription {
    Id16 fileId{};
    Md5Digest md5{};
    Md5Digest md5First16k{};
    uint64_t length = 0;
    std::string name;
};

struct SliceChecksum {
    Md5Digest md5{};
    uint32_t crc32 = 0;
};

// Where a checked recovery slice's data lies.
struct RecoverySliceLocation {
    std::string path;
    uint64_t dataOffset = 0;
};

// File ID of a file: the MD5 of its first 16 KiB's MD5, its length and name.
Id16 MakeFileId(const Md5Digest& md5First16k, uint64_t length, std::string_view name);

// Packet bodies (what follows the 64-byte header).
std::vector<uint8_t> MainBody(uint64_t sliceSize, const std::vector<Id16>& fileIds);
std::vector<uint8_t> FileDescriptionBody(const FileDescription& file);
std::vector<uint8_t> SliceChecksumBody(const Id16& fileId, const std::vector<SliceChecksum>& sums);
std::vector<uint8_t> CreatorBody(std::string_view creator);

// A whole packet: header (magic, length, MD5, set ID, type) and body.
std::vector<uint8_t> MakePacket(const Id16& setId, PacketType type,
                                const std::vector<uint8_t>& body);
// The header of a recovery slice packet whose body's MD5 (of set ID, type,
// exponent and data) is already known.
std::array<uint8_t, kHeaderBytes> RecoverySliceHeader(const Id16& setId, uint64_t sliceSize,
                                                      const Md5Digest& packetMd5);
// The first bytes of the MD5 a recovery slice packet carries: set ID, type
// and exponent; the slice's data follows.
std::array<uint8_t, 36> RecoverySliceHashPrefix(const Id16& setId, uint32_t exponent);
const std::array<uint8_t, 16>& TypeBytes(PacketType type);

// One packet as the reader hands it on, after its length and MD5 checked.
struct Packet {
    PacketType type = PacketType::Other;
    Id16 setId{};
    uint64_t offset = 0;        // of the header in the file
    uint64_t length = 0;        // header included
    std::vector<uint8_t> body;  // empty for recovery slices (too large to hold)
};

// Reads every packet of the file at path whose length and MD5 are right, in
// file order, and hands it to visit. A damaged, cut-short or unknown stretch
// is passed over and the search goes on at the next packet start, so one bad
// packet costs only itself. Memory stays small whatever a length claims.
// Returns false only when the file cannot be opened or read.
bool ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit);

// The recovery set found in a number of recovery files, everything in it
// checked against everything else.
struct RecoverySet {
    Id16 setId{};
    uint64_t sliceSize = 0;
    // Files in set order, with their slice checksums (one per slice).
    std::vector<FileDescription> files;
    std::vector<std::vector<SliceChecksum>> checksums;
    // Files the main packet names but whose description or checksums were
    // not found intact: the set cannot be checked or repaired without them.
    std::vector<Id16> undescribedFiles;
    std::map<uint32_t, RecoverySliceLocation> recoverySlices;  // by exponent
    std::string creator;

    uint64_t SliceCount(size_t file) const;
    uint64_t TotalSlices() const;
};

// Reads the recovery files and returns the set they describe: the set whose
// main packet is found most often (a foreign set's packets are ignored), or
// nothing when no intact main packet is there.
std::optional<RecoverySet> LoadRecoverySet(const std::vector<std::string>& paths);

// Names of recovery files: NAME.par2 and NAME.volFIRST+COUNT.par2, the two
// numbers written with `digits` digits.
std::string IndexFileName(const std::string& baseName);
std::string VolumeFileName(const std::string& baseName, uint32_t first, uint32_t count, int digits);

// The recovery files for baseName in folder (NAME.par2 and NAME.vol*.par2,
// with the case as written), sorted by name.
std::vector<std::string> FindRecoveryFiles(const std::string& folder, const std::string& baseName);

}  // namespace zendril::par2
