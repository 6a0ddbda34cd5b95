/*
 * Draws one row of binned signal bars per chosen track for region A, and for region B when both
 * are on screen. The widget's strip() copies the view model's state into a plain ChipRegionTrack
 * value, which then works out bars and value labels and paints them without touching the model.
 * Both strips divide by the same per-track maximum, so equal heights mean equal values across
 * regions. A model or settings change goes through modelChanged(), which sets the height, starts
 * or stops the loading timer and asks for a repaint. The span limit picks between the full rows
 * and the narrow rows of names.
 */
#include "viewer/tracks/ChipTrackArea.h"
#include "viewer/tracks/TrackPaint.h"

#include "core/Settings.h"
#include "viewer/tracks/CytobandRegionTrack.h"

#include <QDateTime>
#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tracks {

namespace {

constexpr qint64 defaultLimitMb = 5;

// Source-over of a premultiplied colour onto the pixels whose centres lie in
// the rectangle (at least one column and row), as an unantialiased fill.
void blendRect(QImage &image, const QRectF &r, QRgb color)
{
    // Edges are rounded, not floored, so a pixel is covered when its centre is inside. A bar from
    // 10.4 to 12.6 fills columns 10, 11 and 12.
    int x0 = int(std::lround(r.left())), x1 = int(std::lround(r.right()));
    int y0 = int(std::lround(r.top())), y1 = int(std::lround(r.bottom()));
    if (x1 <= x0)
        x1 = x0 + 1;
    // Only the width is widened to one pixel; a bar whose height rounds to nothing leaves no mark.
    if (y1 <= y0)
        return;
    // Clamping comes after the widening, so a bar partly or wholly outside the image never makes
    // scanLine or the column index go out of range.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width());
    y1 = std::min(y1, image.height());
    // The colour must already be premultiplied, so only the destination is scaled. With alpha 191,
    // inv is 64, and an opaque pixel keeps alpha 191 + 255 * 64 / 255 = 255.
    const uint inv = 255 - qAlpha(color);
    for (int y = y0; y < y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = x0; x < x1; ++x) {
            const QRgb d = line[x];
            line[x] = qRgba(qRed(color) + qRed(d) * inv / 255, qGreen(color) + qGreen(d) * inv / 255,
                            qBlue(color) + qBlue(d) * inv / 255, qAlpha(color) + qAlpha(d) * inv / 255);
        }
    }
}

qint64 limitMb()
{
    // The fallback of 0 sends an unset key down the same path as a value below 1.
    const qint64 mb = core::Settings::instance().intValue(QStringLiteral("trackChipMaxSpanMb"), 0);
    return mb < 1 ? defaultLimitMb : mb;
}

} // namespace

qint64 chipSpanLimitBp()
{
    qint64 bp = 0;
    // A setting too large to express in base pairs acts as no limit, instead of wrapping round to
    // a small or negative one.
    if (__builtin_mul_overflow(limitMb(), qint64(1'000'000), &bp))
        return std::numeric_limits<qint64>::max();
    return bp;
}

QString chipLimitText()
{
    return QStringLiteral("Available below %1 Mb").arg(limitMb());
}

// --- region track ---

std::optional<double> ChipRegionTrack::groupValue(const std::vector<std::optional<double>> &values, size_t from,
                                                  size_t to)
{
    // Covers [from, to), cut off at the end of the array. Missing, zero and negative bins are
    // passed over, so a group with nothing above 0 gives no value and bars() leaves a gap there.
    std::optional<double> best;
    for (size_t i = from; i < to && i < values.size(); ++i)
        if (values[i] && *values[i] > 0 && (!best || *values[i] > *best))
            best = values[i];
    return best;
}

