#include "core/integrity/par2_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/fs/file.h"
#include "core/integrity/par2_field.h"

namespace zendril::par2 {

namespace {

constexpr std::array<uint8_t, 8> kMagic = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};

constexpr std::array<uint8_t, 16> Type(const char (&text)[17]) {
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

const std::array<uint8_t, 16> kMainType = Type("PAR 2.0\0Main\0\0\0\0");
const std::array<uint8_t, 16> kFileDescriptionType = Type("PAR 2.0\0FileDesc");
const std::array<uint8_t, 16> kSliceChecksumType = Type("PAR 2.0\0IFSC\0\0\0\0");
const std::array<uint8_t, 16> kRecoverySliceType = Type("PAR 2.0\0RecvSlic");
const std::array<uint8_t, 16> kCreatorType = Type("PAR 2.0\0Creator\0");
const std::array<uint8_t, 16> kNoType{};

void Put64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
template <size_t N>
void PutBytes(std::vector<uint8_t>& out, const std::array<uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void PadTo4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}
uint64_t Get64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
template <size_t N>
std::array<uint8_t, N> GetBytes(const uint8_t* p) {
    std::array<uint8_t, N> bytes;
    std::memcpy(bytes.data(), p, N);
    return bytes;
}

PacketType TypeOf(const uint8_t* p) {
    for (PacketType type :
         {PacketType::Main, PacketType::FileDescription, PacketType::SliceChecksums,
          PacketType::RecoverySlice, PacketType::Creator}) {
        if (std::memcmp(p, TypeBytes(type).data(), 16) == 0)
            return type;
    }
    return PacketType::Other;
}

// The bytes read at offset (short only at the end of the file), or -1.
ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
    const FileResult<size_t> got = ReadFullyAt(fd, buffer, count, static_cast<int64_t>(offset));
    return got ? static_cast<ssize_t>(*got) : -1;
}

// A plain name of a file in the set's folder: no folder part, nothing that
// leads out of the folder, no byte a file name cannot hold.
bool SafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

const std::array<uint8_t, 16>& TypeBytes(PacketType type) {
    switch (type) {
        case PacketType::Main:
            return kMainType;
        case PacketType::FileDescription:
            return kFileDescriptionType;
        case PacketType::SliceChecksums:
            return kSliceChecksumType;
        case PacketType::RecoverySlice:
            return kRecoverySliceType;
        case PacketType::Creator:
            return kCreatorType;
        case PacketType::Other:
            break;
    }
    return kNoType;
}

bool IdLess(const Id16& a, const Id16& b) {
    for (int i = 15; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

Id16 MakeFileId(const Md5Digest& md5First16k, uint64_t length, std::string_view name) {
    std::vector<uint8_t> bytes;
    PutBytes(bytes, md5First16k);
    Put64(bytes, length);
    bytes.insert(bytes.end(), name.begin(), name.end());
    return Md5Of(bytes.data(), bytes.size());
}

std::vector<uint8_t> MainBody(uint64_t sliceSize, const std::vector<Id16>& fileIds) {
    std::vector<uint8_t> body;
    Put64(body, sliceSize);
    Put32(body, static_cast<uint32_t>(fileIds.size()));
    for (const Id16& id : fileIds) PutBytes(body, id);
    return body;
}

std::vector<uint8_t> FileDescriptionBody(const FileDescription& file) {
    std::vector<uint8_t> body;
    PutBytes(body, file.fileId);
    PutBytes(body, file.md5);
    PutBytes(body, file.md5First16k);
    Put64(body, file.length);
    body.insert(body.end(), file.name.begin(), file.name.end());
    PadTo4(body);
    return body;
}

std::vector<uint8_t> SliceChecksumBody(const Id16& fileId, const std::vector<SliceChecksum>& sums) {
    std::vector<uint8_t> body;
    PutBytes(body, fileId);
    for (const SliceChecksum& sum : sums) {
        PutBytes(body, sum.md5);
        Put32(body, sum.crc32);
    }
    return body;
}

std::vector<uint8_t> CreatorBody(std::string_view creator) {
    std::vector<uint8_t> body(creator.begin(), creator.end());
    PadTo4(body);
    return body;
}

std::vector<uint8_t> MakePacket(const Id16& setId, PacketType type,
                                const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet;
    packet.reserve(kHeaderBytes + body.size());
    PutBytes(packet, kMagic);
    Put64(packet, kHeaderBytes + body.size());
    packet.resize(32);  // the MD5, filled in below
    PutBytes(packet, setId);
    PutBytes(packet, TypeBytes(type));
    packet.insert(packet.end(), body.begin(), body.end());
    const Md5Digest md5 = Md5Of(packet.data() + 32, packet.size() - 32);
    std::memcpy(packet.data() + 16, md5.data(), md5.size());
    return packet;
}

std::array<uint8_t, kHeaderBytes> RecoverySliceHeader(const Id16& setId, uint64_t sliceSize,
                                                      const Md5Digest& packetMd5) {
    std::vector<uint8_t> header;
    PutBytes(header, kMagic);
    Put64(header, kHeaderBytes + 4 + sliceSize);
    PutBytes(header, packetMd5);
    PutBytes(header, setId);
    PutBytes(header, kRecoverySliceType);
    std::array<uint8_t, kHeaderBytes> bytes;
    std::memcpy(bytes.data(), header.data(), kHeaderBytes);
    return bytes;
}

std::array<uint8_t, 36> RecoverySliceHashPrefix(const Id16& setId, uint32_t exponent) {
    std::vector<uint8_t> prefix;
    PutBytes(prefix, setId);
    PutBytes(prefix, kRecoverySliceType);
    Put32(prefix, exponent);
    std::array<uint8_t, 36> bytes;
    std::memcpy(bytes.data(), prefix.data(), bytes.size());
    return bytes;
}

namespace {

// Whether a packet of this type can be this long, so that it is worth
// reading: a candidate that cannot be believed costs nothing to pass over.
// Unknown packets are never read; the search goes on inside them.
bool LengthFits(PacketType type, uint64_t length, const LoadLimits& limits, bool withSlices) {
    const uint64_t body = length - kHeaderBytes;
    switch (type) {
        case PacketType::Main:
            return body >= 12 && (body - 12) % 16 == 0 &&
                   (body - 12) / 16 <= std::min<uint64_t>(limits.maxFiles, kMaxInputSlices);
        case PacketType::FileDescription:
            return body >= 56 && body - 56 <= kMaxNameBytes + 4;
        case PacketType::SliceChecksums:
            return body >= 16 && (body - 16) % 20 == 0 && (body - 16) / 20 <= kMaxInputSlices;
        case PacketType::Creator:
            return body <= kMaxNameBytes;
        case PacketType::RecoverySlice:
            return withSlices && body > 4 && body - 4 <= limits.maxSliceSize;
        case PacketType::Other:
            break;
    }
    return false;
}

// Reads the packets of an open regular file of fileSize bytes. Without
// withSlices, recovery slices are passed over unchecked (a second reading
// that wants only the small packets).
ScanEnd ScanOpenFile(int fd, uint64_t fileSize, const std::function<void(const Packet&)>& visit,
                     const LoadLimits& limits, bool withSlices) {
    const uint64_t end = std::min(fileSize, limits.maxBytesPerFile);
    // The search for packet starts reads the file in windows; a packet's
    // body is read only once its header looks whole.
    const size_t windowBytes =
        static_cast<size_t>(std::min<uint64_t>(1 << 20, std::max<uint64_t>(end, kHeaderBytes)));
    std::vector<uint8_t> window(windowBytes);
    uint64_t windowStart = 0;
    size_t windowLength = 0;
    std::vector<uint8_t> chunk;
    // Packet starts packed inside each other's claimed lengths would have
    // the same bytes checksummed over and over: each file gets about twice
    // what is read, which a file that is what it says never needs. Past it,
    // candidates are passed over unread; the search itself stays cheap.
    uint64_t hashBudget = end > (UINT64_MAX - 4 * kMaxCriticalPacketBytes) / 2
                              ? UINT64_MAX
                              : 2 * end + 2 * kMaxCriticalPacketBytes;
    // Work since the stop function was last asked: asked every MiB or so.
    uint64_t work = 0;
    auto stopNow = [&](uint64_t bytes) {
        work += bytes;
        if (work < (1 << 20))
            return false;
        work = 0;
        return limits.stop && limits.stop();
    };
    if (limits.stop && limits.stop())
        return ScanEnd::Stopped;

    uint64_t position = 0;
    while (position + kHeaderBytes <= end) {
        if (position < windowStart || position + kHeaderBytes > windowStart + windowLength) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(windowBytes, end - position));
            const ssize_t got = ReadAt(fd, window.data(), want, position);
            if (got < 0)
                return ScanEnd::Unreadable;
            windowStart = position;
            windowLength = static_cast<size_t>(got);
            if (windowLength < kHeaderBytes)
                break;  // the file is shorter than it was
            if (stopNow(windowLength))
                return ScanEnd::Stopped;
        }
        const uint8_t* from = window.data() + (position - windowStart);
        const size_t left = static_cast<size_t>(windowStart + windowLength - position);
        const auto* found =
            static_cast<const uint8_t*>(::memmem(from, left, kMagic.data(), kMagic.size()));
        if (!found) {
            if (windowStart + windowLength >= end)
                break;
            // Keep the last bytes: a magic may straddle the window's end.
            position = windowStart + windowLength - (kMagic.size() - 1);
            continue;
        }
        const uint64_t start = position + static_cast<uint64_t>(found - from);
        if (start + kHeaderBytes > end)
            break;
        if (start + kHeaderBytes > windowStart + windowLength) {
            position = start;  // the window is read again from here
            continue;
        }
        const uint8_t* header = found;
        const uint64_t length = Get64(header + 8);
        position = start + 1;  // unless the packet checks out
        if (length < kHeaderBytes || length % 4 != 0 || length > end - start)
            continue;
        Packet packet;
        packet.type = TypeOf(header + 48);
        if (!LengthFits(packet.type, length, limits, withSlices) || length - 32 > hashBudget)
            continue;
        hashBudget -= length - 32;
        packet.setId = GetBytes<16>(header + 32);
        packet.offset = start;
        packet.length = length;
        const Md5Digest expected = GetBytes<16>(header + 16);
        Md5 md5;
        md5.Update(header + 32, 32);
        if (packet.type != PacketType::RecoverySlice) {
            // At most a few MiB (LengthFits): held whole.
            packet.body.resize(length - kHeaderBytes);
            const uint64_t bodyStart = start + kHeaderBytes;
            const bool inWindow = bodyStart + packet.body.size() <= windowStart + windowLength;
            if (inWindow && !packet.body.empty()) {
                std::memcpy(packet.body.data(), window.data() + (bodyStart - windowStart),
                            packet.body.size());
            } else if (!inWindow && ReadAt(fd, packet.body.data(), packet.body.size(), bodyStart) !=
                                        static_cast<ssize_t>(packet.body.size())) {
                continue;
            }
            md5.Update(packet.body.data(), packet.body.size());
            if (stopNow(packet.body.size()))
                return ScanEnd::Stopped;
        } else {
            // Checked in pieces: a length cannot make the reader hold more
            // than one window, whatever it claims.
            chunk.resize(windowBytes);
            uint64_t done = kHeaderBytes;
            bool readable = true;
            while (done < length) {
                const size_t piece =
                    static_cast<size_t>(std::min<uint64_t>(windowBytes, length - done));
                if (ReadAt(fd, chunk.data(), piece, start + done) != static_cast<ssize_t>(piece)) {
                    readable = false;
                    break;
                }
                md5.Update(chunk.data(), piece);
                done += piece;
                if (stopNow(piece))
                    return ScanEnd::Stopped;
            }
            if (!readable)
                continue;
        }
        if (md5.Finish() != expected)
            continue;
        position = start + length;
        if (packet.type == PacketType::RecoverySlice) {
            // A recovery slice's exponent is all of its body the set needs.
            std::array<uint8_t, 4> exponent{};
            if (ReadAt(fd, exponent.data(), 4, start + kHeaderBytes) != 4)
                continue;
            packet.body.assign(exponent.begin(), exponent.end());
        }
        visit(packet);
    }
    return ScanEnd::Read;
}

}  // namespace

ScanEnd ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit,
                    const LoadLimits& limits) {
    // Never waits in open(): a fifo swapped in after a look at the name is
    // refused on what was opened.
    FileResult<FileHandle> opened = OpenRegularForReading(path);
    if (!opened)
        return ScanEnd::Unreadable;
    struct stat info {};
    if (::fstat(opened->Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ScanEnd::Unreadable;
    return ScanOpenFile(opened->Get(), static_cast<uint64_t>(info.st_size), visit, limits, true);
}

bool ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit) {
    return ScanPackets(path, visit, LoadLimits{}) != ScanEnd::Unreadable;
}

uint64_t RecoverySet::SliceCount(size_t file) const {
    const uint64_t length = files[file].length;
    return length / sliceSize + (length % sliceSize != 0 ? 1 : 0);
}

uint64_t RecoverySet::TotalSlices() const {
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) total += SliceCount(i);
    return total;
}

