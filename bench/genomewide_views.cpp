// The genome-wide views' work on the GUI thread, painting offscreen. The
// linkage map: the matrix picture, a canvas frame (steady and cross-fading), a
// threshold slider step (in a drag, and the first on a layout) and one pointer
// move with its read-out. The ideogram: a fade frame from the layers (and with
// a new hover, every layer anew, and straight without them), a pointer move,
// the lanes and their key, a POI row arriving.

#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/IdeogramChromCell.h"
#include "genomewide/views/IdeogramLanes.h"
#include "genomewide/views/IdeogramLayers.h"
#include "genomewide/views/IdeogramOverlay.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "genomewide/views/LinkageCanvasCache.h"
#include "genomewide/views/LinkageCanvasLayout.h"
#include "genomewide/views/LinkageLayers.h"
#include "genomewide/views/LinkageMatrixImage.h"

#include "genomewide/IdeogramViewModel.h"

#include "core/WorkerPool.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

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
// label), painted as the view paints it, from the pictures kept between
// frames; fading: both matrix pictures. cold: every picture drawn anew, as
// after a resize.
void BM_CanvasFrame(benchmark::State &state)
{
    const bool fading = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    const Scene scene(500);
    const double width = 1600;
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(width, scene.layout, scene.n, true);
    const QImage current = linkageMatrixImage(scene.values, scene.n, true, false, 0.5f, 6.0f);
    const QImage previous = linkageMatrixImage(scene.values, scene.n, true, true, 0.5f, 6.0f);
    QImage canvas(int(width), int(std::ceil(layout.height())), QImage::Format_ARGB32_Premultiplied);
    const LinkageLayerInput in = scene.input(width, &current, fading ? &previous : nullptr, fading ? 0.5 : 1);
    LinkageCanvasCache cache;
    for (auto _ : state) {
        if (cold)
            cache.clear();
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        cache.paint(p, layout, in);
    }
}
BENCHMARK(BM_CanvasFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"fading", "cold"})
    ->Unit(benchmark::kMillisecond);

// A threshold slider drag over the 1,600 px canvas with 500 SV marks.
struct SliderDrag {
    const Scene scene{500};
    IdeogramViewModel ivm;
    const double width = 1600;
    const LinkageCanvasLayout layout = LinkageCanvasLayout::make(width, scene.layout, scene.n, true);
    QImage previous = linkageMatrixImage(scene.values, scene.n, true, false, 0.5f, 6.0f);
    QImage canvas{int(width), int(std::ceil(layout.height())), QImage::Format_ARGB32_Premultiplied};
    float top = 0;

    SliderDrag()
    {
        IdeogramViewModel::MatrixPayload payload;
        payload.nBins = scene.n;
        payload.resolution = resolution;
        payload.chromosomes = scene.layout;
        payload.matrix = scene.values;
        payload.rowSums = scene.rowSums;
        ivm.applyMatrixPayload(std::move(payload));
        top = ivm.linkageGlobalLogMax();
    }
    void frame(LinkageCanvasCache &cache, const QImage *current, const QImage *faded, double progress)
    {
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        cache.paint(p, layout, scene.input(width, current, faded, progress));
    }
    // The user maximum written, the picture rebuilt, a cross-fade frame
    // painted.
    void step(LinkageCanvasCache &cache)
    {
        top = top > 1 ? top - 0.01f : ivm.linkageGlobalLogMax();
        ivm.setLinkageUserLogMax(top);
        QImage current = linkageMatrixImage(ivm.fullMatrix(), ivm.matrixTotalBins(), true, false,
                                            ivm.linkageUserLogMin(), ivm.linkageUserLogMax());
        frame(cache, &current, &previous, 0.5);
        previous = std::move(current);
    }
};

// A step in a drag: the new picture's matrix filled in from the cell map. The
// drag's first steps, which learn the layout, come before.
void BM_ThresholdSliderStep(benchmark::State &state)
{
    SliderDrag drag;
    LinkageCanvasCache cache;
    for (int k = 0; k < 3; ++k)
        drag.step(cache);
    for (auto _ : state)
        drag.step(cache);
}
BENCHMARK(BM_ThresholdSliderStep)->Unit(benchmark::kMillisecond);

