// The pieces under the recovery files: the field, the checksums, the packet
// layout, the plan of slice size and counts, and the reading of recovery
// files anyone may have left beside a set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <set>

#include "core/fs/file.h"
#include "core/integrity/par2_codec.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_hash.h"
#include "core/integrity/par2_scan.h"
#include "test_files.h"

namespace zendril::par2 {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST(Par2Field, IsTheFieldOfTheGenerator0x1100B) {
    EXPECT_EQ(GfMultiply(0x8000, 2), 0x100B);
    EXPECT_EQ(GfMultiply(0, 0x1234), 0);
    EXPECT_EQ(GfPower(2, 16), 0x100B);
    EXPECT_EQ(GfPower(2, 65535), 1);
    for (uint16_t a : {1, 2, 3, 0x100B, 0xFFFF}) {
        EXPECT_EQ(GfMultiply(GfDivide(1, a), a), 1) << a;
        EXPECT_EQ(GfDivide(GfMultiply(a, 0x4321), a), 0x4321) << a;
    }
}

TEST(Par2Field, InputBasesSkipExponentsSharingAFactorWith65535) {
    // 2^1, 2^2, 2^4, 2^7, 2^8, 2^11: 3, 5, 6, 9, 10 are passed over.
    EXPECT_EQ(InputSliceBase(0), 2);
    EXPECT_EQ(InputSliceBase(1), 4);
    EXPECT_EQ(InputSliceBase(2), 16);
    EXPECT_EQ(InputSliceBase(3), 128);
    EXPECT_EQ(InputSliceBase(4), 256);
    EXPECT_EQ(InputSliceBase(5), GfPower(2, 11));
    EXPECT_EQ(InputSliceBase(kMaxInputSlices - 1), GfPower(2, 65534));
}

TEST(Par2Field, RegionMultiplyWorksOnLittleEndianWords) {
    alignas(64) uint8_t src[64] = {0x00, 0x80, 0x01, 0x00};  // words 0x8000, 0x0001
    alignas(64) uint8_t dst[64] = {0x01, 0x00, 0x00, 0x00};
    GfMultiplyRegion(src, dst, 2, sizeof src, true);
    EXPECT_EQ(dst[0] | dst[1] << 8, 0x100B ^ 1);
    EXPECT_EQ(dst[2] | dst[3] << 8, 2);
}

TEST(Par2Field, InvertsAndFindsSingularMatrices) {
    std::mt19937 random(7);
    for (size_t n : {1, 2, 5, 17}) {
        GfMatrix m;
        m.size = n;
        for (size_t i = 0; i < n * n; ++i) m.cells.push_back(static_cast<uint16_t>(random()));
        const auto inverse = Invert(m);
        ASSERT_TRUE(inverse) << n;
        for (size_t r = 0; r < n; ++r) {
            for (size_t c = 0; c < n; ++c) {
                uint16_t sum = 0;
                for (size_t k = 0; k < n; ++k) sum ^= GfMultiply(m.At(r, k), inverse->At(k, c));
                EXPECT_EQ(sum, r == c ? 1 : 0);
            }
        }
    }
    GfMatrix singular{2, {3, 5, GfMultiply(3, 7), GfMultiply(5, 7)}};
    EXPECT_FALSE(Invert(singular));
    // The second row is the first times 7: passed over for the third.
    const std::vector<uint16_t> rows = {3, 5, GfMultiply(3, 7), GfMultiply(5, 7), 1, 0};
    EXPECT_EQ(IndependentRows(rows, 3, 2), (std::vector<size_t>{0, 2}));
}

TEST(Par2Field, PowersAndShortRegionsAgreeWithPlainMultiplication) {
    for (uint16_t base : {0, 1, 2, 3, 0x100B, 0xFFFF}) {
        uint16_t power = 1;
        for (uint32_t exponent = 0; exponent < 70000; ++exponent) {
            ASSERT_EQ(GfPower(base, exponent), power) << base << "^" << exponent;
            power = GfMultiply(power, base);
        }
    }
    // Regions below the library's size go word by word; both ways agree.
    std::mt19937 random(11);
    for (size_t size : {2, 6, 62, 64, 130}) {
        for (bool add : {false, true}) {
            alignas(64) uint8_t src[160];
            alignas(64) uint8_t dst[160];
            for (size_t i = 0; i < sizeof src; ++i) {
                src[i] = static_cast<uint8_t>(random());
                dst[i] = static_cast<uint8_t>(random());
            }
            uint8_t expected[160];
            std::copy(dst, dst + sizeof dst, expected);
            for (size_t at = 0; at < size; at += 2) {
                uint16_t word =
                    GfMultiply(static_cast<uint16_t>(src[at] | src[at + 1] << 8), 0x1234);
                if (add)
                    word ^= static_cast<uint16_t>(dst[at] | dst[at + 1] << 8);
                expected[at] = static_cast<uint8_t>(word);
                expected[at + 1] = static_cast<uint8_t>(word >> 8);
            }
            GfMultiplyRegion(src, dst, 0x1234, size, add);
            EXPECT_TRUE(std::equal(dst, dst + sizeof dst, expected)) << size << " " << add;
        }
    }
}

// Rows offered to an IndependentRowSet, and the system of the kept ones
// solved on data against the matrix product.
struct RowSetCase {
    const char* name;
    size_t columns;
    // Rows offered in order; empty: random rows, every third one a sum of
    // multiples of the two before it.
    std::vector<std::vector<uint16_t>> rows;
    std::vector<bool> kept;  // when rows are given
};

const RowSetCase kRowSetCases[] = {
    {"Small", 5, {}, {}},
    // Rows long enough for the vector code.
    {"LongRows", 150, {}, {}},
    // The second row's pivot lies before the first's: its multipliers lie
    // among the columns it reduces, which must not reach later rows.
    {"PivotsOutOfOrder",
     4,
     {{0, 1, 2, 3},
      {5, 7, 1, 1},
      {0, 3, 6, 5},  // 3 times the first
      {9, 8, 7, 6},
      {1, 1, 1, 4},
      {2, 0, 0, 0}},
     {true, true, false, true, true}},
};

class Par2RowSet : public ::testing::TestWithParam<RowSetCase> {};

TEST_P(Par2RowSet, KeepsIndependentRowsAndSolvesTheirSystem) {
    const RowSetCase& c = GetParam();
    const size_t n = c.columns;
    std::mt19937 random(static_cast<uint32_t>(n));
    std::vector<std::vector<uint16_t>> rows = c.rows;
    if (rows.empty()) {
        while (rows.size() < 2 * n) {
            std::vector<uint16_t> row(n);
            if (rows.size() % 3 == 2) {
                const uint16_t a = static_cast<uint16_t>(random() | 1);
                const uint16_t b = static_cast<uint16_t>(random() | 1);
                for (size_t k = 0; k < n; ++k)
                    row[k] = GfMultiply(a, rows[rows.size() - 1][k]) ^
                             GfMultiply(b, rows[rows.size() - 2][k]);
            } else {
                for (auto& cell : row) cell = static_cast<uint16_t>(random());
            }
            rows.push_back(row);
        }
    }
    IndependentRowSet set(n);
    std::vector<size_t> kept;
    for (size_t r = 0; r < rows.size() && !set.Full(); ++r) {
        const IndependentRowSet::Offer offer = set.Add(rows[r].data(), {});
        ASSERT_NE(offer, IndependentRowSet::Offer::Stopped);
        if (!c.kept.empty()) {
            EXPECT_EQ(offer == IndependentRowSet::Offer::Kept, c.kept[r]) << "row " << r;
        }
        if (c.rows.empty() && r % 3 == 2) {
            EXPECT_EQ(offer, IndependentRowSet::Offer::Dependent) << "row " << r;
        }
        if (offer == IndependentRowSet::Offer::Kept)
            kept.push_back(r);
    }
    ASSERT_TRUE(set.Full());

    // Unknowns of `words` words each; data[t] = Scale(t) * (kept row t . x).
    for (size_t words : {3, 128}) {
        const size_t size = 2 * words;
        std::vector<std::vector<uint16_t>> x(n, std::vector<uint16_t>(words));
        for (auto& unknown : x)
            for (auto& word : unknown) word = static_cast<uint16_t>(random());
        std::vector<std::vector<uint8_t>> data(n, std::vector<uint8_t>(size + 64));
        std::vector<uint8_t*> pointers;
        for (size_t t = 0; t < n; ++t) {
            // Aligned alike, as the codec's buffers are.
            uint8_t* at = data[t].data();
            at += (64 - reinterpret_cast<uintptr_t>(at) % 64) % 64;
            pointers.push_back(at);
            for (size_t w = 0; w < words; ++w) {
                uint16_t sum = 0;
                for (size_t k = 0; k < n; ++k) sum ^= GfMultiply(rows[kept[t]][k], x[k][w]);
                sum = GfMultiply(set.Scale(t), sum);
                at[2 * w] = static_cast<uint8_t>(sum);
                at[2 * w + 1] = static_cast<uint8_t>(sum >> 8);
            }
        }
        // In two parts, as the two threads take them.
        const size_t half = size >= 128 ? size / 2 / 64 * 64 : size;
        ASSERT_TRUE(set.Solve(pointers.data(), 0, half, {}));
        ASSERT_TRUE(set.Solve(pointers.data(), half, size, {}));
        std::set<size_t> unknowns;
        for (size_t t = 0; t < n; ++t) {
            const size_t k = set.Unknown(t);
            unknowns.insert(k);
            for (size_t w = 0; w < words; ++w) {
                ASSERT_EQ(pointers[t][2 * w] | pointers[t][2 * w + 1] << 8, x[k][w])
                    << "unknown " << k << " word " << w << " of " << words;
            }
        }
        EXPECT_EQ(unknowns.size(), n);
    }
    // The kept rows are those IndependentRows finds.
    std::vector<uint16_t> cells;
    for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
    const std::vector<size_t> independent = IndependentRows(cells, rows.size(), n);
    EXPECT_EQ(independent, kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, Par2RowSet, ::testing::ValuesIn(kRowSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Par2RowSet, LargeWorkStopsWhenToldWithinAShare) {
    // 1200 columns: a row's reduction alone is over a million cells late on.
    constexpr size_t n = 1200;
    std::mt19937 random(5);
    IndependentRowSet set(n);
    std::vector<uint16_t> row(n);
    size_t reports = 0;
    uint64_t reported = 0;
    const MatrixProgress stopAtThird = [&](uint64_t cells) {
        reported += cells;
        return ++reports < 3;
    };
    IndependentRowSet::Offer offer = IndependentRowSet::Offer::Kept;
    size_t offered = 0;
    while (offer == IndependentRowSet::Offer::Kept) {
        for (auto& cell : row) cell = static_cast<uint16_t>(random());
        offer = set.Add(row.data(), stopAtThird);
        ++offered;
    }
    EXPECT_EQ(offer, IndependentRowSet::Offer::Stopped);
    EXPECT_EQ(reports, 3u);
    EXPECT_FALSE(set.Full());
    // Each report came after about a million cells, not after the whole work.
    EXPECT_GE(reported, uint64_t{3} << 20);
    EXPECT_LT(reported, uint64_t{4} << 20);
    EXPECT_LT(offered, n);

    // Solving on data stops alike: 64 rows on 4 KiB each are 8 million cells.
    IndependentRowSet small(64);
    std::vector<uint16_t> cells(64);
    while (!small.Full()) {
        for (auto& cell : cells) cell = static_cast<uint16_t>(random());
        ASSERT_NE(small.Add(cells.data(), {}), IndependentRowSet::Offer::Stopped);
    }
    std::vector<std::vector<uint8_t>> data(64, std::vector<uint8_t>(4096, 7));
    std::vector<uint8_t*> pointers;
    for (auto& d : data) pointers.push_back(d.data());
    reports = 0;
    EXPECT_FALSE(small.Solve(pointers.data(), 0, 4096, [&](uint64_t) { return ++reports < 2; }));
    EXPECT_EQ(reports, 2u);
}

TEST(Par2Hash, MatchesTheKnownValues) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc32(0, text.data(), text.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(Crc32(0, text.data(), 4), text.data() + 4, 5), 0xCBF43926u);
    const Md5Digest empty = Md5Of("", 0);
    EXPECT_EQ(empty[0], 0xd4);
    EXPECT_EQ(empty[15], 0x7e);
}

TEST(Par2Format, FileIdsRankAsLittleEndianNumbers) {
    Id16 a{}, b{};
    a[0] = 0xFF;
    b[15] = 0x01;
    EXPECT_TRUE(IdLess(a, b));
    EXPECT_FALSE(IdLess(b, a));
    EXPECT_FALSE(IdLess(a, a));
}

TEST(Par2Format, PacketsReadBackAndBadOnesAreSkippedOneByOne) {
    TempFolder folder;
    const Id16 set = Md5Of("set", 3);
    const auto first = MakePacket(set, PacketType::Creator, CreatorBody("first"));
    const auto second = MakePacket(set, PacketType::Creator, CreatorBody("second!"));
    auto bad = second;
    bad[70] ^= 1;  // body changed: the MD5 no longer fits
    auto huge = first;
    huge[15] = 0x7F;      // length claims far more than the file holds
    Bytes file(13, 'x');  // garbage before, between and after
    for (const auto& packet : std::vector<std::vector<uint8_t>>{first, bad, huge, second}) {
        file.insert(file.end(), packet.begin(), packet.end());
        file.push_back('y');
    }
    file.insert(file.end(), first.begin(), first.begin() + 40);  // cut short
    WriteFile(folder / "a.par2", file);
    std::vector<std::string> creators;
    ASSERT_TRUE(ScanPackets(folder / "a.par2", [&](const Packet& packet) {
        EXPECT_EQ(packet.type, PacketType::Creator);
        EXPECT_EQ(packet.setId, set);
        creators.emplace_back(packet.body.begin(), packet.body.end());
    }));
    EXPECT_EQ(creators, (std::vector<std::string>{std::string("first\0\0\0", 8),
                                                  std::string("second!\0", 8)}));
    EXPECT_FALSE(ScanPackets(folder / "none.par2", [](const Packet&) {}));
}

TEST(Par2Codec, PassesKeepWithinTheMemoryLimit) {
    constexpr uint64_t kMiB = 1 << 20;
    for (uint64_t limit : {64 * kMiB, 256 * kMiB, 1024 * kMiB}) {
        for (uint64_t slice : {uint64_t{4}, 4096 * uint64_t{3}, 107 * kMiB, 1024 * kMiB}) {
            for (size_t outputs : {size_t{1}, size_t{2}, size_t{10}, size_t{200}}) {
                const uint64_t pass = PassBytes(slice, outputs, limit);
                EXPECT_GT(pass, 0u);
                EXPECT_LE(pass, slice);
                EXPECT_TRUE(pass == slice || pass % 64 == 0);
                const uint64_t held = outputs * pass + 2 * std::max(pass, 16 * kMiB);
                EXPECT_LE(held, limit) << limit << " " << slice << " " << outputs;
            }
        }
    }
}

struct PlanCase {
    const char* name;
    std::vector<uint64_t> lengths;
    RecoveryAmount amount;
    uint64_t sliceSize;
    bool possible;
    uint64_t chosenSlice;
    uint32_t inputSlices;
    uint32_t recoverySlices;
    std::vector<uint32_t> volumes;
};

using Kind = RecoveryAmount::Kind;
constexpr uint64_t MiB = 1 << 20;

const PlanCase kPlans[] = {
    // One slice per part: a lost part costs one recovery slice.
    {"TenEqualPartsOneLost",
     std::vector<uint64_t>(10, 100 * MiB),
     {Kind::LostFiles, 1},
     0,
     true,
     100 * MiB,
     10,
     1,
     {1}},
    // Beyond the cap a part is cut into equal slices.
    {"PartsAboveTheCapInEqualSlices",
     std::vector<uint64_t>(10, 400 * MiB),
     {Kind::LostFiles, 1},
     0,
     true,
     200 * MiB,
     20,
     2,
     {1, 1}},
    {"UnevenLastPartTwoLost",
     {1001, 1001, 1001, 5},
     {Kind::LostFiles, 2},
     0,
     true,
     1004,
     4,
     2,
     {1, 1}},
    {"LargePartsCutToTheSliceLimit",
     {1024 * MiB},
     {Kind::LostFiles, 1},
     0,
     true,
     256 * MiB,
     4,
     4,
     {1, 2, 1}},
    // A percentage is honoured to about a point: at least 100 slices.
    {"TenPercentOfTenParts",
     std::vector<uint64_t>(10, 100 * MiB),
     {Kind::Percent, 10},
     0,
     true,
     10 * MiB,
     100,
     10,
     {1, 2, 4, 3}},
    {"PercentRoundsUp", {400, 400, 400}, {Kind::Percent, 1}, 0, true, 12, 102, 2, {1, 1}},
    {"MoreLostThanPartsIsAllSlices",
     {4000, 4000},
     {Kind::LostFiles, 5},
     0,
     true,
     4000,
     2,
     2,
     {1, 1}},
    {"GivenSliceRoundedToFour", {10000}, {Kind::Slices, 3}, 1001, true, 1004, 10, 3, {1, 2}},
    {"EmptyPartsHaveNoSlices", {0, 8, 0}, {Kind::LostFiles, 1}, 0, true, 8, 1, 1, {1}},
    {"TooManySlicesForAGivenSize", {40000 * 4}, {Kind::Slices, 1}, 4, false, 0, 0, 0, {}},
    {"TooManyPartsForTheFormat",
     std::vector<uint64_t>(32769, 10),
     {Kind::LostFiles, 1},
     0,
     false,
     0,
     0,
     0,
     {}},
    {"NothingToProtect", {0, 0}, {Kind::LostFiles, 1}, 0, false, 0, 0, 0, {}},
};

class Par2Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Par2Plan, ChoosesSliceSizeAndCounts) {
    const PlanCase& c = GetParam();
    const RecoveryPlan plan = PlanRecovery(c.lengths, c.amount, c.sliceSize);
    EXPECT_EQ(plan.possible, c.possible);
    if (!c.possible)
        return;
    EXPECT_EQ(plan.sliceSize % 4, 0u);
    EXPECT_EQ(plan.sliceSize, c.chosenSlice);
    EXPECT_EQ(plan.inputSlices, c.inputSlices);
    EXPECT_EQ(plan.recoverySlices, c.recoverySlices);
    EXPECT_EQ(plan.volumes, c.volumes);
}

INSTANTIATE_TEST_SUITE_P(Sets, Par2Plan, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

// --- reading recovery files of unknown origin --------------------------------

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void Append(Bytes& to, const std::vector<uint8_t>& packet) {
    to.insert(to.end(), packet.begin(), packet.end());
}

const std::string kBase = "film.avi.ZDP";

// Parts of a split with recovery files written for them.
struct ProtectedSet {
    std::vector<std::string> parts;
    std::vector<std::string> recovery;  // index first
};

// Three parts of 20000 bytes in 1024-byte slices, three recovery slices:
// an index and two volumes, each with the set's main packet.
ProtectedSet WriteProtectedSet(const TempFolder& folder, uint32_t seed = 1,
                               size_t partBytes = 20000, uint64_t sliceSize = 1024) {
    ProtectedSet set;
    for (size_t i = 0; i < 3; ++i) {
        set.parts.push_back(folder / (i == 0 ? kBase : kBase + std::to_string(i - 1)));
        WriteFile(set.parts.back(), RandomBytes(partBytes, seed * 100 + static_cast<uint32_t>(i)));
    }
    CreateOptions options;
    options.inputs = set.parts;
    options.folder = folder.Path();
    options.baseName = kBase;
    options.amount = {RecoveryAmount::Kind::Slices, 3};
    options.sliceSize = sliceSize;
    const CreateResult created = CreateRecoveryFiles(options);
    EXPECT_EQ(created.status, CreateStatus::Done);
    set.recovery = created.written;
    return set;
}

std::vector<std::string> With(std::vector<std::string> paths, const std::string& more) {
    paths.push_back(more);
    return paths;
}

// The parts' names and lengths as the set describes them.
std::map<std::string, uint64_t> Described(const RecoverySet& set) {
    std::map<std::string, uint64_t> files;
    for (const FileDescription& file : set.files) files[file.name] = file.length;
    return files;
}

std::map<std::string, uint64_t> OnDisc(const std::vector<std::string>& parts) {
    std::map<std::string, uint64_t> files;
    for (const std::string& part : parts)
        files[part.substr(part.rfind('/') + 1)] = ReadFile(part).size();
    return files;
}

// The set of the written parts, complete: every part described with one
// checksum per slice, every recovery slice found.
void ExpectComplete(const RecoverySet& set, const ProtectedSet& written) {
    EXPECT_EQ(Described(set), OnDisc(written.parts));
    EXPECT_TRUE(set.undescribedFiles.empty());
    ASSERT_EQ(set.checksums.size(), set.files.size());
    for (size_t i = 0; i < set.files.size(); ++i)
        EXPECT_EQ(set.checksums[i].size(), set.SliceCount(i)) << set.files[i].name;
    EXPECT_EQ(set.recoverySlices.size(), 3u);
}

// A set made up by someone else: files of the parts' names with other
// contents, in slices of sliceSize. Its packets once each, the main packet
// first.
struct ForgedSet {
    Id16 setId{};
    std::vector<uint8_t> main;
    Bytes others;
    Bytes All() const {
        Bytes all(main.begin(), main.end());
        all.insert(all.end(), others.begin(), others.end());
        return all;
    }
};

ForgedSet Forge(uint64_t sliceSize, size_t files, uint32_t seed) {
    std::vector<FileDescription> descriptions;
    for (size_t i = 0; i < files; ++i) {
        FileDescription file;
        file.md5 = Md5Of(&seed, sizeof seed);
        file.md5First16k = Md5Of(&i, sizeof i);
        file.length = 100 + seed;
        file.name = i == 0 ? kBase : kBase + std::to_string(i - 1);
        file.fileId = MakeFileId(file.md5First16k, file.length, file.name);
        descriptions.push_back(file);
    }
    std::sort(descriptions.begin(), descriptions.end(),
              [](const auto& a, const auto& b) { return IdLess(a.fileId, b.fileId); });
    std::vector<Id16> ids;
    for (const FileDescription& file : descriptions) ids.push_back(file.fileId);
    const std::vector<uint8_t> mainBody = MainBody(sliceSize, ids);
    ForgedSet forged;
    forged.setId = Md5Of(mainBody.data(), mainBody.size());
    forged.main = MakePacket(forged.setId, PacketType::Main, mainBody);
    for (const FileDescription& file : descriptions) {
        Append(forged.others,
               MakePacket(forged.setId, PacketType::FileDescription, FileDescriptionBody(file)));
        const uint64_t slices = (file.length + sliceSize - 1) / sliceSize;
        Append(forged.others,
               MakePacket(forged.setId, PacketType::SliceChecksums,
                          SliceChecksumBody(file.fileId, std::vector<SliceChecksum>(slices))));
    }
    return forged;
}

LoadLimits Bounds(uint64_t maxSliceSize, uint64_t maxFiles = kMaxInputSlices,
                  uint64_t maxBytesPerFile = UINT64_MAX) {
    LoadLimits limits;
    limits.maxSliceSize = maxSliceSize;
    limits.maxFiles = maxFiles;
    limits.maxBytesPerFile = maxBytesPerFile;
    return limits;
}

LoadLimits Stopping(std::function<bool()> stop) {
    LoadLimits limits;
    limits.stop = std::move(stop);
    return limits;
}

const RecoverySet* Find(const LoadedSets& loaded, const Id16& setId) {
    for (const RecoverySet& set : loaded.sets) {
        if (set.setId == setId)
            return &set;
    }
    return nullptr;
}

// How often a set's main packet appears decides nothing by itself; the
// sets come ranked by the distinct files holding their main packet, and
// the caller chooses.
struct RankCase {
    const char* name;
    int mainRepeats;   // the forged main packet, so often in each forged file
    int forgedNames;   // names the forged file is found under
    bool asLinks;      // the names all lead to one file
    bool forgedFirst;  // expected first
};

const RankCase kRankCases[] = {
    {"MainRepeatedInOneVolumeDoesNotOutvote", 5, 1, false, false},
    {"OneFileUnderFiveNamesCountsOnce", 1, 5, true, false},
    {"FiveDistinctFilesRankBeforeThree", 1, 5, false, true},
};

class Par2Rank : public ::testing::TestWithParam<RankCase> {};

TEST_P(Par2Rank, SetsComeRankedByTheDistinctFilesHoldingTheirMainPacket) {
    const RankCase& c = GetParam();
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    ASSERT_EQ(real.recovery.size(), 3u);
    const ForgedSet forged = Forge(1024, 3, 7);
    Bytes volume;
    for (int i = 0; i < c.mainRepeats; ++i) Append(volume, forged.main);
    volume.insert(volume.end(), forged.others.begin(), forged.others.end());
    std::vector<std::string> paths = real.recovery;
    for (int i = 0; i < c.forgedNames; ++i) {
        const std::string name = folder / (kBase + ".vol9" + std::to_string(i) + "+1.par2");
        if (c.asLinks && i > 0)
            ASSERT_EQ(::link(paths.back().c_str(), name.c_str()), 0);
        else
            WriteFile(name, volume);
        paths.push_back(name);
    }
    const LoadedSets loaded = LoadRecoverySets(paths);
    ASSERT_EQ(loaded.sets.size(), 2u);
    EXPECT_TRUE(loaded.skipped.empty());
    const RecoverySet& first = loaded.sets[0];
    const RecoverySet& second = loaded.sets[1];
    const RecoverySet& realSet = c.forgedFirst ? second : first;
    const RecoverySet& forgedSet = c.forgedFirst ? first : second;
    EXPECT_EQ(forgedSet.setId, forged.setId);
    EXPECT_EQ(realSet.filesWithMain, 3u);
    EXPECT_EQ(forgedSet.filesWithMain, c.asLinks ? 1u : static_cast<size_t>(c.forgedNames));
    ExpectComplete(realSet, real);
    // Both are whole sets; which one fits the parts is the caller's call.
    EXPECT_TRUE(forgedSet.undescribedFiles.empty());
    EXPECT_EQ(forgedSet.files.size(), 3u);
    const auto single = LoadRecoverySet(paths);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->setId, first.setId);
}

INSTANTIATE_TEST_SUITE_P(Files, Par2Rank, ::testing::ValuesIn(kRankCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Par2Load, ACopiedVolumeAddsAFileButNoRecoverySlice) {
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    const std::string copy = folder / (kBase + ".vol7+2.par2");
    WriteFile(copy, ReadFile(real.recovery.back()));
    const LoadedSets loaded = LoadRecoverySets(With(real.recovery, copy));
    ASSERT_EQ(loaded.sets.size(), 1u);
    EXPECT_EQ(loaded.sets[0].filesWithMain, 4u);
    ExpectComplete(loaded.sets[0], real);
    // Each exponent's slice is the first one found, in the volume itself.
    for (const auto& [exponent, where] : loaded.sets[0].recoverySlices)
        EXPECT_NE(where.path, copy) << exponent;
}

// A main packet the set cannot have written is not believed: slices larger
// than the largest part, more files than parts.
struct MainLimitCase {
    const char* name;
    uint64_t forgedSliceSize;
    size_t forgedFiles;
    LoadLimits limits;
    bool believed;
};

const MainLimitCase kMainLimitCases[] = {
    {"HugeSliceWithoutBound", uint64_t{1} << 62, 3, {}, true},
    {"HugeSliceAboveTheLargestPart", uint64_t{1} << 62, 3, Bounds(20000), false},
    {"SliceOfTheLargestPart", 20000, 3, Bounds(20000), true},
    {"MoreFilesThanParts", 1024, 4, Bounds(UINT64_MAX, 3), false},
    {"AsManyFilesAsParts", 1024, 3, Bounds(UINT64_MAX, 3), true},
};

class Par2MainLimits : public ::testing::TestWithParam<MainLimitCase> {};

TEST_P(Par2MainLimits, ForgedMainIsBelievedOnlyWithinTheSetsBounds) {
    const MainLimitCase& c = GetParam();
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    const ForgedSet forged = Forge(c.forgedSliceSize, c.forgedFiles, 3);
    const std::string volume = folder / (kBase + ".vol9+1.par2");
    WriteFile(volume, forged.All());
    const LoadedSets loaded = LoadRecoverySets(With(real.recovery, volume), c.limits);
    ASSERT_FALSE(loaded.sets.empty());
    ExpectComplete(loaded.sets[0], real);
    EXPECT_EQ(Find(loaded, forged.setId) != nullptr, c.believed);
    EXPECT_EQ(loaded.sets.size(), c.believed ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Mains, Par2MainLimits, ::testing::ValuesIn(kMainLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last slice is padded with zeros to the slice size: a slice size of
// 2^62 must still give way to a stop, by the meter or by the program.
TEST(Par2Sum, ZeroPaddingOfAHugeSliceStops) {
    TempFolder folder;
    WriteFile(folder / "part", RandomBytes(100, 5));
    for (const bool byMeter : {true, false}) {
        SCOPED_TRACE(byMeter ? "meter" : "program");
        int calls = 0;
        ProgressMeter meter(
            [&](uint64_t, uint64_t) {
                ++calls;
                return !byMeter || calls < 3;
            },
            100);
        if (!byMeter)
            RequestStop();
        const FileSums sums = SumFile(folder / "part", uint64_t{1} << 62, true, 101, &meter);
        ClearStopRequest();
        EXPECT_TRUE(sums.stopped);
        EXPECT_FALSE(sums.readable);
        EXPECT_LE(calls, 3);
    }
}

// The slice checksums of the set's first file as a packet, and the same
// file's checksums cut to `count` entries.
std::vector<uint8_t> ChecksumPacket(const RecoverySet& set, size_t count) {
    std::vector<SliceChecksum> sums = set.checksums[0];
    sums.resize(count);
    return MakePacket(set.setId, PacketType::SliceChecksums,
                      SliceChecksumBody(set.files[0].fileId, sums));
}

// Repeated packets are one packet: held once, whatever their number and
// order.
TEST(Par2Load, RepeatedChecksumPacketsAreHeldOnce) {
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    const LoadedSets clean = LoadRecoverySets(real.recovery);
    ASSERT_EQ(clean.sets.size(), 1u);
    const RecoverySet& set = clean.sets[0];
    ASSERT_EQ(set.checksums[0].size(), 20u);
    Bytes volume;
    const auto right = ChecksumPacket(set, 20);
    const auto wrong = ChecksumPacket(set, 7);
    for (int i = 0; i < 20000; ++i) {
        Append(volume, right);
        Append(volume, wrong);
    }
    ASSERT_GT(volume.size(), 10u << 20);
    const std::string path = folder / (kBase + ".vol9+1.par2");
    WriteFile(path, volume);
    for (const bool floodFirst : {true, false}) {
        SCOPED_TRACE(floodFirst ? "flood first" : "flood last");
        std::vector<std::string> paths = real.recovery;
        paths.insert(floodFirst ? paths.begin() : paths.end(), path);
        const LoadedSets loaded = LoadRecoverySets(paths);
        ASSERT_EQ(loaded.sets.size(), 1u);
        ExpectComplete(loaded.sets[0], real);
        EXPECT_EQ(loaded.sets[0].checksums, set.checksums);
        // The set's own packets, one wrong list: a few KiB, not the 10 MiB.
        EXPECT_LT(loaded.heldBytes, 2 * clean.heldBytes + 4096);
    }
}

// Checksum lists all different, for a set whose main packet comes only
// later: held up to maxHeldBytes, then the files are read again knowing the
// sets, and the same set comes out.
TEST(Par2Load, AFloodOfDifferentPacketsIsHeldOnlyUpToTheLimit) {
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    const RecoverySet set = *LoadRecoverySet(real.recovery);
    Bytes flood;
    std::mt19937 random(9);
    for (size_t count = 1; count <= 400; ++count) {
        if (count == set.checksums[0].size())
            continue;
        std::vector<SliceChecksum> sums(count);
        for (auto& sum : sums) sum.crc32 = static_cast<uint32_t>(random());
        Append(flood, MakePacket(set.setId, PacketType::SliceChecksums,
                                 SliceChecksumBody(set.files[0].fileId, sums)));
    }
    const std::string path = folder / (kBase + ".vol00+1.par2");
    WriteFile(path, flood);
    std::vector<std::string> paths = real.recovery;
    paths.insert(paths.begin(), path);

    const LoadedSets unbounded = LoadRecoverySets(paths);
    constexpr uint64_t kLimit = 64 << 10;
    LoadLimits limits;
    limits.maxHeldBytes = kLimit;
    const LoadedSets bounded = LoadRecoverySets(paths, limits);
    EXPECT_GT(unbounded.heldBytes, flood.size() / 2);
    EXPECT_LT(bounded.heldBytes, kLimit + 20 * 400 + 4096);
    for (const LoadedSets* loaded : {&unbounded, &bounded}) {
        ASSERT_EQ(loaded->sets.size(), 1u);
        ExpectComplete(loaded->sets[0], real);
        EXPECT_EQ(loaded->sets[0].checksums, set.checksums);
        EXPECT_EQ(loaded->sets[0].filesWithMain, 3u);
        EXPECT_EQ(loaded->sets[0].recoverySlices.size(), set.recoverySlices.size());
    }
}

// A file of many GiB that holds almost nothing (a sparse file costs no
// disc): only the bytes the set's size allows are looked at. The stop
// function, asked about every MiB read, counts the reading.
TEST(Par2Load, OnlyTheBoundOfAHugeSparseFileIsRead) {
    TempFolder folder;
    TempFolder other;
    const ProtectedSet real = WriteProtectedSet(folder);
    const ProtectedSet far = WriteProtectedSet(other, 2);
    const Bytes head = ReadFile(real.recovery[0]);
    const Bytes tail = ReadFile(far.recovery[0]);
    const std::string path = folder / (kBase + ".vol9+1.par2");
    WriteFile(path, head);
    constexpr off_t kSize = off_t{8} << 30;
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto size = static_cast<off_t>(tail.size());
        EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), kSize - size), size);
        ::close(fd);
    }
    int asked = 0;
    LoadLimits limits = Bounds(UINT64_MAX, kMaxInputSlices, 1 << 20);
    limits.stop = [&] {
        ++asked;
        return false;
    };
    const LoadedSets loaded = LoadRecoverySets({path}, limits);
    EXPECT_FALSE(loaded.stopped);
    ASSERT_EQ(loaded.sets.size(), 1u);
    EXPECT_EQ(Described(loaded.sets[0]), OnDisc(real.parts));
    EXPECT_TRUE(loaded.sets[0].undescribedFiles.empty());
    EXPECT_LE(asked, 4);  // 8192 for the whole file
    const Id16 farSet = LoadRecoverySet(far.recovery)->setId;
    EXPECT_EQ(Find(loaded, farSet), nullptr);
}

// Packet starts packed 64 bytes apart, each claiming to be a recovery slice
// reaching the file's end: checking each would checksum the file's rest
// again for every one of them (about 32 GiB for these 4 MiB). The stop
// function, asked about every MiB read or checksummed, counts the work.
TEST(Par2Load, PacketStartsPackedInsideEachOtherCostAboutWhatIsRead) {
    TempFolder folder;
    constexpr size_t kSize = 4 << 20;
    Bytes file(kSize);
    const Id16 set = Md5Of("packed", 6);
    for (size_t at = 0; at + kHeaderBytes <= kSize; at += kHeaderBytes) {
        const auto header = RecoverySliceHeader(set, kSize - at - kHeaderBytes - 4, Md5Digest{});
        std::copy(header.begin(), header.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::string path = folder / (kBase + ".vol9+1.par2");
    WriteFile(path, file);
    int asked = 0;
    const LoadedSets loaded = LoadRecoverySets({path}, Stopping([&] {
                                                   ++asked;
                                                   return false;
                                               }));
    EXPECT_FALSE(loaded.stopped);
    EXPECT_TRUE(loaded.sets.empty());
    EXPECT_LE(asked, 24);
}

// An entry named like a recovery file that is no file is skipped, and
// nothing waits on it: a fifo nobody writes to would hold an open() forever.
enum class Entry { Fifo, Folder, Missing };

class Par2NotAFile : public ::testing::TestWithParam<Entry> {};

TEST_P(Par2NotAFile, IsSkippedWithoutWaiting) {
    TempFolder folder;
    const ProtectedSet real = WriteProtectedSet(folder);
    const std::string path = folder / (kBase + ".vol9+1.par2");
    switch (GetParam()) {
        case Entry::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Entry::Folder:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case Entry::Missing:
            break;
    }
    struct Outcome {
        LoadedSets loaded;
        ScanEnd scanned;
        FileSums sums;
    };
    const std::vector<std::string> paths = With(real.recovery, path);
    auto reading = std::async(std::launch::async, [&] {
        return Outcome{LoadRecoverySets(paths), ScanPackets(path, [](const Packet&) {}, {}),
                       SumFile(path, 1024, true)};
    });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Held in open(): a writer that comes and goes lets it go on (to an
        // empty read), so the test ends.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        FAIL() << "the reading waited on " << path;
    }
    const Outcome outcome = reading.get();
    EXPECT_EQ(outcome.loaded.skipped, std::vector<std::string>{path});
    ASSERT_EQ(outcome.loaded.sets.size(), 1u);
    ExpectComplete(outcome.loaded.sets[0], real);
    EXPECT_EQ(outcome.scanned, ScanEnd::Unreadable);
    EXPECT_FALSE(outcome.sums.readable);
}

INSTANTIATE_TEST_SUITE_P(Entries, Par2NotAFile,
                         ::testing::Values(Entry::Fifo, Entry::Folder, Entry::Missing),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Entry::Fifo:
                                     return std::string("Fifo");
                                 case Entry::Folder:
                                     return std::string("Folder");
                                 case Entry::Missing:
                                     break;
                             }
                             return std::string("Missing");
                         });

// Whenever the stop function says stop, the loading ends there: it is not
// asked again, and no half-read set comes out.
TEST(Par2Load, StopEndsTheLoadingWheneverItIsSaid) {
    TempFolder folder;
    // Volumes of several MiB: the stop is asked inside them too.
    const ProtectedSet real = WriteProtectedSet(folder, 1, 3 << 20, 1 << 20);
    int asked = 0;
    const LoadedSets whole = LoadRecoverySets(real.recovery, Stopping([&] {
                                                  ++asked;
                                                  return false;
                                              }));
    ASSERT_FALSE(whole.stopped);
    ASSERT_EQ(whole.sets.size(), 1u);
    const int calls = asked;
    ASSERT_GT(calls, static_cast<int>(2 * real.recovery.size()));
    for (int stopAt = 1; stopAt <= calls; ++stopAt) {
        SCOPED_TRACE(stopAt);
        asked = 0;
        const LoadLimits limits = Stopping([&] { return ++asked == stopAt; });
        const LoadedSets loaded = LoadRecoverySets(real.recovery, limits);
        EXPECT_TRUE(loaded.stopped);
        EXPECT_TRUE(loaded.sets.empty());
        EXPECT_EQ(asked, stopAt);
        asked = 0;
        EXPECT_FALSE(LoadRecoverySet(real.recovery, limits));
    }
}

// Files the reference tool wrote over a few parts: every part described.
TEST(Par2Load, ReadsTheReferenceToolsFiles) {
    TempFolder folder;
    std::vector<std::string> parts;
    std::string names;
    for (size_t i = 0; i < 4; ++i) {
        const std::string name = i == 0 ? kBase : kBase + std::to_string(i - 1);
        parts.push_back(folder / name);
        WriteFile(parts.back(), RandomBytes(i == 3 ? 7001 : 30000, 40 + static_cast<uint32_t>(i)));
        names += " '" + name + "'";
    }
    const std::string command = "cd '" + folder.Path() + "' && par2 create -q -q -s4096 -c6 " +
                                kBase + ".par2" + names + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> recovery = FindRecoveryFiles(folder.Path(), kBase);
    ASSERT_GE(recovery.size(), 2u);
    // Bounded as a caller bounds them by the parts: the same set.
    uint64_t total = 0;
    for (const std::string& part : parts) total += ReadFile(part).size();
    for (const LoadLimits& limits : {LoadLimits{}, Bounds(30000, 4, total)}) {
        const LoadedSets loaded = LoadRecoverySets(recovery, limits);
        ASSERT_EQ(loaded.sets.size(), 1u);
        const RecoverySet& set = loaded.sets[0];
        EXPECT_EQ(set.sliceSize, 4096u);
        EXPECT_EQ(Described(set), OnDisc(parts));
        EXPECT_TRUE(set.undescribedFiles.empty());
        for (size_t i = 0; i < set.files.size(); ++i)
            EXPECT_EQ(set.checksums[i].size(), set.SliceCount(i)) << set.files[i].name;
        EXPECT_EQ(set.recoverySlices.size(), 6u);
        EXPECT_EQ(set.filesWithMain, recovery.size());
        EXPECT_TRUE(loaded.skipped.empty());
    }
}

}  // namespace
}  // namespace zendril::par2
