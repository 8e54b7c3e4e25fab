// The scalar arithmetic the effect pipeline is built from. Every result is
// fixed to the last bit, so that a picture renders the same bytes everywhere.
#pragma once

#include <cstdint>

#include "core/effects/image.h"

namespace zendril {

// A 32-bit real limited to a byte: 0 for anything not above 0 (NaN
// included), 255 from 255 on, otherwise rounded to the nearest with ties to
// even (2.5 -> 2, 3.5 -> 4, 127.5 -> 128).
uint8_t Clamp8(float x);

// a * b / c computed exactly and rounded to the nearest, halves away from
// zero. -1 when c is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Nearest integer, ties to even; NaN gives 0 and values beyond the 64-bit
// range saturate. The widget side uses it for its interpolated settings.
int64_t RoundHalfEven(double x);

struct Hsv {
    int h = 0;      // degrees, 0..359
    uint8_t s = 0;  // percent, 0..100
    uint8_t v = 0;  // percent, 0..100
    friend bool operator==(const Hsv&, const Hsv&) = default;
};

Hsv RgbToHsv(uint8_t r, uint8_t g, uint8_t b);

// A hue above 359 counts as 0; saturation and value above 100 count as 100.
Rgb HsvToRgb(int h, uint8_t s, uint8_t v);

}  // namespace zendril