// Rectangles are in strip points with y growing downwards, each standing on the bottom edge of its
// track's row. The Bar keeps the track index so that paint() can look up the colour.
std::vector<ChipRegionTrack::Bar> ChipRegionTrack::bars(double w) const
{
    std::vector<Bar> out;
    if (tooWide || w <= 0 || region.endBp - region.startBp < 1)
        return out;
    // Bins are merged g at a time. With 12 bins and g = 5 the groups are 0-4, 5-9 and 10-11;
    // taking the largest value of each keeps narrow peaks visible.
    const size_t g = size_t(std::max(strideFactor, 1));
    const double dx = dataOffset(w), dw = dataWidth(w);
    for (int i = 0; i < int(tracks.size()); ++i) {
        const auto it = chipData.constFind(tracks[size_t(i)].name);
        if (it == chipData.constEnd() || it->empty())
            continue;
        const double h = sharedMaxByTrack.value(tracks[size_t(i)].name, 0);
        // A track without a positive maximum has nothing to scale by, and this also keeps the
        // division below away from zero.
        if (h <= 0)
            continue;
        const auto &values = *it;
        const size_t n = values.size();
        const double bottom = rowHeight * (i + 1);
        const bool window = dataRegion && dataRegion->endBp - dataRegion->startBp > 0;
        for (size_t k = 0; k < n; k += g) {
            const size_t end = std::min(k + g, n);
            double x1, x2;
            std::optional<double> v;
            if (window) {
                v = groupValue(values, k, end);
                // Bins divide the region the data was loaded for, not the one on screen, so bars
                // stay at their genomic positions when the two differ. For data over 1000-2000 in
                // 4 bins, b is 250 and bin 1 covers 1250-1500.
                const double b = double(dataRegion->endBp - dataRegion->startBp) / double(n);
                x1 = x(dataRegion->startBp + qint64(double(k) * b), w);
                x2 = x(dataRegion->startBp + qint64(double(end) * b), w);
                // Groups wholly outside the strip are dropped; one that straddles an edge is kept
                // whole and clipped when painted.
                if (!(std::max(x1, x2) >= 0 && std::min(x1, x2) <= w))
                    continue;
            } else {
                // Spread evenly, in screen order.
                std::vector<std::optional<double>> group;
                // Without a data region there are no positions to map, so a reversed region is
                // mirrored by reading from the far end: with 4 bins, the first group starts at bin
                // 3.
                for (size_t j = k; j < end; ++j)
                    group.push_back(values[region.reversed ? n - 1 - j : j]);
                v = groupValue(group, 0, group.size());
                x1 = double(k) * dw / double(n) + dx;
                x2 = x1 + double(end - k) * dw / double(n);
            }
            if (!v)
                continue;
            // x1 may lie right of x2, so the pair is ordered here. Very narrow groups still get
            // one point of width.
            const double left = std::min(x1, x2), width = std::max(1.0, std::abs(x2 - x1));
            // The tallest bar takes 24 of the row's 36 points. With a maximum of 8, a value of 4
            // gives 12 points, so in the second row it spans y 60 to 72.
            const double height = *v / h * 24;
            out.push_back({QRectF(left, bottom - height, width, height), i});
        }
    }
    return out;
}

// Finds the positions once, then looks up the bin under each of them for every track. It needs a
// data region, since a position cannot be tied to a bin without one.
std::vector<ChipRegionTrack::ValueLabel> ChipRegionTrack::valueLabels(double w, const StripColors &colors) const
{
    std::vector<ValueLabel> out;
    const qint64 s = region.endBp - region.startBp;
    if (tooWide || s <= 0 || !dataRegion || dataRegion->endBp - dataRegion->startBp <= 0)
        return out;
    struct GuidePos {
        double x;
        qint64 bp;
        QColor color;
    };
    std::vector<GuidePos> positions;
    std::vector<qint64> seen;
    for (qint64 g : guideBps) {
        // Repeated guides would stack identical labels on one spot and disturb the choice of
        // sides.
        if (std::find(seen.begin(), seen.end(), g) != seen.end())
            continue;
        seen.push_back(g);
        const double gx = x(g, w);
        if (gx >= 0 && gx <= w)
            positions.push_back({gx, g, colors.navy});
    }
    if (poiFrac) {
        const double px = dataOffset(w) + dataWidth(w) * *poiFrac;
        if (px >= 0 && px <= w) {
            // The POI is a fraction of the strip from its left, so a reversed region counts back
            // from its end. At 0.25 in 1000-2000 that is 1250, or 1750 when reversed.
            const auto off = qint64(*poiFrac * double(s));
            positions.push_back({px, region.reversed ? region.endBp - off : region.startBp + off, colors.orange});
        }
    }
    if (positions.empty())
        return out;
    const QFontMetricsF fm(CytobandRegionTrack::monoFont(9));
    const double ds = double(dataRegion->endBp - dataRegion->startBp);
    for (int i = 0; i < int(tracks.size()); ++i) {
        const auto it = chipData.constFind(tracks[size_t(i)].name);
        if (it == chipData.constEnd() || it->empty())
            continue;
        const auto &values = *it;
        const double n = double(values.size());
        std::vector<ValueLabel> row;
        std::vector<double> xs, widths;
        for (const GuidePos &gp : positions) {
            // For data over 1000-2000 in 4 bins, position 1600 gives 600 / 250 = 2.4, so bin 2. A
            // position at the data's end gives bin n and gets no label.
            const double bin = std::trunc(double(gp.bp - dataRegion->startBp) / (ds / n));
            // This tests whether a value is present, not its sign, so a zero is labelled although
            // it has no bar. The label also reads the single bin, even while bars are merged.
            if (bin < 0 || bin >= n || !values[size_t(bin)])
                continue;
            const QString text = guideValueText(*values[size_t(bin)]);
            // The side is a placeholder until the row is complete. row, xs and widths must grow
            // together, because sides are matched back by index.
            row.push_back({i, gp.x, text, gp.color, GuideLabelSide::trailing});
            xs.push_back(gp.x);
            widths.push_back(fm.horizontalAdvance(text));
        }
        // Sides are chosen row by row, since the text widths and the set of labelled positions
        // differ between tracks.
        const auto sides = guideLabelSides(xs, widths, !isRegionB, w, 4);
        for (size_t k = 0; k < row.size(); ++k) {
            row[k].side = sides[k];
            out.push_back(row[k]);
        }
    }
    return out;
}

