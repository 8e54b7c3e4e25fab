// The numeric settings of one effect as the pixel core reads them, and the
// live copy that the button renders from and that transitions interpolate.
#pragma once

#include <cstdint>

#include "core/effects/image.h"

namespace zendril {

// Every setting of an effect that rendering and sizing read. The widget side
// fills it from its effect object, with system colours already resolved to
// RGB (the defaults below are the effect's own; kClGrayText must be resolved
// before rendering).
struct EffectValues {
    int16_t ColorShiftR = 0;
    int16_t ColorShiftG = 0;
    int16_t ColorShiftB = 0;
    int16_t ColorShiftA = 0;
    int16_t ColorPercentageR = 100;
    int16_t ColorPercentageG = 100;
    int16_t ColorPercentageB = 100;
    int16_t ColorPercentageA = 100;
    int16_t ColorShiftH = 0;
    int16_t ColorShiftS = 0;
    int16_t ColorShiftV = 0;
    int16_t ColorPercentageH = 100;
    int16_t ColorPercentageS = 100;
    int16_t ColorPercentageV = 100;
    bool InvertColors = false;
    bool GrayScale = false;
    bool Masked = false;
    TColor MaskColor = kClGrayText;
    bool CustomColoring = false;
    int16_t WidthPercentage = 100;
    int16_t HeightPercentage = 100;
    int16_t RotationAngle = 0;  // tenths of a degree
    bool CustomMapping = false;
    uint8_t ColorInversionR = 0;
    uint8_t ColorInversionG = 0;
    uint8_t ColorInversionB = 0;
    int16_t Brightness = 0;
    int16_t Contrast = 0;
    bool Shadow = false;
    TColor ShadowColor = kClBlack;
    int32_t ShadowX = 2;
    int32_t ShadowY = 2;
    uint8_t ShadowAlpha = 100;
    uint8_t ShadowBlurRadius = 2;
    int32_t MoveX = 0;
    int32_t MoveY = 0;

    friend bool operator==(const EffectValues&, const EffectValues&) = default;
};

// What Render reads instead of the effect's own numbers. CustomColoring and
// CustomMapping are not part of it: Render takes them from the effect.
struct LiveParameters {
    int16_t ColorShiftR = 0;
    int16_t ColorShiftG = 0;
    int16_t ColorShiftB = 0;
    int16_t ColorShiftA = 0;
    int16_t ColorPercentageR = 100;
    int16_t ColorPercentageG = 100;
    int16_t ColorPercentageB = 100;
    int16_t ColorPercentageA = 100;
    int16_t ColorShiftH = 0;
    int16_t ColorShiftS = 0;
    int16_t ColorShiftV = 0;
    int16_t ColorPercentageH = 100;
    int16_t ColorPercentageS = 100;
    int16_t ColorPercentageV = 100;
    bool InvertColors = false;
    bool GrayScale = false;
    bool Masked = false;
    TColor MaskColor = kClGrayText;
    int16_t WidthPercentage = 100;
    int16_t HeightPercentage = 100;
    int16_t RotationAngle = 0;
    uint8_t ColorInversionR = 0;
    uint8_t ColorInversionG = 0;
    uint8_t ColorInversionB = 0;
    int16_t Brightness = 0;
    int16_t Contrast = 0;
    bool Shadow = false;
    TColor ShadowColor = kClBlack;
    int32_t ShadowX = 0;
    int32_t ShadowY = 0;
    uint8_t ShadowAlpha = 0;
    uint8_t ShadowBlurRadius = 2;
    int32_t MoveX = 0;
    int32_t MoveY = 0;

    friend bool operator==(const LiveParameters&, const LiveParameters&) = default;
};

// Copies every field; with Shadow off, ShadowX, ShadowY and ShadowAlpha
// become 0 so that an invisible shadow neither shifts nor tints the picture.
// (Saving and restoring the live set is a plain copy of the record.)
LiveParameters LoadLiveParameters(const EffectValues& effect);

}  // namespace zendril
