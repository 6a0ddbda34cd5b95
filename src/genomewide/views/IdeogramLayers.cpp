#include "genomewide/views/IdeogramLayers.h"

#include "core/OffThread.h"

#include <QPaintDevice>
#include <QMutex>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace ideogram {

namespace {

// FNV-1a over 64-bit words.
class KeyHash {
public:
    void mix(quint64 v)
    {
        m_h ^= v;
        m_h *= 1099511628211ull;
    }
    void mix(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits);
    }
    void mix(const QColor &c) { mix(quint64(c.rgba64())); }
    void mix(const void *pointer) { mix(quint64(quintptr(pointer))); }
    quint64 value() const { return m_h; }

private:
    quint64 m_h = 14695981039346656037ull;
};

// What every layer depends on: its pixels and where the canvases sit.
KeyHash placeKey(const GridPicture &g, QSize pixels)
{
    KeyHash h;
    h.mix(quint64(quint32(pixels.width())) << 32 | quint32(pixels.height()));
    for (size_t i = 0; i < g.canvases.size(); ++i) {
        const QRectF &r = g.canvases[i];
        h.mix(r.x());
        h.mix(r.y());
        h.mix(r.height());
        h.mix(quint64(g.cells[i].length));
        h.mix(quint64(g.cells[i].chr1Len));
    }
    return h;
}

quint64 bandsKey(const GridPicture &g, QSize pixels)
{
    KeyHash h = placeKey(g, pixels);
    h.mix(g.bandsVersion);
    for (const CellInput &c : g.cells) {
        // The list itself, so that a replaced one shows even unannounced.
        h.mix(c.bands ? c.bands->constData() : nullptr);
        h.mix(quint64(c.bands ? c.bands->size() : -1));
        h.mix(c.navy);
        h.mix(c.window);
    }
    return h.value();
}

quint64 cellsKey(const GridPicture &g, quint64 bands)
{
    KeyHash h;
    h.mix(bands);
    h.mix(g.rowsVersion);
    for (const CellInput &c : g.cells) {
        h.mix(quint64(qHash(c.chrom)));
        h.mix(c.avgLinkage ? c.avgLinkage->data() : nullptr);
        h.mix(quint64(c.avgLinkage ? c.avgLinkage->size() : 0));
        h.mix(c.poi ? c.poi->data() : nullptr);
        h.mix(quint64(c.poi ? c.poi->size() : 0));
        h.mix(double(c.linkageMid));
        h.mix(quint64(c.linearScale) | quint64(c.opacityByLinkage) << 1);
        for (float v : {c.norm.scale, c.norm.floor, c.norm.ceil, c.norm.floorVeil, c.norm.ceilVeil})
            h.mix(double(v));
        h.mix(quint64(c.poiResolution));
    }
    return h.value();
}

// The frames' names and places, in any order of the hash.
quint64 framesKey(const ChromFrames *frames)
{
    if (!frames)
        return 0;
    quint64 sum = 0;
    for (auto it = frames->cbegin(); it != frames->cend(); ++it) {
        KeyHash e;
        e.mix(quint64(qHash(it.key())));
        e.mix(it->x());
        e.mix(it->y());
        e.mix(it->width());
        e.mix(it->height());
        sum += e.value();
    }
    KeyHash h;
    h.mix(quint64(frames->size()));
    h.mix(sum);
    return h.value();
}

quint64 svsKeyAt(const GridPicture &g, QSize pixels)
{
    KeyHash h = placeKey(g, pixels);
    h.mix(g.svsVersion);
    for (const CellInput &c : g.cells) {
        h.mix(quint64(c.intraSVs.size()));
        h.mix(c.annotations);
    }
    h.mix(g.overlay.inter);
    h.mix(quint64(g.overlay.inter ? g.overlay.inter->size() : 0));
    h.mix(g.overlay.geometry);
    // The frames by value: the owner may build them afresh for every paint,
    // at an address that differs from one paint to the next.
    h.mix(framesKey(g.overlay.frames));
    h.mix(g.overlay.annotations);
    return h.value();
}

