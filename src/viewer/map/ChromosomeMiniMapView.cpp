/*
 * Turns base-pair positions into pixel positions on small chromosome cartoons and paints them. The
 * free functions in minimap do the arithmetic without widget state, so the same rectangles serve
 * labels, ticks and connector. A repaint asks cartoonRects() for one or two rectangles, draws each
 * chromosome into its own, then adds the ticks and, in two-region mode, the connector. Missing
 * data travels as an empty optional or an empty rectangle, and the drawing steps skip what they
 * cannot place. Changes in the view model or its pan state reach refresh(), which sets the
 * widget's size before asking for a repaint.
 */
#include "viewer/map/ChromosomeMiniMapView.h"

#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace minimap {

// With the default sizes this gives 11 + 2 * 2 = 15 for one cartoon and 2 * 11 + 10 + 4 = 36 for
// two. The overrun is the room above and below into which the ticks extend.
double miniMapHeight(bool single, const Config &c)
{
    const double content = single ? c.cartoonH : 2 * c.cartoonH + c.rowGap;
    return content + 2 * c.overrun;
}

std::pair<double, double> padFractions(bool single, const RegionSpec &a, const RegionSpec &b)
{
    if (single)
        return {0, 0};
    const double spanA = double(a.endBp) - double(a.startBp);
    const double spanB = double(b.endBp) - double(b.startBp);
    const double m = std::max(spanA, spanB);
    if (m < 1)
        return {0, 0};
    // At most one side is padded: spans of 1 Mb and 4 Mb give (0.75, 0), equal spans (0, 0). The
    // check on m above keeps two empty regions from dividing by zero.
    return {spanA < spanB ? (m - spanA) / m : 0, spanB < spanA ? (m - spanB) / m : 0};
}

double referenceLength(const ChromSizes &sizes)
{
    if (auto it = sizes.find(QStringLiteral("chr1")); it != sizes.end())
        return double(it->second);
    qint64 longest = 0;
    for (const auto &[name, size] : sizes)
        longest = std::max(longest, size);
    return sizes.empty() ? 1 : double(longest);
}

// A stored length of zero or less counts as unknown, so callers can divide by the result.
std::optional<qint64> lengthOf(const ChromSizes &sizes, const QString &chrom)
{
    const auto it = sizes.find(chrom);
    return it != sizes.end() && it->second > 0 ? std::optional(it->second) : std::nullopt;
}

QRectF cartoonRect(std::optional<qint64> length, double reference, double y, const Config &c)
{
    if (!length || !(reference > 0))
        return {};
    const double avail = c.avail();
    // With the defaults avail is 190 - 58 - 5 = 127 px. A chromosome half as long as the reference
    // gets 63.5 px and starts at 121.5; one longer than the reference is held to 127.
    const double width = std::min(double(*length) / reference * avail, avail);
    return {c.labelAreaW + avail - width, y, width, c.cartoonH};
}

// The middle of the whole stretch covered by acen bands, whatever their order: bands at 120-122
// and 122-125 Mb give 122.5 Mb. Nothing comes back without such a band or when the stretch is
// empty.
std::optional<qint64> centromerePosition(const QList<Cytoband> &bands)
{
    std::optional<qint64> lo, hi;
    for (const Cytoband &b : bands) {
        if (b.stain != u"acen")
            continue;
        lo = lo ? std::min(*lo, b.start) : b.start;
        hi = hi ? std::max(*hi, b.end) : b.end;
    }
    if (!lo || !(*lo < *hi))
        return std::nullopt;
    return (*lo + *hi) / 2;
}

