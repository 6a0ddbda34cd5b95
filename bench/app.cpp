// The shell's per-frame and per-action costs: one frame of the loading bird,
// the dark logo's black-to-clear filter, the screenshot's composition, the
// curated SV calls the ideogram asks for on every repaint and the install of a
// large sample record.

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BirdLoadingView.h"
#include "cloud/CloudClient.h"
#include "cloud/SecretStore.h"
#include "core/Settings.h"
#include "dataservice/LocalFileServer.h"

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

// --- Application state ---

// A state object pointed at a closed port: nothing it sends is answered.
struct BenchState {
    CloudClient client{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    MemorySecretStore secrets;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    LocalFileServer fileServer{0};
    AppState app{&client, &secrets, &settings, &fileServer};
};

constexpr int rowCount = 5000;

std::map<QString, QString> tenColumns(int i)
{
    std::map<QString, QString> extra;
    for (int c = 0; c < 10; ++c)
        extra.emplace(QStringLiteral("col%1").arg(c), QString::number(i * 10 + c));
    return extra;
}

// 5,000 calls, each with an edit: every tenth hidden, every seventh with all
// six overrides.
void fillCurated(AppState &app)
{
    std::vector<SvCall> calls;
    VariantEdits edits;
    for (int i = 0; i < rowCount; ++i) {
        SvCall c;
        c.chrom1 = QStringLiteral("chr%1").arg(1 + i % 22);
        c.chrom2 = QStringLiteral("chr%1").arg(1 + (i * 7) % 22);
        c.start1 = c.end1 = c.breakpoint1 = 1'000'000 + i * 1000;
        c.start2 = c.end2 = c.breakpoint2 = 2'000'000 + i * 1000;
        c.extra = QMap<QString, QString>(tenColumns(i));
        c.sourceIndex = i;
        calls.push_back(std::move(c));
        VariantEdit e;
        e.resultType = QStringLiteral("svs");
        e.variantKey = QStringLiteral("svs:") + QString::number(i);
        e.isHidden = i % 10 == 0;
        if (i % 7 == 0) {
            e.chrom1Override = e.chrom2Override = QStringLiteral("chr9");
            e.pos1Override = 130'000'000;
            e.pos2Override = 131'000'000;
            e.orientation1Override = e.orientation2Override = QStringLiteral("+");
        }
        edits.insert(e.variantKey, e);
    }
    app.setSvCalls(std::move(calls));
    app.setEdits(std::move(edits));
}

// What the ideogram's repaint costs once the curated calls are known.
void visibleSvCallsRepaint(benchmark::State &state)
{
    BenchState s;
    fillCurated(s.app);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.app.visibleSvCalls().data());
}
BENCHMARK(visibleSvCallsRepaint)->Unit(benchmark::kMicrosecond);

// The first repaint after a change of the edits: the calls curated again.
void visibleSvCallsAfterAnEdit(benchmark::State &state)
{
    BenchState s;
    fillCurated(s.app);
    const VariantEdits edits = s.app.edits();
    for (auto _ : state) {
        s.app.setEdits(edits);
        benchmark::DoNotOptimize(s.app.visibleSvCalls().data());
    }
}
BENCHMARK(visibleSvCallsAfterAnEdit)->Unit(benchmark::kMicrosecond);

// Installing a record of 5,000 SV rows with ten more columns each: the rows
// turned into calls and every step of the install (decoding not included).
void installLargeRecord(benchmark::State &state)
{
    BenchState s;
    SampleInfo info;
    info.sampleName = QStringLiteral("bench");
    VariantTable svs;
    for (int i = 0; i < rowCount; ++i) {
        TableRow row{{QStringLiteral("chrom1"), AnyCodable(QStringLiteral("chr%1").arg(1 + i % 22))},
                     {QStringLiteral("start1"), AnyCodable(qint64(1'000'000 + i * 1000))},
                     {QStringLiteral("end1"), AnyCodable(qint64(1'000'001 + i * 1000))},
                     {QStringLiteral("strand1"), AnyCodable(QStringLiteral("+"))},
                     {QStringLiteral("chrom2"), AnyCodable(QStringLiteral("chr%1").arg(1 + (i * 7) % 22))},
                     {QStringLiteral("start2"), AnyCodable(qint64(2'000'000 + i * 1000))},
                     {QStringLiteral("end2"), AnyCodable(qint64(2'000'001 + i * 1000))},
                     {QStringLiteral("strand2"), AnyCodable(QStringLiteral("-"))}};
        for (const auto &[key, value] : tenColumns(i))
            row.insert(key, AnyCodable(value));
        svs.data.append(row);
    }
    info.results.svs = svs;
    const QUuid ids[2] = {QUuid::createUuid(), QUuid::createUuid()};
    int n = 0;
    for (auto _ : state) {
        s.app.applyCloudSample(info, ids[n++ % 2]);
        state.PauseTiming();
        // Let the replaced models and calls go after the turn, as the event
        // loop would.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(installLargeRecord)->Unit(benchmark::kMillisecond);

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
