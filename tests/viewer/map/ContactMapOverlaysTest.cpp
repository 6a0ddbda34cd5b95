// The overlays over the GL frame: guide lines as data, the cover, the badges,
// and the SV markers' placement, hits, colours and labels.

#include "TestMain.h"

#include "viewer/map/ContactMapOverlays.h"
#include "viewer/map/ContactSVMarkersOverlay.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace contactmap;

namespace {

// Checks the overlays drawn over the map, both as computed data and as painted pixels. Small
// builders make regions and markers, and the tests pass them to free functions for guide lines,
// badge text, marker points, colours and label origins, whose results are compared with worked
// geometry. The widget tests go through setters such as setCursorPoint, setInfoText and setState,
// then read back dirty regions, cached markers or a rendered image. Much of the geometry uses a
// 400 by 200 view, in which the triangle's sides run at 45 degrees.
RegionSpec region(const QString &chrom, qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{chrom, start, end, reversed};
}

// The ends are stored in the order given, not sorted by position, so a test can pass them swapped.
// Each call makes a fresh id, so two markers with equal loci can still be told apart, which the
// hit test relies on.
SVMarkersState::SVMarker marker(const QString &chrom1, qint64 bp1, const QString &chrom2, qint64 bp2,
                                const QString &strand1 = QStringLiteral("+"),
                                const QString &strand2 = QStringLiteral("-"))
{
    SVMarkersState::SVMarker m;
    m.id = QUuid::createUuid();
    m.chrom1 = chrom1;
    m.bp1 = bp1;
    m.strand1 = strand1;
    m.chrom2 = chrom2;
    m.bp2 = bp2;
    m.strand2 = strand2;
    m.displayName = QStringLiteral("Deletion (1.0 kb)");
    return m;
}

// Keeps the order guideLines returned, so tests can index the result: of a pair, element 0 is the
// line towards the left and element 1 the one towards the right.
std::vector<GuideLine> ofKind(const std::vector<GuideLine> &lines, GuideKind kind)
{
    std::vector<GuideLine> out;
    for (const GuideLine &g : lines)
        if (g.kind == kind)
            out.push_back(g);
    return out;
}

// Stops at the first pixel that is not fully transparent, so the image must have started out
// transparent. A null image has no rows and gives false.
bool paintsSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

// The data columns carry these types through QVariant, so they are declared as metatypes before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<QPointF>)
Q_DECLARE_METATYPE(SVMarkersState::SVMarker)

class ContactMapOverlaysTest : public QObject {
    Q_OBJECT

private slots:
    void guideLinesAsData()
    {
        const QSizeF size(400, 200);
        // A view without width or height has no triangle, so even a cursor and a POI together
        // yield no lines.
        QVERIFY(guideLines(QSizeF(0, 200), QPointF(10, 10), 0.5, false).empty());
        QVERIFY(guideLines(QSizeF(400, 0), std::nullopt, std::nullopt, true).empty());

        // The outline, in Qt coordinates: apex at the top centre, diagonal at the bottom.
        const auto single = guideLines(size, std::nullopt, std::nullopt, true);
        const auto outline = ofKind(single, GuideKind::outline);
        // The count is checked before indexing: a failed QCOMPARE leaves the test, so the lookups
        // below cannot read past the end.
        QCOMPARE(outline.size(), 3u);
        QCOMPARE(outline[0].line, QLineF(0, 200, 200, 0));
        QCOMPARE(outline[1].line, QLineF(400, 200, 200, 0));
        QCOMPARE(outline[2].line, QLineF(0, 200, 400, 200));
        QVERIFY(outline[0].halo);
        QVERIFY(ofKind(single, GuideKind::abBoundary).empty());

        // Multi mode: the AB boundaries rise at 45° from the middle, without halo.
        const auto ab = ofKind(guideLines(size, std::nullopt, std::nullopt, false), GuideKind::abBoundary);
        QCOMPARE(ab.size(), 2u);
        // A 45° line from the middle meets the triangle's side at height w * h / (w + 2h), here
        // 80,000 / 800 = 100, so the boundaries end at (100, 100) and (300, 100).
        const double o = 400.0 * 200 / (400 + 400);
        QCOMPARE(ab[0].line, QLineF(200, 200, 200 - o, 200 - o));
        QCOMPARE(ab[1].line, QLineF(200, 200, 200 + o, 200 - o));
        QVERIFY(!ab[0].halo);
    }

