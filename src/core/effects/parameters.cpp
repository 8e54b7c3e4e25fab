/*
 * Builds the set of numbers Render works from out of an effect's own settings. It is a
 * field-by-field copy, because the two records are separate types with different members. A field
 * added to both needs its own line here, or the live copy silently keeps its default.
 */
#include "core/effects/parameters.h"

namespace zendril {

LiveParameters LoadLiveParameters(const EffectValues& effect) {
    LiveParameters live;
    live.ColorShiftR = effect.ColorShiftR;
    live.ColorShiftG = effect.ColorShiftG;
    live.ColorShiftB = effect.ColorShiftB;
    live.ColorShiftA = effect.ColorShiftA;
    live.ColorPercentageR = effect.ColorPercentageR;
    live.ColorPercentageG = effect.ColorPercentageG;
    live.ColorPercentageB = effect.ColorPercentageB;
    live.ColorPercentageA = effect.ColorPercentageA;
    live.ColorShiftH = effect.ColorShiftH;
    live.ColorShiftS = effect.ColorShiftS;
    live.ColorShiftV = effect.ColorShiftV;
    live.ColorPercentageH = effect.ColorPercentageH;
    live.ColorPercentageS = effect.ColorPercentageS;
    live.ColorPercentageV = effect.ColorPercentageV;
    live.InvertColors = effect.InvertColors;
    live.GrayScale = effect.GrayScale;
    live.Masked = effect.Masked;
    live.MaskColor = effect.MaskColor;
    live.WidthPercentage = effect.WidthPercentage;
    live.HeightPercentage = effect.HeightPercentage;
    live.RotationAngle = effect.RotationAngle;
    live.ColorInversionR = effect.ColorInversionR;
    live.ColorInversionG = effect.ColorInversionG;
    live.ColorInversionB = effect.ColorInversionB;
    live.Brightness = effect.Brightness;
    live.Contrast = effect.Contrast;
    live.Shadow = effect.Shadow;
    live.ShadowColor = effect.ShadowColor;
    // Render decides on the shadow pass by ShadowAlpha alone, so the 0 here is what switches the
    // pass off. Shadow offsets of 2 and 2 with Shadow off arrive as 0 and 0. ShadowColor and
    // ShadowBlurRadius can stay as they are, since they have no effect while ShadowAlpha is 0.
    live.ShadowX = effect.Shadow ? effect.ShadowX : 0;
    live.ShadowY = effect.Shadow ? effect.ShadowY : 0;
    live.ShadowAlpha = effect.Shadow ? effect.ShadowAlpha : 0;
    live.ShadowBlurRadius = effect.ShadowBlurRadius;
    live.MoveX = effect.MoveX;
    live.MoveY = effect.MoveY;
    return live;
}

}  // namespace zendril
