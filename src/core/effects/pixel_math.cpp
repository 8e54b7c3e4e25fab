/*
 * Supplies the rounding and colour conversions the pipeline relies on. RgbToHsv takes hue and
 * saturation through MulDiv's whole-number division, and both conversions finish through Clamp8.
 * Because saturation and value are whole percentages, converting there and back need not return
 * the same bytes.
 */
#include "core/effects/pixel_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/effects/real.h"

namespace zendril {

using effects_detail::Store;

uint8_t Clamp8(float x) {
    // Comparisons with NaN are false, so the negated test catches it before the cast to int, which
    // would be undefined.
    if (!(x > 0.0f)) {
        return 0;
    }
    if (x >= 255.0f) {
        return 255;
    }
    // Explicit ties-to-even, independent of the current rounding mode. Both
    // the floor and the difference are exact for floats in this range.
    const float whole = std::floor(x);
    const float fraction = x - whole;
    int value = static_cast<int>(whole);
    if (fraction > 0.5f || (fraction == 0.5f && (value & 1) != 0)) {
        ++value;
    }
    return static_cast<uint8_t>(value);
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) {
        return -1;
    }
    const int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    const int64_t absRemainder = remainder < 0 ? -remainder : remainder;
    const int64_t absDivisor = c < 0 ? -static_cast<int64_t>(c) : c;
    // The sign comes from the operands because the quotient may already be 0: -1 * 1 / 2 has
    // quotient 0 and must become -1.
    if (2 * absRemainder >= absDivisor) {
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    }
    if (quotient > std::numeric_limits<int32_t>::max() ||
        quotient < std::numeric_limits<int32_t>::min()) {
        return -1;
    }
    return static_cast<int32_t>(quotient);
}

int64_t RoundHalfEven(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    // 2^63 as a double; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (x >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    // Strictly less, since -2^63 itself still fits.
    if (x < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    const double whole = std::floor(x);
    const double fraction = x - whole;
    auto value = static_cast<int64_t>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && (value & 1) != 0)) {
        ++value;
    }
    return value;
}

Hsv RgbToHsv(uint8_t r, uint8_t g, uint8_t b) {
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int d = high - low;
    const int s255 = high != 0 ? MulDiv(d, 255, high) : 0;
    int hue = 0;
    // Any difference between the channels makes s255 at least 1, so d is never 0 in the divisions
    // below.
    if (s255 != 0) {
        if (high == r) {
            hue = MulDiv(g - b, 60, d);
        } else if (high == g) {
            hue = MulDiv(b - r, 60, d) + 120;
        } else {
            hue = MulDiv(r - g, 60, d) + 240;
        }
        // Only the red sector can go negative: 255, 0, 64 gives -15, which becomes 345.
        if (hue < 0) {
            hue += 360;
        }
    }
    Hsv out;
    out.h = hue;
    out.v = Clamp8(Store(high * 100 / 255.0));
    out.s = Clamp8(Store(s255 * 100 / 255.0));
    return out;
}

Rgb HsvToRgb(int h, uint8_t s, uint8_t v) {
    // A negative hue has no sector; it is taken like one above 359.
    if (h > 359 || h < 0) {
        h = 0;
    }
    if (s > 100) {
        s = 100;
    }
    if (v > 100) {
        v = 100;
    }
    const uint8_t top = Clamp8(Store(v * 2.55));
    if (s == 0) {
        return Rgb{top, top, top};
    }
    const int sector = h / 60;
    const int f = h % 60;
    // The divisor 6000 is 100 percent times the 60 degrees of a sector. Hue 30 at full saturation
    // and value gives w = 127.5, rounded to 128, and so the colour 255, 128, 0.
    const uint8_t p = Clamp8(Store((1 - s / 100.0) * top));
    const uint8_t q = Clamp8(Store((1 - s * f / 6000.0) * top));
    const uint8_t w = Clamp8(Store((1 - s * (60 - f) / 6000.0) * top));
    switch (sector) {
        case 0:
            return Rgb{top, w, p};
        case 1:
            return Rgb{q, top, p};
        case 2:
            return Rgb{p, top, w};
        case 3:
            return Rgb{p, q, top};
        case 4:
            return Rgb{w, p, top};
        default:
            return Rgb{top, p, q};
    }
}

}  // namespace zendril