    void cursorAndPoiLines_data()
    {
        QTest::addColumn<std::optional<QPointF>>("cursor");
        QTest::addColumn<int>("cursorLines");
        // At y 100, half-way up, the triangle spans x 100 to 300. The cursor at 200 is therefore
        // inside, while 20 and 390 are within the view but outside the triangle.
        QTest::newRow("inside") << std::optional(QPointF(200, 100)) << 2;
        QTest::newRow("left of the triangle") << std::optional(QPointF(20, 100)) << 0;
        QTest::newRow("right of the triangle") << std::optional(QPointF(390, 100)) << 0;
        QTest::newRow("none") << std::optional<QPointF>() << 0;
    }
    void cursorAndPoiLines()
    {
        QFETCH(std::optional<QPointF>, cursor);
        QFETCH(int, cursorLines);
        const auto lines = guideLines(QSizeF(400, 200), cursor, std::nullopt, true);
        const auto guides = ofKind(lines, GuideKind::cursor);
        QCOMPARE(int(guides.size()), cursorLines);
        // Both lines run at 45°, so they move sideways as far as they go down: 100 pixels from
        // (200, 100), ending at x 100 and x 300.
        if (cursorLines == 2) {
            // Down to the row and column loci on the diagonal.
            QCOMPARE(guides[0].line, QLineF(200, 100, 100, 200));
            QCOMPARE(guides[1].line, QLineF(200, 100, 300, 200));
        }
        QCOMPARE(ofKind(lines, GuideKind::outline).size(), 3u); // the outline stays
    }

    // A line of no length is still returned. Callers can count on a pair for a visible cursor or
    // POI, even when the point lies on the diagonal or at its very end.
    void cursorOnTheDiagonalAndPoiAtTheEnds()
    {
        const QSizeF size(400, 200);
        const auto onDiagonal = ofKind(guideLines(size, QPointF(100, 200), std::nullopt, true), GuideKind::cursor);
        QCOMPARE(onDiagonal.size(), 2u);
        QCOMPARE(onDiagonal[0].line.length(), 0.0);

        const auto left = ofKind(guideLines(size, std::nullopt, 0.0, true), GuideKind::poi);
        QCOMPARE(left.size(), 2u);
        QCOMPARE(left[0].line.length(), 0.0);
        // From a point x on the diagonal, the right line meets the right side at height 2h(w - x)
        // / (w + 2h). With x 0 that is 160,000 / 800 = 200, which equals the view height, so the
        // line ends at the apex (200, 0).
        const double b = std::min(2.0 * 400 * 200 / (400 + 400), 200.0);
        QCOMPARE(left[1].line, QLineF(0, 200, b, 200 - b));
        // Wider than twice the height: a far POI's left line is capped at the height.
        const auto capped = ofKind(guideLines(QSizeF(1000, 200), std::nullopt, 0.9, true), GuideKind::poi);
        // Without the cap the left line would rise 2 * 900 * 200 / 1,400, about 257 pixels, and
        // leave the view. Capped at 200, it goes from x 900 to x 700 at the top.
        QCOMPARE(capped[0].line, QLineF(900, 200, 700, 0));
    }

