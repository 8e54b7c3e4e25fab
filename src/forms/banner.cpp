/*
 * Paints the banner into an off-screen image, back to front (tile, sheen, then the three slices
 * with their shadows and lines), and returns it as a pixmap.
 */
#include "forms/banner.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zendril {

QPixmap DrawBanner(qreal devicePixelRatio) {
    QImage image(qRound(kBannerWidth * devicePixelRatio), qRound(kBannerHeight * devicePixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens: from here on, coordinates are logical ones in 100 x
    // 81, whatever the pixel size. At ratio 1.5 the image has 150 x 122 pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels.
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The half-pixel origin puts the outline, 1 wide, on whole pixels at ratio 1: its left side
    // covers x 12 to 13.
    const QRectF tile(12.5, 4.5, 75, 72);
    QLinearGradient sky(tile.topLeft(), tile.bottomLeft());
    sky.setColorAt(0, QColor(0x3b, 0x8e, 0xea));
    sky.setColorAt(1, QColor(0x1a, 0x4a, 0x94));
    p.setPen(QPen(QColor(0x14, 0x3c, 0x7a), 1));
    p.setBrush(sky);
    p.drawRoundedRect(tile, 14, 14);

    // A soft sheen over the upper half of the tile.
    QPainterPath sheen;
    sheen.addRoundedRect(tile.adjusted(1, 1, -1, -tile.height() / 2), 13, 13);
    // Fades out at y 40.5, exactly where the sheen's shape ends, so no edge shows there.
    QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(sheen, gloss);

    // The file, cut into three parts that drift apart.
    const qreal sliceWidth = 40, sliceHeight = 15, gap = 4;
    const qreal offsets[3] = {-5, 0, 5};
    // Centres the stack: 4.5 + (72 - 45 - 8) / 2 = 14, so the slices start at y 14, 33 and 52.
    const qreal top = tile.top() + (tile.height() - 3 * sliceHeight - 2 * gap) / 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF slice(tile.center().x() - sliceWidth / 2 + offsets[i],
                           top + i * (sliceHeight + gap), sliceWidth, sliceHeight);
        // Reset on each pass, because the text lines below leave their own pen set.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(slice.translated(1.5, 1.5), 3, 3);
        p.setBrush(QColor(0xfb, 0xfc, 0xff));
        p.drawRoundedRect(slice, 3, 3);
        // Lines of "text" on each part.
        p.setPen(QPen(QColor(0x8f, 0xb4, 0xe6), 2, Qt::SolidLine, Qt::RoundCap));
        const qreal lineLeft = slice.left() + 6;
        p.drawLine(QPointF(lineLeft, slice.top() + 5), QPointF(slice.right() - 6, slice.top() + 5));
        p.drawLine(QPointF(lineLeft, slice.top() + 10),
                   QPointF(slice.right() - (i == 2 ? 18 : 10), slice.top() + 10));
    }
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace zendril
