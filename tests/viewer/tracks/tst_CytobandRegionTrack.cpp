// One strip of the cytoband and gene track: its mapping, the chromosome's
// segments and caps, gene packing, emphasis, exon numbers, intron phases, the
// label rectangles, and what the drawing puts where.

#include "TestMain.h"
#include "TrackFixture.h"

#include "viewer/tracks/CytobandRegionTrack.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace tracks;

// Registers the type with Qt's meta-type system, through which addColumn and QFETCH pass the
// optional ends of loadedEndFlags.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

Cytoband band(qint64 start, qint64 end, const QString &name, const QString &stain)
{
    return Cytoband{"chr1", start, end, name, stain};
}

// p-arm 0-30, centromere 30-40 (two acen bands), q-arm 40-100 (in kb).
QList<Cytoband> armBands()
{
    return {band(0, 10'000, "p2", "gneg"),           band(10'000, 30'000, "p1", "gpos50"),
            band(30'000, 35'000, "p11", "acen"),      band(35'000, 40'000, "q11", "acen"),
            band(40'000, 70'000, "q1", "gpos100"),   band(70'000, 100'000, "q2", "gneg")};
}

// Sets only the region and the view width and leaves the other fields at their defaults, so a test
// adds just what it examines. Methods that take a width get their own, often 1000, to make the
// expected positions round.
CytobandRegionTrack trackOf(const RegionSpec &r)
{
    CytobandRegionTrack t;
    t.region = r;
    t.viewWidth = 400;
    return t;
}

// The colours are given by position. The first two are the guide's navy and the POI's orange,
// which guideAndPoiLines tells apart by comparing red with blue: 13 against 81, then 232 against
// 57.
TrackColors testColors()
{
    return {QColor(13, 54, 81), QColor(232, 100, 57), Qt::white, QColor(199, 148, 242), QColor(140, 76, 217)};
}

// Draws on a white image with one pixel per point, so that pixel coordinates can be compared
// directly with layout positions.
QImage paint(const CytobandRegionTrack &t, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    t.draw(p, size, testColors());
    return img;
}

// The comparison is exact: a faint antialiased edge already counts as drawn.
bool isWhite(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y) == QColor(Qt::white);
}

} // namespace

