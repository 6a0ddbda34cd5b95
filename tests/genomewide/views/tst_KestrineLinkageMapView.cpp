/*
 * Drives a shown KestrineLinkageMapView with real mouse events and checks its hover state,
 * readout, server requests and rendered pixels. A ViewFixture holds the server and the application
 * state for the whole run, while each test builds its own view over it, so hover and picture start
 * anew but the matrix stays loaded. The first loadedView() call starts the load and later ones
 * only wait for their view's picture. The server's request log is shared too and is not cleared
 * between tests, so checks on it depend on what ran before. Pixel checks read either a grab of the
 * canvas or the matrix picture itself, which has one pixel per bin.
 */
#include "TestMain.h"
#include "ViewTestHelpers.h"
#include "app/AppFixture.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/KestrineLinkageMapView.h"
#include "genomewide/views/LinkageMapThresholdSlider.h"

#include "Demo.h"
#include "DemoSamples.h"
#include "samples/SampleInfo.h"
#include "samples/SvCallRow.h"
#include "ui/Appearance.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

const QString demoSrc = QStringLiteral("s3://demo/sample.mcool");

// A signed-in application state over the demo genome routes.
struct ViewFixture {
    // Declared before the state it creates: members are destroyed in reverse order, so the state
    // goes while its server still exists.
    AppFixture f;
    std::unique_ptr<AppState> state;

