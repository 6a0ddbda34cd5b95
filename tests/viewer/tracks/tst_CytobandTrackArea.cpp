// The cytoband and gene track area in a real window: its height, hover, pan
// and commit, and the gene popover opened by a tap.

#include "TestMain.h"
#include "Demo.h"
#include "TileService.h"
#include "TrackFixture.h"

#include "ui/Appearance.h"
#include "viewer/tracks/CytobandTrackArea.h"
#include "viewer/tracks/GeneDescriptionPopover.h"

#include <QApplication>
#include <QSignalSpy>

#include <algorithm>
#include <QVBoxLayout>

using namespace tracks;
using Side = MultiRegionViewModel::Side;

namespace {

// The area in a window of its own, 800 points wide.
struct Window {
    QWidget top;
    CytobandTrackArea *area;

    explicit Window(MultiRegionViewModel *vm)
    {
        auto *column = new QVBoxLayout(&top);
        column->setContentsMargins(0, 0, 0, 0);
        area = new CytobandTrackArea(vm);
        column->addWidget(area);
        column->addStretch(1);
        top.resize(800, 200);
    }
    bool show()
    {
        top.show();
        return QTest::qWaitForWindowExposed(&top);
    }
};

std::vector<GenomicTranscript> someGenes()
{
    auto a = transcript("TP53", 7'661'779, 7'687'538, "-", 11);
    a.cancerRelevant = true;
    auto b = transcript("WRAP53", 7'686'000, 7'720'000, "+", 6);
    auto c = transcript("EFNB3", 7'705'000, 7'715'000, "+", 5);
    return {a, b, c};
}

} // namespace

class CytobandTrackAreaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup()
    {
        m_settings.reset();
        ui::applyAppearance(false);
    }

    void growsWhenTranscriptsArrive()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr17", 7'600'000, 7'800'000));
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->height(), CytobandTrackArea::collapsedHeight);
        vm->setGenesA(someGenes());
        QVERIFY(w.area->isHeightAnimating());
        QTRY_COMPARE(w.area->height(), CytobandTrackArea::expandedHeight);
        QTRY_VERIFY(!w.area->isHeightAnimating());
        QVERIFY(!w.area->hitRects(Side::A).empty());
        saveScreenshot(w.top, "cytoband-light");
        ui::applyAppearance(true);
        m_settings->settings.setValue("isDarkMode", true);
        QTRY_VERIFY(ui::isDarkPalette(w.area->palette()));
        saveScreenshot(w.top, "cytoband-dark");
        vm->setGenesA({});
        QTRY_COMPARE(w.area->height(), CytobandTrackArea::collapsedHeight);
    }

    // Before it is first shown the height is set without animation.
    void firstHeightWithoutAnimation()
    {
        auto vm = makeViewModel();
        vm->setGenesA(someGenes());
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->height(), CytobandTrackArea::expandedHeight);
        QVERIFY(!w.area->isHeightAnimating());
    }

    void hoverSetsAndClearsThePoi()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        // A 4 Mb, B 1 Mb: B's strip leaves its right three quarters empty.
        vm->setRegionA(region("chr1", 10'000'000, 14'000'000));
        vm->setRegionB(region("chr1", 50'000'000, 51'000'000));
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->trackB().padFrac, 0.75);
        QTest::mouseMove(w.area, QPoint(200, 8));
        QTRY_VERIFY(vm->poiRegionAFrac().has_value());
        QCOMPARE(*vm->poiRegionAFrac(), 0.5);
        // Into B's data: A's POI ends.
        QTest::mouseMove(w.area, QPoint(450, 8));
        QTRY_VERIFY(vm->poiRegionBFrac().has_value());
        QVERIFY(!vm->poiRegionAFrac().has_value());
        // B's pad: above 1, so absent.
        QTest::mouseMove(w.area, QPoint(700, 8));
        QTRY_VERIFY(!vm->poiRegionBFrac().has_value());
        // B's hover fraction uses its view width, one point less than its frame.
        QCOMPARE(w.area->trackB().viewWidth, 399.0);
        QTest::mouseMove(w.area, QPoint(400 + 50, 8));
        QTRY_VERIFY(vm->poiRegionBFrac().has_value());
        QCOMPARE(*vm->poiRegionBFrac(), 50.0 / (0.25 * 399));
        // Leaving clears it.
        QTest::mouseMove(&w.top, QPoint(400, 150));
        QTRY_VERIFY(!vm->poiRegionBFrac().has_value());
    }

    // A region of span 0 draws nothing, yet hovering still sets and clears.
    void emptyRegionStillHovers()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 5'000, 5'000));
        Window w(vm.get());
        QVERIFY(w.show());
        QTest::mouseMove(w.area, QPoint(400, 8));
        QTRY_VERIFY(vm->poiRegionAFrac().has_value());
        QTest::mouseMove(&w.top, QPoint(400, 150));
        QTRY_VERIFY(!vm->poiRegionAFrac().has_value());
    }

    void dragPansAndCommitsOnce()
    {
        TileService service;
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 10'000'000, 12'000'000));
        Window w(vm.get());
        QVERIFY(w.show());
        const int historyBefore = int(vm->navStack().size());
        QSignalSpy dragging(vm.get(), &MultiRegionViewModel::isDraggingChanged);
        QTest::mousePress(w.area, Qt::LeftButton, {}, QPoint(400, 8));
        QTest::mouseMove(w.area, QPoint(402, 8)); // under 3 points: nothing yet
        QVERIFY(!vm->isDragging());
        QCOMPARE(vm->regionA().startBp, 10'000'000);
        QTest::mouseMove(w.area, QPoint(500, 8));
        QVERIFY(vm->isDragging());
        // 100 points of 800 at 2 Mb: 250 kb to the left.
        QCOMPARE(vm->regionA().startBp, 9'750'000);
        QCOMPARE(vm->panState()->trackPanOffsetA(), 100.0);
        QVERIFY(vm->poiRegionAFrac().has_value()); // the POI follows the pointer
        QCOMPARE(*vm->poiRegionAFrac(), 500.0 / 800);
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, QPoint(500, 8));
        QVERIFY(!vm->isDragging());
        QCOMPARE(int(vm->navStack().size()), historyBefore + 1);
        QTRY_VERIFY(!service.calls().empty()); // tiles for the new view
        QVERIFY(!w.area->popover());
        QCOMPARE(int(vm->navStack().size()), historyBefore + 1);
        QTRY_VERIFY(!vm->isLoading());
    }

    void tapOnALabelOpensThePopover()
    {
        TileService service;
        service.server.script("GET", "/genes/description",
                              {backend::Reply::json(R"({"name":"TP53","summary":"Tumour suppressor.","sources":[],"cancer_relevant":true})")});
        auto vm = makeViewModel();
        vm->setRegionA(region("chr17", 7'600'000, 7'800'000));
        vm->setGenesA(someGenes());
        Window w(vm.get());
        QVERIFY(w.show());
        const auto &rects = w.area->hitRects(Side::A);
        QVERIFY(!rects.empty());
        const GeneHitRect tp53 = *std::find_if(rects.begin(), rects.end(), [](const GeneHitRect &r) {
            return r.name == u"TP53";
        });
        // A press shrinks the label until release.
        const QPoint at = tp53.labelRect.center().toPoint();
        QTest::mousePress(w.area, Qt::LeftButton, {}, at);
        QCOMPARE(w.area->trackA().pressedGeneName, std::optional<QString>("TP53"));
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, at);
        QVERIFY(!w.area->trackA().pressedGeneName);
        QVERIFY(w.area->activeGene().has_value());
        QCOMPARE(w.area->activeGene()->name, QString("TP53"));
        QVERIFY(w.area->popover());
        QTRY_COMPARE(w.area->popover()->state(), GeneDescriptionPopover::State::loaded);
        saveScreenshot(*w.area->popover(), "gene-popover");
        // A second tap opens a new popover with a new id.
        const QUuid first = w.area->activeGene()->id;
        w.area->popover()->close();
        QVERIFY(!w.area->activeGene());
        QTest::mouseClick(w.area, Qt::LeftButton, {}, at);
        QVERIFY(w.area->activeGene() && w.area->activeGene()->id != first);
        QTRY_COMPARE(service.server.count("GET", "/genes/description"), 2);
        QTRY_COMPARE(w.area->popover()->state(), GeneDescriptionPopover::State::loaded);
        w.area->popover()->close();
        QVERIFY(!w.area->activeGene());
        QTRY_VERIFY(!w.area->popover());
        // A drag that starts on a label opens nothing.
        QTest::mousePress(w.area, Qt::LeftButton, {}, at);
        QTest::mouseMove(w.area, at + QPoint(30, 0));
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, at + QPoint(30, 0));
        QVERIFY(!w.area->activeGene());
        QVERIFY(!w.area->popover());
        QTRY_VERIFY(!service.calls().empty()); // the pan committed
        QTRY_VERIFY(!vm->isLoading());
    }

    // A new transcript list with the same count, first and last id gets new
    // rectangles: a tap must not open the gene that was there before.
    void newTranscriptsRefreshTheRectangles()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr17", 7'600'000, 7'800'000));
        auto genes = someGenes();
        vm->setGenesA(genes);
        Window w(vm.get());
        QVERIFY(w.show());
        const auto before = w.area->hitRects(Side::A);
        genes[1].geneName = "OTHER";
        genes[1].start += 40'000;
        genes[1].end += 40'000;
        vm->setGenesA(genes);
        const auto after = w.area->hitRects(Side::A);
        QCOMPARE(after.size(), before.size());
        QVERIFY(std::any_of(after.begin(), after.end(), [](const GeneHitRect &r) { return r.name == u"OTHER"; }));
    }

    // The demo service's genes around TP53: more isoforms than rows.
    void demoGenes()
    {
        backend::Server server;
        backend::installGenomeRoutes(server);
        CloudClient client(server.baseUrl());
        client.setTokens("A1", "R1", 3600);
        TileClient::setClient(&client);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr17", 7'600'000, 7'800'000));
        Window w(vm.get());
        w.top.resize(1000, 200);
        QVERIFY(w.show());
        vm->fetchTracks();
        QTRY_COMPARE(w.area->height(), CytobandTrackArea::expandedHeight);
        const auto &track = w.area->trackA();
        QVERIFY(track.codingTranscripts().size() >= 7);
        QVERIFY(track.packGeneRows(w.area->width()).size() < track.codingTranscripts().size());
        vm->setPoiRegionAFrac(0.4);
        saveScreenshot(w.top, "cytoband-demo");
        vm.reset();
        for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession(), &TileClient::longSession()})
            s->clearConnectionCache();
        TileClient::setClient(nullptr);
        server.stop();
    }

    // Two strips meet at W/2 with a separator; the centromere is hatched and
    // a reversed region is drawn in orange.
    void multiModeStrips()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 115'000'000, 135'000'000));
        vm->setRegionB(region("chr17", 20'000'000, 30'000'000, true));
        vm->panState()->setGuidePositions(GuidePositions{0.25, 0.625});
        Window w(vm.get());
        w.top.resize(801, 100);
        QVERIFY(w.show());
        QCOMPARE(w.area->stripRect(Side::A), QRectF(0, 0, 400.5, 16));
        QCOMPARE(w.area->stripRect(Side::B), QRectF(400.5, 0, 400.5, 16));
        QCOMPARE(w.area->trackB().viewWidth, 399.5);
        QCOMPARE(w.area->trackB().guideBps, std::vector<qint64>{25'000'000});
        const QImage img = w.area->grab().toImage();
        const QColor window = w.area->palette().color(QPalette::Window);
        QVERIFY(img.pixelColor(400, 1) != window); // the separator
        saveScreenshot(w.top, "cytoband-multi");
    }

    void springSettles()
    {
        QCOMPARE(CytobandTrackArea::springValue(0), 0.0);
        // It overshoots a little, then settles on 1.
        double peak = 0;
        for (double t = 0; t < 0.6; t += 0.005)
            peak = std::max(peak, CytobandTrackArea::springValue(t));
        QVERIFY(peak > 1.0 && peak < 1.05);
        QVERIFY(std::abs(CytobandTrackArea::springValue(0.6) - 1) < 0.002);
    }
};

KESTRINE_TEST(CytobandTrackAreaTest)
#include "tst_CytobandTrackArea.moc"
