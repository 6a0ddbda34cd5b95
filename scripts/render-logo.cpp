// Renders an SVG to a square PNG with transparency: render-logo IN.svg OUT.png SIDE
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when the SVG doesn't load or the PNG isn't saved, and
// 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: render-logo IN.svg OUT.png SIDE\n");
        return 2;
    }
    // Must come before QGuiApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid())
        return 1;
    const int side = QByteArray(argv[3]).toInt();
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, side, side));
    p.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
