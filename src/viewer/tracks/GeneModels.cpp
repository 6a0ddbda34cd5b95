// The gene section of the cytoband track: packing, emphasis, models, labels
// and the label rectangles that taps hit.

#include "viewer/tracks/CytobandRegionTrack.h"
#include "viewer/tracks/TrackPaint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tracks {

namespace {

// At this span and above, gene labels use a font one pixel smaller. The packing, the drawing and
// the hit rectangles all switch here and have to agree.
constexpr qint64 fontSwitchSpan = 5'000'000;
// Below this span an emphasised gene also gets its intron marks and exon numbers.
constexpr qint64 detailSpan = 500'000;
// Gene labels keep this far inside their region's ends, so that labels of two
// regions never run together at the join.
constexpr double labelInset = 3;
// How far a cancer-relevant gene's dot reaches right of its label.
constexpr double dotReach = 8;

// The gene rows of a strip: where each row's centre line lies.
struct GeneRows {
    double rowH = 0;
    double geneTop = 0;
    double y(int row) const { return geneTop + (row + 0.5) * rowH; }
};

// A row is always a third of the available height, and one or two rows are centred as a group.
// With bandH 100, avail is 90 and rowH 30: a single row starts 30 below top + 17, two rows start
// 15 below it. An empty list counts as one row. Drawing and hit rectangles both take their rows
// from here.
GeneRows geneRows(const CytobandLayout &lay, const std::vector<PlacedTranscript> &placed)
{
    int maxRow = 0;
    for (const PlacedTranscript &pt : placed)
        maxRow = std::max(maxRow, pt.row);
    const int rowCount = placed.empty() ? 1 : 1 + maxRow;
    const double avail = lay.bandH - 10;
    GeneRows rows;
    rows.rowH = avail / 3;
    rows.geneTop = lay.top + 17 + (avail - rowCount * rows.rowH) / 2;
    return rows;
}

// The look of a gene at a given emphasis, as drawGenes uses it: lw and b are the backbone's width
// and opacity without exons, m and a the same with exons, s0 scales the block heights and g lifts
// the label.
struct GeneStyle {
    double lw, a, b, m, s0, g;
};

// Piecewise linear and without a jump at 0 or 1, so a gene changes smoothly as the guide moves.
// The last piece is complete at 1.25, the peak of geneEmphasis: there k = 4 * 0.25 = 1, which
// gives a width of 3.375, a block scale of 1.75 and a lift of 4.
GeneStyle styleFor(double e)
{
    if (e <= 0)
        return {1.5, 0.5, 0.75, 1.0, 1.0, 1.0};
    if (e <= 1)
        return {1.5 + 1.5 * e, 0.5 + 0.4 * e, 0.75 + 0.25 * e, 1 + e, 1 + 0.25 * e, 1 + e};
    const double k = std::min(4 * (e - 1), 1.0);
    return {3 + 0.375 * k, 0.9 + 0.1 * k, 1.0, 2 + 0.25 * k, 1.25 + 0.5 * k, 2 + 2 * k};
}

bool pointsRight(const GenomicTranscript &t, bool reversedRegion)
{
    // Any strand other than "+" is treated as minus. The direction is the one on screen, so a
    // reversed region flips it; drawGenes picks navy or orange by it.
    const bool plus = t.strand == u"+";
    return reversedRegion ? !plus : plus;
}

// A label drawn with its bottom centre at the anchor, scaled about it; a
// cancer-relevant gene gets its dot after the label.
void drawGeneLabelLayer(QPainter &p, const QString &text, const QFont &font, const QColor &color, QPointF anchor,
                        double scale, bool cancerRelevant, const TrackColors &colors)
{
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    const double h = fm.height();
    p.save();
    if (scale != 1) {
        p.translate(anchor);
        p.scale(scale, scale);
        p.translate(-anchor);
    }
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(anchor.x() - w / 2 - 1, anchor.y() - h, w + 2, h), Qt::AlignCenter | Qt::TextSingleLine,
               text);
    if (cancerRelevant) {
        // Ends 7 right of the text, 7.5 with half the pen, which stays within dotReach at scale 1.
        const QRectF dot(anchor.x() + w / 2 + 2, anchor.y() - h, 5, 5);
        p.setPen(QPen(colors.purple, 1));
        p.setBrush(colors.lavender);
        p.drawEllipse(dot);
    }
    p.restore();
}

