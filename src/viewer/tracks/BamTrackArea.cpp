/*
 * Draws sequencing reads for one or two regions, packed into rows, in a strip that sets its own
 * height and scrolls. Model signals drop a side's cached rows when its reads change, then run
 * modelChanged, which clamps the scroll, moves the height to its new target and repaints. Painting
 * builds a fresh ReadsRegion per side through regionInput and hands it to drawRegion, which takes
 * coordinates from it and rows from the cache. The scroll offset depends on the content height,
 * and so on the reads, mode and width, and must be clamped again when these change.
 */
#include "viewer/tracks/BamTrackArea.h"
#include "viewer/tracks/TrackPaint.h"

#include "core/Settings.h"
#include "ui/Palette.h"
#include "viewer/tracks/CytobandRegionTrack.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tracks {

namespace {

// std::clamp would pass NaN through, since comparisons with NaN are false; turning it into 0 keeps
// it out of the coordinates.
double clamp01(double v)
{
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

const QColor gray(Qt::gray);

// The diagonal lines, every 4 points, that hatch a soft clip, cut to its
// rectangle (so many clips draw in one call).
void hatchInto(QVector<QLineF> &lines, const QRectF &r)
{
    // The negated form also rejects NaN sizes, which a plain "<= 0" test would let through.
    if (!(r.width() > 0 && r.height() > 0))
        return;
    // Starts one height left of the rectangle, so that lines entering through the left edge are
    // included. With left 0, top 0 and height 8, the line starting at -4 is cut to run from (0, 4)
    // to (4, 8); the one at -8 only touches a corner and is dropped.
    const double ht = r.height();
    for (double x = r.left() - ht; x < r.right() + 4; x += 4) {
        // The line (x, top) to (x + ht, bottom) falls 45 degrees: at
        // horizontal offset d it is d below the top.
        const double from = std::max(x, r.left()), to = std::min(x + ht, r.right());
        if (to <= from)
            continue;
        lines.append(QLineF(from, r.top() + (from - x), to, r.top() + (to - x)));
    }
}

} // namespace

// First fit: a read takes the lowest row whose last read ended at or before its clipped start, or
// opens a new row. Reads over 100-200, 150-250 and 200-300 get rows 0, 1 and 0, as touching ends
// may share a row. The result runs parallel to the input and has no cap; rowsIn and drawRegion
// apply maxRows.
std::vector<int> packRows(const std::vector<ReadAlignment> &reads)
{
    std::vector<int> rows(reads.size());
    std::vector<qint64> ends;
    for (size_t i = 0; i < reads.size(); ++i) {
        const ReadAlignment &r = reads[i];
        const qint64 start = r.clippedStart();
        qint64 end = 0;
        // Signed overflow is undefined, so a sum that does not fit becomes the largest qint64,
        // which in effect closes the row to later reads.
        if (__builtin_add_overflow(r.end, r.softClipRight, &end))
            end = std::numeric_limits<qint64>::max();
        int row = -1;
        for (size_t k = 0; k < ends.size(); ++k)
            if (ends[k] <= start) {
                row = int(k);
                break;
            }
        if (row < 0) {
            ends.push_back(end);
            row = int(ends.size()) - 1;
        } else {
            ends[size_t(row)] = end;
        }
        rows[i] = row;
    }
    return rows;
}

// Case does not matter. Anything but a single A, T, C or G, such as N or an empty string, comes
// out gray.
QColor baseColor(const QString &alt)
{
    const QString b = alt.toUpper();
    if (b == u"A")
        return QColor::fromRgbF(0, 0.69f, 0);
    if (b == u"T")
        return QColor::fromRgbF(0.85f, 0.13f, 0.13f);
    if (b == u"C")
        return QColor::fromRgbF(0.1f, 0.33f, 0.82f);
    if (b == u"G")
        return QColor::fromRgbF(1.0f, 0.55f, 0);
    return gray;
}

// Pads are fractions of the width: 1000 points with pads 0.1 and 0 leave 900, so 9,000 bases get
// 0.1 points each. Pads that add up to more than 1 give 0, not a negative scale.
double ReadsRegion::pointsPerBase(double w) const
{
    const qint64 s = span();
    if (s < 1)
        return 0;
    const double l = clamp01(padLeft), r = clamp01(padRight);
    return std::max(0.0, (1 - l - r) * w) / double(s);
}

// Reversed regions count from endBp, so higher positions lie further left. For 1000-2000 on 500
// points without pads, 1250 falls at 125, or at 375 when reversed. Positions outside the region
// give points outside it. The division needs a span of at least 1, which drawRegion checks first.
double ReadsRegion::x(qint64 bp, double x0, double w) const
{
    const double l = clamp01(padLeft), r = clamp01(padRight);
    const double d = std::max(0.0, (1 - l - r) * w);
    const double o = region.reversed ? double(region.endBp - bp) : double(bp - region.startBp);
    return o / double(span()) * d + x0 + w * l;
}

// --- area ---

BamTrackArea::BamTrackArea(MultiRegionViewModel *vm, QWidget *parent)
    : RegionStripArea(parent), m_heightAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("bamTrackArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPoiFollowsPointer(false);
    setFixedHeight(collapsedHeight);
    m_heightAnimation->setDuration(150);
    m_heightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedHeight(std::max(0, int(std::lround(v.toDouble())))); });
    // Colors are looked up while painting, so a repaint is enough to follow the theme.
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == u"isDarkMode")
            update();
    });
    setViewModel(vm);
}

