#include "core/integrity/par2_field.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <gf_complete.h>
}

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zendril::par2 {

namespace {

// gf-complete's default field for w = 16 has the generator 0x1100B, the one
// the recovery files use; the check keeps a library built otherwise from
// writing recovery data nobody else can read. The tables are read-only after
// set-up, so every thread may use the one field.
struct Field {
    gf_t gf{};
    std::vector<uint16_t> bases;
    // Logarithms to the base 2 and back, for the scalar work (coefficients,
    // the matrices); exp is doubled so a sum of two logarithms needs no
    // reduction.
    std::vector<uint32_t> log;
    std::vector<uint16_t> exp;

    Field() {
        if (!gf_init_easy(&gf, 16))
            throw std::runtime_error("GF(2^16) arithmetic could not be set up");
        if (gf.multiply.w32(&gf, 0x8000, 2) != 0x100B)
            throw std::runtime_error("GF(2^16) arithmetic uses another generator");
        log.assign(65536, 0);
        exp.assign(2 * 65535, 0);
        uint32_t element = 1;
        for (uint32_t n = 0; n < 65535; ++n) {
            exp[n] = exp[n + 65535] = static_cast<uint16_t>(element);
            log[element] = n;
            element = gf.multiply.w32(&gf, element, 2);
        }
        bases.reserve(kMaxInputSlices);
        uint32_t logarithm = 0;
        uint16_t value = 1;
        while (bases.size() < kMaxInputSlices) {
            ++logarithm;
            value = static_cast<uint16_t>(gf.multiply.w32(&gf, value, 2));
            if (logarithm % 3 != 0 && logarithm % 5 != 0 && logarithm % 17 != 0 &&
                logarithm % 257 != 0)
                bases.push_back(value);
        }
    }
};

Field& TheField() {
    static Field field;
    return field;
}

}  // namespace

uint16_t GfMultiply(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0)
        return 0;
    const Field& f = TheField();
    return f.exp[f.log[a] + f.log[b]];
}

uint16_t GfDivide(uint16_t a, uint16_t b) {
    if (a == 0)
        return 0;
    const Field& f = TheField();
    return f.exp[f.log[a] + 65535 - f.log[b]];
}

namespace {

// dst ^= factor * src (or dst = factor * src) over n words in memory of any
// alignment; the region multiply wants its buffers aligned alike.
void RowMultiply(const uint16_t* src, uint16_t* dst, uint16_t factor, size_t n, bool add) {
    const Field& f = TheField();
    const uint32_t logFactor = f.log[factor];
    for (size_t k = 0; k < n; ++k) {
        const uint16_t product = src[k] == 0 ? 0 : f.exp[f.log[src[k]] + logFactor];
        dst[k] = add ? static_cast<uint16_t>(dst[k] ^ product) : product;
    }
}

}  // namespace

uint16_t GfPower(uint16_t base, uint32_t exponent) {
    if (exponent == 0)
        return 1;
    if (base == 0)
        return 0;
    const Field& f = TheField();
    return f.exp[(uint64_t{f.log[base]} * exponent) % 65535];
}

uint16_t InputSliceBase(uint32_t index) {
    return TheField().bases.at(index);
}

void GfMultiplyRegion(const void* src, void* dst, uint16_t factor, size_t size, bool add) {
    Field& f = TheField();
    // The library works on host-order words; on a little-endian machine these
    // are the little-endian words of the format.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "slice words are little-endian; a big-endian host must swap them");
    // A few words cost less one at a time than a call into the library (a
    // set of 4-byte slices makes millions of such calls).
    constexpr size_t kLibraryBytes = 64;
    if (size < kLibraryBytes) {
        const auto* from = static_cast<const uint8_t*>(src);
        auto* to = static_cast<uint8_t*>(dst);
        for (size_t at = 0; at + 1 < size; at += 2) {
            uint16_t word = GfMultiply(static_cast<uint16_t>(from[at] | from[at + 1] << 8), factor);
            if (add)
                word ^= static_cast<uint16_t>(to[at] | to[at + 1] << 8);
            to[at] = static_cast<uint8_t>(word);
            to[at + 1] = static_cast<uint8_t>(word >> 8);
        }
        return;
    }
    f.gf.multiply_region.w32(&f.gf, const_cast<void*>(src), dst, factor, static_cast<int>(size),
                             add ? 1 : 0);
}