namespace {

// What a reading of the recovery files keeps; see LoadRecoverySets.
enum class Gather {
    Everything,  // the first reading, while it holds little enough
    MainsOnly,   // the first reading, once it held too much
    Described,   // descriptions, creators and recovery slices of the sets found
    Checksums,   // slice checksums of the files described
};

// Main packets of at most this many sets are taken from one file: a file
// written for a set holds that set's alone, and a file holding thousands
// must not make the loading hold thousands of sets.
constexpr size_t kMaxSetsPerFile = 4;
// About what a map entry costs beyond its contents, for the count of bytes
// held.
constexpr uint64_t kEntryBytes = 64;

using FileKey = std::pair<Id16, Id16>;  // set, file

struct MainFound {
    uint64_t sliceSize = 0;
    std::vector<Id16> ids;  // the files of the set, in set order
    size_t files = 0;       // distinct files holding it
    size_t lastFile = SIZE_MAX;
    size_t order = 0;  // the how-manieth set seen
};

// Slice checksum lists found for one file of one set. Of several, the first
// with one entry per slice of the file's length is taken; so only the first
// list of each length can ever be, and no other is kept.
struct ChecksumLists {
    std::map<size_t, std::vector<SliceChecksum>> byCount;
    bool decided = false;  // holds the one taken, nothing else comes in
};

struct SliceFound {
    size_t file = 0;  // index into the paths
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;
};

uint64_t SlicesOf(uint64_t length, uint64_t sliceSize) {
    return length / sliceSize + (length % sliceSize != 0 ? 1 : 0);
}

// Sorts the packets of every file read into the sets they belong to. What
// can already be told useless when it comes (another copy of what is held,
// a file the set's main packet does not name, a list of the wrong length)
// is not kept; the rest is counted in heldBytes.
class Gatherer {
  public:
    explicit Gatherer(const LoadLimits& limits) : limits_(limits) {}