void BamTrackArea::connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections)
{
    RegionStripArea::connectModel(vm, connections);
    using VM = MultiRegionViewModel;
    auto changed = [this] { modelChanged(); };
    // The cache goes first, because modelChanged asks for the row count at once and would
    // otherwise size the strip from the old rows.
    connections << connect(&vm, &VM::readsAChanged, this, [this] {
        m_rowsA.reset();
        modelChanged();
    });
    connections << connect(&vm, &VM::readsBChanged, this, [this] {
        m_rowsB.reset();
        modelChanged();
    });
    // None of these feed packRows, so the cached rows stay valid.
    for (auto signal : {&VM::totalReadsAChanged, &VM::totalReadsBChanged, &VM::referenceSeqAChanged,
                        &VM::referenceSeqBChanged, &VM::readsStartAChanged, &VM::readsStartBChanged,
                        &VM::bamErrorChanged})
        connections << connect(&vm, signal, this, changed);
    PanState *pan = vm.panState();
    connections << connect(pan, &PanState::regionAChanged, this, [this] { regionChanged(); });
    connections << connect(pan, &PanState::regionBChanged, this, [this] { regionChanged(); });
    // Rows packed from an earlier model must not be used with this one.
    m_rowsA.reset();
    m_rowsB.reset();
}

void BamTrackArea::regionChanged()
{
    // Back to the top whenever either region moves.
    m_scrollOffset = 0;
    modelChanged();
}

// Packs on first use and keeps the result until a reads signal or connectModel resets it. The
// reference points into that cache, so it must not be held across a reset.
const std::vector<int> &BamTrackArea::rowsOf(Side side) const
{
    auto &cache = side == Side::A ? m_rowsA : m_rowsB;
    if (!cache) {
        const MultiRegionViewModel *vm = viewModel();
        cache = vm ? packRows(side == Side::A ? vm->readsA() : vm->readsB()) : std::vector<int>();
    }
    return *cache;
}

// Rows count from 0, so the highest index plus one is the count. The cap matches drawRegion, which
// skips rows from maxRows on.
int BamTrackArea::rowsIn(Side side) const
{
    const auto &rows = rowsOf(side);
    if (rows.empty())
        return 0;
    return std::min(*std::max_element(rows.begin(), rows.end()) + 1, ReadsRegion::maxRows);
}

// Region A alone decides for the whole strip. B's span is tested separately in contentHeight and
// drawRegion, so a B that is too wide beside a narrow A draws no reads.
bool BamTrackArea::readsShown() const
{
    const MultiRegionViewModel *vm = viewModel();
    return vm && vm->regionA().endBp - vm->regionA().startBp <= maxSpan;
}