void drawIntronMarks(QPainter &p, const std::vector<IntronMark> &marks, double y, const QColor &color,
                     const QColor &background)
{
    // The height of the strip wiped along the backbone before dashes or a double line go in.
    // Detailed genes have a backbone 0.75 wide, so it is covered completely, but it must already
    // have been painted.
    constexpr double clearH = 1.5;
    QPen pen(color, 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QPen dashed = pen;
    // Dashes and gaps of 2 points, in units of the pen width.
    dashed.setDashPattern({2 / 0.75, 2 / 0.75});
    dashed.setDashOffset(0);
    for (const IntronMark &m : marks) {
        const QRectF clearing(m.left, y - clearH / 2, m.right - m.left, clearH);
        switch (m.style) {
        case IntronMark::Style::dashed:
            p.fillRect(clearing, background);
            p.setPen(dashed);
            p.drawLine(QPointF(m.left, y), QPointF(m.right, y));
            break;
        case IntronMark::Style::single:
            break; // the backbone alone
        case IntronMark::Style::double_:
            p.fillRect(clearing, background);
            p.setPen(pen);
            p.drawLine(QPointF(m.left, y - 1), QPointF(m.right, y - 1));
            p.drawLine(QPointF(m.left, y + 1), QPointF(m.right, y + 1));
            break;
        // Nothing is wiped here: the backbone remains as the middle one of the three lines.
        case IntronMark::Style::triple:
            p.setPen(pen);
            p.drawLine(QPointF(m.left, y - 2), QPointF(m.right, y - 2));
            p.drawLine(QPointF(m.left, y + 2), QPointF(m.right, y + 2));
            break;
        }
    }
}

} // namespace

qint64 CytobandRegionTrack::zoneBp() const
{
    // Truncates to whole bases, so a very small span can give 0; geneEmphasis then returns 0.
    return qint64(double(span()) * highlightZoneFrac);
}

QSet<QString> CytobandRegionTrack::highlightedTranscriptIds(const std::vector<qint64> &guides) const
{
    QSet<QString> ids;
    if (guides.empty())
        return ids;
    const qint64 zone = zoneBp();
    // A transcript counts when it meets the zone on either side of a guide, ends included: with a
    // zone of 1,000 and a guide at 50,000, one that starts at 51,000 is still in. One matching
    // guide is enough.
    for (const GenomicTranscript &t : m_coding)
        for (qint64 g : guides)
            if (std::max(g - zone, t.start) <= std::min(g + zone, t.end)) {
                ids.insert(t.transcriptId);
                break;
            }
    return ids;
}

// Greedy first fit into at most three rows, in order of start. A gene that finds no row is missing
// from the result, so it is neither drawn nor tappable. The result keeps the start order, which
// drawGenes relies on, and points into m_coding, so it must not outlive a change of that list.
std::vector<PlacedTranscript> CytobandRegionTrack::packGeneRows(double width) const
{
    std::vector<const GenomicTranscript *> order;
    order.reserve(m_coding.size());
    for (const GenomicTranscript &t : m_coding)
        order.push_back(&t);
    std::stable_sort(order.begin(), order.end(),
                     [](const GenomicTranscript *a, const GenomicTranscript *b) { return a->start < b->start; });
    const qint64 s = span();
    const double bpPerPx = width > 0 && s > 0 ? double(s) / width : 0;
    // The width of one label character in bases: 0.6 of the plain font's 9 or 8 pixels. With
    // 1,000,000 bases on 1,000 px a character takes 5,400, and a name of four letters reaches
    // 10,800 to either side of the middle.
    const double charBp = bpPerPx * (s < fontSwitchSpan ? 5.4 : 4.8);
    std::vector<qint64> rowEnds;
    std::vector<PlacedTranscript> placed;
    placed.reserve(order.size());
    for (const GenomicTranscript *t : order) {
        const qint64 mid = (t->start + t->end) / 2;
        const auto half = qint64(double(t->geneName.size()) * charBp * 0.5);
        // A gene occupies its own extent or its centred label, whichever reaches further on each
        // side, so a short gene with a long name still keeps its neighbours off.
        const qint64 occStart = std::min(t->start, mid - half);
        const qint64 occEnd = std::max(t->end, mid + half);
        int row = -1;
        // The lowest row that is free again wins; starting exactly where the previous occupant
        // ended is allowed.
        for (int r = 0; r < int(rowEnds.size()); ++r)
            if (occStart >= rowEnds[r]) {
                row = r;
                break;
            }
        if (row < 0) {
            if (rowEnds.size() >= 3)
                continue; // no room: not drawn
            rowEnds.push_back(occEnd);
            row = int(rowEnds.size()) - 1;
        } else {
            rowEnds[row] = occEnd;
        }
        placed.push_back({t, row});
    }
    return placed;
}