    void SetMode(Gather mode) { mode_ = mode; }
    bool Overflowed() const { return overflowed_; }
    uint64_t PeakBytes() const { return peak_; }

    void StartFile(size_t file) {
        file_ = file;
        fileSets_.clear();
    }

    void Take(const Packet& packet) {
        switch (packet.type) {
            case PacketType::Main:
                TakeMain(packet);
                break;
            case PacketType::FileDescription:
                TakeDescription(packet);
                break;
            case PacketType::SliceChecksums:
                TakeChecksums(packet);
                break;
            case PacketType::RecoverySlice:
                TakeRecoverySlice(packet);
                break;
            case PacketType::Creator:
                TakeCreator(packet);
                break;
            case PacketType::Other:
                break;
        }
        if (mode_ == Gather::Everything && held_ > limits_.maxHeldBytes) {
            // Held for sets that may not even be there: dropped, and taken
            // again by readings that know the sets (main packets are few
            // and small, and kept).
            descriptions_.clear();
            checksums_.clear();
            slices_.clear();
            creators_.clear();
            held_ = mainBytes_;
            mode_ = Gather::MainsOnly;
            overflowed_ = true;
        }
    }

    std::vector<RecoverySet> Assemble(const std::vector<std::string>& paths);

  private:
    void Hold(uint64_t bytes) {
        held_ += bytes;
        peak_ = std::max(peak_, held_);
    }
    // The set's main packet when it was seen (then final: its set ID is
    // its MD5).
    const MainFound* MainOf(const Id16& setId) const {
        const auto main = mains_.find(setId);
        return main == mains_.end() ? nullptr : &main->second;
    }
    static bool Names(const MainFound& main, const Id16& fileId) {
        return std::binary_search(main.ids.begin(), main.ids.end(), fileId, IdLess);
    }