// The first step on a layout (or in another appearance), after the frames of
// the picture at rest, which start the cell map and the boundaries' blends on
// a worker. afterRest 1: the step comes once the worker is done, as a drag
// does that starts a moment after the layout settled; 0: at once, waiting
// for the worker (or making them itself). Wall time, the wait included.
void BM_ThresholdSliderFirstStep(benchmark::State &state)
{
    const bool afterRest = state.range(0) != 0;
    SliderDrag drag;
    std::optional<LinkageCanvasCache> cache;
    int madeAhead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache.reset();
        cache.emplace();
        drag.frame(*cache, &drag.previous, nullptr, 1);
        drag.frame(*cache, &drag.previous, nullptr, 1);
        if (afterRest)
            core::workerPool()->waitForDone();
        state.ResumeTiming();
        drag.step(*cache);
        state.PauseTiming();
        madeAhead += cache->counts().madeAhead;
        state.ResumeTiming();
    }
    state.counters["madeAhead"] = benchmark::Counter(madeAhead, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThresholdSliderFirstStep)->ArgName("afterRest")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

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


// --- The ideogram ---

// SV calls over the grid: inter- and intra-chromosomal ones.
std::vector<SvCall> ideogramCalls(int inter, int intra)
{
    QRandomGenerator rng(5);
    const QStringList &names = primaryChromosomeNames();
    std::vector<SvCall> calls;
    for (int k = 0; k < inter + intra; ++k) {
        SvCall c;
        c.chrom1 = names[int(rng.bounded(24))];
        do
            c.chrom2 = k < inter ? names[int(rng.bounded(24))] : c.chrom1;
        while (k < inter && c.chrom2 == c.chrom1);
        c.breakpoint1 = qint64(rng.bounded(50'000'000));
        c.breakpoint2 = qint64(rng.bounded(50'000'000));
        c.strand1 = rng.bounded(2) ? "+" : "-";
        c.strand2 = rng.bounded(2) ? "+" : "-";
        calls.push_back(c);
    }
    return calls;
}

struct IdeogramScene {
    std::vector<SvCall> calls;
    std::vector<const SvCall *> inter, intra;
    ideogram::ChromSizes sizes = grch38ChromosomeLengths();
    ideogram::GridLayout grid;
    Cytoband::Table bands = Cytoband::loadBands("hg38", QStringLiteral(KESTRINE_RESOURCES));
    QHash<QString, std::vector<float>> avg, poi;
    ideogram::PoiNormalization norm;

    IdeogramScene(int nInter, int nIntra, double width) : calls(ideogramCalls(nInter, nIntra))
    {
        for (const SvCall &c : calls)
            (c.chrom1 == c.chrom2 ? intra : inter).push_back(&c);
        std::array<double, 24> heights{};
        const qint64 chr1 = sizes.at("chr1");
        for (int i = 0; i < 24; ++i)
            heights[size_t(i)] = ideogram::canvasHeight(sizes.at(primaryChromosomeNames()[i]), chr1);
        grid = ideogram::gridLayout(width, heights, 13);
        QRandomGenerator rng(3);
        for (const QString &name : primaryChromosomeNames()) {
            std::vector<float> a(size_t(sizes.at(name) / 2'000'000 + 1)), b(a.size());
            for (size_t i = 0; i < a.size(); ++i) {
                a[i] = float(rng.bounded(100.0));
                b[i] = float(rng.bounded(10.0));
            }
            avg.insert(name, a);
            poi.insert(name, b);
        }
        norm = ideogram::normalizePoi(poi);
    }
};

// The grid's picture at 1,400 px: 24 cells with bands, profiles and veil,
// 500 inter- and 300 intra-chromosomal SVs (unless told), the first SV hovered.
struct IdeogramPicture {
    IdeogramScene s;
    ideogram::CachedLanes lanes = ideogram::computeLanes(s.inter, s.grid.frames, s.sizes);
    ideogram::OverlayGeometry geometry =
        ideogram::OverlayGeometry::make(s.inter, s.intra, s.grid.frames, lanes, s.sizes);
    SVAnnotations annotations;
    ideogram::GridPicture g;
    QImage canvas{1400, int(s.grid.height), QImage::Format_ARGB32_Premultiplied};

