/*
 * Checks the ideogram's geometry and painting against numbers worked out by hand on a small
 * regular grid. SV calls pass as pointers into computeLanes; routePoints and OverlayGeometry turn
 * the resulting lanes into lines, and overlayHoverTarget searches those lines before it looks at
 * the chromosomes. Lanes are looked up by call id, so lanes and routes must come from the same
 * calls, frames and sizes. Other slots check when LanesCache recomputes, what normalizePoi returns
 * for odd input, and which pixels paintCellCanvas leaves in an image. The slots share no state:
 * each builds its own input.
 */
#include "TestMain.h"

#include "genomewide/views/IdeogramChromCell.h"
#include "genomewide/views/IdeogramLanes.h"
#include "genomewide/views/IdeogramOverlay.h"
#include "genomewide/views/KestrineIdeogramView.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace ideogram;

// QTest::addColumn and QFETCH carry values through QVariant, so column types need a metatype
// declaration, made at global scope before the first use.
Q_DECLARE_METATYPE(std::vector<QPointF>)
Q_DECLARE_METATYPE(HoverState)
using PoiRows = QHash<QString, std::vector<float>>;
// The alias is needed because the macro takes one argument: the comma inside QHash<QString, ...>
// would split the type in two.
Q_DECLARE_METATYPE(PoiRows)
Q_DECLARE_METATYPE(PoiNormalization)

namespace {

// 8 × 3 canvases of 63 × 160: columns 100 apart, rows 250 apart.
ChromFrames handFrames()
{
    ChromFrames frames;
    // The index runs along the rows: chr12 has index 11, so it sits in column 3 of row 1 with its
    // top left corner at (300, 250). Coordinates expected further down rest on these numbers.
    for (int i = 0; i < 24; ++i)
        frames.insert(gridOrder()[i], QRectF((i % 8) * 100, (i / 8) * 250, 63, 160));
    return frames;
}

// Every grid chromosome 1,000 bp long.
ChromSizes handSizes()
{
    ChromSizes sizes;
    // With 160 px canvases, 1,000 bp make 0.16 px per base, so a breakpoint at 250 lies exactly 40
    // px below its canvas's top.
    for (const QString &name : gridOrder())
        sizes[name] = 1000;
    return sizes;
}

// No id is set here. Tests with several calls look lanes up by id, so they depend on each SvCall
// having an id of its own from construction. The default strands "+" and "-" matter only where
// ticks are drawn.
SvCall sv(const QString &c1, qint64 bp1, const QString &c2, qint64 bp2, const QString &s1 = "+",
          const QString &s2 = "-")
{
    SvCall c;
    c.chrom1 = c1;
    c.chrom2 = c2;
    c.breakpoint1 = bp1;
    c.breakpoint2 = bp2;
    c.strand1 = s1;
    c.strand2 = s2;
    return c;
}

// The pointers refer to the vector's own elements, so the list is valid only while that vector
// lives and isn't resized.
std::vector<const SvCall *> pointers(const std::vector<SvCall> &calls)
{
    std::vector<const SvCall *> out;
    for (const SvCall &c : calls)
        out.push_back(&c);
    return out;
}

// Lanes are worked out for the whole list before call k is routed, because a call's lane depends
// on the others sharing its channel. An empty result means that no route could be drawn.
std::optional<std::vector<QPointF>> routeOf(const std::vector<SvCall> &calls, size_t k,
                                            const ChromFrames &frames = handFrames(),
                                            const ChromSizes &sizes = handSizes())
{
    const CachedLanes lanes = computeLanes(pointers(calls), frames, sizes);
    return routePoints(calls[k], frames, lanes, sizes);
}

// Routes are compared with an absolute tolerance, since lane positions come from divisions and may
// differ from the decimals in the tables by rounding.
bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; }

} // namespace