    void TakeMain(const Packet& packet);
    void TakeDescription(const Packet& packet);
    void TakeChecksums(const Packet& packet);
    void TakeRecoverySlice(const Packet& packet);
    void TakeCreator(const Packet& packet);

    const LoadLimits& limits_;
    Gather mode_ = Gather::Everything;
    bool overflowed_ = false;
    size_t file_ = 0;
    std::vector<Id16> fileSets_;  // sets whose main packet the current file holds
    uint64_t held_ = 0;
    uint64_t mainBytes_ = 0;
    uint64_t peak_ = 0;
    std::map<Id16, MainFound> mains_;
    std::map<FileKey, FileDescription> descriptions_;
    std::map<FileKey, ChecksumLists> checksums_;
    std::map<std::pair<Id16, uint32_t>, std::vector<SliceFound>> slices_;  // by set, exponent
    std::map<Id16, std::string> creators_;
};

void Gatherer::TakeMain(const Packet& packet) {
    if (mode_ != Gather::Everything && mode_ != Gather::MainsOnly)
        return;
    const std::vector<uint8_t>& body = packet.body;
    if (body.size() < 12)
        return;
    const uint64_t sliceSize = Get64(body.data());
    const uint32_t recoveryCount = Get32(body.data() + 8);
    const size_t idBytes = body.size() - 12;
    if (sliceSize == 0 || sliceSize % 4 != 0 || sliceSize > limits_.maxSliceSize ||
        idBytes % 16 != 0 || idBytes / 16 > limits_.maxFiles || recoveryCount > idBytes / 16 ||
        recoveryCount > kMaxInputSlices)
        return;
    // The set ID is the MD5 of the main packet's body: a main packet that
    // claims another set is not believed.
    if (Md5Of(body.data(), body.size()) != packet.setId)
        return;
    std::vector<Id16> ids;
    for (uint32_t i = 0; i < recoveryCount; ++i) {
        ids.push_back(GetBytes<16>(body.data() + 12 + 16 * i));
        // Files out of order make a set no client can have written; its
        // slices could not be given their coefficients.
        if (i > 0 && !IdLess(ids[i - 1], ids[i]))
            return;
    }
    if (std::find(fileSets_.begin(), fileSets_.end(), packet.setId) == fileSets_.end()) {
        if (fileSets_.size() >= kMaxSetsPerFile)
            return;
        fileSets_.push_back(packet.setId);
    }
    auto [main, added] = mains_.try_emplace(packet.setId);
    if (added) {
        main->second.sliceSize = sliceSize;
        main->second.ids = std::move(ids);
        main->second.order = mains_.size() - 1;
        const uint64_t bytes = kEntryBytes + 16 * uint64_t{recoveryCount};
        mainBytes_ += bytes;
        Hold(bytes);
    }
    // A main packet repeated in one file, or one file read under two names,
    // counts once.
    if (main->second.lastFile != file_) {
        main->second.lastFile = file_;
        ++main->second.files;
    }
}

void Gatherer::TakeDescription(const Packet& packet) {
    if (mode_ != Gather::Everything && mode_ != Gather::Described)
        return;
    const std::vector<uint8_t>& body = packet.body;
    if (body.size() < 56)
        return;
    FileDescription file;
    file.fileId = GetBytes<16>(body.data());
    const FileKey key{packet.setId, file.fileId};
    if (descriptions_.count(key))
        return;  // the first one stands
    const MainFound* main = MainOf(packet.setId);
    if (main ? !Names(*main, file.fileId) : mode_ != Gather::Everything)
        return;
    file.md5 = GetBytes<16>(body.data() + 16);
    file.md5First16k = GetBytes<16>(body.data() + 32);
    file.length = Get64(body.data() + 48);
    size_t nameLength = body.size() - 56;
    while (nameLength > 0 && body[56 + nameLength - 1] == 0) --nameLength;
    if (nameLength > kMaxNameBytes)
        return;
    file.name.assign(reinterpret_cast<const char*>(body.data() + 56), nameLength);
    // A description must fit its own ID; the name must stay inside the
    // set's folder.
    if (MakeFileId(file.md5First16k, file.length, file.name) != file.fileId || !SafeName(file.name))
        return;
    Hold(kEntryBytes + sizeof(FileDescription) + file.name.size());
    descriptions_.emplace(key, std::move(file));
}

void Gatherer::TakeChecksums(const Packet& packet) {
    if (mode_ != Gather::Everything && mode_ != Gather::Checksums)
        return;
    const std::vector<uint8_t>& body = packet.body;
    if (body.size() < 16 || (body.size() - 16) % 20 != 0)
        return;
    const size_t count = (body.size() - 16) / 20;
    const FileKey key{packet.setId, GetBytes<16>(body.data())};
    const MainFound* main = MainOf(packet.setId);
    if (main && !Names(*main, key.second))
        return;
    auto lists = checksums_.find(key);
    if (lists != checksums_.end() &&
        (lists->second.decided || lists->second.byCount.count(count) != 0))
        return;  // a copy, or a list that can no longer be taken
    // With the set's slice size and the file's length known, the one list
    // that can be taken is known.
    const auto description = descriptions_.find(key);
    const bool decidable = main && description != descriptions_.end();
    if (decidable && count != SlicesOf(description->second.length, main->sliceSize))
        return;
    if (!decidable && mode_ != Gather::Everything)
        return;
    std::vector<SliceChecksum> sums(count);
    for (size_t i = 0; i < count; ++i) {
        sums[i].md5 = GetBytes<16>(body.data() + 16 + 20 * i);
        sums[i].crc32 = Get32(body.data() + 32 + 20 * i);
    }
    if (lists == checksums_.end()) {
        lists = checksums_.emplace(key, ChecksumLists{}).first;
        Hold(kEntryBytes);
    }
    if (decidable) {
        for (const auto& [other, list] : lists->second.byCount) held_ -= kEntryBytes + 20 * other;
        lists->second.byCount.clear();
        lists->second.decided = true;
    }
    Hold(kEntryBytes + 20 * uint64_t{count});
    lists->second.byCount.emplace(count, std::move(sums));
}

void Gatherer::TakeRecoverySlice(const Packet& packet) {
    if (mode_ != Gather::Everything && mode_ != Gather::Described)
        return;
    if (packet.body.size() < 4 || packet.length < kHeaderBytes + 4)
        return;
    const uint32_t exponent = Get32(packet.body.data());
    const uint64_t dataLength = packet.length - kHeaderBytes - 4;
    if (exponent >= kMaxRecoveryExponent)
        return;
    const MainFound* main = MainOf(packet.setId);
    if (main ? dataLength != main->sliceSize : mode_ != Gather::Everything)
        return;
    // One slice per exponent: the first of the set's slice size (before
    // the main packet is seen that size is not known; one of each length).
    std::vector<SliceFound>& found = slices_[{packet.setId, exponent}];
    if (found.empty())
        Hold(kEntryBytes);
    for (const SliceFound& slice : found) {
        if (slice.dataLength == dataLength)
            return;
    }
    found.push_back({file_, packet.offset + kHeaderBytes + 4, dataLength});
    Hold(sizeof(SliceFound));
}

void Gatherer::TakeCreator(const Packet& packet) {
    if (mode_ != Gather::Everything && mode_ != Gather::Described)
        return;
    if (creators_.count(packet.setId) || packet.body.size() > kMaxNameBytes)
        return;
    if (!MainOf(packet.setId) && mode_ != Gather::Everything)
        return;
    Hold(kEntryBytes + packet.body.size());
    creators_[packet.setId].assign(packet.body.begin(), packet.body.end());
}

std::vector<RecoverySet> Gatherer::Assemble(const std::vector<std::string>& paths) {
    std::vector<const std::pair<const Id16, MainFound>*> order(mains_.size());
    for (const auto& main : mains_) order[main.second.order] = &main;
    std::vector<RecoverySet> sets;
    for (const auto* entry : order) {
        const MainFound& main = entry->second;
        RecoverySet set;
        set.setId = entry->first;
        set.sliceSize = main.sliceSize;
        set.filesWithMain = main.files;
        uint64_t totalSlices = 0;
        for (const Id16& id : main.ids) {
            const FileKey key{set.setId, id};
            const auto description = descriptions_.find(key);
            const auto lists = checksums_.find(key);
            FileDescription file;
            file.fileId = id;
            std::vector<SliceChecksum> sums;
            bool described = false;
            if (description != descriptions_.end() && lists != checksums_.end()) {
                // The checksum list must have one entry per slice of the
                // length.
                const auto list = lists->second.byCount.find(
                    SlicesOf(description->second.length, main.sliceSize));
                if (list != lists->second.byCount.end()) {
                    file = std::move(description->second);
                    sums = std::move(list->second);
                    described = true;
                }
            }
            if (!described)
                set.undescribedFiles.push_back(id);
            totalSlices += sums.size();
            set.files.push_back(std::move(file));
            set.checksums.push_back(std::move(sums));
        }
        // Too many slices in all make a set no client can have written.
        if (totalSlices > kMaxInputSlices)
            continue;
        for (auto slice = slices_.lower_bound({set.setId, 0});
             slice != slices_.end() && slice->first.first == set.setId; ++slice) {
            for (const SliceFound& found : slice->second) {
                if (found.dataLength == set.sliceSize) {
                    set.recoverySlices.emplace(
                        slice->first.second,
                        RecoverySliceLocation{paths[found.file], found.dataOffset});
                    break;
                }
            }
        }
        const auto creator = creators_.find(set.setId);
        if (creator != creators_.end())
            set.creator = creator->second;
        sets.push_back(std::move(set));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const RecoverySet& a, const RecoverySet& b) {
        return a.filesWithMain > b.filesWithMain;
    });
    return sets;
}

}  // namespace