    explicit IdeogramPicture(int nInter = 500, int nIntra = 300) : s(nInter, nIntra, 1400)
    {
        g.size = canvas.size();
        g.canvases = s.grid.canvases;
        const float mid = ideogram::linkageMid(s.avg, false);
        for (int i = 0; i < 24; ++i) {
            const QString &name = primaryChromosomeNames()[i];
            ideogram::CellInput &in = g.cells[size_t(i)];
            in.chrom = name;
            in.length = s.sizes.at(name);
            in.chr1Len = s.sizes.at("chr1");
            const auto b = s.bands.constFind(name);
            in.bands = b != s.bands.cend() ? &*b : nullptr;
            in.avgLinkage = &*s.avg.constFind(name);
            in.linkageMid = mid;
            for (const SvCall *c : s.intra)
                if (c->chrom1 == name)
                    in.intraSVs.push_back(c);
            in.poi = &*s.poi.constFind(name);
            in.norm = s.norm;
            in.poiResolution = 2'000'000;
            in.opacityByLinkage = true;
            in.annotations = &annotations;
        }
        ideogram::OverlayInput &o = g.overlay;
        o.inter = &s.inter;
        o.intra = &s.intra;
        o.geometry = &geometry;
        o.frames = &s.grid.frames;
        o.sizes = &s.sizes;
        o.bands = &s.bands;
        o.annotations = &annotations;
        o.hoverCursor = QPointF(500, 300);
        hover(0, 0.5);
    }
    void hover(size_t k, double fade)
    {
        const QUuid id = s.inter[k]->id;
        for (ideogram::CellInput &in : g.cells) {
            in.activeSVID = id;
            in.hoverFade = fade;
        }
        g.overlay.displayed = ideogram::HoverState::svLine(id);
        g.overlay.hoverFade = fade;
    }
    // One paint as the view does it: the labels, the layers, the hover labels.
    void paint(ideogram::GridLayers &layers, bool svsFromJob = false)
    {
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        for (int i = 0; i < 24; ++i)
            p.drawText(s.grid.labels[size_t(i)], Qt::AlignCenter, primaryChromosomeNames()[i]);
        layers.paint(p, g, svsFromJob);
        ideogram::drawInterSvHoverLabels(p, g.overlay);
        ideogram::drawIntraSvHoverLabels(p, g.overlay);
    }
};

// A frame of the hover fade: the layers are there, the fade level moves.
void BM_IdeogramPaint(benchmark::State &state)
{
    IdeogramPicture picture;
    ideogram::GridLayers layers;
    picture.paint(layers);
    double fade = 0.05;
    for (auto _ : state) {
        fade = fade > 0.9 ? 0.05 : fade + 0.1;
        picture.hover(0, fade);
        picture.paint(layers);
    }
}
BENCHMARK(BM_IdeogramPaint)->Unit(benchmark::kMillisecond);

// The pointer onto another SV: its emphasis is drawn over the dimmed layer.
void BM_IdeogramPaintNewHover(benchmark::State &state)
{
    IdeogramPicture picture;
    ideogram::GridLayers layers;
    picture.paint(layers);
    size_t k = 0;
    for (auto _ : state) {
        k = (k + 1) % picture.s.inter.size();
        picture.hover(k, 1);
        picture.paint(layers);
    }
}
BENCHMARK(BM_IdeogramPaintNewHover)->Unit(benchmark::kMillisecond);

// A POI row arriving: the cells' layer is drawn again, the SVs' are kept.
void BM_IdeogramPaintNewPoiRow(benchmark::State &state)
{
    IdeogramPicture picture;
    ideogram::GridLayers layers;
    picture.paint(layers);
    for (auto _ : state) {
        ++picture.g.rowsVersion;
        picture.paint(layers);
    }
}
BENCHMARK(BM_IdeogramPaintNewPoiRow)->Unit(benchmark::kMillisecond);

