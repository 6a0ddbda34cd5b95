/*
 * Draws and drives a genomic ruler for one region, or for two regions A and B side by side in
 * halves of equal width. A snapshot of the view model becomes a bar layout (pads, guides, seam),
 * then tick axes in pixels, then a pass over both axes that moves or hides colliding labels, and
 * last the painting. These layout steps are free functions that take plain values, so they can run
 * without a widget. The mouse goes the other way: x positions become fractions of a region for the
 * point of interest, and drags pan the pressed region, with one commit on release. Pads sit at the
 * outer ends, left of A and right of B, so both halves keep the same scale.
 */
#include "window/GenomicTickBar.h"

#include "core/Text.h"
#include "ui/Palette.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// A fraction of the data width, absent outside [0, 1] and when not finite
// (a span or width of 0 divides by zero).
std::optional<double> unitFraction(double f)
{
    // The finite test is needed because NaN compares false with both bounds and would otherwise be
    // returned as a valid fraction.
    if (!std::isfinite(f) || f < 0 || f > 1)
        return std::nullopt;
    return f;
}

// May be zero or negative when the region is empty or was clipped past its other end, so callers
// test it before dividing.
qint64 spanOf(const RegionSpec &r) { return r.endBp - r.startBp; }

// Guide positions of a region over the part [lo, hi] of the map's width.
std::vector<qint64> guideBps(const std::optional<GuidePositions> &guides, const RegionSpec &r, double lo, double hi)
{
    std::vector<qint64> out;
    // Guide fractions refer to the whole map, and the region fills only [lo, hi] of it, so they
    // are rescaled first. With lo 0, hi 0.5 and a span of 1,000, a guide at 0.25 gives k = 500:
    // startBp + 500, or endBp - 500 when reversed.
    const qint64 span = spanOf(r);
    if (!guides || !(hi - lo > 0) || span < 1)
        return out;
    for (double f : {guides->rowFrac, guides->colFrac}) {
        // Written as a negated range test so that NaN is skipped too. A guide exactly at hi is
        // kept and gives k = span, the region's far end.
        if (!(f >= lo && f <= hi))
            continue;
        const auto k = qint64(std::floor(double(span) * (f - lo) / (hi - lo)));
        out.push_back(r.reversed ? r.endBp - k : r.startBp + k);
    }
    return out;
}

} // namespace

// --- Bar layout ---

