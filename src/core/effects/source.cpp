#include "core/effects/source.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/effects/pixel_math.h"
#include "core/effects/real.h"

namespace zendril {

Rgba RecoverPixel(Rgb onRed, Rgb onBlue) {
    if (onRed == onBlue) {
        return Rgba{onBlue.r, onBlue.g, onBlue.b, 255};
    }
    if (onRed == kScratchRed && onBlue == kScratchBlue) {
        return Rgba{onBlue.r, onBlue.g, onBlue.b, 0};
    }
    // Over red the red channel gained 255 * (1 - a), over blue it did not;
    // blue is read from the red drawing for the same reason.
    const int a = (255 + onBlue.r - onRed.r) & 0xFF;
    if (a == 0) {
        return Rgba{onBlue.r, onBlue.g, onBlue.b, 0};
    }
    return Rgba{static_cast<uint8_t>(onBlue.r * 255 / a), static_cast<uint8_t>(onBlue.g * 255 / a),
                static_cast<uint8_t>(onRed.b * 255 / a), static_cast<uint8_t>(a)};
}

SourceImages RecoverSource(const Image24& onRed, const Image24& onBlue) {
    SourceImages out;
    if (onRed.Width() != onBlue.Width() || onRed.Height() != onBlue.Height()) {
        return out;
    }
    const int w = onRed.Width();
    const int h = onRed.Height();
    out.color.Resize(w, h);
    out.alpha.Resize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba p = RecoverPixel(onRed.Pixel(x, y), onBlue.Pixel(x, y));
            out.color.SetPixel(x, y, Rgb{p.r, p.g, p.b});
            out.alpha.Set(x, y, p.a);
        }
    }
    return out;
}

namespace {

int SaturateToInt(int64_t v) {
    if (v > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (v < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

int64_t ScaledExtent(int16_t percentage, int size, float k, int32_t move, bool shadow,
                     int32_t shadowOffset) {
    const int64_t product = static_cast<int64_t>(percentage) * size;
    int64_t extent = RoundHalfEven(static_cast<double>(product) * k / 100.0) +
                     2 * std::llabs(static_cast<int64_t>(move));
    if (shadow) {
        extent += 2 * std::llabs(static_cast<int64_t>(shadowOffset));
    }
    return extent;
}

}  // namespace

RequiredSize ComputeRequiredSize(const EffectValues& effect, int sourceWidth, int sourceHeight,
                                 bool considerRotationSize) {
    // The square root of 2 as a 32-bit real: 1.41421354.
    const float k = considerRotationSize ? effects_detail::Store(std::sqrt(2.0)) : 1.0f;
    RequiredSize size;
    size.width = SaturateToInt(ScaledExtent(effect.WidthPercentage, sourceWidth, k, effect.MoveX,
                                            effect.Shadow, effect.ShadowX));
    size.height = SaturateToInt(ScaledExtent(effect.HeightPercentage, sourceHeight, k, effect.MoveY,
                                             effect.Shadow, effect.ShadowY));
    return size;
}

bool UpdateRequiredSize(const EffectValues& effect, int sourceWidth, int sourceHeight,
                        bool considerRotationSize, RequiredSize& required) {
    const RequiredSize size =
        ComputeRequiredSize(effect, sourceWidth, sourceHeight, considerRotationSize);
    if (size == required) {
        return false;
    }
    required = size;
    return true;
}

}  // namespace zendril