namespace {

// dst ^= factor * src over n cells: whole stretches through the vector code
// where both lie alike in memory, the ends one at a time.
void AddScaledRow(const uint16_t* src, uint16_t* dst, uint16_t factor, size_t n) {
    if (factor == 0)
        return;
    constexpr size_t kVectorCells = 64;
    const auto from = reinterpret_cast<uintptr_t>(src);
    const auto to = reinterpret_cast<uintptr_t>(dst);
    if (n < kVectorCells || from % 16 != to % 16) {
        RowMultiply(src, dst, factor, n, true);
        return;
    }
    const size_t head = (16 - from % 16) % 16 / 2;
    const size_t body = (n - head) / 8 * 8;
    RowMultiply(src, dst, factor, head, true);
    GfMultiplyRegion(src + head, dst + head, factor, body * 2, true);
    RowMultiply(src + head + body, dst + head + body, factor, n - head - body, true);
}

// Matrix work is told to its watcher in shares of this many cells: about a
// millisecond of work.
constexpr uint64_t kReportCells = uint64_t{1} << 20;

// Counts work done; false once the watcher says stop.
bool Spend(uint64_t& unreported, uint64_t cells, const MatrixProgress& progress) {
    unreported += cells;
    if (unreported < kReportCells)
        return true;
    const uint64_t share = unreported;
    unreported = 0;
    return !progress || progress(share);
}

}  // namespace

GfMatrix ZeroMatrix(size_t size) {
    GfMatrix matrix;
    matrix.size = size;
    matrix.stride = (size + 7) / 8 * 8;
    matrix.cells.assign(size * matrix.stride, 0);
    return matrix;
}

std::optional<GfMatrix> Invert(GfMatrix matrix) {
    const size_t n = matrix.size;
    GfMatrix inverse;
    inverse.size = n;
    inverse.cells.assign(n * n, 0);
    for (size_t i = 0; i < n; ++i) inverse.At(i, i) = 1;
    for (size_t column = 0; column < n; ++column) {
        size_t pivot = column;
        while (pivot < n && matrix.At(pivot, column) == 0) ++pivot;
        if (pivot == n)
            return std::nullopt;
        if (pivot != column) {
            for (size_t k = 0; k < n; ++k) {
                std::swap(matrix.At(pivot, k), matrix.At(column, k));
                std::swap(inverse.At(pivot, k), inverse.At(column, k));
            }
        }
        const uint16_t scale = GfDivide(1, matrix.At(column, column));
        RowMultiply(&matrix.At(column, 0), &matrix.At(column, 0), scale, n, false);
        RowMultiply(&inverse.At(column, 0), &inverse.At(column, 0), scale, n, false);
        for (size_t row = 0; row < n; ++row) {
            const uint16_t factor = matrix.At(row, column);
            if (row == column || factor == 0)
                continue;
            RowMultiply(&matrix.At(column, 0), &matrix.At(row, 0), factor, n, true);
            RowMultiply(&inverse.At(column, 0), &inverse.At(row, 0), factor, n, true);
        }
    }
    return inverse;
}

IndependentRowSet::IndependentRowSet(size_t columns)
    : columns_(columns), rows_(ZeroMatrix(columns)), isPivot_(columns, 0), row_(rows_.Stride()) {
    pivots_.reserve(columns);
    scales_.reserve(columns);
    overtaken_.reserve(columns);
}

