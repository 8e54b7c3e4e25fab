#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/effects/image.h"
#include "core/effects/pixel_math.h"
#include "core/effects/real.h"
#include "core/effects/sampling.h"
#include "effects_test_images.h"

namespace zendril {
namespace {

using testing::Source;

float F(double v) {
    volatile float f = static_cast<float>(v);
    return f;
}

// The footprint mean written out step by step, walking every segment, as the
// reference for the bounded walk.
struct ReferenceSums {
    float wa = 0, wca[3] = {}, wc[3] = {}, w = 0;
    void Add(float weight, Rgba p) {
        const int c[3] = {p.r, p.g, p.b};
        wa = F(wa + double(weight) * p.a);
        for (int i = 0; i < 3; ++i) {
            wca[i] = F(wca[i] + double(weight) * c[i] * p.a / 255.0);
            wc[i] = F(wc[i] + double(weight) * c[i]);
        }
        w = F(w + double(weight));
    }
    Rgba Result(float length) const {
        uint8_t c[3];
        uint8_t a = 0;
        for (int i = 0; i < 3; ++i) {
            c[i] = wa != 0 ? Clamp8(F(wca[i] * 255.0 / wa)) : Clamp8(F(wc[i] / double(w)));
        }
        if (wa != 0) {
            a = Clamp8(F(wa / double(length)));
        }
        return Rgba{c[0], c[1], c[2], a};
    }
};

template <class Visit>
void ReferenceWalk(float from, float to, Visit visit) {
    float pos = from;
    while (pos != to) {
        const float whole = std::trunc(pos);
        float end = F(double(whole) + 1.0);
        float weight;
        if (end > to) {
            end = to;
            weight = F(double(to) - pos);
        } else {
            weight = F(1.0 - (double(pos) - whole));
        }
        visit(static_cast<int64_t>(whole), weight);
        pos = end;
    }
}

Rgba ReferenceArea(const Source& s, float x0, float y0, float x1, float y1) {
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    const float top = std::min(y0, y1), bottom = std::max(y0, y1);
    ReferenceSums area;
    ReferenceWalk(top, bottom, [&](int64_t row, float rowWeight) {
        ReferenceSums line;
        ReferenceWalk(left, right, [&](int64_t column, float w) {
            line.Add(w, SampleDirect(s.color, s.alpha, column, row));
        });
        area.Add(rowWeight, line.Result(F(double(right) - left)));
    });
    return area.Result(F(double(bottom) - top));
}

Source RandomSource(std::mt19937& rng, int w, int h) {
    Source s(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A third of the pixels transparent but coloured, as recovered
            // sources are, so that the straight mean is exercised too.
            const int pick = byte(rng) % 3;
            const uint8_t a = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(byte(rng));
            s.Set(x, y, Rgba{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), a});
        }
    }
    return s;
}

TEST(EffectsSampleDirect, ReadsInsideAndTransparentBlackOutside) {
    Source s(2, 3);
    s.Set(1, 2, Rgba{10, 20, 30, 40});
    EXPECT_EQ(SampleDirect(s.color, s.alpha, 1, 2), (Rgba{10, 20, 30, 40}));
    for (auto [x, y] :
         {std::pair<int64_t, int64_t>{-1, 0}, {0, -1}, {2, 0}, {0, 3}, {int64_t{1} << 40, 0}}) {
        EXPECT_EQ(SampleDirect(s.color, s.alpha, x, y), Rgba{}) << x << "," << y;
    }
    // An alpha image smaller than the colour image limits what can be read.
    Image8 narrow(1, 3);
    EXPECT_EQ(SampleDirect(s.color, narrow, 1, 2), Rgba{});
}

TEST(EffectsSampleBilinear, WeighsColoursByAlpha) {
    Source s(2, 1);
    s.Set(0, 0, Rgba{255, 0, 0, 255});
    s.Set(1, 0, Rgba{0, 0, 255, 0});
    // Half way: alpha 127.5 rounds to 128; the transparent blue does not
    // tint the red, which keeps 255 * 255 * 0.5 / 128.
    EXPECT_EQ(SampleBilinear(s.color, s.alpha, 0.5f, 0.0f), (Rgba{254, 0, 0, 128}));
    // On a pixel it is that pixel.
    EXPECT_EQ(SampleBilinear(s.color, s.alpha, 0.0f, 0.0f), (Rgba{255, 0, 0, 255}));
    // Between -1 and 0 the left neighbour is the transparent outside.
    EXPECT_EQ(SampleBilinear(s.color, s.alpha, -0.5f, 0.0f), (Rgba{254, 0, 0, 128}));
}

TEST(EffectsSampleBilinear, FullyTransparentMixesStraightColour) {
    Source s(2, 1);
    s.Set(0, 0, Rgba{100, 0, 0, 0});
    s.Set(1, 0, Rgba{201, 0, 0, 0});
    EXPECT_EQ(SampleBilinear(s.color, s.alpha, 0.5f, 0.0f), (Rgba{150, 0, 0, 0}));
}

TEST(EffectsSampleBilinear, OutsideAndNotANumberAreTransparent) {
    Source s(2, 2);
    s.Set(0, 0, Rgba{1, 2, 3, 255});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [x, y] : {std::pair<float, float>{-1.01f, 0},
                        {0, -1.01f},
                        {2.0f, 0},
                        {0, 2.0f},
                        {nan, 0},
                        {0, nan}}) {
        EXPECT_EQ(SampleBilinear(s.color, s.alpha, x, y), Rgba{}) << x << "," << y;
    }
}