    ViewFixture()
    {
        // The routes go in before the sign-in and the state, so that a request sent by either
        // would already find its answer.
        backend::installGenomeRoutes(f.server);
        backend::installGenomeWideRoutes(f.server);
        f.signIn();
        state = f.makeState();
    }
    IdeogramViewModel *ivm() const { return state->ideogramVM(); }
    // Waits for the 5 Mb matrix and its picture.
    static bool waitForMatrix(KestrineLinkageMapView &view)
    {
        // A loaded state alone is not enough, because the view builds its picture separately and
        // fades it in. The width test asks for one pixel per bin, which rejects a picture left
        // from a matrix of another size. The model is read anew on each try and a null one counts
        // as not ready; after 120 seconds the result is false.
        return QTest::qWaitFor(
            [&] {
                IdeogramViewModel *m = view.model();
                return m && m->matrixState().is(IdeogramViewModel::LoadState::Case::loaded)
                       && m->matrixResolution() == IdeogramViewModel::targetResolution
                       && !view.imageState().current().isNull() && !view.imageState().isFading()
                       && view.imageState().current().width() == m->matrixTotalBins();
            },
            120'000);
    }
    // Lists the bins in the order the server was asked for them, over its whole log. A request
    // without a bin shows up as -1 instead of dropping out, so a comparison with the expected list
    // still fails on it.
    std::vector<qint64> poiBins() const
    {
        std::vector<qint64> bins;
        for (const backend::Request &r : f.server.requests("GET", "/poi_row"))
            bins.push_back(r.queryValue("bin").value_or("-1").toLongLong());
        return bins;
    }
};

// A canvas point in the chromosome strip, at half its height. The fraction dx places it within the
// bin: bin 3 with 0.3 lies 3.3 cells right of the side padding and with 0.8 it lies 3.8 cells
// right, both still in bin 3.
QPointF stripPoint(const LinkageCanvasLayout &l, qint64 bin, double dx = 0.5)
{
    return {l.sidePad + l.cell() * (double(bin) + dx), l.stripTop() + l.chromStripH / 2};
}

const ChromBinInfo &entry(IdeogramViewModel *ivm, const QString &chrom)
{
    for (const ChromBinInfo &e : ivm->matrixChromBins())
        if (e.chrom == chrom)
            return e;
    // Ends the process, so callers use the result without checking for a miss.
    qFatal("no chromosome");
}

// The mean grey of the matrix picture over each chromosome's own cells and
// over its cells with the other chromosomes (above the diagonal).
struct BlockGrey {
    // Both follow the order of the chromosomes passed in. A value of -1 means that the chromosome
    // has no such cells, which no mean of greys from 0 to 255 can be mistaken for.
    std::vector<double> own, others;
};

// Needs a picture with one byte per pixel and one pixel per bin, since byte j of a scan line is
// taken as column j, and chromosomes whose bins all lie within its width. The caller checks the
// width and the format first.
BlockGrey blockGrey(const QImage &img, const std::vector<ChromBinInfo> &chromosomes)
{
    const qint64 n = img.width();
    // Maps each bin to the index of its chromosome, so the loop over the cells needs no search. An
    // entry with startBin 50 and nBins 3 fills places 50, 51 and 52.
    std::vector<size_t> chromOf(size_t(n), 0);
    for (size_t c = 0; c < chromosomes.size(); ++c)
        for (qint64 b = 0; b < chromosomes[c].nBins; ++b)
            chromOf[size_t(chromosomes[c].startBin + b)] = c;
    std::vector<double> ownSum(chromosomes.size()), otherSum(chromosomes.size());
    std::vector<qint64> ownCount(chromosomes.size()), otherCount(chromosomes.size());
    for (qint64 i = 0; i < n; ++i) {
        const uchar *row = img.constScanLine(int(i));
        // Starting at i + 1 leaves out the diagonal and visits each pair of bins once; a picture 4
        // pixels wide gives 6 cells.
        for (qint64 j = i + 1; j < n; ++j) {
            const size_t a = chromOf[size_t(i)], b = chromOf[size_t(j)];
            if (a == b) {
                ownSum[a] += row[j];
                ++ownCount[a];
            } else {
                // A cell between two chromosomes belongs to the mean of both, so it is added and
                // counted twice, once for each.
                otherSum[a] += row[j];
                otherSum[b] += row[j];
                ++otherCount[a];
                ++otherCount[b];
            }
        }
    }
    BlockGrey out;
    for (size_t c = 0; c < chromosomes.size(); ++c) {
        // A chromosome of a single bin has no cell of its own off the diagonal, so its count is 0
        // and the division must be skipped. One of 3 bins has 3 such cells.
        out.own.push_back(ownCount[c] ? ownSum[c] / double(ownCount[c]) : -1);
        out.others.push_back(otherCount[c] ? otherSum[c] / double(otherCount[c]) : -1);
    }
    return out;
}

// Switches the appearance and waits for the picture of the other palette.
bool showAppearance(KestrineLinkageMapView &view, AppState &state, bool dark)
{
    // Taken before the switch, to tell the new picture from the one on show. The call must
    // therefore really change the appearance: if no new picture arrives, it returns false after 20
    // seconds.
    const qint64 before = view.imageState().current().cacheKey();
    state.settings().setValue("isDarkMode", dark);
    ui::applyAppearance(dark);
    // The key moves at once, the picture a turn later, then fades in.
    return QTest::qWaitFor(
        [&] {
            // All three must hold: a different picture, its fade finished, and a key whose second
            // flag is 1 for dark or 0 for light.
            return view.imageState().current().cacheKey() != before && !view.imageState().isFading()
                   && view.imageState().key().contains(dark ? "-1-1-" : "-1-0-");
        },
        20'000);
}

} // namespace

// The linkage map with a real application state against the demo genome.
// The demo's 5 Mb matrix takes a while to serve: one state and one load serve
// every test (the idle one first, the one with a new model last).
class KestrineLinkageMapViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ViewFixture> m_x;

    // A shown view of the shared state with its matrix loaded.
    std::unique_ptr<KestrineLinkageMapView> loadedView(int width = 900)
    {
        // Returns null when the window is not exposed or the matrix does not arrive in time.
        // QVERIFY cannot be used here, as it returns without a value, so each caller checks the
        // pointer itself.
        auto view = std::make_unique<KestrineLinkageMapView>(m_x->state.get());
        view->resize(width, view->heightForWidth(width));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        // Only an idle model is loaded. On later calls the state already has its matrix, and the
        // wait below is just for the new view's picture.
        if (m_x->ivm()->loadState().is(IdeogramViewModel::LoadState::Case::idle))
            m_x->ivm()->load(demoSrc);
        if (!ViewFixture::waitForMatrix(*view))
            return nullptr;
        return view;
    }

private slots:
    void initTestCase() { m_x = std::make_unique<ViewFixture>(); }
    void cleanupTestCase() { m_x.reset(); }
    // Qt Test runs this after each test, also after one that stopped at a failed check, so a dark
    // appearance or hidden SVs do not reach the next test. The sample record is not part of it.
    void cleanup()
    {
        m_x->state->setSvCalls({});
        m_x->state->settings().remove("hideStructuralVariants");
        m_x->state->settings().remove("isDarkMode");
        ui::applyAppearance(false);
    }

