// How the pipeline stores its real intermediates: every expression is
// evaluated in double and the result kept as a 32-bit real before it is used
// further. The library is built with -ffp-contract=off so that no multiply
// and add are fused, and the explicit conversions below round even where a
// compiler could otherwise keep excess precision.
#pragma once

#include <cstdint>

namespace zendril::effects_detail {

inline float Store(double value) {
    volatile float stored = static_cast<float>(value);
    return stored;
}

// The 32-bit real sum of k additions of 1 to s (s >= 0), each rounded, in a
// few steps instead of k: the footprint walk adds whole-pixel weights of the
// stretches outside the source this way.
float AddOnes(float s, int64_t k);

}  // namespace zendril::effects_detail
