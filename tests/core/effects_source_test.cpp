/*
 * Checks the arithmetic that recovers transparent pixels from two drawings and the sizing and
 * loading of effect parameters. The same picture drawn over pure red and over pure blue gives one
 * colour and alpha pair, first per pixel and then for whole images. EffectValues then feed two
 * separate paths: the size a rendered effect needs, and the live copy of the parameters. Expected
 * values are worked out by hand, so a change in rounding, wrapping or clamping shows up here.
 */
#include <gtest/gtest.h>

#include "core/effects/image.h"
#include "core/effects/parameters.h"
#include "core/effects/source.h"

namespace zendril {
namespace {

// Alpha comes from the red channels alone. Red and green are scaled from the blue drawing,
// multiplying before the truncating division: 100 * 255 / 128 = 199 and 50 * 255 / 128 = 99.
// Dividing first would give a factor of 1 and leave 100 and 50. In the wrapping case 255 + 101 -
// 100 = 256, which a byte holds as 0.
TEST(EffectsRecoverPixel, Cases) {
    const struct {
        Rgb onRed, onBlue;
        Rgba expected;
    } cases[] = {
        // The worked example: alpha 255 + 100 - 227 = 128, colour scaled by
        // 255 div 128, blue taken from the red drawing.
        {{227, 50, 25}, {100, 50, 152}, {199, 99, 49, 128}},
        // The same on both: opaque.
        {{10, 20, 30}, {10, 20, 30}, {10, 20, 30, 255}},
        // Pure fill colours on both: transparent, colour of the blue drawing.
        {{255, 0, 0}, {0, 0, 255}, {0, 0, 255, 0}},
        // The red difference wraps to 0: treated as transparent.
        {{100, 0, 0}, {101, 0, 255}, {101, 0, 255, 0}},
        // Results beyond a byte keep their low 8 bits (250 * 255 = 63750 -> 6,
        // 200 * 255 = 51000 -> 56).
        {{255, 0, 200}, {1, 250, 0}, {255, 6, 56, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecoverPixel(c.onRed, c.onBlue), c.expected)
            << int(c.onRed.r) << "," << int(c.onRed.g) << "," << int(c.onRed.b);
    }
}

TEST(EffectsRecoverSource, WholeDrawing) {
    Image24 onRed(2, 1), onBlue(2, 1);
    onRed.SetPixel(0, 0, Rgb{227, 50, 25});
    onBlue.SetPixel(0, 0, Rgb{100, 50, 152});
    // A pixel the picture never touched still shows each drawing's fill, so it must come back with
    // alpha 0.
    onRed.SetPixel(1, 0, kScratchRed);
    onBlue.SetPixel(1, 0, kScratchBlue);
    const SourceImages source = RecoverSource(onRed, onBlue);
    ASSERT_EQ(source.color.Width(), 2);
    ASSERT_EQ(source.alpha.Height(), 1);
    EXPECT_EQ(source.color.Pixel(0, 0), (Rgb{199, 99, 49}));
    EXPECT_EQ(source.alpha.At(0, 0), 128);
    EXPECT_EQ(source.color.Pixel(1, 0), kScratchBlue);
    EXPECT_EQ(source.alpha.At(1, 0), 0);
    // In memory the colour image keeps the blue, green, red order.
    EXPECT_EQ(source.color.Row(0)[0], 49);
    EXPECT_EQ(source.color.Row(0)[2], 199);
}

// The widths agree here and only the heights differ, so comparing one dimension is not enough.
TEST(EffectsRecoverSource, MismatchedOrEmptyDrawingsGiveEmptyImages) {
    EXPECT_TRUE(RecoverSource(Image24(2, 2), Image24(2, 3)).color.IsEmpty());
    const SourceImages empty = RecoverSource(Image24(), Image24());
    EXPECT_TRUE(empty.color.IsEmpty());
    EXPECT_TRUE(empty.alpha.IsEmpty());
}

// Each move and visible shadow offset widens its side by twice its absolute value: width 32 + 2 *
// 3 + 2 * 5 = 48, height 32 + 2 * 4 + 0 = 40. Percentages scale the source alone, so a width of 0
// percent still leaves 6 + 10 = 16. An empty source stays empty even with rotation room.
TEST(EffectsRequiredSize, Table) {
    EffectValues plain;
    EffectValues shadow;
    shadow.Shadow = true;
    EffectValues moved;
    moved.MoveX = -3;
    moved.MoveY = 4;
    moved.Shadow = true;
    moved.ShadowX = -5;
    moved.ShadowY = 0;
    // Copied after the moves and shadow are set, so only the width differs from that row.
    EffectValues flat = moved;
    flat.WidthPercentage = 0;
    EffectValues halved;
    halved.WidthPercentage = 50;
    halved.HeightPercentage = 150;
    const struct {
        const char* name;
        EffectValues effect;
        int w, h;
        bool rotation;
        RequiredSize expected;
    } cases[] = {
        {"rotation room", plain, 32, 32, true, {45, 45}},  // 45.25 rounds to 45
        {"plain", plain, 32, 32, false, {32, 32}},
        {"default shadow", shadow, 32, 32, false, {36, 36}},
        {"moves and shadow", moved, 32, 32, false, {32 + 6 + 10, 32 + 8}},
        {"zero width", flat, 32, 32, false, {6 + 10, 32 + 8}},
        // 50 * 33 / 100 = 16.5 and 150 * 33 / 100 = 49.5: ties to even.
        {"ties", halved, 33, 33, false, {16, 50}},
        {"empty source", plain, 0, 0, true, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeRequiredSize(c.effect, c.w, c.h, c.rotation), c.expected) << c.name;
    }
}

// Counted, the offsets would give 10 + 2 * 40 = 90 each way.
TEST(EffectsRequiredSize, InvisibleShadowKeepsItsOffsetsOutOfTheSize) {
    EffectValues e;
    e.ShadowX = 40;
    e.ShadowY = 40;
    EXPECT_EQ(ComputeRequiredSize(e, 10, 10, false), (RequiredSize{10, 10}));
}

// INT32_MIN has no positive counterpart in 32 bits, and twice its size plus 10 is 4294967306, so
// the sum needs a wider type before it is clamped.
TEST(EffectsRequiredSize, ExtremeMovesSaturate) {
    EffectValues e;
    e.MoveX = INT32_MIN;
    EXPECT_EQ(ComputeRequiredSize(e, 10, 10, false).width, INT32_MAX);
}

// The stored size is both the value compared against and the output, so a caller must keep it
// between calls.
TEST(EffectsRequiredSize, UpdateReportsOnlyChanges) {
    EffectValues e;
    RequiredSize stored;
    EXPECT_TRUE(UpdateRequiredSize(e, 32, 32, false, stored));
    EXPECT_EQ(stored, (RequiredSize{32, 32}));
    EXPECT_FALSE(UpdateRequiredSize(e, 32, 32, false, stored));
    e.Shadow = true;
    EXPECT_TRUE(UpdateRequiredSize(e, 32, 32, false, stored));
    EXPECT_EQ(stored, (RequiredSize{36, 36}));
}

TEST(EffectsLiveParameters, LoadCopiesAndHidesAnInvisibleShadow) {
    EffectValues e;
    e.ColorShiftR = -7;
    e.ColorPercentageV = 33;
    e.MaskColor = MakeColor(1, 2, 3);
    // More than a full turn, and loaded as it stands: angles are not reduced here.
    e.RotationAngle = 450;
    e.ColorInversionB = 200;
    e.Brightness = 50;
    e.ShadowBlurRadius = 5;
    e.MoveY = -9;
    e.ShadowX = 3;
    e.ShadowY = 4;
    e.ShadowAlpha = 77;
    LiveParameters live = LoadLiveParameters(e);
    EXPECT_EQ(live.ColorShiftR, -7);
    EXPECT_EQ(live.ColorPercentageV, 33);
    EXPECT_EQ(live.MaskColor, MakeColor(1, 2, 3));
    EXPECT_EQ(live.RotationAngle, 450);
    EXPECT_EQ(live.ColorInversionB, 200);
    EXPECT_EQ(live.Brightness, 50);
    // The blur radius survives although the shadow is off; only the offsets and alpha are zeroed.
    EXPECT_EQ(live.ShadowBlurRadius, 5);
    EXPECT_EQ(live.MoveY, -9);
    EXPECT_FALSE(live.Shadow);
    EXPECT_EQ(live.ShadowX, 0);
    EXPECT_EQ(live.ShadowY, 0);
    EXPECT_EQ(live.ShadowAlpha, 0);

    // Loading left the source values untouched, so switching the shadow on brings back 3, 4 and
    // 77.
    e.Shadow = true;
    live = LoadLiveParameters(e);
    EXPECT_TRUE(live.Shadow);
    EXPECT_EQ(live.ShadowX, 3);
    EXPECT_EQ(live.ShadowY, 4);
    EXPECT_EQ(live.ShadowAlpha, 77);
}

}  // namespace
}  // namespace zendril