// The layers' size in device pixels.
QSize pixelsFor(QSize size, qreal dpr)
{
    return {int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))};
}

// A transparent picture of that size.
QImage emptyLayer(QSize pixels, qreal dpr)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// What the hovered layer shows beyond the dimmed one.
quint64 hoverKey(const HoverState &s)
{
    KeyHash h;
    h.mix(quint64(s.kind));
    if (s.kind == HoverState::Kind::chromosome)
        h.mix(quint64(qHash(s.chrom)));
    if (s.kind == HoverState::Kind::svLine)
        h.mix(quint64(qHash(s.svID)));
    return h.value();
}

// The SVs at rest (none hovered), dimmed (a hover on, nothing emphasised) or
// just the emphasised ones, at a fade level.
enum class SvPass { rest, dimmed, emphasised };

// stop, set from another thread, leaves the rest undrawn.
void paintSvs(QPainter &q, const GridPicture &g, SvPass pass, const std::atomic<bool> *stop = nullptr)
{
    for (size_t i = 0; i < g.cells.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        CellInput c = g.cells[i];
        if (pass != SvPass::emphasised) {
            c.hoveredChrom.reset();
            c.activeSVID = {};
        }
        c.dimAll = pass == SvPass::dimmed;
        c.hoverFade = pass == SvPass::rest ? 0 : 1;
        paintCellBrackets(q, g.canvases[i].topLeft(), c, pass == SvPass::emphasised);
    }
    OverlayInput o = g.overlay;
    if (pass != SvPass::emphasised)
        o.displayed = {};
    o.dimAll = pass == SvPass::dimmed;
    o.emphasisedOnly = pass == SvPass::emphasised;
    o.withLabels = false;
    o.hoverFade = pass == SvPass::rest ? 0 : 1;
    o.stop = stop;
    drawRoutedSvLines(q, o);
}

// out = (a × (256 − weight) + b × weight) ÷ 256 per premultiplied channel:
// every byte on its own, in 16 bits (255 × 256 fits).
void mix(const QImage &a, const QImage &b, QImage &out, uint weight)
{
    const quint16 w = quint16(weight), keep = quint16(256 - weight);
    const qsizetype n = a.sizeInBytes();
    const uchar *__restrict pa = a.constBits();
    const uchar *__restrict pb = b.constBits();
    uchar *__restrict po = out.bits();
    for (qsizetype i = 0; i < n; ++i)
        po[i] = uchar(quint16(quint16(pa[i] * keep) + quint16(pb[i] * w)) >> 8);
}

void paintDirect(QPainter &p, const GridPicture &g)
{
    for (size_t i = 0; i < g.cells.size(); ++i)
        paintCellCanvas(p, g.canvases[i].topLeft(), g.cells[i]);
    OverlayInput o = g.overlay;
    o.withLabels = false;
    drawRoutedSvLines(p, o);
}

// Runs the jobs at once on threads of Qt's global pool (not the worker pool:
// only there does a paint keep its rows to itself) and returns when all have
// ended. The raster engine paints a large picture from a thread outside that
// pool by handing every few dozen rows of each stroke to the pool, which
// costs far more than the stroke itself; on a pool thread it paints straight
// through. On a pool thread already, the jobs run here, one after another.
// The window's paints go ahead of queued work (as the raster engine's own
// row jobs do); a job nobody waits for on screen queues behind them.
enum class Turn { ahead = 1, behind = 0 };
void runTogether(const std::vector<std::function<void()>> &jobs, Turn turn = Turn::ahead)
{
    if (jobs.empty())
        return;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        for (const std::function<void()> &job : jobs)
            job();
        return;
    }
    QSemaphore done;
    for (const std::function<void()> &job : jobs)
        pool->start(
            [&job, &done] {
                job();
                done.release();
            },
            int(turn));
    done.acquire(int(jobs.size()));
}