LoadedSets LoadRecoverySets(const std::vector<std::string>& paths, const LoadLimits& limits) {
    // Everything is gathered first and sorted out afterwards, so the order of
    // the files and of the packets in them does not matter. When the first
    // reading holds too much for sets not yet known, two more follow with
    // all main packets known: one for what the sets' files are and where
    // their recovery slices lie, one (of the small packets only) for the
    // checksums of the files now described.
    LoadedSets loaded;
    Gatherer gatherer(limits);
    struct Identity {
        bool read = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<Identity> identities(paths.size());
    // False when stopped.
    auto readAll = [&](bool first, bool withSlices) {
        std::set<std::pair<dev_t, ino_t>> seen;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!first && !identities[i].read)
                continue;
            if (limits.stop && limits.stop())
                return false;
            // Never waits in open(): a fifo swapped in after a look at the
            // name is refused on what was opened.
            FileResult<FileHandle> opened = OpenRegularForReading(paths[i]);
            struct stat info {};
            if (!opened || ::fstat(opened->Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
                if (first)
                    loaded.skipped.push_back(paths[i]);
                continue;
            }
            if (!first &&
                (info.st_dev != identities[i].device || info.st_ino != identities[i].inode))
                continue;  // another file now: what its first reading found stands
            // One file under two names (a link) is read, and counts, once.
            if (!seen.insert({info.st_dev, info.st_ino}).second)
                continue;
            identities[i] = {true, info.st_dev, info.st_ino};
            gatherer.StartFile(i);
            const ScanEnd end = ScanOpenFile(
                opened->Get(), static_cast<uint64_t>(info.st_size),
                [&](const Packet& packet) { gatherer.Take(packet); }, limits, withSlices);
            if (end == ScanEnd::Stopped)
                return false;
            if (end == ScanEnd::Unreadable && first)
                loaded.skipped.push_back(paths[i]);
        }
        return true;
    };
    bool going = readAll(true, true);
    if (going && gatherer.Overflowed()) {
        gatherer.SetMode(Gather::Described);
        going = readAll(false, true);
        gatherer.SetMode(Gather::Checksums);
        going = going && readAll(false, false);
    }
    loaded.heldBytes = gatherer.PeakBytes();
    if (!going) {
        loaded.stopped = true;
        return loaded;
    }
    loaded.sets = gatherer.Assemble(paths);
    return loaded;
}

