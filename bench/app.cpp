// The shell's per-frame and per-action costs: one frame of the loading bird,
// the dark logo's black-to-clear filter, and the screenshot's composition.

#include "app/BirdLoadingView.h"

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