// The ideogram's routing, hit test, point-of-interest normalisation and cells.
class IdeogramPartsTest : public QObject {
    Q_OBJECT
private slots:
    void gridOrderAndKinds()
    {
        QCOMPARE(gridIndex("chr1"), 0);
        QCOMPARE(gridIndex("chrY"), 23);
        QCOMPARE(gridIndex("chrUn_KI270742v1"), 0); // outside the grid: index 0
        // Index modulo 8 gives the column and index divided by 8 the row. chr1 and chr9 have
        // indices 0 and 8, so both are in column 0; chr3 (2) to chr12 (11) goes from row 0 to row
        // 1, hence down.
        QCOMPARE(routeKind(sv("chr1", 0, "chr9", 0)), RouteKind::sameColumn);
        QCOMPARE(routeKind(sv("chr2", 0, "chr5", 0)), RouteKind::sameRow);
        QCOMPARE(routeKind(sv("chr3", 0, "chr12", 0)), RouteKind::down);
        QCOMPARE(routeKind(sv("chr18", 0, "chr4", 0)), RouteKind::up);
        // A name outside the grid counts as index 0, which is chr1's column, so the kind alone
        // doesn't show that a call can be routed. The missing frame stops it later.
        QCOMPARE(routeKind(sv("chrUn", 0, "chr9", 0)), RouteKind::sameColumn);
    }

    void channels()
    {
        const CachedLanes lanes = computeLanes({}, handFrames(), handSizes());
        QVERIFY(lanes.vLaneSrc.isEmpty() && lanes.vLaneDst.isEmpty() && lanes.hLane.isEmpty());
        QCOMPARE(lanes.vChannels.size(), size_t(8));
        // R 63, L 100: the middle 9 px left of the gap's centre, 10 px each side.
        QCOMPARE(lanes.vChannels.at(0).mid, 72.5);
        // The channel is 20 px wide and starts at 62.5, half a pixel inside the canvas edge at 63.
        // Both halves are used: same-column routes run in the left one, the vertical legs of other
        // routes in the right one.
        QCOMPARE(lanes.vChannels.at(0).left, 62.5);
        QCOMPARE(lanes.vChannels.at(0).right, 82.5);
        // Column 7 repeats the gap between columns 6 and 7.
        QCOMPARE(lanes.vChannels.at(7).mid, (763 - 18 + 800) / 2.0);
        // Row 0 ends at 160 and row 1 starts at 250, so the middle is (250 - 14 + 160) / 2 = 198,
        // and the channel reaches 7.5 px to either side. Below the last row there is no gap to
        // halve, so channel 2 has a fixed distance of 32 px from the bottom edge.
        QCOMPARE(lanes.hChannels.at(0).mid, (250 - 14 + 160) / 2.0);
        QCOMPARE(lanes.hChannels.at(0).top, 198 - 7.5);
        QCOMPARE(lanes.hChannels.at(1).bottom, (500 - 14 + 410) / 2.0 + 7.5);
        QCOMPARE(lanes.hChannels.at(2).mid, 660 + 32.0);
        QVERIFY(computeLanes({}, {}, handSizes()).vChannels.empty());
    }

    void channelsLeftOut()
    {
        // Column 1 starts 4 px right of column 0: no channel right of column 0.
        ChromFrames frames = handFrames();
        // Indices 1, 9 and 17 are column 1 in all three rows, so the whole column moves. The usual
        // formula would put the middle at (63 - 18 + 67) / 2 = 56, inside column 0's canvases.
        for (int i : {1, 9, 17})
            frames[gridOrder()[i]].moveLeft(63 + 4);
        CachedLanes lanes = computeLanes({}, frames, handSizes());
        QVERIFY(!lanes.vChannels.count(0));
        QVERIFY(lanes.vChannels.count(1));
        // Rows 14 px apart: no channel between them.
        frames = handFrames();
        // A 14 px gap is the limiting case: (174 - 14 + 160) / 2 = 160 puts the middle right on
        // row 0's bottom edge, and the channel is dropped. Channel 1 stays, as row 2 hasn't moved.
        for (int i = 8; i < 16; ++i)
            frames[gridOrder()[i]].moveTop(160 + 14);
        lanes = computeLanes({}, frames, handSizes());
        QVERIFY(!lanes.hChannels.count(0));
        QVERIFY(lanes.hChannels.count(1));
        // Columns 6 and 7 without frames.
        frames = handFrames();
        // Only column 6 goes first. That removes the channels on both its sides, and also channel
        // 7, which copies the gap between columns 6 and 7 and has nothing left to copy. Removing
        // column 7 as well must not bring it back.
        for (int i : {6, 14, 22})
            frames.remove(gridOrder()[i]);
        lanes = computeLanes({}, frames, handSizes());
        QVERIFY(!lanes.vChannels.count(7) && !lanes.vChannels.count(6) && !lanes.vChannels.count(5));
        for (int i : {7, 15, 23})
            frames.remove(gridOrder()[i]);
        QVERIFY(!computeLanes({}, frames, handSizes()).vChannels.count(7));
    }

