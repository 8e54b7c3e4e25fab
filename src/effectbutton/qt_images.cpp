#include "effectbutton/qt_images.h"

#include <QPalette>
#include <cstring>

namespace zendril {

Image24 ToImage24(const QImage& image) {
    Image24 out(image.width(), image.height());
    if (out.IsEmpty()) {
        return out;
    }
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < out.Height(); ++y) {
        std::memcpy(out.Row(y), bgr.constScanLine(y), static_cast<size_t>(out.BytesPerRow()));
    }
    return out;
}

QImage ToQImage(const Image24& image) {
    if (image.IsEmpty()) {
        return QImage();
    }
    // Same byte order as Image24, so rows copy as they are.
    QImage out(image.Width(), image.Height(), QImage::Format_BGR888);
    for (int y = 0; y < image.Height(); ++y) {
        std::memcpy(out.scanLine(y), image.Row(y), static_cast<size_t>(image.BytesPerRow()));
    }
    return out;
}

namespace {

QColor SystemColor(int index, const QPalette& p) {
    using R = QPalette::ColorRole;
    switch (index) {
        case 0:  // scroll bar
        case 10:
        case 11:
        case 15:  // button face
            return p.color(QPalette::Active, R::Button);
        case 1:   // desktop
        case 12:  // application workspace
        case 16:  // button shadow
            return p.color(QPalette::Active, R::Dark);
        case 2:  // active caption
        case 13:
        case 27:
        case 29:
            return p.color(QPalette::Active, R::Highlight);
        case 3:  // inactive caption
        case 28:
            return p.color(QPalette::Inactive, R::Mid);
        case 4:  // menu
        case 30:
            return p.color(QPalette::Active, R::Window);
        case 5:  // window
            return p.color(QPalette::Active, R::Base);
        case 6:   // window frame
        case 21:  // dark 3D shadow
            return p.color(QPalette::Active, R::Shadow);
        case 7:  // menu text
            return p.color(QPalette::Active, R::WindowText);
        case 8:  // window text
            return p.color(QPalette::Active, R::Text);
        case 9:  // caption text
        case 14:
            return p.color(QPalette::Active, R::HighlightedText);
        case 17:  // grey (disabled) text
            return p.color(QPalette::Disabled, R::Text);
        case 18:  // button text
            return p.color(QPalette::Active, R::ButtonText);
        case 19:  // inactive caption text
            return p.color(QPalette::Disabled, R::WindowText);
        case 20:  // button highlight
            return p.color(QPalette::Active, R::Light);
        case 22:
            return p.color(QPalette::Active, R::Midlight);
        case 23:
            return p.color(QPalette::Active, R::ToolTipText);
        case 24:
            return p.color(QPalette::Active, R::ToolTipBase);
        case 26:  // hot-tracked item
            return p.color(QPalette::Active, R::Link);
        default:
            return QColor(0, 0, 0);
    }
}

}  // namespace

TColor ResolveColor(TColor color, const QPalette& palette) {
    if (!IsSystemColor(color)) {
        return color;
    }
    const QColor c = SystemColor(color & 0xFF, palette);
    return MakeColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                     static_cast<uint8_t>(c.blue()));
}

QRegion RegionFromRuns(const std::vector<ShapeRun>& runs) {
    // Runs come row by row, left to right, never touching. Rows with the
    // same runs as the row above are merged into its band: that is Qt's own
    // form of a region, so setRects takes it as it is and regions of the same
    // pixels compare equal.
    std::vector<QRect> rects;
    rects.reserve(runs.size());
    size_t bandStart = 0;  // first rect of the band the last row belongs to
    size_t i = 0;
    while (i < runs.size()) {
        const int y = runs[i].y;
        size_t end = i;
        while (end < runs.size() && runs[end].y == y) {
            ++end;
        }
        const size_t bandSize = rects.size() - bandStart;
        bool extends = bandSize == end - i && bandSize > 0 && rects[bandStart].bottom() == y - 1;
        for (size_t k = 0; extends && k < bandSize; ++k) {
            const QRect& r = rects[bandStart + k];
            extends = r.x() == runs[i + k].x && r.width() == runs[i + k].length;
        }
        if (extends) {
            for (size_t k = 0; k < bandSize; ++k) {
                rects[bandStart + k].setBottom(y);
            }
        } else {
            bandStart = rects.size();
            for (size_t k = i; k < end; ++k) {
                rects.emplace_back(runs[k].x, y, runs[k].length, 1);
            }
        }
        i = end;
    }
    QRegion region;
    if (!rects.empty()) {
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    }
    return region;
}

}  // namespace zendril
