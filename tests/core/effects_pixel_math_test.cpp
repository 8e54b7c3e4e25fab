/*
 * Checks the rounding, HSV and colour-value helpers of the effects, mostly through tables of
 * inputs and exact results. Clamp8 and RoundHalfEven send ties to the even neighbour while MulDiv
 * sends them away from zero, so one cannot replace the other. The HSV tests fix each direction
 * alone, then chain RgbToHsv and HsvToRgb, where whole degrees and percents limit what comes back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/effects/image.h"
#include "core/effects/pixel_math.h"

namespace zendril {
namespace {

// NaN fails every ordered comparison, so it needs a result of its own: 0, as for anything below
// the range.
TEST(EffectsClamp8, RoundsTiesToEvenAndLimits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int expected;
    } cases[] = {
        {nan, 0},      {-inf, 0},     {-1.0f, 0},     {0.0f, 0},     {0.49f, 0},
        {0.5f, 0},     {0.51f, 1},    {1.5f, 2},      {2.5f, 2},     {3.5f, 4},
        {127.5f, 128}, {128.5f, 128}, {254.49f, 254}, {254.5f, 254}, {254.51f, 255},
        {255.0f, 255}, {300.0f, 255}, {inf, 255},     {77.499f, 77}, {-0.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Clamp8(c.x), c.expected) << "x = " << c.x;
    }
}

// -1 is both a normal result and the failure value: -2 * 1 / 3 rounds to -1, and so do a zero
// divisor and an overflow report, so the result alone does not tell them apart.
TEST(EffectsMulDiv, RoundsHalvesAwayFromZero) {
    const struct {
        int32_t a, b, c, expected;
    } cases[] = {
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {5, 1, -2, -3},
        {-5, -1, -2, -3},
        {7, 1, 2, 4},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {-2, 1, 3, -1},
        {0, 60, 7, 0},
        {255, 255, 255, 255},
        {128, 60, 255, 30},
        {-1, 60, 255, 0},
        {-3, 60, 72, -3},                // -2.5 -> -3
        {2147483647, 2, 2, 2147483647},  // exact despite a 64-bit product
        {1, 1, 0, -1},                   // no divisor
        {2147483647, 2, 1, -1},          // result does not fit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(EffectsRoundHalfEven, Table) {
    const struct {
        double x;
        int64_t expected;
    } cases[] = {{6.5, 6},         {7.5, 8},      {-6.5, -6},
                 {-7.5, -8},       {45.2548, 45}, {-0.4, 0},
                 {-0.6, -1},       {0.5, 0},      {1e300, std::numeric_limits<int64_t>::max()},
                 {std::nan(""), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.x), c.expected) << c.x;
    }
}

// 255,0,4 has hue 360 - 60 * 4 / 255 = 359.06, hence 359. 1,0,0 is fully saturated, yet its value
// of 0.39 percent rounds to 0.
TEST(EffectsHsv, RgbToHsvAtTheEdges) {
    const struct {
        uint8_t r, g, b;
        Hsv expected;
    } cases[] = {
        {0, 0, 0, {0, 0, 0}},           {255, 255, 255, {0, 0, 100}},
        {128, 128, 128, {0, 0, 50}},    {255, 0, 0, {0, 100, 100}},
        {255, 255, 0, {60, 100, 100}},  {0, 255, 0, {120, 100, 100}},
        {0, 255, 255, {180, 100, 100}}, {0, 0, 255, {240, 100, 100}},
        {255, 0, 255, {300, 100, 100}}, {1, 0, 0, {0, 100, 0}},
        {255, 128, 0, {30, 100, 100}},  {255, 0, 4, {359, 100, 100}},
        {200, 100, 100, {0, 50, 78}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RgbToHsv(c.r, c.g, c.b), c.expected)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(EffectsHsv, HsvToRgbAtTheEdges) {
    const struct {
        int h;
        uint8_t s, v;
        Rgb expected;
    } cases[] = {
        {0, 100, 100, {255, 0, 0}},   {120, 100, 100, {0, 255, 0}},
        {240, 100, 100, {0, 0, 255}}, {30, 100, 100, {255, 128, 0}},
        {359, 100, 100, {255, 0, 4}}, {0, 0, 50, {128, 128, 128}},
        {0, 0, 100, {255, 255, 255}}, {77, 0, 0, {0, 0, 0}},
        {360, 100, 100, {255, 0, 0}},  // a hue above 359 counts as 0
        {120, 200, 250, {0, 255, 0}},  // saturation and value above 100 count as 100
        {-30, 100, 100, {255, 0, 0}},  // a negative hue has no sector: taken as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HsvToRgb(c.h, c.s, c.v), c.expected) << c.h << "," << int(c.s) << "," << int(c.v);
    }
}

// Not every colour survives: 1,0,0 has value 0 and would return as black. Grey 128 does, because
// its 50.2 percent is kept as 50, and half of 255 is 127.5, which rounds to 128.
TEST(EffectsHsv, PrimariesGreysAndSecondariesRoundTrip) {
    const Rgb colors[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},
                          {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                          {0, 255, 255}, {255, 0, 255},   {128, 128, 128}};
    for (const Rgb& c : colors) {
        const Hsv hsv = RgbToHsv(c.r, c.g, c.b);
        EXPECT_EQ(HsvToRgb(hsv.h, hsv.s, hsv.v), c)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(EffectsHsv, HueSurvivesTheRoundTripAtFullSaturation) {
    for (int h = 0; h < 360; ++h) {
        const Rgb rgb = HsvToRgb(h, 100, 100);
        const Hsv back = RgbToHsv(rgb.r, rgb.g, rgb.b);
        EXPECT_EQ(back.s, 100) << h;
        EXPECT_EQ(back.v, 100) << h;
        // One degree is 4.25 channel steps, so rounding may shift the hue a little. The difference
        // does not wrap: 359 coming back as 0 would fail.
        EXPECT_LE(std::abs(back.h - h), 1) << h;
    }
}

TEST(EffectsColor, ChannelsOfAColourValue) {
    const TColor c = MakeColor(0x12, 0x34, 0x56);
    EXPECT_EQ(c, 0x00563412);
    EXPECT_EQ(ColorRed(c), 0x12);
    EXPECT_EQ(ColorGreen(c), 0x34);
    EXPECT_EQ(ColorBlue(c), 0x56);
    // As 32 bits this constant is 0xFF000011, with the top byte set; the MakeColor value above has
    // that byte zero and red in the lowest one.
    EXPECT_TRUE(IsSystemColor(kClGrayText));
    EXPECT_EQ(kClGrayText, -16777199);
    EXPECT_FALSE(IsSystemColor(c));
}

}  // namespace
}  // namespace zendril
