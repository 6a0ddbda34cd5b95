// The contact-map view's own work per input event, its sync, and the way from
// newly published tiles (two regions, 3 x 1,024 x 1,024) to the end of the first
// frame that shows them at 1,600 x 800, with upload, statistics and drawing
// apart. Needs a display (run it under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1
// for Mesa's llvmpipe).

#include "viewer/map/ChromosomeMiniMapView.h"
#include "viewer/map/ContactStatistics.h"
#include "viewer/map/MultiRegionContactView.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <QOpenGLFunctions>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Drives one shown MultiRegionContactView at 1,600 x 800, which main builds and lends out through
// the globals view and vm. Benchmarks that need map content call showTiles() first: it sets the
// regions, applies the tiles and syncs the coordinator. Work on the renderer itself needs the
// view's context to be current, and finish() waits for the GPU. The view keeps its state from one
// benchmark to the next, so those that start a drag or replace the paint callback put things back
// afterwards.
constexpr int tileSize = 1024;
// Base pairs per bin: a tile of 1,024 bins spans 10,240,000 bp.
constexpr qint64 bin = 10'000;

using Coordinator = MultiRegionContactView::Coordinator;

// Both point to locals of main and are set before any benchmark runs.
MultiRegionContactView *view = nullptr;
MultiRegionViewModel *vm = nullptr;

ContactTile contactTile(int n, unsigned seed)
{
    // The same seed gives the same tile, so runs can be compared.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(0.5f, 1.5f);
    ContactTile t{std::vector<float>(size_t(n) * size_t(n)), {n, n}};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t.floats[size_t(r) * size_t(n) + size_t(c)] = 2000.0f / float(1 + std::abs(r - c)) * noise(random);
    return t;
}

// The windows of one set of tiles; `shift` moves them, so that each set is new.
std::pair<RegionSpec, RegionSpec> windows(qint64 shift)
{
    // With shift 0 the windows are 0 to 10,240,000 and 20,000,000 to 30,240,000 on one chromosome,
    // so they do not overlap.
    return {RegionSpec{QStringLiteral("chr2"), shift, shift + tileSize * bin, false},
            RegionSpec{QStringLiteral("chr2"), 20'000'000 + shift, 20'000'000 + shift + tileSize * bin, false}};
}

MultiRegionViewModel::TileSet tileSet(const ContactTile &t)
{
    // One tile stands for all three parts, which is enough for timing.
    return {t, t, t, false};
}

// Puts the regions in the middle of the loaded windows and the tiles in.
void showTiles(const ContactTile &t, qint64 shift)
{
    const auto [wa, wb] = windows(shift);
    // Cuts 256 bins off each side, so the region is the middle half of its window: 2,560,000 to
    // 7,680,000 for shift 0.
    vm->setRegionA(RegionSpec{wa.chrom, wa.startBp + 2'560'000, wa.endBp - 2'560'000, false});
    vm->setRegionB(RegionSpec{wb.chrom, wb.startBp + 2'560'000, wb.endBp - 2'560'000, false});
    // The windows must span exactly the tile's bins at this bin size: 1,024 x 10,000 bp.
    vm->applyTiles(tileSet(t), wa, wb, bin, false);
    // Syncs at once, so that the upload is done before the caller starts its loop.
    view->coordinator()->syncFromViewModel();
    // Lets posted events run here, so they do not fall into the first timed passes.
    QCoreApplication::processEvents();
}

void finish()
{
    // Needs a current context, as currentContext() is null without one. The call blocks until the
    // GPU has done all earlier commands.
    QOpenGLContext::currentContext()->functions()->glFinish();
}

// One frame into the view's own framebuffer, finished on the GPU.
void drawFrame()
{
    ContactMapMetalView *metal = view->metalView();
    metal->makeCurrent();
    // Calls the renderer directly, without a paint event, so only the drawing is timed.
    view->coordinator()->renderer->draw(metal->drawableSize());
    // Has to come before doneCurrent(), because finish() looks up the current context.
    finish();
    metal->doneCurrent();
}

QPointF pointOf(double rowN, double colN)
{
    // Uses the widget's present size, so points must be computed again after a resize. Callers
    // pass fractions with the column above the row, on one side of the diagonal.
    return contactmap::viewPointOf(contactmap::MatrixPoint{rowN, colN}, QSizeF(view->metalView()->size()));
}

