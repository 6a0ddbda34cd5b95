// The ChIP-seq area: the span limit, heights, bars, scales, value labels and
// the loading text.

#include "TestMain.h"
#include "TrackFixture.h"

#include "viewer/tracks/ChipTrackArea.h"

#include <QPainter>

using namespace tracks;
using Side = MultiRegionViewModel::Side;

namespace {

// The name doubles as the key: the tests file a track's values in ChipData, and its shared
// maximum, under this same string.
ChipTrackDef track(const QString &name, QColor color = Qt::darkGreen)
{
    ChipTrackDef t;
    t.name = name;
    t.color = color;
    t.src = "s3://demo/" + name + ".bw";
    return t;
}

// Turns a plain list into bins with gaps: a NaN becomes an empty optional, so {1, none, 3} gives
// 1, empty, 3. The test uses isnan because NaN never compares equal, not even to itself.
std::vector<std::optional<double>> values(std::initializer_list<double> v)
{
    std::vector<std::optional<double>> out;
    for (double d : v)
        out.push_back(std::isnan(d) ? std::nullopt : std::optional<double>(d));
    return out;
}

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Hosts the area in a real top-level window, for the tests that need it exposed. The area is a
// child of top and is deleted with it. Declare the view model before the Window, so that it is
// destroyed after the area that uses it.
struct Window {
    QWidget top;
    ChipTrackArea *area;
    explicit Window(MultiRegionViewModel *vm)
    {
        area = new ChipTrackArea(vm, &top);
        // Only the width matters here. The area sets its own height from the tracks, which is why
        // screenshot() finds 72 afterwards.
        area->setGeometry(0, 0, 800, 0);
        QObject::connect(area, &QObject::objectNameChanged, [] {});
        top.resize(800, 200);
    }
    // Hands the result back so that the caller can wrap it in QVERIFY; a QVERIFY in here would
    // leave this helper, not the test.
    bool show()
    {
        top.show();
        return QTest::qWaitForWindowExposed(&top);
    }
};

} // namespace