    void idleShowsTheConnectButtonAndTheFallbackLayout()
    {
        // Needs a model that nothing has loaded yet. Qt Test runs the slots in the order of their
        // declaration, so a test calling loadedView() must not be placed above this one.
        ViewFixture &x = *m_x;
        QVERIFY(x.ivm()->loadState().is(IdeogramViewModel::LoadState::Case::idle));
        KestrineLinkageMapView view(x.state.get());
        view.resize(800, view.heightForWidth(800));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *connectButton = view.findChild<QPushButton *>("connectMcoolButton");
        QVERIFY(connectButton && connectButton->isVisible());
        QVERIFY(!view.header()->legend()->isVisible());
        QVERIFY(!view.slider());
        QCOMPARE(view.readoutText(),
                 QStringLiteral("Hover over a chromosome, contact map, or a structural variant for more details..."));
        const LinkageCanvasLayout l = view.canvasLayout();
        QCOMPARE(l.chromBins.size(), size_t(24));
        QVERIFY(!l.hasMatrix);
        // At width 800 the matrix part is (800 - 28) / 2 = 386 high, which makes the canvas 479.
        QCOMPARE(view.canvas()->height(), int(std::ceil(93 + 386.0)));
        // The same formula gives 93 + 786 = 879 for the canvas at width 1600, and the view adds 44
        // to reach 923.
        QCOMPARE(view.heightForWidth(1600), 44 + int(std::ceil(93 + (1600 - 28) / 2.0)));
        // Nothing to hover without a matrix layout.
        view.hoverAt(stripPoint(l, 3));
        // hoverAt() is called directly instead of moving the mouse, so the state can be compared
        // at once. The two points lie in the chromosome strip and in the triangle.
        QCOMPARE(view.hoverState(), LinkageHoverState{});
        view.hoverAt(QPointF(l.sidePad + l.matrixW / 2, l.baseY() - 20));
        QCOMPARE(view.hoverState(), LinkageHoverState{});
    }

    void loadedMapShowsTheTranslocation()
    {
        ViewFixture &x = *m_x;
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        QVERIFY(!view.findChild<QPushButton *>("connectMcoolButton")->isVisible());
        QTRY_VERIFY(view.header()->legend()->isVisible());
        QVERIFY(view.slider() && view.slider()->isVisible());
        QCOMPARE(view.slider()->pos(), QPoint(15 - LinkageMapThresholdSlider::leadingOverflow, 53));
        const LinkageCanvasLayout l = view.canvasLayout();
        QVERIFY(l.hasMatrix);

        const qint64 res = x.ivm()->matrixResolution();
        const ChromBinInfo &chr9 = entry(x.ivm(), "chr9");
        const ChromBinInfo &chr21 = entry(x.ivm(), "chr21");
        const ChromBinInfo &chr22 = entry(x.ivm(), "chr22");
        // The division is between whole numbers: at 5 Mb, 130,714,000 falls into bin 26 of chr9,
        // and 0.5 moves the point to the middle of the cell. In the same way 23,290,000 falls into
        // bin 4 of chr22.
        const double row = double(chr9.startBin + 130'714'000 / res) + 0.5;
        const QImage img = view.canvas()->grab().toImage();
        auto lightness = [&](double i, double j) {
            return img.pixelColor(l.matrixPoint(i, j).toPoint()).lightness();
        };
        // The junction of chr9 and chr22 is compared with the middle of the chr9 and chr21 block
        // in the same matrix row, which serves as background. Contacts are dark in the light
        // appearance, so the spot must be more than 20 levels darker.
        const int spot = lightness(row, double(chr22.startBin + 23'290'000 / res) + 0.5);
        const int block = lightness(row, double(chr21.startBin) + double(chr21.nBins) / 2);
        QVERIFY2(spot + 20 < block, qPrintable(QStringLiteral("%1 vs %2").arg(spot).arg(block)));
        saveShot(view, "linkage-light.png");

        // The dark appearance rebuilds the picture with the other palette:
        // many contacts are light there.
        QVERIFY(showAppearance(view, *x.state, true));
        QVERIFY(view.slider()->invertColors());
        const QImage dark = view.canvas()->grab().toImage();
        const int darkSpot = dark.pixelColor(l.matrixPoint(row, double(chr22.startBin + 23'290'000 / res) + 0.5)
                                                 .toPoint()).lightness();
        const int darkBlock = dark.pixelColor(l.matrixPoint(row, double(chr21.startBin) + double(chr21.nBins) / 2)
                                                  .toPoint()).lightness();
        QVERIFY2(darkSpot > darkBlock + 20, qPrintable(QStringLiteral("%1 vs %2").arg(darkSpot).arg(darkBlock)));
        saveShot(view, "linkage-dark.png");
        QVERIFY(showAppearance(view, *x.state, false));
    }

