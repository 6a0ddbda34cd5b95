// The linkage map's work on the GUI thread, painting offscreen: the matrix
// picture, a canvas frame (steady and cross-fading), a threshold slider step
// and one pointer move with its read-out.

#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/LinkageCanvasLayout.h"
#include "genomewide/views/LinkageLayers.h"
#include "genomewide/views/LinkageMatrixImage.h"

#include "genomewide/IdeogramViewModel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr qint64 resolution = IdeogramViewModel::targetResolution;

std::vector<float> randomMatrix(qint64 n)
{
    QRandomGenerator rng(7);
    std::vector<float> m(size_t(n * n));
    for (qint64 i = 0; i < n; ++i)
        for (qint64 j = i; j < n; ++j)
            m[size_t(i * n + j)] = m[size_t(j * n + i)] = float(rng.bounded(1000.0)) / float(1 + std::abs(i - j));
    return m;
}

// The GRCh38 layout at 5 Mb with its matrix, row sums, a POI row, the hg38
// bands and SV calls spread over it.
struct Scene {
    std::vector<ChromBinInfo> layout = IdeogramViewModel::chromBinLayout(grch38ChromosomeLengths(), resolution);
    qint64 n = layout.back().startBin + layout.back().nBins;
    ChromLookup matrix{layout};
    std::vector<float> values = randomMatrix(n);
    std::vector<float> rowSums;
    std::vector<float> poi;
    std::map<QString, qint64> sizes = grch38ChromosomeLengths();
    Cytoband::Table bands = Cytoband::loadBands("hg38", QStringLiteral(KESTRINE_RESOURCES));
    std::vector<SvCall> calls;
    std::vector<LinkageSvEntry> svs;
    std::vector<LinkageSvMark> marks;
    SVAnnotations annotations;

    explicit Scene(int svCount)
    {
        rowSums.resize(size_t(n));
        for (qint64 i = 0; i < n; ++i)
            rowSums[size_t(i)] = values[size_t(i * n + i)] + 10;
        poi.assign(values.begin() + 40 * n, values.begin() + 41 * n);
        QRandomGenerator rng(11);
        const QStringList &names = primaryChromosomeNames();
        calls.resize(size_t(svCount));
        for (SvCall &c : calls) {
            c.chrom1 = names[int(rng.bounded(24))];
            c.chrom2 = rng.bounded(2) ? c.chrom1 : names[int(rng.bounded(24))];
            c.breakpoint1 = qint64(rng.bounded(40'000'000));
            c.breakpoint2 = qint64(rng.bounded(40'000'000));
            c.strand1 = rng.bounded(2) ? "+" : "-";
            c.strand2 = rng.bounded(2) ? "+" : "-";
        }
        for (const SvCall &c : calls) {
            LinkageSvEntry e;
            e.call = &c;
            e.color = c.color();
            e.mark = linkageSvMark(c.id, c.chrom1, c.breakpoint1, c.chrom2, c.breakpoint2, matrix, resolution);
            svs.push_back(e);
            marks.push_back(e.mark);
        }
    }

    LinkageLayerInput input(double width, const QImage *current, const QImage *previous, double progress) const
    {
        LinkageLayerInput in;
        in.matrix = &matrix;
        in.matrixResolution = resolution;
        in.rowSums = &rowSums;
        in.poiRow = &poi;
        in.chromSizes = &sizes;
        in.cytobands = &bands;
        in.svs = &svs;
        in.annotations = &annotations;
        in.hover = LinkageHoverState::sv(calls.front().id);
        in.displayed = in.hover;
        in.hoverFade = 0.6;
        in.canvasWidth = width;
        in.currentImage = current;
        in.previousImage = previous;
        in.fadeProgress = progress;
        return in;
    }
};

void BM_MatrixImage631(benchmark::State &state)
{
    const std::vector<float> values = randomMatrix(631);
    for (auto _ : state)
        benchmark::DoNotOptimize(linkageMatrixImage(values, 631, true, false, 0.5f, 6.0f));
}
BENCHMARK(BM_MatrixImage631)->Unit(benchmark::kMillisecond);

