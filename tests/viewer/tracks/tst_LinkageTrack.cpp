// The linkage strip's scale, mapping and labels, and the linkage area's
// hover, drag and commit in a real window.

#include "TestMain.h"
#include "TileService.h"
#include "TrackFixture.h"

#include "ui/Appearance.h"
#include "viewer/tracks/LinkageTrackArea.h"

#include <QPainter>

#include <cmath>
#include <limits>

using namespace tracks;
using Side = MultiRegionViewModel::Side;

// Tests the linkage strip at three levels. Static and per-strip calculations (maxima, y positions,
// scale texts, guide labels) are compared with numbers worked out by hand. Strips built by strip()
// are painted into an image by paint(), and the tests then count or compare pixels. The last tests
// put a LinkageTrackArea into a shown Window, send it mouse events or view model changes, and read
// the outcome back from the view model or a grabbed image. The metatype declaration lets the data
// tables carry float vectors as columns.
Q_DECLARE_METATYPE(std::vector<float>)

namespace {

constexpr float nan_ = std::numeric_limits<float>::quiet_NaN();

// The loaded window starts out equal to the visible region, so the values divide 1 Mb evenly and
// no part is cut off. Tests that need the two to differ overwrite region or dataRegion afterwards.
LinkageRegionTrack strip(bool oe, std::vector<float> values)
{
    LinkageRegionTrack t;
    t.oeMode = oe;
    t.linkage = std::move(values);
    t.region = region("chr1", 0, 1'000'000);
    t.dataRegion = t.region;
    return t;
}

// The second colour is the one orangePixels() looks for, so changing it means changing the
// thresholds there too. None of the other four passes them: navy and black have too little red,
// white has too much green.
StripColors colors()
{
    return {QColor(13, 54, 81), QColor(232, 100, 57), Qt::black, QColor(0, 0, 0, 128), Qt::white};
}

QImage paint(const LinkageRegionTrack &t, int w = 400)
{
    // The image is 36 pixels high, the height the expected y values assume. The white fill matters
    // as well: curvesEndWithTheRegion() takes each pixel that is not white as drawn.
    QImage img(w, 36, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    t.paint(p, QSizeF(w, 36), colors());
    return img;
}

// Counting starts at row 12, where a value equal to the maximum lands, so orange caption text
// above the curve area does not add to the count.
int orangePixels(const QImage &img)
{
    int n = 0;
    for (int y = 12; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Only nearly solid orange passes. The strip's (232, 100, 57) does, but the same
            // colour at half strength over white is about (244, 178, 156) and fails on both green
            // and blue, so faint fills and soft edges are not counted.
            n += c.red() > 200 && c.green() > 80 && c.green() < 150 && c.blue() < 100 ? 1 : 0;
        }
    return n;
}

// The area is a child of top and is deleted with it, so the raw pointer needs no delete. The view
// model is only borrowed: create it before the Window, so that it is destroyed after it.
struct Window {
    QWidget top;
    LinkageTrackArea *area;
    explicit Window(MultiRegionViewModel *vm, int w = 800)
    {
        area = new LinkageTrackArea(vm, &top);
        area->setGeometry(0, 0, w, LinkageTrackArea::trackHeight);
        // The top widget is 100 high, which leaves room below the strip. hover() moves the pointer
        // there to leave the area.
        top.resize(w, 100);
    }
    bool show()
    {
        top.show();
        // Returns false when the window is not exposed in time, so callers wrap show() in QVERIFY
        // before they send mouse events.
        return QTest::qWaitForWindowExposed(&top);
    }
};

} // namespace

class LinkageTrackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so each
    // row gets its own ScopedSettings.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void sharedMaxima_data()
    {
        QTest::addColumn<bool>("oe");
        QTest::addColumn<bool>("log");
        QTest::addColumn<std::vector<float>>("a");
        QTest::addColumn<std::vector<float>>("b");
        QTest::addColumn<std::vector<float>>("poi");
        QTest::addColumn<float>("avg");
        QTest::addColumn<float>("poiMax");
        // O/E magnitudes are capped at 2 before the log: -3, 2.5 and -5 all become 2, and log1p(2)
        // = 1.0986123 for the curves and the profile alike.
        QTest::newRow("O/E log, |v| above 2") << true << true << std::vector<float>{-3, 1} << std::vector<float>{2.5f}
                                              << std::vector<float>{-5} << 1.0986123f << 1.0986123f;
        // Without the log the cap itself is the maximum, so |-3| gives 2. The profile's 0.5 is
        // below the cap and stays as it is.
        QTest::newRow("O/E linear, |v| above 2") << true << false << std::vector<float>{-3, 1} << std::vector<float>{}
                                                 << std::vector<float>{0.5f} << 2.0f << 0.5f;
        // Below the cap the largest magnitude wins across both vectors: |-1| in b beats 0.5 in a,
        // giving log1p(1).
        QTest::newRow("O/E log, small") << true << true << std::vector<float>{0.5f} << std::vector<float>{-1}
                                        << std::vector<float>{} << std::log1p(1.0f) << 0.0f;
        // Raw counts have no cap and no absolute value: -4 is ignored and 9 gives log1p(9).
        QTest::newRow("raw log") << false << true << std::vector<float>{9, -4} << std::vector<float>{3}
                                 << std::vector<float>{99} << std::log1p(9.0f) << std::log1p(99.0f);
        // The linear flag changes the curves only. Their maximum is the plain 30, taken from b,
        // while the profile's is still log1p(99).
        QTest::newRow("raw linear") << false << false << std::vector<float>{9, -4} << std::vector<float>{30}
                                    << std::vector<float>{99} << 30.0f << std::log1p(99.0f);
        // Negative values and zero leave a raw maximum at 0, which stands for no scale.
        QTest::newRow("raw, nothing positive") << false << false << std::vector<float>{-1, 0}
                                               << std::vector<float>{} << std::vector<float>{} << 0.0f << 0.0f;
        QTest::newRow("empty") << true << true << std::vector<float>{} << std::vector<float>{} << std::vector<float>{}
                               << 0.0f << 0.0f;
        // A NaN is skipped wherever it stands, first, last or alone in its vector, so 4 and 3 are
        // still found.
        QTest::newRow("NaN never counts") << false << false << std::vector<float>{nan_, 4, nan_}
                                          << std::vector<float>{nan_} << std::vector<float>{nan_, 3}
                                          << 4.0f << std::log1p(3.0f);
        QTest::newRow("NaN only") << true << true << std::vector<float>{nan_} << std::vector<float>{}
                                  << std::vector<float>{nan_} << 0.0f << 0.0f;
    }

