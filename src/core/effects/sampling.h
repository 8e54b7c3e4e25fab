// Reading the prepared source (colour and alpha images of equal size) at
// whole pixels, between pixels and over a footprint rectangle.
#pragma once

#include "core/effects/image.h"

namespace zendril {

// The pixel at (x, y); (0, 0, 0, 0) outside the source. A pixel counts as
// inside only when it is inside both images.
Rgba SampleDirect(const Image24& color, const Image8& alpha, int64_t x, int64_t y);

// Bilinear mix of the four pixels around (x, y), colours weighted by alpha.
Rgba SampleBilinear(const Image24& color, const Image8& alpha, float x, float y);

// Mean over the rectangle with corners (x0, y0) and (x1, y1), walked row by
// row in steps that end at whole numbers; rows are rounded to bytes before
// they are averaged. Any finite corners are accepted: the stretches that lie
// outside the source are accounted for without walking them pixel by pixel,
// so the work stays bounded by the source size. Corners that are not numbers
// give (0, 0, 0, 0).
Rgba SampleArea(const Image24& color, const Image8& alpha, float x0, float y0, float x1, float y1);

}  // namespace zendril