// A 1,600 px canvas with every layer, 500 SV marks (one hovered with its
// label); fading: both pictures.
void BM_CanvasFrame(benchmark::State &state)
{
    const bool fading = state.range(0) != 0;
    const Scene scene(500);
    const double width = 1600;
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(width, scene.layout, scene.n, true);
    const QImage current = linkageMatrixImage(scene.values, scene.n, true, false, 0.5f, 6.0f);
    const QImage previous = linkageMatrixImage(scene.values, scene.n, true, true, 0.5f, 6.0f);
    QImage canvas(int(width), int(std::ceil(layout.height())), QImage::Format_ARGB32_Premultiplied);
    const LinkageLayerInput in = scene.input(width, &current, fading ? &previous : nullptr, fading ? 0.5 : 1);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        paintLinkageCanvas(p, layout, in);
    }
}
BENCHMARK(BM_CanvasFrame)->Arg(0)->Arg(1)->ArgNames({"fading"})->Unit(benchmark::kMillisecond);

// A slider step: the user maximum written, the picture rebuilt, a
// cross-fade frame painted.
void BM_ThresholdSliderStep(benchmark::State &state)
{
    const Scene scene(500);
    IdeogramViewModel ivm;
    IdeogramViewModel::MatrixPayload payload;
    payload.nBins = scene.n;
    payload.resolution = resolution;
    payload.chromosomes = scene.layout;
    payload.matrix = scene.values;
    payload.rowSums = scene.rowSums;
    ivm.applyMatrixPayload(std::move(payload));
    const double width = 1600;
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(width, scene.layout, scene.n, true);
    QImage previous = linkageMatrixImage(scene.values, scene.n, true, false, 0.5f, 6.0f);
    QImage canvas(int(width), int(std::ceil(layout.height())), QImage::Format_ARGB32_Premultiplied);
    float top = ivm.linkageGlobalLogMax();
    for (auto _ : state) {
        top = top > 1 ? top - 0.01f : ivm.linkageGlobalLogMax();
        ivm.setLinkageUserLogMax(top);
        QImage current = linkageMatrixImage(ivm.fullMatrix(), ivm.matrixTotalBins(), true, false,
                                            ivm.linkageUserLogMin(), ivm.linkageUserLogMax());
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            paintLinkageCanvas(p, layout, scene.input(width, &current, &previous, 0.5));
        }
        previous = std::move(current);
    }
}
BENCHMARK(BM_ThresholdSliderStep)->Unit(benchmark::kMillisecond);

// One pointer move over the triangle with 2,000 SV calls: the hit test (every
// mark tried) and the read-out of what it found.
void BM_PointerMove(benchmark::State &state)
{
    const Scene scene(2000);
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(1600, scene.layout, scene.n, true);
    const LinkageHitInput hit{&scene.matrix, resolution, false, &scene.marks};
    double x = 300;
    for (auto _ : state) {
        x = x > 1300 ? 300 : x + 0.7;
        const LinkageHoverState h = linkageHoverTarget(QPointF(x, layout.baseY() - 5), layout, hit);
        genomewide::TextRuns runs;
        if (h.kind == LinkageHoverState::Kind::block)
            runs = {{h.chromA + QStringLiteral(" \u00D7 ") + h.chromB, Qt::blue, genomewide::monoFont(11)}};
        else if (h.kind == LinkageHoverState::Kind::sv)
            for (const SvCall &c : scene.calls)
                if (c.id == h.id) {
                    runs = genomewide::svReadout(c, false);
                    break;
                }
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

// Each layer alone, in the renderer's order (0: the matrix picture).
void BM_Layer(benchmark::State &state)
{
    const Scene scene(500);
    const double width = 1600;
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(width, scene.layout, scene.n, true);
    const QImage current = linkageMatrixImage(scene.values, scene.n, true, false, 0.5f, 6.0f);
    QImage canvas(int(width), int(std::ceil(layout.height())), QImage::Format_ARGB32_Premultiplied);
    const LinkageLayerInput in = scene.input(width, &current, nullptr, 1);
    using F = void (*)(QPainter &, const LinkageCanvasLayout &, const LinkageLayerInput &);
    const F layers[] = {drawMatrixImages, drawChromosomeBoundaries, drawBlockHighlight, drawSvMarks, drawAvgLinkFrame,
                        drawAvgLinkProfile, drawChromosomeStrip, drawChromosomeSeparators, drawPoiMarker};
    for (auto _ : state) {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        layers[state.range(0)](p, layout, in);
    }
}
BENCHMARK(BM_Layer)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
