#include "genomewide/views/LinkageCanvasCache.h"

#include "genomewide/views/GenomeWideStyle.h"

#include "core/Parallel.h"
#include "core/WorkerPool.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The canvas's rows in device pixels: the matrix picture (the triangle with a
// margin for its outline), then the label band drawn on every frame, the
// strip's picture and the track's picture.
struct Rows {
    int matrixX0 = 0, matrixX1 = 0, matrixY0 = 0, matrixY1 = 0;
    int stripY0 = 0, trackY0 = 0, endY = 0, width = 0;
    bool valid = false;
};

Rows rowsOf(const LinkageCanvasLayout &l, double canvasWidth, double dpr)
{
    Rows r;
    auto down = [dpr](double v) { return int(std::floor(v * dpr)); };
    auto up = [dpr](double v) { return int(std::ceil(v * dpr)); };
    const double right = l.sidePad + l.matrixW;
    if (!(right * dpr < 1e6) || !(l.trackBottom() * dpr < 1e6))
        return r;
    r.matrixX0 = down(l.sidePad - 3);
    r.matrixX1 = up(right + 3);
    r.matrixY0 = down(l.topPad - 3);
    r.matrixY1 = up(l.baseY() + 1.5);
    // Marks and the block highlight reach 8.2 px under the base line at most;
    // the strip's pills start half a pixel above it.
    r.stripY0 = down(l.stripTop() - 1.5);
    r.trackY0 = down(l.trackTop() - 1.5);
    r.endY = up(l.trackBottom() + 2);
    r.width = up(std::max(canvasWidth, right + l.sidePad));
    r.valid = r.matrixY1 <= r.stripY0 && up(l.baseY() + 9) <= r.stripY0
              && up(l.stripTop() + l.chromStripH + 1) <= r.trackY0 && r.trackY0 < r.endY;
    return r;
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

std::vector<quint32> bitsOf(const std::vector<float> *values)
{
    std::vector<quint32> bits(values ? values->size() : 0);
    if (!bits.empty())
        std::memcpy(bits.data(), values->data(), bits.size() * sizeof(float));
    return bits;
}

// The bands of the strip's chromosomes, for telling a changed table from the
// one held when the two are not shared.
size_t bandsFingerprint(const Cytoband::Table &bands, const std::vector<ChromBinInfo> &chromosomes)
{
    size_t seed = 0;
    for (const ChromBinInfo &e : chromosomes) {
        const auto it = bands.constFind(e.chrom);
        if (it == bands.cend()) {
            seed = qHashMulti(seed, e.chrom, -1);
            continue;
        }
        seed = qHashMulti(seed, e.chrom, it->size());
        for (const Cytoband &b : *it)
            seed = qHashMulti(seed, b.start, b.end, b.stain);
    }
    return seed;
}

} // namespace

// Made from a layout's first picture on, on a worker. Whoever claims it first
// makes it: a worker, or the GUI thread when the next image needs it before
// any worker got to it (the workers busy with decodes); the GUI thread waits
// only for a worker that is making it already.
struct LinkageCanvasCache::Ahead {
    Geometry geometry;
    qint64 n = 0;
    LinkageCanvasLayout layout;
    LinkageLayerInput input; // the canvas width and the colours only
    std::shared_ptr<const CellMap> map; // given, or made here
    bool madeMap = false;
    BoundaryBlends boundaries;
    bool onWorker = false;
    std::atomic<bool> claimed = false, abandoned = false, done = false;
    QSemaphore finished;

    bool fits(const Geometry &g, qint64 side, QRgb window, QRgb navy) const
    {
        return n == side && input.window.rgba() == window && input.navy.rgba() == navy && geometry == g;
    }
    void make()
    {
        if (!map) {
            map = buildCellMap(layout, input, geometry, n);
            madeMap = true;
        }
        if (map)
            boundaries = recordBoundaries(*map, layout, input);
    }
    void runOnWorker()
    {
        if (claimed.exchange(true))
            return;
        // A layout left meanwhile is not worth the work.
        if (!abandoned.load()) {
            onWorker = true;
            make();
        }
        done.store(true);
        finished.release();
    }
};

