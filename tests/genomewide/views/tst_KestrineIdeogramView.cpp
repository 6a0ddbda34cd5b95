#include "TestMain.h"
#include "ViewTestHelpers.h"
#include "app/AppFixture.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/KestrineIdeogramView.h"

#include "Demo.h"
#include "ui/Appearance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace ideogram;

namespace {

const QString demoSrc = QStringLiteral("s3://demo/sample.mcool");

SvCall call(qint64 index, const QString &c1, qint64 bp1, const QString &c2, qint64 bp2, const QString &s1 = "+",
            const QString &s2 = "-")
{
    SvCall c;
    c.chrom1 = c1;
    c.breakpoint1 = bp1;
    c.chrom2 = c2;
    c.breakpoint2 = bp2;
    c.strand1 = s1;
    c.strand2 = s2;
    c.sourceIndex = index;
    return c;
}

// The widget's picture taken from further down the stack: what a paint
// keeps must not depend on where its caller's locals sit.
[[gnu::noinline]] QImage grabDeeper(QWidget *w)
{
    volatile char pad[2048];
    pad[0] = 1;
    QImage img = w->grab().toImage();
    pad[1] = pad[0];
    return img;
}

} // namespace

// The ideogram with a real application state against the demo genome: one
// state and one summary load serve every test.
class KestrineIdeogramViewTest : public QObject {
    Q_OBJECT
    AppFixture *m_f = nullptr;
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<KestrineIdeogramView> m_view;

    IdeogramViewModel *ivm() const { return m_state->ideogramVM(); }
    std::vector<qint64> poiBins() const
    {
        std::vector<qint64> bins;
        for (const backend::Request &r : m_f->server.requests("GET", "/poi_row"))
            bins.push_back(r.queryValue("bin").value_or("-1").toLongLong());
        return bins;
    }
    QPointF at(const QString &chrom, double fraction) const
    {
        const QRectF f = m_view->gridLayout().frames.value(chrom);
        return {f.left() + 33, f.top() + f.height() * fraction};
    }
    void moveTo(QPointF p) { QTest::mouseMove(m_view->grid(), p.toPoint()); }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_f = m_fixture.get();
        backend::installGenomeRoutes(m_f->server);
        backend::installGenomeWideRoutes(m_f->server);
        m_f->signIn();
        m_state = m_f->makeState();
        // Every route kind, an intra-chromosomal SV and the t(9;22).
        m_state->setSvCalls({call(0, "chr22", 23'290'000, "chr9", 130'714'000),
                             call(1, "chr9", 21'950'000, "chr9", 22'010'000),
                             call(2, "chr1", 60'000'000, "chr9", 40'000'000),   // same column
                             call(3, "chr2", 50'000'000, "chr5", 90'000'000),   // same row
                             call(4, "chr17", 30'000'000, "chr20", 20'000'000), // same row, row 2
                             call(5, "chr3", 80'000'000, "chr12", 60'000'000),  // down
                             call(6, "chr18", 40'000'000, "chr4", 100'000'000), // up
                             call(7, "chr7", 55'000'000, "chr7", 75'000'000, "-", "+")});
        m_view = std::make_unique<KestrineIdeogramView>(m_state.get());
        m_view->resize(1100, m_view->heightForWidth(1100));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QVERIFY(m_view->findChild<QPushButton *>("connectMcoolButton")->isVisible());
        QVERIFY(!m_view->header()->legend()->isVisible());
        ivm()->load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(ivm()->loadState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && !ivm()->avgLinkage().isEmpty(),
                                 120'000);
    }
    void cleanupTestCase()
    {
        m_view.reset();
        m_state.reset();
        m_fixture.reset();
    }