void pointerMove(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    showTiles(t, 0);
    // Computed before the loop, so the conversion is not part of the time.
    const QPointF points[] = {pointOf(0.2, 0.4), pointOf(0.25, 0.75), pointOf(0.6, 0.8), pointOf(0.1, 0.95)};
    size_t i = 0;
    for (auto _ : state) {
        // The readout and the guide positions; the badge's layout is measured apart.
        const QPointF p = points[i++ % 4];
        view->coordinator()->updateGuides(p);
        benchmark::DoNotOptimize(view->coordinator()->hoverInfoText(p));
    }
}
BENCHMARK(pointerMove)->Unit(benchmark::kMicrosecond);

void dragStep(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    showTiles(t, 0);
    Coordinator *c = view->coordinator();
    using Phase = ContactMapMetalView::PanPhase;
    const QPointF p = pointOf(0.25, 0.75);
    // A pan has to begin before it can change; the matching end follows the loop.
    c->handlePan(Phase::began, p, QPointF(), Qt::NoModifier);
    double dx = 1;
    for (auto _ : state) {
        // The offset flips between (1, -1) and (-1, 1), so each event differs from the last and
        // the map stays near its start however many passes run.
        c->handlePan(Phase::changed, p, QPointF(dx, -dx), Qt::NoModifier);
        dx = -dx;
    }
    // Closes the drag, so that the next benchmark does not start in the middle of one.
    c->handlePan(Phase::ended, p, QPointF(), Qt::NoModifier);
    QCoreApplication::processEvents();
}
BENCHMARK(dragStep)->Unit(benchmark::kMicrosecond);