int BamTrackArea::rowCount() const
{
    if (!readsShown())
        return 0;
    int rows = rowsIn(Side::A);
    if (isMulti())
        rows = std::max(rows, rowsIn(Side::B));
    return rows;
}

// Height of the drawing before scrolling: the deepest panel that draws reads, but at least 18
// points. The row pitch comes from the panel width, so the same reads can need another height
// after a resize or a change of mode.
double BamTrackArea::contentHeight() const
{
    if (!readsShown())
        return collapsedHeight;
    // The lowest line any region that draws reads can need.
    const double panel = isMulti() ? width() / 2.0 : width();
    double bottom = 0;
    for (Side side : {Side::A, Side::B}) {
        if (side == Side::B && !isMulti())
            continue;
        const ReadsRegion r = regionInput(side);
        // The same limits as in drawRegion: a region that draws no rows must not stretch the
        // strip.
        if (r.span() < 1 || r.span() > maxSpan)
            continue;
        bottom = std::max(bottom, r.rowsTop(panel) + rowsIn(side) * r.pitch(panel));
    }
    return std::max(bottom, 18.0);
}

double BamTrackArea::visibleHeight() const
{
    return readsShown() ? std::min<double>(maxVisibleHeight, contentHeight()) : collapsedHeight;
}

double BamTrackArea::maxScroll() const
{
    return std::max(0.0, contentHeight() - visibleHeight());
}

// The thumb takes the same share of the track as the visible part takes of the content: 200
// visible of 800 gives 50 points. The floor of 20 keeps it large enough to grab in long content.
double BamTrackArea::thumbHeight() const
{
    const double content = contentHeight();
    return content > 0 ? std::max(20.0, visibleHeight() * visibleHeight() / content) : 20.0;
}

// Maps the scroll range onto the track left free by the thumb. With 800 of content, 200 visible
// and a thumb of 50, an offset of 300 out of 600 puts it at 75. With nothing to scroll it stays at
// 0, which also avoids dividing by zero.
double BamTrackArea::thumbOffset() const
{
    const double m = maxScroll();
    return m > 0 ? m_scrollOffset / m * (visibleHeight() - thumbHeight()) : 0;
}

QRectF BamTrackArea::thumbRect() const
{
    return QRectF(width() - scrollBarWidth + 1, thumbOffset(), 8, thumbHeight());
}

QString BamTrackArea::countText() const
{
    const MultiRegionViewModel *vm = viewModel();
    if (!vm || !readsShown())
        return {};
    // Counts the reads the model holds, including those in rows past maxRows that are not drawn.
    // In multi mode the sides are summed: 500 of 800 and 200 of 200 become 700 of 1000.
    qint64 shown = qint64(vm->readsA().size());
    qint64 total = vm->totalReadsA();
    if (isMulti()) {
        shown += qint64(vm->readsB().size());
        total += vm->totalReadsB();
    }
    if (total < 1)
        return {};
    const QLocale locale;
    if (shown < total)
        return locale.toString(shown) + QStringLiteral(" of ") + locale.toString(total) + QStringLiteral(" reads");
    return locale.toString(total) + QStringLiteral(" reads");
}

bool BamTrackArea::isHeightAnimating() const
{
    return m_heightAnimation->state() == QAbstractAnimation::Running;
}

// Gathers one side's drawing input. The reads are pointed to inside the view model, not copied, so
// the result is meant for use at once and not for keeping.
ReadsRegion BamTrackArea::regionInput(Side side) const
{
    ReadsRegion r;
    const MultiRegionViewModel *vm = viewModel();
    if (!vm)
        return r;
    const bool a = side == Side::A;
    const TrackPads p = pads();
    const StripGuides guides = stripGuides(vm->viewMode(), *vm->panState());
    r.region = a ? vm->regionA() : vm->regionB();
    r.reads = a ? &vm->readsA() : &vm->readsB();
    r.reference = a ? vm->referenceSeqA() : vm->referenceSeqB();
    r.referenceStart = a ? vm->readsStartA() : vm->readsStartB();
    r.guideBps = a ? guides.a : guides.b;
    r.poiFrac = a ? vm->poiRegionAFrac() : vm->poiRegionBFrac();
    // Only the outer edges are padded, A's left in multi mode and B's right, so the panels meet
    // without a gap.
    r.padLeft = a && isMulti() ? p.a : 0;
    r.padRight = a ? 0 : p.b;
    // drawRegion also uses title to choose the row cache, so it must be true for A and false for
    // B.
    r.title = a;
    return r;
}