// Most tests fill a plain CytobandRegionTrack and compare what its calculations return, without a
// widget or a view model. The later ones draw it through paint() and read pixels, taking the
// places to look at from the layout, the mapping or the hit rectangles, or from round numbers.
class CytobandRegionTrackTest : public QObject {
    Q_OBJECT

private slots:
    void poiBp()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 1000, 2000));
        QCOMPARE(t.poiBp(), std::optional<qint64>());
        t.poiFrac = 0.25;
        // The fraction is measured from the left of the screen: 1000 + 0.25 × 1000 = 1250.
        // Reversed, the left edge is the region's end, so it becomes 2000 - 250 = 1750.
        QCOMPARE(t.poiBp(), std::optional<qint64>(1250));
        t.region.reversed = true;
        QCOMPARE(t.poiBp(), std::optional<qint64>(1750));
        // Start and end are now equal. An empty region has no position to give, even with the
        // fraction set.
        t.region.endBp = 1000;
        QCOMPARE(t.poiBp(), std::optional<qint64>());
    }

    // The flags tell whether a feature's left and right ends on screen lie within the loaded
    // extent, limits included. Without an extent the region stands in for it: with [1000, 2000], a
    // start at 1000 is inside and an end at 5000 is not.
    void loadedEndFlags_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<std::optional<qint64>>("loStart");
        QTest::addColumn<std::optional<qint64>>("loEnd");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        const std::optional<qint64> none;
        // Region [1000, 2000].
        QTest::newRow("no extent: the region itself") << false << none << none << qint64(1000) << qint64(5000)
                                                      << true << false;
        QTest::newRow("both inside") << false << std::optional<qint64>(0) << std::optional<qint64>(9000)
                                     << qint64(100) << qint64(8000) << true << true;
        QTest::newRow("start outside") << false << std::optional<qint64>(500) << std::optional<qint64>(9000)
                                       << qint64(100) << qint64(8000) << false << true;
        QTest::newRow("ends included") << false << std::optional<qint64>(100) << std::optional<qint64>(8000)
                                       << qint64(100) << qint64(8000) << true << true;
        // In bp, the start 100 lies before the extent's 500 and the end 8000 lies inside.
        // Reversed, the end is on the left, so left is true and right is false.
        QTest::newRow("reversed swaps the screen ends") << true << std::optional<qint64>(500)
                                                        << std::optional<qint64>(9000) << qint64(100)
                                                        << qint64(8000) << true << false;
    }

    void loadedEndFlags()
    {
        QFETCH(bool, reversed);
        QFETCH(std::optional<qint64>, loStart);
        QFETCH(std::optional<qint64>, loEnd);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, left);
        QFETCH(bool, right);
        CytobandRegionTrack t = trackOf(region("chr1", 1000, 2000, reversed));
        t.loadedExtentStartBp = loStart;
        t.loadedExtentEndBp = loEnd;
        QCOMPARE(t.loadedEndFlags(start, end), std::pair(left, right));
    }

    void segments()
    {
        using K = ChromosomeSegment::Kind;
        // Neighbouring bands on the same side of the centromere merge into one segment, and the
        // two acen bands into another. The segments touch, each starting where the one before it
        // ends.
        QCOMPARE(CytobandRegionTrack::chromosomeSegments(armBands()),
                 (std::vector<ChromosomeSegment>{{0, 30'000, K::pArm}, {30'000, 40'000, K::centromere},
                                                 {40'000, 100'000, K::qArm}}));
        // Without "acen": one arm from the first start to the last end.
        QList<Cytoband> plain = {band(5, 10, "a", "gneg"), band(10, 50, "b", "gpos25")};
        // Without a centromere nothing tells p from q, so the kind is the neutral arm.
        QCOMPARE(CytobandRegionTrack::chromosomeSegments(plain),
                 (std::vector<ChromosomeSegment>{{5, 50, K::arm}}));
        // Centromere bands out of order: sorted by start.
        QList<Cytoband> shuffled = {band(0, 10, "p", "gneg"), band(25, 30, "q11", "acen"),
                                    band(10, 25, "p11", "acen"), band(30, 60, "q", "gneg")};
        // Sorting matters because the centromere's ends separate the arms: 10 to 30 must come out
        // although the band at 25 is listed before the one at 10.
        QCOMPARE(CytobandRegionTrack::chromosomeSegments(shuffled),
                 (std::vector<ChromosomeSegment>{{0, 10, K::pArm}, {10, 30, K::centromere}, {30, 60, K::qArm}}));
        QVERIFY(CytobandRegionTrack::chromosomeSegments({}).empty());
    }

    // An arm is rounded at the chromosome's outer end and square where it meets the centromere.
    // The flags are left and right on screen, so reversing the region swaps them. The kind travels
    // as an int, which needs no meta-type of its own.
    void caps_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("capLeft");
        QTest::addColumn<bool>("capRight");
        using K = ChromosomeSegment::Kind;
        // The whole chromosome [0, 100 kb] is loaded.
        QTest::newRow("p-arm forward: square at the centromere") << false << int(K::pArm) << true << false;
        QTest::newRow("q-arm forward") << false << int(K::qArm) << false << true;
        QTest::newRow("p-arm reversed: square end faces left") << true << int(K::pArm) << false << true;
        QTest::newRow("q-arm reversed") << true << int(K::qArm) << true << false;
        QTest::newRow("centromere never capped") << false << int(K::centromere) << false << false;
        QTest::newRow("no acen: both ends") << false << int(K::arm) << true << true;
    }

    void caps()
    {
        QFETCH(bool, reversed);
        QFETCH(int, kind);
        QFETCH(bool, capLeft);
        QFETCH(bool, capRight);
        // No loaded extent is set, so the region stands in for it. It covers the whole chromosome,
        // and both outer ends count as loaded.
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000, reversed));
        const auto segs = CytobandRegionTrack::chromosomeSegments(armBands());
        // The fallback for the "no acen" row: armBands() yields no segment of kind arm, so the
        // loop finds no match and this full-length one stays.
        ChromosomeSegment seg{0, 100'000, ChromosomeSegment::Kind::arm};
        for (const auto &s : segs)
            if (int(s.kind) == kind)
                seg = s;
        QCOMPARE(t.segmentCaps(seg), std::pair(capLeft, capRight));
    }

    // An end outside the loaded extent is square.
    void capsFollowTheLoadedExtent()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 20'000, 60'000));
        const ChromosomeSegment whole{0, 100'000, ChromosomeSegment::Kind::arm};
        // Without an extent the region 20 to 60 kb counts as what is loaded, and both chromosome
        // ends, 0 and 100 kb, are outside it. Extending it to 0 below rounds the left end alone.
        QCOMPARE(t.segmentCaps(whole), std::pair(false, false));
        t.loadedExtentStartBp = 0;
        t.loadedExtentEndBp = 60'000;
        QCOMPARE(t.segmentCaps(whole), std::pair(true, false));
    }

    void capsulePath()
    {
        const QRectF r(10, 10, 100, 20);
        const QPainterPath square = CytobandRegionTrack::capsulePath(r, false, false, 6);
        QCOMPARE(square.boundingRect(), r);
        QVERIFY(square.contains(QPointF(10.5, 10.5)));
        const QPainterPath round = CytobandRegionTrack::capsulePath(r, true, false, 6);
        // Rounding cuts the corners but must not shrink the shape: its outline still touches all
        // four sides.
        QCOMPARE(round.boundingRect(), r);
        // The corner's arc has radius 6 and its centre at (16, 16). The point (10.5, 10.5) is 5.5
        // × √2 ≈ 7.8 away from it, so it falls outside.
        QVERIFY(!round.contains(QPointF(10.5, 10.5)));      // rounded left corner
        QVERIFY(round.contains(QPointF(109.5, 10.5)));      // square right corner
        // The radius never exceeds half the shorter side.
        const QPainterPath thin = CytobandRegionTrack::capsulePath(QRectF(0, 0, 4, 20), true, true, 6);
        // Two radii of 6 would need 12 points of width where there are 4, so the radius is held at
        // 2.
        QCOMPARE(thin.boundingRect(), QRectF(0, 0, 4, 20));
    }

    // In light mode the text is black on a pale band and white on a dark one, and 0.5 already
    // counts as dark. Dark mode swaps the two. A reversed strip differs: in light mode the text is
    // black even at full shade, where a forward strip uses white from 0.5 on.
    void bandLabelColor_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("shade");
        QTest::addColumn<QColor>("color");
        QTest::newRow("light, pale band") << false << false << 0.25 << QColor(Qt::black);
        QTest::newRow("light, dark band") << false << false << 0.5 << QColor(Qt::white);
        QTest::newRow("dark, pale band") << false << true << 0.4 << QColor(Qt::white);
        QTest::newRow("dark, dark band") << false << true << 1.0 << QColor(Qt::black);
        QTest::newRow("reversed light") << true << false << 1.0 << QColor(Qt::black);
        QTest::newRow("reversed dark") << true << true << 0.0 << QColor(Qt::white);
    }

    void bandLabelColor()
    {
        QFETCH(bool, reversed);
        QFETCH(bool, dark);
        QFETCH(double, shade);
        QFETCH(QColor, color);
        CytobandRegionTrack t = trackOf(region("chr1", 0, 10, reversed));
        t.isDarkMode = dark;
        QCOMPARE(t.bandLabelColor(shade), color);
    }

    void onlyCodingTranscripts()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        auto coding = transcript("A", 1000, 5000, "+", 2, 0);
        coding.cdsStart = 2000;
        coding.cdsEnd = 2500; // exactly 500 bp
        // Copies of the first transcript with one property changed, so that nothing but the coding
        // length can decide. At 2499 - 2000 = 499 bp this one just misses the minimum; the third
        // has a length of 0. The trailing underscore avoids the keyword.
        auto short_ = coding;
        short_.geneName = "B";
        short_.cdsEnd = 2499;
        auto nonCoding = coding;
        nonCoding.geneName = "C";
        nonCoding.cdsEnd = nonCoding.cdsStart;
        t.setGenes({coding, short_, nonCoding});
        QCOMPARE(int(t.codingTranscripts().size()), 1);
        QCOMPARE(t.codingTranscripts().front().geneName, QString("A"));
    }

    void packing()
    {
        // 100 kb over 1000 points: 100 bp per point, 540 bp per character.
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        t.setGenes({transcript("AAAA", 10'000, 20'000), transcript("BBBB", 11'000, 21'000),
                    transcript("CCCC", 12'000, 22'000), transcript("DDDD", 13'000, 23'000),
                    transcript("EEEE", 30'000, 40'000)});
        // The labels play no part here: four characters take 2160 bp, far less than the 10 kb
        // genes. The first three overlap and fill rows 0 to 2, and DDDD finds no row free. EEEE
        // starts at 30,000, after AAAA's end at 20,000, and takes row 0 again.
        const auto placed = t.packGeneRows(1000);
        QCOMPARE(int(placed.size()), 4); // the fourth overlapping one is dropped
        QCOMPARE(placed[0].transcript->geneName, QString("AAAA"));
        QCOMPARE(placed[0].row, 0);
        QCOMPARE(placed[1].row, 1);
        QCOMPARE(placed[2].row, 2);
        QCOMPARE(placed[3].transcript->geneName, QString("EEEE"));
        QCOMPARE(placed[3].row, 0);
    }

    // Rows are handed out in order of start, so the order among equal starts decides who gets the
    // upper row. X and Y both start at 10,000 and X is listed first, so X must come first; an
    // unstable sort could swap them. Z, listed first, comes last by its start.
    void packingKeepsListOrderForEqualStarts()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        t.setGenes({transcript("Z", 50'000, 60'000), transcript("X", 10'000, 20'000),
                    transcript("Y", 10'000, 15'000)});
        const auto placed = t.packGeneRows(1000);
        QCOMPARE(placed[0].transcript->geneName, QString("X"));
        QCOMPARE(placed[1].transcript->geneName, QString("Y"));
        QCOMPARE(placed[2].transcript->geneName, QString("Z"));
    }

    // Labels take room: a long name pushes a close neighbour to the next row,
    // and the room per character shrinks from 5 Mb on.
    void packingWithLabelExtents_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<int>("secondRow");
        // 10 characters: 10 × charBp / 2 on each side of the mid.
        // Below 5 Mb (4,999,000 bp over 1000 points): charBp = 4999 × 5.4 = 26,994.6, half = 134,973.
        QTest::newRow("below 5 Mb, crowded") << qint64(4'999'000) << qint64(130'000) << 1;
        QTest::newRow("below 5 Mb, clear") << qint64(4'999'000) << qint64(140'000) << 0;
        // At 5 Mb: charBp = 5000 × 4.8 = 24,000, half = 120,000.
        QTest::newRow("5 Mb, clear") << qint64(5'000'000) << qint64(125'000) << 0;
        // The 125,000 of the row above would still collide with the 134,973 reach that applies
        // below 5 Mb. That it is clear here shows that the narrower character already holds at
        // exactly 5 Mb.
        QTest::newRow("5 Mb, crowded") << qint64(5'000'000) << qint64(115'000) << 1;
    }

    void packingWithLabelExtents()
    {
        QFETCH(qint64, span);
        QFETCH(qint64, gap);
        QFETCH(int, secondRow);
        CytobandRegionTrack t = trackOf(region("chr1", 0, span));
        // A's label reaches `half` beyond its mid (1,000,500); B has no label
        // and starts `gap` after that mid.
        t.setGenes({transcript("ABCDEFGHIJ", 1'000'000, 1'001'000, "+", 1, 0),
                    transcript("", 1'000'500 + gap, 1'001'500 + gap, "+", 1, 0)});
        // The two genes lie more than 100 kb apart, so a second row can come from A's label alone.
        const auto placed = t.packGeneRows(1000);
        QCOMPARE(int(placed.size()), 2);
        QCOMPARE(placed[1].row, secondRow);
    }

    // Emphasis is 1.25 with a guide on the gene and falls with the distance to the gene's nearer
    // end. The ids from highlightedTranscriptIds must come from the same guides as those given to
    // geneEmphasis, so both calls take the same list.
    void emphasis()
    {
        // 1 Mb: zone 50 kb, half zone 25 kb.
        CytobandRegionTrack t = trackOf(region("chr1", 0, 1'000'000));
        const auto gene = transcript("G", 400'000, 450'000);
        t.setGenes({gene});
        const std::vector<qint64> atGuide = {420'000};
        QCOMPARE(t.geneEmphasis(gene, atGuide, t.highlightedTranscriptIds(atGuide)), 1.25);
        const std::vector<qint64> halfZone = {475'000};
        // The guide is 25 kb past the end at 450,000, half the zone, which leaves half of 1.25.
        // The result is computed in floating point, hence the tolerance.
        QVERIFY(std::abs(t.geneEmphasis(gene, halfZone, t.highlightedTranscriptIds(halfZone)) - 0.625) < 1e-12);
        const std::vector<qint64> zoneEdge = {500'000};
        // At 50 kb, the last position within the zone, a sixteenth of the full value remains
        // (0.078125). One bp further the gene is no longer highlighted and the value drops to 0.
        QVERIFY(std::abs(t.geneEmphasis(gene, zoneEdge, t.highlightedTranscriptIds(zoneEdge)) - 1.25 / 16) < 1e-12);
        const std::vector<qint64> beyond = {500'001};
        QVERIFY(t.highlightedTranscriptIds(beyond).isEmpty());
        QCOMPARE(t.geneEmphasis(gene, beyond, t.highlightedTranscriptIds(beyond)), 0.0);
        // The nearest of several guides counts.
        const std::vector<qint64> two = {900'000, 475'000};
        // The first guide is 450 kb away and would give 0. The second, at half the zone, decides,
        // whatever the order of the list.
        QVERIFY(std::abs(t.geneEmphasis(gene, two, t.highlightedTranscriptIds(two)) - 0.625) < 1e-12);
    }

    void allGuidesEndWithThePoi()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 1000));
        t.guideBps = {100, 200};
        t.poiFrac = 0.5;
        // The POI's fraction is turned into bp, 0.5 × 1000 = 500, and appended after the guides.
        QCOMPARE(t.allGuides(), (std::vector<qint64>{100, 200, 500}));
    }

    void exonNumbers()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 10'000));
        GenomicTranscript g = transcript("M", 1000, 9000, "-", 1);
        // The second entry has a start but no end. It keeps its place in the numbering, so on the
        // minus strand the four entries are 4, 3, 2, 1 and number 3 is never shown.
        g.exons = {{1000, 1200}, {3000}, {5000, 5200}, {8800, 9000}};
        // Exon numbers count from the end on the minus strand; the malformed
        // entry counts but gets none.
        auto labels = t.exonLabels(g, 1000);
        QCOMPARE(int(labels.size()), 3);
        QCOMPARE(labels[0].text, QString("4"));
        // The exon's middle, 1100 of 10,000 bp, falls on 110 of 1000 points.
        QCOMPARE(labels[0].mid, 110.0);
        QCOMPARE(labels[1].text, QString("2"));
        QCOMPARE(labels[2].text, QString("1"));
        g.strand = "+";
        labels = t.exonLabels(g, 1000);
        QCOMPARE(labels[0].text, QString("1"));
        QCOMPARE(labels[2].text, QString("4"));
        // A reversed region lists them by screen position.
        t.region.reversed = true;
        // Numbers belong to the strand and positions to the screen. On the plus strand the last
        // exon is still 4, but its middle at 8900 is now 1100 bp from the left edge, at 110
        // points, so it is listed first.
        labels = t.exonLabels(g, 1000);
        QCOMPARE(labels[0].text, QString("4"));
        QCOMPARE(labels[0].mid, 110.0);
        QCOMPARE(labels[2].text, QString("1"));
        QCOMPARE(labels[2].mid, 890.0);
    }

    // Three exons leave two introns, and an intron's style comes from the phase of the exon that
    // follows it in reading direction: 0 is a single line, 1 double, 2 triple. With phases 0, 1, 2
    // the plus strand reads 1 and 2, the minus strand 0 and 1.
    void intronPhases_data()
    {
        QTest::addColumn<QString>("strand");
        QTest::addColumn<QList<int>>("phases"); // -1: absent
        QTest::addColumn<QList<int>>("styles");
        using S = IntronMark::Style;
        QTest::newRow("plus: downstream exon's phase")
            << "+" << QList<int>{0, 1, 2} << QList<int>{int(S::double_), int(S::triple)};
        QTest::newRow("minus: the lower exon is downstream")
            << "-" << QList<int>{0, 1, 2} << QList<int>{int(S::single), int(S::double_)};
        // The first intron is dashed although the exon after it has phase 0: the missing phase of
        // the exon before it is enough.
        QTest::newRow("an absent phase dashes")
            << "+" << QList<int>{-1, 0, 1} << QList<int>{int(S::dashed), int(S::double_)};
        // The 2 belongs to the first exon, which no intron precedes on the plus strand, so it has
        // no effect.
        QTest::newRow("phase 0: single line") << "+" << QList<int>{2, 0, 0} << QList<int>{int(S::single), int(S::single)};
    }

    void intronPhases()
    {
        QFETCH(QString, strand);
        QFETCH(QList<int>, phases);
        QFETCH(QList<int>, styles);
        CytobandRegionTrack t = trackOf(region("chr1", 0, 10'000));
        GenomicTranscript g = transcript("M", 1000, 9000, strand, 1);
        g.exons = {{1000, 1200}, {5000, 5200}, {8800, 9000}};
        std::vector<std::optional<qint64>> ph;
        for (int p : phases)
            ph.push_back(p < 0 ? std::nullopt : std::optional<qint64>(p));
        g.exonPhases = ph;
        const auto marks = t.intronMarks(g, 1000);
        QCOMPARE(int(marks.size()), styles.size());
        for (int i = 0; i < styles.size(); ++i)
            QCOMPARE(int(marks[size_t(i)].style), styles[i]);
        // An intron runs from the end of one exon, 1200 bp or 120 points, to the start of the
        // next, 5000 bp or 500 points.
        QCOMPARE(marks[0].left, 120.0);
        QCOMPARE(marks[0].right, 500.0);
        // Phases of another count show nothing.
        g.exonPhases->pop_back();
        // With two phases for three exons there is no telling which exon lacks one, so no marks
        // are given rather than wrongly matched ones.
        QVERIFY(t.intronMarks(g, 1000).empty());
    }

    void hitRectsCentredOnLabels()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        auto a = transcript("TP53", 10'000, 30'000);
        // Adds the dot to the label, which accounts for the last 7 points of the expected width.
        a.cancerRelevant = true;
        t.setGenes({a, transcript("B", 60'000, 61'000)});
        const auto rects = t.computeGeneHitRects(QSizeF(1000, 120));
        QCOMPARE(int(rects.size()), 2);
        // TP53 spans 100..300: its label is centred on 200; 4 characters at
        // 9 points plus padding and the dot.
        QCOMPARE(rects[0].labelRect.center().x(), 200.0);
        // That is 21.6 for the text, 4 of padding and 7 for the dot: 32.6 points.
        QCOMPARE(rects[0].labelRect.width(), 4 * 9 * 0.6 + 4 + 7);
        QCOMPARE(rects[0].labelRect.height(), 12.0);
        // The hit rectangle takes in the label as well as the gene's full width, so a click on
        // either finds the gene.
        QVERIFY(rects[0].hitRect.contains(rects[0].labelRect));
        QCOMPARE(rects[0].hitRect.left(), 100.0);
        QCOMPARE(rects[0].hitRect.right(), 300.0);
        // A narrow gene is widened to 8 points at least.
        QVERIFY(rects[1].hitRect.width() >= 8);
        QCOMPARE(rects[1].labelRect.center().x(), 605.0);
        // Collapsed: none.
        QVERIFY(t.computeGeneHitRects(QSizeF(1000, 16)).empty());
        // The hit rectangles must follow what is visible, or clicks would reach genes that are not
        // shown yet.
        QVERIFY(t.computeGeneHitRects(QSizeF(1000, 60)).empty()); // genes not faded in yet
    }

    void tapTakesTheLastRectangle()
    {
        std::vector<GeneHitRect> rects = {{"A", "a", QRectF(0, 0, 100, 50), {}}, {"B", "b", QRectF(50, 0, 100, 50), {}}};
        // Both rectangles cover x = 75, and the later one wins. At x = 300 there is no hit and the
        // result is empty, so it must be checked before use unless a hit is certain, as it is in
        // these two lines.
        QCOMPARE(CytobandRegionTrack::hitTest(rects, QPointF(75, 10))->name, QString("B"));
        QCOMPARE(CytobandRegionTrack::hitTest(rects, QPointF(25, 10))->name, QString("A"));
        QVERIFY(!CytobandRegionTrack::hitTest(rects, QPointF(300, 10)));
    }

    // Without bands the plain box and the genes are still drawn.
    void noBandsStillDrawsTheBoxAndGenes()
    {
        CytobandRegionTrack t = trackOf(region("1", 0, 100'000));
        t.setGenes({transcript("GENE", 10'000, 90'000)});
        const QImage img = paint(t, QSize(400, 120));
        const CytobandLayout lay = CytobandLayout::forHeight(120);
        QVERIFY(!isWhite(img, 200, int(lay.top)));          // the box's outline
        const auto rects = t.computeGeneHitRects(QSizeF(400, 120));
        QCOMPARE(int(rects.size()), 1);
        // Starts at the lower quarter of the hit rectangle and scans 12 rows up and down, so the
        // test does not depend on the exact row of the gene model. The gene covers 40 to 360 of
        // the 400 points, so x = 200 is well inside it.
        const int y = int(rects[0].hitRect.bottom() - rects[0].hitRect.height() / 4);
        bool backbone = false;
        for (int dy = -12; dy <= 12; ++dy)
            backbone = backbone || !isWhite(img, 200, y + dy);
        QVERIFY(backbone);
    }

    void spanZeroDrawsNothing()
    {
        // A span of 0 gives no scale to map bp to points. Bands and a POI are set all the same, so
        // that there would be something to draw if the strip did not stop early.
        CytobandRegionTrack t = trackOf(region("chr1", 500, 500));
        t.bands = armBands();
        t.poiFrac = 0.5;
        const QImage img = paint(t, QSize(100, 16));
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 16; ++y)
                QVERIFY(isWhite(img, x, y));
    }

    // Guide, then POI: the guide line is navy, the POI line orange.
    void guideAndPoiLines()
    {
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        t.bands = armBands();
        t.guideBps = {25'000};
        t.poiFrac = 0.75;
        const QImage img = paint(t, QSize(400, 16));
        // A guide at 25,000 of 100,000 bp falls on x = 100 of 400, and the POI at 0.75 on x = 300.
        const QColor guide = img.pixelColor(100, 0);
        const QColor poi = img.pixelColor(300, 0);
        QVERIFY(guide.blue() > guide.red());
        QVERIFY(poi.red() > poi.blue());
    }

    // A view a few hundred bp wide inside a long centromere draws the plain
    // box with the hatching over the whole width.
    void viewInsideTheCentromere()
    {
        // At this zoom 300 bp fill 400 points, so the 10 kb centromere would be over 13,000 points
        // wide, with both its ends far outside the picture.
        CytobandRegionTrack t = trackOf(region("chr1", 33'000, 33'300));
        t.bands = armBands();
        t.loadedExtentStartBp = 0;
        t.loadedExtentEndBp = 100'000;
        const QImage img = paint(t, QSize(400, 16));
        int marked = 0;
        for (int x = 0; x < 400; ++x)
            marked += isWhite(img, x, 8) ? 0 : 1;
        // Hatching leaves gaps, so not every column is marked. The two checks near the edges make
        // sure that it reaches from one side to the other.
        QVERIFY(marked > 100); // hatching all along
        QVERIFY(!isWhite(img, 5, 8));
        QVERIFY(!isWhite(img, 395, 8));
    }

    // A strip draws nothing past its region's ends: where it is padded (the
    // shorter of two regions) its pad stays blank like the map's, although
    // the chromosome, its bands and the genes go on there.
    void nothingPastTheRegionsEnds_data()
    {
        QTest::addColumn<double>("padFrac");
        QTest::addColumn<bool>("padLeft");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("region A, padded on its left") << 0.5 << true << false;
        QTest::newRow("region B, padded on its right") << 0.5 << false << false;
        QTest::newRow("region B reversed") << 0.25 << false << true;
        QTest::newRow("single view: no pad") << 0.0 << true << false;
    }
    void nothingPastTheRegionsEnds()
    {
        QFETCH(double, padFrac);
        QFETCH(bool, padLeft);
        QFETCH(bool, reversed);
        // The q arm's middle, with bands and genes on both sides of it.
        CytobandRegionTrack t = trackOf(region("chr1", 50'000, 60'000, reversed));
        t.bands = armBands();
        t.padFrac = padFrac;
        t.padLeft = padLeft;
        t.setGenes({transcript("LEFT", 44'000, 51'000), transcript("RIGHT", 59'000, 66'000),
                    transcript("FAR", 20'000, 28'000)});
        const QSize size(400, 120);
        const QImage img = paint(t, size);
        // The limits come from the strip's own mapping, so the test repeats no pad arithmetic.
        // Rounding is inward: a pixel that is only partly inside the region counts as pad and must
        // be blank too.
        const int dataLeft = int(std::ceil(t.mapping().dataOffset(size.width())));
        const int dataRight = int(std::floor(t.mapping().dataEnd(size.width())));
        for (int x = 0; x < size.width(); ++x) {
            if (x >= dataLeft && x < dataRight)
                continue;
            for (int y = 0; y < size.height(); ++y)
                QVERIFY2(isWhite(img, x, y), qPrintable(QStringLiteral("drawn at %1, %2").arg(x).arg(y)));
        }
        // The region itself is drawn, bands and genes up to its ends.
        const CytobandLayout lay = CytobandLayout::forHeight(size.height());
        // Guards against passing with an empty picture. The points are a few pixels in from the
        // ends and below the box's top edge.
        QVERIFY(!isWhite(img, dataLeft + 2, int(lay.top) + 4));
        QVERIFY(!isWhite(img, dataRight - 3, int(lay.top) + 4));
    }

    // Gene labels keep inside their own region, a few points clear of its
    // ends: at the join of two regions neither runs into the other's.
    void geneLabelsStayInsideTheirRegion_data()
    {
        QTest::addColumn<double>("padFrac");
        QTest::addColumn<bool>("padLeft");
        QTest::newRow("region A: a gene at its end") << 0.0 << true;
        QTest::newRow("region A padded: a gene at its end") << 0.4 << true;
        QTest::newRow("region B: a gene at its start") << 0.0 << false;
        QTest::newRow("region B padded: a gene at its start") << 0.4 << false;
    }
    void geneLabelsStayInsideTheirRegion()
    {
        QFETCH(double, padFrac);
        QFETCH(bool, padLeft);
        // A gene across each end of the region, 2 kb of it inside: its label,
        // centred on that part, would reach past the end.
        CytobandRegionTrack t = trackOf(region("chr1", 100'000, 200'000));
        t.padFrac = padFrac;
        t.padLeft = padLeft;
        // Without a pad the visible 2 kb are 8 points wide, so their middle is 4 points from the
        // end. The 11 characters of the first name need about 63 points, and centred there the
        // label would stick out by about 28. It has to be moved inward.
        t.setGenes({transcript("BCRLONGNAME", 90'000, 102'000), transcript("ABL1LONGNAME", 198'000, 230'000)});
        const QSize size(400, 120);
        const QImage img = paint(t, size);
        // The same strip without its genes serves as the background: wherever the two pictures
        // agree, the genes have added nothing.
        CytobandRegionTrack bare = t;
        bare.setGenes({});
        const QImage withoutGenes = paint(bare, size);
        const double left = t.mapping().dataOffset(size.width()), right = t.mapping().dataEnd(size.width());
        const auto rects = t.computeGeneHitRects(QSizeF(size));
        QCOMPARE(int(rects.size()), 2);
        for (const GeneHitRect &r : rects) {
            QVERIFY2(r.labelRect.left() >= left + 3 && r.labelRect.right() <= right - 3, qPrintable(r.name));
            // No label pixel within 3 points of either end (above the models,
            // what the genes add to the picture is their labels).
            for (int y = int(r.labelRect.top()); y < int(r.labelRect.bottom()) - 1; ++y)
                for (int x : {int(left), int(left) + 1, int(left) + 2, int(right) - 3, int(right) - 2, int(right) - 1})
                    QVERIFY2(img.pixel(x, y) == withoutGenes.pixel(x, y),
                             qPrintable(QStringLiteral("%1 at %2, %3").arg(r.name).arg(x).arg(y)));
        }
        // The labels are drawn.
        QVERIFY(img != withoutGenes);
    }

    void bandNamesNeedRoom()
    {
        // Band "p2" is 10 kb of a 100 kb view at w points.
        CytobandRegionTrack t = trackOf(region("chr1", 0, 100'000));
        t.bands = armBands();
        const QFontMetricsF fm(CytobandRegionTrack::monoFont(10));
        // At 19 points the name with its 4 points of margin would fit, so a missing name there can
        // be due to nothing but the 20-point minimum.
        QVERIFY(fm.horizontalAdvance("p2") + 4 < 19); // so the 20-point rule decides
        // Counts dark pixels inside p2, which takes the first tenth of the width. The range starts
        // at 7 to miss the rounded cap, stops before the darker neighbour p1, and leaves out the
        // box's upper and lower edges, so what remains dark is the text.
        auto darkPixelsInP2 = [&](int w) {
            const QImage img = paint(t, QSize(w, 16));
            int n = 0;
            const int end = int(w * 0.1);
            for (int x = 7; x < end - 1; ++x) // clear of the rounded end
                for (int y = 3; y < 14; ++y)
                    n += img.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            return n;
        };
        QCOMPARE(darkPixelsInP2(190), 0); // 19 points: no name
        QVERIFY(darkPixelsInP2(400) > 0);  // 40 points: named
    }
};

KESTRINE_TEST(CytobandRegionTrackTest)
#include "tst_CytobandRegionTrack.moc"