    // The demo map reads as a Hi-C map: every chromosome is denser with itself
    // than with the others, and each fusion of the demo sample joining two
    // chromosomes is a spot of contacts.
    void demoMapLooksLikeHiC()
    {
        ViewFixture &x = *m_x;
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        const std::vector<ChromBinInfo> chromosomes = x.ivm()->matrixChromBins();
        QCOMPARE(chromosomes.size(), size_t(24));
        const qint64 res = x.ivm()->matrixResolution();

        // Gives -1 for a chromosome the matrix does not have, which the filter on the fusions
        // below relies on.
        auto indexOf = [&](const QString &chrom) {
            const auto it = std::find_if(chromosomes.begin(), chromosomes.end(),
                                         [&](const ChromBinInfo &e) { return e.chrom == chrom; });
            return it == chromosomes.end() ? -1 : int(it - chromosomes.begin());
        };

        const SampleInfo info = SampleInfo::decode(backend::demo::translocationRecord());
        QVERIFY(info.results.svs);
        std::vector<SvCall> fusions;
        // Rows that yield no call are passed over, as are calls within one chromosome and calls on
        // chromosomes outside the matrix. The index into blocks.others and the bin sums below need
        // both chromosomes to be found.
        for (qsizetype i = 0; i < info.results.svs->data.size(); ++i)
            if (auto call = svCallFromRow(info.results.svs->data[i], qint64(i)))
                if (call->chrom1 != call->chrom2 && indexOf(call->chrom1) >= 0 && indexOf(call->chrom2) >= 0)
                    fusions.push_back(*call);
        // Without a minimum, an empty list would let the junction checks below pass without
        // testing anything.
        QVERIFY(fusions.size() >= 6);

        // Light comes first because the view starts out light, and showAppearance() needs a real
        // change to wait for.
        for (const bool dark : {false, true}) {
            if (dark)
                QVERIFY(showAppearance(view, *x.state, true));
            // The matrix picture is read instead of a grab of the canvas, so bins can be used as
            // pixel coordinates and no SV mark or hover covers a cell.
            const QImage img = view.imageState().current();
            QCOMPARE(img.width(), int(x.ivm()->matrixTotalBins()));
            QCOMPARE(img.format(), QImage::Format_Grayscale8);
            const BlockGrey blocks = blockGrey(img, chromosomes);
            for (size_t c = 0; c < chromosomes.size(); ++c) {
                // The sign follows the palette, so that a positive number means more contacts in
                // both. In light, 100 for own and 180 for others gives 80; in dark, 150 for own
                // and 60 for others gives 90.
                const double denser = dark ? blocks.own[c] - blocks.others[c] : blocks.others[c] - blocks.own[c];
                QVERIFY2(denser > 40, qPrintable(QStringLiteral("%1 %2: own %3, others %4")
                                                      .arg(dark ? "dark" : "light", chromosomes[c].chrom)
                                                      .arg(blocks.own[c])
                                                      .arg(blocks.others[c])));
            }
            // The most contacts next to each junction, against the
            // chromosome's cells with the others as a whole.
            for (const SvCall &sv : fusions) {
                const int ca = indexOf(sv.chrom1);
                const qint64 i = chromosomes[size_t(ca)].startBin + sv.breakpoint1 / res;
                const qint64 j = chromosomes[size_t(indexOf(sv.chrom2))].startBin + sv.breakpoint2 / res;
                // Starts at the grey that stands for the fewest contacts in this palette, so any
                // stronger cell replaces it.
                int strongest = dark ? 0 : 255;
                for (qint64 di = -1; di <= 1; ++di)
                    for (qint64 dj = -1; dj <= 1; ++dj) {
                        // Folds the cell onto the half above the diagonal, the one blockGrey()
                        // averages, whichever chromosome the call names first: bins 200 and 60 are
                        // read at row 60, column 200.
                        const qint64 r = std::min(i + di, j + dj), c = std::max(i + di, j + dj);
                        const int v = img.constScanLine(int(r))[c];
                        strongest = dark ? std::max(strongest, v) : std::min(strongest, v);
                    }
                // The background is that of the first breakpoint's chromosome only; the second
                // one's mean is not used.
                const double background = blocks.others[size_t(ca)];
                const double contrast = dark ? strongest - background : background - strongest;
                QVERIFY2(contrast > 80, qPrintable(QStringLiteral("%1 × %2: %3 against %4")
                                                       .arg(sv.chrom1, sv.chrom2)
                                                       .arg(strongest)
                                                       .arg(background)));
            }
        }
        QVERIFY(showAppearance(view, *x.state, false));
    }

