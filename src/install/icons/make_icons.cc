// Draws the program's eleven icons: the program, five part files, contact,
// help, web site, uninstall, and the administrator mark of the install
// buttons. Run once by hand; the 48 x 48 PNGs it writes are committed next to
// it as resources, and the program's and the part files' icons at the other
// sizes of the hicolor theme under packaging/icons for the package. The .cc
// ending keeps it out of the installer library.
//
//   g++ -std=c++20 -fPIC make_icons.cc $(pkg-config --cflags --libs Qt6Gui) -o make_icons
//   QT_QPA_PLATFORM=offscreen ./make_icons <output folder> [size, default 48]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The drawings are made on a 48 x 48 grid and scaled to the size asked for.
constexpr int kSize = 48;
int outputSize = kSize;

QImage Draw(const std::function<void(QPainter&)>& paint) {
    QImage image(outputSize, outputSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(outputSize / qreal(kSize), outputSize / qreal(kSize));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    return image;
}

// A sheet of paper with a folded corner, the base of the file icons.
QPainterPath Sheet(QRectF r) {
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

void DrawSheet(QPainter& p, QRectF r, QColor tint) {
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, tint.lighter(170));
    p.setBrush(fill);
    p.setPen(QPen(QColor(90, 90, 100), 1.2));
    p.drawPath(Sheet(r));
    const qreal fold = r.width() * 0.3;
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(220, 220, 228));
    p.drawPath(corner);
}

// The program: a sheet cut in two by a zigzag, its halves drawn apart.
void Program(QPainter& p) {
    const QColor blue(40, 110, 200);
    for (int half = 0; half < 2; ++half) {
        p.save();
        QPainterPath clip;
        const qreal shift = half == 0 ? -3 : 3;
        QPolygonF zig;
        for (int i = 0; i <= 6; ++i) zig << QPointF(24 + (i % 2 ? 3 : -3), 4 + i * 7);
        if (half == 0) {
            clip.moveTo(0, 0);
            clip.lineTo(zig.first());
            for (const QPointF& pt : zig) clip.lineTo(pt);
            clip.lineTo(0, kSize);
        } else {
            clip.moveTo(kSize, 0);
            clip.lineTo(zig.first());
            for (const QPointF& pt : zig) clip.lineTo(pt);
            clip.lineTo(kSize, kSize);
        }
        clip.closeSubpath();
        p.translate(shift, half == 0 ? -1 : 1);
        p.setClipPath(clip);
        DrawSheet(p, QRectF(9, 4, 30, 40), blue);
        p.setPen(QPen(blue, 2));
        for (int line = 0; line < 4; ++line)
            p.drawLine(QLineF(13, 18 + line * 6, 35, 18 + line * 6));
        p.restore();
    }
}

// A part file: a sheet with its place in the set.
void Part(QPainter& p, const QString& label, QColor color) {
    DrawSheet(p, QRectF(8, 3, 32, 42), color);
    QRectF badge(13, 17, 22, 22);
    QRadialGradient fill(badge.center() - QPointF(4, 4), 16);
    fill.setColorAt(0, color.lighter(140));
    fill.setColorAt(1, color.darker(120));
    p.setBrush(fill);
    p.setPen(QPen(color.darker(160), 1));
    p.drawEllipse(badge);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(label.size() > 1 ? 11 : 15);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, label);
}

void Contact(QPainter& p) {
    QRectF r(5, 12, 38, 26);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, QColor(255, 250, 225));
    fill.setColorAt(1, QColor(235, 215, 160));
    p.setBrush(fill);
    p.setPen(QPen(QColor(140, 110, 50), 1.5));
    p.drawRoundedRect(r, 2, 2);
    p.drawPolyline(QPolygonF{r.topLeft(), QPointF(24, 28), r.topRight()});
}

void Help(QPainter& p) {
    QRadialGradient fill(QPointF(18, 16), 26);
    fill.setColorAt(0, QColor(120, 190, 255));
    fill.setColorAt(1, QColor(20, 80, 170));
    p.setBrush(fill);
    p.setPen(QPen(QColor(10, 50, 120), 1.5));
    p.drawEllipse(QRectF(4, 4, 40, 40));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(28);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter, QStringLiteral("?"));
}

void Website(QPainter& p) {
    const QRectF globe(4, 4, 40, 40);
    QRadialGradient fill(QPointF(17, 15), 28);
    fill.setColorAt(0, QColor(150, 230, 170));
    fill.setColorAt(1, QColor(20, 130, 90));
    p.setBrush(fill);
    p.setPen(QPen(QColor(10, 80, 50), 1.5));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 255, 245, 200), 1.3));
    p.drawEllipse(QRectF(14, 4, 20, 40));
    p.drawLine(QLineF(24, 4, 24, 44));
    p.drawLine(QLineF(4, 24, 44, 24));
    p.drawLine(QLineF(8, 14, 40, 14));
    p.drawLine(QLineF(8, 34, 40, 34));
}

void Uninstall(QPainter& p) {
    DrawSheet(p, QRectF(6, 3, 30, 40), QColor(120, 120, 130));
    QRectF badge(22, 22, 22, 22);
    p.setBrush(QColor(200, 40, 40));
    p.setPen(QPen(QColor(120, 20, 20), 1));
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(28, 28, 38, 38));
    p.drawLine(QLineF(38, 28, 28, 38));
}

// The administrator mark: a shield in two colours.
void Shield(QPainter& p) {
    QPainterPath shield;
    shield.moveTo(24, 3);
    shield.lineTo(42, 9);
    shield.cubicTo(42, 28, 34, 39, 24, 45);
    shield.cubicTo(14, 39, 6, 28, 6, 9);
    shield.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(250, 200, 40));
    p.drawPath(shield);
    p.setClipPath(shield);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 100, 200));
    p.drawRect(QRectF(24, 0, 24, 24));
    p.drawRect(QRectF(0, 24, 24, 24));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icons <output folder> [size]\n");
        return 2;
    }
    if (argc == 3) {
        outputSize = std::atoi(argv[2]);
        if (outputSize < 8 || outputSize > 1024) {
            std::fprintf(stderr, "make_icons: size from 8 to 1024\n");
            return 2;
        }
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + '/';
    const QColor partColors[] = {QColor(30, 150, 60), QColor(30, 110, 200), QColor(150, 60, 190),
                                 QColor(220, 120, 20), QColor(110, 110, 120)};
    const QString partLabels[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5+")};
    bool ok = Draw(Program).save(out + "ravok-zendril.png");
    for (int i = 0; i < 5; ++i)
        ok = Draw([&](QPainter& p) {
                 Part(p, partLabels[i], partColors[i]);
             }).save(out + QStringLiteral("ravok-zendril-part%1.png").arg(i + 1)) &&
             ok;
    ok = Draw(Contact).save(out + "ravok-zendril-contact.png") && ok;
    ok = Draw(Help).save(out + "ravok-zendril-help.png") && ok;
    ok = Draw(Website).save(out + "ravok-zendril-website.png") && ok;
    ok = Draw(Uninstall).save(out + "ravok-zendril-uninstall.png") && ok;
    ok = Draw(Shield).save(out + "shield.png") && ok;
    return ok ? 0 : 1;
}