TickBarLayout layoutTickBar(const TickBarInput &in)
{
    TickBarLayout out;
    out.multi = in.multi;
    const RegionSpec &a = in.regionA, &b = in.regionB;
    const qint64 spanA = spanOf(a), spanB = spanOf(b), maxSpan = std::max(spanA, spanB);
    const double max = double(maxSpan);
    const double w = in.width;

    // The shorter region is padded so that one base pair has the same width in both halves. With
    // spans of 600,000 for A and 1,000,000 for B, padFracA is 0.4 and A fills the right 60% of its
    // half.
    if (in.multi) {
        if (spanA < spanB && maxSpan >= 1)
            out.padFracA = (max - double(spanA)) / max;
        if (spanB < spanA && maxSpan >= 1)
            out.padFracB = (max - double(spanB)) / max;
        // loadedExtentB is where the loaded part of B ends, as a fraction of the whole bar, with B
        // starting at 0.5. If B has the larger span, 1,000,000, and 750,000 of it are loaded from
        // the seam side, the extent is 0.5 + 0.375 = 0.875. Loaded data of another chromosome is
        // ignored.
        if (in.loadedB && spanOf(*in.loadedB) > 0 && in.loadedB->chrom == b.chrom && maxSpan > 0 && spanB > 0) {
            // Never past B's far end: the map leaves B's pad empty, also where
            // the loaded window reaches beyond it.
            const qint64 d = std::min(spanB, b.reversed ? b.endBp - in.loadedB->startBp : in.loadedB->endBp - b.startBp);
            out.loadedExtentB = 0.5 + double(d) / (2 * max);
        }
    }
    out.effectivePadB = out.padFracB;
    out.shownB = b;
    // Converts the extent back to a pad within B's half: 0.875 gives 1 - 2 * 0.375 = 0.25. An
    // extent below 0.5 means nothing of B is loaded from the seam on, and the pad becomes the full
    // half. The shown region is cut at its far end by the same amount, so the scale of B stays
    // unchanged.
    if (const std::optional<double> v = out.loadedExtentB) {
        out.effectivePadB = *v >= 0.5 ? 1 - 2 * (std::min(*v, 1.0) - 0.5) : 1.0;
        if (b.reversed)
            out.shownB.startBp = std::max(b.startBp, in.loadedB->startBp);
        else
            out.shownB.endBp = std::min(b.endBp, in.loadedB->endBp);
    }

    // The stored fraction refers to the whole of B, while the axis spreads its fraction over the
    // loaded part. With padFracB 0 and an effective pad of 0.25, 0.5 becomes 0.5 / 0.75 = 0.667,
    // which lands on the same pixel. The test avoids dividing by zero when B is fully padded.
    std::optional<double> poiB = in.poiB;
    if (poiB && 1 - out.effectivePadB > 0)
        *poiB *= (1 - out.padFracB) / (1 - out.effectivePadB);

    // The seam is the end of each region that touches the middle of the bar: A's right end and B's
    // left end. Reversal swaps which coordinate that is. When the two are equal, one shared label
    // replaces the two inner edge labels.
    const qint64 seamA = a.reversed ? a.startBp : a.endBp;
    const qint64 seamB = b.reversed ? b.endBp : b.startBp;
    out.regionsMeet = in.multi && seamA == seamB;

    TickAxisSpec &axisA = out.axisA;
    axisA.region = a;
    axisA.padLeft = true;
    axisA.poiFrac = in.poiA;
    if (!in.multi) {
        out.widthA = w;
        axisA.guideBps = guideBps(in.guides, a, 0, 1);
        return out;
    }
    out.widthA = w / 2;
    out.widthB = w - w / 2;
    // A covers the map from its pad to the middle. The pad is a fraction of A's half, hence the
    // factor 0.5 to turn it into a fraction of the whole width.
    axisA.guideBps = guideBps(in.guides, a, out.padFracA * 0.5, 0.5);
    axisA.padFrac = out.padFracA;
    axisA.suppressTrailingEdge = out.regionsMeet;
    axisA.innerEdgeIsDivider = !out.regionsMeet;
    if (out.regionsMeet)
        axisA.junctionLabelStr = a.chrom + u':' + core::formatGroupedInt(seamA);

    TickAxisSpec &axisB = out.axisB;
    axisB.region = out.shownB;
    axisB.suppressLeadingEdge = out.regionsMeet;
    axisB.innerEdgeIsDivider = !out.regionsMeet;
    axisB.padFrac = out.effectivePadB;
    axisB.padLeft = false;
    // Uses the whole region B and padFracB, not the loaded part, because guides are placed on the
    // full map. The axis scale is the same for both, so a guide beyond the loaded part still gets
    // its right x.
    axisB.guideBps = guideBps(in.guides, b, 0.5, 1 - out.padFracB * 0.5);
    axisB.poiFrac = poiB;
    if (out.regionsMeet)
        axisB.junctionLabelStr = out.shownB.chrom + u':' + core::formatGroupedInt(seamB);
    return out;
}

// --- Axis layout ---

qint64 tickStep(qint64 span)
{
    static constexpr qint64 steps[] = {1'000,       2'000,       5'000,       10'000,      20'000,
                                       50'000,      100'000,     200'000,     500'000,     1'000'000,
                                       2'000'000,   5'000'000,   10'000'000,  20'000'000,  50'000'000,
                                       100'000'000, 200'000'000, 500'000'000, 1'000'000'000};
    // Picks the smallest step that leaves about five ticks. A span of 5,004 is below 5 * 1,000 + 5
    // and gets 1,000, while 5,005 gets 2,000. The list must stay in ascending order for this.
    for (qint64 s : steps)
        if (span < 5 * s + 5)
            return s;
    return 2'000'000'000;
}

TickAxisFonts::TickAxisFonts(const QFont &regularFont, const QFont &boldFont)
    : regular(regularFont), bold(boldFont), regularMetrics(regularFont), boldMetrics(boldFont)
{
    // Printable ASCII advances are measured once, so that laying out labels at each repaint needs
    // table lookups instead of font calls. The other entries of the tables are not filled here,
    // and width() does not read them.
    for (int c = 32; c < 127; ++c) {
        m_regularAscii[c] = regularMetrics.horizontalAdvance(QChar(c));
        m_boldAscii[c] = boldMetrics.horizontalAdvance(QChar(c));
    }
}

double TickAxisFonts::width(QStringView text, bool bold) const
{
    const std::array<double, 128> &table = bold ? m_boldAscii : m_regularAscii;
    double w = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // One character outside the table discards the partial sum and measures the complete text
        // with the font.
        if (u < 32 || u >= 127) // outside the table: let the font measure it all
            return bold ? boldMetrics.horizontalAdvance(text.toString()) : regularMetrics.horizontalAdvance(text.toString());
        w += table[u];
    }
    return w;
}