// Every layer drawn again, as after a change of the data (the layers' pixels
// are held). The layers are drawn on pool threads: the wall time is the
// calling thread's pause.
void BM_IdeogramPaintCold(benchmark::State &state)
{
    IdeogramPicture picture;
    ideogram::GridLayers layers;
    for (auto _ : state) {
        layers.clear();
        picture.paint(layers);
    }
}
BENCHMARK(BM_IdeogramPaintCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view's first paint: no hover, and no layer held yet; inter- and
// intra-chromosomal SVs as given (K562-deep: 5,000 SVs, a quarter of them
// translocations). With job:1, as the view does from 300 SVs on, the SVs'
// layers are copied out for a worker and the paint shows the grid without
// them: the time is that paint's. workerMs is the job's drawing, thenMs the
// paint that shows its layers once they are in.
void BM_IdeogramPaintFirst(benchmark::State &state)
{
    IdeogramPicture picture(int(state.range(0)), int(state.range(1)));
    const bool job = state.range(2) != 0;
    picture.hover(0, 0);
    picture.g.overlay.displayed = {};
    for (ideogram::CellInput &in : picture.g.cells)
        in.activeSVID = {};
    QElapsedTimer clock;
    double worker = 0, then = 0;
    for (auto _ : state) {
        ideogram::GridLayers layers;
        picture.paint(layers, job);
        if (!job)
            continue;
        const auto svs = std::make_shared<const ideogram::SvLayersJob>(picture.g, 1.0, nullptr);
        state.PauseTiming();
        clock.start();
        ideogram::SvLayersJob::Images images = svs->draw();
        worker += double(clock.nsecsElapsed()) / 1e6;
        layers.installSvs(svs->key(), std::move(images));
        clock.start();
        picture.paint(layers, true);
        then += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    if (job) {
        state.counters["workerMs"] = worker / double(state.iterations());
        state.counters["thenMs"] = then / double(state.iterations());
    }
}
BENCHMARK(BM_IdeogramPaintFirst)
    ->ArgNames({"inter", "intra", "job"})
    ->Args({500, 300, 0})
    ->Args({1250, 3750, 0})
    ->Args({1250, 3750, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame painted straight, without the layers.
void BM_IdeogramPaintDirect(benchmark::State &state)
{
    IdeogramPicture picture;
    for (auto _ : state) {
        picture.canvas.fill(Qt::white);
        QPainter p(&picture.canvas);
        for (int i = 0; i < 24; ++i) {
            p.drawText(picture.s.grid.labels[size_t(i)], Qt::AlignCenter, primaryChromosomeNames()[i]);
            ideogram::paintCellCanvas(p, picture.g.canvases[size_t(i)].topLeft(), picture.g.cells[size_t(i)]);
        }
        ideogram::drawRoutedSvLines(p, picture.g.overlay);
        ideogram::drawIntraSvHoverLabels(p, picture.g.overlay);
    }
}
BENCHMARK(BM_IdeogramPaintDirect)->Unit(benchmark::kMillisecond);

// One pointer move with 1,000 inter- and 1,000 intra-chromosomal SVs: the
// lanes' key check and the hit test.
void BM_IdeogramPointerMove(benchmark::State &state)
{
    const IdeogramScene s(1000, 1000, 1400);
    ideogram::LanesCache cache;
    const ideogram::CachedLanes &lanes = cache.lanes(s.inter, QSizeF(1400, s.grid.height), s.sizes, s.grid.frames);
    const ideogram::OverlayGeometry geometry =
        ideogram::OverlayGeometry::make(s.inter, s.intra, s.grid.frames, lanes, s.sizes);
    double x = 10;
    for (auto _ : state) {
        x = x > 1390 ? 10 : x + 0.9;
        cache.lanes(s.inter, QSizeF(1400, s.grid.height), s.sizes, s.grid.frames);
        benchmark::DoNotOptimize(ideogram::overlayHoverTarget(QPointF(x, 150), s.grid.frames, s.inter, s.intra,
                                                              geometry, s.sizes, s.bands));
    }
}
BENCHMARK(BM_IdeogramPointerMove)->Unit(benchmark::kMicrosecond);

void BM_ComputeLanes(benchmark::State &state)
{
    const IdeogramScene s(1000, 0, 1400);
    for (auto _ : state)
        benchmark::DoNotOptimize(ideogram::computeLanes(s.inter, s.grid.frames, s.sizes));
}
BENCHMARK(BM_ComputeLanes)->Unit(benchmark::kMicrosecond);

void BM_LanesKey(benchmark::State &state)
{
    const IdeogramScene s(1000, 0, 1400);
    for (auto _ : state)
        benchmark::DoNotOptimize(ideogram::lanesKey(s.inter, s.grid.frames, s.sizes, QSizeF(1400, 700)));
}
BENCHMARK(BM_LanesKey)->Unit(benchmark::kMicrosecond);

// A POI row arriving: normalisation and veil bounds over 1,560 values.
void BM_PoiNormalization(benchmark::State &state)
{
    const IdeogramScene s(1, 0, 1400);
    qint64 count = 0;
    for (const auto &row : s.poi)
        count += qint64(row.size());
    state.counters["values"] = double(count);
    for (auto _ : state)
        benchmark::DoNotOptimize(ideogram::normalizePoi(s.poi));
}
BENCHMARK(BM_PoiNormalization)->Unit(benchmark::kMicrosecond);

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
