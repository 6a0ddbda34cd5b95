#include "HeldWorkers.h"
#include "ImageDifference.h"
#include "LinkageFixture.h"
#include "TestMain.h"

#include "core/WorkerPool.h"
#include "genomewide/views/LinkageCanvasCache.h"
#include "genomewide/views/LinkageMatrixImage.h"

#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include <cmath>

namespace {

using testsupport::maxDifference;

// A frame of the three small chromosomes with every layer's inputs.
struct Frame {
    std::vector<ChromBinInfo> layout = smallLayout();
    ChromLookup matrix{layout};
    std::vector<float> values = std::vector<float>(400);
    std::vector<float> rowSums = std::vector<float>(20);
    std::vector<float> poi;
    std::map<QString, qint64> sizes{{"chr1", 10'000}, {"chr2", 6'000}, {"chr3", 4'000}};
    Cytoband::Table bands;
    std::vector<SvCall> calls = std::vector<SvCall>(2);
    std::vector<LinkageSvEntry> svs;
    SVAnnotations annotations;
    QImage current, previous;
    double width = 420;

    Frame()
    {
        for (qint64 i = 0; i < 20; ++i) {
            rowSums[size_t(i)] = float(1 + (i * 7) % 5);
            for (qint64 j = 0; j < 20; ++j)
                values[size_t(i * 20 + j)] = float((i * 3 + j * 5) % 11) / float(1 + std::abs(i - j));
        }
        auto band = [](const char *chrom, qint64 s, qint64 e, const char *stain) {
            return Cytoband{chrom, s, e, {}, stain};
        };
        bands.insert("chr1", {band("chr1", 0, 4'000, "gneg"), band("chr1", 4'000, 5'000, "acen"),
                              band("chr1", 5'000, 10'000, "gpos75")});
        bands.insert("chr2", {band("chr2", 0, 6'000, "gpos50")});
        calls[0].chrom1 = "chr1";
        calls[0].breakpoint1 = 2'500;
        calls[0].chrom2 = "chr2";
        calls[0].breakpoint2 = 3'500;
        calls[1].chrom1 = calls[1].chrom2 = "chr3";
        calls[1].breakpoint1 = 500;
        calls[1].breakpoint2 = 2'500;
        for (const SvCall &c : calls) {
            LinkageSvEntry e;
            e.call = &c;
            e.color = Qt::red;
            e.mark = linkageSvMark(c.id, c.chrom1, c.breakpoint1, c.chrom2, c.breakpoint2, matrix, 1000);
            svs.push_back(e);
        }
        current = image(0, 1);
    }

    QImage image(float lo, float hi) const { return linkageMatrixImage(values, 20, false, false, lo, hi); }

    LinkageCanvasLayout canvasLayout() const { return LinkageCanvasLayout::make(width, layout, 20, true); }

    LinkageLayerInput input() const
    {
        LinkageLayerInput in;
        in.matrix = &matrix;
        in.matrixResolution = 1000;
        in.rowSums = &rowSums;
        in.poiRow = &poi;
        in.chromSizes = &sizes;
        in.cytobands = &bands;
        in.svs = &svs;
        in.annotations = &annotations;
        in.canvasWidth = width;
        in.currentImage = &current;
        in.previousImage = previous.isNull() ? nullptr : &previous;
        in.fadeProgress = previous.isNull() ? 1 : 0.4;
        return in;
    }
};

// The frame on a canvas filled with the window colour, painted through
// paint(painter, layout, input).
template <class Paint>
QImage canvasOf(const Frame &f, const LinkageLayerInput &in, double dpr, Paint paint)
{
    const LinkageCanvasLayout l = f.canvasLayout();
    QImage canvas(int(std::ceil(f.width * dpr)), int(std::ceil(l.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(in.window);
    QPainter p(&canvas);
    paint(p, l, in);
    return canvas;
}

} // namespace

// The linkage map's frame from kept pictures: it matches the layers drawn
// one by one, and each picture is drawn anew when what it shows changes.
class LinkageCanvasCacheTest : public QObject {
    Q_OBJECT
private slots:
    void matchesTheLayersAndFollowsEveryInput_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
        QTest::newRow("1.5x") << 1.5;
    }
    void matchesTheLayersAndFollowsEveryInput()
    {
        QFETCH(double, dpr);
        Frame f;
        LinkageCanvasCache cache;
        LinkageCanvasCache::Counts expected;
        // Paints the frame both ways; the picture counts must grow as said.
        auto checkWith = [&](const LinkageLayerInput &in, const char *step, int matrix, int strip, int track,
                             int straight = 0) {
            const QImage direct = canvasOf(f, in, dpr, paintLinkageCanvas);
            const QImage cached = canvasOf(f, in, dpr, [&](QPainter &p, const LinkageCanvasLayout &l,
                                                              const LinkageLayerInput &i) { cache.paint(p, l, i); });
            const int difference = maxDifference(direct, cached);
            // Rounding of a blend apart, the same pixels.
            QVERIFY2(difference <= 2, qPrintable(QStringLiteral("%1: off by %2").arg(step).arg(difference)));
            expected.matrix += matrix;
            expected.strip += strip;
            expected.track += track;
            expected.direct += straight;
            QVERIFY2(cache.counts().matrix == expected.matrix, step);
            QVERIFY2(cache.counts().strip == expected.strip, step);
            QVERIFY2(cache.counts().track == expected.track, step);
            QVERIFY2(cache.counts().direct == expected.direct, step);
        };
        auto check = [&](const char *step, int matrix, int strip, int track, int straight = 0) {
            checkWith(f.input(), step, matrix, strip, track, straight);
        };

        // The first frame of a layout is drawn straight away.
        check("first frame", 0, 0, 0, 1);
        if (QTest::currentTestFailed())
            return;
        check("the second", 1, 1, 1);
        check("the same again", 0, 0, 0);

        // Values changed in place, behind the same pointers.
        f.rowSums[3] = 9;
        check("row sums", 0, 0, 1);
        f.poi.assign(20, 0.0f);
        f.poi[5] = 4;
        check("a POI row", 0, 0, 1);
        f.bands["chr2"][0].stain = QStringLiteral("gpos100");
        check("a band's stain", 0, 1, 0);
        f.sizes["chr3"] = 8'000;
        check("a chromosome's size", 0, 1, 0);

        // The hover emphasises chromosomes in the strip.
        f.svs[0].annotated = true;
        LinkageLayerInput hovered = f.input();
        hovered.hover = LinkageHoverState::block("chr1", "chr2");
        checkWith(hovered, "a block", 0, 1, 0);
        hovered.hover = LinkageHoverState::chrom("chr2", 2'000);
        checkWith(hovered, "a chromosome", 0, 1, 0);
        hovered.hover = hovered.displayed = LinkageHoverState::sv(f.calls[1].id);
        hovered.hoverFade = 0.5;
        checkWith(hovered, "an SV", 0, 1, 0);

        // Dark colours: every picture anew.
        LinkageLayerInput dark = f.input();
        dark.window = QColor(30, 30, 30);
        dark.label = Qt::white;
        dark.secondary = Qt::lightGray;
        dark.navy = QColor(80, 160, 210);
        checkWith(dark, "dark", 1, 1, 1);

        // Back to light, with a new matrix image on the same layout: the
        // image faded from is drawn again, the new one comes from the cell
        // map; a cross-fade shows both.
        f.previous = f.current;
        f.current = f.image(0.2f, 0.8f);
        check("a cross-fade", 2, 1, 1);
        QVERIFY(cache.counts().mapped >= 1);
        QCOMPARE(cache.counts().maps, 1);
        f.previous = f.current;
        f.current = f.image(0.1f, 0.5f);
        check("the next step", 1, 0, 0);
        QCOMPARE(cache.counts().maps, 1);
        f.previous = QImage();
        check("the fade's end", 0, 0, 0);
        f.current = QImage();
        check("no image", 1, 0, 0);

        // Another width: every picture anew, from its second frame.
        f.width = 500;
        check("a wider canvas", 0, 0, 0, 1);
        check("its second frame", 1, 1, 1);
    }

    // A frame does not depend on how its matrix picture was made: filled in
    // from the cell map, it is the painter's picture to the level, the
    // crossings of the chromosome boundaries too.
    void mappedFrameIsThePaintersFrame_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("dark");
        for (const double dpr : {1.0, 2.0, 1.5})
            for (const bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1x %2").arg(dpr).arg(dark ? "dark" : "light")))
                    << dpr << dark;
    }
    void mappedFrameIsThePaintersFrame()
    {
        QFETCH(double, dpr);
        QFETCH(bool, dark);
        Frame f;
        LinkageCanvasCache mapping, painting;
        auto frame = [&](LinkageCanvasCache &cache) {
            LinkageLayerInput in = f.input();
            if (dark) {
                in.window = QColor(30, 30, 30);
                in.navy = QColor(80, 160, 210);
            }
            return canvasOf(f, in, dpr, [&](QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &i) {
                cache.paint(p, l, i);
            });
        };
        frame(mapping); // drawn straight away
        frame(mapping); // the painter's picture of the first image
        f.current = f.image(0.2f, 0.8f);
        const QImage mapped = frame(mapping);
        QCOMPARE(mapping.counts().mapped, 1);
        // The boundaries were blended from their record, not drawn again.
        QCOMPARE(mapping.counts().boundaries, 1);
        QCOMPARE(mapping.counts().boundariesExact, 1);
        frame(painting);
        const QImage painted = frame(painting);
        QCOMPARE(painting.counts().mapped, 0);
        QCOMPARE(painting.counts().matrix, 1);
        QCOMPARE(maxDifference(mapped, painted), 0);

        // In a drag each new picture takes the pixels of the one two steps
        // back, what lies around the triangle included: still the painter's.
        for (const float hi : {0.7f, 0.6f}) {
            f.previous = f.current;
            f.current = f.image(0.2f, hi);
            frame(mapping);
        }
        f.previous = QImage();
        const QImage dragged = frame(mapping);
        QCOMPARE(mapping.counts().mapped, 3);
        LinkageCanvasCache fresh;
        frame(fresh);
        QCOMPARE(maxDifference(dragged, frame(fresh)), 0);
    }

    // The first picture of a layout, or in other colours, starts the cell
    // map and the boundaries' record on a worker: the next image takes them
    // as made, or makes them itself when no worker has got to them. Either
    // way its frame is the painter's.
    void nextImageTakesWhatWasMadeAhead_data()
    {
        QTest::addColumn<bool>("workersHeld");
        QTest::newRow("workers free") << false;
        QTest::newRow("workers held") << true;
    }
    void nextImageTakesWhatWasMadeAhead()
    {
        QFETCH(bool, workersHeld);
        testsupport::HeldWorkers held;
        if (workersHeld)
            QVERIFY(held.hold());
        Frame f;
        bool dark = false;
        auto frame = [&](LinkageCanvasCache &cache) {
            LinkageLayerInput in = f.input();
            if (dark) {
                in.window = QColor(30, 30, 30);
                in.navy = QColor(80, 160, 210);
            }
            return canvasOf(f, in, 2.0, [&](QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &i) {
                cache.paint(p, l, i);
            });
        };
        auto paintersFrame = [&] {
            LinkageCanvasCache painting;
            frame(painting);
            const QImage painted = frame(painting);
            return painting.counts().mapped == 0 ? painted : QImage();
        };
        auto untilMade = [&] {
            if (!workersHeld)
                core::workerPool()->waitForDone();
        };

        LinkageCanvasCache cache;
        frame(cache); // straight away
        frame(cache); // the painter's picture, and the map started
        QCOMPARE(cache.counts().maps, 0);
        untilMade();
        f.current = f.image(0.2f, 0.8f);
        QImage mapped = frame(cache);
        QCOMPARE(cache.counts().mapped, 1);
        QCOMPARE(cache.counts().maps, 1);
        QCOMPARE(cache.counts().boundariesExact, 1);
        QCOMPARE(cache.counts().madeAhead, workersHeld ? 0 : 1);
        QCOMPARE(maxDifference(mapped, paintersFrame()), 0);

        // Dark: the first picture is the painter's while the record for its
        // colours is made; the map is kept.
        dark = true;
        frame(cache);
        QCOMPARE(cache.counts().mapped, 1);
        untilMade();
        f.current = f.image(0.3f, 0.9f);
        mapped = frame(cache);
        QCOMPARE(cache.counts().mapped, 2);
        QCOMPARE(cache.counts().maps, 1);
        QCOMPARE(cache.counts().boundariesExact, 2);
        QCOMPARE(cache.counts().madeAhead, workersHeld ? 0 : 2);
        QCOMPARE(maxDifference(mapped, paintersFrame()), 0);
    }

    // Painters that are no plain copy onto the pixel grid get the layers.
    void otherPaintersGetTheLayers()
    {
        Frame f;
        LinkageCanvasCache cache;
        const LinkageCanvasLayout l = f.canvasLayout();
        const LinkageLayerInput in = f.input();
        auto both = [&](auto setUp, int tolerance) {
            QImage direct(500, 400, QImage::Format_ARGB32_Premultiplied), cached = direct.copy();
            direct.fill(Qt::white);
            cached.fill(Qt::white);
            {
                QPainter p(&direct);
                setUp(p);
                paintLinkageCanvas(p, l, in);
            }
            QPainter p(&cached);
            setUp(p);
            cache.paint(p, l, in);
            p.end();
            QVERIFY(maxDifference(direct, cached) <= tolerance);
        };
        both([](QPainter &p) { p.rotate(3); }, 0);
        both([](QPainter &p) { p.translate(0.5, 0); }, 0);
        both([](QPainter &p) { p.setClipRect(10, 10, 300, 200); }, 0);
        both([](QPainter &p) { p.setOpacity(0.5); }, 0);
        QCOMPARE(cache.counts().direct, 4);
        QCOMPARE(cache.counts().matrix, 0);

        // A whole-pixel shift is still a copy (from the layout's second frame).
        both([](QPainter &p) { p.translate(7, 3); }, 0);
        QCOMPARE(cache.counts().direct, 5);
        both([](QPainter &p) { p.translate(7, 3); }, 2);
        QCOMPARE(cache.counts().direct, 5);
        QCOMPARE(cache.counts().matrix, 1);
    }
};

KESTRINE_TEST(LinkageCanvasCacheTest)
#include "tst_LinkageCanvasCache.moc"
