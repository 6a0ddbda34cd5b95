// The shell's per-frame and per-action costs: one frame of the loading bird,
// the dark logo's black-to-clear filter, and the screenshot's composition.

#include "app/AppCommands.h"
#include "app/BirdLoadingView.h"

#include <QBuffer>

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// One frame of the 45 px bird at pixel ratio 2, as the view paints it.
void birdFrame(benchmark::State &state)
{
    const qreal ratio = 2.0;
    QImage logo = BirdLoadingView::loadLogo(false).scaled(90, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    logo.setDevicePixelRatio(ratio);
    QImage canvas(90, 90, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    double t = 0;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        BirdLoadingView::paintBird(p, QRectF(0, 0, 45, 45), logo, 0.85 + 0.15 * std::sin(t), 0.53);
        t += 0.1;
    }
}
BENCHMARK(birdFrame)->Unit(benchmark::kMicrosecond);

void makeBlackTransparent(benchmark::State &state)
{
    const QImage logo = QImage(QStringLiteral(":/KTZ_bird_logo_white_on_black.png"))
                            .scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (auto _ : state)
        benchmark::DoNotOptimize(BirdLoadingView::makeBlackTransparent(logo));
}
BENCHMARK(makeBlackTransparent)->Unit(benchmark::kMicrosecond);

// The screenshot of a 1,600 × 1,200 px panel from prepared images.
ScreenshotLayers screenshotLayers()
{
    auto gradient = [](int w, int h, QRgb base) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = base ^ qRgb(x & 255, y & 255, (x * y) & 255);
        }
        return image;
    };
    ScreenshotLayers in;
    in.size = QSizeF(1600, 1200);
    in.mapHeight = 800;
    in.panel = gradient(1600, 1200, qRgb(240, 240, 240));
    in.map = gradient(1600, 800, qRgb(200, 30, 30));
    QImage overlay(1600, 800, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    in.overlay = overlay;
    in.logo = BirdLoadingView::logoResource(false);
    in.miniMap = gradient(190, 60, qRgb(20, 60, 90));
    return in;
}

void screenshotComposition(benchmark::State &state)
{
    const ScreenshotLayers in = screenshotLayers();
    for (auto _ : state)
        benchmark::DoNotOptimize(composeScreenshot(in));
}
BENCHMARK(screenshotComposition)->Unit(benchmark::kMillisecond);

void screenshotPngEncoding(benchmark::State &state)
{
    const QImage composed = composeScreenshot(screenshotLayers());
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        composed.save(&buffer, "PNG");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(screenshotPngEncoding)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BirdLoadingView::loadLogo(true); // registers the resources
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