void wheelStep(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    showTiles(t, 0);
    const QPointF p = pointOf(0.25, 0.75);
    const QPointF global = view->metalView()->mapToGlobal(p);
    // Qt counts the angle in eighths of a degree, so 8 is a turn of one degree. The second event
    // is its exact opposite.
    QWheelEvent in(p, global, QPoint(0, 2), QPoint(0, 8), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QWheelEvent out(p, global, QPoint(0, -2), QPoint(0, -8), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    bool zoomOut = true;
    for (auto _ : state) {
        // Zooms out first and then in, in turn, so the zoom does not run into a limit and stay
        // there.
        view->coordinator()->handleScrollWheel(zoomOut ? &out : &in);
        zoomOut = !zoomOut;
    }
    // No closing scroll event is sent, so the pending timer is stopped and the dragging flag
    // cleared by hand. Otherwise the timer could fire during a later benchmark.
    view->coordinator()->scrollDebounceTask.stop();
    vm->setIsDragging(false);
}
BENCHMARK(wheelStep)->Unit(benchmark::kMicrosecond);

void syncWithoutNewTiles(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    // Has already synced these tiles, so the loop finds nothing new to upload.
    showTiles(t, 0);
    for (auto _ : state)
        view->coordinator()->syncFromViewModel();
}
BENCHMARK(syncWithoutNewTiles)->Unit(benchmark::kMicrosecond);

// Publication to frame: the sync (upload and statistics) and the first draw.
void newTilesToFrame(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 2);
    qint64 shift = 0;
    for (auto _ : state) {
        // Publishing the tiles is kept off the clock; only the sync and the draw are timed.
        state.PauseTiming();
        // Alternates 10,000 and 0, so the windows differ from those of the pass before and the
        // tiles count as new.
        shift = shift == 0 ? bin : 0;
        const auto [wa, wb] = windows(shift);
        vm->setRegionA(RegionSpec{wa.chrom, wa.startBp + 2'560'000, wa.endBp - 2'560'000, false});
        vm->setRegionB(RegionSpec{wb.chrom, wb.startBp + 2'560'000, wb.endBp - 2'560'000, false});
        vm->applyTiles(tileSet(t), wa, wb, bin, false);
        state.ResumeTiming();

        // Must run before the draw, since it is what brings the new tiles to the renderer.
        view->coordinator()->syncFromViewModel();
        drawFrame();

        state.PauseTiming();
        // Handles the events that publication and sync have posted, off the clock, so they do not
        // pile up or reach the next pass.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(newTilesToFrame)->Unit(benchmark::kMillisecond);

// Its parts: the three textures, the colour statistics and one frame.
void uploadTextures(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 3);
    ContactMapMetalView *metal = view->metalView();
    MultiRegionRenderer &r = *view->coordinator()->renderer;
    // Texture creation needs the context; it stays current for the whole loop, so switching is not
    // timed and the textures also leave scope under it.
    metal->makeCurrent();
    for (auto _ : state) {
        ContactTexturePtr aa = r.makeTexture(t.floats, tileSize, tileSize);
        ContactTexturePtr ab = r.makeTexture(t.floats, tileSize, tileSize);
        ContactTexturePtr bb = r.makeTexture(t.floats, tileSize, tileSize);
        // One wait covers the three uploads, as in a real installation of tiles.
        finish();
        benchmark::DoNotOptimize(aa);
    }
    metal->doneCurrent();
}
BENCHMARK(uploadTextures)->Unit(benchmark::kMillisecond);

void colourStatistics(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 4);
    // Three views of the same floats: the work is that of three tiles, but the memory read is that
    // of one.
    const std::span<const float> parts[] = {t.floats, t.floats, t.floats};
    for (auto _ : state)
        benchmark::DoNotOptimize(contactmap::colorRangeOf(parts, false, false));
}
BENCHMARK(colourStatistics)->Unit(benchmark::kMillisecond);

// What showing a drawn 1,600 x 800 frame adds to it: the read into a pixel
// buffer, the wait for it, the copy out (rows turned top first), and the
// frame painted into the window's raster image.
void readBack1600x800(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    showTiles(t, 0);
    ContactMapMetalView *metal = view->metalView();
    metal->grabFramebuffer(); // the frame buffer holds the map
    // Frames of nothing new: the frame buffer is read as the map left it.
    const auto paint = metal->onPaint;
    metal->onPaint = [](QSize) {};
    for (auto _ : state)
        benchmark::DoNotOptimize(metal->grabFramebuffer());
    // Without this the view would go on painting nothing in the benchmarks that follow.
    metal->onPaint = paint;
}
BENCHMARK(readBack1600x800)->Unit(benchmark::kMillisecond);

void paintFrame1600x800(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 1);
    showTiles(t, 0);
    // Grabbed once before the loop, so neither drawing nor reading back is part of the time.
    const QImage frame = view->metalView()->grabFramebuffer();
    QImage window(frame.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // The painter is created and ended in each pass, so its set-up counts as well.
        QPainter p(&window);
        p.drawImage(QPoint(), frame);
    }
}
BENCHMARK(paintFrame1600x800)->Unit(benchmark::kMillisecond);

void drawOnly(benchmark::State &state)
{
    const ContactTile t = contactTile(tileSize, 5);
    // Uploads once; the passes then draw the same map again and again.
    showTiles(t, 0);
    for (auto _ : state)
        drawFrame();
}
BENCHMARK(drawOnly)->Unit(benchmark::kMillisecond);

// --- Overlays ---

// 5,000 SVs inside the view's loaded windows of region A.
std::vector<SvCall> manySvs(int n)
{
    std::vector<SvCall> calls(static_cast<size_t>(n));
    std::mt19937 random(9);
    const auto [wa, wb] = windows(0);
    // The margin is 40,000 bp wider than the one in showTiles(), so both ends of each call lie at
    // least four bins inside region A: 2,600,000 to 7,640,000.
    std::uniform_int_distribution<qint64> position(wa.startBp + 2'600'000, wa.endBp - 2'600'000);
    for (SvCall &c : calls) {
        c.chrom1 = c.chrom2 = wa.chrom;
        // Start, end and breakpoint are one position, so a call has no uncertainty interval.
        c.breakpoint1 = c.start1 = c.end1 = position(random);
        c.breakpoint2 = c.start2 = c.end2 = position(random);
        c.strand2 = QStringLiteral("-");
        c.name = QStringLiteral("sv");
        c.extra = {{QStringLiteral("PE_SUPPORT"), QStringLiteral("12")}};
    }
    return calls;
}

