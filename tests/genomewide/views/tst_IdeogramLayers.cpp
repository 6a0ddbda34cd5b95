#include "TestMain.h"

#include "genomewide/views/IdeogramLayers.h"
#include "genomewide/views/KestrineIdeogramView.h"

#include "genomewide/GenomeTile.h"

#include "Await.h"
#include "HeldWorkers.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace ideogram;

namespace {

// What a job's caller got: its layers, or Cancelled.
struct Outcome {
    std::optional<SvLayersJob::Images> images;
    bool cancelled = false;
    bool ended = false;
};

// A caller of the jobs as the view is.
QCoro::Task<void> drawInTurn(std::shared_ptr<const SvLayersJob> job, core::CancelToken token, Outcome *outcome)
{
    try {
        outcome->images = co_await SvLayersJob::drawInTurn(std::move(job), std::move(token));
    } catch (const core::Cancelled &) {
        outcome->cancelled = true;
    }
    outcome->ended = true;
}

// The grid at 1,100 px with the hg38 bands, profiles, the veil and SVs of
// every kind spread over it.
struct Picture {
    std::vector<SvCall> calls;
    std::vector<const SvCall *> inter, intra;
    ChromSizes sizes = grch38ChromosomeLengths();
    Cytoband::Table bands = Cytoband::loadBands("hg38");
    QHash<QString, std::vector<float>> avg, poi;
    GridLayout layout;
    CachedLanes lanes;
    OverlayGeometry geometry;
    SVAnnotations annotations;
    GridPicture g;

    explicit Picture(double width = 1100, int svs = 90)
    {
        QRandomGenerator rng(11);
        const QStringList &names = gridOrder();
        const int inters = svs * 2 / 3;
        for (int k = 0; k < svs; ++k) {
            SvCall c;
            c.chrom1 = names[int(rng.bounded(24))];
            do
                c.chrom2 = k < inters ? names[int(rng.bounded(24))] : c.chrom1;
            while (k < inters && c.chrom2 == c.chrom1);
            c.breakpoint1 = qint64(rng.bounded(50'000'000));
            c.breakpoint2 = qint64(rng.bounded(50'000'000));
            c.strand1 = rng.bounded(2) ? "+" : "-";
            c.strand2 = rng.bounded(2) ? "+" : "-";
            calls.push_back(c);
        }
        for (const SvCall &c : calls)
            (c.chrom1 == c.chrom2 ? intra : inter).push_back(&c);
        for (const QString &name : names) {
            std::vector<float> a(size_t(sizes.at(name) / 2'000'000 + 1)), b(a.size());
            for (size_t i = 0; i < a.size(); ++i) {
                a[i] = float(rng.bounded(100.0));
                b[i] = float(rng.bounded(10.0));
            }
            avg.insert(name, a);
            poi.insert(name, b);
        }
        const PoiNormalization norm = normalizePoi(poi);
        for (auto &row : poi)
            for (float &v : row)
                v *= norm.scale;
        std::array<double, 24> heights{};
        for (int i = 0; i < 24; ++i)
            heights[size_t(i)] = canvasHeight(sizes.at(names[i]), sizes.at("chr1"));
        layout = gridLayout(width, heights, 13);
        lanes = computeLanes(inter, layout.frames, sizes);
        geometry = OverlayGeometry::make(inter, intra, layout.frames, lanes, sizes);

        g.size = QSize(int(width), int(std::ceil(layout.height)));
        g.canvases = layout.canvases;
        for (int i = 0; i < 24; ++i) {
            CellInput &in = g.cells[size_t(i)];
            in.chrom = names[i];
            in.length = sizes.at(names[i]);
            in.chr1Len = sizes.at("chr1");
            in.bands = &*bands.constFind(names[i]);
            in.avgLinkage = &*avg.constFind(names[i]);
            in.linkageMid = linkageMid(avg, false);
            for (const SvCall *c : intra)
                if (c->chrom1 == names[i])
                    in.intraSVs.push_back(c);
            in.poi = &*poi.constFind(names[i]);
            in.norm = norm;
            in.poiResolution = 2'000'000;
            in.opacityByLinkage = true;
            in.annotations = &annotations;
            in.window = QColor(236, 236, 236);
        }
        g.overlay.inter = &inter;
        g.overlay.intra = &intra;
        g.overlay.geometry = &geometry;
        g.overlay.frames = &layout.frames;
        g.overlay.sizes = &sizes;
        g.overlay.bands = &bands;
        g.overlay.annotations = &annotations;
        g.overlay.window = QColor(236, 236, 236);
    }

