// The colour and alpha pair a rendered effect reads, for the pixel tests.
#pragma once

#include "core/effects/image.h"

namespace zendril::testing {

struct Source {
    Image24 color;
    Image8 alpha;
    Source(int w, int h) : color(w, h), alpha(w, h) {}
    void Set(int x, int y, Rgba p) {
        color.SetPixel(x, y, Rgb{p.r, p.g, p.b});
        alpha.Set(x, y, p.a);
    }
    void Fill(Rgba p) {
        color.Fill(Rgb{p.r, p.g, p.b});
        alpha.Fill(p.a);
    }
};

}  // namespace zendril::testing