void markerRebuildUnchanged(benchmark::State &state)
{
    showTiles(contactTile(tileSize, 1), 0);
    view->setSvMarkerInputs(manySvs(5000), {}, {});
    Coordinator *c = view->coordinator();
    // The first build is done here, so that the loop times only rebuilds for which nothing has
    // changed.
    c->rebuildSVMarkers(false);
    for (auto _ : state)
        c->rebuildSVMarkers(false);
    // Reports how many markers the overlay holds, since the time depends on that number and not
    // only on the calls passed in.
    state.counters["rings"] = double(c->svMarkersOverlay->cachedMarkers().size());
}
BENCHMARK(markerRebuildUnchanged)->Unit(benchmark::kMicrosecond);

void markerRebuildAfterPan(benchmark::State &state)
{
    showTiles(contactTile(tileSize, 1), 0);
    view->setSvMarkerInputs(manySvs(5000), {}, {});
    Coordinator *c = view->coordinator();
    c->rebuildSVMarkers(false);
    float step = 0.001f;
    for (auto _ : state) {
        // Written straight to the renderer, past the pan handling, so only the rebuild is timed.
        c->renderer->panOffsetA += step; // what one pan step changes
        // Steps forward and back by 0.001, so the offset changes in each pass without drifting
        // away from the markers.
        step = -step;
        c->rebuildSVMarkers(false);
    }
}
BENCHMARK(markerRebuildAfterPan)->Unit(benchmark::kMicrosecond);

void svOverlayPaint500(benchmark::State &state)
{
    showTiles(contactTile(tileSize, 1), 0);
    view->setSvMarkerInputs(manySvs(500), {}, {});
    Coordinator *c = view->coordinator();
    c->rebuildSVMarkers(false);
    ContactSVMarkersOverlay *overlay = c->svMarkersOverlay;
    // Includes the hovered state in the painting. The call to front() needs at least one marker,
    // which the calls placed inside region A are there to supply.
    overlay->setHoveredSvId(overlay->cachedMarkers().front().marker->id);
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared in each pass, because the overlay blends over what is there and earlier passes
        // would otherwise build up.
        image.fill(Qt::transparent);
        QPainter p(&image);
        overlay->paint(p);
    }
    state.counters["rings"] = double(overlay->cachedMarkers().size());
}
BENCHMARK(svOverlayPaint500)->Unit(benchmark::kMillisecond);