    void hoverAsksForPoiRowsPerBin()
    {
        ViewFixture &x = *m_x;
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        const LinkageCanvasLayout l = view.canvasLayout();
        const ChromBinInfo &chr2 = entry(x.ivm(), "chr2");

        // A move reaches the view through the display server: wait for it.
        QTest::mouseMove(view.canvas(), stripPoint(l, chr2.startBin + 3, 0.3).toPoint());
        QTRY_COMPARE(view.hoverState().kind, LinkageHoverState::Kind::chrom);
        QCOMPARE(view.hoverState().chromA, QStringLiteral("chr2"));
        // The position is the start of the bin, not the point under the mouse: 0.3 of a cell into
        // bin 3 still reads 15,000,000 at 5 Mb.
        QCOMPARE(view.hoverState().position, 3 * x.ivm()->matrixResolution());
        QCOMPARE(view.readoutText(), "POI: " + QStringLiteral("chr2:") + QLocale::system().toString(3 * x.ivm()->matrixResolution()));
        // This compares the whole log, so no earlier test may have caused a POI request. A new
        // test that hovers the strip or the track has to come later or clear the log.
        QTRY_COMPARE(x.poiBins(), std::vector<qint64>{chr2.startBin + 3});
        QTRY_VERIFY(!x.ivm()->linkagePoiRow().empty());
        // Within the bin: nothing more; the track's next bin: one more.
        QTest::mouseMove(view.canvas(), stripPoint(l, chr2.startBin + 3, 0.8).toPoint());
        // The move goes to the track below the next bin, which shows that strip and track share
        // their columns and both ask for rows.
        QTest::mouseMove(view.canvas(),
                         QPointF(stripPoint(l, chr2.startBin + 4).x(), l.trackTop() + 10).toPoint());
        QTRY_COMPARE(x.poiBins(), (std::vector<qint64>{chr2.startBin + 3, chr2.startBin + 4}));
        QCOMPARE(view.lastPoiBin(), std::optional<qint64>(chr2.startBin + 4));
        QTRY_VERIFY(!x.ivm()->linkagePoiRow().empty());
        // The virtual-4C profile: orange in the track.
        QTRY_VERIFY([&] {
            // The whole block runs again on each try, with a fresh grab, because the profile may
            // be painted only after the row has arrived.
            const QImage img = view.canvas()->grab().toImage();
            int orange = 0;
            for (int y = int(l.trackTop()); y < int(l.trackBottom()); ++y)
                for (int xx = int(l.sidePad); xx < int(l.sidePad + l.matrixW); xx += 2) {
                    const QColor c = img.pixelColor(xx, y);
                    // Each matching pixel adds 1. The limits on green and blue keep out white and
                    // light greys, which also have a high red value.
                    orange += c.red() > 200 && c.green() > 80 && c.green() < 150 && c.blue() < 110;
                }
            return orange > 20;
        }());
        saveShot(view, "linkage-poi.png");

        // Into the triangle: the row is cleared once.
        const qint64 sequence = x.ivm()->linkagePoiSequence();
        QTest::mouseMove(view.canvas(), QPoint(int(l.sidePad + l.matrixW / 2), int(l.baseY() - 40)));
        QTRY_COMPARE(view.hoverState().kind, LinkageHoverState::Kind::block);
        QTRY_VERIFY(!view.lastPoiBin());
        // One step in the sequence stands for one clearing. The second move inside the triangle
        // and the leave below must not add another, which is checked again at the end.
        QCOMPARE(x.ivm()->linkagePoiSequence(), sequence + 1);
        QVERIFY(x.ivm()->linkagePoiRow().empty());
        QTest::mouseMove(view.canvas(), QPoint(int(l.sidePad + l.matrixW / 2), int(l.baseY() - 60)));
        // Off the canvas (the pointer rests on the header), then its leave.
        QTest::mouseMove(view.header(), QPoint(400, 20));
        // The pointer has to be off the canvas before the leave is sent, as a move still on its
        // way could set the hover again.
        QTRY_COMPARE(view.canvas()->underMouse(), false);
        sendLeave(view.canvas());
        QCOMPARE(view.hoverState(), LinkageHoverState{});
        // The hover state empties at once, but the displayed one stays until the fade-out has
        // ended, so it has to be waited for.
        QTRY_COMPARE(view.displayedHoverState(), LinkageHoverState{});
        QCOMPARE(x.ivm()->linkagePoiSequence(), sequence + 1);
        // Two requests in total: neither the second move within bin 3 nor the moves in the
        // triangle asked for another row.
        QCOMPARE(x.poiBins().size(), size_t(2));
    }