std::optional<std::pair<QRectF, QRectF>> centromereAlignedRects(qint64 cA, qint64 sA, qint64 cB, qint64 sB,
                                                                double reference, double yA, double yB,
                                                                const Config &c)
{
    if (sA <= 0 || sB <= 0 || !(reference > 0))
        return std::nullopt;
    const double avail = c.avail();
    double wA = std::min(avail, double(sA) / reference * avail);
    double wB = std::min(avail, double(sB) / reference * avail);
    double pA = double(cA) * wA / double(sA);
    double pB = double(cB) * wB / double(sB);
    double qA = wA - pA;
    double qB = wB - pB;
    // The pair needs the longest left arm plus the longest right arm, which can exceed avail even
    // when each cartoon fits: left arms of 60 and 20 with right arms of 60 and 90 need 150 of 127
    // px. All six widths then shrink by one factor, which keeps both chromosomes at the same
    // scale.
    const double total = std::max(pA, pB) + std::max(qA, qB);
    if (total > avail) {
        const double k = avail / total;
        for (double *v : {&wA, &wB, &pA, &pB, &qA, &qB})
            *v *= k;
    }
    // The longer right arm ends at the right edge that cartoonRect() uses too.
    const double cx = c.labelAreaW + avail - std::max(qA, qB);
    return std::pair{QRectF(cx - pA, yA, wA, c.cartoonH), QRectF(cx - pB, yB, wB, c.cartoonH)};
}

std::optional<std::pair<double, double>> viewedRange(const QRectF &rect, const RegionSpec &region, qint64 length)
{
    if (length <= 0 || !(rect.width() > 0))
        return std::nullopt;
    auto x = [&](qint64 bp) { return rect.left() + rect.width() * double(bp) / double(length); };
    double x0 = x(std::max<qint64>(region.startBp, 0));
    double x1 = x(std::min(region.endBp, length));
    // Tested before the ends are snapped, so a region that is empty or lies off the chromosome is
    // not stretched into a visible one.
    if (x1 <= x0)
        return std::nullopt;
    // On a 200 Mb chromosome m is 2 Mb: a region starting at 1.5 Mb is drawn from the very left
    // end, and one ending at 198 Mb or later up to the right end.
    const qint64 m = length / 100;
    if (m >= region.startBp)
        x0 = rect.left();
    if (region.endBp >= length - m)
        x1 = rect.right();
    return std::pair{x0, x1};
}

// Without guides the connector joins the ends that face each other on the map: A's right-hand end
// and B's left-hand end as displayed, so a reversed region supplies its other base pair. Both
// lengths must be non-zero, since they are divisors.
std::pair<double, double> bridgeXs(const QRectF &rectA, const QRectF &rectB, const RegionSpec &a, const RegionSpec &b,
                                   qint64 lengthA, qint64 lengthB, const std::optional<GuidePositions> &guides,
                                   std::pair<double, double> pads)
{
    qint64 bpA = a.reversed ? a.startBp : a.endBp;
    qint64 bpB = b.reversed ? b.endBp : b.startBp;
    if (guides) {
        auto fraction = [](double v, double divisor) {
            return divisor > 0 ? std::clamp(v / divisor, 0.0, 1.0) : 0.0;
        };
        // A's blank share lies before it and B's after it, so the two meet at 0.5. With a pad of
        // 0.5, A covers 0.25 to 0.5 of the axis and a rowFrac of 0.375 gives 0.5; likewise B
        // covers 0.5 to 0.75 and a colFrac of 0.625 gives 0.5. A cursor over a blank part is
        // clamped to the region's nearest end.
        const double fA = fraction(guides->rowFrac - pads.first / 2, 0.5 - pads.first / 2);
        const double fB = fraction(guides->colFrac - 0.5, 0.5 - pads.second / 2);
        const double spanA = double(a.endBp - a.startBp);
        const double spanB = double(b.endBp - b.startBp);
        bpA = a.reversed ? a.endBp - qint64(fA * spanA) : a.startBp + qint64(fA * spanA);
        bpB = b.reversed ? b.endBp - qint64(fB * spanB) : b.startBp + qint64(fB * spanB);
    }
    return {rectA.left() + rectA.width() * double(bpA) / double(lengthA),
            rectB.left() + rectB.width() * double(bpB) / double(lengthB)};
}

} // namespace minimap

using namespace minimap;

