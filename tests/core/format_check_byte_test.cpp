// Every way of summing gives the byte of the plain 8-bit sum, for odd
// lengths, unaligned starts and any seed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/format/header.h"
#include "test_files.h"

namespace zendril {
namespace {

using testing::PlainSum;

TEST(CheckByteSums, AllGiveThePlainSum) {
    std::mt19937 gen(42);
    // The extra 200 bytes leave room for the largest offset: 1048576 + 63 still ends inside the
    // buffer.
    std::vector<uint8_t> buffer((1 << 20) + 200);
    for (auto& b : buffer) b = static_cast<uint8_t>(gen());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    // Most of these lengths sit on a power of two or one byte to either side, where a loop over
    // blocks changes how much it leaves for its tail.
    for (size_t n : {255u, 256u, 257u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u, 262143u,
                     262144u, 1048575u, 1048576u})
        lengths.push_back(n);
    for (CheckByteSum sum : {CheckByteSum::Plain, CheckByteSum::Vector, CheckByteSum::Avx2}) {
        // A sum that is not available is passed over without a failure, so a green run does not
        // prove that all three were compared.
        if (!CheckByteSumAvailable(sum))
            continue;
        for (size_t length : lengths) {
            for (size_t offset : {0u, 1u, 13u, 31u, 63u}) {
                // The seed wraps to 8 bits: length 200 at offset 63 gives 1463, which becomes 183.
                const uint8_t seed = static_cast<uint8_t>(length * 7 + offset);
                ASSERT_EQ(CheckByteWith(sum, buffer.data() + offset, length, seed),
                          PlainSum(buffer.data() + offset, length, seed))
                    << "sum " << static_cast<int>(sum) << " length " << length << " offset "
                    << offset;
            }
        }
    }
}

TEST(CheckByteSums, AllOnesDoNotOverflowTheLanes) {
    // 16 MiB of 0xFF: every lane adds far beyond 8 and 16 bits.
    const std::vector<uint8_t> ones((16 << 20) + 3, 0xFF);
    // Each 0xFF counts as -1 modulo 256 and 16 MiB is a multiple of 256, so only the last three
    // bytes matter and the sum is 0xFD.
    const uint8_t expected = PlainSum(ones.data(), ones.size(), 0);
    for (CheckByteSum sum : {CheckByteSum::Plain, CheckByteSum::Vector, CheckByteSum::Avx2}) {
        if (CheckByteSumAvailable(sum)) {
            EXPECT_EQ(CheckByteWith(sum, ones.data(), ones.size()), expected);
        }
    }
    EXPECT_EQ(CheckByte(ones.data(), ones.size()), expected);
}

}  // namespace
}  // namespace zendril