    void sharedMaxima()
    {
        QFETCH(bool, oe);
        QFETCH(bool, log);
        QFETCH(std::vector<float>, a);
        QFETCH(std::vector<float>, b);
        QFETCH(std::vector<float>, poi);
        QFETCH(float, avg);
        QFETCH(float, poiMax);
        // The fourth argument is empty in each row, so the expected profile maximum comes from poi
        // alone.
        const LinkageMaxima m = LinkageRegionTrack::sharedMaxima(a, b, poi, {}, oe, log);
        // QCOMPARE compares floats with a relative tolerance, so the rounded literal 1.0986123f is
        // good enough here.
        QCOMPARE(m.avg, avg);
        QCOMPARE(m.poi, poiMax);
    }

    void verticalMapping()
    {
        // O/E against its own maximum |v| = 1.
        LinkageRegionTrack oe = strip(true, {-0.5f, 1.0f, 0.0f});
        QCOMPARE(oe.avgMax(), 1.0f);
        // O/E values spread around a zero line at y = 24, with 12 pixels to either side. The
        // maximum 1 lands at 24 - 12 = 12, and -0.5 at 24 + 0.5 * 12 = 30.
        QCOMPARE(oe.yFor(1.0, oe.avgMax()), 12.0);
        QCOMPARE(oe.yFor(-0.5, oe.avgMax()), 30.0);
        QCOMPARE(oe.yFor(0, oe.avgMax()), 24.0);
        // Raw with t = 100.
        LinkageRegionTrack raw = strip(false, {50});
        // The shared maximum takes the place of the strip's own, which would be 50. Raw values
        // rise from the bottom edge over 24 pixels, so 50 of 100 is 36 - 0.5 * 24 = 24.
        raw.sharedAvgMax = 100;
        QCOMPARE(raw.yFor(50, raw.avgMax()), 24.0);
        QCOMPARE(raw.yFor(0, raw.avgMax()), 36.0);
    }