// The whole overlay, as after a resize or a change of mode.
void guideRepaint(benchmark::State &state)
{
    ContactGuidelineOverlay *guides = view->coordinator()->guideOverlay;
    guides->setPoiFrac(0.3);
    QImage image(guides->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF points[] = {pointOf(0.2, 0.4), pointOf(0.25, 0.75), pointOf(0.6, 0.8)};
    size_t i = 0;
    for (auto _ : state) {
        // Moves the cursor between three points, so successive passes paint the guides in
        // different places.
        guides->setCursorPoint(points[i++ % 3]);
        image.fill(Qt::transparent);
        QPainter p(&image);
        guides->paint(p);
    }
}
BENCHMARK(guideRepaint)->Unit(benchmark::kMillisecond);

// One pointer move at 1,600 x 800: the region the guides leave and enter, and
// its repaint as the window's backing store does it (cleared, then painted
// under that clip). The pointer walks over the whole map, apex included.
void guidePointerMove(benchmark::State &state)
{
    ContactGuidelineOverlay *guides = view->coordinator()->guideOverlay;
    guides->setPoiFrac(0.3);
    QImage image(guides->size(), QImage::Format_ARGB32_Premultiplied);
    // Must start clear, as the loop clears only the changed region and not the whole image.
    image.fill(Qt::transparent);
    std::vector<QPointF> points;
    // The column stays above the row, which keeps the points on one side of the diagonal. The
    // first row, 0.02, has 14 points, from 0.98 down to 0.07.
    for (double row = 0.02; row < 0.5; row += 0.06)
        for (double col = 0.98; col > row; col -= 0.07)
            points.push_back(pointOf(row, col));
    size_t i = 0;
    double area = 0;
    for (auto _ : state) {
        guides->setCursorPoint(points[i++ % points.size()]);
        // Belongs to the move just made, so it is read after setCursorPoint() and used up before
        // the next call.
        const QRegion &dirty = guides->lastDirtyRegion();
        QPainter p(&image);
        p.setClipRegion(dirty);
        // In source mode a transparent fill replaces the old pixels; blended normally it would
        // leave them unchanged.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : dirty)
            p.fillRect(r, Qt::transparent);
        // Back to normal blending, so that the guides' soft edges mix with what lies below.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        guides->paint(p, dirty);
        // The rectangles of a QRegion do not overlap, so their areas can simply be added.
        for (const QRect &r : dirty)
            area += double(r.width()) * r.height();
    }
    // Mean share of the overlay repainted per move: an average of 128,000 px on 1,600 x 800 gives
    // 0.1.
    state.counters["dirtyShare"] =
        area / double(state.iterations()) / (double(guides->width()) * double(guides->height()));
}
BENCHMARK(guidePointerMove)->Unit(benchmark::kMillisecond);

void badgeRelayout(benchmark::State &state)
{
    ContactHoverOverlay *badge = view->coordinator()->hoverOverlay;
    const QString texts[] = {QStringLiteral("chr2:1,250,000 \u00d7 chr2:1,750,000\nDistance: 500.0 kb\nContacts: 12"),
                             QStringLiteral("chr2:1,260,000 \u00d7 chr2:1,740,000\nDistance: 480.0 kb\nContacts: 9")};
    size_t i = 0;
    // Two texts take turns, so no pass in the loop sets the text of the pass before.
    for (auto _ : state)
        badge->setInfoText(texts[i++ % 2]);
}
BENCHMARK(badgeRelayout)->Unit(benchmark::kMicrosecond);

void miniMapPaint(benchmark::State &state)
{
    // hg38 lengths, so the hg38 band tables are used.
    MultiRegionViewModel hg(QStringLiteral("/data/hg38.mcool"), {10'000},
                            {{QStringLiteral("chr1"), 248'956'422}, {QStringLiteral("chr9"), 138'394'717},
                             {QStringLiteral("chr22"), 50'818'468}},
                            {QStringLiteral("chr9")}, QString(), std::nullopt, std::nullopt);
    hg.setViewMode(ViewMode::multi);
    hg.setRegionA(RegionSpec{QStringLiteral("chr9"), 125'000'000, 130'714'000, false});
    hg.setRegionB(RegionSpec{QStringLiteral("chr22"), 23'290'000, 29'000'000, false});
    hg.setPoiRegionAFrac(0.4);
    hg.panState()->setGuidePositions(GuidePositions{0.3, 0.8});
    ChromosomeMiniMapView miniMap(&hg);
    // Two device pixels for each logical one in both directions, as on a high-density screen; the
    // ratio set next keeps painting in logical coordinates.
    QImage image(miniMap.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        // Leaves out the window background flag, so Qt does not fill the background first. The
        // widget is rendered without being shown.
        miniMap.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // A missing chromosome gives an empty list and so 0, which shows that the band tables were not
    // in use.
    state.counters["bands"] = double(hg.allCytobands().value(QStringLiteral("chr9")).size());
}
BENCHMARK(miniMapPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // The chromosome is long enough for both windows, which end at 30,250,000 at most, and the
    // resolutions include the bin size used above.
    MultiRegionViewModel model(QStringLiteral("/data/bench.mcool"), {10'000, 50'000, 100'000},
                               {{QStringLiteral("chr2"), 200'000'000}}, {QStringLiteral("chr2")}, QString(),
                               std::nullopt, std::nullopt);
    model.setViewMode(ViewMode::multi);
    vm = &model;
    // Declared after the model it points to, so it is destroyed first.
    MultiRegionContactView contactView(&model);
    view = &contactView;
    contactView.resize(1600, 800);
    contactView.show();
    // The view initialises its context when first shown.
    for (int i = 0; i < 200 && !contactView.coordinator()->renderer; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The wait above ends after 200 rounds even without a renderer. Leaving here keeps the
    // benchmarks from using a null one.
    if (!contactView.coordinator()->renderer) {
        std::fprintf(stderr, "%s\n", qPrintable(RendererError::noDefaultDevice().description()));
        return 1;
    }
    // Needed for glGetString, which has no answer without a current context. It is released again
    // below, as the benchmarks make it current themselves.
    contactView.metalView()->makeCurrent();
    std::printf("GL renderer: %s\n",
                reinterpret_cast<const char *>(QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER)));
    contactView.metalView()->doneCurrent();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