const TickAxisFonts &TickAxisFonts::standard()
{
    // Built on the first call and shared from then on, so a later change of the system font is not
    // picked up. The first call needs a running QGuiApplication, because the font comes from
    // QFontDatabase. Bold is copied after the pixel size is set, which gives both fonts the same
    // size.
    static const TickAxisFonts fonts = [] {
        QFont regular = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        regular.setPixelSize(9);
        regular.setWeight(QFont::Normal);
        QFont bold = regular;
        bold.setWeight(QFont::Bold);
        return TickAxisFonts(regular, bold);
    }();
    return fonts;
}

TickAxisLayout layoutTickAxis(const TickAxisSpec &spec, double w, const TickAxisFonts &fonts)
{
    TickAxisLayout out;
    const RegionSpec &r = spec.region;
    const qint64 span = spanOf(r);
    // An empty or inverted region, or a width that is not positive, leaves drawn unset. This also
    // keeps xOf below from dividing by zero.
    if (span <= 0 || !(w > 0))
        return out;
    out.drawn = true;

    // The region occupies [x0, x0 + dw] of the axis. With w 400 and a pad of 0.25, dw is 300: from
    // 100 to 400 when the pad is on the left, from 0 to 300 otherwise. A reversed region is
    // measured from endBp, so its highest coordinate is at the left.
    const double dw = (1 - spec.padFrac) * w;
    const double x0 = spec.padLeft ? spec.padFrac * w : 0;
    const double xr = spec.padLeft ? w : dw;
    const auto xOf = [&](qint64 bp) { return double(r.reversed ? r.endBp - bp : bp - r.startBp) / double(span) * dw + x0; };

    const qint64 leftValue = r.reversed ? r.endBp : r.startBp;
    const qint64 rightValue = r.reversed ? r.startBp : r.endBp;
    out.leftChrom = r.chrom;
    out.leftValue = u':' + core::formatGroupedInt(leftValue);
    out.rightLabel = core::formatGroupedInt(rightValue);
    if (spec.junctionLabelStr) {
        const QString &j = *spec.junctionLabelStr;
        const qsizetype colon = j.indexOf(u':');
        // The chromosome prefix is dropped and only the position is drawn at the seam.
        out.junctionText = colon < 0 ? j : j.mid(colon + 1);
    }
    const bool junction = spec.junctionLabelStr.has_value();

    const double leftWidth = fonts.width(out.leftChrom, true) + fonts.width(out.leftValue);
    const double rightWidth = fonts.width(out.rightLabel);
    const double junctionWidth = fonts.width(out.junctionText);
    double leftReserve = 0, rightReserve = 0;
    // Reserves are the widths at the two ends that tick labels must keep out of. The junction text
    // is centred on the seam, so half of it falls into this axis: at the left for B, at the right
    // for A. A suppressed edge without a junction reserves nothing.
    if (junction && spec.suppressLeadingEdge) {
        leftReserve = junctionWidth / 2;
        rightReserve = spec.suppressTrailingEdge ? 0 : rightWidth;
    } else if (junction && spec.suppressTrailingEdge) {
        leftReserve = leftWidth;
        rightReserve = junctionWidth / 2;
    } else {
        leftReserve = spec.suppressLeadingEdge ? 0 : leftWidth;
        rightReserve = spec.suppressTrailingEdge ? 0 : rightWidth;
    }

    const qint64 step = tickStep(span);
    // The first multiple of the step above the start (overflow-safe).
    qint64 pos = (r.startBp / step) * step;
    // A start of 12,345 with step 1,000 rounds down to 12,000 and moves on to 13,000. A start that
    // is itself a multiple is skipped as well, since the edge mark stands there. Division
    // truncates toward zero, so a negative start may already round to a position above it, and
    // then no step is added.
    if (pos <= r.startBp)
        pos += step;
    for (; pos < r.endBp; pos += step) {
        TickAxisLayout::Tick t;
        t.x = xOf(pos);
        t.label = core::formatGroupedInt(pos);
        const double half = fonts.width(t.label) / 2;
        // A label needs more than 4 pixels of distance from the reserved widths on both sides. If
        // it lacks them, the label goes but the tick line stays.
        t.labelShown = x0 + leftReserve + 4 < t.x - half && xr - rightReserve - 4 > t.x + half;
        out.ticks.push_back(std::move(t));
        // Checked before the loop adds the step, because signed overflow is undefined behaviour.
        if (pos > std::numeric_limits<qint64>::max() - step)
            break;
    }

    if (!spec.suppressLeadingEdge) {
        out.leadingEdgeX = x0;
        out.leftLabelShown = true;
        // Where the regions do not meet, B's label starts 2 pixels right of the middle, clear of
        // the divider. A's label starts at its pad instead.
        out.leftLabelX = spec.padLeft ? x0 : spec.innerEdgeIsDivider ? 2 : 0;
    }
    if (junction) {
        // The seam is x = 0 for B and x = w for A, which is the same point once the axes are
        // placed side by side. The edge mark is drawn there too.
        out.junctionX = spec.suppressLeadingEdge ? 0 : w;
        out.trailingEdgeX = out.junctionX;
    } else if (!spec.suppressTrailingEdge) {
        out.trailingEdgeX = xr;
        out.rightLabelShown = true;
        // Right end of the label, not its start. A's label keeps 2 pixels from the divider or ends
        // at the axis, while B's ends where its shown part ends.
        out.rightLabelRight = spec.padLeft && spec.innerEdgeIsDivider ? w - 2 : spec.padLeft ? w : dw;
    }

    for (qint64 g : spec.guideBps) {
        const double x = xOf(g);
        if (x >= 0 && x <= w)
            out.guideXs.push_back(x);
    }
    if (spec.poiFrac) {
        // The fraction counts over the drawn part of the region only, so the pad is added through
        // x0.
        const double x = x0 + dw * *spec.poiFrac;
        if (x >= 0 && x <= w)
            out.poiX = x;
    }
    return out;
}

