// Source preparation: colour and alpha recovered from the same drawing made
// once over red and once over blue, and the room an effect needs.
#pragma once

#include "core/effects/image.h"
#include "core/effects/parameters.h"

namespace zendril {

// Fill colours of the two scratch drawings.
inline constexpr Rgb kScratchRed{255, 0, 0};
inline constexpr Rgb kScratchBlue{0, 0, 255};

// One pixel: the same on both drawings is opaque; pure red over pure blue is
// transparent; otherwise alpha comes from the red channel difference and the
// colour is un-premultiplied from the channels the fill did not touch.
Rgba RecoverPixel(Rgb onRed, Rgb onBlue);

struct SourceImages {
    Image24 color;  // straight, not premultiplied
    Image8 alpha;
};

// The whole drawing, pixel by pixel. Drawings of different sizes cannot come
// from one picture: they give empty images.
SourceImages RecoverSource(const Image24& onRed, const Image24& onBlue);

struct RequiredSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const RequiredSize&, const RequiredSize&) = default;
};

// Room the effect needs on the button: the scaled source (times the square
// root of 2 when the button makes room for rotation), plus twice the moves
// and, with a shadow, twice the shadow offsets. Uses the effect's own
// settings, not the live ones. Results beyond the int range saturate.
RequiredSize ComputeRequiredSize(const EffectValues& effect, int sourceWidth, int sourceHeight,
                                 bool considerRotationSize);

// Stores the computed size in required and returns true when it changed;
// the caller then runs the button's AutoSizeIfNeeded.
bool UpdateRequiredSize(const EffectValues& effect, int sourceWidth, int sourceHeight,
                        bool considerRotationSize, RequiredSize& required);

}  // namespace zendril
