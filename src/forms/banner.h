// The header's banner picture, drawn rather than stored.
#pragma once

#include <QPixmap>

namespace zendril {

inline constexpr int kBannerWidth = 100;
inline constexpr int kBannerHeight = 81;

// A file shown as three slices on a blue tile, kBannerWidth x kBannerHeight,
// transparent around the tile.
QPixmap DrawBanner(qreal devicePixelRatio = 1.0);

}  // namespace zendril