TEST(EffectsSampleArea, WholePixelFootprintIsThatPixel) {
    Source s(3, 3);
    s.Set(1, 2, Rgba{9, 99, 199, 255});
    s.Set(2, 0, Rgba{50, 60, 70, 80});
    EXPECT_EQ(SampleArea(s.color, s.alpha, 1, 2, 2, 3), (Rgba{9, 99, 199, 255}));
    EXPECT_EQ(SampleArea(s.color, s.alpha, 3, 1, 2, 0), (Rgba{50, 60, 70, 80}));
}

TEST(EffectsSampleArea, SegmentStartingBelowZeroWeighsMoreThanOne) {
    Source s(2, 1);
    s.Set(0, 0, Rgba{200, 0, 0, 255});
    s.Set(1, 0, Rgba{0, 0, 0, 0});
    // [-0.5, 1.5]: pixel 0 weighs 1.5 (its segment runs to 1), pixel 1 weighs
    // 0.5; alpha = 1.5 * 255 / 2 = 191.25.
    EXPECT_EQ(SampleArea(s.color, s.alpha, -0.5f, 0, 1.5f, 1), (Rgba{200, 0, 0, 191}));
}

TEST(EffectsSampleArea, MatchesTheStepByStepWalk) {
    std::mt19937 rng(20240611);
    const Source s = RandomSource(rng, 5, 4);
    std::uniform_real_distribution<float> corner(-12.0f, 17.0f);
    std::uniform_real_distribution<float> size(0.0f, 9.0f);
    std::uniform_int_distribution<int> whole(-8, 12);
    for (int i = 0; i < 20000; ++i) {
        float x0 = corner(rng), y0 = corner(rng);
        // Whole-number corners take the other branches of the walk.
        if (i % 4 == 0) {
            x0 = float(whole(rng));
        }
        if (i % 5 == 0) {
            y0 = float(whole(rng));
        }
        const float x1 = i % 7 == 0 ? float(whole(rng)) : x0 + size(rng) * (i % 2 ? 1 : -1);
        const float y1 = y0 + size(rng) * (i % 3 ? 1 : -1);
        ASSERT_EQ(SampleArea(s.color, s.alpha, x0, y0, x1, y1), ReferenceArea(s, x0, y0, x1, y1))
            << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

TEST(EffectsSampleArea, LongFootprintsGiveTheStepByStepResult) {
    // Transparent coloured pixels make the result depend on the total weight
    // of the stretches outside the source, which are not walked one by one.
    Source s(3, 2);
    s.Set(0, 0, Rgba{90, 180, 30, 0});
    s.Set(2, 1, Rgba{250, 5, 77, 0});
    s.Set(1, 1, Rgba{250, 5, 77, 3});
    const struct {
        float x0, y0, x1, y1;
    } cases[] = {
        {-30000.3f, 0.25f, 20000.6f, 1.75f}, {-5000.0f, -2.5f, 5003.0f, 3.5f},
        {-70000.5f, 0.0f, 0.5f, 2.0f},       {2.5f, -90000.25f, 3.0f, 1.0f},
        {-0.75f, -1.5f, 100000.0f, 0.5f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SampleArea(s.color, s.alpha, c.x0, c.y0, c.x1, c.y1),
                  ReferenceArea(s, c.x0, c.y0, c.x1, c.y1))
            << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(EffectsSampleArea, UnboundedCornersStayCheap) {
    Source s(2, 2);
    s.Set(0, 0, Rgba{255, 255, 255, 255});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Far outside: nothing to read.
    EXPECT_EQ(SampleArea(s.color, s.alpha, 1e30f, 1e30f, 2e30f, 3e30f), Rgba{});
    EXPECT_EQ(SampleArea(s.color, s.alpha, nan, 0, 1, 1), Rgba{});
    // Covering the source from afar: the pixel's weight is tiny against the
    // length, so alpha rounds to 0, but the call returns at once.
    const Rgba huge = SampleArea(s.color, s.alpha, -inf, -1e20f, inf, 1e20f);
    EXPECT_EQ(huge.a, 0);
    // Only the first row: alpha 255 / 2^25 over the row, 0 over the rectangle.
    EXPECT_EQ(SampleArea(s.color, s.alpha, -1e9f, 0, 1e9f, 1).a, 0);
}

TEST(EffectsAddOnes, EqualsAddingOneAtATime) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> start(0.0f, 3.0f);
    std::vector<float> starts = {0.0f,       0.3f,        1.0f,        1.5f,        1023.75f,
                                 8388607.5f, 16777215.0f, 16777216.0f, 16777218.0f, 33554430.0f};
    for (int i = 0; i < 40; ++i) {
        starts.push_back(std::ldexp(start(rng), i % 26));
    }
    for (float s : starts) {
        for (int64_t k :
             {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{1000}, int64_t{70001}}) {
            float expected = s;
            for (int64_t i = 0; i < k; ++i) {
                expected = F(double(expected) + 1.0);
            }
            EXPECT_EQ(effects_detail::AddOnes(s, k), expected) << s << " + " << k;
        }
    }
}

}  // namespace
}  // namespace zendril