TickBarAxes layoutTickAxes(const TickBarLayout &layout, const TickAxisFonts &fonts)
{
    TickBarAxes axes;
    axes.a = layoutTickAxis(layout.axisA, layout.widthA, fonts);
    if (layout.multi)
        axes.b = layoutTickAxis(layout.axisB, layout.widthB, fonts);

    // Every text of both axes in bar coordinates. The junction text is one
    // text drawn in halves by both axes: A's stands for it.
    struct Text {
        int axis;
        double left, right, axisRight;
        bool *shown;
        double *leadingX = nullptr; // the leading label's x, which may move
        bool fixed = false;         // kept where it is whatever comes before it
    };
    // The entries point into the two axis layouts, so the tick vectors must not be resized or
    // moved until the pass below has finished.
    std::vector<Text> texts;
    // Gives the junction entry a valid pointer. Its text is fixed, so the pass does not hide it.
    bool junctionShown = true;
    // The offset turns axis coordinates into bar coordinates, which lets texts of A be compared
    // with texts of B.
    const auto collect = [&](int axis, TickAxisLayout &l, double offset, double width, bool withJunction) {
        if (!l.drawn)
            return;
        for (TickAxisLayout::Tick &t : l.ticks)
            if (t.labelShown) {
                const double half = fonts.width(t.label) / 2;
                texts.push_back({axis, offset + t.x - half, offset + t.x + half, offset + width, &t.labelShown});
            }
        if (l.leftLabelShown) {
            const double w = fonts.width(l.leftChrom, true) + fonts.width(l.leftValue);
            texts.push_back({axis, offset + l.leftLabelX, offset + l.leftLabelX + w, offset + width, &l.leftLabelShown,
                             &l.leftLabelX});
        }
        if (l.rightLabelShown)
            texts.push_back({axis, offset + l.rightLabelRight - fonts.width(l.rightLabel), offset + l.rightLabelRight,
                             offset + width, &l.rightLabelShown});
        if (withJunction && l.junctionX) {
            const double half = fonts.width(l.junctionText) / 2;
            // The ticks of both axes keep clear of it already; it is the
            // first text of B's side.
            texts.push_back({1, offset + *l.junctionX - half, offset + *l.junctionX + half, offset + width, &junctionShown,
                             nullptr, true});
        }
    };
    collect(0, axes.a, 0, layout.widthA, true);
    if (layout.multi)
        collect(1, axes.b, layout.widthA, layout.widthB, false);
    // The pass below compares a text only with what was placed to its left, so it needs this
    // order. Texts with the same left edge keep the order in which they were collected.
    std::stable_sort(texts.begin(), texts.end(), [](const Text &x, const Text &y) { return x.left < y.left; });

    std::optional<double> lastRight;
    int lastAxis = 0;
    // Walks from left to right and keeps the right end of what has been placed. A text starting at
    // 98 after one ending at 100 lacks 2 pixels plus the gap. A leading label moves right by that
    // amount if it still fits its axis, and other texts are hidden. A hidden text does not advance
    // lastRight, so the next one may take its room.
    for (const Text &t : texts) {
        double left = t.left, right = t.right;
        const double gap = t.axis == lastAxis ? TickBarAxes::labelGap : TickBarAxes::joinGap;
        if (lastRight && left < *lastRight + gap && !t.fixed) {
            const double shift = *lastRight + gap - left;
            if (!t.leadingX || right + shift > t.axisRight) {
                *t.shown = false;
                continue;
            }
            *t.leadingX += shift;
            left += shift;
            right += shift;
        }
        // The maximum matters for the fixed text, which may overlap a longer text before it and
        // end further left.
        lastRight = lastRight ? std::max(*lastRight, right) : right;
        lastAxis = t.axis;
    }
    return axes;
}