namespace {

QFont monospaced(QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(10);
    f.setWeight(weight);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A rectangle rounded only on its left (or right) end.
QPainterPath armPath(const QRectF &r, double radius, bool roundLeft)
{
    QPainterPath path;
    // An arm narrower than the radius gets a tighter curve instead of one that reaches past its
    // flat end. The path is not closed, so stroking it leaves the side facing the centromere open.
    const double rr = std::min(radius, r.width());
    if (roundLeft) {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left() + rr, r.top());
        path.arcTo(QRectF(r.left(), r.top(), 2 * rr, r.height()), 90, 180);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - rr, r.top());
        path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, r.height()), 90, -180);
        path.lineTo(r.left(), r.bottom());
    }
    return path;
}

// Paints from back to front: bands, outline, viewed range, centromere, label. Without a known
// length or a rectangle nothing is drawn, and without a viewed range it stops after the outline,
// label included. Pen, brush and font stay changed on return.
void drawChromosome(QPainter &p, const MultiRegionViewModel &vm, const RegionSpec &region, const QString &prefix,
                    const QRectF &rect, double labelX, const QPalette &palette)
{
    const std::optional<qint64> length = lengthOf(vm.chromSizes(), region.chrom);
    if (!(rect.width() > 0) || !length)
        return;
    const double L = double(*length);
    const double r = rect.height() / 2;
    auto x = [&](qint64 bp) { return rect.left() + rect.width() * double(bp) / L; };
    QPainterPath outline;
    outline.addRoundedRect(rect, r, r);
    const QList<Cytoband> bands = vm.allCytobands().value(region.chrom);

    // The clip keeps the square band ends inside the rounded outline. It is dropped again before
    // the outline is stroked, since it would cut away the outer half of the pen.
    p.save();
    p.setClipPath(outline);
    p.fillPath(outline, palette.color(QPalette::Window));
    for (const Cytoband &b : bands) {
        const double x0 = x(b.start);
        const double x1 = x(b.end);
        if (!(x1 > x0))
            continue;
        if (b.stain == u"acen") {
            p.fillRect(QRectF(x0, rect.top() + 2, x1 - x0, rect.height() - 4), withAlpha(QColor(0xFF, 0x95, 0x00), 0.85));
            continue;
        }
        static const QHash<QString, double> shades{{"gpos25", 0.25}, {"gpos50", 0.5}, {"gpos75", 0.75},
                                                   {"gpos100", 1.0}, {"gvar", 0.8},   {"stalk", 0.55}};
        // Stains outside the table paint nothing and leave the window colour showing.
        if (const auto it = shades.constFind(b.stain); it != shades.cend())
            p.fillRect(QRectF(x0, rect.top(), x1 - x0, rect.height()), withAlpha(QColor(0x8E, 0x8E, 0x93), *it));
    }
    p.restore();

    // Both ends are needed here, not just the middle from centromerePosition(), because the
    // outline is broken between them.
    std::optional<qint64> c0, c1;
    for (const Cytoband &b : bands) {
        if (b.stain != u"acen")
            continue;
        c0 = c0 ? std::min(*c0, b.start) : b.start;
        c1 = c1 ? std::max(*c1, b.end) : b.end;
    }
    const bool hasCentromere = c0 && *c0 < *c1;
    p.setPen(QPen(withAlpha(QColor(0x8E, 0x8E, 0x93), 0.75), 1.5));
    p.setBrush(Qt::NoBrush);
    if (hasCentromere) {
        const QRectF pArm(rect.left(), rect.top(), x(*c0) - rect.left(), rect.height());
        const QRectF qArm(x(*c1), rect.top(), rect.right() - x(*c1), rect.height());
        // A centromere touching an end of the chromosome leaves no arm on that side.
        if (pArm.width() > 0)
            p.drawPath(armPath(pArm, r, true));
        if (qArm.width() > 0)
            p.drawPath(armPath(qArm, r, false));
    } else {
        p.drawPath(outline);
    }

    const QColor k = region.reversed ? ui::Color::accentOrange() : ui::Color::brandNavy.resolved(palette);
    const auto range = viewedRange(rect, region, *length);
    if (!range)
        return;
    QPainterPath viewed;
    viewed.addRoundedRect(QRectF(range->first, rect.top(), range->second - range->first, rect.height()), r, r);
    p.save();
    p.setClipPath(outline);
    p.fillPath(viewed, withAlpha(k, 0.45));
    p.restore();
    p.setPen(QPen(k, 1.5));
    p.drawPath(viewed);

    if (hasCentromere) {
        p.setPen(QPen(k, 1.2));
        p.setBrush(Qt::white);
        // This is the same midpoint that centromerePosition() returns, so the circles of two
        // aligned cartoons share one x.
        p.drawEllipse(QPointF(x((*c0 + *c1) / 2), rect.center().y()), 4, 4);
        p.setBrush(Qt::NoBrush);
    }
    const QFont prefixFont = monospaced(QFont::Normal);
    const QFont chromFont = monospaced(QFont::Medium);
    const QString prefixText = prefix + QLatin1Char(' ');
    const double prefixWidth = QFontMetricsF(prefixFont).horizontalAdvance(prefixText);
    // Centres the text on the cartoon: with an ascent of 9 and a descent of 3 the baseline falls 3
    // px below the middle.
    const double baseline = rect.center().y() + (QFontMetricsF(chromFont).ascent() - QFontMetricsF(chromFont).descent()) / 2;
    p.setFont(prefixFont);
    p.setPen(withAlpha(k, 0.75));
    p.drawText(QPointF(labelX, baseline), prefixText);
    p.setFont(chromFont);
    p.setPen(k);
    p.drawText(QPointF(labelX + prefixWidth, baseline), region.chrom);
}

} // namespace