// The scroll is clamped first, since the content may have shrunk. An unchanged target leaves a
// running animation alone.
void BamTrackArea::modelChanged()
{
    m_scrollOffset = std::clamp(m_scrollOffset, 0.0, maxScroll());
    const int target = int(std::ceil(visibleHeight()));
    if (m_heightTarget != target) {
        const bool first = !m_heightTarget;
        // Stored before the height changes: a new height can bring a resizeEvent, which calls
        // modelChanged again, and the stored target makes that inner call leave the height alone.
        m_heightTarget = target;
        // Stopped first, so that an old animation cannot overwrite a height set directly. A new
        // one starts from the current height, so an interrupted move carries on from where it
        // stood.
        m_heightAnimation->stop();
        if (first || !m_shownOnce) {
            setFixedHeight(target);
        } else {
            m_heightAnimation->setStartValue(double(height()));
            m_heightAnimation->setEndValue(double(target));
            m_heightAnimation->start();
        }
    }
    update();
}

bool BamTrackArea::panStartsAt(QPointF pos) const
{
    // The scroll bar's column takes no pans.
    return !(scrollBarShown() && pos.x() >= width() - scrollBarWidth);
}

// Draws one panel, from x0 to x0 + w, in content coordinates without the scroll. Later marks cover
// earlier ones: hatching and clip outlines, body fills, mismatches, insertion bars, body outlines,
// letters, carets, insertion lengths, deletions, and last the guides and the orange line.
void BamTrackArea::drawRegion(QPainter &p, const ReadsRegion &r, double x0, double w, double h,
                              const StripColors &c) const
{
    const qint64 s = r.region.startBp, e = r.region.endBp, span = e - s;
    if (span < 1)
        return;
    p.save();
    // Intersecting keeps the clip set by paintEvent and also stops marks at the panel's edge, so A
    // cannot draw into B.
    p.setClipRect(QRectF(x0, 0, w, h), Qt::IntersectClip);
    const double ppb = r.pointsPerBase(w);
    const double d = ppb * double(span);
    const double xl = x0 + w * clamp01(r.padLeft);
    const QFont font10 = CytobandRegionTrack::monoFont(10), font9 = CytobandRegionTrack::monoFont(9),
                font6 = CytobandRegionTrack::monoFont(6);
    const QFontMetricsF fm10(font10), fm9(font9), fm6(font6);
    auto X = [&](qint64 bp) { return r.x(bp, x0, w); };

    if (r.title) {
        p.setFont(font10);
        p.setPen(span < 10'000 ? c.text : c.secondary);
        p.drawText(QPointF(x0 + 2, 2 + fm10.ascent()), QStringLiteral("Sequencing Reads"));
    }
    // Guides run the full height unless reads are drawn; then they end below the last drawn row.
    double lineBottom = h;
    if (span <= maxSpan) {
        const double rowsTop = r.rowsTop(w);
        const double pitch = r.pitch(w), rowH = r.rowHeight(w);
        // Decides whether mismatches and insertions show text or plain bars. A 700-point panel
        // without pads shows text up to a span of 100 bases.
        const bool letters = ppb >= 7;
        if (r.drawsReference(w)) {
            p.setFont(font9);
            p.setPen(r.region.reversed ? c.orange : c.navy);
            for (qint64 pos = s; pos < e; ++pos) {
                // The reference has its own start and may cover the region only in part, so
                // positions outside it are skipped. With referenceStart 1000, position 1003 takes
                // index 3.
                const qint64 k = pos - r.referenceStart;
                if (k < 0 || k >= r.reference.size())
                    continue;
                // The mean of both edges centers the letter on its base in either orientation.
                const double cx = (X(pos) + X(pos + 1)) / 2;
                p.drawText(QRectF(cx - 10, 19, 20, fm9.height()), Qt::AlignHCenter | Qt::AlignTop,
                           r.reference.mid(k, 1));
            }
        }
        const std::vector<ReadAlignment> &reads = *r.reads;
        const std::vector<int> &rows = rowsOf(r.title ? Side::A : Side::B);
        int rowCountHere = 0;
        for (int row : rows)
            rowCountHere = std::max(rowCountHere, std::min(row + 1, ReadsRegion::maxRows));
        lineBottom = std::min(h, rowsTop + pitch * rowCountHere);

        // Every kind of mark is gathered over all reads and drawn in one
        // call: reads never overlap (rows keep them apart), so the picture is
        // the one read-by-read drawing gives, at a fraction of the calls.
        QVector<QLineF> hatchLines;
        // Every drawn body goes into bodies for the fill, and again into thinBodies or
        // thickBodies, split at 10 points of width, for the lighter or heavier outline.
        QVector<QRectF> clipOutlines, bodies, thinBodies, thickBodies, insertionBars;
        // Keyed by color, so each color needs one brush and one draw call.
        QHash<QRgb, QVector<QRectF>> mismatchCells;
        struct Letter {
            QPointF centre;
            QString text;
            QColor color;
        };
        std::vector<Letter> letters_;
        QVector<QLineF> carets, deletions;
        struct Length {
            QPointF centre;
            QString text;
        };
        std::vector<Length> lengths;
        for (size_t i = 0; i < reads.size() && i < rows.size(); ++i) {
            const int row = rows[i];
            // Skips this read but goes on, because a later one may still have been packed into a
            // lower row.
            if (row >= ReadsRegion::maxRows)
                continue;
            const ReadAlignment &read = reads[i];
            const double y = rowsTop + row * pitch;
            // In a reversed region the higher position lies further left, so the edges are put in
            // order. The width is at least 1 point, so a single base at 0.1 points per base stays
            // visible.
            auto span2 = [&](qint64 a, qint64 b) {
                const double xa = X(a), xb = X(b);
                return QRectF(std::min(xa, xb), y, std::max(1.0, std::abs(xb - xa)), rowH);
            };
            qint64 rightEnd = 0;
            if (__builtin_add_overflow(read.end, read.softClipRight, &rightEnd))
                rightEnd = std::numeric_limits<qint64>::max();
            // The left clip ends where the aligned part starts and the right one begins where it
            // ends. A clip of length zero has equal ends and is passed over.
            for (const auto &[from, to] : {std::pair{read.clippedStart(), read.start}, std::pair{read.end, rightEnd}}) {
                if (to <= from)
                    continue;
                const QRectF clip = span2(from, to);
                hatchInto(hatchLines, clip);
                if (clip.width() >= 4)
                    clipOutlines.append(clip);
            }
            const QRectF body = span2(read.start, read.end);
            bodies.append(body);
            (body.width() < 10 ? thinBodies : thickBodies).append(body);
            for (const BaseMismatch &m : read.mismatches) {
                const QRectF cell = span2(m.pos, m.pos + 1);
                // Reads may reach beyond the region. The clip would hide such marks anyway, but
                // dropping them here saves the drawing.
                if (!(cell.right() >= x0 && cell.left() <= x0 + w))
                    continue;
                if (letters)
                    letters_.push_back({QPointF(cell.center().x(), y + rowH / 2), m.alt, baseColor(m.alt)});
                else
                    mismatchCells[baseColor(m.alt).rgba()].append(cell);
            }
            if (read.insertions)
                for (const BaseEvent &ins : *read.insertions) {
                    // An insertion sits on the boundary at pos, not over a base. The two strokes
                    // form a V whose tip is 1 point above the read.
                    const double ix = X(ins.pos);
                    if (!(ix >= x0 && ix <= x0 + w))
                        continue;
                    carets.append(QLineF(ix - 2.5, y - 4, ix, y - 1));
                    carets.append(QLineF(ix, y - 1, ix + 2.5, y - 4));
                    if (letters)
                        lengths.push_back({QPointF(ix, y + rowH / 2), QString::number(ins.length)});
                    else
                        insertionBars.append(QRectF(ix - 0.5, y, 1, rowH));
                }
            if (read.deletions)
                for (const BaseEvent &del : *read.deletions) {
                    // The ends change sides in a reversed region, so the visibility test takes
                    // their minimum and maximum; the line may run either way.
                    const double a = X(del.pos), b = X(del.pos + del.length);
                    if (!(std::max(a, b) >= x0 && std::min(a, b) <= x0 + w))
                        continue;
                    deletions.append(QLineF(a, y + rowH / 2, b, y + rowH / 2));
                }
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(gray, 0.55), 1));
        p.drawLines(hatchLines);
        p.setPen(QPen(withAlpha(gray, 0.55), 0.75));
        p.drawRects(clipOutlines);
        // Fills of upright rectangles go without antialiasing (their
        // outlines, drawn over them, keep the edges smooth).
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.navy, 0.2));
        p.drawRects(bodies);
        for (auto it = mismatchCells.cbegin(); it != mismatchCells.cend(); ++it) {
            p.setBrush(QColor::fromRgba(it.key()));
            p.drawRects(it.value());
        }
        p.setBrush(ui::Color::svPurple());
        p.drawRects(insertionBars);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.navy, 0.5));
        p.drawRects(thinBodies);
        p.setPen(QPen(c.navy, 0.75));
        p.drawRects(thickBodies);
        p.setFont(font9);
        for (const Letter &l : letters_) {
            p.setPen(l.color);
            p.drawText(QRectF(l.centre.x() - 10, l.centre.y() - 10, 20, 20), Qt::AlignCenter, l.text);
        }
        const QColor purple = ui::Color::svPurple();
        p.setPen(QPen(purple, 1));
        p.drawLines(carets);
        p.setFont(font6);
        for (const Length &l : lengths)
            p.drawText(QRectF(l.centre.x() - 10, l.centre.y() - 10, 20, 20), Qt::AlignCenter, l.text);
        p.setPen(QPen(c.orange, 1));
        p.drawLines(deletions);
    }
    p.setPen(QPen(withAlpha(c.navy, 0.55), 1.5));
    // The range is half open like the region: a guide at startBp is drawn, one at endBp is not.
    for (qint64 g : r.guideBps)
        if (s <= g && g < e)
            p.drawLine(QPointF(X(g), 0), QPointF(X(g), lineBottom));
    if (r.poiFrac) {
        // poiFrac is measured from the left of the padded width, so it needs no turning for
        // reversed regions. With d 900 and xl 100, 0.25 falls at 325.
        const double px = *r.poiFrac * d + xl;
        p.setPen(QPen(withAlpha(c.orange, 0.65), 1.5));
        p.drawLine(QPointF(px, 0), QPointF(px, lineBottom));
    }
    p.restore();
}

