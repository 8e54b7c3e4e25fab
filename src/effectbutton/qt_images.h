// Bridges between Qt's pictures, palette and regions and the plain buffers and
// colour values of the pixel core.
#pragma once

#include <QImage>
#include <QRegion>
#include <vector>

#include "core/effects/image.h"
#include "core/effects/pipeline.h"

class QPalette;

namespace zendril {

// The colour bytes of a drawing; alpha is dropped (drawings are opaque).
Image24 ToImage24(const QImage& image);
QImage ToQImage(const Image24& image);

// A colour value with system colour references replaced by the palette's
// colour for that role; RGB colours pass unchanged. Unknown references give
// black.
TColor ResolveColor(TColor color, const QPalette& palette);

QRegion RegionFromRuns(const std::vector<ShapeRun>& runs);

}  // namespace zendril
