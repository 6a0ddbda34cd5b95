// The sequencing-read track: row packing, heights, scrolling, what the
// canvas draws where, the count and the error line.

#include "TestMain.h"
#include "TileService.h"
#include "TrackFixture.h"

#include "viewer/tracks/BamTrackArea.h"

#include <QLocale>
#include <QPainter>

using namespace tracks;
using Side = MultiRegionViewModel::Side;

namespace {

// The clips stay separate from start and end, so packing has to add them itself to get the full
// extent of the read.
ReadAlignment read(qint64 start, qint64 end, qint64 clipLeft = 0, qint64 clipRight = 0)
{
    ReadAlignment r;
    r.start = start;
    r.end = end;
    r.strand = "+";
    r.softClipLeft = clipLeft;
    r.softClipRight = clipRight;
    return r;
}

// n reads that all overlap one another.
std::vector<ReadAlignment> stack(int n, qint64 start, qint64 end)
{
    return std::vector<ReadAlignment>(size_t(n), read(start, end));
}

// The area is a child of the top widget, which deletes it. The view model is only borrowed and
// must outlive the window, so tests declare it first.
struct Window {
    QWidget top;
    BamTrackArea *area;
    explicit Window(MultiRegionViewModel *vm, int w = 700)
    {
        area = new BamTrackArea(vm, &top);
        // Only the width is imposed; the height stays the one the area chose for itself, which the
        // height tests rely on.
        area->setGeometry(0, 0, w, area->height());
        top.resize(w, 700);
    }
    bool show()
    {
        top.show();
        return QTest::qWaitForWindowExposed(&top);
    }
};

// Compares channel by channel and ignores alpha. The tolerance lets slightly blended edge pixels
// still count as the colour.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Apart from packing and the base colours, the slots fill a view model, put the area in a Window,
// and read geometry, text or pixels back from it. Values set before the Window is built decide its
// first state; values set afterwards test how it reacts to a change.
class BamTrackAreaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    // Runs before every slot and every data row. The fixed locale matters for the count text,
    // which expects a comma in "1,234".
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup()
    {
        m_settings.reset();
        QLocale::setDefault(QLocale::system());
    }

    // A read goes into the first row that is free at its start, otherwise into a new one. In the
    // four-read case, 55-70 returns to row 0, which ended at 50; then 50-80 finds row 0 taken
    // until 70 and row 1 until 60, so it opens row 2.
    void packing()
    {
        // Touching reads share a row; a left clip of 1 moves the second.
        QCOMPARE(packRows({read(100, 200), read(200, 300)}), (std::vector<int>{0, 0}));
        QCOMPARE(packRows({read(100, 200), read(200, 300, 1)}), (std::vector<int>{0, 1}));
        // The right clip of 5 stretches the first read to 205: a read from 204 collides and opens
        // row 1, while one from 205 fits row 0 again.
        QCOMPARE(packRows({read(100, 200, 0, 5), read(204, 300), read(205, 300)}), (std::vector<int>{0, 1, 0}));
        // The first row that fits, in order.
        QCOMPARE(packRows({read(0, 50), read(10, 60), read(55, 70), read(50, 80)}), (std::vector<int>{0, 1, 0, 2}));
        QVERIFY(packRows({}).empty());
        QCOMPARE(int(packRows(stack(200, 0, 100)).back()), 199); // not capped here
    }

    // The content is an 18-point head plus one pitch per row, with 16 points more for reference
    // letters. Three rows at 10 give 18 + 30 = 48; 150 rows at 13 under letters give 34 + 1950 =
    // 1984. Rows count up to 150 here, and the visible part stops at 650.
    void heights_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("visible");
        // 700 points wide: 80 bp give 8.75 points per base, 1,000 bp 0.7.
        QTest::newRow("no reads") << qint64(1000) << 0 << "" << 18.0 << 18.0;
        QTest::newRow("3 rows at a 10-point pitch") << qint64(1000) << 3 << "" << 48.0 << 48.0;
        QTest::newRow("150 rows at 10") << qint64(1000) << 200 << "" << 1518.0 << 650.0;
        QTest::newRow("150 rows at 13 under letters") << qint64(80) << 200 << QString(80, 'A') << 1984.0 << 650.0;
        QTest::newRow("letters, no reads") << qint64(80) << 0 << QString(80, 'A') << 34.0 << 34.0;
        // The wider pitch follows from the scale, not from the letters: 18 + 2 * 13 = 44.
        QTest::newRow("13 without letters") << qint64(80) << 2 << "" << 44.0 << 44.0;
        QTest::newRow("9,999 bp shows reads") << qint64(9999) << 3 << "" << 48.0 << 48.0;
        // The limit is exclusive. At 10,000 bp the three reads add no rows, and the height is 17
        // rather than the 18 of a readable region without reads.
        QTest::newRow("10,000 bp does not") << qint64(10'000) << 3 << "" << 17.0 << 17.0;
    }