    void loadedHeaderAndGrid()
    {
        QTRY_VERIFY(m_view->header()->legend()->isVisible());
        QCOMPARE(m_view->header()->legend()->shape(), SvLegendShape::line);
        QVERIFY(!m_view->findChild<QPushButton *>("connectMcoolButton")->isVisible());
        QCOMPARE(m_view->hoverLineText(),
                 QStringLiteral("Hover over a chromosome or structural variant for more details..."));
        const GridLayout g = m_view->gridLayout();
        QCOMPARE(g.frames.size(), 24);
        QCOMPARE(g.frames.value("chr1").height(), 160.0);
        QCOMPARE(g.frames.value("chr1").width(), 63.0);
        QCOMPARE(g.frames.value("chr9").top() - g.frames.value("chr1").bottom(), 64.0 + g.labelHeight + 2);
        QCOMPARE(m_view->grid()->height(), int(std::ceil(g.height)));
        // Every route kind has a route on the real layout.
        std::vector<const SvCall *> inter;
        for (const SvCall &c : m_state->visibleSvCalls())
            if (c.chrom1 != c.chrom2)
                inter.push_back(&c);
        const CachedLanes lanes = computeLanes(inter, g.frames, ivm()->chromSizes());
        for (const SvCall *c : inter)
            QVERIFY2(routePoints(*c, g.frames, lanes, ivm()->chromSizes()), qPrintable(c->chrom1 + c->chrom2));
        saveShot(*m_view, "ideogram-light.png");
        m_state->settings().setValue("isDarkMode", true);
        // Qt posts the application's palette change to its windows: the view
        // turns dark on the next pass of the event loop.
        ui::applyAppearance(true);
        QTRY_VERIFY(ui::isDarkPalette(m_view->palette()));
        saveShot(*m_view, "ideogram-dark.png");
        ui::applyAppearance(false);
        m_state->settings().remove("isDarkMode");
        QTRY_VERIFY(!ui::isDarkPalette(m_view->palette()));
    }

    void hoverAsksForPoiRowsPerBin()
    {
        m_f->server.clearLog();
        const ChromBinInfo *chr2 = nullptr;
        for (const ChromBinInfo &e : ivm()->chromBins())
            if (e.chrom == "chr2")
                chr2 = &e;
        QVERIFY(chr2);
        QCOMPARE(ivm()->usedResolution(), qint64(2'000'000));
        const QRectF frame = m_view->gridLayout().frames.value("chr2");
        // Moves reach the view through the display server: wait for each.
        moveTo({frame.left() + 33, frame.top() + 0.2});
        QTRY_COMPARE(m_view->hoverState().kind, HoverState::Kind::chromosome);
        QCOMPARE(m_view->hoverState().chrom, QStringLiteral("chr2"));
        QVERIFY(m_view->hoverLineText().startsWith("chr2:"));
        QVERIFY(m_view->hoverLineText().contains(QStringLiteral(" \u00B7 p25.3")));
        QTRY_COMPARE(poiBins(), std::vector<qint64>{chr2->startBin});
        // Within the bin: nothing more.
        moveTo({frame.left() + 34, frame.top() + 0.6});
        QTRY_VERIFY(!ivm()->poiLinkage().isEmpty());
        QCOMPARE(poiBins().size(), size_t(1));
        QTRY_VERIFY(m_view->poiNormalization().scale != 1.0f);
        m_state->settings().setValue("opacityByLinkage", true);
        saveShot(*m_view, "ideogram-poi.png");
        m_state->settings().remove("opacityByLinkage");

        // Leaving empties the rows once and drops a reply in flight.
        const qint64 sequence = ivm()->poiSequence();
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        sendLeave(m_view->grid());
        QCOMPARE(m_view->hoverState(), HoverState{});
        QTRY_VERIFY(ivm()->poiLinkage().isEmpty());
        QCOMPARE(ivm()->poiSequence(), sequence + 1);
        QVERIFY(!m_view->lastPoiBin());
        QTRY_COMPARE(m_view->displayedHoverState(), HoverState{});
    }

    void comingBackKeepsTheHover()
    {
        moveTo(at("chr5", 0.5));
        QTRY_COMPARE(m_view->hoverState().chrom, QStringLiteral("chr5"));
        // chr5's partner chr2 is highlighted with it.
        QCOMPARE(m_view->highlightedChromosomes(), (QSet<QString>{"chr2", "chr5"}));
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        QTRY_COMPARE(m_view->hoverState(), HoverState{});
        moveTo(at("chr5", 0.6)); // back at once
        QTRY_COMPARE(m_view->hoverState().chrom, QStringLiteral("chr5"));
        QCOMPARE(m_view->displayedHoverState().chrom, QStringLiteral("chr5"));
        // A later leave's completion shows that the first one has run.
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        sendLeave(m_view->grid());
        QCOMPARE(m_view->displayedHoverState().chrom, QStringLiteral("chr5"));
        QTRY_COMPARE(m_view->displayedHoverState(), HoverState{});
    }

