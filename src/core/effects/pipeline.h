// Render: one effect, through its live parameters, onto a target image that
// already holds the background.
#pragma once

#include <functional>
#include <vector>

#include "core/effects/image.h"
#include "core/effects/parameters.h"

namespace zendril {

// OnCustomMapping: (u, v) is the footprint corner in target-centred
// coordinates after rotation and scaling; the handler sets (x, y), which
// arrive pre-loaded with (u, v), to the corner to use instead.
using CustomMappingHandler = std::function<void(float u, float v, float& x, float& y)>;

// OnCustomColoring: the handler may change all four channels of the pixel.
using CustomColoringHandler = std::function<void(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a)>;

struct RenderInputs {
    // The effect's prepared source (both images of the same size). Missing or
    // empty images render nothing.
    const Image24* SourceColor = nullptr;
    const Image8* SourceAlpha = nullptr;

    // The button's live parameters (system colours resolved).
    LiveParameters Live;

    // From the rendered effect itself.
    bool CustomMapping = false;
    bool CustomColoring = false;
    CustomMappingHandler OnCustomMapping;    // used when CustomMapping and set
    CustomColoringHandler OnCustomColoring;  // used when CustomColoring and set

    // Transition state of the button. A blend is shown only when its Changing
    // flag is set and the animation timer runs; InvertColors, GrayScale and
    // Masked in Live then hold the look the transition started from.
    double TransitionProgress = 0.0;
    bool AnimationTimerRunning = false;
    bool InvertChanging = false;
    bool GrayScaleChanging = false;
    bool MaskChanging = false;
};

// Renders onto target (its size is the button's client size). When shape is
// given (the button's ImageShape), it is resized to the target and receives
// 255 for every pixel that came out with non-zero alpha (shadow included) and
// 0 elsewhere.
void Render(const RenderInputs& inputs, Image24& target, Image8* shape = nullptr);

// A horizontal run of opaque shape pixels.
struct ShapeRun {
    int y = 0;
    int x = 0;
    int length = 0;
    friend bool operator==(const ShapeRun&, const ShapeRun&) = default;
};

// The shape mask as runs, row by row from the top, left to right: the widget
// unites them into its window region. No runs means no opaque pixel, which
// the widget shows as no shape at all (the full rectangle).
std::vector<ShapeRun> ShapeRuns(const Image8& shape);

}  // namespace zendril