// Two levels are tested: a ChipRegionTrack filled by hand for the bar arithmetic, and a
// ChipTrackArea driven through view model setters for heights, maxima, labels and the loading
// text.
class ChipTrackAreaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    // Qt Test runs init and cleanup around every data row. The "unset" rows of tooWide rely on
    // that, as the rows before them store a limit of 10.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void tooWide_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<bool>("tooWide");
        QTest::addColumn<QString>("text");
        QTest::newRow("10 Mb limit, 7 Mb") << QVariant(10) << qint64(7'000'000) << false << "Available below 10 Mb";
        QTest::newRow("10 Mb limit, 11 Mb") << QVariant(10) << qint64(11'000'000) << true << "Available below 10 Mb";
        // The limit itself is still allowed: 5,000,000 bp passes and 5,000,001 does not.
        QTest::newRow("unset, exactly 5 Mb") << QVariant() << qint64(5'000'000) << false << "Available below 5 Mb";
        QTest::newRow("unset, one more") << QVariant() << qint64(5'000'001) << true << "Available below 5 Mb";
        QTest::newRow("0 means 5 Mb") << QVariant(0) << qint64(6'000'000) << true << "Available below 5 Mb";
        QTest::newRow("text of a number") << QVariant("8") << qint64(7'000'000) << false << "Available below 8 Mb";
    }

    void tooWide()
    {
        QFETCH(QVariant, setting);
        QFETCH(qint64, span);
        QFETCH(bool, tooWide);
        QFETCH(QString, text);
        // An invalid QVariant means the key is not written at all, which is a different case from
        // a stored 0.
        if (setting.isValid())
            m_settings->settings.setValue("trackChipMaxSpanMb", setting);
        // Starting at 1000 shows that the length counts, not the end position: a 5,000,000 bp span
        // ends at 5,001,000 and is still accepted.
        QCOMPARE(ChipTrackArea::isTooWide(region("chr1", 1000, 1000 + span)), tooWide);
        QCOMPARE(chipLimitText(), text);
    }

    void heights()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 0, 1'000'000));
        ChipTrackArea area(vm.get());
        QCOMPARE(area.height(), 0);
        vm->setUserBigWigTracks({track("H3K27ac"), track("CTCF")});
        // Two rows of 36 points; a row's bars stand on 36 in barsMergeFiveBinsWhileDragging.
        QCOMPARE(area.height(), 72);
        // Only region A decides.
        vm->setViewMode(ViewMode::multi);
        vm->setRegionB(region("chr1", 100'000'000, 120'000'000));
        QCOMPARE(area.height(), 72);
        vm->setRegionA(region("chr1", 0, 20'000'000));
        // Region A is now 20 Mb, over the default 5 Mb, so the height no longer follows the two
        // rows.
        QCOMPARE(area.height(), 34);
    }

    void groupValues()
    {
        // The range is half-open and only positive values count. Bins 0 to 4 give 3; bins 5 to 7
        // hold a gap, -1 and 0 and give nothing; bin 3 alone is -2 and gives nothing.
        const auto v = values({1, none, 3, -2, 2, none, -1, 0});
        QCOMPARE(ChipRegionTrack::groupValue(v, 0, 5), std::optional<double>(3));
        QCOMPARE(ChipRegionTrack::groupValue(v, 5, 8), std::optional<double>());
        QCOMPARE(ChipRegionTrack::groupValue(v, 3, 4), std::optional<double>());
    }

    void barsMergeFiveBinsWhileDragging()
    {
        ChipRegionTrack t;
        t.tracks = {track("A")};
        t.region = region("chr1", 0, 1000);
        t.dataRegion = t.region;
        t.chipData.insert("A", values({1, 2, 5, 3, 4, 2, 2, 2, 2, 8}));
        // Set by hand to 10, above the data's own 8, so the heights prove that bars scale by this
        // entry: 8 becomes 8 / 10 × 24 = 19.2 points.
        t.sharedMaxByTrack.insert("A", 10);
        QCOMPARE(int(t.bars(1000).size()), 10);
        t.strideFactor = 5;
        const auto bars = t.bars(1000);
        // Ten bins over 1000 points are 100 points wide; in groups of five they make two bars of
        // 500, with values 5 and 8.
        QCOMPARE(int(bars.size()), 2);
        QCOMPARE(bars[0].rect.height(), 5.0 / 10 * 24); // the largest of the five
        QCOMPARE(bars[0].rect.width(), 500.0);
        QCOMPARE(bars[1].rect.height(), 8.0 / 10 * 24);
        QCOMPARE(bars[0].rect.bottom(), 36.0);
        // A reversed region mirrors the mapping.
        t.region.reversed = true;
        t.strideFactor = 1;
        const auto mirrored = t.bars(1000);
        // Bars stay in bin order. Bin 0 covers 0 to 100 bp, which a reversed region puts at 900 to
        // 1000 points.
        QCOMPARE(mirrored[0].rect.left(), 900.0);
        // Without a data window: spread evenly, reversed first.
        t.dataRegion.reset();
        // With no window there are no positions to mirror, so the order of the bins is turned
        // round instead: the last bin, 8, comes first at the left edge.
        const auto spread = t.bars(1000);
        QCOMPARE(spread[0].rect.height(), 8.0 / 10 * 24);
        QCOMPARE(spread[0].rect.left(), 0.0);
    }

    void sharedMaximaAndLabels()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 1'000'000, 1'010'000));
        vm->setRegionB(region("chr1", 2'000'000, 2'010'000));
        vm->setUserBigWigTracks({track("H3K27ac"), track("CTCF")});
        ChipData a, b;
        a.insert("H3K27ac", values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        b.insert("H3K27ac", values({20, none, 1, 1, 1, 1, 1, 1, 1, 1}));
        b.insert("CTCF", values({0.5, 1.5, none, none, none, none, none, none, none, none}));
        vm->setChipDataA(a);
        vm->setChipDataB(b);
        vm->setChipDataRegionA(vm->regionA());
        vm->setChipDataRegionB(vm->regionB());
        ChipTrackArea area(vm.get());
        area.resize(800, area.height());
        // One maximum per track across both regions, so that bars in A and B compare: H3K27ac
        // peaks at 10 in A and 20 in B, giving 20. CTCF has values in B alone.
        const auto maxima = area.computeSharedMaxByTrack();
        QCOMPARE(maxima.value("H3K27ac"), 20.0);
        QCOMPARE(maxima.value("CTCF"), 1.5);
        // A guide in bin 4 of A: labels for A's row 0 only (A has no CTCF).
        vm->panState()->setGuidePositions(GuidePositions{0.225, 2.0});
        // Guide positions are fractions of both halves together: 0.225 of 800 points is 180, which
        // is 0.45 of A's 400 points and so bin 4, value 5. The second guide, 2.0, lies outside the
        // view and adds no label.
        const ChipRegionTrack stripA = area.strip(Side::A);
        const auto labels = stripA.valueLabels(400, stripColors(&area));
        QCOMPARE(int(labels.size()), 1);
        QCOMPARE(labels[0].track, 0);
        QCOMPARE(labels[0].text, guideValueText(5));
        // The POI adds an orange label on every row with a value there.
        vm->setPoiRegionBFrac(0.05);
        // The POI is a fraction of region B itself: 0.05 of ten bins falls in bin 0, where H3K27ac
        // has 20 and CTCF 0.5.
        const auto labelsB = area.strip(Side::B).valueLabels(400, stripColors(&area));
        QCOMPARE(int(labelsB.size()), 2);
        QCOMPARE(labelsB[0].text, guideValueText(20));
        QCOMPARE(labelsB[1].text, guideValueText(0.5));
    }

    // The text needs a track, a running load, no data yet and a region within the limit. The test
    // switches these one after another. It checks straight after each setter without running the
    // event loop, so the area has to update within the setter call.
    void loadingTextRunsItsTimerOnlyWhileShown()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 0, 1'000'000));
        Window w(vm.get());
        QVERIFY(w.show());
        QVERIFY(!w.area->isLoadingTimerActive());
        vm->setUserBigWigTracks({track("H3K27ac")});
        vm->setIsLoading(true);
        QVERIFY(w.area->isLoadingTextShown());
        QVERIFY(w.area->isLoadingTimerActive());
        saveScreenshot(w.top, "chip-loading");
        ChipData a;
        a.insert("H3K27ac", values({1, 2, 3}));
        // Arriving data ends the text although loading is still set; emptying the data again below
        // brings it back.
        vm->setChipDataA(a);
        QVERIFY(!w.area->isLoadingTextShown());
        QVERIFY(!w.area->isLoadingTimerActive());
        vm->setChipDataA({});
        QVERIFY(w.area->isLoadingTimerActive());
        vm->setRegionA(region("chr1", 0, 50'000'000)); // too wide: no loading text
        QVERIFY(!w.area->isLoadingTimerActive());
        vm->setIsLoading(false);
        QVERIFY(!w.area->isLoadingTimerActive());
        // The phase moves on every 125 and wraps after four steps: 375 gives 3, 500 gives 0 again.
        QCOMPARE(ChipTrackArea::loadingPhase(0), 0);
        QCOMPARE(ChipTrackArea::loadingPhase(125), 1);
        QCOMPARE(ChipTrackArea::loadingPhase(375), 3);
        QCOMPARE(ChipTrackArea::loadingPhase(500), 0);
    }

    void screenshot()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 1'000'000, 1'100'000));
        vm->setRegionB(region("chr1", 2'000'000, 2'050'000, true));
        ChipTrackDef h3 = track("H3K27ac", QColor(209, 38, 46));
        h3.shortLabel = "H3K27ac";
        h3.cellLineDisplayName = "GM12878";
        vm->setUserBigWigTracks({h3, track("CTCF", QColor(51, 115, 217))});
        ChipData a, b;
        std::vector<std::optional<double>> wave, wave2;
        // Every 17th bin, starting with bin 0, is a gap. The first wave stays between 0.5 and 5.5,
        // the second between 0 and 2. Region B gets no CTCF values, so the picture also covers a
        // track with data on one side only.
        for (int i = 0; i < 200; ++i) {
            wave.push_back(i % 17 == 0 ? std::nullopt : std::optional<double>(3 + 2.5 * std::sin(i / 9.0)));
            wave2.push_back(std::optional<double>(1 + std::cos(i / 5.0)));
        }
        a.insert("H3K27ac", wave);
        a.insert("CTCF", wave2);
        b.insert("H3K27ac", wave2);
        vm->setChipDataA(a);
        vm->setChipDataB(b);
        vm->setChipDataRegionA(vm->regionA());
        vm->setChipDataRegionB(vm->regionB());
        vm->panState()->setGuidePositions(GuidePositions{0.2, 0.6});
        vm->setPoiRegionAFrac(0.8);
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->height(), 72);
        saveScreenshot(w.top, "chip-multi");
        const QImage img = w.area->grab().toImage();
        // Red bars at the bottom of row 0 in region A.
        bool red = false;
        // Looks through A's 400 points along y = 35, the last pixel row of the 36-point row 0. One
        // matching pixel is enough, and CTCF's blue (red 51) cannot pass the test for red.
        for (int x = 0; x < 400 && !red; ++x) {
            const QColor c = img.pixelColor(x, 35);
            red = c.red() > 150 && c.green() < 120;
        }
        QVERIFY(red);
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code from there.
KESTRINE_TEST(ChipTrackAreaTest)
#include "tst_ChipTrackArea.moc"
