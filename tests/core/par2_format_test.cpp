// The pieces under the recovery files: the field, the checksums, the packet
// layout, the plan of slice size and counts.
#include <gtest/gtest.h>

#include <random>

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