// Paints the whole content as if unscrolled. The shift and clip come from paintEvent, so the count
// text moves with the reads.
void BamTrackArea::paintCanvas(QPainter &p, QSizeF canvas)
{
    const double cw = canvas.width(), ch = canvas.height();
    if (!viewModel())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const StripColors c = stripColors(this);
    const double panel = isMulti() ? cw / 2 : cw;
    drawRegion(p, regionInput(Side::A), 0, panel, ch, c);
    if (isMulti()) {
        drawRegion(p, regionInput(Side::B), panel, panel, ch, c);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawLine(QPointF(panel, 0), QPointF(panel, ch));
    }
    const QFont font10 = CytobandRegionTrack::monoFont(10), font9 = CytobandRegionTrack::monoFont(9);
    if (!readsShown()) {
        const QString hint = QStringLiteral("Available below 10 kb");
        const QFontMetricsF fm(font10);
        p.setFont(font10);
        p.setPen(c.secondary);
        p.drawText(QPointF(cw - 4 - fm.horizontalAdvance(hint), 2 + fm.ascent()), hint);
    }
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFontMetricsF fm(font9);
        p.setFont(font9);
        p.setPen(c.text);
        p.drawText(QPointF(cw - 14 - fm.horizontalAdvance(count), 2 + fm.ascent()), count);
    }
    p.restore();
}

void BamTrackArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double w = width();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.save();
    p.setClipRect(QRectF(0, 0, w, height()));
    // The shift lasts until the restore below, so the scroll bar and the error text stay in place
    // while the reads move.
    p.translate(0, readsShown() ? -m_scrollOffset : 0);
    paintCanvas(p, QSizeF(w, contentHeight()));
    p.restore();
    if (scrollBarShown()) {
        QColor track = palette().color(QPalette::Mid);
        track.setAlphaF(0.15f);
        p.fillRect(QRectF(w - scrollBarWidth, 0, scrollBarWidth, height()), track);
        QColor thumb = stripColors(this).text;
        thumb.setAlphaF(0.55f * 0.5f);
        QPainterPath path;
        path.addRoundedRect(thumbRect(), 3, 3);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, thumb);
    }
    // The service's error, as plain text on one line.
    if (viewModel() && viewModel()->bamError()) {
        QFont f = font();
        f.setPixelSize(9);
        const QFontMetricsF fm(f);
        QString text = QStringLiteral("BAM error: ") + *viewModel()->bamError();
        // Line breaks go before the text is measured. It is then cut to the room right of 112
        // points, which is none on a narrower strip.
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        text = fm.elidedText(text, Qt::ElideRight, std::max(0.0, w - 112));
        p.setFont(f);
        p.setPen(Qt::red);
        p.drawText(QPointF(112, 2 + fm.ascent()), text);
    }
}