// Layers go from back to front: names, scale, bars, guide and POI lines, value labels, loading
// text. Moving a block changes what covers what.
void ChipRegionTrack::paint(QPainter &p, QSizeF size, const StripColors &colors, int loadingPhase) const
{
    const double w = size.width(), h = size.height();
    if (w <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font10 = CytobandRegionTrack::monoFont(10);
    const QFont font9 = CytobandRegionTrack::monoFont(9);
    const QFontMetricsF fm10(font10), fm9(font9);
    p.setFont(font10);
    const double dx = dataOffset(w), dw = dataWidth(w);

    if (!isRegionB && !tooWide) {
        for (int i = 0; i < int(tracks.size()); ++i) {
            const ChipTrackDef &t = tracks[size_t(i)];
            // drawText places the baseline, so the ascent is added to put the top of the text 2
            // points below the row's top.
            const QPointF at(2, rowHeight * i + 2 + fm10.ascent());
            if (t.shortLabel && t.cellLineDisplayName) {
                const QString first = *t.shortLabel + QLatin1Char(' ');
                p.setPen(colors.text);
                p.drawText(at, first);
                p.setPen(colors.secondary);
                p.drawText(at + QPointF(fm10.horizontalAdvance(first), 0), *t.cellLineDisplayName);
            } else {
                p.setPen(colors.text);
                p.drawText(at, t.name);
            }
        }
    }
    if (isRegionB || showScale) {
        for (int i = 0; i < int(tracks.size()); ++i) {
            const double m = sharedMaxByTrack.value(tracks[size_t(i)].name, 0);
            if (!(m > 0))
                continue;
            // 12 points down is where a bar of the maximum value ends, 36 - 24, so the tick marks
            // the height the number stands for.
            const double y = rowHeight * i + 12;
            p.setPen(QPen(withAlpha(colors.text, 0.5), 1));
            p.drawLine(QPointF(w - 4, y), QPointF(w, y));
            const QString text = compactNumber(m) + QStringLiteral(" FC");
            p.setPen(colors.text);
            p.drawText(QPointF(w - 6 - fm10.horizontalAdvance(text), y - fm10.descent()), text);
        }
    }
    if (tooWide) {
        p.setPen(colors.secondary);
        for (int i = 0; i < int(tracks.size()); ++i) {
            const double top = narrowRowHeight * i + 2;
            if (!isRegionB)
                p.drawText(QPointF(2, top + fm10.ascent()), tracks[size_t(i)].name);
            if (isRegionB || showScale) {
                const QString text = chipLimitText();
                p.drawText(QPointF(w - 4 - fm10.horizontalAdvance(text), top + fm10.ascent()), text);
            }
        }
    } else if (region.endBp - region.startBp >= 1) {
        // Bars: thousands of one-pixel rectangles, composited straight into
        // one image (what an unantialiased fill of each gives) and drawn
        // at once.
        const std::vector<Bar> all = bars(w);
        if (!all.empty()) {
            // The layer is sized in device pixels to stay sharp on dense screens: 300 points at
            // ratio 2 become 600 pixels. Bars are scaled by the same ratio, and
            // setDevicePixelRatio then brings the image back to point size.
            const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            QImage layer(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            std::vector<QRgb> colors;
            // One colour per track, in track order so that a bar's index finds it, and
            // premultiplied once here because blendRect expects that.
            for (const ChipTrackDef &t : tracks)
                colors.push_back(qPremultiply(withAlpha(t.color, 0.75).rgba()));
            for (const Bar &b : all)
                blendRect(layer, QRectF(b.rect.topLeft() * dpr, b.rect.size() * dpr), colors[size_t(b.track)]);
            layer.setDevicePixelRatio(dpr);
            // Nothing past the region's ends, as in the map.
            p.save();
            p.setClipRect(QRectF(dx, 0, dw, h), Qt::IntersectClip);
            p.drawImage(QPointF(0, 0), layer);
            p.restore();
        }
    }
    // Guides and POI, also when too wide.
    p.setPen(QPen(withAlpha(colors.navy, 0.55), 1.5));
    // Lines run the full height through all rows. A region without length is skipped because no
    // position can be mapped onto it.
    for (qint64 g : guideBps) {
        const double gx = x(g, w);
        if (region.endBp - region.startBp > 0 && gx >= 0 && gx <= w)
            p.drawLine(QPointF(gx, 0), QPointF(gx, h));
    }
    if (poiFrac) {
        const double px = *poiFrac * dw + dx;
        if (px >= 0 && px <= w) {
            p.setPen(QPen(withAlpha(colors.orange, 0.65), 1.5));
            p.drawLine(QPointF(px, 0), QPointF(px, h));
        }
    }
    for (const ValueLabel &l : valueLabels(w, colors))
        drawValueLabel(p, l.text, l.x, l.side, rowHeight * l.track + 24, l.color, colors.background);
    if (showsLoading()) {
        static const QString glyphs[] = {QStringLiteral("-"), QStringLiteral("\\"), QStringLiteral("|"),
                                         QStringLiteral("/")};
        p.setFont(font10);
        p.setPen(colors.secondary);
        // The mask keeps the index within the four glyphs whatever phase the caller passes.
        for (int i = 0; i < int(tracks.size()); ++i)
            p.drawText(QPointF(dx + 2, rowHeight * i + 2 + fm10.ascent()),
                       tracks[size_t(i)].name + QLatin1Char(' ') + glyphs[loadingPhase & 3]);
    }
    p.restore();
}

// --- area ---

ChipTrackArea::ChipTrackArea(MultiRegionViewModel *vm, QWidget *parent)
    : RegionStripArea(parent), m_loadingTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("chipTrackArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Matches the 125 ms step in loadingPhase(), so each tick moves on by about one glyph.
    m_loadingTimer->setInterval(125);
    connect(m_loadingTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        // The limit can change the row height as well as the content, so a plain update() would
        // not be enough for it.
        if (key == u"isDarkMode" || key == u"trackChipMaxSpanMb")
            modelChanged();
    });
    setViewModel(vm);
}

bool ChipTrackArea::isTooWide(const RegionSpec &region)
{
    // A region exactly at the limit still shows its bars: with 5 Mb, a span of 5,000,000 does and
    // 5,000,001 does not.
    return region.endBp - region.startBp > chipSpanLimitBp();
}

int ChipTrackArea::trackAreaHeight() const
{
    const MultiRegionViewModel *vm = viewModel();
    if (!vm)
        return 0;
    // Region A alone decides the height, whatever the span of region B. Three tracks take 108
    // points, or 51 when A is too wide.
    const int row = isTooWide(vm->regionA()) ? int(ChipRegionTrack::narrowRowHeight) : int(ChipRegionTrack::rowHeight);
    return row * int(vm->userBigWigTracks().size());
}

QHash<QString, double> ChipTrackArea::computeSharedMaxByTrack() const
{
    QHash<QString, double> out;
    const MultiRegionViewModel *vm = viewModel();
    if (!vm)
        return out;
    // Starts from 0, so a track that is absent, empty or has no positive value yields 0, which
    // bars() and the scale treat as nothing to draw.
    auto largest = [](const ChipData &data, const QString &name) {
        double m = 0;
        const auto it = data.constFind(name);
        if (it != data.constEnd())
            for (const auto &v : *it)
                if (v && *v > m)
                    m = *v;
        return m;
    };
    for (const ChipTrackDef &t : vm->userBigWigTracks())
        out.insert(t.name, std::max(largest(vm->chipDataA(), t.name), largest(vm->chipDataB(), t.name)));
    return out;
}

// Without a view model the result is a default strip with no tracks, which draws no rows.
// Otherwise it is a snapshot, rebuilt for each paint, so nothing has to be kept in step with the
// model.
ChipRegionTrack ChipTrackArea::strip(Side side) const
{
    ChipRegionTrack t;
    const MultiRegionViewModel *vm = viewModel();
    if (!vm)
        return t;
    const bool a = side == Side::A;
    const TrackPads p = pads();
    const StripGuides guides = stripGuides(vm->viewMode(), *vm->panState());
    t.tracks = vm->userBigWigTracks();
    t.chipData = a ? vm->chipDataA() : vm->chipDataB();
    t.region = a ? vm->regionA() : vm->regionB();
    t.tooWide = isTooWide(t.region);
    t.isRegionB = !a;
    t.padFrac = a ? p.a : p.b;
    // A has its padding on the left and B on the right. With a fraction of 0.1 on 500 points, A's
    // data runs from 50 to 500 and B's from 0 to 450.
    t.padLeft = a;
    t.guideBps = a ? guides.a : guides.b;
    t.isLoading = vm->isLoading();
    t.poiFrac = a ? vm->poiRegionAFrac() : vm->poiRegionBFrac();
    t.sharedMaxByTrack = computeSharedMaxByTrack();
    t.dataRegion = a ? vm->chipDataRegionA() : vm->chipDataRegionB();
    // With two regions the scale is left to strip B, which draws it regardless of this flag.
    t.showScale = !isMulti();
    // During a drag bars are merged five at a time, which cuts the work per frame.
    t.strideFactor = vm->isDragging() ? 5 : 1;
    return t;
}

bool ChipTrackArea::isLoadingTextShown() const
{
    // Asking strip A is enough, as showsLoading() is false for region B.
    return viewModel() && !viewModel()->userBigWigTracks().empty() && strip(Side::A).showsLoading();
}

bool ChipTrackArea::isLoadingTimerActive() const
{
    return m_loadingTimer->isActive();
}

int ChipTrackArea::loadingPhase(qint64 msecs)
{
    // The phase comes from the clock, so no counter is stored: 1000 ms gives 8 % 4 = 0 and 1125 ms
    // gives 1. The absolute value keeps negative times in range.
    return int(std::llabs(msecs / 125) % 4);
}

void ChipTrackArea::connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections)
{
    // The base class makes its own connections first; the ones below join the same list.
    RegionStripArea::connectModel(vm, connections);
    using VM = MultiRegionViewModel;
    auto changed = [this] { modelChanged(); };
    for (auto signal : {&VM::userBigWigTracksChanged, &VM::chipDataAChanged, &VM::chipDataBChanged,
                        &VM::chipDataRegionAChanged, &VM::chipDataRegionBChanged, &VM::isLoadingChanged})
        connections << connect(&vm, signal, this, changed);
}

void ChipTrackArea::modelChanged()
{
    setFixedHeight(trackAreaHeight());
    // The glyph turns only while the loading text shows.
    const bool loading = isLoadingTextShown();
    // Calling start() on a running timer restarts its interval, so frequent model changes could
    // hold back the next tick without this check.
    if (loading && !m_loadingTimer->isActive())
        m_loadingTimer->start();
    else if (!loading)
        m_loadingTimer->stop();
    update();
}

void ChipTrackArea::paintStrips(QPainter &p, QSizeF size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), palette().color(QPalette::Window));
    if (!viewModel())
        return;
    const StripColors c = stripColors(this);
    // Read once, so that every strip in this paint shows the same glyph.
    const int phase = loadingPhase(QDateTime::currentMSecsSinceEpoch());
    paintRegionStrips(p, size, isMulti(), palette().color(QPalette::Mid), [&](QPainter &sp, bool regionB, QSizeF s) {
        strip(regionB ? Side::B : Side::A).paint(sp, s, c, phase);
    });
}

void ChipTrackArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStrips(p, size());
}

} // namespace tracks
