// Arithmetic in GF(2^16) with the generator x^16 + x^12 + x^3 + x + 1, the
// field of PAR 2.0's Reed-Solomon code, and the code's coefficients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A square matrix over the field, row by row, `stride` cells from one row
// to the next (0: size). Rows a multiple of 8 cells apart in memory aligned
// as a vector's is go through the vector code whole.
struct GfMatrix {
    size_t size = 0;
    std::vector<uint16_t> cells;
    size_t stride = 0;
    size_t Stride() const { return stride != 0 ? stride : size; }
    uint16_t* Row(size_t row) { return cells.data() + row * Stride(); }
    const uint16_t* Row(size_t row) const { return cells.data() + row * Stride(); }
    uint16_t& At(size_t row, size_t column) { return cells[row * Stride() + column]; }
    uint16_t At(size_t row, size_t column) const { return cells[row * Stride() + column]; }
};

// A size x size matrix of zeros laid out for the vector code.
GfMatrix ZeroMatrix(size_t size);

// Told the matrix work done since its last call (cells, a multiply-add each)
// about every millisecond of work; false stops the work. The work on a large
// matrix runs for minutes: this is where a stop request is looked at.
using MatrixProgress = std::function<bool(uint64_t cells)>;

// The inverse, or nothing when the matrix is singular.
std::optional<GfMatrix> Invert(GfMatrix matrix);

// Square systems whose rows come one at a time: each row offered is reduced
// against the rows kept before and kept when something is left, until
// `columns` rows are kept. The kept rows are held factored (what each was
// reduced by, and what was left), at most columns^2 cells however many rows
// are offered; Solve then solves the kept rows' system on data, in place.
class IndependentRowSet {
  public:
    explicit IndependentRowSet(size_t columns);

    enum class Offer { Kept, Dependent, Stopped };
    // row holds `columns` cells.
    Offer Add(const uint16_t* row, const MatrixProgress& progress);
    size_t Kept() const { return pivots_.size(); }
    bool Full() const { return pivots_.size() == columns_; }
    // Kept row t's own scale: Solve wants kept row t's right-hand side
    // multiplied by it.
    uint16_t Scale(size_t t) const { return scales_[t]; }
    // The unknown that Solve leaves in data[t].
    size_t Unknown(size_t t) const { return pivots_[t]; }

    // With the set full and data[t] the right-hand side of kept row t times
    // Scale(t) (over [begin, end) of each, in little-endian words), leaves
    // unknown Unknown(t) in data[t]. Works only on [begin, end): two threads
    // may each take a part. progress is told the cells done and may stop
    // it (false: data is left half-solved).
    bool Solve(uint8_t* const* data, size_t begin, size_t end,
               const MatrixProgress& progress) const;

  private:
    // Kept row t reduces a row over the columns past its pivot; the
    // multipliers it keeps at earlier pivots it holds among them stay.
    void Reduce(size_t t, uint16_t* row, uint16_t factor);

    size_t columns_;
    // Kept row t: 1 at its pivot, what was left at the columns no earlier
    // row has its pivot in, and at earlier row t' 's pivot the multiple of
    // row t' it was reduced by (times its scale).
    GfMatrix rows_;
    std::vector<size_t> pivots_;    // pivot column of each kept row
    std::vector<uint16_t> scales_;  // 1 / what was left at the pivot
    std::vector<uint8_t> isPivot_;  // per column
    size_t highestPivot_ = 0;
    // Whether an earlier row has its pivot past this row's (rare; such a
    // row's multipliers lie among the columns it reduces).
    std::vector<uint8_t> overtaken_;
    std::vector<uint16_t> row_;  // the row being reduced, laid out as rows_'s
    uint64_t unreported_ = 0;
};

// Of `rows` candidate rows (each `columns` wide, row by row in `cells`),
// the first `columns` that are linearly independent, taken in order; fewer
// when the candidates do not span the space.
std::vector<size_t> IndependentRows(const std::vector<uint16_t>& cells, size_t rows,
                                    size_t columns);

}  // namespace zendril::par2