std::optional<RecoverySet> LoadRecoverySet(const std::vector<std::string>& paths,
                                           const LoadLimits& limits) {
    LoadedSets loaded = LoadRecoverySets(paths, limits);
    if (loaded.stopped || loaded.sets.empty())
        return std::nullopt;
    return std::move(loaded.sets.front());
}

std::string IndexFileName(const std::string& baseName) {
    return baseName + ".par2";
}

std::string VolumeFileName(const std::string& baseName, uint32_t first, uint32_t count,
                           int digits) {
    std::string a = std::to_string(first);
    std::string b = std::to_string(count);
    while (static_cast<int>(a.size()) < digits) a.insert(0, "0");
    while (static_cast<int>(b.size()) < digits) b.insert(0, "0");
    return baseName + ".vol" + a + "+" + b + ".par2";
}

std::vector<std::string> FindRecoveryFiles(const std::string& folder, const std::string& baseName) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    const std::string index = IndexFileName(baseName);
    const std::string volume = baseName + ".vol";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool isVolume = name.size() > volume.size() + 5 &&
                              name.compare(0, volume.size(), volume) == 0 &&
                              name.compare(name.size() - 5, 5, ".par2") == 0;
        if (name == index || isVolume) {
            const std::string path = folder + "/" + name;
            if (KindOf(path) == FileKind::Regular)
                found.push_back(path);
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace zendril::par2