// Layer pixels outlive their grid: each dashboard makes a new one, most
// often of the same size, and fresh memory costs far more to touch (page by
// page) than drawing the layers into it. A gone grid leaves here the images
// a first paint takes; the next grid takes them back on any thread.
class SparePixels {
public:
    static constexpr size_t kept = 3; // bands, cells, SVs at rest

    static QImage take(QSize pixels, bool &fresh)
    {
        fresh = false;
        {
            const QMutexLocker locker(&lock());
            std::vector<QImage> &images = spare();
            for (auto it = images.begin(); it != images.end(); ++it)
                if (it->size() == pixels) {
                    QImage image = std::move(*it);
                    images.erase(it);
                    return image;
                }
        }
        fresh = true;
        return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    static void give(QImage &image)
    {
        if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached())
            return;
        const QMutexLocker locker(&lock());
        std::vector<QImage> &images = spare();
        if (images.size() >= kept)
            images.erase(images.begin());
        images.push_back(std::exchange(image, QImage()));
    }

private:
    static QMutex &lock()
    {
        static QMutex m;
        return m;
    }
    static std::vector<QImage> &spare()
    {
        static std::vector<QImage> images;
        return images;
    }
};

} // namespace

SvLayersJob::SvLayersJob(const GridPicture &g, qreal dpr, std::shared_ptr<const void> calls)
    : m_pixels(pixelsFor(g.size, dpr)), m_dpr(dpr), m_key(svsKeyAt(g, m_pixels)), m_calls(std::move(calls))
{
    if (g.overlay.inter)
        m_inter = *g.overlay.inter;
    if (g.overlay.intra)
        m_intra = *g.overlay.intra;
    if (g.overlay.geometry)
        m_geometry = *g.overlay.geometry;
    if (g.overlay.frames)
        m_frames = *g.overlay.frames;
    if (g.overlay.sizes)
        m_sizes = *g.overlay.sizes;
    if (g.overlay.bands)
        m_bands = *g.overlay.bands;
    if (g.overlay.annotations)
        m_annotations = *g.overlay.annotations;
    m_g.size = g.size;
    m_g.canvases = g.canvases;
    m_g.svsVersion = g.svsVersion;
    for (size_t i = 0; i < g.cells.size(); ++i) {
        const CellInput &from = g.cells[i];
        CellInput &c = m_g.cells[i];
        // What the brackets are drawn from; the body's rows stay with the owner.
        c.chrom = from.chrom;
        c.length = from.length;
        c.chr1Len = from.chr1Len;
        c.intraSVs = from.intraSVs;
        if (from.annotations) {
            m_cellAnnotations[i] = *from.annotations;
            c.annotations = &m_cellAnnotations[i];
        }
        c.navy = from.navy;
        c.window = from.window;
    }
    OverlayInput &o = m_g.overlay;
    o.inter = &m_inter;
    o.intra = &m_intra;
    o.geometry = g.overlay.geometry ? &m_geometry : nullptr;
    o.frames = g.overlay.frames ? &m_frames : nullptr;
    o.sizes = g.overlay.sizes ? &m_sizes : nullptr;
    o.bands = g.overlay.bands ? &m_bands : nullptr;
    o.annotations = g.overlay.annotations ? &m_annotations : nullptr;
    o.window = g.overlay.window;
}

SvLayersJob::Images SvLayersJob::draw() const
{
    // Left behind while it waited for its turn.
    if (m_abandoned.load())
        return {};
    // One pool thread for both layers, queued behind the window's paints:
    // thousands of SVs keep a thread for tens of milliseconds, and a paint of
    // the window that finds every thread taken waits for them.
    Images out;
    const auto drawBoth = [this, &out] {
        ++s_drawing;
        const auto drawn = qScopeGuard([] { --s_drawing; });
        for (const auto &[layer, pass] : {std::pair{&out.rest, SvPass::rest}, std::pair{&out.dimmed, SvPass::dimmed}}) {
            if (m_abandoned.load())
                return;
            *layer = emptyLayer(m_pixels, m_dpr);
            QPainter q(layer);
            paintSvs(q, m_g, pass, &m_abandoned);
        }
    };
    runTogether({drawBoth}, Turn::behind);
    if (m_abandoned.load())
        return {};
    return out;
}