    // A pointer move repaints thin bands along the lines it leaves and enters,
    // and what it repaints there is what a whole repaint would draw.
    void pointerMoveRepaintsOnlyTheLines()
    {
        ContactGuidelineOverlay guides;
        guides.resize(1600, 800);
        // The POI stands at x 480 on the diagonal, and its lines do not move during the test. They
        // show whether a pointer move repaints more than the cursor's own lines.
        guides.setPoiFrac(0.3);
        guides.setCursorPoint(QPointF(800, 20)); // near the apex: the longest lines
        // Paints everything, with no region passed, into a fresh transparent image. It serves as
        // the starting picture and later as the reference for the partial repaint.
        auto whole = [&guides] {
            QImage image(guides.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            guides.paint(p);
            return image;
        };
        QImage image = whole();

        // Reads the cursor point held at this moment, so it has to run before the next
        // setCursorPoint. Filtering by kind drops the outline and the AB boundaries.
        const std::vector<GuideLine> before = ofKind(guideLines(QSizeF(guides.size()), guides.cursorPoint(),
                                                                std::nullopt, false), GuideKind::cursor);
        guides.setCursorPoint(QPointF(700, 120));
        const std::vector<GuideLine> after = ofKind(guideLines(QSizeF(guides.size()), guides.cursorPoint(),
                                                               std::nullopt, false), GuideKind::cursor);
        // Covers the old lines as well as the new ones: the old have to be erased and the new
        // drawn.
        const QRegion dirty = guides.lastDirtyRegion();
        // Every pixel of both pairs of lines, a little beside them too.
        for (const auto *lines : {&before, &after})
            for (const GuideLine &g : *lines)
                for (double t = 0; t <= 1; t += 0.01)
                    for (const QPointF d : {QPointF(0, 0), QPointF(2, 0), QPointF(-2, 0), QPointF(0, 2)})
                        QVERIFY(dirty.contains((g.line.pointAt(t) + d).toPoint()));
        double area = 0;
        for (const QRect &r : dirty)
            area += double(r.width()) * r.height();
        // The limit is a tenth of 1,280,000 pixels. A bounding box would not pass: the old right
        // line alone, from (800, 20) to (1580, 800), has a box of 780 by 780, or 608,400 pixels.
        QVERIFY2(area < 0.1 * 1600 * 800, qPrintable(QString::number(area)));
        QVERIFY(!dirty.contains(QPoint(1000, 799))); // the diagonal between the lines is left alone
        // This point lies on the POI's right line: 280 right of x 480 and 280 above the diagonal
        // at y 800.
        QVERIFY(!dirty.contains(QPoint(760, 520)));  // so is the POI's right line, which stayed

        // Repainted as the backing store does: cleared under the clip, then painted.
        {
            QPainter p(&image);
            // The clip bounds both the clearing and the painting. A changed pixel that the dirty
            // region left out keeps its old value and is counted as differing below.
            p.setClipRegion(dirty);
            // Source mode writes the transparent colour itself. Under SourceOver a transparent
            // fill changes nothing, and the old lines would stay in the image.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(image.rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            guides.paint(p, dirty);
        }
        const QImage expected = whole();
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != expected.pixel(x, y))
                    ++differing;
        QCOMPARE(differing, 0);

        // The same point again, or a move that keeps the guides hidden, repaints nothing.
        guides.setCursorPoint(QPointF(10, 10)); // outside the triangle: the guides go
        QVERIFY(!guides.lastDirtyRegion().isEmpty());
        // The last region is kept when nothing needs repainting. Both (10, 10) and (12, 10) are
        // outside the triangle, so the second move has no lines to erase or draw and the value
        // stays as it was.
        const QRegion previous = guides.lastDirtyRegion();
        guides.setCursorPoint(QPointF(12, 10));
        QCOMPARE(guides.lastDirtyRegion(), previous);
    }

    void overlaysPaint()
    {
        ContactGuidelineOverlay guides;
        guides.resize(400, 200);
        guides.setCursorPoint(QPointF(200, 100));
        QVERIFY(paintsSomething(guides.image()));
        guides.resize(0, 200);
        // Without width there is nothing to draw into, and the result is a null image.
        QVERIFY(guides.image().isNull());

        DeactivatedContactMapView cover;
        cover.resize(400, 200);
        QVERIFY(cover.isHidden());
        cover.setActive(true);
        QVERIFY(!cover.isHidden());
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        cover.render(&image);
        // At y 190 the triangle spans x 10 to 390, so x 200 is well inside. At y 2 it spans only
        // 198 to 202, which leaves (2, 2) outside.
        QVERIFY(qAlpha(image.pixel(200, 190)) > 0); // the triangle is covered
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);      // beside it nothing
        cover.setActive(false);
        QVERIFY(cover.isHidden());
    }