    void heights()
    {
        QFETCH(qint64, span);
        QFETCH(int, reads);
        QFETCH(QString, reference);
        QFETCH(double, content);
        QFETCH(double, visible);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 1000 + span));
        // The reads are identical, so each needs its own row and the read count sets the row count
        // up to the cap.
        vm->setReadsA(stack(reads, 1000, 1000 + span / 2));
        vm->setReferenceSeqA(reference);
        vm->setReadsStartA(1000);
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->contentHeight(), content);
        QCOMPARE(w.area->visibleHeight(), visible);
        QCOMPARE(w.area->height(), int(visible));
        // The data was set before the window existed, so the height must be right at once, without
        // easing towards it.
        QVERIFY(!w.area->isHeightAnimating());
        QCOMPARE(w.area->scrollBarShown(), content > visible);
        // The thumb takes the same share of the visible height as the visible part takes of the
        // content: 650 * 650 / 1518 is about 278.
        if (content > visible)
            QCOMPARE(w.area->thumbHeight(), visible * visible / content);
    }

    // Region B's reads count for the rows though B, too wide, draws none.
    void rowsFromBothRegions()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 1000, 6000));
        vm->setRegionB(region("chr1", 100'000, 150'000));
        vm->setReadsA(stack(2, 1000, 2000));
        vm->setReadsB(stack(5, 100'000, 100'100));
        Window w(vm.get());
        // The larger of the two regions' counts, 5 against 2, not their sum.
        QCOMPARE(w.area->rowCount(), 5);
        QCOMPARE(w.area->contentHeight(), 18.0 + 2 * 10); // only A draws reads
    }

    void thumbScrollsAndClamps()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 2000));
        vm->setReadsA(stack(200, 1000, 1500));
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->maxScroll(), 1518.0 - 650);
        const QRectF thumb = w.area->thumbRect();
        // The distance the thumb can travel, about 650 - 278 = 372 points, which stands for the
        // full 868 points of scrolling.
        const double room = w.area->visibleHeight() - w.area->thumbHeight();
        const QPoint grab = thumb.center().toPoint();
        QTest::mousePress(w.area, Qt::LeftButton, {}, grab);
        QTest::mouseMove(w.area, grab + QPoint(0, int(room / 2)));
        // The mouse moves by whole points, so the expected offset uses the truncated distance: 185
        // of about 371.7 points scroll roughly 432 of 868.
        QVERIFY(std::abs(w.area->scrollOffset() - w.area->maxScroll() * int(room / 2) / room) < 1e-6);
        // Truncation would stop just short of the end, so one more point is needed to reach it.
        QTest::mouseMove(w.area, grab + QPoint(0, int(room) + 1));
        QCOMPARE(w.area->scrollOffset(), w.area->maxScroll()); // the whole travel
        QTest::mouseMove(w.area, grab + QPoint(0, int(room) + 200));
        QCOMPARE(w.area->scrollOffset(), w.area->maxScroll()); // clamped
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, grab + QPoint(0, int(room) + 200));
        QCOMPARE(w.area->thumbRect().bottom(), w.area->visibleHeight());
        QVERIFY(!vm->isDragging()); // the thumb pans nothing
        // Fewer reads clamp the offset; a region change resets it.
        vm->setReadsA(stack(100, 1000, 1500));
        // The old offset of 868 lies past the new end: 100 rows make 18 + 1000 = 1018 points,
        // which leaves 368 to scroll.
        QCOMPARE(w.area->scrollOffset(), 1018.0 - 650);
        vm->setRegionA(region("chr1", 1100, 2100));
        QCOMPARE(w.area->scrollOffset(), 0.0);
    }

    void heightEases()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 2000));
        Window w(vm.get());
        QVERIFY(w.show());
        QCOMPARE(w.area->height(), 18);
        vm->setReadsA(stack(20, 1000, 1500));
        // Checked straight after the setter, before the event loop runs again, so the animation
        // has to start within the call. The final height, 18 + 20 * 10 = 218, is then waited for.
        QVERIFY(w.area->isHeightAnimating());
        QTRY_COMPARE(w.area->height(), 218);
    }

    void counts_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // One number is enough when every read is shown; the total appears only when it differs.
        // With no reads the text is empty rather than "0 reads".
        QTest::newRow("all") << 37 << qint64(37) << "37 reads";
        QTest::newRow("some") << 500 << qint64(1234) << "500 of 1,234 reads";
        QTest::newRow("none") << 0 << qint64(0) << "";
    }

    void counts()
    {
        QFETCH(int, shown);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 2000));
        std::vector<ReadAlignment> reads;
        for (int i = 0; i < shown; ++i)
            reads.push_back(read(1000 + i, 1050 + i));
        vm->setReadsA(reads);
        vm->setTotalReadsA(total);
        Window w(vm.get());
        QCOMPARE(w.area->countText(), text);
        vm->setRegionA(region("chr1", 1000, 20'000)); // too wide: no count
        QCOMPARE(w.area->countText(), QString());
    }

    // Case is ignored, and text that is not a single A, C, G or T turns gray. The first letter of
    // a longer text does not decide: "AC" is not green.
    void baseColours_data()
    {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QColor>("color");
        QTest::newRow("A") << "A" << QColor::fromRgbF(0, 0.69f, 0);
        QTest::newRow("lower-case a") << "a" << QColor::fromRgbF(0, 0.69f, 0);
        QTest::newRow("T") << "T" << QColor::fromRgbF(0.85f, 0.13f, 0.13f);
        QTest::newRow("c") << "c" << QColor::fromRgbF(0.1f, 0.33f, 0.82f);
        QTest::newRow("G") << "G" << QColor::fromRgbF(1.0f, 0.55f, 0);
        QTest::newRow("N") << "N" << QColor(Qt::gray);
        QTest::newRow("two letters") << "AC" << QColor(Qt::gray);
    }

    void baseColours()
    {
        QFETCH(QString, alt);
        QFETCH(QColor, color);
        QCOMPARE(baseColor(alt), color);
    }

    // Below 7 points per base a mismatch fills its cell; from 7 on it is a
    // letter; a reversed region mirrors.
    void pixels_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("0.7 points per base") << qint64(1000) << false;
        QTest::newRow("8.75 points per base") << qint64(80) << false;
        QTest::newRow("reversed") << qint64(1000) << true;
    }

    void pixels()
    {
        QFETCH(qint64, span);
        QFETCH(bool, reversed);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 1000 + span, reversed));
        // The read covers only half of the region, so the edge opposite the mismatches stays free
        // of it.
        ReadAlignment r = read(1000, 1000 + span / 2);
        // A run of "a" mismatches over the read's first tenth.
        for (qint64 p = 1000; p < 1000 + span / 10; ++p)
            r.mismatches.push_back({p, "C", "a"});
        vm->setReadsA({r});
        vm->setReferenceSeqA(QString(int(span), 'G'));
        vm->setReadsStartA(1000);
        Window w(vm.get());
        QVERIFY(w.show());
        saveScreenshot(w.top, QString("reads-%1%2").arg(span).arg(reversed ? "-reversed" : ""));
        const QImage img = w.area->grab().toImage();
        const bool letters = span == 80;
        // Rows begin below the 18-point head, or at 34 when the reference letters take 16 more.
        // The cell heights of 9 and 7 are smaller than the row pitches of 13 and 10, so y falls in
        // the middle of the first row's cell.
        const double pitchTop = letters ? 34 : 18;
        const double rowH = letters ? 9 : 7;
        const int y = int(pitchTop + rowH / 2);
        const QColor green = baseColor("A");
        // Counts green pixels in a band seven pixels high around the cell's middle, because the
        // strokes of a letter need not touch any one chosen pixel. Image pixels are taken as
        // widget points, which assumes a device pixel ratio of 1.
        auto greenAt = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x < x1; ++x)
                for (int dy = -3; dy <= 3; ++dy)
                    n += near(img.pixelColor(x, y + dy), green) ? 1 : 0;
            return n;
        };
        // The mismatches cover the same 70 points at both scales: 100 bases at 0.7 points, or 8
        // bases at 8.75. Mirrored, they lie between 630 and 700.
        const int left = greenAt(0, 70), right = greenAt(630, 700);
        if (reversed) {
            QVERIFY(right > 0);
            QCOMPARE(left, 0);
        } else {
            QVERIFY(left > 0);
            QCOMPARE(right, 0);
        }
        if (!letters) {
            // Filled cells: the whole cell height is green.
            const int x = reversed ? 680 : 20;
            // One point below the cell's top edge, at an x inside the run of mismatches, where a
            // filled cell has colour but a letter in the middle would not reach.
            QVERIFY(near(img.pixelColor(x, int(pitchTop) + 1), green));
        } else {
            // Reference letters in navy above the rows.
            bool navy = false;
            // Scans inside the letter band, which lies between 18 and 34, and stops at the first
            // hit.
            for (int x = 0; x < 700 && !navy; ++x)
                for (int yy = 20; yy < 30 && !navy; ++yy) {
                    const QColor c = img.pixelColor(x, yy);
                    // Blue must clearly exceed red and the pixel must be dark, so neither gray
                    // text nor a pale blue passes.
                    navy = c.blue() > c.red() + 40 && c.lightness() < 150;
                }
            QVERIFY(navy);
        }
    }

    void errorLineIsPlainOneLine()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 1000, 2000));
        Window w(vm.get());
        QVERIFY(w.show());
        // Combines markup, a line break and far more text than 700 points can hold, and arrives
        // after the window is shown.
        vm->setBamError(QString("<b>500</b>\nInternal Server Error ") + QString(300, 'x'));
        const QImage img = w.area->grab().toImage();
        bool red = false;
        for (int x = 112; x < 300 && !red; ++x)
            for (int y = 2; y < 14 && !red; ++y) {
                const QColor c = img.pixelColor(x, y);
                red = c.red() > 180 && c.green() < 90;
            }
        QVERIFY(red);
        // Column 60 stands for the space left of the message and must hold no red; the scan above
        // starts at 112.
        for (int y = 0; y < 14; ++y)
            QVERIFY(!(img.pixelColor(60, y).red() > 180 && img.pixelColor(60, y).green() < 90));
        // The pixel checks cover only colour and position; the image lets a person see how the
        // text itself was drawn.
        saveScreenshot(w.top, "reads-error");
    }

    void panFromTheMiddleIsRegionB()
    {
        // Declared before the view model and the window, so it outlives both while requests are
        // being answered.
        TileService service;
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr1", 10'000, 15'000));
        vm->setRegionB(region("chr1", 50'000, 55'000));
        Window w(vm.get(), 800);
        QVERIFY(w.show());
        // In an 800-point area x = 400 is exactly the middle, and the boundary point already
        // belongs to region B.
        QTest::mousePress(w.area, Qt::LeftButton, {}, QPoint(400, 5));
        QTest::mouseMove(w.area, QPoint(440, 5));
        QVERIFY(vm->isDragging());
        QCOMPARE(vm->regionA().startBp, 10'000);
        // Dragging to the right brings earlier bases into view, so the start gets smaller.
        QVERIFY(vm->regionB().startBp < 50'000);
        QTest::mouseRelease(w.area, Qt::LeftButton, {}, QPoint(440, 5));
        QVERIFY(!vm->isDragging());
        // Waits until the requests have been made and loading has ended, so that the view model is
        // not destroyed while one is still running.
        QTRY_VERIFY(!service.calls().empty());
        QTRY_VERIFY(!vm->isLoading());
    }
};

KESTRINE_TEST(BamTrackAreaTest)
#include "tst_BamTrackArea.moc"