namespace {

// A load starts a job at each of its steps: they take turns, so they hold
// one pool thread between them (and none waits on a worker for the one
// before it); one left behind gives way between two SVs, or at once when
// its turn comes.
core::SerialQueue &svLayersTurns()
{
    static core::SerialQueue queue;
    return queue;
}

} // namespace

QCoro::Task<SvLayersJob::Images> SvLayersJob::drawInTurn(std::shared_ptr<const SvLayersJob> job,
                                                          core::CancelToken token)
{
    auto work = [job = std::move(job)] { return job->draw(); };
    return core::offThread(std::move(work), std::move(token), &svLayersTurns());
}

quint64 GridLayers::svsKey(const GridPicture &g, qreal dpr) { return svsKeyAt(g, pixelsFor(g.size, dpr)); }

void GridLayers::installSvs(quint64 key, SvLayersJob::Images images)
{
    SparePixels::give(m_rest.image);
    SparePixels::give(m_dimmed.image);
    m_rest = {key, std::move(images.rest)};
    m_dimmed = {key, std::move(images.dimmed)};
    ++m_renders.installed;
    if (m_svsWanted == key)
        m_svsWanted.reset();
}

QImage &GridLayers::begin(Layer &layer, QSize pixels, qreal dpr)
{
    if (layer.image.size() != pixels)
        takeSpare(layer, pixels);
    layer.image.setDevicePixelRatio(dpr);
    layer.image.fill(Qt::transparent);
    return layer.image;
}

QImage &GridLayers::copyInto(Layer &layer, const QImage &from)
{
    // Into the pixels already held: fresh memory costs more to touch than
    // the copy itself.
    if (layer.image.size() != from.size())
        takeSpare(layer, from.size());
    if (layer.image.format() == from.format() && layer.image.bytesPerLine() == from.bytesPerLine())
        std::memcpy(layer.image.bits(), from.constBits(), size_t(from.sizeInBytes()));
    else
        layer.image = from.copy();
    layer.image.setDevicePixelRatio(from.devicePixelRatio());
    return layer.image;
}

void GridLayers::takeSpare(Layer &layer, QSize pixels)
{
    SparePixels::give(layer.image);
    bool fresh = false;
    layer.image = SparePixels::take(pixels, fresh);
    if (fresh)
        ++m_freshImages;
}

GridLayers::~GridLayers()
{
    // The layers a first paint draws, in the order it needs them.
    for (Layer *l : {&m_rest, &m_cells, &m_bands})
        SparePixels::give(l->image);
}

void GridLayers::clear()
{
    // The pixels are kept for the next picture, most often of the same size.
    for (Layer *l : {&m_bands, &m_cells, &m_rest, &m_dimmed, &m_hovered})
        l->key.reset();
}