void paintRegionTickAxis(QPainter &p, const TickAxisLayout &layout, QSizeF size, const QColor &color,
                         const QColor &guideColor, const QColor &poiColor, const TickAxisFonts &fonts)
{
    if (!layout.drawn)
        return;
    const double textTop = 9;
    // drawText places text by its baseline, so the ascent is added to put the top of the text at
    // 9, below the 7 pixel tick lines.
    const double baseline = textTop + fonts.regularMetrics.ascent();
    const QPen line(color, 1);
    p.setPen(line);
    p.setFont(fonts.regular);
    for (const TickAxisLayout::Tick &t : layout.ticks) {
        p.drawLine(QLineF(t.x, 0, t.x, 7));
        if (t.labelShown)
            p.drawText(QPointF(t.x - fonts.width(t.label) / 2, baseline), t.label);
    }
    if (layout.leadingEdgeX)
        p.drawLine(QLineF(*layout.leadingEdgeX, 0, *layout.leadingEdgeX, 7));
    if (layout.leftLabelShown) {
        p.setFont(fonts.bold);
        p.drawText(QPointF(layout.leftLabelX, baseline), layout.leftChrom);
        p.setFont(fonts.regular);
        // The position starts after the bold width of the chromosome name, the same sum the layout
        // used for its reserve.
        p.drawText(QPointF(layout.leftLabelX + fonts.width(layout.leftChrom, true), baseline),
                   layout.leftValue);
    }
    if (layout.trailingEdgeX)
        p.drawLine(QLineF(*layout.trailingEdgeX, 0, *layout.trailingEdgeX, 7));
    // Both axes draw this text centred on the seam, and the clip set by paintBar leaves one half
    // of it to each.
    if (layout.junctionX)
        p.drawText(QPointF(*layout.junctionX - fonts.width(layout.junctionText) / 2, baseline),
                   layout.junctionText);
    if (layout.rightLabelShown)
        p.drawText(QPointF(layout.rightLabelRight - fonts.width(layout.rightLabel), baseline),
                   layout.rightLabel);

    if (!layout.guideXs.empty()) {
        p.setPen(QPen(guideColor, 1.5));
        for (double x : layout.guideXs)
            p.drawLine(QLineF(x, 0, x, size.height()));
    }
    if (layout.poiX) {
        p.setPen(QPen(poiColor, 1.5));
        p.drawLine(QLineF(*layout.poiX, 0, *layout.poiX, size.height()));
    }
}