LinkageCanvasCache::LinkageCanvasCache() = default;

LinkageCanvasCache::~LinkageCanvasCache()
{
    if (m_ahead)
        m_ahead->abandoned.store(true);
}

void LinkageCanvasCache::clear()
{
    m_matrix.clear();
    m_map.reset();
    m_boundaries.reset();
    if (m_ahead)
        m_ahead->abandoned.store(true);
    m_ahead.reset();
    m_stripKey.reset();
    m_strip = {};
    m_trackKey.reset();
    m_track = {};
}

namespace {

// A painter onto a picture of the canvas's device pixels from (x0, y0), in
// the canvas's coordinates.
void beginRows(QPainter &q, QImage &image, int x0, int y0, double dpr)
{
    q.begin(&image);
    q.setWorldTransform(QTransform::fromTranslate(-x0 / dpr, -y0 / dpr));
    q.setRenderHint(QPainter::Antialiasing);
    q.setRenderHint(QPainter::TextAntialiasing);
}

template <class Draw>
QImage renderRows(int x0, int y0, int x1, int y1, double dpr, const QColor &window, Draw draw)
{
    QImage image(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(dpr);
    image.fill(window);
    QPainter q;
    beginRows(q, image, x0, y0, dpr);
    draw(q);
    return image;
}

// Premultiplied source-over with a solid colour's covered share already in
// src, rounded as the raster engine rounds it.
inline QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

inline QRgb over(QRgb src, QRgb dst) { return src + byteMul(dst, qAlpha(~src)); }

} // namespace

std::shared_ptr<const LinkageCanvasCache::CellMap> LinkageCanvasCache::buildCellMap(const LinkageCanvasLayout &l,
                                                                                  const LinkageLayerInput &in,
                                                                                  const Geometry &g, qint64 n)
{
    // Three grey pictures hold a cell's column and row (12 bits each).
    if (n < 1 || n > 4095)
        return nullptr;
    const Rows r = rowsOf(l, in.canvasWidth, g.dpr);
    const int width = r.matrixX1 - r.matrixX0, height = r.matrixY1 - r.matrixY0;
    const int side = int(n);
    const qsizetype bytesPerLine = QImage(side, 1, QImage::Format_Grayscale8).bytesPerLine();
    QImage drawn[3];
    for (int k = 0; k < 3; ++k) {
        QImage coordinates(side, side, QImage::Format_Grayscale8);
        if (coordinates.isNull() || coordinates.bytesPerLine() != bytesPerLine)
            return nullptr;
        for (int i = 0; i < side; ++i) {
            uchar *row = coordinates.scanLine(i);
            for (int j = 0; j < side; ++j)
                row[j] = uchar(k == 0 ? j & 0xff : k == 1 ? i & 0xff : (j >> 8) | ((i >> 8) << 4));
        }
        LinkageLayerInput one;
        one.currentImage = &coordinates;
        // Drawn as the picture draws the matrix, onto nothing: what it covers
        // turns opaque.
        drawn[k] = renderRows(r.matrixX0, r.matrixY0, r.matrixX1, r.matrixY1, g.dpr, Qt::transparent,
                              [&](QPainter &q) { drawMatrixImages(q, l, one); });
        if (drawn[k].size() != QSize(width, height))
            return nullptr;
    }
    auto made = std::make_shared<CellMap>();
    CellMap &map = *made;
    map.geometry = g;
    map.n = n;
    map.x = r.matrixX0;
    map.y = r.matrixY0;
    map.width = width;
    map.height = height;
    map.first.assign(size_t(height), 0);
    map.last.assign(size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(drawn[0].constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(drawn[1].constScanLine(y));
        const QRgb *c = reinterpret_cast<const QRgb *>(drawn[2].constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            const uint alpha = qAlpha(a[x]);
            if (alpha == 0)
                continue;
            // Covered only whole, and in one run per row: else the painter
            // draws each picture itself.
            if (alpha != 255 || qAlpha(b[x]) != 255 || qAlpha(c[x]) != 255 || (last >= 0 && last != x))
                return nullptr;
            if (first < 0)
                first = x;
            last = x + 1;
            const uint column = uint(qRed(a[x])) | (uint(qRed(c[x])) & 0xf) << 8;
            const uint row = uint(qRed(b[x])) | (uint(qRed(c[x])) >> 4) << 8;
            if (column >= uint(n) || row >= uint(n))
                return nullptr;
            map.cells.push_back(quint32(row * uint(bytesPerLine) + column));
        }
        map.first[size_t(y)] = std::max(first, 0);
        map.last[size_t(y)] = std::max(last, 0);
    }
    return made;
}

LinkageCanvasCache::BoundaryBlends LinkageCanvasCache::recordBoundaries(const CellMap &map,
                                                                        const LinkageCanvasLayout &l,
                                                                        const LinkageLayerInput &in)
{
    BoundaryBlends b;
    b.window = in.window.rgba();
    b.navy = in.navy.rgba();
    const BoundaryBlends unusable = b;
    const double dpr = map.geometry.dpr;
    const auto covered = [&map](int x, int y) { return x >= map.first[size_t(y)] && x < map.last[size_t(y)]; };

    // Each stroke alone onto nothing gives its own colour where it covers;
    // its pixels are read and cleared for the next.
    QImage layer(map.width, map.height, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return unusable;
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    std::vector<quint32> around;
    auto record = [&](const QRectF &bounds, const auto &draw) {
        QPainter q;
        beginRows(q, layer, map.x, map.y, dpr);
        draw(q);
        q.end();
        const QRectF wide = bounds.adjusted(-2, -2, 2, 2);
        const int x0 = std::max(0, int(std::floor(wide.left() * dpr)) - map.x);
        const int x1 = std::min(map.width, int(std::ceil(wide.right() * dpr)) - map.x);
        const int y0 = std::max(0, int(std::floor(wide.top() * dpr)) - map.y);
        const int y1 = std::min(map.height, int(std::ceil(wide.bottom() * dpr)) - map.y);
        for (int y = y0; y < y1; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
            for (int x = x0; x < x1; ++x) {
                if (!row[x])
                    continue; // untouched, or a share too small to change a level
                const quint32 at = quint32(y * map.width + x);
                if (covered(x, y))
                    b.strokes.emplace_back(at, row[x]);
                else
                    around.push_back(at);
                row[x] = 0;
            }
        }
    };
    for (const QLineF &line : chromosomeBoundaryLines(l))
        record(QRectF(line.p1(), line.p2()).normalized(),
               [&](QPainter &q) { drawChromosomeBoundaryLine(q, line, in); });
    record(l.trianglePath().boundingRect(), [&](QPainter &q) { drawTriangleOutline(q, l, in); });
    // By pixel, for blending in memory order; a pixel's own strokes keep
    // their order.
    std::stable_sort(b.strokes.begin(), b.strokes.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    // A stroke is missed whole if its pixels lay outside its bounds.
    for (int y = 0; y < map.height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        if (std::any_of(row, row + map.width, [](QRgb v) { return v != 0; }))
            return unusable;
    }

    // Over test pictures of scattered greys, blending must give the
    // painter's levels to the last one (a stroke that blends a pixel twice
    // would not); the painter's picture also gives the pixels around.
    const QRgb background = qPremultiply(b.window);
    for (const quint32 seed : {0x9e3779b9u, 0x85ebca6bu}) {
        QImage painted(map.width, map.height, QImage::Format_ARGB32_Premultiplied);
        if (painted.isNull())
            return unusable;
        painted.setDevicePixelRatio(dpr);
        for (int y = 0; y < map.height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(painted.scanLine(y));
            for (int x = 0; x < map.width; ++x) {
                quint32 h = (quint32(x) * 0x27d4eb2du) ^ (quint32(y) * 0x165667b1u) ^ seed;
                h ^= h >> 15;
                h *= 0x2c1b3c6du;
                h ^= h >> 13;
                row[x] = covered(x, y) ? qRgb(int(h & 0xff), int(h & 0xff), int(h & 0xff)) : background;
            }
        }
        QImage blended = painted.copy();
        QPainter q;
        beginRows(q, painted, map.x, map.y, dpr);
        drawChromosomeBoundaries(q, l, in);
        q.end();
        b.around.clear();
        const QRgb *source = reinterpret_cast<const QRgb *>(painted.constBits());
        for (const quint32 at : around)
            b.around.emplace_back(at, source[at]);
        blendBoundaries(reinterpret_cast<QRgb *>(blended.bits()), b, true);
        if (blended != painted)
            return unusable;
    }
    b.exact = true;
    return b;
}

void LinkageCanvasCache::keepMap(std::shared_ptr<const CellMap> map)
{
    if (!map)
        return;
    m_map = std::move(map);
    m_boundaries.reset();
    ++m_counts.maps;
}

void LinkageCanvasCache::keepBoundaries(BoundaryBlends b)
{
    ++m_counts.boundaries;
    if (b.exact)
        ++m_counts.boundariesExact;
    m_boundaries = std::move(b);
}

void LinkageCanvasCache::prepareAhead(const LinkageCanvasLayout &l, const LinkageLayerInput &in, const Geometry &g,
                                      qint64 n)
{
    if (m_ahead && m_ahead->fits(g, n, in.window.rgba(), in.navy.rgba()))
        return;
    if (m_ahead)
        m_ahead->abandoned.store(true);
    auto ahead = std::make_shared<Ahead>();
    ahead->geometry = g;
    ahead->n = n;
    ahead->layout = l;
    ahead->input.canvasWidth = in.canvasWidth;
    ahead->input.window = in.window;
    ahead->input.navy = in.navy;
    if (m_map && m_map->geometry == g && m_map->n == n)
        ahead->map = m_map;
    m_ahead = ahead;
    core::startOnWorker([ahead] { ahead->runOnWorker(); });
}

void LinkageCanvasCache::takeAhead(const Geometry &g, qint64 n, QRgb window, QRgb navy, bool now)
{
    if (!m_ahead || !m_ahead->fits(g, n, window, navy))
        return;
    Ahead &ahead = *m_ahead;
    if (!ahead.done.load()) {
        if (!now)
            return;
        if (!ahead.claimed.exchange(true))
            ahead.make();
        else
            ahead.finished.acquire();
    }
    if (ahead.onWorker)
        ++m_counts.madeAhead;
    if (ahead.madeMap)
        keepMap(ahead.map);
    if (ahead.map)
        keepBoundaries(std::move(ahead.boundaries));
    m_ahead.reset();
}

void LinkageCanvasCache::blendBoundaries(QRgb *out, const BoundaryBlends &b, bool around, quint32 from, quint32 to)
{
    // Both lists are in pixel order.
    const auto range = [from, to](const std::vector<std::pair<quint32, QRgb>> &list) {
        const auto byPixel = [](const std::pair<quint32, QRgb> &e, quint32 at) { return e.first < at; };
        return std::pair(std::lower_bound(list.begin(), list.end(), from, byPixel),
                         std::lower_bound(list.begin(), list.end(), to, byPixel));
    };
    for (auto [it, end] = range(b.strokes); it != end; ++it)
        out[it->first] = over(it->second, out[it->first]);
    if (around)
        for (auto [it, end] = range(b.around); it != end; ++it)
            out[it->first] = it->second;
}

QImage LinkageCanvasCache::mappedPicture(const QImage &image, const LinkageCanvasLayout &l,
                                         const LinkageLayerInput &in, QImage spare, bool spareFits)
{
    if (!m_boundaries || m_boundaries->window != in.window.rgba() || m_boundaries->navy != in.navy.rgba())
        keepBoundaries(recordBoundaries(*m_map, l, in));
    const bool blend = m_boundaries && m_boundaries->exact;
    const CellMap &map = *m_map;
    // The picture that just went out of use lends its pixels, when no one
    // else holds them; one of the same layout and colours also lends what
    // lies around the triangle, which no matrix image changes.
    const bool reuse = spare.size() == QSize(map.width, map.height) && spare.isDetached();
    const bool around = reuse && spareFits && blend;
    QImage picture = reuse ? std::move(spare) : QImage(map.width, map.height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(map.geometry.dpr);
    const QRgb background = qPremultiply(in.window.rgba());
    const uchar *bytes = image.constBits();
    QRgb *out = reinterpret_cast<QRgb *>(picture.bits());
    // Where each row's cells start in the map.
    std::vector<qsizetype> rowCells(size_t(map.height) + 1, 0);
    for (int y = 0; y < map.height; ++y)
        rowCells[size_t(y) + 1] = rowCells[size_t(y)] + map.last[size_t(y)] - map.first[size_t(y)];
    const BoundaryBlends *blends = blend ? &*m_boundaries : nullptr;
    // A frame of a threshold drag waits for this: bands of rows on a few
    // threads, each with the boundaries' pixels in its rows.
    core::forBlocks(
        map.height, 64,
        [&](qsizetype from, qsizetype to) {
            const quint32 *cell = map.cells.data() + rowCells[size_t(from)];
            for (qsizetype y = from; y < to; ++y) {
                QRgb *row = out + y * map.width;
                const int first = map.first[size_t(y)], last = map.last[size_t(y)];
                if (!around) {
                    std::fill(row, row + first, background);
                    std::fill(row + last, row + map.width, background);
                }
                for (int x = first; x < last; ++x)
                    row[x] = 0xff000000u | 0x010101u * bytes[*cell++];
            }
            if (blends)
                blendBoundaries(out, *blends, !around, quint32(from * map.width), quint32(to * map.width));
        },
        4);
    if (!blend) {
        // Blended apart from the painter the crossings would round otherwise,
        // and the frame would depend on which way its picture was made.
        QPainter q;
        beginRows(q, picture, map.x, map.y, map.geometry.dpr);
        drawChromosomeBoundaries(q, l, in);
        q.end();
    }
    return picture;
}

const LinkageCanvasCache::Picture &LinkageCanvasCache::matrixPicture(const LinkageCanvasLayout &l,
                                                                      const LinkageLayerInput &in,
                                                                      const Geometry &g, const QImage *image)
{
    const qint64 imageKey = image && !image->isNull() ? image->cacheKey() : 0;
    const QRgb window = in.window.rgba(), navy = in.navy.rgba();
    bool sameLayout = false;
    for (auto it = m_matrix.begin(); it != m_matrix.end(); ++it) {
        if (it->window != window || it->navy != navy || !(it->geometry == g))
            continue;
        if (it->imageKey == imageKey) {
            m_matrix.splice(m_matrix.begin(), m_matrix, it);
            return m_matrix.front().picture;
        }
        sameLayout = true;
    }
    // A cross-fade needs two pictures; older ones go.
    QImage spare;
    bool spareFits = false;
    while (m_matrix.size() >= 2) {
        const MatrixPicture &last = m_matrix.back();
        spareFits = last.geometry == g && last.window == window && last.navy == navy
                    && (last.side == 0 || last.side == (imageKey ? image->width() : 0));
        spare = std::move(m_matrix.back().picture.image);
        m_matrix.pop_back();
    }
    ++m_counts.matrix;
    const Rows r = rowsOf(l, in.canvasWidth, g.dpr);
    MatrixPicture m{g, imageKey, window, navy, {}, imageKey ? image->width() : 0};
    m.picture.x = r.matrixX0;
    m.picture.y = r.matrixY0;
    // A second image on one layout (a threshold drag, a fade) is filled in
    // from the cell map; the first is drawn by the painter, while a worker
    // makes the map and the boundaries' record for the second.
    const qint64 n = imageKey ? image->width() : 0;
    const bool mappable = imageKey && image->format() == QImage::Format_Grayscale8 && image->height() == n
                          && image->bytesPerLine() == QImage(int(n), 1, QImage::Format_Grayscale8).bytesPerLine();
    const auto mapFits = [&] { return m_map && m_map->geometry == g && m_map->n == n; };
    if (mappable) {
        takeAhead(g, n, window, navy, sameLayout);
        if (!mapFits() && sameLayout)
            keepMap(buildCellMap(l, in, g, n));
    }
    // A first picture in new colours is the painter's too while the record
    // for them is made.
    const bool blendsFit = m_boundaries && m_boundaries->window == window && m_boundaries->navy == navy;
    const bool mapped = mappable && mapFits() && (sameLayout || blendsFit);
    if (mappable && !mapped && !sameLayout)
        prepareAhead(l, in, g, n);
    if (mapped) {
        m.picture.image = mappedPicture(*image, l, in, std::move(spare), spareFits);
        ++m_counts.mapped;
    } else {
        LinkageLayerInput one = in;
        one.previousImage = nullptr;
        one.currentImage = imageKey ? image : nullptr;
        one.fadeProgress = 1;
        m.picture.image =
            renderRows(r.matrixX0, r.matrixY0, r.matrixX1, r.matrixY1, g.dpr, in.window, [&](QPainter &q) {
                drawMatrixImages(q, l, one);
                drawChromosomeBoundaries(q, l, one);
            });
    }
    m_matrix.push_front(std::move(m));
    return m_matrix.front().picture;
}

bool LinkageCanvasCache::sameStrip(const StripKey &key) const
{
    if (!m_stripKey)
        return false;
    const StripKey &k = *m_stripKey;
    if (!(k.geometry == key.geometry && k.window == key.window && k.navy == key.navy && k.secondary == key.secondary
          && k.emphasizedA == key.emphasizedA && k.emphasizedB == key.emphasizedB && k.blockHover == key.blockHover
          && k.hasSizes == key.hasSizes && k.chromSizes == key.chromSizes && k.hasBands == key.hasBands
          && k.regular == key.regular && k.bold == key.bold))
        return false;
    return !key.hasBands || k.bands.isSharedWith(key.bands)
           || k.bandsPrint == bandsFingerprint(key.bands, key.geometry.chromBins);
}

void LinkageCanvasCache::paint(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    if (l.chromBins.empty() || l.totalBins < 1)
        return;
    const QPaintDevice *device = p.device();
    const double dpr = device ? device->devicePixelRatio() : 1;
    const QTransform t = p.deviceTransform();
    const bool hasPrevious = in.previousImage && !in.previousImage->isNull();
    const bool fading = in.fadeProgress < 1;
    const Rows r = rowsOf(l, in.canvasWidth, dpr);
    // Pictures are copied onto the device's own pixel grid, over the window
    // colour; a fade without a picture to fade from is drawn as it comes.
    const bool plain = device && r.valid && l.hasMatrix && in.window.alpha() == 255 && !p.hasClipping()
                       && p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver
                       && t.type() <= QTransform::TxScale && std::abs(t.m11() - dpr) < 1e-9
                       && std::abs(t.m22() - dpr) < 1e-9 && whole(t.dx()) && whole(t.dy()) && (!fading || hasPrevious);
    Geometry g;
    if (plain)
        g = {l.matrixW,   l.triH,      l.topPad,       l.sidePad, l.labelTopGap, l.labelBandH, l.chromStripH,
             l.trackGap, l.avgTrackH, in.canvasWidth, dpr,       l.totalBins,   l.chromBins};
    // The first frame of a new size is drawn as it comes: while a window is
    // being resized no picture would be used twice.
    if (!plain || !(g == m_lastGeometry)) {
        if (plain)
            m_lastGeometry = std::move(g);
        ++m_counts.direct;
        paintLinkageCanvas(p, l, in);
        return;
    }
    auto copy = [&](const Picture &picture, double opacity) {
        p.setOpacity(opacity);
        p.drawImage(QPointF(picture.x / dpr, picture.y / dpr), picture.image);
    };
    // The matrix picture around the triangle only, in bands of rows as wide
    // as the triangle's lowest row in each (with the outline's margin): the
    // rest is the window colour the canvas holds already.
    auto copyMatrix = [&](const Picture &picture, double opacity) {
        p.setOpacity(opacity);
        constexpr int bands = 16;
        const int height = picture.image.height(), width = picture.image.width();
        for (int k = 0; k < bands; ++k) {
            const int y0 = height * k / bands, y1 = height * (k + 1) / bands;
            const double rise = std::max(0.0, l.baseY() - (picture.y + y1) / dpr);
            const int x0 = std::max(0, int(std::floor((l.sidePad + rise - 3) * dpr)) - picture.x);
            const int x1 = std::min(width, int(std::ceil((l.sidePad + l.matrixW - rise + 3) * dpr)) - picture.x);
            if (y0 < y1 && x0 < x1)
                p.drawImage(QPointF((picture.x + x0) / dpr, (picture.y + y0) / dpr), picture.image,
                            QRectF(x0, y0, x1 - x0, y1 - y0));
        }
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (fading) {
        const Picture &previous = matrixPicture(l, in, g, in.previousImage);
        if (in.currentImage && !in.currentImage->isNull()) {
            // Both pictures stay: fetching the second never drops the first.
            const QImage previousImage = previous.image;
            const Picture &current = matrixPicture(l, in, g, in.currentImage);
            copyMatrix({previousImage, previous.x, previous.y}, 1);
            copyMatrix(current, in.fadeProgress);
        } else {
            copyMatrix(previous, 1);
        }
    } else {
        copyMatrix(matrixPicture(l, in, g, in.currentImage), 1);
        // Without a fade only the current picture is kept.
        while (m_matrix.size() > 1)
            m_matrix.pop_back();
    }
    p.setOpacity(1);
    drawBlockHighlight(p, l, in);
    drawSvMarks(p, l, in);

    // The strip, with the separators over it.
    const EmphasizedChromosomes emphasized = emphasizedChromosomes(in.hover, in.svs);
    StripKey strip{g,
                   in.window.rgba(),
                   in.navy.rgba(),
                   in.secondary.rgba(),
                   emphasized.a,
                   emphasized.b,
                   in.hover.kind == LinkageHoverState::Kind::block,
                   in.chromSizes ? *in.chromSizes : std::map<QString, qint64>{},
                   in.chromSizes != nullptr,
                   in.cytobands ? *in.cytobands : Cytoband::Table{},
                   0,
                   in.cytobands != nullptr,
                   genomewide::monoFont(8),
                   genomewide::monoFont(8, QFont::Bold)};
    if (!sameStrip(strip)) {
        ++m_counts.strip;
        strip.bandsPrint = strip.hasBands ? bandsFingerprint(strip.bands, l.chromBins) : 0;
        m_strip = {renderRows(0, r.stripY0, r.width, r.trackY0, dpr, in.window,
                              [&](QPainter &q) {
                                  drawChromosomePills(q, l, in);
                                  drawChromosomeLabels(q, l, in);
                                  drawChromosomeSeparators(q, l, in);
                              }),
                   0, r.stripY0};
        m_stripKey = std::move(strip);
    } else if (in.cytobands && !m_stripKey->bands.isSharedWith(*in.cytobands)) {
        m_stripKey->bands = *in.cytobands; // the same bands: share them from now on
    }
    copy(m_strip, 1);

    // The "Avg Link" track with its profiles, and the separators over it.
    TrackKey track{g,
                   in.window.rgba(),
                   in.label.rgba(),
                   in.navy.rgba(),
                   ui::Color::accentOrange().rgba(),
                   in.linear,
                   bitsOf(in.rowSums),
                   bitsOf(in.poiRow),
                   in.rowSums != nullptr,
                   in.poiRow != nullptr,
                   in.matrix ? in.matrix->entries() : std::vector<ChromBinInfo>{},
                   in.matrix != nullptr,
                   genomewide::monoFont(10)};
    if (!m_trackKey || !(*m_trackKey == track)) {
        ++m_counts.track;
        m_track = {renderRows(0, r.trackY0, r.width, r.endY, dpr, in.window,
                              [&](QPainter &q) {
                                  drawAvgLinkFrame(q, l, in);
                                  drawAvgLinkProfile(q, l, in);
                                  drawChromosomeSeparators(q, l, in);
                              }),
                   0, r.trackY0};
        m_trackKey = std::move(track);
    }
    copy(m_track, 1);

    // Above the strip: the labels and the separators' upper ends, over the
    // marks.
    p.save();
    p.setClipRect(QRectF(-1e6, -1e6, 2e6, 1e6 + r.stripY0 / dpr), Qt::IntersectClip);
    drawChromosomeLabels(p, l, in);
    drawChromosomeSeparators(p, l, in);
    p.restore();
    drawPoiMarker(p, l, in);
    p.restore();
}
