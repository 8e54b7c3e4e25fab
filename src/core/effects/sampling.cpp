#include "core/effects/sampling.h"

#include <algorithm>
#include <cmath>

#include "core/effects/pixel_math.h"
#include "core/effects/real.h"

namespace zendril {

using effects_detail::AddOnes;
using effects_detail::Store;

namespace effects_detail {

// Inside one binade below 2^24 adding 1 is exact, so only the steps that
// cross a power of two need rounding.
float AddOnes(float s, int64_t k) {
    constexpr float kExactLimit = 16777216.0f;  // 2^24
    while (k > 0) {
        if (s < 1.0f || s >= kExactLimit) {
            const float next = Store(static_cast<double>(s) + 1.0);
            if (next == s) {
                break;  // adding 1 no longer changes the sum
            }
            s = next;
            --k;
            continue;
        }
        int exponent = 0;
        std::frexp(s, &exponent);
        const double binadeEnd = std::ldexp(1.0, exponent);
        const auto exactSteps = static_cast<int64_t>(std::ceil(binadeEnd - s)) - 1;
        if (exactSteps >= k) {
            s = Store(static_cast<double>(s) + static_cast<double>(k));
            k = 0;
        } else {
            s = Store(static_cast<double>(s) + static_cast<double>(exactSteps));
            k -= exactSteps;
            s = Store(static_cast<double>(s) + 1.0);
            --k;
        }
    }
    return s;
}

}  // namespace effects_detail

namespace {

// Pixels that can be read: those inside both images.
int ReadableWidth(const Image24& color, const Image8& alpha) {
    return std::min(color.Width(), alpha.Width());
}
int ReadableHeight(const Image24& color, const Image8& alpha) {
    return std::min(color.Height(), alpha.Height());
}

// Running weighted sums of one row, or of the rectangle over its rows.
struct AreaSums {
    float alpha = 0;         // sum w*A
    float premul[3] = {};    // sum w*C*A/255
    float straight[3] = {};  // sum w*C
    float weight = 0;        // sum w

    void Add(float w, const Rgba& p) {
        const uint8_t channel[3] = {p.r, p.g, p.b};
        alpha = Store(alpha + static_cast<double>(w) * p.a);
        for (int c = 0; c < 3; ++c) {
            premul[c] = Store(premul[c] + static_cast<double>(w) * channel[c] * p.a / 255.0);
            straight[c] = Store(straight[c] + static_cast<double>(w) * channel[c]);
        }
        weight = Store(weight + static_cast<double>(w));
    }

    // A transparent black pixel adds nothing but its weight.
    void AddEmpty(float w) { weight = Store(weight + static_cast<double>(w)); }
    void AddEmptyUnits(int64_t count) { weight = AddOnes(weight, count); }

    Rgba Result(float length) const {
        float channel[3];
        Rgba out;
        if (alpha != 0) {
            for (int c = 0; c < 3; ++c) {
                channel[c] = Store(premul[c] * 255.0 / alpha);
            }
            out.a = Clamp8(Store(alpha / static_cast<double>(length)));
        } else {
            for (int c = 0; c < 3; ++c) {
                channel[c] = Store(straight[c] / static_cast<double>(weight));
            }
            out.a = 0;
        }
        out.r = Clamp8(channel[0]);
        out.g = Clamp8(channel[1]);
        out.b = Clamp8(channel[2]);
        return out;
    }
};

// Walks one axis from low to high in steps that end at whole numbers, the
// way the footprint is averaged: inside(index, weight) for every segment whose
// index lies in 0..count-1, outside(weight) for a single segment beyond, and
// outsideUnits(k) for k segments of weight 1 beyond, taken together so that
// the work stays bounded whatever the coordinates.
template <class Inside, class Outside, class OutsideUnits>
void WalkAxis(float low, float high, int count, Inside inside, Outside outside,
              OutsideUnits outsideUnits) {
    float pos = low;
    while (pos != high) {
        const float whole = std::trunc(pos);
        const auto index = static_cast<int64_t>(whole);
        if (pos == whole && (index < 0 || index >= count)) {
            // Unit segments starting at pos, pos + 1, ... that stay outside
            // and do not reach beyond high.
            const auto lastWholeEnd = static_cast<int64_t>(std::floor(high));
            int64_t lastStart = lastWholeEnd - 1;
            if (index < 0) {
                lastStart = std::min<int64_t>(lastStart, -1);
            }
            if (lastStart >= index) {
                const int64_t units = lastStart - index + 1;
                outsideUnits(units);
                pos = static_cast<float>(index + units);
                continue;
            }
        }
        float end = Store(static_cast<double>(whole) + 1.0);
        float weight;
        if (end > high) {
            end = high;
            weight = Store(static_cast<double>(high) - pos);
        } else {
            weight = Store(1.0 - (static_cast<double>(pos) - whole));
        }
        if (index >= 0 && index < count) {
            inside(static_cast<int>(index), weight);
        } else {
            outside(weight);
        }
        pos = end;
    }
}

}  // namespace

Rgba SampleDirect(const Image24& color, const Image8& alpha, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= ReadableWidth(color, alpha) || y >= ReadableHeight(color, alpha)) {
        return Rgba{};
    }
    const int xi = static_cast<int>(x);
    const int yi = static_cast<int>(y);
    const Rgb c = color.Pixel(xi, yi);
    return Rgba{c.r, c.g, c.b, alpha.At(xi, yi)};
}