// --- The bar ---

GenomicTickBar::GenomicTickBar(MultiRegionViewModel *viewModel, PanState *panState, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_pan(panState)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // set the point of interest.
    setMouseTracking(true);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt then skips clearing the background, so paintBar must fill the whole bar itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto repaint = [this] { update(); };
    if (m_pan) {
        connect(m_pan, &PanState::regionAChanged, this, repaint);
        connect(m_pan, &PanState::regionBChanged, this, repaint);
        connect(m_pan, &PanState::guidePositionsChanged, this, repaint);
    }
    if (m_vm) {
        connect(m_vm, &MultiRegionViewModel::viewModeChanged, this, repaint);
        connect(m_vm, &MultiRegionViewModel::poiRegionAFracChanged, this, repaint);
        connect(m_vm, &MultiRegionViewModel::poiRegionBFracChanged, this, repaint);
        // The loaded B window changes with the tiles.
        connect(m_vm, &MultiRegionViewModel::tileBBChanged, this, repaint);
        connect(m_vm, &MultiRegionViewModel::tileAAChanged, this, repaint);
    }
}

TickBarInput GenomicTickBar::input(const MultiRegionViewModel &vm, double width)
{
    TickBarInput in;
    in.multi = vm.viewMode() == ViewMode::multi;
    in.regionA = vm.regionA();
    in.regionB = vm.regionB();
    // The guides come from the view model's own pan state, which must not be null. Repaints are
    // triggered by the pan state given to the constructor, so a guide change repaints the bar by
    // itself only if both are the same object.
    in.guides = vm.panState()->guidePositions();
    in.poiA = vm.poiRegionAFrac();
    in.poiB = vm.poiRegionBFrac();
    in.loadedB = vm.loadedRegionB();
    in.width = width;
    return in;
}

TickBarLayout GenomicTickBar::currentLayout() const
{
    // Computed afresh at each call, so painting, hovering and dragging follow the current regions
    // and width.
    return m_vm ? layoutTickBar(input(*m_vm, width())) : TickBarLayout{};
}

void GenomicTickBar::paintBar(QPainter &p, const TickBarLayout &layout, double w, const QPalette &palette)
{
    p.fillRect(QRectF(0, 0, w, barHeight), palette.color(QPalette::Window));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor guide = ui::Color::brandNavy.resolved(palette);
    guide.setAlphaF(0.55f);
    QColor poi = ui::Color::accentOrange();
    poi.setAlphaF(0.65f);
    const auto navy = ui::Color::brandNavy.resolved(palette);
    const auto colorOf = [&](const RegionSpec &r) { return r.reversed ? ui::Color::accentOrange() : navy; };

    const auto drawAxis = [&](const TickAxisSpec &spec, const TickAxisLayout &axis, double left, double width) {
        p.save();
        // The clip is set before the translation and is therefore in bar coordinates. It keeps
        // each axis within its half and cuts the shared junction text at the seam.
        p.setClipRect(QRectF(left, 0, width, barHeight));
        p.translate(left, 0);
        paintRegionTickAxis(p, axis, QSizeF(width, barHeight), colorOf(spec.region), guide, poi);
        p.restore();
    };
    const TickBarAxes axes = layoutTickAxes(layout);
    drawAxis(layout.axisA, axes.a, 0, layout.widthA);
    if (layout.multi)
        drawAxis(layout.axisB, axes.b, layout.widthA, layout.widthB);
}

void GenomicTickBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBar(p, currentLayout(), width(), palette());
}

std::pair<bool, std::optional<double>> GenomicTickBar::hoverFraction(const TickBarLayout &layout, double x, double w)
{
    // Returns the side and the fraction within its region, absent over a pad. With w 800 and
    // padFracA 0.25, A's half is 400 wide with a pad of 100, so x = 250 gives 150 / 300 = 0.5, and
    // x = 50 gives none. B uses padFracB, so the fraction refers to the whole region, as
    // layoutTickBar expects of poiB.
    if (!layout.multi || x < w / 2) {
        const double e = layout.multi ? w / 2 : w;
        return {true, unitFraction((x - layout.padFracA * e) / ((1 - layout.padFracA) * e))};
    }
    return {false, unitFraction((x - w / 2) / ((1 - layout.padFracB) * w / 2))};
}