    void hoverAndClickAnSvLine()
    {
        m_state->setIsDashboardMode(true);
        const GridLayout g = m_view->gridLayout();
        std::vector<const SvCall *> inter;
        const std::vector<SvCall> visible = m_state->visibleSvCalls();
        for (const SvCall &c : visible)
            if (c.chrom1 != c.chrom2)
                inter.push_back(&c);
        const CachedLanes lanes = computeLanes(inter, g.frames, ivm()->chromSizes());
        // The up route (chr18 → chr4): half way along its vertical run.
        const SvCall &up = visible[6];
        const auto route = routePoints(up, g.frames, lanes, ivm()->chromSizes());
        QVERIFY(route);
        const QPointF onLine = ((*route)[1] + (*route)[2]) / 2;
        moveTo(onLine);
        QTRY_COMPARE(m_view->hoverState(), HoverState::svLine(up.id));
        QCOMPARE(m_view->grid()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(m_view->hoverLineText().startsWith("chr18:"));
        QCOMPARE(m_view->highlightedChromosomes(), (QSet<QString>{"chr18", "chr4"}));
        QTRY_COMPARE(m_view->hoverFade(), 1.0);
        saveShot(*m_view, "ideogram-sv.png");
        // Without a sample record nothing opens.
        QTest::mouseClick(m_view->grid(), Qt::LeftButton, {}, onLine.toPoint());
        QVERIFY(m_state->isDashboardMode());

        SampleInfo info;
        info.sampleName = "Demo";
        info.files.mcool = SampleFileRef{demoSrc, std::nullopt};
        m_state->setSampleInfo(info);
        QTest::mouseClick(m_view->grid(), Qt::LeftButton, {}, onLine.toPoint());
        QTRY_VERIFY(!m_state->isDashboardMode());
        QCOMPARE(m_state->pendingHighlightVariantKey(), std::optional<QString>("svs:6"));

        // A chromosome: its first visible SV (chr9 → the t(9;22), row 0).
        m_state->setIsDashboardMode(true);
        moveTo(at("chr9", 0.3));
        QTRY_COMPARE(m_view->hoverState().chrom, QStringLiteral("chr9"));
        QTest::mouseClick(m_view->grid(), Qt::LeftButton, {}, at("chr9", 0.3).toPoint());
        QTRY_COMPARE(m_state->pendingHighlightVariantKey(), std::optional<QString>("svs:0"));
        QTRY_VERIFY(!m_state->isDashboardMode());
        m_state->setSampleInfo(std::nullopt);
    }

    void hiddenSvsLeaveChromosomesOnly()
    {
        const GridLayout g = m_view->gridLayout();
        std::vector<const SvCall *> inter;
        const std::vector<SvCall> visible = m_state->visibleSvCalls();
        for (const SvCall &c : visible)
            if (c.chrom1 != c.chrom2)
                inter.push_back(&c);
        const auto route = routePoints(visible[6], g.frames, computeLanes(inter, g.frames, ivm()->chromSizes()),
                                       ivm()->chromSizes());
        QVERIFY(route);
        m_state->settings().setValue("hideStructuralVariants", true);
        QTRY_VERIFY(!m_view->header()->legend()->isVisible());
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        sendLeave(m_view->grid());
        m_view->hoverAt(((*route)[1] + (*route)[2]) / 2);
        QVERIFY(m_view->hoverState().kind != HoverState::Kind::svLine);
        // A chromosome still highlights its partners.
        moveTo(at("chr4", 0.5));
        QTRY_COMPARE(m_view->hoverState().chrom, QStringLiteral("chr4"));
        QCOMPARE(m_view->highlightedChromosomes(), (QSet<QString>{"chr18", "chr4"}));
        m_state->settings().remove("hideStructuralVariants");
    }

    // The painted layers follow an appearance change, an SV edit and a resize.
    void changesShowInThePicture()
    {
        auto picture = [this] { return m_view->grid()->grab().toImage(); };
        // The application's light look (the first picture is compared with the
        // one after a switch to dark and back), whatever ran before.
        ui::applyAppearance(false);
        QTRY_COMPARE(m_view->grid()->palette().color(QPalette::Window),
                     QApplication::palette().color(QPalette::Window));
        // Settled: no hover, no POI rows, the SVs shown.
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        sendLeave(m_view->grid());
        QTRY_COMPARE(m_view->displayedHoverState(), HoverState{});
        QTRY_VERIFY(ivm()->poiLinkage().isEmpty());
        QTRY_VERIFY(m_view->header()->legend()->isVisible());
        // A matrix tier still on its way would redraw the layers mid-check.
        QTRY_VERIFY_WITH_TIMEOUT(!ivm()->matrixState().is(IdeogramViewModel::LoadState::Case::loading), 120'000);
        QTRY_COMPARE(m_view->hoverFade(), 0.0);
        // Once settled, a picture taken again, from anywhere, draws nothing
        // again (a slow machine may still deliver a late frame first).
        QImage light;
        GridLayers::Renders seen;
        const auto drawsNothingAgain = [&] {
            light = picture();
            seen = m_view->layers().renders();
            grabDeeper(m_view->grid());
            const auto again = m_view->layers().renders();
            return again.cells == seen.cells && again.rest == seen.rest;
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawsNothingAgain(), 10'000);
        QCOMPARE(picture(), light);

        // The dark palette: a pixel inside chr1's body is no longer the
        // light one.
        ui::applyAppearance(true);
        QTRY_VERIFY(ui::isDarkPalette(m_view->palette()));
        const QRectF chr1 = m_view->gridLayout().frames.value("chr1");
        const QPoint inBody = (chr1.topLeft() + QPointF(33, chr1.height() / 5)).toPoint();
        QVERIFY(picture().pixelColor(inBody) != light.pixelColor(inBody));
        QVERIFY(m_view->layers().renders().cells > seen.cells);
        saveShot(*m_view, "ideogram-dark-palette.png");
        ui::applyAppearance(false);
        QTRY_VERIFY(!ui::isDarkPalette(m_view->palette()));
        QCOMPARE(picture(), light);

        // The up route (chr18 → chr4) moved onto chr6: the line leaves chr4.
        seen = m_view->layers().renders();
        const std::vector<SvCall> calls = m_state->svCalls();
        std::vector<SvCall> edited = calls;
        edited[6].chrom2 = "chr6";
        m_state->setSvCalls(edited);
        QTRY_VERIFY(m_view->layers().renders().rest > seen.rest || picture() != light);
        QVERIFY(picture() != light);
        QVERIFY(m_view->layers().renders().rest > seen.rest);
        m_state->setSvCalls(calls);
        QTRY_COMPARE(picture(), light);

        // A resize moves the cells: every layer is drawn at the new places.
        seen = m_view->layers().renders();
        m_view->resize(1000, m_view->heightForWidth(1000));
        QTRY_COMPARE(m_view->grid()->width(), 1000);
        const QImage narrower = picture();
        QCOMPARE(narrower.width(), 1000);
        QVERIFY(m_view->layers().renders().cells > seen.cells);
        QVERIFY(m_view->layers().renders().rest > seen.rest);
        m_view->resize(1100, m_view->heightForWidth(1100));
        QTRY_COMPARE(m_view->grid()->width(), 1100);
        QCOMPARE(picture(), light);
    }

    // Hundreds of SVs are drawn on a worker: once their layers are in, the
    // grid shows them over its base exactly as drawn from its picture, and
    // the GUI thread drew none of them.
    void manySvsDrawnOnAWorker()
    {
        auto picture = [this] { return m_view->grid()->grab().toImage(); };
        QTest::mouseMove(m_view->header(), QPoint(500, 20));
        sendLeave(m_view->grid());
        QTRY_COMPARE(m_view->displayedHoverState(), HoverState{});
        QTRY_COMPARE(m_view->hoverFade(), 0.0);
        QTRY_VERIFY(ivm()->poiLinkage().isEmpty());
        const std::vector<SvCall> calls = m_state->svCalls();
        std::vector<SvCall> many = calls;
        for (int i = 0; i < int(KestrineIdeogramView::svLayersOffThreadFrom); ++i)
            many.push_back(call(100 + i, i % 2 ? "chr3" : "chr8", 10'000'000 + i * 50'000, i % 3 ? "chr3" : "chr14",
                                40'000'000 + i * 30'000, i % 5 ? "+" : "-", "-"));
        const GridLayers::Renders before = m_view->layers().renders();
        m_state->setSvCalls(many);
        QTRY_VERIFY(m_view->layers().renders().installed > before.installed && !m_view->svLayersPending());
        const QImage shown = picture();
        QVERIFY(!m_view->svLayersPending()); // the paint found them in
        QCOMPARE(m_view->layers().renders().rest, before.rest);
        const GridLayout layout = m_view->gridLayout();
        const SvLayersJob job(m_view->picture(layout), m_view->grid()->devicePixelRatioF(), nullptr);
        const QImage svs = job.draw().rest;

        // The base: the same grid without SVs.
        m_state->settings().setValue("hideStructuralVariants", true);
        QTRY_VERIFY(!m_view->header()->legend()->isVisible());
        QImage expected = picture();
        QVERIFY(expected != shown);
        {
            QPainter p(&expected);
            p.drawImage(QPointF(0, 0), svs);
        }
        QCOMPARE(shown, expected);
        m_state->settings().remove("hideStructuralVariants");
        m_state->setSvCalls(calls);
        QTRY_VERIFY(m_view->header()->legend()->isVisible());
    }

    // A load reads the same bands anew and passes through several stages,
    // each repainting the grid: the bands are drawn again only when they
    // change, while the profiles follow the new rows.
    void loadKeepsTheBandLayer()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ivm()->matrixState().is(IdeogramViewModel::LoadState::Case::loading), 120'000);
        QTRY_VERIFY(m_view->layers().renders().bands > 0);
        // A paint after the view has taken in each step, as the window's would.
        const auto paintAfterStep = [this] {
            QMetaObject::invokeMethod(m_view.get(), [this] { m_view->grid()->repaint(); }, Qt::QueuedConnection);
        };
        QObject context;
        connect(ivm(), &IdeogramViewModel::loadStateChanged, &context, paintAfterStep);
        connect(ivm(), &IdeogramViewModel::loadingStageChanged, &context, paintAfterStep);
        connect(ivm(), &IdeogramViewModel::matrixStateChanged, &context, paintAfterStep);
        const auto settled = [this] {
            using Case = IdeogramViewModel::LoadState::Case;
            return !ivm()->loadState().is(Case::loading) && !ivm()->matrixState().is(Case::loading);
        };
        const GridLayers::Renders before = m_view->layers().renders();
        ivm()->load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 120'000);
        QVERIFY(ivm()->loadState().is(IdeogramViewModel::LoadState::Case::loaded) && !ivm()->avgLinkage().isEmpty());
        grabDeeper(m_view->grid());
        QCOMPARE(m_view->layers().renders().bands, before.bands);
        QVERIFY(m_view->layers().renders().cells > before.cells);

        // The same genome read as hg19: its bands are drawn, once.
        QJsonObject sizes;
        QJsonArray names;
        for (const auto &[name, size] : ivm()->chromSizes()) {
            sizes.insert(name, size);
            names.append(name);
        }
        QJsonArray resolutions;
        for (qint64 r : ivm()->resolutions())
            resolutions.append(r);
        m_f->server.script("GET", "/info",
                           {backend::Reply::json(QJsonDocument(QJsonObject{{"resolutions", resolutions},
                                                                  {"chromosomes", names},
                                                                  {"assembly", "hg19"},
                                                                  {"chromsizes", sizes}})
                                            .toJson())});
        const GridLayers::Renders loaded = m_view->layers().renders();
        ivm()->load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 120'000);
        QVERIFY(ivm()->loadState().is(IdeogramViewModel::LoadState::Case::loaded));
        QCOMPARE(ivm()->allCytobands().value("chr1").first().end, 2'300'000); // hg19's
        grabDeeper(m_view->grid());
        QCOMPARE(m_view->layers().renders().bands, loaded.bands + 1);
        m_f->server.script("GET", "/info", {});
    }

    void newModelStartsAfresh()
    {
        moveTo(at("chr3", 0.5));
        QTRY_VERIFY(m_view->lastPoiBin());
        m_state->setIdeogramVM(new IdeogramViewModel);
        QCOMPARE(m_view->model(), m_state->ideogramVM());
        QCOMPARE(m_view->hoverState(), HoverState{});
        QCOMPARE(m_view->displayedHoverState(), HoverState{});
        QCOMPARE(m_view->hoverFade(), 0.0);
        QVERIFY(!m_view->lastPoiBin());
        QVERIFY(!m_view->lanesCache().key());
        QTRY_VERIFY(m_view->findChild<QPushButton *>("connectMcoolButton")->isVisible());
    }
};

KESTRINE_TEST(KestrineIdeogramViewTest)
#include "tst_KestrineIdeogramView.moc"