    void svMarksHoverAndReadout()
    {
        ViewFixture &x = *m_x;
        SvCall t922;
        t922.chrom1 = "chr9";
        t922.breakpoint1 = 130'714'000;
        t922.strand1 = "-";
        t922.chrom2 = "chr22";
        t922.breakpoint2 = 23'290'000;
        t922.strand2 = "+";
        t922.sourceIndex = 0;
        SvCall del = t922;
        // The copy needs an id of its own, because the hover state names an SV by its id and the
        // two calls could not be told apart.
        del.id = QUuid::createUuid();
        del.chrom2 = "chr9";
        del.breakpoint2 = 140'000;
        del.sourceIndex = 1;
        x.state->setSvCalls({t922, del});
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        const LinkageCanvasLayout l = view.canvasLayout();
        const qint64 res = x.ivm()->matrixResolution();
        // The mark is sought at the whole bin numbers, without the 0.5 that the pixel checks add
        // to reach the middle of a cell.
        const QPointF mark = l.matrixPoint(double(entry(x.ivm(), "chr9").startBin + 130'714'000 / res),
                                           double(entry(x.ivm(), "chr22").startBin + 23'290'000 / res));
        QTest::mouseMove(view.canvas(), (mark + QPointF(3, 3)).toPoint());
        QTRY_COMPARE(view.hoverState(), LinkageHoverState::sv(t922.id));
        // Mouse events carry whole pixels here, so the expected position is rounded in the same
        // way as the move.
        QCOMPARE(view.hoverCursor(), std::optional<QPointF>((mark + QPointF(3, 3)).toPoint()));
        QCOMPARE(view.readoutText(), "chr9:" + QLocale::system().toString(130'714'000) + " \u2192 chr22:"
                                         + QLocale::system().toString(23'290'000));
        QCOMPARE(view.canvas()->cursor().shape(), Qt::PointingHandCursor);
        QTRY_COMPARE(view.hoverFade(), 1.0);
        saveShot(view, "linkage-sv.png");
        // Hidden SVs: the mark is not hovered and the legend goes.
        x.state->settings().setValue("hideStructuralVariants", true);
        // Checked without waiting: the legend must follow the setting within the call that changes
        // it.
        QVERIFY(!view.header()->legend()->isVisible());
        // A different point from the last one, so that the pointer really moves and the hover is
        // worked out again. It is still close to the mark, where the block must now be found in
        // place of the SV.
        QTest::mouseMove(view.canvas(), (mark + QPointF(0, -2)).toPoint());
        QTRY_COMPARE(view.hoverState().kind, LinkageHoverState::Kind::block);
        QCOMPARE(view.hoverState().chromA, QStringLiteral("chr9"));
        QCOMPARE(view.hoverState().chromB, QStringLiteral("chr22"));
        QCOMPARE(view.readoutText(), QStringLiteral("chr9 \u00D7 chr22"));
        // A call gone from the list reads out nothing.
        x.state->settings().setValue("hideStructuralVariants", false);
        QTest::mouseMove(view.canvas(), (mark + QPointF(3, 3)).toPoint());
        QTRY_COMPARE(view.hoverState(), LinkageHoverState::sv(t922.id));
        // The hovered call is removed without another mouse move, so the readout has to cope with
        // a hover whose SV is no longer listed.
        x.state->setSvCalls({del});
        QCOMPARE(view.readoutText(), QString());
        x.state->settings().remove("hideStructuralVariants");
    }

