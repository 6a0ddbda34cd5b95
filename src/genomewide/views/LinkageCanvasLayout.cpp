/*
 * Turns bins into canvas points and pointer positions back into bins. LinkageCanvasLayout::make
 * fixes the sizes from the container width, and the later offsets and the cell width are derived
 * from them. ChromLookup answers which entry has a name or holds a bin, and the SV marks, the hit
 * test and the point-of-interest bin all go through it. Marks are resolved to bins beforehand, so
 * the hit test only compares distances for them.
 */
#include "genomewide/views/LinkageCanvasLayout.h"

#include "genomewide/IdeogramViewModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bins past this count are looked up by scanning instead of a table.
constexpr qint64 maxTableBins = 1 << 20;

// Truncation toward zero that survives any double.
qint64 truncBin(double v)
{
    // std::clamp passes a NaN through, and converting one to an integer is undefined.
    if (std::isnan(v))
        return std::numeric_limits<qint64>::min();
    // Just under 2^63 (about 9.22e18), so the clamped value fits a qint64.
    constexpr double limit = 9.0e18;
    return qint64(std::clamp(v, -limit, limit));
}

} // namespace

ChromLookup::ChromLookup(std::vector<ChromBinInfo> entries) : m_entries(std::move(entries))
{
    qint64 end = 0;
    bool table = true;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const ChromBinInfo &e = m_entries[size_t(i)];
        // QHash::insert would replace the earlier index, and the first entry of a name has to win.
        if (!m_firstByName.contains(e.chrom))
            m_firstByName.insert(e.chrom, i);
        // Each value is bounded before the two are added, so the sum cannot overflow; one entry
        // out of range leaves the whole layout to scanning.
        if (e.startBin < 0 || e.nBins < 0 || e.startBin > maxTableBins || e.nBins > maxTableBins)
            table = false;
        else
            end = std::max(end, e.startBin + e.nBins);
    }
    if (!table || end > maxTableBins)
        return;
    // Bins that no entry covers keep -1, which atBin reports as null.
    m_entryAtBin.assign(size_t(end), -1);
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const ChromBinInfo &e = m_entries[size_t(i)];
        for (qint64 b = e.startBin; b < e.startBin + e.nBins; ++b)
            if (m_entryAtBin[size_t(b)] < 0)
                m_entryAtBin[size_t(b)] = i;
    }
}

const ChromBinInfo *ChromLookup::byName(const QString &name) const
{
    const auto it = m_firstByName.constFind(name);
    return it == m_firstByName.cend() ? nullptr : &m_entries[size_t(*it)];
}

const ChromBinInfo *ChromLookup::atBin(qint64 bin) const
{
    // An empty table means scanning only if there are entries; without any, the size check below
    // returns null.
    if (!m_entryAtBin.empty() || m_entries.empty()) {
        if (bin < 0 || bin >= qint64(m_entryAtBin.size()))
            return nullptr;
        const int i = m_entryAtBin[size_t(bin)];
        return i < 0 ? nullptr : &m_entries[size_t(i)];
    }
    for (const ChromBinInfo &e : m_entries)
        if (e.startBin <= bin && bin - e.startBin < e.nBins)
            return &e;
    return nullptr;
}

LinkageCanvasLayout LinkageCanvasLayout::make(double containerWidth, std::vector<ChromBinInfo> chromBins,
                                              qint64 totalBins, bool hasMatrix)
{
    LinkageCanvasLayout l;
    // A container 800 wide gives a matrix of 800 - 28 = 772 and a triangle 386 high.
    l.matrixW = std::max(containerWidth - 2 * l.sidePad, 200.0);
    l.triH = l.matrixW * 0.5;
    l.chromBins = std::move(chromBins);
    l.totalBins = totalBins;
    l.hasMatrix = hasMatrix;
    return l;
}

double LinkageCanvasLayout::canvasHeight(double containerWidth)
{
    return make(containerWidth, {}, 0, false).height();
}

QPainterPath LinkageCanvasLayout::trianglePath() const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(sidePad, baseY());
    path.lineTo(sidePad + matrixW / 2, baseY() - matrixW / 2);
    path.lineTo(sidePad + matrixW, baseY());
    path.closeSubpath();
    return path;
}

