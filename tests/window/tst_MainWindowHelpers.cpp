// The gene region, the path segments, the busy split action and the location
// field's key monitor.

#include "TestMain.h"
#include "ViewModelProbe.h"

#include "window/MainWindowHelpers.h"

#include <QLineEdit>
#include <QPainterPath>
#include <QTest>

#include <limits>

using namespace window;

namespace {

// The caller owns the returned model. Its chromosome table and name list hold chr1 alone, which is
// enough for the one region the busy test sets.
std::unique_ptr<MultiRegionViewModel> makeViewModel()
{
    return std::make_unique<MultiRegionViewModel>(QStringLiteral("s3://bucket/a.mcool"), std::vector<qint64>{1000, 10000},
                                                  ChromSizes{{"chr1", 248956422}}, QStringList{"chr1"},
                                                  QStringLiteral("hg38"), std::nullopt, std::nullopt);
}

// Lists the path's elements in the order they were added. The element type is lost, so a move and
// a line to the same point compare equal.
QList<QPointF> points(const QPainterPath &path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out << QPointF(path.elementAt(i));
    return out;
}

} // namespace

class MainWindowHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row gives a gene, a flank to add on both sides and the region expected after clipping.
    // A wantEnd of -1 stands for no region, and wantStart is then not read.
    void geneRegion_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("chrom");
        QTest::addColumn<ChromSizes>("sizes");
        QTest::addColumn<qint64>("flank");
        QTest::addColumn<qint64>("wantStart");
        QTest::addColumn<qint64>("wantEnd"); // -1: refused
        const qint64 max = std::numeric_limits<qint64>::max();
        // 50,000 - 100,000 is -50,000, below 1, so the start becomes 0. With an empty table the
        // end, 60,000 + 100,000, is not cut.
        QTest::newRow("start below 1 becomes 0") << 50000LL << 60000LL << "chr1" << ChromSizes{} << 100000LL << 0LL
                                                  << 160000LL;
        QTest::newRow("cut at the chromosome length")
            << 50000LL << 60000LL << "chr1" << ChromSizes{{"chr1", 120000}} << 100000LL << 0LL << 120000LL;
        QTest::newRow("table lacks the chromosome")
            << 50000LL << 60000LL << "chr1" << ChromSizes{{"chr2", 120000}} << 100000LL << 0LL << 160000LL;
        // 100,001 - 100,000 is exactly 1, which the floor leaves alone; one base less would give
        // 0.
        QTest::newRow("start exactly at 1 stays 1")
            << 100001LL << 200000LL << "chr1" << ChromSizes{} << 100000LL << 1LL << 300000LL;
        // The flanked start, 400,000, already lies past the chromosome's 300,000, so clipping
        // leaves nothing to show.
        QTest::newRow("gene beyond its chromosome is refused")
            << 500000LL << 510000LL << "chr1" << ChromSizes{{"chr1", 300000}} << 100000LL << 0LL << -1LL;
        // 400,000 - 100,000 is 300,000, equal to the chromosome length. With the end cut to
        // 300,000 the region would be empty, so the limit itself is refused too.
        QTest::newRow("gene ending where the chromosome ends after the flank is refused")
            << 400000LL << 410000LL << "chr1" << ChromSizes{{"chr1", 300000}} << 100000LL << 0LL << -1LL;
        // max - 5 + 100 would overflow and stops at max, while the start, max - 10 - 100, is still
        // an ordinary subtraction.
        QTest::newRow("sums saturate") << max - 10 << max - 5 << "chr1" << ChromSizes{} << 100LL << max - 110 << max;
        // min + 5 - 100 would wrap round to a huge positive start; saturated, it stays negative
        // and becomes 0.
        QTest::newRow("negative start saturates to 0")
            << std::numeric_limits<qint64>::min() + 5 << 10LL << "chr1" << ChromSizes{} << 100LL << 0LL << 110LL;
    }

    void geneRegion()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, chrom);
        QFETCH(ChromSizes, sizes);
        QFETCH(qint64, flank);
        QFETCH(qint64, wantStart);
        QFETCH(qint64, wantEnd);
        // The gene is on the minus strand, yet the expected region is forward: the strand does not
        // turn the view.
        const std::optional<RegionSpec> region = regionAroundGene(GeneMatch{"TP53", chrom, start, end, "-"}, flank, sizes);
        // Refused rows must leave here, as the comparison below dereferences the optional.
        if (wantEnd < 0) {
            QVERIFY(!region);
            return;
        }
        QVERIFY(region);
        QCOMPARE(*region, (RegionSpec{chrom, wantStart, wantEnd, false}));
    }

    // The six helpers append to one shared path, so a helper that cleared it or drew on from the
    // previous end point would change the list. The expected points come in pairs, one per call:
    // the divider of width 40 runs at x = 20, the stroke of length 6 around y = 10 goes from 7 to
    // 13, and the shaft towards x = 17 stops at 13.5.
    void pathSegments()
    {
        QPainterPath p;
        verticalGuidePath(p, 3, 1, 9);
        dividerCenterLinePath(p, 40, 2, 8);
        splitMarkerLeftArmPath(p, 10, 20, 8);
        splitMarkerRightArmPath(p, 10, 20, 8);
        centeredVerticalStrokePath(p, 5, 10, 6);
        arrowShaftPath(p, 1, 4, 17, 10);
        const QList<QPointF> want{{3, 1},  {3, 9},  {20, 2}, {20, 8}, {10, 20}, {8, 18},
                                  {10, 20}, {12, 18}, {5, 7},  {5, 13}, {1, 4},   {13.5, 4}};
        QCOMPARE(points(p), want);
    }

    void splitIgnoredWhileBusy_data()
    {
        QTest::addColumn<int>("busy");
        QTest::newRow("loading") << 0;
        QTest::newRow("split transition") << 1;
        QTest::newRow("single transition") << 2;
    }

    void splitIgnoredWhileBusy()
    {
        QFETCH(int, busy);
        ScopedSettings settings;
        auto vm = makeViewModel();
        vm->setRegionA({"chr1", 1000000, 3000000, false});
        // Puts an entry in the history first, so that the comparison below has content to check
        // and not just an empty stack.
        vm->pushNavSnapshot();
        const auto history = vm->navStack();
        if (busy == 0)
            vm->setIsLoading(true);
        else if (busy == 1)
            vm->setIsInSplitTransition(true);
        else
            vm->setIsInSingleTransition(true);
        splitRegionAction(vm.get());
        // The view mode is not set in this test, so single is the mode the model started in.
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), (RegionSpec{"chr1", 1000000, 3000000, false}));
        // The size comparison comes first because its failure prints both numbers, which the plain
        // equality check cannot do.
        QCOMPARE(vm->navStack().size(), history.size());
        QVERIFY(vm->navStack() == history);
        splitRegionAction(nullptr); // no view model: nothing
    }

    void flashWords()
    {
        QStringList words;
        orientationChangeFlashAction(true, [&](const QString &w) { words << w; });
        orientationChangeFlashAction(false, [&](const QString &w) { words << w; });
        QCOMPARE(words, (QStringList{"Reverse", "Forward"}));
    }

    // The handler's return value decides: true keeps the key from the field, false lets the field
    // handle it as usual.
    void keyMonitorPassesWhatTheHandlerLeaves()
    {
        QLineEdit field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        int seen = 0;
        auto *monitor = locationFieldKeyMonitor(&field, [&](QKeyEvent *e) {
            ++seen;
            return e->key() == Qt::Key_Escape || e->key() == Qt::Key_Down;
        });
        QTest::keyClicks(&field, "ab");
        QTest::keyClick(&field, Qt::Key_Down);
        QTest::keyClick(&field, Qt::Key_Escape);
        QCOMPARE(field.text(), QStringLiteral("ab"));
        // Two letters and two taken keys make four. Every click is a press and a release, so the
        // handler runs for presses alone.
        QCOMPARE(seen, 4);
        QTest::keyClick(&field, Qt::Key_Left); // not taken: moves the cursor
        QCOMPARE(field.cursorPosition(), 1);
        // Deleting the monitor ends the filtering. The cursor stands at 1 after Left, so "c" lands
        // between the letters, and the count stays at 5.
        delete monitor; // gone: the field sees every key again
        QTest::keyClicks(&field, "c");
        QCOMPARE(field.text(), QStringLiteral("acb"));
        QCOMPARE(seen, 5);
    }
};

// The moc output has to be included after this line, since the Q_OBJECT class is defined in a
// source file and not in a header.
KESTRINE_TEST(MainWindowHelpersTest)
#include "tst_MainWindowHelpers.moc"