    void hover(const HoverState &s, double fade)
    {
        for (CellInput &in : g.cells) {
            in.hoveredChrom.reset();
            in.activeSVID = {};
            if (s.kind == HoverState::Kind::chromosome)
                in.hoveredChrom = s.chrom;
            if (s.kind == HoverState::Kind::svLine)
                in.activeSVID = s.svID;
            in.hoverFade = fade;
        }
        g.overlay.displayed = s;
        g.overlay.hoverFade = fade;
    }

    QImage blank(qreal dpr = 1) const
    {
        QImage img(g.size * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(QColor(236, 236, 236));
        return img;
    }
    QImage layered(GridLayers &layers, qreal dpr = 1, bool svsFromJob = false) const
    {
        QImage img = blank(dpr);
        QPainter p(&img);
        layers.paint(p, g, svsFromJob);
        return img;
    }
    QImage direct(qreal dpr = 1) const
    {
        QImage img = blank(dpr);
        QPainter p(&img);
        for (size_t i = 0; i < g.cells.size(); ++i)
            paintCellCanvas(p, g.canvases[i].topLeft(), g.cells[i]);
        OverlayInput o = g.overlay;
        o.withLabels = false;
        drawRoutedSvLines(p, o);
        return img;
    }
};

// How far apart two pictures are: the share of pixels differing by more
// than tolerance in a channel, and the largest difference.
struct Difference {
    double share = 0;
    int largest = 0;
};
Difference difference(const QImage &a, const QImage &b, int tolerance)
{
    qint64 off = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                    std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            largest = std::max(largest, d);
            off += d > tolerance;
        }
    }
    return {double(off) / double(qint64(a.width()) * a.height()), largest};
}

// Every channel of every pixel within 3: the layers round each pixel once more.
bool sameLook(const QImage &a, const QImage &b) { return difference(a, b, 3).largest <= 3; }

} // namespace

