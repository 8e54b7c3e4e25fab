// The pieces under the recovery files: the field, the checksums, the packet
// layout, the plan of slice size and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/integrity/par2_codec.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/par2_hash.h"
#include "test_files.h"

namespace zendril::par2 {
namespace {

using testing::Bytes;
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

}  // namespace
}  // namespace zendril::par2
