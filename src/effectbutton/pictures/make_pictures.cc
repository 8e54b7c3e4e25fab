// Draws the three 32 x 32 pictures of the split panel's buttons. Run once by
// hand; the PNGs it writes are committed next to it as resources. The .cc
// ending keeps it out of the effect button library (that build takes *.cpp).
//
//   g++ -std=c++20 -fPIC make_pictures.cc $(pkg-config --cflags --libs Qt6Gui) -o make_pictures
//   QT_QPA_PLATFORM=offscreen ./make_pictures <output folder>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cstdio>

namespace {

constexpr int kSize = 32;

QImage NewCanvas() {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Arrow pointing up inside the 32 x 32 square; the down arrow is its mirror.
QPainterPath UpArrow() {
    QPainterPath path;
    path.moveTo(16, 2.5);
    path.lineTo(29.5, 16);
    path.lineTo(21, 16);
    path.lineTo(21, 29.5);
    path.lineTo(11, 29.5);
    path.lineTo(11, 16);
    path.lineTo(2.5, 16);
    path.closeSubpath();
    return path;
}

void DrawShape(QImage& image, const QPainterPath& path, QColor light, QColor dark, QColor edge) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, kSize, kSize);
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    painter.setBrush(fill);
    painter.setPen(QPen(edge, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    // A soft highlight along the upper left edges gives the shape some depth.
    painter.setClipPath(path);
    painter.setPen(QPen(QColor(255, 255, 255, 110), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path.translated(1.2, 1.2));
}

QImage ArrowUp() {
    QImage image = NewCanvas();
    DrawShape(image, UpArrow(), QColor(140, 230, 110), QColor(20, 130, 30), QColor(10, 80, 20));
    return image;
}

QImage ArrowDown() {
    QImage image = NewCanvas();
    const QPainterPath down = QTransform(1, 0, 0, -1, 0, kSize).map(UpArrow());
    DrawShape(image, down, QColor(140, 230, 110), QColor(20, 130, 30), QColor(10, 80, 20));
    return image;
}

QImage Cross() {
    QImage image = NewCanvas();
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-13.5, -4, 27, 8), 3, 3);
    QPainterPath cross = QTransform().translate(16, 16).rotate(45).map(bar);
    cross = cross.united(QTransform().translate(16, 16).rotate(-45).map(bar));
    DrawShape(image, cross.simplified(), QColor(255, 130, 120), QColor(180, 20, 20),
              QColor(110, 10, 10));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool ok = ArrowUp().save(folder + "/arrow_up.png") &&
                    ArrowDown().save(folder + "/arrow_down.png") &&
                    Cross().save(folder + "/cross.png");
    return ok ? 0 : 1;
}