    void scaleTexts_data()
    {
        QTest::addColumn<bool>("oe");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<float>("t");
        QTest::addColumn<float>("u");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("poi");
        QTest::newRow("raw linear 1,234") << false << true << 1234.0f << 0.0f << "1.2K cts" << "";
        // A log scale keeps its maximum as log1p, and the text turns it back: expm1(log1p(9)) = 9.
        QTest::newRow("raw log") << false << false << std::log1p(9.0f) << 0.0f << "9.0 cts" << "";
        QTest::newRow("O/E log at the cap") << true << false << 1.0986123f << 0.0f << "±2.0 O/E" << "";
        // One decimal is shown, so the profile's 0.75 reads 0.8. The profile text brings its own
        // leading space and brackets; without a profile maximum it is empty.
        QTest::newRow("O/E linear with POI") << true << true << 1.5f << 0.75f << "±1.5 O/E" << " (±0.8 O/E)";
        QTest::newRow("O/E log with POI") << true << false << std::log1p(1.0f) << std::log1p(1.0f) << "±1.0 O/E"
                                          << " (±1.0 O/E)";
        // The raw profile is on log1p whatever the curve's scale.
        QTest::newRow("raw linear with POI") << false << true << 500.0f << std::log1p(99.0f) << "500 cts"
                                             << " (99 cts)";
    }

    void scaleTexts()
    {
        QFETCH(bool, oe);
        QFETCH(bool, linear);
        QFETCH(float, t);
        QFETCH(float, u);
        QFETCH(QString, main);
        QFETCH(QString, poi);
        // The single value 1 plays no part in the expected texts, because both shared maxima are
        // set below.
        LinkageRegionTrack s = strip(oe, {1});
        s.linearScale = linear;
        s.sharedAvgMax = t;
        s.sharedPoiMax = u;
        QCOMPARE(s.scaleTexts(), std::pair(main, poi));
    }