    void badgeRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("runs");
        // A colon followed by a space ends the label, so this line gives one run for the label and
        // one for the rest.
        QTest::newRow("label and value") << "Contacts: 12" << QStringList{"Contacts:"} << 2;
        QTest::newRow("no colon") << "chr1 x" << QStringList{} << 1;
        QTest::newRow("colon at the end") << "Contacts:" << QStringList{} << 1;
        QTest::newRow("colon without a space") << "chr1:1,000 \u00d7 chr1:2,000" << QStringList{} << 1;
        QTest::newRow("only the first colon splits") << "POI: chr2:2,000" << QStringList{"POI:"} << 2;
        // Each line is split on its own: "a" gives one run, the empty line none, and the two
        // labelled lines two each, five in total.
        QTest::newRow("lines") << "a\nDistance: 1 kb\n\nContacts: 3" << QStringList{"Distance:", "Contacts:"} << 5;
    }
    void badgeRuns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, labels);
        QFETCH(int, runs);
        const BadgeText b = badgeText(text);
        QCOMPARE(int(b.runs.size()), runs);
        QStringList found;
        // Run positions count within the converted text, so the label is cut from b.text and not
        // from the input.
        for (const BadgeRun &r : b.runs)
            if (r.isLabel)
                found << b.text.mid(r.start, r.length);
        QCOMPARE(found, labels);
        // Each newline becomes one line separator, so turning the separators back must restore the
        // input exactly. Nothing may be trimmed or added.
        QCOMPARE(QString(b.text).replace(QChar(QChar::LineSeparator), QLatin1Char('\n')), text);
    }

    void badges()
    {
        QWidget map;
        map.resize(400, 200);
        auto *hover = new ContactHoverOverlay(&map);
        auto *poi = new ContactPoiOverlay(&map);
        // isVisible also needs a shown parent, so the map is shown first. The check that follows
        // proves that showing the parent does not bring up a badge without text.
        map.show();
        QVERIFY(hover->isHidden());
        hover->setInfoText(QString()); // empty: stays hidden
        QVERIFY(hover->isHidden());
        hover->setInfoText(QStringLiteral("chr1:1 \u00d7 chr1:2\nContacts: 3"));
        QVERIFY(hover->isVisible());
        QCOMPARE(hover->pos(), QPoint(63, 5));
        // The empty text set earlier caused no layout, so the first real text is layout number
        // one.
        QCOMPARE(hover->layoutCount(), 1);
        const QSize size = hover->size();
        hover->setInfoText(QStringLiteral("chr1:1 \u00d7 chr1:2\nContacts: 3"));
        QCOMPARE(hover->layoutCount(), 1); // the same text: no relayout
        hover->setInfoText(QStringLiteral("chr1:1 \u00d7 chr1:2\nDistance: 1 bp\nContacts: 3"));
        QVERIFY(hover->height() > size.height());
        // A long line wraps at 304 px.
        hover->setInfoText(QString(200, QLatin1Char('x')));
        QVERIFY(hover->width() <= 304 + 16 + 1);
        hover->setInfoText(QString());
        QVERIFY(hover->isHidden());

        poi->setInfoText(QStringLiteral("POI: chr2:2,000,000"));
        QCOMPARE(poi->pos(), QPoint(63, 10));
        QImage image(poi->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        poi->render(&image);
        QVERIFY(paintsSomething(image));
    }

    // --- SV markers ---

    void markerPlacement_data()
    {
        // Each locus becomes a fraction of the full width, and the point is their mean across and
        // their distance upward. In the first row 1,250 and 1,750 give 0.25 and 0.75, so x is 0.5
        // * 400 = 200 and y is 0.5 * 200 = 100.
        QTest::addColumn<SVMarkersState::SVMarker>("m");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("reverseA");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QPointF>("point"); // measured upward, view 400 x 200

        // A chr1 [1,000, 2,000]; B chr2 [5,000, 6,000] (multi), pads 0, zoom 1.
        QTest::newRow("single: the contact of two loci") << marker("chr1", 1'250, "chr1", 1'750) << true << false
                                                         << true << QPointF(200, 100);
        QTest::newRow("single: ends inclusive") << marker("chr1", 1'000, "chr1", 2'000) << true << false << true
                                                << QPointF(200, 200);
        // Both ends must lie in the region: 2,000 is still inside, but 999 alone is enough to
        // leave the marker out.
        QTest::newRow("single: one base beyond") << marker("chr1", 999, "chr1", 2'000) << true << false << false
                                                 << QPointF();
        QTest::newRow("single: region B ignored") << marker("chr1", 1'500, "chr2", 5'500) << true << false << false
                                                  << QPointF();
        QTest::newRow("coincident ends on the diagonal") << marker("chr1", 1'500, "chr1", 1'500) << true << false
                                                         << true << QPointF(200, 0);
        QTest::newRow("reversed A: near the start drawn at the right")
            << marker("chr1", 1'000, "chr1", 1'000) << true << true << true << QPointF(400, 0);
        // In multi mode region A takes the left half of the width and B the right half. A's ends
        // become 0 and 0.5, so the point is at 0.25 * 400 = 100 and 0.5 * 200 = 100.
        QTest::newRow("multi: AA") << marker("chr1", 1'000, "chr1", 2'000) << false << false << true
                                   << QPointF(100, 100);
        QTest::newRow("multi: BB") << marker("chr2", 5'000, "chr2", 6'000) << false << false << true
                                   << QPointF(300, 100);
        QTest::newRow("multi: end 1 in A, end 2 in B") << marker("chr1", 2'000, "chr2", 5'000) << false << false
                                                       << true << QPointF(200, 0);
        // The ends are matched to the regions in either order. The end of B is at 1 and the start
        // of A at 0, which puts the contact at the apex.
        QTest::newRow("multi: end 2 in A, end 1 in B") << marker("chr2", 6'000, "chr1", 1'000) << false << false
                                                       << true << QPointF(200, 200);
    }
    void markerPlacement()
    {
        QFETCH(SVMarkersState::SVMarker, m);
        QFETCH(bool, single);
        QFETCH(bool, reverseA);
        QFETCH(bool, placed);
        QFETCH(QPointF, point);
        SVMarkersState s;
        s.isSingleMode = single;
        s.reverseA = reverseA;
        s.loadedRegionA = region("chr1", 1'000, 2'000);
        s.loadedRegionB = region("chr2", 5'000, 6'000);
        const auto p = markerPoint(m, s, 400, 200);
        QCOMPARE(p.has_value(), placed);
        if (p) {
            // QCOMPARE on doubles is a relative comparison that is of no use near zero. Adding 1
            // to both sides lets expected coordinates of 0 be compared.
            QCOMPARE(p->x() + 1, point.x() + 1);
            QCOMPARE(p->y() + 1, point.y() + 1);
        }
    }

    void overlappingRegionsTryAAFirst()
    {
        // A and B overlap on chr1: the contact is in both AA and BB; AA wins.
        SVMarkersState s;
        // For 1,500 and 2,000 the AA reading gives 0.25 and 0.5, so x is 150; BB gives 0.5 and
        // 0.75, so x is 250. One end in each region would give exactly 200, which the strict
        // comparison below also rules out.
        s.isSingleMode = false;
        s.loadedRegionA = region("chr1", 1'000, 2'000);
        s.loadedRegionB = region("chr1", 1'500, 2'500);
        const auto p = markerPoint(marker("chr1", 1'500, "chr1", 2'000), s, 400, 200);
        QVERIFY(p);
        QVERIFY(p->x() < 200);
        // Only in B: BB.
        const auto q = markerPoint(marker("chr1", 2'100, "chr1", 2'400), s, 400, 200);
        // Both loci lie beyond A's end at 2,000. In B they become 0.8 and 0.95, so x is 350.
        QVERIFY(q && q->x() > 200);
    }

    void hitsAndClicks()
    {
        ContactSVMarkersOverlay overlay;
        overlay.resize(400, 200);
        SVMarkersState s;
        // The mode is left at its default. The expected centre (200, 100) is that of single mode;
        // in multi mode the same marker would be at x 100.
        s.loadedRegionA = region("chr1", 1'000, 2'000);
        SVMarkersState::SVMarker first = marker("chr1", 1'250, "chr1", 1'750);
        SVMarkersState::SVMarker second = marker("chr1", 1'250, "chr1", 1'750);
        // The order counts: both rings share one centre, the later entry is drawn on top, and a
        // hit must return it. Only the ids tell the two apart.
        s.svCalls = {first, second};
        overlay.setState(s);
        QCOMPARE(overlay.cachedMarkers().size(), 2u);
        const QPointF centre(200, 100); // Qt coordinates
        QCOMPARE(overlay.cachedMarkers()[0].point, centre);

        // Radius 9 hits, 9.01 does not; the ring drawn last wins.
        QCOMPARE(overlay.markerHit(centre + QPointF(9, 0))->marker->id, second.id);
        QVERIFY(!overlay.markerHit(centre + QPointF(9.01, 0)));

        std::optional<QRectF> clicked;
        overlay.onMarkerClicked = [&](const SVMarkersState::SVMarker &, QRectF r) { clicked = r; };
        // The offset (3, -4) is 5 pixels from the centre, inside the hit radius of 9.
        QVERIFY(overlay.pressAt(centre + QPointF(3, -4)));
        QCOMPARE(*clicked, QRectF(193, 93, 14, 14)); // centred on the ring, not the click
        QVERIFY(!overlay.pressAt(QPointF(20, 20)));

        // Presses pass to the map during a flip and under hideAll.
        overlay.setHiddenForFlip(true);
        QVERIFY(!overlay.takesPress(centre));
        overlay.setHiddenForFlip(false);
        QVERIFY(overlay.takesPress(centre));
        s.hideAll = true;
        overlay.setState(s);
        QVERIFY(!overlay.takesPress(centre));
        QVERIFY(overlay.cachedMarkers().empty());

        // An empty state, or a region A without span, places nothing.
        overlay.setState(SVMarkersState());
        QVERIFY(overlay.cachedMarkers().empty());
        // hideAll is cleared first. Otherwise the empty result would come from hiding and not from
        // a region whose start equals its end.
        s.hideAll = false;
        s.loadedRegionA = region("chr1", 5, 5);
        overlay.setState(s);
        QVERIFY(overlay.cachedMarkers().empty());
    }

    void ringsAreDrawn()
    {
        ContactSVMarkersOverlay overlay;
        overlay.resize(400, 200);
        SVMarkersState s;
        s.loadedRegionA = region("chr1", 1'000, 2'000);
        s.svCalls = {marker("chr1", 1'250, "chr1", 1'750)};
        overlay.setState(s);
        auto draw = [&] {
            QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            overlay.paint(p);
            return image;
        };
        QImage image = draw();
        // A ring of radius 5 about (200, 100): its stroke, not its centre.
        QVERIFY(qAlpha(image.pixel(205, 100)) > 0);
        // The ring is only stroked, so the map contact under its centre stays visible.
        QCOMPARE(qAlpha(image.pixel(200, 100)), 0);
        QCOMPARE(qAlpha(image.pixel(150, 150)), 0);
        // Hovered: radius 7 and a label above.
        overlay.setHoveredSvId(s.svCalls.front().id);
        image = draw();
        QVERIFY(qAlpha(image.pixel(207, 100)) > 0);
        // The enlarged ring reaches up to about y 93, so paint at y 78 belongs to the label.
        QVERIFY(qAlpha(image.pixel(200, 78)) > 0);
    }

    void flipFadesTheRings()
    {
        ContactSVMarkersOverlay overlay;
        overlay.setHiddenForFlip(true);
        // The opacity changes over time, so QTRY_COMPARE keeps the event loop running until the
        // value is reached or the wait times out.
        QTRY_COMPARE(overlay.opacity(), 0.0);
        overlay.setHiddenForFlip(false);
        QTRY_COMPARE(overlay.opacity(), 1.0);
    }

    void colours_data()
    {
        QTest::addColumn<SVMarkersState::SVMarker>("m");
        QTest::addColumn<QColor>("colour");
        const QColor purple(0xAF, 0x52, 0xDE);
        QTest::newRow("two chromosomes") << marker("chr1", 1, "chr2", 2) << purple;
        QTest::newRow("lower +, higher -") << marker("chr1", 1, "chr1", 2, "+", "-")
                                           << QColor::fromRgbF(0.3f, 0.65f, 0.9f);
        // The strands are read in order of position, not of the ends: position 1 carries the minus
        // and position 2 the plus, the reverse of the row above.
        QTest::newRow("swapped positions") << marker("chr1", 2, "chr1", 1, "+", "-") << QColor(0xFF, 0x3B, 0x30);
        QTest::newRow("equal strands") << marker("chr1", 1, "chr1", 2, "-", "-") << QColor(0xFF, 0x95, 0x00);
        // Strands other than plus and minus fall back to the colour used for two chromosomes.
        QTest::newRow("other strand texts") << marker("chr1", 1, "chr1", 2, "?", "-") << purple;
    }
    void colours()
    {
        QFETCH(SVMarkersState::SVMarker, m);
        QTEST(markerColor(m), "colour");
    }

    void labelPositions_data()
    {
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("x");
        QTest::newRow("centred") << QPointF(200, 100) << 200.0 - 30;
        // Centring would start the label at 20 - 30 = -10, so it is moved to the margin of 6.
        QTest::newRow("near the left edge") << QPointF(20, 100) << 6.0;
        // Centring would start it at 360 and end it at 420. The last start that keeps the margin
        // is 400 - 6 - 60 = 334.
        QTest::newRow("near the right edge") << QPointF(390, 100) << 400.0 - 6 - 60;
    }
    void labelPositions()
    {
        QFETCH(QPointF, centre);
        const QPointF origin = markerLabelOrigin(centre, QSizeF(60, 12), 400);
        QTEST(origin.x(), "x");
        // The label's bottom edge stays 15 above the ring's centre, so its height of 12 is taken
        // off as well.
        QCOMPARE(origin.y(), centre.y() - 15 - 12);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end, after the class.
KESTRINE_TEST(ContactMapOverlaysTest)
#include "ContactMapOverlaysTest.moc"
