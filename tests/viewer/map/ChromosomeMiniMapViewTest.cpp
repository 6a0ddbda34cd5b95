// The chromosome mini-map: sizes, scale, cartoon placement, centromeres, the
// viewed part and the connector; and a paint while hidden.

#include "TestMain.h"

#include "../model/ViewModelFixture.h"

#include "viewer/map/ChromosomeMiniMapView.h"

#include <QPainter>
#include <QTest>

using namespace minimap;

// Checks the mini-map in two layers. The free functions are given plain numbers and must return
// exact pixel positions, mostly from a default Config whose cartoons span x 58 to 185. A real
// widget is then built on a view model and rendered without being shown. The geometry tests share
// no data, while the widget test depends on order: region first, then the view, then the switch to
// two regions.
class ChromosomeMiniMapViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    // QtTest calls init before and cleanup after each test function, so every test gets a settings
    // object of its own.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void sizes()
    {
        const Config c;
        QCOMPARE(miniMapHeight(true, c), 15.0);
        // Two rows are cartoons 11 high at y 2 and 23, so 23 + 11 + 2 gives 36; one row gives 2 +
        // 11 + 2 = 15.
        QCOMPARE(miniMapHeight(false, c), 36.0);
        QCOMPARE(c.avail(), 127.0);
        // chr1 sets the scale even when another chromosome is longer.
        QCOMPARE(referenceLength({{"chr1", 1000}, {"chr2", 5000}}), 1000.0);
        QCOMPARE(referenceLength({{"chr2", 5000}, {"chr3", 7000}}), 7000.0); // no chr1: the longest
        // An empty list gives 1 rather than 0, so a length can still be divided by it.
        QCOMPARE(referenceLength({}), 1.0);
    }

    void cartoons()
    {
        const Config c;
        // Chromosome 1 spans 58 to 185; half its length is right-aligned to 185.
        QCOMPARE(cartoonRect(1000, 1000, 2, c), QRectF(58, 2, 127, 11));
        QCOMPARE(cartoonRect(500, 1000, 2, c), QRectF(185 - 63.5, 2, 63.5, 11));
        QVERIFY(cartoonRect(std::nullopt, 1000, 2, c).isEmpty());
        // Never wider than the room.
        QCOMPARE(cartoonRect(3000, 1000, 2, c).width(), 127.0);
    }

    void centromeres()
    {
        const QList<Cytoband> bands{{"chr1", 0, 100, "p1", "gneg"},
                                    {"chr1", 100, 120, "p11", "acen"},
                                    {"chr1", 120, 140, "q11", "acen"},
                                    {"chr1", 140, 1000, "q2", "gpos50"}};
        // The centromere is where the two acen bands meet, at 120; without such bands there is no
        // position.
        QCOMPARE(centromerePosition(bands), std::optional<qint64>(120));
        QCOMPARE(centromerePosition({{"chr1", 0, 100, "p1", "gneg"}}), std::optional<qint64>());

        const Config c;
        // Both centromeres at one x.
        const auto aligned = centromereAlignedRects(300, 1000, 100, 500, 1000, 2, 23, c);
        QVERIFY(aligned);
        // Each centromere's x is its share of its own chromosome's length, so the second cartoon
        // has to be shifted to match.
        const double xA = aligned->first.left() + aligned->first.width() * 300 / 1000;
        const double xB = aligned->second.left() + aligned->second.width() * 100 / 500;
        QCOMPARE(xA, xB);
        // p-arms of 0.1 and q-arms of 0.9 of 127 would need more room: all shrink.
        const auto shrunk = centromereAlignedRects(900, 1000, 100, 1000, 1000, 2, 23, c);
        // A's short arm of 900 and B's long arm of 900 need 1.8 times the room once aligned, about
        // 229 of 127 pixels.
        QVERIFY(shrunk->first.width() < 127);
        QVERIFY(shrunk->first.left() >= 58 - 1e-9 && shrunk->second.right() <= 185 + 1e-9);
    }

    void viewedPart()
    {
        const QRectF rect(58, 2, 127, 11);
        const auto middle = viewedRange(rect, RegionSpec{"chr1", 250, 500, false}, 1000);
        QCOMPARE(middle->first, 58 + 127 * 0.25);
        QCOMPARE(middle->second, 58 + 127 * 0.5);
        // Within 1 % of an end: it touches that end.
        const auto nearStart = viewedRange(rect, RegionSpec{"chr1", 10, 500, false}, 1000);
        // Base 10 of 1000 would lie at 59.27 but snaps to 58.
        QCOMPARE(nearStart->first, 58.0);
        const auto whole = viewedRange(rect, RegionSpec{"chr1", 0, 1000, false}, 1000);
        QCOMPARE(whole->first, 58.0);
        QCOMPARE(whole->second, 185.0);
        // The region starts past the chromosome's 1000 bases, so there is no range to mark.
        QVERIFY(!viewedRange(rect, RegionSpec{"chr1", 1500, 1800, false}, 1000));
    }

    void connector()
    {
        const QRectF rectA(58, 2, 100, 11);
        const QRectF rectB(58, 23, 100, 11);
        const RegionSpec a{"chr1", 100, 200, false};
        const RegionSpec b{"chr2", 600, 700, false};
        // Without guides: A's end meets B's start.
        auto [xA, xB] = bridgeXs(rectA, rectB, a, b, 1000, 1000, std::nullopt, {0, 0});
        // At 100 pixels for 1000 bases, A's end at 200 lies 20 pixels in and B's start at 600 lies
        // 60 in.
        QCOMPARE(xA, 58 + 20.0);
        QCOMPARE(xB, 58 + 60.0);
        // Reversed: A's start and B's end.
        std::tie(xA, xB) = bridgeXs(rectA, rectB, RegionSpec{"chr1", 100, 200, true},
                                    RegionSpec{"chr2", 600, 700, true}, 1000, 1000, std::nullopt, {0, 0});
        QCOMPARE(xA, 58 + 10.0);
        QCOMPARE(xB, 58 + 70.0);
        // With guides: the loci under the pointer.
        std::tie(xA, xB) = bridgeXs(rectA, rectB, a, b, 1000, 1000, GuidePositions{0.25, 0.75}, {0, 0});
        // A fills the map's first half, so 0.25 is the middle of A: base 150, 15 pixels in.
        QCOMPARE(xA, 58 + 15.0);
        QCOMPARE(xB, 58 + 65.0);
        // The pad is a share of the region's own half: 1 - 100/200 = 0.5 for the shorter one.
        QCOMPARE(padFractions(false, a, RegionSpec{"chr2", 0, 200, false}), std::pair(0.5, 0.0));
        QCOMPARE(padFractions(true, a, b), std::pair(0.0, 0.0));
    }

    void paintsWhileHidden()
    {
        // Declared before the view, which receives a raw pointer to it, so it is destroyed after
        // the view.
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 100'000, 400'000));
        ChromosomeMiniMapView view(vm.get());
        QCOMPARE(view.size(), QSize(190, 15));
        QCOMPARE(view.cartoonRects().first, QRectF(58, 2, 127, 11));
        QCOMPARE(view.labelX(), 2.0);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill the alpha check below would prove
        // nothing.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which could otherwise make the
        // tested pixel opaque.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // never shown
        QVERIFY(qAlpha(image.pixel(60 + 127 / 5, 7)) > 0); // the viewed part
        // Two regions: taller.
        showMulti(*vm, region("chr1", 100'000, 400'000), region("chr2", 1'000'000, 2'000'000));
        // Nothing was called on the view itself: it takes its new height from the view model's
        // change.
        QCOMPARE(view.size(), QSize(190, 36));
        QVERIFY(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

KESTRINE_TEST(ChromosomeMiniMapViewTest)
#include "ChromosomeMiniMapViewTest.moc"