void IndependentRowSet::Reduce(size_t t, uint16_t* row, uint16_t factor) {
    // Left of its pivot a kept row holds no remainder; right of it, its own
    // multipliers where earlier rows have their pivots past its own, which
    // must not reach row: row's values there are kept around the work.
    const size_t pivot = pivots_[t];
    const uint16_t* kept = rows_.Row(t);
    std::vector<std::pair<size_t, uint16_t>> saved;
    if (overtaken_[t]) {
        for (size_t earlier = 0; earlier < t; ++earlier) {
            if (pivots_[earlier] > pivot)
                saved.emplace_back(pivots_[earlier], row[pivots_[earlier]]);
        }
    }
    AddScaledRow(kept + pivot + 1, row + pivot + 1, factor, columns_ - pivot - 1);
    for (const auto& [column, value] : saved) row[column] = value;
}

IndependentRowSet::Offer IndependentRowSet::Add(const uint16_t* row,
                                                const MatrixProgress& progress) {
    if (Full())
        return Offer::Dependent;
    std::copy(row, row + columns_, row_.begin());
    if (!Spend(unreported_, columns_, progress))
        return Offer::Stopped;
    // Reduced by each kept row in turn, the row is left 0 at their pivots;
    // the multiple of each kept row taken goes there instead (it stays where
    // it is: a kept row reduces only right of its pivot).
    for (size_t t = 0; t < pivots_.size(); ++t) {
        const uint16_t factor = row_[pivots_[t]];
        if (factor == 0)
            continue;
        Reduce(t, row_.data(), factor);
        if (!Spend(unreported_, columns_ - pivots_[t], progress))
            return Offer::Stopped;
    }
    size_t pivot = 0;
    while (pivot < columns_ && (isPivot_[pivot] || row_[pivot] == 0)) ++pivot;
    if (pivot == columns_)
        return Offer::Dependent;
    const uint16_t scale = GfDivide(1, row_[pivot]);
    RowMultiply(row_.data(), row_.data(), scale, columns_, false);
    std::copy(row_.begin(), row_.begin() + static_cast<ptrdiff_t>(columns_),
              rows_.Row(pivots_.size()));
    overtaken_.push_back(!pivots_.empty() && highestPivot_ > pivot);
    highestPivot_ = pivots_.empty() ? pivot : std::max(highestPivot_, pivot);
    pivots_.push_back(pivot);
    scales_.push_back(scale);
    isPivot_[pivot] = 1;
    return Offer::Kept;
}

bool IndependentRowSet::Solve(uint8_t* const* data, size_t begin, size_t end,
                              const MatrixProgress& progress) const {
    const size_t n = pivots_.size();
    const size_t size = end > begin ? end - begin : 0;
    uint64_t unreported = 0;
    // Kept row t was reduced by the rows before it: its right-hand side is
    // reduced by theirs alike, which leaves the system triangular in pivot
    // order; solved from the last row back.
    for (size_t t = 0; t < n; ++t) {
        const uint16_t* row = rows_.Row(t);
        for (size_t earlier = 0; earlier < t; ++earlier) {
            const uint16_t factor = row[pivots_[earlier]];
            if (factor == 0)
                continue;
            GfMultiplyRegion(data[earlier] + begin, data[t] + begin, factor, size, true);
            if (!Spend(unreported, size / 2 + 1, progress))
                return false;
        }
    }
    for (size_t t = n; t-- > 0;) {
        const uint16_t* row = rows_.Row(t);
        for (size_t later = t + 1; later < n; ++later) {
            const uint16_t factor = row[pivots_[later]];
            if (factor == 0)
                continue;
            GfMultiplyRegion(data[later] + begin, data[t] + begin, factor, size, true);
            if (!Spend(unreported, size / 2 + 1, progress))
                return false;
        }
    }
    return true;
}

std::vector<size_t> IndependentRows(const std::vector<uint16_t>& cells, size_t rows,
                                    size_t columns) {
    std::vector<size_t> taken;
    IndependentRowSet set(columns);
    for (size_t row = 0; row < rows && !set.Full(); ++row) {
        if (set.Add(cells.data() + row * columns, {}) == IndependentRowSet::Offer::Kept)
            taken.push_back(row);
    }
    return taken;
}

}  // namespace zendril::par2
