/*
 * Draws an effect by walking the target's pixels and asking, for each, which part of the source
 * belongs there. The sampled pixel goes through AdjustColor and then, if there is no shadow alpha,
 * straight through Compose onto the background. With a shadow, the first pass only stores the
 * pixels and spreads their alpha over blur discs; a second pass joins picture and shadow and
 * composes the result. Compose also marks the shape mask, which ShapeRuns later turns into
 * horizontal runs.
 */
#include "core/effects/pipeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/effects/pixel_math.h"
#include "core/effects/real.h"
#include "core/effects/sampling.h"

namespace zendril {

using effects_detail::Store;

namespace {

// X * percentage / 100 + shift, for one channel whose pair is not neutral.
uint8_t PercentAndShift(uint8_t x, int16_t percentage, int16_t shift) {
    if (percentage == 100 && shift == 0) {
        return x;
    }
    // The fraction survives until Clamp8, which rounds ties to even: 101 at 50 percent is 50.5 and
    // gives 50, while 103 gives 51.5 and then 52.
    return Clamp8(Store(x * percentage / 100.0 + shift));
}

// The colour steps after sampling, up to custom colouring, in their order.
void AdjustColor(const RenderInputs& in, Rgba& p) {
    const LiveParameters& live = in.Live;

    // Each step works on the bytes the previous one left, so reordering them changes the picture.
    // Alpha is altered only here and by the colouring handler; an alpha of 0 becomes the shift
    // itself, so a positive ColorShiftA makes transparent pixels visible.
    p.r = PercentAndShift(p.r, live.ColorPercentageR, live.ColorShiftR);
    p.g = PercentAndShift(p.g, live.ColorPercentageG, live.ColorShiftG);
    p.b = PercentAndShift(p.b, live.ColorPercentageB, live.ColorShiftB);
    p.a = PercentAndShift(p.a, live.ColorPercentageA, live.ColorShiftA);

    // The trip through whole percentages loses precision, so neutral settings must skip it: a grey
    // of 100 becomes value 39 and would come back as 99.
    if (live.ColorPercentageH != 100 || live.ColorPercentageS != 100 ||
        live.ColorPercentageV != 100 || live.ColorShiftH != 0 || live.ColorShiftS != 0 ||
        live.ColorShiftV != 0) {
        const Hsv hsv = RgbToHsv(p.r, p.g, p.b);
        auto hue = static_cast<int64_t>(
            std::trunc(hsv.h * live.ColorPercentageH / 100.0 + live.ColorShiftH));
        // The remainder keeps the sign of the dividend, and HsvToRgb takes a negative hue as 0. A
        // hue of 30 shifted by -60 is -30, which has to become 330.
        hue %= 360;
        if (hue < 0) {
            hue += 360;
        }
        const uint8_t s = Clamp8(Store(hsv.s * live.ColorPercentageS / 100.0 + live.ColorShiftS));
        const uint8_t v = Clamp8(Store(hsv.v * live.ColorPercentageV / 100.0 + live.ColorShiftV));
        const Rgb rgb = HsvToRgb(static_cast<int>(hue), s, v);
        p.r = rgb.r;
        p.g = rgb.g;
        p.b = rgb.b;
    }

    // Scales the distance from the midpoint 127.5 by a factor running from 1 at inversion 0 to -1
    // at 255. With 255, a channel of 200 becomes 55; around 127 everything flattens to mid grey.
    auto invertChannel = [](uint8_t& x, uint8_t inversion) {
        if (inversion != 0) {
            x = Clamp8(Store((x - 127.5) * (255 - 2 * inversion) / 255.0 + 127.5));
        }
    };
    invertChannel(p.r, live.ColorInversionR);
    invertChannel(p.g, live.ColorInversionG);
    invertChannel(p.b, live.ColorInversionB);

    const double t = in.TransitionProgress;
    uint8_t* const rgb[3] = {&p.r, &p.g, &p.b};

    // Each blend runs from the look held in Live at progress 0 to its opposite at 1. With
    // InvertColors set, a channel of 200 starts at 55, is 91 at 0.25 and ends at 200.
    if (in.InvertChanging && in.AnimationTimerRunning) {
        for (uint8_t* x : rgb) {
            const int v = *x;
            *x = live.InvertColors ? Clamp8(Store((2 * v - 255) * t + 255 - v))
                                   : Clamp8(Store((255 - 2 * v) * t + v));
        }
    } else if (live.InvertColors) {
        for (uint8_t* x : rgb) {
            *x = static_cast<uint8_t>(255 - *x);
        }
    }

    // Taken from the already inverted channels, and before the loops below overwrite them.
    const uint8_t grey = Clamp8(Store(0.3 * p.r + 0.59 * p.g + 0.11 * p.b));
    if (in.GrayScaleChanging && in.AnimationTimerRunning) {
        for (uint8_t* x : rgb) {
            const int v = *x;
            *x = live.GrayScale ? Clamp8(Store((v - grey) * t + grey))
                                : Clamp8(Store((grey - v) * t + v));
        }
    } else if (live.GrayScale) {
        p.r = p.g = p.b = grey;
    }

    // The mask replaces colour but not alpha, so a masked picture keeps its outline and soft
    // edges.
    const uint8_t mask[3] = {ColorRed(live.MaskColor), ColorGreen(live.MaskColor),
                             ColorBlue(live.MaskColor)};
    if (in.MaskChanging && in.AnimationTimerRunning) {
        for (int c = 0; c < 3; ++c) {
            const int v = *rgb[c];
            const int m = mask[c];
            *rgb[c] = live.Masked ? Clamp8(Store((v - m) * t + m)) : Clamp8(Store((m - v) * t + v));
        }
    } else if (live.Masked) {
        p.r = mask[0];
        p.g = mask[1];
        p.b = mask[2];
    }

    // Moves each channel by a share of its distance to 255: at 51, a channel of 55 gains 40 and
    // becomes 95. White never changes, even for negative values.
    if (live.Brightness != 0) {
        for (uint8_t* x : rgb) {
            const int v = *x;
            *x = Clamp8(Store(v + (255 - v) * live.Brightness / 255.0));
        }
    }
    // Stretches around 127: at 51, a channel of 227 becomes 247 and one of 27 becomes 7. At -255
    // everything collapses to 127.
    if (live.Contrast != 0) {
        for (uint8_t* x : rgb) {
            const int v = *x;
            *x = Clamp8(Store(v + (v - 127) * live.Contrast / 255.0));
        }
    }

    // Calling an empty std::function throws, hence the second test. Nothing in AdjustColor runs
    // after the handler, so its alpha also feeds the shadow.
    if (in.CustomColoring && in.OnCustomColoring) {
        in.OnCustomColoring(p.r, p.g, p.b, p.a);
    }
}

// The largest d with d * d <= room.
int HalfChord(int room) {
    // The loops correct a square root that rounded to the wrong side. The argument must not be
    // negative. At radius 3, a row 2 away leaves room 5, giving 2.
    auto d = static_cast<int>(std::sqrt(static_cast<double>(room)));
    while (d * d > room) {
        --d;
    }
    while ((d + 1) * (d + 1) <= room) {
        ++d;
    }
    return d;
}

void Compose(Image24& target, Image8* shape, int x, int y, const Rgba& p) {
    uint8_t* px = target.Row(y) + x * Image24::kBytesPerPixel;
    const int a = p.a;
    const int color[3] = {p.b, p.g, p.r};  // byte order of the image
    for (int c = 0; c < 3; ++c) {
        // Alpha 0 leaves the background byte as it is and 255 replaces it; 100 under a colour of
        // 200 at alpha 51 gives 120.
        px[c] = Clamp8(Store(((255 - a) * px[c] + color[c] * a) / 255.0));
    }
    if (shape != nullptr && a != 0) {
        shape->Set(x, y, 255);
    }
}

}  // namespace

void Render(const RenderInputs& in, Image24& target, Image8* shape) {
    static const Image24 kNoColor;
    static const Image8 kNoAlpha;
    const Image24& sourceColor = in.SourceColor != nullptr ? *in.SourceColor : kNoColor;
    const Image8& sourceAlpha = in.SourceAlpha != nullptr ? *in.SourceAlpha : kNoAlpha;
    const LiveParameters& live = in.Live;

    const int w = target.Width();
    const int h = target.Height();
    const int ws = sourceColor.Width();
    const int hs = sourceColor.Height();
    // Done before the early return, so that an empty target also leaves an empty shape.
    if (shape != nullptr) {
        shape->Resize(w, h);
    }
    if (w == 0 || h == 0) {
        return;
    }

    // Centres the picture for direct sampling, the only reader of ox and oy. A source 40 wide in a
    // target 101 wide gives 30.5, rounded to 30.
    int64_t ox = RoundHalfEven(
        (w - static_cast<double>(static_cast<int64_t>(ws) * live.WidthPercentage) / 100.0) / 2.0);
    int64_t oy = RoundHalfEven(
        (h - static_cast<double>(static_cast<int64_t>(hs) * live.HeightPercentage) / 100.0) / 2.0);
    // With alpha 0 the second pass, which reads the picture displaced by the shadow offset, does
    // not run. Moving the origin gives direct sampling the same displacement.
    if (live.ShadowAlpha == 0 && live.Shadow) {
        ox -= live.ShadowX;
        oy -= live.ShadowY;
    }

    // Shadow buffers. Every pixel adds 1 and its shadow alpha to each cell of
    // the disc around it; one disc row is a run of cells, so the runs are
    // recorded as differences and summed once afterwards, which costs 2r + 1
    // steps per pixel instead of (2r + 1)^2. The counts and sums are wide:
    // the narrow 8- and 16-bit ones give the same results up to radius 9 and
    // wrap above it, where the plain mean over the disc is the sound result.
    const bool withShadow = live.ShadowAlpha != 0;
    // The extra cell per row takes the closing difference of a run that ends at the last column.
    const size_t rowCells = static_cast<size_t>(w) + 1;
    const size_t cellCount = withShadow ? static_cast<size_t>(w) * h : 0;
    std::vector<Rgba> cells(cellCount);
    std::vector<int64_t> countRuns(withShadow ? rowCells * h : 0);
    std::vector<int64_t> sumRuns(withShadow ? rowCells * h : 0);

    // Direct sampling copies whole pixels. The other path can land between them: for widths 101
    // and 40, x = 50 covers source columns 19.5 to 20.5 and mixes two, where direct sampling takes
    // column 20.
    const bool direct = live.WidthPercentage == 100 && live.HeightPercentage == 100 &&
                        live.RotationAngle == 0 && !in.CustomMapping;
    const float theta = Store(live.RotationAngle * std::numbers::pi / 1800.0);
    const double cosTheta = std::cos(static_cast<double>(theta));
    const double sinTheta = std::sin(static_cast<double>(theta));
    const bool mapped = in.CustomMapping && static_cast<bool>(in.OnCustomMapping);
    const int radius = live.ShadowBlurRadius;
    const int radiusSquared = radius * radius;

    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Rgba p;
            if (direct) {
                p = SampleDirect(sourceColor, sourceAlpha, x - ox - live.MoveX,
                                 y - oy - live.MoveY);
            } else {
                float u = Store(x - w / 2.0);
                float v = Store(y - h / 2.0);
                // Rotation maps target to source: at 900 tenths, the target point 10 to the right
                // of the centre reads the source point 10 below it. Both results need the old u
                // and v, hence the temporaries.
                if (live.RotationAngle != 0) {
                    const float ru = Store(cosTheta * u - sinTheta * v);
                    const float rv = Store(sinTheta * u + cosTheta * v);
                    u = ru;
                    v = rv;
                }
                // The opposite corner is added after rotation, so the footprint stays parallel to
                // the axes. Scaling then sizes it: 10 to 11 becomes 5 to 5.5 at 200 percent and 20
                // to 22 at 50.
                float uf = Store(u + 1.0);
                float vf = Store(v + 1.0);
                if (live.WidthPercentage != 100 && live.WidthPercentage != 0) {
                    u = Store(u * 100.0 / live.WidthPercentage);
                    uf = Store(uf * 100.0 / live.WidthPercentage);
                }
                if (live.HeightPercentage != 100 && live.HeightPercentage != 0) {
                    v = Store(v * 100.0 / live.HeightPercentage);
                    vf = Store(vf * 100.0 / live.HeightPercentage);
                }
                // The handler runs twice per pixel, once per corner, and mx and my must be
                // reloaded in between so that an untouched output keeps its own corner.
                if (mapped) {
                    float mx = u, my = v;
                    in.OnCustomMapping(u, v, mx, my);
                    u = mx;
                    v = my;
                    mx = uf;
                    my = vf;
                    in.OnCustomMapping(uf, vf, mx, my);
                    uf = mx;
                    vf = my;
                }
                // The move is applied after scaling, so it counts source pixels: at 200 percent, a
                // MoveX of 5 shifts the picture by 10 target pixels.
                u = Store(ws / 2.0 + u - live.MoveX);
                v = Store(hs / 2.0 + v - live.MoveY);
                uf = Store(ws / 2.0 + uf - live.MoveX);
                vf = Store(hs / 2.0 + vf - live.MoveY);
                // SampleArea divides by the footprint's width and height, so a collapsed footprint
                // is sampled as a point.
                if (u != uf && v != vf) {
                    p = SampleArea(sourceColor, sourceAlpha, u, v, uf, vf);
                } else {
                    p = SampleBilinear(sourceColor, sourceAlpha, u, v);
                }
            }

            AdjustColor(in, p);

            if (!withShadow) {
                Compose(target, shape, x, y, p);
                continue;
            }
            const size_t here = static_cast<size_t>(y) * w + x;
            cells[here] = p;
            const uint32_t s = Clamp8(Store(p.a * live.ShadowAlpha / 255.0));
            // Discs are clipped to the target and clipped cells are not counted, so the mean does
            // not fade at the borders. At radius 1 a corner cell averages 3 pixels instead of 5.
            const int jFirst = std::max(0, y - radius), jLast = std::min(h - 1, y + radius);
            for (int j = jFirst; j <= jLast; ++j) {
                const int room = radiusSquared - (j - y) * (j - y);
                if (room < 0) {
                    continue;
                }
                const int reach = HalfChord(room);
                const int iFirst = std::max(0, x - reach), iLast = std::min(w - 1, x + reach);
                if (iFirst > iLast) {
                    continue;
                }
                const size_t row = static_cast<size_t>(j) * rowCells;
                // A run over columns 2 to 4 adds at 2 and subtracts at 5; the running sum then
                // holds it in exactly those three cells.
                ++countRuns[row + iFirst];
                --countRuns[row + iLast + 1];
                sumRuns[row + iFirst] += s;
                sumRuns[row + iLast + 1] -= s;
            }
        }
    }

    if (!withShadow) {
        return;
    }
    for (int y = 0; y < h; ++y) {
        int64_t* counts = countRuns.data() + static_cast<size_t>(y) * rowCells;
        int64_t* sums = sumRuns.data() + static_cast<size_t>(y) * rowCells;
        for (int x = 1; x < w; ++x) {
            counts[x] += counts[x - 1];
            sums[x] += sums[x - 1];
        }
    }
    const uint8_t shadow[3] = {ColorRed(live.ShadowColor), ColorGreen(live.ShadowColor),
                               ColorBlue(live.ShadowColor)};
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            // The blur stays in place and the picture moves against the offset: with ShadowX 2,
            // target column 10 shows stored column 12. Positions outside the stored cells count as
            // empty picture.
            const int64_t sx = static_cast<int64_t>(x) + live.ShadowX;
            const int64_t sy = static_cast<int64_t>(y) + live.ShadowY;
            Rgba inner;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                inner = cells[static_cast<size_t>(sy) * w + static_cast<size_t>(sx)];
            }
            const size_t here = static_cast<size_t>(y) * rowCells + x;
            const float o = countRuns[here] != 0 ? Store(static_cast<double>(sumRuns[here]) /
                                                         static_cast<double>(countRuns[here]))
                                                 : 0.0f;
            const int ai = inner.a;
            // Joint coverage of picture over shadow: alphas 102 and 51 give 102 + 51 - 20.4,
            // rounded to 133.
            const uint8_t a =
                Clamp8(Store(ai + static_cast<double>(o) - ai * static_cast<double>(o) / 255.0));
            Rgba out;
            if (a != 0) {
                const uint8_t innerColor[3] = {inner.r, inner.g, inner.b};
                uint8_t result[3];
                for (int c = 0; c < 3; ++c) {
                    const double so = shadow[c] * static_cast<double>(o);
                    // Dividing by a undoes the alpha weighting, because Compose multiplies by it
                    // again.
                    result[c] = Clamp8(Store((so + innerColor[c] * ai - so * ai / 255.0) / a));
                }
                out = Rgba{result[0], result[1], result[2], a};
            } else {
                // Here ai is 0 and o rounds to 0, so Compose leaves the background alone.
                out = Rgba{shadow[0], shadow[1], shadow[2], Clamp8(o)};
            }
            Compose(target, shape, x, y, out);
        }
    }
}

std::vector<ShapeRun> ShapeRuns(const Image8& shape) {
    std::vector<ShapeRun> runs;
    for (int y = 0; y < shape.Height(); ++y) {
        const uint8_t* row = shape.Row(y);
        int x = 0;
        while (x < shape.Width()) {
            // Any non-zero byte counts as opaque. A row of 0, 255, 255, 0, 255 gives a run at 1 of
            // length 2 and one at 4 of length 1; runs never continue into the next row.
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < shape.Width() && row[x] != 0) {
                ++x;
            }
            runs.push_back(ShapeRun{y, start, x - start});
        }
    }
    return runs;
}

}  // namespace zendril
