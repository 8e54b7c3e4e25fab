/*
 * Renders tiny sources into small targets and compares the resulting pixels with values worked out
 * by hand or by a slower direct count. A test starts from Defaults, changes a few effect values,
 * lets InputsFor turn them into render inputs, and sets transition flags or callbacks on those
 * inputs before calling Render. Render blends over what the target already holds, so the
 * background a test chooses is part of its expected result. The later tests cover placement,
 * scaling, turning, custom callbacks, the shadow and the optional shape image.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/effects/image.h"
#include "core/effects/parameters.h"
#include "core/effects/pipeline.h"
#include "core/effects/pixel_math.h"
#include "effects_test_images.h"

namespace zendril {
namespace {

using testing::Source;

// Effect values as the widget hands them over: system colours resolved.
EffectValues Defaults() {
    EffectValues e;
    e.MaskColor = MakeColor(128, 128, 128);
    return e;
}

// The inputs only point at the images of s, so s must outlive the Render call. A temporary Source
// is fine when both calls stand in one expression, since it lives until that expression ends.
// Callbacks and transition state keep their initial values here and are set by the tests that need
// them.
RenderInputs InputsFor(const Source& s, const EffectValues& e) {
    RenderInputs in;
    in.SourceColor = &s.color;
    in.SourceAlpha = &s.alpha;
    in.Live = LoadLiveParameters(e);
    in.CustomMapping = e.CustomMapping;
    in.CustomColoring = e.CustomColoring;
    return in;
}

Image24 Background(int w, int h, Rgb c) {
    Image24 image(w, h);
    image.Fill(c);
    return image;
}

// One opaque pixel of the given colour through the effect, over black.
Rgb RenderOne(Rgb color, const EffectValues& e) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{color.r, color.g, color.b, 255});
    Image24 target(1, 1);
    Render(InputsFor(s, e), target);
    return target.Pixel(0, 0);
}

// The target starts as noise, so a pixel that Render skipped would show up. Exact equality also
// rules out a detour through whole-percent HSV at default values, which would alter many of these
// random colours.
TEST(EffectsRender, OpaquePictureAtDefaultsIsReproducedExactly) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> byte(0, 255);
    Source s(32, 32);
    Image24 target(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            s.Set(x, y, Rgba{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), 255});
            target.SetPixel(x, y, Rgb{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))});
        }
    }
    Render(InputsFor(s, Defaults()), target);
    EXPECT_EQ(target, s.color);
}

TEST(EffectsRender, HalfTransparentPixelBlendsWithTheBackground) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{200, 10, 0, 128});
    Image24 target = Background(1, 1, Rgb{0, 100, 255});
    // Red is 128 * 200 / 255 = 100.4, green (127 * 100 + 128 * 10) / 255 = 54.8 and blue 127 * 255
    // / 255 = 127.
    Render(InputsFor(s, Defaults()), target);
    // Clamp8((127 * T + 128 * C) / 255) per channel.
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{100, 55, 127}));
}

// The results fit c + b * (255 - c) / 255, clamped: white has no distance left and stays, black
// would reach -100 and stops at 0, and 128 - 100 * 127 / 255 = 78.2 gives 78.
TEST(EffectsRender, BrightnessMinus100) {
    EffectValues e = Defaults();
    e.Brightness = -100;
    EXPECT_EQ(RenderOne(Rgb{255, 255, 255}, e), (Rgb{255, 255, 255}));
    EXPECT_EQ(RenderOne(Rgb{0, 0, 0}, e), (Rgb{0, 0, 0}));
    EXPECT_EQ(RenderOne(Rgb{128, 128, 128}, e), (Rgb{78, 78, 78}));
}

TEST(EffectsRender, ChannelInversion) {
    EffectValues full = Defaults();
    full.ColorInversionR = 255;
    EXPECT_EQ(RenderOne(Rgb{0, 10, 20}, full), (Rgb{255, 10, 20}));
    EXPECT_EQ(RenderOne(Rgb{255, 10, 20}, full), (Rgb{0, 10, 20}));

    // At strength 128 the results fit r + 128 * (255 - 2r) / 255, which is 128 - r / 255. For r =
    // 127 that is 127.502, rounded to 128; for r = 128 it is 127.498, rounded to 127. So the whole
    // range collapses to two values.
    EffectValues flatten = Defaults();
    flatten.ColorInversionR = 128;
    for (int r = 0; r < 256; ++r) {
        // Values below the middle land just above it and the other way round.
        EXPECT_EQ(RenderOne(Rgb{uint8_t(r), 0, 0}, flatten).r, r <= 127 ? 128 : 127) << r;
    }
}

// The shifted hue has to be wrapped before it is converted back, because HsvToRgb takes a negative
// hue as 0: without the wrap, -120 would leave red instead of giving hue 240, blue.
TEST(EffectsRender, HueShiftTurnsRedIntoGreen) {
    EffectValues e = Defaults();
    e.ColorShiftH = 120;
    EXPECT_EQ(RenderOne(Rgb{255, 0, 0}, e), (Rgb{0, 255, 0}));
    e.ColorShiftH = -120;  // wraps below 0
    EXPECT_EQ(RenderOne(Rgb{255, 0, 0}, e), (Rgb{0, 0, 255}));
}

TEST(EffectsRender, ColourStepsOneByOne) {
    const struct {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so a setter can touch
        // nothing but the values passed to it.
        void (*set)(EffectValues&);
        Rgb in, expected;
    } cases[] = {
        {"percentage and shift",
         [](EffectValues& e) { e.ColorPercentageR = 50, e.ColorShiftG = -300; },
         {101, 200, 7},
         {50, 0, 7}},  // 50.5 -> 50 (ties to even)
        {"invert", [](EffectValues& e) { e.InvertColors = true; }, {0, 100, 255}, {255, 155, 0}},
        {"grey", [](EffectValues& e) { e.GrayScale = true; }, {255, 0, 0}, {76, 76, 76}},  // 76.5
        {"grey of white",
         [](EffectValues& e) { e.GrayScale = true; },
         {255, 255, 255},
         {255, 255, 255}},
        {"mask",
         [](EffectValues& e) { e.Masked = true, e.MaskColor = MakeColor(1, 2, 3); },
         {200, 200, 200},
         {1, 2, 3}},
        {"brightness", [](EffectValues& e) { e.Brightness = 50; }, {0, 128, 255}, {50, 153, 255}},
        {"contrast", [](EffectValues& e) { e.Contrast = 100; }, {0, 127, 200}, {0, 127, 229}},
        {"saturation off",
         [](EffectValues& e) { e.ColorPercentageS = 0; },
         {255, 0, 0},
         {255, 255, 255}},
        {"value halved",
         [](EffectValues& e) { e.ColorPercentageV = 50; },
         {0, 0, 255},
         {0, 0, 128}},
    };
    // Each case sets its fields on fresh defaults, so no step carries over into the next. Contrast
    // pivots on 127: 200 + 100 * 73 / 255 = 228.6 gives 229, and 0 is pushed below the range and
    // clamped. Saturation 0 turns red white rather than grey, since its value stays at 100
    // percent.
    for (const auto& c : cases) {
        EffectValues e = Defaults();
        c.set(e);
        EXPECT_EQ(RenderOne(c.in, e), c.expected) << c.name;
    }
}

TEST(EffectsRender, AlphaShiftAndPercentage) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{255, 255, 255, 255});
    EffectValues e = Defaults();
    e.ColorPercentageA = 50;  // alpha 127.5 -> 128
    Image24 target(1, 1);
    Render(InputsFor(s, e), target);
    // Over a black target, white at alpha 128 leaves 128 * 255 / 255 = 128 in each channel.
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{128, 128, 128}));
}

TEST(EffectsRender, BlendsFollowTheTransition) {
    // t = 0 shows the look the transition started from, t = 1 the new one;
    // without a running timer the switch applies at once.
    const struct {
        const char* name;
        bool timer;
        double t;
        bool startInverted;
        Rgb expected;
    } cases[] = {
        {"towards inverted, start", true, 0.0, false, {0, 100, 255}},
        {"towards inverted, end", true, 1.0, false, {255, 155, 0}},
        {"towards inverted, middle", true, 0.5, false, {128, 128, 128}},
        {"back from inverted, start", true, 0.0, true, {255, 155, 0}},
        {"back from inverted, end", true, 1.0, true, {0, 100, 255}},
        {"timer stopped", false, 0.5, false, {0, 100, 255}},
    };
    for (const auto& c : cases) {
        Source s(1, 1);
        s.Set(0, 0, Rgba{0, 100, 255, 255});
        EffectValues e = Defaults();
        // InvertColors holds the look the blend starts from, and InvertChanging makes it run
        // towards the opposite one. Half way, 0 and 255 meet at 127.5, as do 100 and 155, hence
        // 128 throughout. With the timer stopped, the progress of 0.5 is ignored and InvertColors
        // alone decides.
        e.InvertColors = c.startInverted;
        RenderInputs in = InputsFor(s, e);
        in.InvertChanging = true;
        in.AnimationTimerRunning = c.timer;
        in.TransitionProgress = c.t;
        Image24 target(1, 1);
        Render(in, target);
        EXPECT_EQ(target.Pixel(0, 0), c.expected) << c.name;
    }
}

TEST(EffectsRender, GreyAndMaskBlends) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{255, 0, 0, 255});
    EffectValues e = Defaults();
    e.MaskColor = MakeColor(0, 0, 200);
    RenderInputs in = InputsFor(s, e);
    in.AnimationTimerRunning = true;
    in.TransitionProgress = 0.5;
    in.GrayScaleChanging = true;
    Image24 target(1, 1);
    Render(in, target);
    // Half way from red to its grey 76: (76 - 255) * 0.5 + 255 = 165.5 -> 166.
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{166, 38, 38}));

    // The same inputs are used again, so the grey blend has to be switched off before the mask
    // blend is checked alone. A quarter of the way from red to the mask, red is 255 * 0.75 =
    // 191.25 and blue 200 * 0.25 = 50.
    in.GrayScaleChanging = false;
    in.MaskChanging = true;
    in.TransitionProgress = 0.25;
    Render(in, target);
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{191, 0, 50}));
}

TEST(EffectsRender, OddMarginRoundsTiesToEven) {
    // 45 x 45 target, 32 x 32 source: offset round(6.5) = 6 on both axes.
    Source s(32, 32);
    s.Fill(Rgba{255, 255, 255, 255});
    Image24 target(45, 45);
    Render(InputsFor(s, Defaults()), target);
    // The picture covers 6 to 37 on each axis, leaving 6 pixels before it and 7 after it. Testing
    // both sides of each edge catches an offset of 7 as well as a wrong size.
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    EXPECT_EQ(target.Pixel(5, 20), black);
    EXPECT_EQ(target.Pixel(6, 20), white);
    EXPECT_EQ(target.Pixel(37, 20), white);
    EXPECT_EQ(target.Pixel(38, 20), black);
    EXPECT_EQ(target.Pixel(20, 5), black);
    EXPECT_EQ(target.Pixel(20, 6), white);
    EXPECT_EQ(target.Pixel(20, 37), white);
    EXPECT_EQ(target.Pixel(20, 38), black);
}

// The centred pixel would sit at (1, 1). Positive MoveX goes right and negative MoveY goes up, so
// it lands at (2, 0) and the centre keeps the background.
TEST(EffectsRender, MovesShiftThePicture) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{255, 255, 255, 255});
    EffectValues e = Defaults();
    e.MoveX = 1;
    e.MoveY = -1;
    Image24 target(3, 3);
    Render(InputsFor(s, e), target);
    EXPECT_EQ(target.Pixel(2, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(target.Pixel(1, 1), (Rgb{0, 0, 0}));
}

// Red encodes the column and green the row, so each of the 16 pixels is unique and a wrong one
// reveals where it was read from.
Source ColumnsSource() {
    Source s(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            s.Set(x, y, Rgba{uint8_t(10 + x), uint8_t(20 + y), 0, 255});
        }
    }
    return s;
}

TEST(EffectsRender, NegativePercentageMirrors) {
    const Source s = ColumnsSource();
    EffectValues e = Defaults();
    e.WidthPercentage = -100;
    Image24 target(4, 4);
    Render(InputsFor(s, e), target);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.Pixel(x, y), s.color.Pixel(3 - x, y)) << x << "," << y;
        }
    }
    // Width goes back to 100 first, so only the vertical mirror acts: row 0 then reads row 3 of
    // the same column.
    e.WidthPercentage = 100;
    e.HeightPercentage = -100;
    Render(InputsFor(s, e), target);
    EXPECT_EQ(target.Pixel(1, 0), s.color.Pixel(1, 3));
}

// A percentage of 0 acts like 100; it neither makes the picture vanish nor divides by zero.
TEST(EffectsRender, ZeroPercentageLeavesTheAxisUnscaled) {
    const Source s = ColumnsSource();
    EffectValues e = Defaults();
    e.WidthPercentage = 0;
    e.HeightPercentage = 0;
    Image24 target(4, 4);
    Render(InputsFor(s, e), target);
    EXPECT_EQ(target, s.color);
}

TEST(EffectsRender, DoubleSizeRepeatsEachPixel) {
    Source s(2, 2);
    s.Set(0, 0, Rgba{255, 0, 0, 255});
    s.Set(1, 0, Rgba{0, 255, 0, 255});
    s.Set(0, 1, Rgba{0, 0, 255, 255});
    s.Set(1, 1, Rgba{9, 9, 9, 255});
    EffectValues e = Defaults();
    e.WidthPercentage = 200;
    e.HeightPercentage = 200;
    Image24 target(4, 4);
    Render(InputsFor(s, e), target);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.Pixel(x, y), s.color.Pixel(x / 2, y / 2)) << x << "," << y;
        }
    }
}

TEST(EffectsRender, QuarterTurnIsCounterClockwise) {
    const Source s = ColumnsSource();
    EffectValues e = Defaults();
    // The angle counts tenths of a degree, so 900 is a quarter turn.
    e.RotationAngle = 900;
    // The background is not black, so that a pixel left alone differs from one overwritten with
    // black.
    Image24 target = Background(4, 4, Rgb{1, 1, 1});
    Render(InputsFor(s, e), target);
    // The footprint starts at the turned corner of each target pixel, so
    // target (x, y) reads source (4 - y, x): the source's right column
    // becomes the top row, and the top row (y = 0) reads beyond the source.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target.Pixel(x, 0), (Rgb{1, 1, 1})) << x;
        for (int y = 1; y < 4; ++y) {
            EXPECT_EQ(target.Pixel(x, y), s.color.Pixel(4 - y, x)) << x << "," << y;
        }
    }
}

TEST(EffectsRender, CustomMappingGetsCornersAndMayReturnAnything) {
    const Source s = ColumnsSource();
    EffectValues e = Defaults();
    e.CustomMapping = true;
    RenderInputs in = InputsFor(s, e);
    int calls = 0;
    bool preloaded = true;
    // The callback runs for two opposite corners of each target pixel, 32 calls for 16 pixels. x
    // and y arrive already holding u and v, so a callback that writes nothing would keep the
    // normal mapping. Coordinates count source pixels from the centre of the picture: (0, -1) plus
    // the centre (2, 2) is (2, 1).
    in.OnCustomMapping = [&](float u, float v, float& x, float& y) {
        preloaded = preloaded && x == u && y == v;
        ++calls;
        // Both corners at source pixel (2, 1): a one-point footprint, read
        // between pixels, which lands on that pixel.
        x = 0.0f;
        y = -1.0f;
    };
    Image24 target(4, 4);
    Render(in, target);
    EXPECT_EQ(calls, 2 * 16);
    EXPECT_TRUE(preloaded);
    EXPECT_EQ(target.Pixel(0, 3), s.color.Pixel(2, 1));

    // Coordinates far beyond the source, footprints spanning it from afar,
    // infinite or not numbers at all: transparent, and the render returns.
    const float values[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        // The sign follows the side of the corner. A pixel with corners on both sides of u = 0
        // gets a footprint reaching across the whole source, while the others get both corners on
        // the same far side.
        in.OnCustomMapping = [&](float u, float, float& x, float& y) {
            x = u < 0 ? -value : value;
            y = u < 0 ? -value : value;
        };
        Image24 bg = Background(4, 4, Rgb{5, 6, 7});
        Render(in, bg);
        EXPECT_EQ(bg, Background(4, 4, Rgb{5, 6, 7})) << value;
    }
}

TEST(EffectsRender, CustomColoringSeesAndChangesThePixel) {
    Source s(1, 1);
    s.Set(0, 0, Rgba{10, 20, 30, 255});
    EffectValues e = Defaults();
    e.CustomColoring = true;
    e.Brightness = 0;
    RenderInputs in = InputsFor(s, e);
    Rgba seen;
    // The four channels are passed by reference: what the callback writes is what gets blended,
    // and what it leaves alone, here green and blue, keeps its colour.
    in.OnCustomColoring = [&](uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
        seen = Rgba{r, g, b, a};
        r = 250;
        a = 255;
    };
    Image24 target(1, 1);
    Render(in, target);
    EXPECT_EQ(seen, (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{250, 20, 30}));

    // Not called unless the effect asks for it.
    in.CustomColoring = false;
    Render(in, target);
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{10, 20, 30}));
}

// Pixels of a disc of radius r around (cx, cy) that lie in a w x h target.
int DiscPixels(int cx, int cy, int r, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            n += (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        }
    }
    return n;
}

TEST(EffectsRender, HardShadowAtRadiusZero) {
    Source s(2, 2);
    s.Fill(Rgba{255, 255, 255, 255});
    EffectValues e = Defaults();
    e.Shadow = true;
    e.ShadowBlurRadius = 0;  // ShadowX = ShadowY = 2, ShadowAlpha = 100, black
    Image24 target = Background(8, 8, Rgb{200, 200, 200});
    Render(InputsFor(s, e), target);
    // The picture sits at (3, 3) less the offset; its shadow at (3, 3) with
    // alpha Clamp8(255 * 100 / 255) = 100: 155 * 200 / 255 = 121.6 -> 122.
    const Rgb white{255, 255, 255}, shade{122, 122, 122}, bg{200, 200, 200};
    // The shadow takes the centred place, (8 - 2) / 2 = 3, and the picture moves up and left by
    // the offset of 2 to start at 1. The two squares therefore touch only at a corner and do not
    // overlap.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool picture = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const bool shadow = x >= 3 && x <= 4 && y >= 3 && y <= 4;
            EXPECT_EQ(target.Pixel(x, y), picture ? white : shadow ? shade : bg) << x << "," << y;
        }
    }
}

// One opaque white pixel whose full-strength shadow lies right under it.
EffectValues ShadowUnderneath() {
    // With no offset the picture stays centred, and with alpha 255 the blurred coverage is not
    // weakened further. On a white background the darkening of a pixel then equals the shadow's
    // alpha there.
    EffectValues e = Defaults();
    e.Shadow = true;
    e.ShadowX = 0;
    e.ShadowY = 0;
    e.ShadowAlpha = 255;
    return e;
}

TEST(EffectsRender, SoftShadowIsTheMeanOverTheDisc) {
    Source s(1, 1);
    s.Fill(Rgba{255, 255, 255, 255});
    EffectValues e = ShadowUnderneath();
    constexpr int kSize = 13;
    for (int radius : {1, 2, 3, 5, 9}) {
        e.ShadowBlurRadius = static_cast<uint8_t>(radius);
        for (int move : {0, -6, 5}) {  // centred, against the left border, near the right
            e.MoveX = move;
            e.MoveY = -move / 2;
            Image24 target = Background(kSize, kSize, Rgb{255, 255, 255});
            Render(InputsFor(s, e), target);
            // A single pixel in a 13 x 13 target is centred at 6. Integer division truncates
            // towards zero in both formulas, so move 5 gives MoveY -2 and py 4, and move -6 gives
            // MoveY 3 and py 9.
            const int px = 6 + move, py = 6 - move / 2;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    if (x == px && y == py) {
                        continue;  // the picture itself, over its shadow
                    }
                    uint8_t expected = 255;
                    // The disc is symmetric, so the picture pixel lies in the disc around (x, y)
                    // exactly when (x, y) lies in the disc around it. Beyond the radius the white
                    // background must stay untouched.
                    if ((x - px) * (x - px) + (y - py) * (y - py) <= radius * radius) {
                        // One pixel of 255 among the disc's pixels inside the
                        // target (13 for radius 2 in the open, fewer at the
                        // border).
                        const float o =
                            static_cast<float>(255.0 / DiscPixels(x, y, radius, kSize, kSize));
                        // For radius 2 in the open, 255 / 13 = 19.6 rounds to 20, and black at
                        // alpha 20 over white leaves 235. Near the border the divisor shrinks, so
                        // the shadow gets darker there.
                        expected = 255 - Clamp8(o);
                    }
                    ASSERT_EQ(target.Pixel(x, y).r, expected)
                        << "radius " << radius << ", move " << move << ": " << x << "," << y;
                }
            }
        }
    }
    // Ties the helper to a count made by hand, 1 + 3 + 5 + 3 + 1, because the expected values
    // above depend on it.
    EXPECT_EQ(DiscPixels(6, 6, 2, kSize, kSize), 13);
}

TEST(EffectsRender, InvisibleShadowStillPlacesThePicture) {
    // Shadow on with alpha 0: the picture sits where it would with a shadow.
    Source s(1, 1);
    s.Fill(Rgba{255, 255, 255, 255});
    RenderInputs in = InputsFor(s, Defaults());
    // These are set on the loaded parameters directly, so Render itself sees a shadow that is on
    // but has alpha 0. The offset of 1 still moves the picture from (1, 1) to (0, 0), and the
    // shadow leaves no trace at (1, 1).
    in.Live.Shadow = true;
    in.Live.ShadowX = 1;
    in.Live.ShadowY = 1;
    in.Live.ShadowAlpha = 0;
    Image24 target(3, 3);
    Render(in, target);
    EXPECT_EQ(target.Pixel(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(target.Pixel(1, 1), (Rgb{0, 0, 0}));
}

TEST(EffectsRender, LargeBlurRadiusGivesThePlainMean) {
    // Radius 20 overflows 8-bit counts; wide counters give the plain mean:
    // the one opaque pixel among the whole 5 x 5 target.
    Source s(1, 1);
    s.Fill(Rgba{255, 255, 255, 255});
    EffectValues e = ShadowUnderneath();
    // No two pixels of the target are further apart than 4 on each axis, so the disc around any of
    // them covers all 25.
    e.ShadowBlurRadius = 200;
    Image24 target = Background(5, 5, Rgb{255, 255, 255});
    Render(InputsFor(s, e), target);
    EXPECT_EQ(target.Pixel(0, 0).r, 255 - Clamp8(255.0f / 25));  // 10.2 -> 10
}

TEST(EffectsRender, ShapeIsTheSetOfOpaquePixels) {
    Source s(4, 3);
    s.Set(1, 1, Rgba{9, 9, 9, 255});
    s.Set(2, 1, Rgba{9, 9, 9, 1});
    s.Set(0, 2, Rgba{9, 9, 9, 40});
    Image24 target(4, 3);
    Image8 shape;
    Render(InputsFor(s, Defaults()), target, &shape);
    ASSERT_EQ(shape.Width(), 4);
    // A run is a row, its first column and its length. Alpha 1 is enough to count, so (1, 1) and
    // (2, 1) join into one run of 2.
    EXPECT_EQ(ShapeRuns(shape), (std::vector<ShapeRun>{{1, 1, 2}, {2, 0, 1}}));

    // Shadow pixels count too.
    EffectValues e = Defaults();
    e.Shadow = true;
    e.ShadowX = 1;
    e.ShadowY = 0;
    e.ShadowBlurRadius = 0;
    Source dot(1, 1);
    dot.Fill(Rgba{9, 9, 9, 255});
    Image24 wide(4, 1);
    Render(InputsFor(dot, e), wide, &shape);
    // The margin of 1.5 rounds to 2, where the shadow lies; the offset of 1 puts the picture at 1,
    // and together they form one run of length 2.
    EXPECT_EQ(ShapeRuns(shape), (std::vector<ShapeRun>{{0, 1, 2}}));

    // Nothing opaque: no runs at all.
    Render(InputsFor(Source(2, 2), Defaults()), target, &shape);
    EXPECT_TRUE(ShapeRuns(shape).empty());
}

TEST(EffectsRender, EmptyOrMissingSourceLeavesTheBackground) {
    const Image24 bg = Background(3, 2, Rgb{1, 2, 3});
    Image24 target = bg;
    Render(InputsFor(Source(0, 0), Defaults()), target);
    EXPECT_EQ(target, bg);
    // These inputs never get source images. The width of 50 percent asks for scaling as well, so
    // the scaled path must also cope with having nothing to read.
    RenderInputs none;
    none.Live = LoadLiveParameters(Defaults());
    none.Live.WidthPercentage = 50;
    Render(none, target);
    EXPECT_EQ(target, bg);
    // A target without pixels has to stay empty and must not be read or written.
    Image24 nothing;
    Render(none, nothing);
    EXPECT_TRUE(nothing.IsEmpty());
}

}  // namespace
}  // namespace zendril