// The grid painted from its layers looks as it does painted straight, and
// each layer is drawn again exactly when what it shows changes.
class IdeogramLayersTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsPaintedStraight_data()
    {
        QTest::addColumn<int>("hover");
        QTest::addColumn<double>("fade");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<double>("share"); // of pixels off by more than the tolerance
        QTest::newRow("rest") << 0 << 0.0 << 1.0 << 3 << 0.0;
        QTest::newRow("rest, 2x") << 0 << 0.0 << 2.0 << 3 << 0.0;
        QTest::newRow("rest, 1.5x") << 0 << 0.0 << 1.5 << 3 << 0.0;
        // The hovered lines sit over their own dimmed strokes and over the
        // lines after them.
        QTest::newRow("sv line") << 1 << 1.0 << 1.0 << 4 << 0.0;
        QTest::newRow("sv line, 2x") << 1 << 1.0 << 2.0 << 4 << 0.0;
        QTest::newRow("chromosome") << 2 << 1.0 << 1.0 << 4 << 0.0;
        // A fade frame mixes the two pictures where the straight paint eases
        // each stroke's width: the edges of the eased strokes differ.
        QTest::newRow("sv line fading") << 1 << 0.5 << 1.0 << 4 << 0.03;
        QTest::newRow("chromosome fading") << 2 << 0.3 << 1.0 << 4 << 0.03;
    }
    void looksAsPaintedStraight()
    {
        QFETCH(int, hover);
        QFETCH(double, fade);
        QFETCH(qreal, dpr);
        QFETCH(int, tolerance);
        QFETCH(double, share);
        Picture picture;
        QVERIFY(!picture.bands.isEmpty());
        if (hover == 1)
            picture.hover(HoverState::svLine(picture.inter[3]->id), fade);
        else if (hover == 2)
            picture.hover(HoverState::chromosome("chr2", 1000, std::nullopt), fade);
        GridLayers layers;
        const QImage layered = picture.layered(layers, dpr);
        const QImage direct = picture.direct(dpr);
        QCOMPARE(layers.renders().rest, 1); // from the layers, not straight
        QVERIFY(direct != picture.blank(dpr));
        const Difference d = difference(layered, direct, tolerance);
        QVERIFY2(d.share <= share, qPrintable(QString::number(d.share) + " " + QString::number(d.largest)));
    }

    void layersDrawnAgainOnlyOnChange()
    {
        Picture picture;
        GridLayers layers;
        picture.layered(layers);
        QCOMPARE(layers.renders().bands, 1);
        QCOMPARE(layers.renders().cells, 1);
        QCOMPARE(layers.renders().rest, 1);
        QCOMPARE(layers.renders().dimmed, 0); // no hover yet
        // The same places held elsewhere: a view builds its layout afresh
        // for each paint, at an address of the moment.
        const auto elsewhere = std::make_unique<ChromFrames>(picture.layout.frames);
        picture.g.overlay.frames = elsewhere.get();
        picture.layered(layers);
        QCOMPARE(layers.renders().rest, 1);
        QCOMPARE(layers.renders().cells, 1);
        picture.g.overlay.frames = &picture.layout.frames;

        // Fade frames and a label's easing draw no layer again.
        picture.hover(HoverState::svLine(picture.inter[0]->id), 0.2);
        picture.layered(layers);
        picture.hover(HoverState::svLine(picture.inter[0]->id), 0.7);
        const QImage mid = picture.layered(layers);
        QCOMPARE(layers.renders().dimmed, 1);
        QCOMPARE(layers.renders().hovered, 1);
        QCOMPARE(layers.renders().rest, 1);
        QCOMPARE(layers.renders().cells, 1);
        QVERIFY(difference(mid, picture.direct(), 4).share < 0.03);

        // Another SV hovered: only its emphasis is drawn.
        picture.hover(HoverState::svLine(picture.inter[1]->id), 1);
        const QImage other = picture.layered(layers);
        QCOMPARE(layers.renders().hovered, 2);
        QCOMPARE(layers.renders().dimmed, 1);
        QVERIFY(difference(other, picture.direct(), 4).largest <= 4);
        // Moving along a chromosome keeps its emphasis.
        picture.hover(HoverState::chromosome("chr3", 10, std::nullopt), 1);
        picture.layered(layers);
        picture.hover(HoverState::chromosome("chr3", 20'000'000, QString("p24")), 1);
        picture.layered(layers);
        QCOMPARE(layers.renders().hovered, 3);
        picture.hover({}, 0);
    }

    // What a cache could keep stale: the appearance, the data the cells
    // point to, an SV edit, a resize.
    void changesShow()
    {
        Picture picture;
        GridLayers layers;
        picture.layered(layers);

        // Dark appearance: new colours for the bands and the window.
        for (CellInput &in : picture.g.cells) {
            in.navy = QColor(205, 225, 240);
            in.window = QColor(30, 30, 30);
        }
        QImage img = picture.layered(layers);
        QCOMPARE(layers.renders().bands, 2);
        QCOMPARE(layers.renders().cells, 2);
        QCOMPARE(layers.renders().rest, 1);
        QVERIFY(sameLook(img, picture.direct()));

        // New POI rows in place: announced through the version.
        for (auto &row : picture.poi)
            for (float &v : row)
                v = 0;
        picture.g.rowsVersion += 1;
        img = picture.layered(layers);
        QCOMPARE(layers.renders().cells, 3);
        QCOMPARE(layers.renders().bands, 2); // the bands are kept
        QVERIFY(sameLook(img, picture.direct()));

        // An SV moved to another place: its line moves with the new routes.
        picture.calls[0].breakpoint1 += 30'000'000;
        picture.lanes = computeLanes(picture.inter, picture.layout.frames, picture.sizes);
        picture.geometry = OverlayGeometry::make(picture.inter, picture.intra, picture.layout.frames, picture.lanes,
                                                 picture.sizes);
        picture.g.svsVersion += 1;
        img = picture.layered(layers);
        QCOMPARE(layers.renders().rest, 2);
        QCOMPARE(layers.renders().cells, 3);
        QVERIFY(sameLook(img, picture.direct()));

        // A resize: every layer at the new places.
        Picture wider(1300);
        wider.layered(layers);
        QCOMPARE(layers.renders().cells, 4);
        QCOMPARE(layers.renders().rest, 3);
        QVERIFY(sameLook(wider.layered(layers), wider.direct()));
    }

    // Layers drawn again into the pixels they already hold show the new
    // picture alone: nothing of the one before stays in them.
    void reusedLayersHoldNothingOld()
    {
        Picture picture;
        GridLayers layers;
        picture.hover(HoverState::svLine(picture.inter[0]->id), 1);
        picture.layered(layers);
        for (auto &row : picture.poi)
            for (float &v : row)
                v = 0;
        picture.calls[1].breakpoint1 += 20'000'000;
        picture.lanes = computeLanes(picture.inter, picture.layout.frames, picture.sizes);
        picture.geometry = OverlayGeometry::make(picture.inter, picture.intra, picture.layout.frames, picture.lanes,
                                                 picture.sizes);
        for (CellInput &in : picture.g.cells)
            in.navy = QColor(205, 225, 240);
        picture.hover(HoverState::svLine(picture.inter[1]->id), 1);
        layers.clear();
        const QImage again = picture.layered(layers);
        QCOMPARE(layers.renders().hovered, 2);
        GridLayers fresh;
        QCOMPARE(again, picture.layered(fresh));
    }

    // Painted from a worker of the global pool, even one with a single
    // thread, the picture is drawn there and is the very same.
    void paintedOnAPoolThread()
    {
        // Shared with the worker: a worker that never got its turn may still
        // finish after a failed check, once the pool has its threads back.
        struct Run {
            Picture picture;
            QImage painted;
            std::atomic<bool> done = false;
        };
        const auto run = std::make_shared<Run>();
        run->picture.hover(HoverState::chromosome("chr5", 1000, std::nullopt), 0.5);
        GridLayers here;
        const QImage expected = run->picture.layered(here);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(1);
        pool->start([run] {
            GridLayers there;
            run->painted = run->picture.layered(there);
            run->done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 20'000);
        QCOMPARE(run->painted, expected);
    }

    // SV layers left to a job: the grid shows its base without them, the job
    // draws them on another thread from its own copies while the owner's
    // inputs change, and once they are in the grid is exactly the one drawn
    // here, hovered too. Changed SVs show the previous picture until their
    // layers are in.
    void svLayersFromAJob_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void svLayersFromAJob()
    {
        QFETCH(qreal, dpr);
        Picture picture;
        GridLayers here;
        const QImage expected = picture.layered(here, dpr);
        // The same grid without SVs.
        const auto baseOf = [dpr](double width) {
            Picture bare(width);
            bare.inter.clear();
            bare.intra.clear();
            for (CellInput &in : bare.g.cells)
                in.intraSVs.clear();
            GridLayers none;
            return bare.layered(none, dpr);
        };
        const QImage base = baseOf(1100);
        QVERIFY(base != expected);

        GridLayers layers;
        QCOMPARE(picture.layered(layers, dpr, true), base);
        QCOMPARE(layers.svsWanted(), std::optional<quint64>(GridLayers::svsKey(picture.g, dpr)));
        QCOMPARE(layers.renders().rest, 0);
        QCOMPARE(layers.renders().cells, 1);
        // A hover meanwhile draws no SV layer here either.
        for (const double fade : {0.5, 1.0}) {
            picture.hover(HoverState::chromosome("chr5", 1000, std::nullopt), fade);
            QCOMPARE(picture.layered(layers, dpr, true), base);
        }
        QCOMPARE(layers.renders().dimmed, 0);
        QCOMPARE(layers.renders().hovered, 0);
        picture.hover({}, 0);

        const auto job = std::make_shared<const SvLayersJob>(picture.g, dpr, nullptr);
        QCOMPARE(job->key(), *layers.svsWanted());
        // The owner moves on before the job runs: its own inputs change.
        const OverlayGeometry geometry = picture.geometry;
        const ChromFrames frames = picture.layout.frames;
        const std::vector<const SvCall *> inter = picture.inter;
        std::array<std::vector<const SvCall *>, 24> intra;
        for (size_t i = 0; i < intra.size(); ++i)
            intra[i] = std::exchange(picture.g.cells[i].intraSVs, {});
        picture.geometry = {};
        picture.layout.frames.clear();
        picture.inter.clear();
        SVAnnotation annotation;
        annotation.variantKey = "svs:0";
        picture.annotations.insert(annotation.variantKey, annotation);
        SvLayersJob::Images images;
        std::thread worker([&] { images = job->draw(); });
        worker.join();
        picture.geometry = geometry;
        picture.layout.frames = frames;
        picture.inter = inter;
        for (size_t i = 0; i < intra.size(); ++i)
            picture.g.cells[i].intraSVs = intra[i];
        picture.annotations.clear();

        layers.installSvs(job->key(), std::move(images));
        QCOMPARE(layers.renders().installed, 1);
        QCOMPARE(picture.layered(layers, dpr, true), expected);
        QVERIFY(!layers.svsWanted());
        QCOMPARE(layers.renders().rest, 0);

        // A hover draws its emphasis over the job's dimmed layer.
        picture.hover(HoverState::svLine(picture.inter[3]->id), 1);
        const QImage hovered = picture.layered(layers, dpr, true);
        QCOMPARE(layers.renders().dimmed, 0);
        QCOMPARE(layers.renders().hovered, 1);
        QCOMPARE(hovered, picture.layered(here, dpr));
        picture.hover({}, 0);

        // New SVs: the picture before them until their layers are in, also
        // under a hover.
        picture.g.svsVersion += 1;
        QCOMPARE(picture.layered(layers, dpr, true), expected);
        QCOMPARE(layers.svsWanted(), std::optional<quint64>(GridLayers::svsKey(picture.g, dpr)));
        picture.hover(HoverState::svLine(picture.inter[3]->id), 1);
        QCOMPARE(picture.layered(layers, dpr, true), expected);
        QCOMPARE(layers.renders().dimmed, 0);
        QCOMPARE(layers.renders().hovered, 1);
        picture.hover({}, 0);
        // Another size: none until then.
        Picture wider(1300);
        QCOMPARE(wider.layered(layers, dpr, true), baseOf(1300));
        QCOMPARE(layers.renders().rest, 0);
    }

    // Thousands of SVs keep a thread for tens of milliseconds: their job
    // holds one of Qt's pool at most, so a paint of the window that hands its
    // work to the pool finds one free. Abandoned first, it draws nothing.
    void svLayersJobHoldsOnePoolThread()
    {
        const Picture picture(1100, 3000);
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->waitForDone();
        const int threads = pool->maxThreadCount();
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(2);

        const auto job = std::make_shared<const SvLayersJob>(picture.g, 1.0, nullptr);
        std::atomic<bool> done = false;
        SvLayersJob::Images images;
        std::thread worker([&] {
            images = job->draw();
            done = true;
        });
        int most = 0;
        while (!done)
            most = std::max(most, pool->activeThreadCount());
        worker.join();
        QVERIFY(!images.rest.isNull() && !images.dimmed.isNull());
        QCOMPARE(most, 1);

        const auto left = std::make_shared<const SvLayersJob>(picture.g, 1.0, nullptr);
        left->abandon();
        const SvLayersJob::Images none = left->draw();
        QVERIFY(none.rest.isNull() && none.dimmed.isNull());
    }

    // A load starts a job at each of its steps: however many are on their
    // way, one draws at a time (one thread of Qt's pool between them), each
    // draws the same layers, one abandoned while it waits or draws gives
    // none, and one cancelled before its turn leaves its caller at once.
    void svLayersJobsTakeTurns()
    {
        const Picture picture(1100, 1500);
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->waitForDone();
        const int threads = pool->maxThreadCount();
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(4);

        // Every job is on its way before the first one starts.
        testsupport::HeldWorkers held;
        QVERIFY(held.hold());
        constexpr size_t drawn = 3, abandoned = drawn, cancelled = drawn + 1;
        std::array<std::shared_ptr<const SvLayersJob>, drawn + 2> jobs;
        std::array<core::CancelToken, drawn + 2> tokens;
        std::array<Outcome, drawn + 2> outcomes;
        std::vector<QCoro::Task<void>> tasks;
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs[i] = std::make_shared<const SvLayersJob>(picture.g, 1.0, nullptr);
            tasks.push_back(drawInTurn(jobs[i], tokens[i], &outcomes[i]));
        }
        jobs[abandoned]->abandon();
        // As the view drops a job: its token cancelled, the job abandoned.
        tokens[cancelled].cancel();
        jobs[cancelled]->abandon();
        QVERIFY(testsupport::spinUntil([&] { return outcomes[cancelled].ended; }));
        QVERIFY(outcomes[cancelled].cancelled);
        for (size_t i = 0; i < cancelled; ++i)
            QVERIFY(!outcomes[i].ended);

        held.release();
        const auto allEnded = [&] {
            return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return o.ended; });
        };
        int most = 0;
        QElapsedTimer clock;
        clock.start();
        while (!allEnded() && clock.elapsed() < 60'000) {
            most = std::max(most, SvLayersJob::drawing());
            QCoreApplication::processEvents();
        }
        QVERIFY(allEnded());
        QCOMPARE(most, 1);
        for (size_t i = 0; i < drawn; ++i) {
            QVERIFY(!outcomes[i].cancelled && outcomes[i].images);
            QVERIFY(!outcomes[i].images->rest.isNull() && !outcomes[i].images->dimmed.isNull());
            QCOMPARE(outcomes[i].images->rest, outcomes[0].images->rest);
            QCOMPARE(outcomes[i].images->dimmed, outcomes[0].images->dimmed);
        }
        QVERIFY(!outcomes[abandoned].cancelled && outcomes[abandoned].images);
        QVERIFY(outcomes[abandoned].images->rest.isNull() && outcomes[abandoned].images->dimmed.isNull());
        QVERIFY(!outcomes[cancelled].images);
    }

    // A dashboard makes a new grid for each sample: its first paint draws
    // into the pixels the gone grid left, and shows nothing of that grid.
    void newGridTakesTheGoneOnesPixels()
    {
        const Picture picture(1234);
        GridLayers here;
        const QImage expected = picture.layered(here);
        {
            Picture other(1234, 300);
            other.g.cells[3].window = Qt::red;
            GridLayers gone;
            QVERIFY(other.layered(gone) != expected);
            QCOMPARE(gone.freshImages(), 3);
        }
        GridLayers next;
        QCOMPARE(picture.layered(next), expected);
        QCOMPARE(next.freshImages(), 0);
        // Pixels of another size are made afresh.
        GridLayers wider;
        Picture(1300).layered(wider);
        QCOMPARE(wider.freshImages(), 3);
    }

    // A painter that does not map the grid to whole pixels paints straight.
    void unalignedPainterPaintsStraight()
    {
        Picture picture;
        GridLayers layers;
        QImage img = picture.blank();
        QPainter p(&img);
        p.translate(0.5, 0);
        layers.paint(p, picture.g);
        QCOMPARE(layers.renders().cells, 0);
        QCOMPARE(layers.renders().rest, 0);
    }
};

KESTRINE_TEST(IdeogramLayersTest)
#include "tst_IdeogramLayers.moc"
