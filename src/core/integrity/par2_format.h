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

#include "core/integrity/par2_field.h"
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
    bool operator==(const SliceChecksum&) const = default;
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

// What the recovery files may cost. Recovery files are evidence anyone can
// leave beside a set, so what they claim bounds nothing: the caller bounds
// them by what the set really is.
struct LoadLimits {
    // A main packet with larger slices is not believed (the caller passes
    // the largest part's size: no slice of the set is larger). Recovery
    // slices longer than this are not read either.
    uint64_t maxSliceSize = UINT64_MAX;
    // A main packet naming more files is not believed (the set's part
    // count).
    uint64_t maxFiles = kMaxInputSlices;
    // Of each recovery file only this many bytes from its start are read
    // (the caller's bound from the set's real size).
    uint64_t maxBytesPerFile = UINT64_MAX;
    // Packet contents the first reading may hold at once, while no main
    // packet may yet have told which of them matter. Beyond this the files
    // are read again, keeping only what the sets found need.
    uint64_t maxHeldBytes = uint64_t{64} << 20;
    // May be empty; looked at between reads. When it says stop, the reading
    // ends.
    std::function<bool()> stop;
};

// One packet as the reader hands it on, after its length and MD5 checked.
struct Packet {
    PacketType type = PacketType::Other;
    Id16 setId{};
    uint64_t offset = 0;        // of the header in the file
    uint64_t length = 0;        // header included
    std::vector<uint8_t> body;  // recovery slices: only the exponent (too large to hold)
};

enum class ScanEnd {
    Read,        // as far as the limits let it
    Unreadable,  // could not be opened, is no regular file, or a read failed
    Stopped,     // limits.stop said stop
};

// Reads every packet of the file at path whose length and MD5 are right, in
// file order, and hands it to visit. A damaged, cut-short or unknown stretch
// is passed over and the search goes on at the next packet start, so one bad
// packet costs only itself. Memory stays small whatever a length claims, and
// the bytes checksummed stay within about twice the bytes read, however
// packet starts are packed: a candidate longer than its type can be (a main
// packet naming more than limits.maxFiles files, a recovery slice longer
// than limits.maxSliceSize, a name longer than kMaxNameBytes) is not read.
// The file is opened without waiting (a fifo put in its place is not read)
// and only its first limits.maxBytesPerFile bytes are looked at. Packets
// visited before a stop or a failed read stay visited.
ScanEnd ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit,
                    const LoadLimits& limits);
// Without limits; false when the file cannot be opened or read.
bool ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit);

// A recovery set found in a number of recovery files, everything in it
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
    // How many of the recovery files (distinct files, not names or copies
    // of a packet) hold the set's main packet.
    size_t filesWithMain = 0;

    uint64_t SliceCount(size_t file) const;
    uint64_t TotalSlices() const;
};

struct LoadedSets {
    // Every set whose main packet was found intact and believed, most
    // filesWithMain first (ties in the order first seen). How often a set
    // appears decides nothing: anyone can add files; the caller picks the
    // set that agrees with the parts.
    std::vector<RecoverySet> sets;
    // Files not read: could not be opened, no regular file once opened, or
    // a read failed (what was read before is used).
    std::vector<std::string> skipped;
    bool stopped = false;  // limits.stop ended the loading; sets is then empty
    // The most bytes of packet contents held at once while loading.
    uint64_t heldBytes = 0;
};

// Reads the recovery files and assembles every set they describe; a foreign
// set's packets never mix into another's. A file reached under two names
// counts once, identical packets count once. Time grows with the bytes the
// limits let be read, memory with the sets found.
LoadedSets LoadRecoverySets(const std::vector<std::string>& paths, const LoadLimits& limits = {});

// The first of LoadRecoverySets: the set the most recovery files hold, or
// nothing when there is none (or the loading was stopped).
std::optional<RecoverySet> LoadRecoverySet(const std::vector<std::string>& paths,
                                           const LoadLimits& limits = {});

// Names of recovery files: NAME.par2 and NAME.volFIRST+COUNT.par2, the two
// numbers written with `digits` digits.
std::string IndexFileName(const std::string& baseName);
std::string VolumeFileName(const std::string& baseName, uint32_t first, uint32_t count, int digits);

// The recovery files for baseName in folder (NAME.par2 and NAME.vol*.par2,
// with the case as written), sorted by name.
std::vector<std::string> FindRecoveryFiles(const std::string& folder, const std::string& baseName);

}  // namespace zendril::par2