    void clickOpensTheBlock()
    {
        ViewFixture &x = *m_x;
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        const LinkageCanvasLayout l = view.canvasLayout();
        // The middle of a cell, 3 bins into chr9 and 2 bins into chr22.
        const QPoint block = l.matrixPoint(double(entry(x.ivm(), "chr9").startBin) + 3.5,
                                           double(entry(x.ivm(), "chr22").startBin) + 2.5)
                                 .toPoint();
        x.state->setIsDashboardMode(true);
        // The log is shared and may already hold such requests, so only the growth after the click
        // counts.
        const int infoBefore = x.f.server.count("GET", "/info");

        // Without a sample record a click does nothing.
        QTest::mouseMove(view.canvas(), block);
        QTRY_COMPARE(view.hoverState(), LinkageHoverState::block("chr9", "chr22"));
        QCOMPARE(view.canvas()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, block);
        QVERIFY(x.state->isDashboardMode());

        SampleInfo info;
        info.sampleName = "Demo";
        // The record names the same source as the loaded map. With it set, the same click that did
        // nothing before leaves the dashboard.
        info.files.mcool = SampleFileRef{demoSrc, std::nullopt};
        x.state->setSampleInfo(info);
        QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, block);
        QTRY_VERIFY(!x.state->isDashboardMode());
        QCOMPARE(x.state->activeSampleVariantType(), std::optional(SampleVariantType::sv));
        QTRY_VERIFY(x.f.server.count("GET", "/info") > infoBefore);
        // The view model may not exist yet on the first tries; the empty string then keeps the
        // comparison going instead of reading through a null pointer.
        QTRY_COMPARE(x.state->vm() ? x.state->vm()->regionA().chrom : QString(), QStringLiteral("chr9"));
        // cleanup() leaves the sample record alone, so it is removed here; otherwise clicks in
        // later tests could open a region.
        x.state->setSampleInfo(std::nullopt);
    }

    void newModelStartsAfresh()
    {
        ViewFixture &x = *m_x;
        auto shown = loadedView();
        QVERIFY(shown);
        KestrineLinkageMapView &view = *shown;
        const LinkageCanvasLayout l = view.canvasLayout();
        // Gives the view a hover and a POI bin first, so that the checks after the swap have
        // something to see cleared.
        QTest::mouseMove(view.canvas(), stripPoint(l, 5).toPoint());
        QTRY_VERIFY(view.lastPoiBin());
        QVERIFY(!view.imageState().key().isEmpty());

        // The view must drop everything it kept from the old model within this call, as none of
        // the checks below waits. The loaded matrix goes with that model, so a test placed after
        // this one would have to load it again.
        x.state->setIdeogramVM(new IdeogramViewModel);
        QCOMPARE(view.model(), x.state->ideogramVM());
        QCOMPARE(view.hoverState(), LinkageHoverState{});
        QCOMPARE(view.displayedHoverState(), LinkageHoverState{});
        QCOMPARE(view.hoverFade(), 0.0);
        QVERIFY(!view.lastPoiBin());
        QVERIFY(view.imageState().current().isNull());
        QVERIFY(view.imageState().key().isEmpty());
        QVERIFY(!view.slider());
        QVERIFY(view.findChild<QPushButton *>("connectMcoolButton")->isVisible());
        QVERIFY(!view.canvasLayout().hasMatrix);
    }
};

KESTRINE_TEST(KestrineLinkageMapViewTest)
#include "tst_KestrineLinkageMapView.moc"