void GenomicTickBar::hoverAt(double x)
{
    if (!m_vm)
        return;
    // Setting one side clears the other, so hovering leaves a point of interest in one region at
    // most.
    const auto [sideA, frac] = hoverFraction(currentLayout(), x, width());
    if (sideA) {
        m_vm->setPoiRegionAFrac(frac);
        m_vm->setPoiRegionBFrac(std::nullopt);
    } else {
        m_vm->setPoiRegionBFrac(frac);
        m_vm->setPoiRegionAFrac(std::nullopt);
    }
}

std::optional<double> GenomicTickBar::dragFraction(bool sideA, double x) const
{
    // The side is the one pressed, not the one under the pointer. Dragging across the middle
    // therefore leaves the range of 0 to 1 and gives no fraction.
    const TickBarLayout layout = currentLayout();
    const double w = width();
    if (sideA) {
        const double h = layout.multi ? w / 2 : w;
        return unitFraction((x - layout.padFracA * h) / ((1 - layout.padFracA) * h));
    }
    // The divisor is held at 0 or above for a very narrow bar. Dividing by 0 gives a value that is
    // not finite, which unitFraction turns into an absent one.
    return unitFraction((x - w / 2) / ((1 - layout.padFracB) * std::max(w - w / 2 - 1, 0.0)));
}

void GenomicTickBar::dragChanged(double x, double translation)
{
    if (!m_vm || !m_pan)
        return;
    m_vm->setIsDragging(true);
    // The translation counts from the press, but panning needs the change since the last move.
    // Translations of 10 and then 14 pan by 10 and 4.
    const double delta = translation - m_lastDragTranslation;
    const double w = width();
    if (m_pressSideA) {
        m_pan->setTrackPanOffsetA(m_pan->trackPanOffsetA() + m_vm->panRegionA(delta, w));
        m_vm->setPoiRegionAFrac(dragFraction(true, x));
    } else {
        m_pan->setTrackPanOffsetB(m_pan->trackPanOffsetB() + m_vm->panRegionB(delta, w));
        m_vm->setPoiRegionBFrac(dragFraction(false, x));
    }
    m_lastDragTranslation = translation;
}

void GenomicTickBar::dragEnded(double x)
{
    if (!m_vm)
        return;
    // The dragging state ends before the navigation is committed. The commit runs once for a drag,
    // not at each move.
    m_vm->setIsDragging(false);
    if (m_pressSideA)
        m_vm->setPoiRegionAFrac(dragFraction(true, x));
    else
        m_vm->setPoiRegionBFrac(dragFraction(false, x));
    // Equalise, separate, record, then tiles or only the profiles, and tracks.
    m_vm->commitNavigation(width());
    m_lastDragTranslation = 0;
}

void GenomicTickBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_vm)
        return;
    // A set press position marks a press in progress. The side is decided here and kept until
    // release, even if the pointer crosses the middle.
    m_pressPos = event->position();
    m_pressSideA = m_vm->viewMode() != ViewMode::multi || event->position().x() < width() / 2.0;
    m_dragging = false;
    m_lastDragTranslation = 0;
}

void GenomicTickBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // Without a press that began on this bar, or with the left button up, a move counts as
    // hovering.
    if (!m_pressPos || !(event->buttons() & Qt::LeftButton)) {
        hoverAt(pos.x());
        return;
    }
    // The threshold applies until the drag starts, so moving back near the press does not
    // interrupt it. Vertical movement counts toward it as well, though only the horizontal part
    // pans.
    if (!m_dragging && QLineF(*m_pressPos, pos).length() < dragThreshold)
        return;
    m_dragging = true;
    dragChanged(pos.x(), pos.x() - m_pressPos->x());
}

void GenomicTickBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPos)
        return;
    // The press state is cleared before dragEnded runs, so whatever the commit triggers finds no
    // press in progress. A click that stayed below the threshold commits nothing.
    const bool dragged = m_dragging;
    m_pressPos.reset();
    m_dragging = false;
    if (dragged)
        dragEnded(event->position().x());
}

void GenomicTickBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_pressPos || !m_vm)
        return; // a drag keeps its POI until it ends
    m_vm->setPoiRegionAFrac(std::nullopt);
    m_vm->setPoiRegionBFrac(std::nullopt);
}