Rgba SampleBilinear(const Image24& color, const Image8& alpha, float x, float y) {
    const int ws = color.Width();
    const int hs = color.Height();
    // Written so that a coordinate that is not a number falls outside too.
    if (!(x >= -1.0f && x < ws && y >= -1.0f && y < hs)) {
        return Rgba{};
    }
    const int64_t ix = x < 0 ? -1 : static_cast<int64_t>(x);
    const int64_t iy = y < 0 ? -1 : static_cast<int64_t>(y);
    const float fx = Store(static_cast<double>(x) - ix);
    const float fy = Store(static_cast<double>(y) - iy);
    const float w00 = Store((1.0 - fx) * (1.0 - fy));
    const float w10 = Store(static_cast<double>(fx) * (1.0 - fy));
    const float w01 = Store((1.0 - fx) * fy);
    const float w11 = Store(static_cast<double>(fx) * fy);
    const Rgba p00 = SampleDirect(color, alpha, ix, iy);
    const Rgba p10 = SampleDirect(color, alpha, ix + 1, iy);
    const Rgba p01 = SampleDirect(color, alpha, ix, iy + 1);
    const Rgba p11 = SampleDirect(color, alpha, ix + 1, iy + 1);

    const uint8_t a =
        Clamp8(Store(static_cast<double>(w00) * p00.a + static_cast<double>(w10) * p10.a +
                     static_cast<double>(w01) * p01.a + static_cast<double>(w11) * p11.a));
    auto mix = [&](uint8_t Rgba::*channel) {
        const double c00 = p00.*channel, c10 = p10.*channel, c01 = p01.*channel, c11 = p11.*channel;
        if (a != 0) {
            return Clamp8(Store(
                (w00 * c00 * p00.a + w10 * c10 * p10.a + w01 * c01 * p01.a + w11 * c11 * p11.a) /
                a));
        }
        return Clamp8(Store(w00 * c00 + w10 * c10 + w01 * c01 + w11 * c11));
    };
    return Rgba{mix(&Rgba::r), mix(&Rgba::g), mix(&Rgba::b), a};
}

Rgba SampleArea(const Image24& color, const Image8& alpha, float x0, float y0, float x1, float y1) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        return Rgba{};
    }
    // Beyond 2^24 a step to the next whole number no longer advances a 32-bit
    // real; such corners are pulled in to where it still does.
    static constexpr float kLimit = 16777216.0f;
    auto bound = [](float v) { return std::clamp(v, -kLimit, kLimit); };
    const float left = bound(std::min(x0, x1));
    const float right = bound(std::max(x0, x1));
    const float top = bound(std::min(y0, y1));
    const float bottom = bound(std::max(y0, y1));
    const float rowLength = Store(static_cast<double>(right) - left);
    const float height = Store(static_cast<double>(bottom) - top);
    const int ws = ReadableWidth(color, alpha);
    const int hs = ReadableHeight(color, alpha);

    AreaSums area;
    WalkAxis(
        top, bottom, hs,
        [&](int row, float rowWeight) {
            AreaSums line;
            WalkAxis(
                left, right, ws,
                [&](int column, float w) {
                    const Rgb c = color.Pixel(column, row);
                    line.Add(w, Rgba{c.r, c.g, c.b, alpha.At(column, row)});
                },
                [&](float w) { line.AddEmpty(w); },
                [&](int64_t units) { line.AddEmptyUnits(units); });
            area.Add(rowWeight, line.Result(rowLength));
        },
        // A row outside the source averages to transparent black.
        [&](float rowWeight) { area.AddEmpty(rowWeight); },
        [&](int64_t units) { area.AddEmptyUnits(units); });
    return area.Result(height);
}

}  // namespace zendril