void BamTrackArea::resizeEvent(QResizeEvent *event)
{
    RegionStripArea::resizeEvent(event);
    // The points per base, and with them the row pitch, follow the width.
    modelChanged();
}

// Clearing the target on the first show makes modelChanged set the height again even if the value
// is the same. Before that, heights are set directly too, since animation waits for m_shownOnce.
void BamTrackArea::showEvent(QShowEvent *event)
{
    RegionStripArea::showEvent(event);
    if (!m_shownOnce) {
        // The first height is set, not animated.
        m_heightTarget.reset();
        modelChanged();
        m_shownOnce = true;
    }
}

// A press on the thumb starts a drag and is kept from the base class. Presses elsewhere are passed
// on, and panStartsAt refuses pans in the scroll bar's column.
void BamTrackArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && scrollBarShown() && thumbRect().contains(event->position())) {
        m_thumbDragStart = event->position().y();
        m_lastThumbDrag = 0;
        return;
    }
    RegionStripArea::mousePressEvent(event);
}

void BamTrackArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_thumbDragStart) {
        // Each move adds just the change since the last one, scaled from track to content: with
        // 600 to scroll and 150 free, 10 points scroll 40. The offset is clamped at each step, so
        // after a drag past the end, moving back scrolls at once.
        const double translation = event->position().y() - *m_thumbDragStart;
        const double dy = translation - m_lastThumbDrag;
        // When the thumb fills the track there is no room to move, and the division is skipped.
        const double room = visibleHeight() - thumbHeight();
        if (room > 0)
            m_scrollOffset = std::clamp(m_scrollOffset + maxScroll() * dy / room, 0.0, maxScroll());
        m_lastThumbDrag = translation;
        update();
        return;
    }
    RegionStripArea::mouseMoveEvent(event);
}

void BamTrackArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a thumb drag; releasing another one goes to the base class and the
    // drag continues.
    if (m_thumbDragStart && event->button() == Qt::LeftButton) {
        m_thumbDragStart.reset();
        m_lastThumbDrag = 0;
        return;
    }
    RegionStripArea::mouseReleaseEvent(event);
}

} // namespace tracks