ChromosomeMiniMapView::ChromosomeMiniMapView(MultiRegionViewModel *viewModel, QWidget *parent, Config config)
    : QWidget(parent), m_viewModel(viewModel), m_config(config)
{
    setObjectName(QStringLiteral("chromosomeMiniMapView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Runs before the null check so that a widget without a view model still gets a size, that of
    // single mode.
    refresh();
    if (!viewModel)
        return;
    using VM = MultiRegionViewModel;
    for (auto signal : {&VM::viewModeChanged, &VM::poiRegionAFracChanged, &VM::poiRegionBFracChanged})
        connect(viewModel, signal, this, &ChromosomeMiniMapView::refresh);
    PanState *pan = viewModel->panState();
    for (auto signal : {&PanState::regionAChanged, &PanState::regionBChanged, &PanState::guidePositionsChanged})
        connect(pan, signal, this, &ChromosomeMiniMapView::refresh);
}

void ChromosomeMiniMapView::refresh()
{
    const bool single = !m_viewModel || m_viewModel->viewMode() == ViewMode::single;
    setFixedSize(int(m_config.panelWidth), int(std::ceil(miniMapHeight(single, m_config))));
    update();
}

std::pair<QRectF, QRectF> ChromosomeMiniMapView::cartoonRects() const
{
    MultiRegionViewModel *vm = m_viewModel;
    if (!vm)
        return {};
    const double reference = referenceLength(vm->chromSizes());
    const RegionSpec &a = vm->regionA();
    const std::optional<qint64> lengthA = lengthOf(vm->chromSizes(), a.chrom);
    const double yA = m_config.overrun;
    if (vm->viewMode() == ViewMode::single)
        return {cartoonRect(lengthA, reference, yA, m_config), QRectF()};
    const RegionSpec &b = vm->regionB();
    const std::optional<qint64> lengthB = lengthOf(vm->chromSizes(), b.chrom);
    // B starts at 11 + 2 + 10 = 23 with the defaults, which leaves the overrun free below it: 23 +
    // 11 + 2 = 36, the height that refresh() sets.
    const double yB = m_config.cartoonH + m_config.overrun + m_config.rowGap;
    const auto cA = centromerePosition(vm->allCytobands().value(a.chrom));
    const auto cB = centromerePosition(vm->allCytobands().value(b.chrom));
    // Alignment needs both centromeres and both lengths. Otherwise each cartoon is right-aligned
    // on its own, and one with an unknown length comes back empty.
    if (cA && cB && lengthA && lengthB)
        if (auto aligned = centromereAlignedRects(*cA, *lengthA, *cB, *lengthB, reference, yA, yB, m_config))
            return *aligned;
    return {cartoonRect(lengthA, reference, yA, m_config), cartoonRect(lengthB, reference, yB, m_config)};
}

double ChromosomeMiniMapView::labelX() const
{
    const auto [a, b] = cartoonRects();
    double left = a.left();
    if (m_viewModel && m_viewModel->viewMode() == ViewMode::multi)
        left = std::min(a.left(), b.left());
    return std::max(left - m_config.labelReservedW - m_config.labelChromGap, 2.0);
}

void ChromosomeMiniMapView::paintEvent(QPaintEvent *)
{
    MultiRegionViewModel *vm = m_viewModel;
    if (!vm)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool single = vm->viewMode() == ViewMode::single;
    const double height = miniMapHeight(single, m_config);
    const auto [rectA, rectB] = cartoonRects();
    const double x = labelX();
    const RegionSpec &a = vm->regionA();
    const RegionSpec &b = vm->regionB();
    drawChromosome(p, *vm, a, QStringLiteral("A:"), rectA, x, palette());
    if (!single)
        drawChromosome(p, *vm, b, QStringLiteral("B:"), rectB, x, palette());

    auto tick = [&](const std::optional<double> &frac, const RegionSpec &region, const QRectF &rect, double y0,
                    double y1) {
        const std::optional<qint64> length = lengthOf(vm->chromSizes(), region.chrom);
        if (!frac || !(rect.width() > 0) || !length)
            return;
        const qint64 span = region.endBp - region.startBp;
        // The fraction runs in the displayed direction: 0.25 of a region from 10 to 20 Mb is 12.5
        // Mb, or 17.5 Mb when it is reversed.
        const qint64 bp = region.reversed ? region.endBp - qint64(*frac * double(span))
                                          : region.startBp + qint64(*frac * double(span));
        const double tx = rect.left() + rect.width() * double(bp) / double(*length);
        p.setPen(QPen(ui::Color::accentOrange(), 1.5));
        p.drawLine(QPointF(tx, y0), QPointF(tx, y1));
    };
    if (single) {
        tick(vm->poiRegionAFrac(), a, rectA, 0, height);
        return;
    }
    // Each tick passes its own cartoon by no more than the overrun on the inner side, which keeps
    // the middle of the gap for the connector.
    tick(vm->poiRegionAFrac(), a, rectA, 0, rectA.bottom() + m_config.overrun);
    tick(vm->poiRegionBFrac(), b, rectB, rectB.top() - m_config.overrun, height);

    const std::optional<qint64> lengthA = lengthOf(vm->chromSizes(), a.chrom);
    const std::optional<qint64> lengthB = lengthOf(vm->chromSizes(), b.chrom);
    if (!lengthA || !lengthB || !(rectA.width() > 0) || !(rectB.width() > 0))
        return;
    const auto [xA, xB] = bridgeXs(rectA, rectB, a, b, *lengthA, *lengthB, vm->panState()->guidePositions(),
                                   padFractions(false, a, b));
    // The connector is a step: down from A to the middle of the gap, across, and down to B. It
    // becomes one straight line when xA equals xB.
    const double mid = rectA.bottom() + m_config.rowGap / 2;
    QPainterPath bridge;
    bridge.moveTo(xA, rectA.bottom());
    bridge.lineTo(xA, mid);
    bridge.lineTo(xB, mid);
    bridge.lineTo(xB, rectB.top());
    p.setPen(QPen(ui::Color::brandNavy.resolved(this), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bridge);
}