std::vector<ChromBinInfo> fallbackLinkageLayout(const std::map<QString, qint64> &chromSizes)
{
    return IdeogramViewModel::chromBinLayout(chromSizes.empty() ? grch38ChromosomeLengths() : chromSizes,
                                             IdeogramViewModel::targetResolution);
}

LinkageSvMark linkageSvMark(const QUuid &id, const QString &chrom1, qint64 bp1, const QString &chrom2, qint64 bp2,
                            const ChromLookup &matrix, qint64 resolution)
{
    LinkageSvMark m;
    m.id = id;
    if (resolution < 1)
        return m;
    const ChromBinInfo *e1 = matrix.byName(chrom1);
    const ChromBinInfo *e2 = matrix.byName(chrom2);
    if (!e1 || !e2)
        return m;
    const qint64 b1 = e1->startBin + bp1 / resolution;
    const qint64 b2 = e2->startBin + bp2 / resolution;
    // Ordered so that hi - lo is never negative, which puts the mark on or above the base line.
    m.lo = std::min(b1, b2);
    m.hi = std::max(b1, b2);
    m.valid = true;
    return m;
}

LinkageHoverState linkageHoverTarget(QPointF p, const LinkageCanvasLayout &l, const LinkageHitInput &in)
{
    const double px = p.x(), py = p.y();
    const double c = l.cell();
    const double baseY = l.baseY();
    if (in.matrixResolution >= 1 && !in.hideSVs && in.marks) {
        for (const LinkageSvMark &m : *in.marks) {
            if (!m.valid)
                continue;
            // Same mapping as matrixPoint: with cells 2 wide, bins 10 and 30 lie 40 right of the
            // side padding and 20 above the base.
            const double x = l.sidePad + c * double(m.lo + m.hi) / 2;
            const double y = baseY - c * double(m.hi - m.lo) / 2;
            const double dx = px - x, dy = py - y;
            if (dx * dx + dy * dy <= 64)
                return LinkageHoverState::sv(m.id);
        }
    }
    // The divisions by c below rely on this; the negated test also turns away a NaN.
    if (l.totalBins < 1 || !(c > 0) || !in.matrix)
        return {};
    const double stripTop = l.stripTop(), trackTop = l.trackTop();
    if ((stripTop <= py && py <= stripTop + l.chromStripH) || (trackTop <= py && py <= trackTop + l.avgTrackH)) {
        const qint64 b = truncBin((px - l.sidePad) / c);
        if (const ChromBinInfo *e = in.matrix->atBin(b)) {
            const qint64 r = in.matrixResolution >= 1 ? in.matrixResolution : 1;
            // The position is the start of the bin within its chromosome, not the exact base under
            // the pointer. Without a resolution it is the bin offset itself.
            return LinkageHoverState::chrom(e->chrom, std::max<qint64>(0, (b - e->startBin) * r));
        }
        return {};
    }
    if (l.topPad <= py && py <= baseY) {
        const double dx = px - l.sidePad, dy = py - baseY;
        // Inverts matrixPoint: with c = 2, dx = 40 and dy = -20 give i = 10 and j = 30.
        const double i = (dx + dy) / c, j = (dx - dy) / c;
        if (i >= 0 && i <= j && j >= 0 && j < double(l.totalBins)) {
            const ChromBinInfo *a = in.matrix->atBin(truncBin(i));
            const ChromBinInfo *b = in.matrix->atBin(truncBin(j));
            if (a && b)
                return LinkageHoverState::block(a->chrom, b->chrom);
        }
    }
    return {};
}

qint64 linkagePoiBin(const ChromLookup &matrix, qint64 resolution, const QString &chrom, qint64 position)
{
    if (resolution < 1)
        return -1;
    const ChromBinInfo *e = matrix.byName(chrom);
    if (!e)
        return -1;
    const qint64 k = position / resolution;
    // A position past the chromosome's last bin would otherwise land in the next chromosome: with
    // 50 bins of 5 Mb, 250,000,000 gives k = 50 and so -1.
    if (k >= e->nBins)
        return -1;
    return e->startBin + k;
}
