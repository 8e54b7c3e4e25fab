// Arithmetic in GF(2^16) with the generator x^16 + x^12 + x^3 + x + 1, the
// field of PAR 2.0's Reed-Solomon code, and the code's coefficients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zendril::par2 {

// The most input slices a recovery set can have: one per field element
// 2^n whose exponent n is prime to 65535.
inline constexpr uint32_t kMaxInputSlices = 32768;
// Recovery slice exponents lie below this.
inline constexpr uint32_t kMaxRecoveryExponent = 65535;

uint16_t GfMultiply(uint16_t a, uint16_t b);
// a / b; b must not be 0.
uint16_t GfDivide(uint16_t a, uint16_t b);
uint16_t GfPower(uint16_t base, uint32_t exponent);

// The coefficient base of input slice `index` (0-based, in set order): 2^n
// with n the index-th exponent not divisible by 3, 5, 17 or 257.
uint16_t InputSliceBase(uint32_t index);

// dst ^= factor * src over size bytes (a multiple of 2) of little-endian
// 16-bit words; with add false, dst = factor * src. src and dst must lie at
// the same address modulo 16 (the library's vector code requires it).
void GfMultiplyRegion(const void* src, void* dst, uint16_t factor, size_t size, bool add);

// A square matrix over the field, row by row.
struct GfMatrix {
    size_t size = 0;
    std::vector<uint16_t> cells;
    uint16_t& At(size_t row, size_t column) { return cells[row * size + column]; }
    uint16_t At(size_t row, size_t column) const { return cells[row * size + column]; }
};

// The inverse, or nothing when the matrix is singular.
std::optional<GfMatrix> Invert(GfMatrix matrix);

// Of `rows` candidate rows (each `columns` wide, row by row in `cells`),
// the first `columns` that are linearly independent, taken in order; fewer
// when the candidates do not span the space.
std::vector<size_t> IndependentRows(const std::vector<uint16_t>& cells, size_t rows,
                                    size_t columns);

}  // namespace zendril::par2