// A bell curve over the distance to the nearest guide: 1.25 with a guide inside the gene, 0.625 at
// half the zone and 1.25 / 16, about 0.08, at the zone's edge. Transcripts outside the highlighted
// set get 0. Callers treat a value above 0.5 as emphasised.
double CytobandRegionTrack::geneEmphasis(const GenomicTranscript &t, const std::vector<qint64> &guides,
                                         const QSet<QString> &highlighted) const
{
    const qint64 zone = zoneBp();
    if (zone <= 0 || !highlighted.contains(t.transcriptId))
        return 0;
    double dmin = double(zone);
    bool first = true;
    for (qint64 g : guides) {
        // Zero inside the gene, otherwise the distance to the nearer end.
        const double d = t.start <= g && g <= t.end ? 0.0 : double(std::min(std::llabs(g - t.start), std::llabs(g - t.end)));
        dmin = first ? d : std::min(dmin, d);
        first = false;
    }
    const double halfZone = double(zone) / 2;
    return 1.25 * std::exp(-std::numbers::ln2 * dmin * dmin / (halfZone * halfZone));
}

// Packs the genes, paints the emphasised labels, then collects the models and plain labels and
// paints those in layers: backbones, blocks, intron marks with exon numbers, plain labels. The
// intron marks wipe parts of the backbone, so they cannot come before it.
void CytobandRegionTrack::drawGenes(QPainter &p, double w, const CytobandLayout &lay, const TrackColors &colors,
                                    const std::vector<qint64> &guides) const
{
    // Genes stay invisible until the layout's t passes 0.5, then fade in: 0.75 gives 0.5 and 1
    // gives 1. computeGeneHitRects uses the same formula, so taps start to work when genes start
    // to show.
    const double geneFade = std::max(0.0, 2 * (lay.t - 0.5));
    if (geneFade <= 0)
        return;
    const double avail = lay.bandH - 10;
    if (!(avail > 8) || m_coding.empty())
        return;
    const std::vector<PlacedTranscript> placed = packGeneRows(w);
    const GeneRows rows = geneRows(lay, placed);
    const qint64 s = span();
    const bool wide = s >= fontSwitchSpan;
    const QFont boldFont = monoFont(wide ? 9 : 10, true);
    const QFont plainFont = monoFont(wide ? 8 : 9);
    const QFont exonFont = monoFont(7);
    const QFontMetricsF boldFm(boldFont), plainFm(plainFont), exonFm(exonFont);
    const QSet<QString> highlighted = highlightedTranscriptIds(guides);

    std::vector<double> emphasis(placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        emphasis[i] = geneEmphasis(*placed[i].transcript, guides, highlighted);
    // A reversed region swaps the two x values, hence the sorting; the code below can count on lo
    // <= hi.
    auto screenInterval = [&](const GenomicTranscript &t) {
        const double x0 = xPosition(t.start, w), x1 = xPosition(t.end, w);
        return std::pair{std::min(x0, x1), std::max(x0, x1)};
    };
    const double dataLeft = mapping().dataOffset(w), dataRight = mapping().dataEnd(w);
    auto pressScale = [&](const GenomicTranscript &t) {
        return pressedGeneName && *pressedGeneName == t.geneName ? 0.85 : 1.0;
    };

    // First pass: emphasised labels, which plain labels keep clear of.
    std::vector<std::vector<std::pair<double, double>>> taken(3);
    for (size_t i = 0; i < placed.size(); ++i) {
        const GenomicTranscript &t = *placed[i].transcript;
        const int row = placed[i].row;
        // The second pass labels genes at 0.5 or less, so no gene is labelled twice.
        if (row >= 3 || !(emphasis[i] > 0.5))
            continue;
        const auto [lo, hi] = screenInterval(t);
        if (!(hi > dataLeft && lo < dataRight))
            continue;
        const double tw = boldFm.horizontalAdvance(t.geneName);
        // Centred on the part of the gene inside the data range, so a long gene that runs off the
        // side keeps its label in view. The right side allows for the dot. Without a result the
        // label is dropped.
        const std::optional<double> centre =
            labelCentreWithin((std::max(lo, dataLeft) + std::min(hi, dataRight)) / 2, tw / 2,
                              tw / 2 + (t.cancerRelevant.value_or(false) ? dotReach : 0), dataLeft, dataRight, labelInset);
        if (!centre)
            continue;
        const double cx = *centre;
        const GeneStyle st = styleFor(emphasis[i]);
        const QColor color = withAlpha(pointsRight(t, region.reversed) ? colors.navy : colors.orange, geneFade);
        // The label's bottom sits 4 + g above the row's centre line, which comes to 5 at rest and
        // 8 at full emphasis.
        drawGeneLabelLayer(p, t.geneName, boldFont, color, QPointF(cx, rows.y(row) - 4 - st.g), pressScale(t),
                           t.cancerRelevant.value_or(false), colors);
        taken[row].push_back({cx - tw / 2, cx + tw / 2});
    }

    // Second pass: models and plain labels, left to right on screen. Models
    // of one colour and width are gathered into one path each (genes of a
    // row never overlap, so the picture is the same), then the details and
    // the plain labels go over them.
    std::vector<size_t> order(placed.size());
    // The genes are packed by ascending start, which runs right to left in a reversed region.
    // Walking backwards restores the screen order that the lastRight test depends on.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = region.reversed ? order.size() - 1 - i : i;
    struct Stroke {
        QRgb color;
        double width;
        QPainterPath path;
    };
    std::vector<Stroke> backbones;
    std::vector<std::pair<QRgb, QVector<QRectF>>> blocks;
    // The reference holds until the next call, which may grow the vector and move its elements;
    // finish with it before asking for another. The same goes for blocksFor.
    auto strokeFor = [&](const QColor &c, double width) -> QPainterPath & {
        for (Stroke &s : backbones)
            if (s.color == c.rgba() && s.width == width)
                return s.path;
        backbones.push_back({c.rgba(), width, {}});
        return backbones.back().path;
    };
    auto blocksFor = [&](const QColor &c) -> QVector<QRectF> & {
        for (auto &[color, rects] : blocks)
            if (color == c.rgba())
                return rects;
        blocks.push_back({c.rgba(), {}});
        return blocks.back().second;
    };
    struct Detail {
        const GenomicTranscript *t;
        double y, sc;
        QColor text, line;
    };
    // Kept back until the backbones and blocks are painted, since the marks and numbers go on top
    // of them.
    std::vector<Detail> details;
    struct Label {
        const GenomicTranscript *t;
        QPointF anchor;
        double scale;
        QColor color;
    };
    std::vector<Label> labels;
    std::vector<std::optional<double>> lastRight(3);
    for (size_t i : order) {
        const GenomicTranscript &t = *placed[i].transcript;
        const int row = placed[i].row;
        if (row > 2)
            continue;
        const auto [lo, hi] = screenInterval(t);
        if (!(hi > dataLeft && lo < dataRight))
            continue;
        const double e = emphasis[i];
        const GeneStyle st = styleFor(e);
        const double sc = st.s0 * pressScale(t);
        const double y = rows.y(row);
        const double cl = std::max(lo, dataLeft), ch = std::min(hi, dataRight), visW = ch - cl;
        // Under 4 px of visible width the exons are left out and the backbone alone stands for the
        // gene.
        const bool drawExons = visW >= 4 && !skipExons;
        const bool detailed = drawExons && s < detailSpan && e > 0.5;
        const QColor base = pointsRight(t, region.reversed) ? colors.navy : colors.orange;
        const QColor geneColor = withAlpha(base, geneFade);

        // Beside exons the backbone is fainter and thinner: at rest 0.5 opacity and width 1,
        // against 0.75 and 1.5 without them. A detailed gene uses 0.75, the pen width of its
        // intron marks.
        const QColor backbone = withAlpha(base, (drawExons ? st.a : st.b) * geneFade);
        const double backboneWidth = drawExons ? (detailed ? 0.75 : st.m) : st.lw;
        if (visW >= 1) {
            QPainterPath &path = strokeFor(backbone, backboneWidth);
            path.moveTo(cl, y);
            path.lineTo(ch, y);
        } else {
            // A line shorter than a pixel would all but vanish, so the gene becomes an upright
            // tick 1 px wide and 8 * sc tall.
            blocksFor(backbone).append(QRectF(cl, y - 4 * sc, 1, 8 * sc));
        }
        if (drawExons) {
            // Coding and non-coding parts share one colour and so one list, passed for both; their
            // heights of 8 and 5 tell them apart.
            QVector<QRectF> &rects = blocksFor(geneColor);
            for (const std::vector<qint64> &exon : t.exons)
                if (exon.size() == 2)
                    addExonRects(exon[0], exon[1], t, w, y, 5 * sc, 8 * sc, rects, rects);
        }
        if (detailed)
            details.push_back({&t, y, sc, geneColor, withAlpha(base, st.a * geneFade)});

        if (e <= 0.5) {
            const double tw = plainFm.horizontalAdvance(t.geneName);
            const std::optional<double> centre =
                labelCentreWithin((cl + ch) / 2, tw / 2, tw / 2 + (t.cancerRelevant.value_or(false) ? dotReach : 0),
                                  dataLeft, dataRight, labelInset);
            if (!centre)
                continue;
            const double cx = *centre, left = cx - tw / 2, right = cx + tw / 2;
            // A plain label gives way when it comes within 2 px of an emphasised one in its row.
            const bool blocked = std::any_of(taken[row].begin(), taken[row].end(), [&](const auto &iv) {
                return right > iv.first - 2 && iv.second + 2 > left;
            });
            // Labels also keep more than 2 px from the last plain one: if that ended at 100, the
            // next must start beyond 102. A skipped label does not move lastRight, so the one
            // after it may still fit.
            if (blocked || (lastRight[row] && !(left > *lastRight[row] + 2)))
                continue;
            labels.push_back({&t, QPointF(cx, y - 4 - st.g), pressScale(t), geneColor});
            lastRight[row] = right;
        }
    }

    p.setBrush(Qt::NoBrush);
    for (const Stroke &b : backbones) {
        p.setPen(QPen(QColor::fromRgba(b.color), b.width, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(b.path);
    }
    // Many small paths rasterise slowly; rectangles go straight through.
    p.setPen(Qt::NoPen);
    for (const auto &[color, rects] : blocks) {
        p.setBrush(QColor::fromRgba(color));
        p.drawRects(rects);
    }
    p.setBrush(Qt::NoBrush);

    for (const Detail &d : details) {
        drawIntronMarks(p, intronMarks(*d.t, w), d.y, d.line, colors.background);
        p.setFont(exonFont);
        p.setPen(d.text);
        std::optional<double> lastEdge;
        // Numbers arrive sorted by x and are thinned from the left: one that starts within 2 px of
        // the last drawn number is skipped.
        for (const ExonLabel &n : exonLabels(*d.t, w)) {
            const double tw = exonFm.horizontalAdvance(n.text);
            const double left = n.mid - tw / 2;
            if (lastEdge && !(left > *lastEdge + 2))
                continue;
            // The blocks reach 4 * sc below the centre line; the number starts 2 px under that.
            p.drawText(QRectF(left - 1, d.y + 4 * d.sc + 2, tw + 2, exonFm.height()),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, n.text);
            lastEdge = n.mid + tw / 2;
        }
    }
    for (const Label &l : labels)
        drawGeneLabelLayer(p, l.t->geneName, plainFont, l.color, l.anchor, l.scale,
                           l.t->cancerRelevant.value_or(false), colors);
}

// Splits an exon into a low block before the coding range, a tall one inside it and a low one
// after it, working in screen x so that a reversed region needs no extra case. With x equal to the
// position, an exon from 100 to 200 and a coding range from 150 to 400 give a low block 100 to 150
// and a tall one 150 to 200.
void CytobandRegionTrack::addExonRects(qint64 es, qint64 ee, const GenomicTranscript &t, double w, double y,
                                       double hU, double hC, QVector<QRectF> &utr, QVector<QRectF> &cds) const
{
    const double x0 = xPosition(es, w), x1 = xPosition(ee, w);
    const double lo = std::min(x0, x1), hi = std::max(x0, x1);
    if (hi <= 0 || lo >= w || hi <= lo)
        return;
    auto block = [&](QVector<QRectF> &rects, double a, double b, double height) {
        // Parts that do not exist come out with their ends crossed and drop out here. For an exon
        // 100 to 200 before a coding range that starts at 300, the tall block would run from 300
        // to 200.
        if (!(b > a))
            return;
        rects.append(QRectF(a, y - height / 2, std::max(1.0, b - a), height));
    };
    // An empty coding range means a non-coding transcript, drawn at the low height throughout.
    if (t.cdsStart == t.cdsEnd) {
        block(utr, std::max(lo, 0.0), std::min(hi, w), hU);
        return;
    }
    const double c0 = xPosition(t.cdsStart, w), c1 = xPosition(t.cdsEnd, w);
    const double cLo = std::min(c0, c1), cHi = std::max(c0, c1);
    if (cLo > lo)
        block(utr, std::max(lo, 0.0), std::min({cLo, hi, w}), hU);
    block(cds, std::max({lo, cLo, 0.0}), std::min({hi, cHi, w}), hC);
    if (hi > cHi)
        block(utr, std::max({lo, cHi, 0.0}), std::min(hi, w), hU);
}

std::vector<ExonLabel> CytobandRegionTrack::exonLabels(const GenomicTranscript &t, double w) const
{
    std::vector<ExonLabel> labels;
    const bool minus = t.strand == u"-";
    const int count = int(t.exons.size());
    for (int k = 0; k < count; ++k) {
        const auto &exon = t.exons[size_t(k)];
        if (exon.size() != 2)
            continue;
        const double x0 = xPosition(exon[0], w), x1 = xPosition(exon[1], w);
        if (!(std::max(x0, x1) > 0 && std::min(x0, x1) < w))
            continue;
        // On the minus strand the numbers run backwards: of three exons the first in the list is
        // 3. Skipped exons still count, so the remaining numbers do not shift.
        labels.push_back({(x0 + x1) / 2, QString::number(minus ? count - k : k + 1)});
    }
    // In a reversed region x falls along the list, while drawGenes thins the numbers from left to
    // right.
    std::stable_sort(labels.begin(), labels.end(), [](const ExonLabel &a, const ExonLabel &b) { return a.mid < b.mid; });
    return labels;
}

std::vector<IntronMark> CytobandRegionTrack::intronMarks(const GenomicTranscript &t, double w) const
{
    std::vector<IntronMark> marks;
    // Needs two exons and a phase entry for each exon; otherwise the introns show the plain
    // backbone.
    if (t.exons.size() < 2 || !t.exonPhases || t.exonPhases->size() != t.exons.size())
        return marks;
    const bool minus = t.strand == u"-";
    const auto &phases = *t.exonPhases;
    for (size_t i = 0; i + 1 < t.exons.size(); ++i) {
        const auto &a = t.exons[i];
        const auto &b = t.exons[i + 1];
        if (a.size() != 2 || b.size() != 2)
            continue;
        const double xa = xPosition(a[1], w), xb = xPosition(b[0], w);
        const double il = std::max(0.0, std::min(xa, xb)), ih = std::min(w, std::max(xa, xb));
        // Introns of at most 1 px on screen get no mark.
        if (!(ih > il + 1))
            continue;
        // Dashed stands for an unknown phase and remains when either neighbouring exon lacks one.
        IntronMark mark{il, ih, IntronMark::Style::dashed};
        if (phases[i] && phases[i + 1]) {
            // The phase of the exon downstream in transcription order.
            const qint64 phase = *(minus ? phases[i] : phases[i + 1]);
            mark.style = phase == 0   ? IntronMark::Style::single
                         : phase == 1 ? IntronMark::Style::double_
                                      : IntronMark::Style::triple;
        }
        marks.push_back(mark);
    }
    return marks;
}

// Repeats the conditions, packing and row positions of drawGenes, so that a tap meets what is on
// screen; a change to one has to be made in the other. No rectangles are returned while the genes
// are still invisible.
std::vector<GeneHitRect> CytobandRegionTrack::computeGeneHitRects(QSizeF size) const
{
    std::vector<GeneHitRect> rects;
    const double w = size.width();
    const CytobandLayout lay = CytobandLayout::forHeight(size.height());
    const double geneFade = std::max(0.0, 2 * (lay.t - 0.5));
    const qint64 s = span();
    if (m_coding.empty() || w <= 0 || s <= 0 || geneFade <= 0 || !(lay.bandH - 10 > 8))
        return rects;
    const std::vector<PlacedTranscript> placed = packGeneRows(w);
    const GeneRows rows = geneRows(lay, placed);
    const double m = s < fontSwitchSpan ? 9 : 8;
    const double dataLeft = mapping().dataOffset(w), dataRight = mapping().dataEnd(w);
    rects.reserve(placed.size());
    for (const PlacedTranscript &pt : placed) {
        const GenomicTranscript &t = *pt.transcript;
        if (pt.row > 2)
            continue;
        const double x0 = xPosition(t.start, w), x1 = xPosition(t.end, w);
        const double lo = std::min(x0, x1), hi = std::max(x0, x1);
        if (!(hi > dataLeft && lo < dataRight))
            continue;
        const double cl = std::max(lo, dataLeft), ch = std::min(hi, dataRight);
        // Half the label's width, estimated from the number of characters instead of font metrics:
        // four letters at 9 give 21.6 + 4 = 25.6, so 12.8, or 16.3 with the 7 added for the dot.
        const double u = (double(t.geneName.size()) * m * 0.6 + 4 + (t.cancerRelevant.value_or(false) ? 7 : 0)) / 2;
        // Where the label is drawn (see drawGenes), or over the model when it is left out.
        const double cx =
            labelCentreWithin((cl + ch) / 2, u, u, dataLeft, dataRight, labelInset).value_or((cl + ch) / 2);
        const double sx = cx - u, vx = cx + u;
        const double y = rows.y(pt.row);
        const double x = y - 6;
        const QRectF labelRect(sx, x - (3 + m), std::max(8.0, vx - sx), 3 + m);
        // The target covers the label and the visible model together, so a tap on either one
        // counts.
        double left = std::min(sx, cl), right = std::max(ch, vx);
        // Widened evenly to at least 8 px: a target 5 wide gains 1.5 on each side.
        if (right - left < 8) {
            const double grow = (8 - (right - left)) / 2;
            left -= grow;
            right += grow;
        }
        // Reaches up to the label's top or the row's upper edge, whichever is higher, and down to
        // the row's lower edge.
        const double top = std::min(x - (3 + m), y - rows.rowH / 2);
        const QRectF hitRect(left, top, right - left, y + rows.rowH / 2 - top);
        rects.push_back({t.geneName, t.transcriptId, hitRect, labelRect});
    }
    return rects;
}

// Searches from the back, so where targets overlap the later gene wins. The result points into
// rects and lasts as long as that vector is left unchanged; it is null when nothing is hit.
const GeneHitRect *CytobandRegionTrack::hitTest(const std::vector<GeneHitRect> &rects, QPointF point)
{
    for (auto it = rects.rbegin(); it != rects.rend(); ++it)
        if (it->hitRect.contains(point))
            return &*it;
    return nullptr;
}

} // namespace tracks
