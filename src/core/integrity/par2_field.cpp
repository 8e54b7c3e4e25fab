#include "core/integrity/par2_field.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <gf_complete.h>
}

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
    uint16_t result = 1;
    while (exponent > 0) {
        if (exponent & 1)
            result = GfMultiply(result, base);
        base = GfMultiply(base, base);
        exponent >>= 1;
    }
    return result;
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
    f.gf.multiply_region.w32(&f.gf, const_cast<void*>(src), dst, factor, static_cast<int>(size),
                             add ? 1 : 0);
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

std::vector<size_t> IndependentRows(const std::vector<uint16_t>& cells, size_t rows,
                                    size_t columns) {
    // Rows are reduced against the ones already taken (kept in echelon form,
    // each with its own pivot column); a row that reduces to zero depends on
    // them and is passed over.
    std::vector<size_t> taken;
    std::vector<std::vector<uint16_t>> basis;
    std::vector<size_t> pivots;
    for (size_t row = 0; row < rows && taken.size() < columns; ++row) {
        std::vector<uint16_t> v(cells.begin() + static_cast<ptrdiff_t>(row * columns),
                                cells.begin() + static_cast<ptrdiff_t>((row + 1) * columns));
        for (size_t b = 0; b < basis.size(); ++b) {
            const uint16_t factor = v[pivots[b]];
            if (factor == 0)
                continue;
            RowMultiply(basis[b].data(), v.data(), factor, columns, true);
        }
        size_t pivot = 0;
        while (pivot < columns && v[pivot] == 0) ++pivot;
        if (pivot == columns)
            continue;
        RowMultiply(v.data(), v.data(), GfDivide(1, v[pivot]), columns, false);
        // Keep the basis reduced: the new pivot column is cleared in the
        // earlier rows, so each pivot stays alone in its column.
        for (auto& earlier : basis) {
            const uint16_t factor = earlier[pivot];
            if (factor == 0)
                continue;
            RowMultiply(v.data(), earlier.data(), factor, columns, true);
        }
        basis.push_back(std::move(v));
        pivots.push_back(pivot);
        taken.push_back(row);
    }
    return taken;
}

}  // namespace zendril::par2