    void profileNeedsItsLength()
    {
        LinkageRegionTrack s = strip(false, {1, 2, 3, 4});
        s.poiFrac = 0.5;
        // Three profile values against four curve values: the lengths differ, so the profile must
        // not be drawn. The fade is still 0.375 with poiFrac at 0.5.
        s.poiLinkage = {1, 2, 3};
        QCOMPARE(s.curveFade(), 0.375);
        QVERIFY(!s.drawsProfile());
        // The lambda works on a copy with the profile cleared. Equal counts show that a profile of
        // the wrong length paints no more orange than having none.
        QCOMPARE(orangePixels(paint(s)), orangePixels(paint([&] {
                     auto t = s;
                     t.poiLinkage.clear();
                     return t;
                 }())) + 0); // only the POI line is orange either way
        s.poiLinkage = {1, 2, 3, 4};
        QVERIFY(s.drawsProfile());
        // The picture is written only when the variable names a directory. Nothing checks the
        // outcome of the save.
        if (const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS"); !dir.isEmpty())
            paint(s).save(dir + "/linkage-profile.png");
        // Both strips have the same poiFrac and so the same POI line. The extra orange can
        // therefore come only from the profile that has the right length.
        QVERIFY(orangePixels(paint(s)) > orangePixels(paint([&] {
                    auto t = s;
                    t.poiLinkage = {1, 2, 3};
                    return t;
                }())));
    }

    // An all-zero profile has no scale and draws nothing (no division by 0).
    void allZeroProfile()
    {
        LinkageRegionTrack s = strip(false, {1, 2, 3, 4});
        s.poiLinkage = {0, 0, 0, 0};
        QCOMPARE(s.poiMax(), 0.0f);
        QVERIFY(!s.drawsProfile());
        QVERIFY(s.scaleTexts().second.isEmpty());
        const QImage img = paint(s);
        QVERIFY(!img.isNull());
        s.oeMode = true;
        // The second paint has no assertion. It takes the O/E path with the same zero maximum and
        // only has to finish.
        paint(s);
    }

    // The loaded window reaches past the region: the curves still end with
    // the region, so a padded strip's pad stays blank like the map's.
    void curvesEndWithTheRegion_data()
    {
        QTest::addColumn<bool>("oe");
        QTest::addColumn<bool>("padLeft");
        QTest::newRow("region A, raw") << false << true;
        QTest::newRow("region A, O/E") << true << true;
        QTest::newRow("region B, raw") << false << false;
    }
    void curvesEndWithTheRegion()
    {
        QFETCH(bool, oe);
        QFETCH(bool, padLeft);
        // 300 bins over the 3 Mb loaded window are 10 kb each, so the visible region, 1 to 2 Mb,
        // covers bins 100 to 199. The constant value keeps the curve level, so its extent does not
        // depend on the data.
        LinkageRegionTrack s = strip(oe, std::vector<float>(300, oe ? 0.5f : 40.0f));
        s.region = region("chr1", 1'000'000, 2'000'000);
        s.dataRegion = region("chr1", 0, 3'000'000);
        s.poiLinkage = std::vector<float>(300, oe ? 0.3f : 20.0f);
        s.isRegionB = !padLeft;
        // Half of the 400 pixels is padding: columns 0 to 199 with the pad on the left, 200 to 399
        // with it on the right.
        s.padFrac = 0.5;
        s.padLeft = padLeft;
        const QImage img = paint(s);
        // Below the caption and scale: the pad holds nothing, the data half
        // holds the curves.
        const int padFrom = padLeft ? 0 : 201, padTo = padLeft ? 199 : 400;
        int inData = 0;
        for (int y = 17; y < 36; ++y) {
            // The columns right at the border, 199 and 200, are tested by neither loop, so a soft
            // edge there cannot fail the test.
            for (int x = padFrom; x < padTo; ++x)
                QVERIFY2(img.pixelColor(x, y) == QColor(Qt::white), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            for (int x = padLeft ? 201 : 0; x < (padLeft ? 400 : 199); ++x)
                inData += img.pixelColor(x, y) == QColor(Qt::white) ? 0 : 1;
        }
        // The data half has 19 rows of 199 columns, 3781 pixels. More than 400 coloured ones rules
        // out a stray line or two but leaves room for changes in style.
        QVERIFY(inData > 400);
    }

    void noDataWindowSpreadsBinsAndDrawsNoLabels()
    {
        LinkageRegionTrack s = strip(false, {1, 2});
        // Without a loaded window a base pair position cannot be tied to a bin. The guide gets no
        // label, and the profile is not drawn even though its length matches.
        s.dataRegion.reset();
        s.guideBps = {500'000};
        QVERIFY(s.guideLabels(400).empty());
        s.poiLinkage = {1, 2};
        QVERIFY(!s.drawsProfile());
    }

    void guideLabels()
    {
        // 10 bins of 100 kb over [0, 1 Mb]; the view is [0, 1 Mb] too.
        LinkageRegionTrack s = strip(false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        // Ten values over 800 kb make 80 kb bins. The guide at 440'000 is in bin (440 - 200) / 80
        // = 3, exactly on its start, and that bin holds the value 3.
        s.dataRegion = region("chr1", 200'000, 1'000'000); // 80 kb bins
        s.region = region("chr1", 0, 1'200'000);
        // The first guide lies before the loaded window and the second past its end, though both
        // are inside the visible region.
        s.guideBps = {100'000, 1'100'000, 440'000, 440'000};
        const auto labels = s.guideLabels(400);
        // Bins -1 and 10 get no label; the duplicate counts once.
        QCOMPARE(int(labels.size()), 1);
        QCOMPARE(labels[0].text, guideValueText(3));
        // The position is measured along the visible region and not the loaded window: 440 / 1200
        // of 400 pixels is about 146.7.
        QCOMPARE(labels[0].x, 440'000 / 1'200'000.0 * 400);
    }

    void hover()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 10'000'000, 11'000'000));
        Window w(vm.get());
        QVERIFY(w.show());
        // With a single region the whole width of 800 belongs to A, so x = 400 is the fraction
        // 0.5.
        QTest::mouseMove(w.area, QPoint(400, 10));
        QTRY_COMPARE(vm->poiRegionAFrac(), std::optional<double>(0.5));
        // Multi: A 1 Mb, B 4 Mb, so A's data lie in [0.375 W, 0.5 W].
        vm->setViewMode(ViewMode::multi);
        vm->setRegionB(region("chr1", 50'000'000, 54'000'000));
        // Both halves share one scale, set by the longer region. A has a quarter of B's length, so
        // 1 - 1/4 of its half is padding and its data take x = 300 to 400.
        QCOMPARE(w.area->pads().a, 0.75);
        QTest::mouseMove(w.area, QPoint(600, 10));
        QTRY_VERIFY(vm->poiRegionBFrac().has_value());
        // B fills its half, which starts at 400, so x = 600 gives (600 - 400) / 400 = 0.5.
        // Entering one side also has to clear the other side's position.
        QCOMPARE(*vm->poiRegionBFrac(), 0.5);
        QVERIFY(!vm->poiRegionAFrac());
        QTest::mouseMove(w.area, QPoint(240, 10)); // 0.3 W: in A's pad
        QTRY_VERIFY(!vm->poiRegionBFrac());
        QVERIFY(!vm->poiRegionAFrac());
        QTest::mouseMove(w.area, QPoint(350, 10));
        QTRY_VERIFY(vm->poiRegionAFrac().has_value());
        // y = 90 is below the strip, so the pointer leaves the area and both positions must be
        // cleared.
        QTest::mouseMove(&w.top, QPoint(400, 90));
        QTRY_VERIFY(!vm->poiRegionAFrac());
        QVERIFY(!vm->poiRegionBFrac());
    }

    void dragStaysOnItsSideAndCommits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("new resolution: tiles") << "resolution";
        QTest::newRow("covered: linkage only") << "covered";
        QTest::newRow("not covered: tiles") << "uncovered";
    }

    void dragStaysOnItsSideAndCommits()
    {
        QFETCH(QString, path);
        // Declared before the view model and the window, so it is destroyed after both.
        TileService service;
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 10'000'000, 11'000'000));
        vm->setRegionB(region("chr1", 50'000'000, 51'000'000));
        Window w(vm.get());
        QVERIFY(w.show());
        const qint64 resolution = vm->chooseResolution(std::nullopt, 800);
        // A loaded resolution of twice the chosen one makes the data stale whatever they cover, so
        // this path has to fetch tiles even though its loaded windows are wide.
        ViewModelProbe::setLoadedResolution(*vm, path == u"resolution" ? resolution * 2 : resolution);
        if (path == u"uncovered")
            ViewModelProbe::setLoaded(*vm, region("chr1", 10'000'000, 11'000'000), region("chr1", 50'000'000, 51'000'000));
        else
            ViewModelProbe::setLoaded(*vm, region("chr1", 0, 20'000'000), region("chr1", 40'000'000, 60'000'000));
        // From the left half across the middle: region A pans all the way.
        QTest::mousePress(w.area, Qt::LeftButton, {}, QPoint(300, 10));
        QTest::mouseMove(w.area, QPoint(350, 10));
        // x = 500 is already in B's half. The side is settled by the press at 300, so A goes on
        // panning and B stays put.
        QTest::mouseMove(w.area, QPoint(500, 10));
        QVERIFY(vm->isDragging());
        // The two regions show 2 Mb over 800 pixels, 2500 bp each. Moving 200 pixels to the right
        // shifts A's start by 500 kb to 9'500'000.
        QCOMPARE(vm->regionA().startBp, 10'000'000 - 200 * 2'000'000 / 800); // the view span is A + B
        QCOMPARE(vm->regionB().startBp, 50'000'000);
        QCOMPARE(vm->panState()->trackPanOffsetA(), 200.0);
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, QPoint(380, 10));
        QVERIFY(!vm->isDragging());
        // The end writes the POI from the end location first.
        QCOMPARE(vm->poiRegionAFrac(), std::optional<double>(380.0 / 400));
        // When the loaded data still cover the moved region, no tile load starts and the profile
        // is not left frozen. On the other two paths it is frozen and the tile service gets
        // called.
        if (path == u"covered") {
            QVERIFY(!vm->isLoading());
            QVERIFY(!vm->poiLinkageFrozen());
        } else {
            QVERIFY(vm->poiLinkageFrozen());
            QTRY_VERIFY(!service.calls().empty());
            QTRY_VERIFY(!vm->isLoading());
        }
    }