    void routes_data()
    {
        // A lone call gets the middle of its half channel. For the same-column row that is 62.5 +
        // 10 / 2 = 67.5, between the anchors at x 45; y is 0.16 × 500 = 80 for chr1 and 250 + 0.16
        // × 250 = 290 for chr9.
        QTest::addColumn<SvCall>("call");
        QTest::addColumn<std::vector<QPointF>>("expected");
        // Breakpoint y: top + 160 × bp ÷ 1,000; anchor x: left + 45.
        QTest::newRow("same column") << sv("chr1", 500, "chr9", 250)
                                     << std::vector<QPointF>{{45, 80}, {67.5, 80}, {67.5, 290}, {45, 290}};
        // Vertical legs use the right half of the channel beside each chromosome: 172.5 + 5 =
        // 177.5 after column 1 and 477.5 after column 4. The horizontal leg is centred in the top
        // half of channel 0: 190.5 + 7.5 / 2 = 194.25.
        QTest::newRow("same row, top half of channel 0")
            << sv("chr2", 500, "chr5", 0)
            << std::vector<QPointF>{{145, 80}, {177.5, 80}, {177.5, 194.25}, {477.5, 194.25}, {477.5, 0}, {445, 0}};
        // Row 2 uses the channel above it, whose bottom half spans 448 to 455.5, so the leg is at
        // 448 + 3.75 = 451.75.
        QTest::newRow("same row in row 2: bottom half of channel 1")
            << sv("chr17", 0, "chr20", 1000)
            << std::vector<QPointF>{{45, 500}, {77.5, 500}, {77.5, 451.75}, {377.5, 451.75}, {377.5, 660}, {345, 660}};
        // "Second row" is the row of the second breakpoint. chr12 is in row 1, so the leg runs in
        // channel 0, in its bottom half: 198 + 3.75 = 201.75.
        QTest::newRow("down: the channel above the second row")
            << sv("chr3", 1000, "chr12", 500)
            << std::vector<QPointF>{{245, 160}, {277.5, 160}, {277.5, 201.75}, {377.5, 201.75}, {377.5, 330}, {345, 330}};
        // chr4 is in row 0, and the channel below that is again channel 0. The leg thus passes row
        // 1 in a vertical channel and shares the 201.75 level with the downward case.
        QTest::newRow("up: the channel below the second row")
            << sv("chr18", 500, "chr4", 500)
            << std::vector<QPointF>{{145, 580}, {177.5, 580}, {177.5, 201.75}, {377.5, 201.75}, {377.5, 80}, {345, 80}};
    }
    void routes()
    {
        QFETCH(SvCall, call);
        QFETCH(std::vector<QPointF>, expected);
        const auto route = routeOf({call}, 0);
        // QVERIFY and QCOMPARE leave the function when they fail, so the route is known to exist
        // and to have the expected length before the loop indexes it.
        QVERIFY(route);
        QCOMPARE(route->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(near((*route)[i], expected[i]),
                     qPrintable(QStringLiteral("point %1: %2,%3").arg(i).arg((*route)[i].x()).arg((*route)[i].y())));
    }

    void lanesOfAGroupOfThree()
    {
        // Sorted by the second chromosome's grid index, stable on ties.
        const std::vector<SvCall> calls{sv("chr1", 100, "chr17", 0), sv("chr9", 100, "chr17", 0),
                                        sv("chr1", 300, "chr9", 0)};
        // All three calls join chromosomes of column 0 and so share one group. chr9 has index 8
        // and chr17 index 16, so the third call takes lane 0 and the two chr17 calls follow in
        // list order.
        const CachedLanes lanes = computeLanes(pointers(calls), handFrames(), handSizes());
        QCOMPARE(lanes.vLaneSrc.value(calls[2].id).lane, 0);
        QCOMPARE(lanes.vLaneSrc.value(calls[0].id).lane, 1);
        QCOMPARE(lanes.vLaneSrc.value(calls[1].id).lane, 2);
        QCOMPARE(lanes.vLaneSrc.value(calls[1].id).n, 3);
        const auto route = routePoints(calls[1], handFrames(), lanes, handSizes());
        // Lane k of n lies at left + (k + 0.5) × 10 / n. For lane 2 of 3 that is 62.5 + 25 / 3,
        // about 70.83, still inside the left half, which ends at 72.5.
        QVERIFY(route && std::abs((*route)[1].x() - (62.5 + 2.5 * 10 / 3.0)) < 1e-9);
    }

    void missingPiecesGiveNoRoute()
    {
        // A name outside the grid has no frame.
        QVERIFY(!routeOf({sv("chrUn", 0, "chr9", 0)}, 0));
        // No channel right of column 0.
        ChromFrames frames = handFrames();
        for (int i : {1, 9, 17})
            frames[gridOrder()[i]].moveLeft(63 + 4);
        QVERIFY(!routeOf({sv("chr1", 0, "chr9", 0)}, 0, frames));
        // A non-positive size.
        ChromSizes sizes = handSizes();
        // A size of zero can't scale a breakpoint to a height, so the call gets no route, even
        // though its frames and channel are there.
        sizes["chr9"] = 0;
        QVERIFY(!routeOf({sv("chr1", 0, "chr9", 0)}, 0, handFrames(), sizes));
        // A size missing from the handed-in ones: the GRCh38 length.
        QVERIFY(std::abs(*breakpointY(handFrames(), {}, "chr2", grch38ChromosomeLengths().at("chr2") / 2) - 80) < 1e-3);
        // An unknown name with no handed-in size gets length 1, which keeps the value positive for
        // use as a divisor. It is not a real length, and the bounds check further down doesn't
        // treat it as one.
        QCOMPARE(routeChromSize({}, "chrUn"), qint64(1));
    }

    // A breakpoint past its chromosome's end would hang below it: such an SV
    // is left out. A chromosome of unknown length bounds nothing.
    void breakpointsPastTheEndAreLeftOut()
    {
        const ChromSizes sizes = handSizes(); // every chromosome 1000 long
        // Both ends of the range are allowed: 0 and 1,000 pass on a chromosome of 1,000, while -1
        // and 1,001 fail. Either breakpoint is enough to reject the call.
        QVERIFY(breakpointsOnChromosomes(sv("chr1", 0, "chr9", 1000), sizes));
        QVERIFY(!breakpointsOnChromosomes(sv("chr1", 1001, "chr9", 0), sizes));
        QVERIFY(!breakpointsOnChromosomes(sv("chr1", 0, "chr9", 1001), sizes));
        QVERIFY(!breakpointsOnChromosomes(sv("chr1", -1, "chr9", 0), sizes));
        // Without handed-in sizes, GRCh38's lengths bound.
        const qint64 chr2 = grch38ChromosomeLengths().at("chr2");
        QVERIFY(breakpointsOnChromosomes(sv("chr2", chr2, "chr2", 0), {}));
        QVERIFY(!breakpointsOnChromosomes(sv("chr2", chr2 + 1, "chr2", 0), {}));
        // The cast comes before the shift because 1 << 40 doesn't fit in a 32-bit int.
        QVERIFY(breakpointsOnChromosomes(sv("chrUn_x", qint64(1) << 40, "chr2", 0), {}));
    }

    void lanesFollowAMovedMiddleSv()
    {
        std::vector<SvCall> calls{sv("chr1", 100, "chr9", 0), sv("chr2", 100, "chr10", 0), sv("chr3", 100, "chr11", 0)};
        LanesCache cache;
        const QSizeF size(900, 800);
        // The pointer list is built anew for each call, so the second request is a hit because the
        // content is equal, not because the same list object came back.
        cache.lanes(pointers(calls), size, handSizes(), handFrames());
        cache.lanes(pointers(calls), size, handSizes(), handFrames());
        QCOMPARE(cache.computations(), 1);
        // The middle call corrected onto another chromosome keeps its id and
        // the list's length, first and last: the lanes are worked out again.
        calls[1].chrom2 = "chr13";
        const CachedLanes &lanes = cache.lanes(pointers(calls), size, handSizes(), handFrames());
        QCOMPARE(cache.computations(), 2);
        // The call was a same-column route from chr2 to chr10, which needs no horizontal lane.
        // With chr13 in column 4 of row 1 it goes down and needs one, so stale lanes would leave
        // it without an entry.
        QVERIFY(lanes.hLane.contains(calls[1].id));
        QVERIFY(routePoints(calls[1], handFrames(), lanes, handSizes()));
        // Moved frames and other sizes count too.
        ChromFrames moved = handFrames();
        // No call touches chr5, yet moving its frame forces new lanes: the frames count as a
        // whole. The next request keeps these moved frames, so only the changed size can cause the
        // fourth computation.
        moved["chr5"].translate(3, 0);
        cache.lanes(pointers(calls), size, handSizes(), moved);
        QCOMPARE(cache.computations(), 3);
        ChromSizes sizes = handSizes();
        sizes["chr2"] = 2000;
        cache.lanes(pointers(calls), size, sizes, moved);
        QCOMPARE(cache.computations(), 4);
    }

    // Every field the lanes read changes the key; the same list in another
    // order does too.
    void lanesKeyCoversEveryField()
    {
        // The long name is there for an edit that changes only its last letter, which a key built
        // from a name's beginning or length would miss.
        const std::vector<SvCall> base{sv("chr1", 100, "chr9", 0), sv("chr2_KI270715v1_random", 100, "chr10", 5),
                                       sv("chr3", 100, "chr11", 0)};
        const QSizeF size(900, 800);
        auto key = [&](const std::vector<SvCall> &calls) {
            return lanesKey(pointers(calls), handFrames(), handSizes(), size);
        };
        const quint64 k = key(base);
        // The copy has the same ids and values at other addresses, so the key must come from the
        // calls' content and not from the pointers.
        QCOMPARE(key(std::vector<SvCall>(base)), k);
        std::vector<std::function<void(std::vector<SvCall> &)>> edits{
            [](auto &c) { c[1].id = QUuid::createUuid(); },
            [](auto &c) { c[1].chrom1 = "chr2_KI270715v1_randon"; },
            [](auto &c) { c[1].chrom2 = "chr12"; },
            [](auto &c) { std::swap(c[0].chrom1, c[0].chrom2); },
            [](auto &c) { c[1].breakpoint1 += 1; },
            [](auto &c) { c[1].breakpoint2 += 1; },
            [](auto &c) { std::swap(c[0].breakpoint1, c[0].breakpoint2); },
            [](auto &c) { std::swap(c[0], c[2]); },
            [](auto &c) { c.pop_back(); },
        };
        // Collecting the keys in a set checks them against each other as well as against the base.
        // The swaps keep the same values in other places, so a key that merely summed its parts
        // would repeat one and leave the set too small.
        QSet<quint64> seen{k};
        for (const auto &edit : edits) {
            std::vector<SvCall> calls = base;
            edit(calls);
            seen.insert(key(calls));
        }
        QCOMPARE(seen.size(), int(edits.size()) + 1);
    }

    void poiNormalization_data()
    {
        QTest::addColumn<PoiRows>("rows");
        QTest::addColumn<PoiNormalization>("expected");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("no rows") << PoiRows{} << PoiNormalization{1, 0, 0, 0, 0};
        QTest::newRow("all at most 0") << PoiRows{{"chr1", {0, -2, -1}}}
                                       << PoiNormalization{1, 0, 0, 0, 0};
        // The scale is 50 divided by the mean: 50 / 4 = 12.5 takes the single value 4 to 50. With
        // one value, the ceiling and both veil bounds all fall on log1p(50).
        const float single = std::log1p(50.0f);
        QTest::newRow("one value") << PoiRows{{"chr1", {4}}}
                                   << PoiNormalization{12.5f, std::log1p(5.0f), single, single, single};
        // NaN counts as 0: mean 1, scale 50, values 0 and 100.
        QTest::newRow("NaN") << PoiRows{{"chr1", {nan, 2}}}
                             << PoiNormalization{50, std::log1p(5.0f), std::log1p(100.0f), 0, 0};
    }
    void poiNormalization()
    {
        QFETCH(PoiRows, rows);
        QFETCH(PoiNormalization, expected);
        // The float comparisons below are relative, so an expected 0 is matched only by 0 itself.
        // In the NaN row both veil bounds fall on the lower of the two values, which is 0.
        const PoiNormalization n = normalizePoi(rows);
        QCOMPARE(n.scale, expected.scale);
        QCOMPARE(n.floor, expected.floor);
        QCOMPARE(n.ceil, expected.ceil);
        QCOMPARE(n.floorVeil, expected.floorVeil);
        QCOMPARE(n.ceilVeil, expected.ceilVeil);
    }

    void poiVeilPercentiles()
    {
        // 1,001 values 0…1,000 over two rows: mean 500, scale 0.1; the bounds
        // are the sorted logs at indices 840 and 990.
        std::vector<float> a, b;
        // Even values go to one row and odd ones to the other, so the expected bounds come out
        // only if both rows are pooled before sorting. Scaling by 50 / 500 = 0.1 and taking the
        // log keep the order, so index 840 is still the value 840.
        for (int v = 0; v <= 1000; ++v)
            (v % 2 ? a : b).push_back(float(v));
        const PoiNormalization n = normalizePoi({{"chr1", a}, {"chr2", b}});
        QCOMPARE(n.scale, 0.1f);
        QCOMPARE(n.floorVeil, std::log1p(840.0f * 0.1f));
        QCOMPARE(n.ceilVeil, std::log1p(990.0f * 0.1f));
    }

    void hitTest()
    {
        const ChromFrames frames = handFrames();
        const ChromSizes sizes = handSizes();
        Cytoband::Table bands;
        // The bands meet at 500 and stop at 900, which leaves the last 100 bp without a band for
        // the case near the bottom edge.
        bands["chr2"] = {{"chr2", 0, 500, "p11", "gneg"}, {"chr2", 500, 900, "q11", "gpos50"}};
        // An inter SV from chr1 and an intra bracket on chr1 at 3 px from the
        // same point; a second inter SV nearer.
        std::vector<SvCall> inter{sv("chr1", 500, "chr9", 250)};
        std::vector<SvCall> intra{sv("chr1", 100, "chr1", 400)};
        const auto ip = pointers(inter), ap = pointers(intra);
        const CachedLanes lanes = computeLanes(ip, frames, sizes);
        // The geometry is built from the same two lists that are later passed with it to the hit
        // test, so its entries and the calls belong together.
        const OverlayGeometry g = OverlayGeometry::make(ip, ap, frames, lanes, sizes);
        // The bracket spans y 16…64 at x 45…61.2; the route starts at (45, 80).
        QCOMPARE(overlayHoverTarget({50, 66}, frames, ip, ap, g, sizes, bands), HoverState::svLine(intra[0].id));
        // At y 78.5 the route at y 80 is 1.5 px away and the bracket's lower end at 64 is 14.5 px
        // away. At y 66 it is the other way round, 2 px against 14. Both points also lie on chr1's
        // canvas, so a line nearby goes before the chromosome.
        QCOMPARE(overlayHoverTarget({50, 78.5}, frames, ip, ap, g, sizes, bands), HoverState::svLine(inter[0].id));
        // Equal distance (1 px from both): the intra bracket, tested first.
        const std::vector<SvCall> twin{sv("chr1", 400, "chr9", 250)}; // route at y 64
        const auto tp = pointers(twin);
        const OverlayGeometry tg = OverlayGeometry::make(tp, ap, frames, computeLanes(tp, frames, sizes), sizes);
        QCOMPARE(overlayHoverTarget({50, 65}, frames, tp, ap, tg, sizes, bands), HoverState::svLine(intra[0].id));
        // Chromosomes: position truncated, its band or none; the bottom edge
        // is outside.
        QCOMPARE(overlayHoverTarget({110, 80}, frames, ip, ap, g, sizes, bands),
                 HoverState::chromosome("chr2", 500, QString("q11")));
        // 159.9 / 160 × 1,000 is 999.375, cut to 999. The position 500 above belongs to q11, so a
        // band includes its start but not its end.
        QCOMPARE(overlayHoverTarget({110, 159.9}, frames, ip, ap, g, sizes, bands),
                 HoverState::chromosome("chr2", 999, std::nullopt));
        QCOMPARE(overlayHoverTarget({110, 160}, frames, ip, ap, g, sizes, bands), HoverState{});
        QCOMPARE(overlayHoverTarget({163, 10}, frames, ip, ap, g, sizes, bands), HoverState{});
        // SVs hidden: only chromosomes.
        const OverlayGeometry none = OverlayGeometry::make({}, {}, frames, computeLanes({}, frames, sizes), sizes);
        // The same point gave the bracket above. Without lines it falls through to chr1, at 66 /
        // 160 × 1,000 = 412.5, cut to 412; the table has no bands for chr1.
        QCOMPARE(overlayHoverTarget({50, 66}, frames, {}, {}, none, sizes, bands),
                 HoverState::chromosome("chr1", 412, std::nullopt));
    }

    void roundedPolyline()
    {
        QVERIFY(roundedPolylinePath({}, 4).isEmpty());
        QCOMPARE(roundedPolylinePath({{1, 2}}, 4).elementCount(), 1);
        // The requested radius of 4 is limited to half the shorter leg, 4 / 2 = 2, so the straight
        // part ends at (8, 0). The limit keeps the curves of neighbouring corners from overlapping
        // on a short leg.
        const QPainterPath p = roundedPolylinePath({{0, 0}, {10, 0}, {10, 4}}, 4);
        // The corner is cut at half the shorter leg (2) with a curve.
        QCOMPARE(p.pointAtPercent(1), QPointF(10, 4));
        QCOMPARE(QPointF(p.elementAt(1)), QPointF(8, 0));
    }

    void canvasHeights()
    {
        QCOMPARE(canvasHeight(248'956'422, 248'956'422), 160.0);
        QCOMPARE(canvasHeight(124'478'211, 248'956'422), 80.0);
        // Heights are 160 px × length / chr1's length, but not under 16 px. The minimum also
        // serves when chr1's length is 0, where the ratio would have no value.
        QCOMPARE(canvasHeight(0, 248'956'422), 16.0);
        QCOMPARE(canvasHeight(100, 0), 16.0);
        QCOMPARE(chr1Length({}), grch38ChromosomeLengths().at("chr1"));
        // If sizes are given but chr1 is not among them, the longest one, here 9, becomes the
        // reference. Only an empty table falls back to GRCh38.
        QCOMPARE(chr1Length({{"chr2", 5}, {"chrX", 9}}), qint64(9));
    }

    void bracketStyles()
    {
        QCOMPARE(bracketStyle(true, false, false, 1).opacity, 0.9);
        QCOMPARE(bracketStyle(true, true, false, 1).width, 1.0);
        // The fourth argument blends between two opacities: halfway from 0.9 to 0.15 is 0.525. At
        // 1 the fade is complete.
        QCOMPARE(bracketStyle(true, true, false, 0.5).opacity, 0.9 + (0.15 - 0.9) * 0.5);
        QCOMPARE(bracketStyle(false, true, true, 1).width, 2.2);
        QCOMPARE(bracketStyle(false, true, false, 1).opacity, 0.15);
        QCOMPARE(bracketStyle(false, false, false, 1).opacity, 0.52);
    }

    void cellPixels()
    {
        // The two acen bands span 400 to 500 with a gap between 440 and 460, so the centromere's
        // middle is 450, or 0.45 of the body, where the dot is looked for.
        const QList<Cytoband> ordered{{"chrT", 0, 400, "p1", "gpos100"},
                                      {"chrT", 400, 440, "p11", "acen"},
                                      {"chrT", 460, 500, "q11", "acen"},
                                      {"chrT", 500, 1000, "q1", "gneg"}};
        const QList<Cytoband> reversed{ordered[3], ordered[2], ordered[0], ordered[1]};
        auto render = [](const CellInput &in) {
            QImage img(63, 170, QImage::Format_ARGB32);
            // The image is filled first because a new QImage has undefined pixels, and whole
            // images are compared below.
            img.fill(Qt::white);
            QPainter p(&img);
            paintCellCanvas(p, {0, 0}, in);
            return img;
        };
        CellInput in;
        in.chrom = "chrT";
        in.length = 1000;
        in.chr1Len = 1000;
        in.bands = &ordered;
        in.window = QColor(236, 236, 236);
        const QImage a = render(in);
        in.bands = &reversed;
        QCOMPARE(render(in), a); // acen bands in either order: one centromere
        // The dot at the centromere's middle (y 0.75 + 158.5 × 0.45) is white.
        const QRectF body = bodyRect(160);
        const int dotY = int(body.top() + body.height() * 0.45);
        QCOMPARE(a.pixelColor(int(body.center().x()), dotY), QColor(Qt::white));

        // The veil covers a low bin and the dot stays above it.
        const std::vector<float> poi{0, 0, 0, 0, 0, 0, 0, 0, 50, 50};
        std::vector<float> poiScaled = poi;
        in.poi = &poiScaled;
        in.poiResolution = 100;
        in.opacityByLinkage = true;
        in.norm = normalizePoi({{"chrT", poi}});
        // Low bins scale to log1p(0) = 0, right at the lower bound. The mean is 10 and the scale
        // 5, so the two bins of 50 reach log1p(250), well above the upper bound.
        in.norm.floorVeil = 0; // low bins fully covered, the top ones clear
        in.norm.ceilVeil = std::log1p(50.0f);
        const QImage veiled = render(in);
        // Band p1 (gpos100) near bin 1 is covered in the window colour.
        const int y1 = int(body.top() + body.height() * 0.15);
        QCOMPARE(veiled.pixelColor(int(body.left()) + 1, y1), in.window);
        QVERIFY(a.pixelColor(int(body.left()) + 1, y1) != in.window);
        QCOMPARE(veiled.pixelColor(int(body.center().x()), dotY), in.window);
        // The dot's centre and the veil now have the same colour, so the centre alone can't show
        // which is on top. This point lies towards the body's edge at the same height, where the
        // bin is 0 and the veil complete; another colour there means the dot was painted after the
        // veil.
        QVERIFY(veiled.pixelColor(int(body.center().x() + body.width() * 0.375), dotY) != in.window);

        // Brackets: one under a pixel is not drawn; the ticks of "+" point up.
        CellInput b;
        b.chrom = "chrT";
        b.length = 1000;
        b.chr1Len = 1000;
        b.window = Qt::white;
        const SvCall tiny = sv("chrT", 500, "chrT", 503); // 0.5 px apart
        const SvCall wide = sv("chrT", 300, "chrT", 700, "+", "-");
        // The cell holds plain pointers to the local calls, so both must outlive the rendering. 3
        // bp of 1,000 on a body 158.5 px high come to about 0.48 px.
        b.intraSVs = {&tiny};
        const QImage none = render(b);
        int ink = 0;
        // The count begins 3 px right of the body, so the body's own outline isn't taken for a
        // bracket.
        for (int y = 0; y < 170; ++y)
            for (int x = int(body.right()) + 3; x < 63; ++x)
                ink += none.pixelColor(x, y) != QColor(Qt::white);
        QCOMPARE(ink, 0);
        b.intraSVs = {&wide};
        const QImage ticks = render(b);
        const int bx = int(body.right() + 5);
        // The ends are at y 48.3 and 111.7. The samples 6 px outside them must hit ink and the one
        // 8 px below the upper end must not, which tells a tick's direction from a line running
        // through.
        const double yLo = body.top() + body.height() * 0.3, yHi = body.top() + body.height() * 0.7;
        QVERIFY(ticks.pixelColor(bx, int(yLo) - 6) != QColor(Qt::white)); // up from the low end
        QCOMPARE(ticks.pixelColor(bx, int(yLo) + 8), QColor(Qt::white));
        QVERIFY(ticks.pixelColor(bx, int(yHi) + 6) != QColor(Qt::white)); // "-": down
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included here,
// after the class.
KESTRINE_TEST(IdeogramPartsTest)
#include "tst_IdeogramParts.moc"