void GridLayers::paint(QPainter &p, const GridPicture &g, bool svsFromJob)
{
    // The layers hold whole device pixels of the grid: only a painter that
    // moves the grid by whole pixels can show them unchanged.
    const QTransform &t = p.worldTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const bool aligned = t.type() <= QTransform::TxTranslate && t.dx() * dpr == std::round(t.dx() * dpr)
                         && t.dy() * dpr == std::round(t.dy() * dpr);
    if (!aligned || g.size.isEmpty()) {
        m_svsWanted.reset();
        paintDirect(p, g);
        return;
    }
    const QSize pixels = pixelsFor(g.size, dpr);

    const quint64 bands = bandsKey(g, pixels);
    const quint64 cells = cellsKey(g, bands);
    const quint64 svs = svsKeyAt(g, pixels);
    const HoverState &shown = g.overlay.displayed;
    const double fade = g.overlay.hoverFade;
    const bool hovering = !shown.isNone() && fade > 0;
    KeyHash hoveredKey;
    hoveredKey.mix(svs);
    hoveredKey.mix(hoverKey(shown));

    const bool drawBands = m_bands.key != bands;
    const bool drawCells = drawBands || m_cells.key != cells;
    // SVs a job draws: meanwhile the picture before them, or none at another size.
    const bool svsLater = svsFromJob && m_rest.key != svs;
    m_svsWanted = svsLater ? std::optional<quint64>(svs) : std::nullopt;
    if (svsLater && (m_rest.image.size() != pixels || m_rest.image.devicePixelRatio() != dpr)) {
        SparePixels::give(m_rest.image);
        m_rest.key.reset();
    }
    const bool drawRest = !svsFromJob && m_rest.key != svs;
    // A job draws the dimmed layer too: until it is in, a hover shows the
    // SVs as they are.
    const bool drawDimmed = hovering && !svsFromJob && m_dimmed.key != svs;
    const bool hoverLayers = hovering && (drawDimmed || m_dimmed.key == svs);
    const bool drawHovered = hoverLayers && (drawDimmed || m_hovered.key != hoveredKey.value());

    // Three chains that share nothing they write: the cells over their
    // bands, the SVs at rest, the hovered SVs over the dimmed ones.
    std::vector<std::function<void()>> chains;
    if (drawCells)
        chains.emplace_back([this, &g, pixels, dpr, drawBands] {
            if (drawBands) {
                QPainter q(&begin(m_bands, pixels, dpr));
                for (size_t i = 0; i < g.cells.size(); ++i)
                    paintCellStatic(q, g.canvases[i].topLeft(), g.cells[i]);
            }
            QPainter q(&copyInto(m_cells, m_bands.image));
            for (size_t i = 0; i < g.cells.size(); ++i)
                paintCellProfiles(q, g.canvases[i].topLeft(), g.cells[i]);
        });
    if (drawRest)
        chains.emplace_back([this, &g, pixels, dpr] {
            QPainter q(&begin(m_rest, pixels, dpr));
            paintSvs(q, g, SvPass::rest);
        });
    if (drawHovered)
        chains.emplace_back([this, &g, pixels, dpr, drawDimmed] {
            if (drawDimmed) {
                QPainter q(&begin(m_dimmed, pixels, dpr));
                paintSvs(q, g, SvPass::dimmed);
            }
            QPainter q(&copyInto(m_hovered, m_dimmed.image));
            paintSvs(q, g, SvPass::emphasised);
        });
    runTogether(chains);

    if (drawBands) {
        m_bands.key = bands;
        ++m_renders.bands;
    }
    if (drawCells) {
        m_cells.key = cells;
        ++m_renders.cells;
    }
    if (drawRest) {
        m_rest.key = svs;
        ++m_renders.rest;
    }
    if (drawDimmed) {
        m_dimmed.key = svs;
        ++m_renders.dimmed;
    }
    if (drawHovered) {
        m_hovered.key = hoveredKey.value();
        ++m_renders.hovered;
    }

    const QImage *svImage = &m_rest.image;
    if (hoverLayers) {
        const uint weight = uint(std::lround(std::min(fade, 1.0) * 256));
        if (weight >= 256) {
            svImage = &m_hovered.image;
        } else if (weight > 0) {
            if (m_mixed.size() != pixels)
                m_mixed = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_mixed.setDevicePixelRatio(dpr);
            mix(m_rest.image, m_hovered.image, m_mixed, weight);
            svImage = &m_mixed;
        }
    }
    p.drawImage(QPointF(0, 0), m_cells.image);
    if (!svImage->isNull())
        p.drawImage(QPointF(0, 0), *svImage);
}

} // namespace ideogram