    void paintsBothStrips()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 10'000'000, 11'000'000));
        vm->setRegionB(region("chr1", 50'000'000, 51'000'000));
        ViewModelProbe::setLoaded(*vm, vm->regionA(), vm->regionB());
        std::vector<float> a(200), b(200);
        // The values stay positive, 20 to 180 in A and 20 to 100 in B, so each strip has an area
        // to fill at any x.
        for (int i = 0; i < 200; ++i) {
            a[size_t(i)] = float(100 + 80 * std::sin(i / 10.0));
            b[size_t(i)] = float(60 + 40 * std::cos(i / 7.0));
        }
        vm->setLinkageA(a);
        vm->setLinkageB(b);
        vm->panState()->setGuidePositions(GuidePositions{0.25, 0.75});
        Window w(vm.get());
        QVERIFY(w.show());
        saveScreenshot(w.top, "linkage-multi");
        const QImage img = w.area->grab().toImage();
        // Navy area under the curve in both halves.
        auto navyish = [&](int x) {
            for (int y = 14; y < 36; ++y) {
                const QColor c = img.pixelColor(x, y);
                if (c.blue() > c.red() + 10)
                    return true;
            }
            return false;
        };
        QVERIFY(navyish(150));
        QVERIFY(navyish(650));
        // O/E with a profile, dark.
        m_settings->settings.setValue("isDarkMode", true);
        ui::applyAppearance(true);
        std::vector<float> oe(200);
        for (int i = 0; i < 200; ++i)
            oe[size_t(i)] = float(std::sin(i / 12.0) * 1.5);
        // The loaded mode is switched along with the new values, which swing between -1.5 and 1.5
        // and stay inside the O/E cap of 2.
        ViewModelProbe::setLoadedOeMode(*vm, true);
        vm->setLinkageA(oe);
        vm->setLinkageB(oe);
        // The profile has 200 values like the O/E curve. A different length would keep it from
        // being drawn.
        vm->setPoiLinkageA(a);
        vm->setPoiRegionAFrac(0.3);
        // Waits until the dark palette has reached the area. Otherwise the screenshot could still
        // show light colours.
        QTRY_VERIFY(ui::isDarkPalette(w.area->palette()));
        saveScreenshot(w.top, "linkage-oe-dark");
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(LinkageTrackTest)
#include "tst_LinkageTrack.moc"
