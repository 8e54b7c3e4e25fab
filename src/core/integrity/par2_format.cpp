#include "core/integrity/par2_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

bool ScanPackets(const std::string& path, const std::function<void(const Packet&)>& visit) {
    FileResult<FileHandle> opened = OpenForReading(path);
    if (!opened)
        return false;
    FileHandle file = std::move(*opened);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    // The search for packet starts reads the file in windows; a packet's
    // body is read only once its header looks whole.
    const size_t windowBytes =
        static_cast<size_t>(std::min<uint64_t>(1 << 20, std::max<uint64_t>(fileSize, 64)));
    std::vector<uint8_t> window(windowBytes);
    std::vector<uint8_t> chunk;
    uint64_t position = 0;
    while (position + kHeaderBytes <= fileSize) {
        const ssize_t got = ReadAt(file.Get(), window.data(), windowBytes, position);
        if (got < 0)
            return false;
        const auto windowEnd = window.begin() + got;
        const auto found = std::search(window.begin(), windowEnd, kMagic.begin(), kMagic.end());
        if (found == windowEnd) {
            // Keep the last bytes: a magic may straddle the window's end.
            if (static_cast<size_t>(got) < windowBytes)
                break;
            position += static_cast<uint64_t>(got) - (kMagic.size() - 1);
            continue;
        }
        const uint64_t start = position + static_cast<uint64_t>(found - window.begin());
        std::array<uint8_t, kHeaderBytes> header{};
        if (start + kHeaderBytes > fileSize || ReadAt(file.Get(), header.data(), kHeaderBytes,
                                                      start) != static_cast<ssize_t>(kHeaderBytes))
            break;
        const uint64_t length = Get64(header.data() + 8);
        position = start + 1;  // unless the packet checks out
        if (length < kHeaderBytes || length % 4 != 0 || length > fileSize - start)
            continue;
        Packet packet;
        packet.type = TypeOf(header.data() + 48);
        packet.setId = GetBytes<16>(header.data() + 32);
        packet.offset = start;
        packet.length = length;
        const Md5Digest expected = GetBytes<16>(header.data() + 16);
        Md5 md5;
        md5.Update(header.data() + 32, 32);
        const bool keepBody =
            packet.type != PacketType::RecoverySlice && length <= kMaxCriticalPacketBytes;
        if (keepBody) {
            packet.body.resize(length - kHeaderBytes);
            if (ReadAt(file.Get(), packet.body.data(), packet.body.size(), start + kHeaderBytes) !=
                static_cast<ssize_t>(packet.body.size()))
                continue;
            md5.Update(packet.body.data(), packet.body.size());
        } else {
            // Checked in pieces: a length cannot make the reader hold more
            // than one window, whatever it claims.
            chunk.resize(windowBytes);
            uint64_t done = kHeaderBytes;
            bool readable = true;
            while (done < length) {
                const size_t piece =
                    static_cast<size_t>(std::min<uint64_t>(windowBytes, length - done));
                if (ReadAt(file.Get(), chunk.data(), piece, start + done) !=
                    static_cast<ssize_t>(piece)) {
                    readable = false;
                    break;
                }
                md5.Update(chunk.data(), piece);
                done += piece;
            }
            if (!readable)
                continue;
        }
        if (md5.Finish() != expected)
            continue;
        position = start + length;
        if (packet.type == PacketType::Other || !keepBody) {
            if (packet.type != PacketType::RecoverySlice)
                continue;
            // A recovery slice's exponent is all of its body the set needs.
            std::array<uint8_t, 4> exponent{};
            if (length < kHeaderBytes + 4 ||
                ReadAt(file.Get(), exponent.data(), 4, start + kHeaderBytes) != 4)
                continue;
            packet.body.assign(exponent.begin(), exponent.end());
        }
        visit(packet);
    }
    return true;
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

std::optional<RecoverySet> LoadRecoverySet(const std::vector<std::string>& paths) {
    // Everything is gathered first and sorted out afterwards, so the order of
    // the files and of the packets in them does not matter.
    struct MainFound {
        uint64_t sliceSize = 0;
        std::vector<Id16> recoveryIds;
        int count = 0;
    };
    std::map<Id16, MainFound> mains;
    std::map<std::pair<Id16, Id16>, FileDescription> descriptions;  // by set, file
    std::multimap<std::pair<Id16, Id16>, std::vector<SliceChecksum>> checksums;
    std::map<Id16, std::string> creators;
    std::vector<std::pair<Id16, std::pair<uint32_t, std::pair<RecoverySliceLocation, uint64_t>>>>
        recoveryFound;

    for (const std::string& path : paths) {
        ScanPackets(path, [&](const Packet& packet) {
            const std::vector<uint8_t>& body = packet.body;
            switch (packet.type) {
                case PacketType::Main: {
                    if (body.size() < 12)
                        return;
                    const uint64_t sliceSize = Get64(body.data());
                    const uint32_t recoveryCount = Get32(body.data() + 8);
                    const size_t idBytes = body.size() - 12;
                    if (sliceSize == 0 || sliceSize % 4 != 0 || idBytes % 16 != 0 ||
                        recoveryCount > idBytes / 16 || recoveryCount > kMaxInputSlices)
                        return;
                    // The set ID is the MD5 of the main packet's body: a main
                    // packet that claims another set is not believed.
                    if (Md5Of(body.data(), body.size()) != packet.setId)
                        return;
                    MainFound& main = mains[packet.setId];
                    main.sliceSize = sliceSize;
                    main.recoveryIds.clear();
                    for (uint32_t i = 0; i < recoveryCount; ++i)
                        main.recoveryIds.push_back(GetBytes<16>(body.data() + 12 + 16 * i));
                    ++main.count;
                    return;
                }
                case PacketType::FileDescription: {
                    if (body.size() < 56)
                        return;
                    FileDescription file;
                    file.fileId = GetBytes<16>(body.data());
                    file.md5 = GetBytes<16>(body.data() + 16);
                    file.md5First16k = GetBytes<16>(body.data() + 32);
                    file.length = Get64(body.data() + 48);
                    size_t nameLength = body.size() - 56;
                    while (nameLength > 0 && body[56 + nameLength - 1] == 0) --nameLength;
                    if (nameLength > kMaxNameBytes)
                        return;
                    file.name.assign(reinterpret_cast<const char*>(body.data() + 56), nameLength);
                    // A description must fit its own ID; the name must stay
                    // inside the set's folder.
                    if (MakeFileId(file.md5First16k, file.length, file.name) != file.fileId ||
                        !SafeName(file.name))
                        return;
                    descriptions.emplace(std::make_pair(packet.setId, file.fileId), file);
                    return;
                }
                case PacketType::SliceChecksums: {
                    if (body.size() < 16 || (body.size() - 16) % 20 != 0)
                        return;
                    std::vector<SliceChecksum> sums((body.size() - 16) / 20);
                    for (size_t i = 0; i < sums.size(); ++i) {
                        sums[i].md5 = GetBytes<16>(body.data() + 16 + 20 * i);
                        sums[i].crc32 = Get32(body.data() + 32 + 20 * i);
                    }
                    checksums.emplace(std::make_pair(packet.setId, GetBytes<16>(body.data())),
                                      std::move(sums));
                    return;
                }
                case PacketType::RecoverySlice: {
                    if (body.size() < 4)
                        return;
                    recoveryFound.push_back(
                        {packet.setId,
                         {Get32(body.data()),
                          {RecoverySliceLocation{path, packet.offset + kHeaderBytes + 4},
                           packet.length - kHeaderBytes - 4}}});
                    return;
                }
                case PacketType::Creator:
                    if (!creators.count(packet.setId) && body.size() <= kMaxNameBytes)
                        creators[packet.setId].assign(body.begin(), body.end());
                    return;
                case PacketType::Other:
                    return;
            }
        });
    }
    if (mains.empty())
        return std::nullopt;
    auto chosen = mains.begin();
    for (auto it = mains.begin(); it != mains.end(); ++it) {
        if (it->second.count > chosen->second.count)
            chosen = it;
    }

    RecoverySet set;
    set.setId = chosen->first;
    set.sliceSize = chosen->second.sliceSize;
    uint64_t totalSlices = 0;
    bool idsInOrder = true;
    for (size_t i = 0; i < chosen->second.recoveryIds.size(); ++i) {
        const Id16& id = chosen->second.recoveryIds[i];
        if (i > 0 && !IdLess(chosen->second.recoveryIds[i - 1], id))
            idsInOrder = false;
        const auto description = descriptions.find({set.setId, id});
        FileDescription file;
        std::vector<SliceChecksum> fileSums;
        bool described = false;
        if (description != descriptions.end()) {
            file = description->second;
            const uint64_t slices =
                file.length / set.sliceSize + (file.length % set.sliceSize != 0 ? 1 : 0);
            // The checksum list must have one entry per slice of the length.
            const auto [from, to] = checksums.equal_range({set.setId, id});
            for (auto sums = from; sums != to && !described; ++sums) {
                if (sums->second.size() == slices && slices <= kMaxInputSlices) {
                    fileSums = sums->second;
                    described = true;
                }
            }
        }
        if (!described) {
            set.undescribedFiles.push_back(id);
            file = FileDescription{};
            file.fileId = id;
            fileSums.clear();
        }
        totalSlices += fileSums.size();
        set.files.push_back(std::move(file));
        set.checksums.push_back(std::move(fileSums));
    }
    // Files out of order or too many slices in all make a set no client can
    // have written; its slices could not be given their coefficients.
    if (!idsInOrder || totalSlices > kMaxInputSlices)
        return std::nullopt;
    for (const auto& [setId, found] : recoveryFound) {
        const auto& [exponent, where] = found;
        if (setId != set.setId || where.second != set.sliceSize || exponent >= kMaxRecoveryExponent)
            continue;
        set.recoverySlices.emplace(exponent, where.first);
    }
    const auto creator = creators.find(set.setId);
    if (creator != creators.end())
        set.creator = creator->second;
    return set;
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
