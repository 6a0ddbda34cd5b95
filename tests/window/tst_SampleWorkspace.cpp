// The sample workspace and the controls over its map: layout by map width,
// the track column variants, source fields, the marker popover's anchor and
// "Go to" keys, the scale bar, tiers, zoom pill, overlays and the HUD.

#include "../app/AppFixture.h"
#include "Await.h"
#include "ImageDifference.h"
#include "TestMain.h"
#include "ViewModelProbe.h"

#include "app/BirdLoadingView.h"
#include "ui/Appearance.h"
#include "viewer/map/MultiRegionContactView.h"
#include "viewer/map/SVMarkerInfoPopover.h"
#include "window/LoadingOverlays.h"
#include "window/PerfHUDOverlay.h"
#include "window/ResolutionTierSelector.h"
#include "window/SampleWorkspace.h"
#include "window/ScaleAndZoomRow.h"
#include "window/TransitionOverlays.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QLabel>
#include <QSignalSpy>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <functional>

using Field = SampleWorkspace::SourceField;

namespace {

// hg38 lengths, so the view model finds cytobands; "scaffold" has none.
MultiRegionViewModel *makeVm(bool withBands = true)
{
    if (withBands)
        return new MultiRegionViewModel("s3://demo.mcool", {100000, 10000}, {{"chr1", 248956422}, {"chr2", 242193529}},
                                        {"chr1", "chr2"}, QStringLiteral("hg38"), std::nullopt, std::nullopt);
    return new MultiRegionViewModel("s3://demo.mcool", {100000, 10000}, {{"scaffold1", 5000000}}, {"scaffold1"},
                                    QStringLiteral("none"), std::nullopt, std::nullopt);
}

ContactTile tile()
{
    ContactTile t;
    t.shape = {2, 2};
    t.floats = {1, 2, 3, 4};
    return t;
}

TileFetchStats stats(qint64 fetchMs, std::optional<qint64> serverMs = std::nullopt,
                     std::optional<TilePhaseTiming> phases = std::nullopt)
{
    TileFetchStats s;
    s.resolution = 5000;
    s.totalBytes = 1048576;
    s.fetchMs = fetchMs;
    s.serverMs = serverMs;
    s.phaseTiming = phases;
    return s;
}

QStringList texts(const perfhud::Line &line)
{
    QStringList out;
    for (const auto &p : line)
        out << p.text;
    return out;
}

struct Workspace {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    std::unique_ptr<MultiRegionViewModel> vm;
    SourceFieldTexts texts;
    QScrollArea scroll;
    SampleWorkspace *ws;

    explicit Workspace(bool withBands = true) : vm(makeVm(withBands))
    {
        f.signIn();
        // A region small enough for the gene track to be asked for.
        if (withBands)
            vm->setRegionA({"chr1", 1000000, 2000000, false});
        for (const char *path : {"/tile/bytes", "/tiles", "/track/bed", "/track/vcf", "/track/genes"})
            f.server.script("GET", path, {backend::Reply::text("none", 404)});
        f.server.script("POST", "/tiles", {backend::Reply::text("none", 404)});
        ws = new SampleWorkspace(state.get(), vm.get(), &texts);
        scroll.setWidget(ws);
        scroll.resize(820, 640);
    }
    int requests(const QString &path) const { return int(f.server.requests("GET", path).size()); }
    // Every request so far, once the fetches still under way have all arrived.
    int settledRequests() const
    {
        return testsupport::waitForQuiet([this] { return int(f.server.requests().size()); });
    }
};

// Single tiles of 4 × 4 bins; by mode 0 at once, 1 after 4 s, 2 a failure.
// The tracks find nothing.
std::shared_ptr<std::atomic<int>> routeTiles(backend::Server &server)
{
    auto mode = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/tile/bytes", [mode](const backend::Request &) {
        if (*mode == 2)
            return backend::Reply::text("boom", 500);
        const std::vector<float> v(16, 5.0f);
        backend::Reply reply = backend::Reply::empty(200);
        reply.body = QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size() * sizeof(float)));
        reply.withHeader("Content-Type", "application/octet-stream")
            .withHeader("X-Shape-Rows", "4")
            .withHeader("X-Shape-Cols", "4")
            .withHeader("X-Mode", "observed")
            .withHeader("X-Normalization", "raw")
            .withHeader("X-Server-Ms", "3");
        return std::move(reply.after(std::chrono::milliseconds(*mode == 1 ? 4000 : 0)));
    });
    for (const char *path : {"/track/bed", "/track/vcf", "/track/genes"})
        server.script("GET", path, {backend::Reply::text("none", 404)});
    return mode;
}

// A shown workspace of vm, its map mapWidth wide, on a signed-in state whose
// tiles come from routeTiles.
struct ShownWorkspace {
    AppFixture f;
    std::unique_ptr<AppState> state;
    std::shared_ptr<std::atomic<int>> mode;
    std::unique_ptr<MultiRegionViewModel> vm; // outlives the workspace
    SourceFieldTexts texts;
    QScrollArea scroll;
    SampleWorkspace *ws = nullptr;

    ShownWorkspace()
    {
        f.signIn();
        state = f.makeState();
        mode = routeTiles(f.server);
    }
    void show(int mapWidth)
    {
        ws = new SampleWorkspace(state.get(), vm.get(), &texts);
        scroll.setWidget(ws);
        scroll.resize(820, 640);
        scroll.show();
        ws->setMapWidth(mapWidth);
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    }
    // A view of chr1 whose first tiles are on their way, shown.
    void showLoading()
    {
        vm.reset(makeVm(true));
        vm->setRegionA({"chr1", 1000000, 2000000, false});
        show(800);
    }
};

// What the application does while a test waits: the frames the map draws and
// those it shows, the widgets painted and the timers that fired, by class.
class Activity : public QObject {
public:
    explicit Activity(MultiRegionContactView *map) : m_metal(map->metalView())
    {
        m_paint = m_metal->onPaint;
        m_metal->onPaint = [this](QSize size) {
            ++frames;
            m_paint(size);
        };
        connect(m_metal, &ContactMapMetalView::frameShown, this, [this] { ++flushes; });
        qApp->installEventFilter(this);
    }
    ~Activity() override
    {
        qApp->removeEventFilter(this);
        if (m_metal)
            m_metal->onPaint = m_paint;
    }
    void reset()
    {
        frames = 0;
        flushes = 0;
        painted.clear();
        paintedArea = QRect();
        timers.clear();
    }
    int frames = 0;
    int flushes = 0;
    QStringList painted, timers;
    QRect paintedArea; // in the window's coordinates

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QString name = QString::fromLatin1(watched->metaObject()->className());
        if (event->type() == QEvent::Paint && !painted.contains(name))
            painted << name;
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            paintedArea |= static_cast<QPaintEvent *>(event)->rect().translated(w->mapTo(w->window(), QPoint()));
        }
        // A bare QObject is a helper inside Qt (the network stack's connection
        // cache expires its entries so), and so is the pixmap cache, which the
        // style fills and which drops old entries every 30 s whatever is on
        // screen; ours are QTimers and widgets.
        if (event->type() == QEvent::Timer &&
            (watched->metaObject() == &QObject::staticMetaObject || name == QLatin1String("QPMCache")))
            return false;
        QString timer = (name + u' ' + watched->objectName()).trimmed();
        if (watched->parent())
            timer += QStringLiteral(" of ") + QString::fromLatin1(watched->parent()->metaObject()->className());
        if (event->type() == QEvent::Timer && !timers.contains(timer))
            timers << timer;
        return false;
    }

private:
    QPointer<ContactMapMetalView> m_metal;
    std::function<void(QSize)> m_paint;
};

} // namespace

class SampleWorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        ui::applyAppearance(false);
    }

    void mapFollowsWidth()
    {
        Workspace w;
        QCOMPARE(w.ws->mapStack()->height(), 0);
        w.scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        w.ws->setMapWidth(800);
        QCOMPARE(w.ws->mapStack()->size(), QSize(800, 400));
        QCOMPARE(w.ws->map()->size(), QSize(800, 400));
        QCOMPARE(w.ws->width(), 800);
        // The map and its captures are in the state.
        QCOMPARE(w.state->contactMapView.data(), static_cast<QWidget *>(w.ws->map()));
        QVERIFY(bool(w.state->captureContactMap));
        delete w.ws;
        QVERIFY(!w.state->contactMapView);
        QVERIFY(!w.state->captureContactMap);
    }

    void trackColumnVariants()
    {
        {
            Workspace w(true);
            QVERIFY(!w.vm->cytobandsA().isEmpty());
            QVERIFY(!w.ws->trackColumn()->isHidden());
            QVERIFY(!w.ws->cytobandRow()->isHidden());
        }
        {
            Workspace w(false);
            QVERIFY(w.vm->cytobandsA().isEmpty());
            QVERIFY(w.ws->trackColumn()->isHidden());
            w.vm->setTileAA(tile());
            QVERIFY(!w.ws->trackColumn()->isHidden());
            QVERIFY(w.ws->cytobandRow()->isHidden());
            // Reads only while the state says there is a BAM track.
            QVERIFY(w.ws->readsRow()->isHidden());
            w.state->setHasBamTrack(true);
            QVERIFY(!w.ws->readsRow()->isHidden());
            w.state->setHasBamTrack(false);
            QVERIFY(w.ws->readsRow()->isHidden());
        }
    }

    // A row that comes or goes after the map was sized (the reads row here,
    // ChIP-seq tracks arriving alike) refits the workspace: the rows stay
    // under the map instead of being squeezed over it.
    void rowsRefitTheWorkspace()
    {
        Workspace w;
        w.scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        w.ws->setMapWidth(800);
        auto *tracks = w.ws->findChild<QWidget *>("trackStack");
        QVERIFY(tracks);
        auto rowsUnderTheMap = [&] {
            QCOMPARE(w.ws->height(), w.ws->sizeHint().height());
            QCOMPARE(tracks->y(), w.ws->mapStack()->geometry().bottom() + 1);
            QCOMPARE(tracks->height(), tracks->sizeHint().height());
        };
        const int without = w.ws->height();
        w.state->setHasBamTrack(true);
        QTRY_VERIFY(w.ws->height() > without);
        rowsUnderTheMap();
        const int withReads = w.ws->height();
        w.state->setHasBamTrack(false);
        QTRY_VERIFY(w.ws->height() < withReads);
        rowsUnderTheMap();
    }

    void trackFadeOnlyWhileFading()
    {
        Workspace w;
        QVERIFY(!w.ws->findChild<QWidget *>("trackStack")->graphicsEffect());
        w.vm->setTrackFadeProgress(0.5);
        QCOMPARE(w.ws->trackFade(), 0.5);
        QVERIFY(w.ws->findChild<QWidget *>("trackStack")->graphicsEffect());
        w.vm->setTrackFadeProgress(1.0);
        QVERIFY(!w.ws->findChild<QWidget *>("trackStack")->graphicsEffect());
    }

    void sourceFields()
    {
        Workspace w;
        QVERIFY(w.ws->sourcePanels()->isHidden());
        QVERIFY(w.ws->userTrackRows()->isHidden());
        w.vm->setBedSrcA(QStringLiteral("https://x.org/a.bed"));
        QVERIFY(!w.ws->sourcePanels()->isHidden());
        QVERIFY(!w.ws->userTrackRows()->isHidden());
        QCOMPARE(w.ws->sourceEdit(Field::bedA)->placeholderText(), QStringLiteral("Local path or HTTPS URL to .bed"));
        QCOMPARE(w.ws->sourceEdit(Field::vcfB)->placeholderText(), QStringLiteral("Local path or HTTPS URL to .vcf"));
        QVERIFY(!w.ws->clearButton(Field::bedA)->isHidden());
        QVERIFY(w.ws->clearButton(Field::vcfA)->isHidden());

        // Return stores the text as typed and refetches.
        w.ws->sourceEdit(Field::vcfA)->setText(QStringLiteral(" /data/x.vcf "));
        const int before = w.requests("/track/vcf");
        w.ws->submitSource(Field::vcfA);
        QCOMPARE(w.vm->vcfSrcA(), std::optional<QString>(" /data/x.vcf "));
        QTRY_VERIFY(w.requests("/track/vcf") > before);
        QCOMPARE(w.f.server.requests("GET", "/track/vcf").back().queryValue("src"),
                 std::optional<QString>(" /data/x.vcf "));
        QCOMPARE(w.texts.vcfA, QStringLiteral(" /data/x.vcf "));
        QTRY_VERIFY(!w.vm->isLoading());

        // Clear empties source, rows and text without a request.
        std::vector<BedFeature> features(1);
        w.vm->setBedFeaturesA(features);
        // The refetch sends several tracks at once; only the VCF one was awaited.
        const int requests = w.settledRequests();
        w.ws->clearSource(Field::bedA);
        QCOMPARE(w.vm->bedSrcA(), std::nullopt);
        QVERIFY(w.vm->bedFeaturesA().empty());
        QVERIFY(w.ws->sourceEdit(Field::bedA)->text().isEmpty());
        QTest::qWait(300);
        QCOMPARE(int(w.f.server.requests().size()), requests);

        // An empty submit sets none and refetches.
        w.ws->sourceEdit(Field::vcfA)->clear();
        w.ws->submitSource(Field::vcfA);
        QCOMPARE(w.vm->vcfSrcA(), std::nullopt);
        QVERIFY(w.ws->sourcePanels()->isHidden());
    }

    // The menu's "Add BED/VCF Track…" shows the fields before any source is
    // set; from the first source on they follow the sources.
    void addTrackShowsTheSourceFields()
    {
        Workspace w;
        // Typed in an earlier viewer (the texts outlive it), never a source here.
        w.ws->sourceEdit(Field::bedA)->setText(QStringLiteral("/old/viewer.bed"));
        w.scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        QVERIFY(w.ws->sourcePanels()->isHidden());

        w.ws->showSourcePanels();
        QVERIFY(!w.ws->sourcePanels()->isHidden());
        for (Field f : {Field::bedA, Field::bedB, Field::vcfA, Field::vcfB}) {
            QVERIFY(w.ws->sourceEdit(f)->text().isEmpty());
            QVERIFY(w.ws->clearButton(f)->isHidden());
        }
        QVERIFY(w.texts.bedA.isEmpty());
        QCOMPARE(w.scroll.focusWidget(), w.ws->sourceEdit(Field::bedA));
        // Asked again while shown, what was typed stays.
        w.ws->sourceEdit(Field::bedA)->setText(QStringLiteral("/data/peaks.bed"));
        w.ws->showSourcePanels();
        QCOMPARE(w.ws->sourceEdit(Field::bedA)->text(), QStringLiteral("/data/peaks.bed"));

        // A first source, submitted and then cleared: the panels go with it.
        w.ws->submitSource(Field::bedA);
        QCOMPARE(w.vm->bedSrcA(), std::optional<QString>("/data/peaks.bed"));
        QVERIFY(!w.ws->sourcePanels()->isHidden());
        QVERIFY(!w.ws->clearButton(Field::bedA)->isHidden());
        w.ws->clearSource(Field::bedA);
        QVERIFY(w.ws->sourcePanels()->isHidden());
        QTRY_VERIFY(!w.vm->isLoading());
    }

    void popoverAnchor_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("unit");
        QTest::newRow("inside") << QPointF(200, 100) << QSizeF(800, 400) << QPointF(0.25, 0.25);
        QTest::newRow("beyond the edge") << QPointF(900, 500) << QSizeF(800, 400) << QPointF(1, 1);
        QTest::newRow("negative") << QPointF(-5, -1) << QSizeF(800, 400) << QPointF(0, 0);
        QTest::newRow("zero-size map") << QPointF(0.5, 0.5) << QSizeF(0, 0) << QPointF(0.5, 0.5);
        QTest::newRow("zero-size map, far point") << QPointF(30, 40) << QSizeF(0, 0) << QPointF(1, 1);
    }
    void popoverAnchor()
    {
        QFETCH(QPointF, anchor);
        QFETCH(QSizeF, size);
        QFETCH(QPointF, unit);
        QCOMPARE(SampleWorkspace::popoverAnchorUnit(anchor.x(), anchor.y(), size), unit);
    }

    void goToKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("row 3") << "svs:3" << 3;
        QTest::newRow("leading colon dropped") << ":svs:3" << 3;
        QTest::newRow("first piece not examined") << "x:0" << 0;
        QTest::newRow("doubled colon") << "svs::3" << -1;
        QTest::newRow("no index") << "svs:" << -1;
        QTest::newRow("letters") << "svs:abc" << -1;
        QTest::newRow("out of range") << "svs:4" << -1;
        QTest::newRow("negative") << "svs:-1" << -1;
        QTest::newRow("no colon") << "svs3" << -1;
    }
    void goToKey()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        const auto index = SampleWorkspace::svRowIndexForKey(key, 4);
        QCOMPARE(index.value_or(-1), qint64(expected));
    }

    void editMarker()
    {
        Workspace w;
        SVMarkerPopoverState s;
        s.marker.variantKey = QStringLiteral("svs:2");
        w.state->setSvMarkerPopover(s);
        w.ws->editMarkerSV(s.marker);
        QVERIFY(!w.state->svMarkerPopover());
        QCOMPARE(w.state->activeSampleVariantType(), std::optional<SampleVariantType>(SampleVariantType::sv));
        QCOMPARE(w.state->pendingEditVariantKey(), std::optional<QString>("svs:2"));
        // Go to without a sample only closes.
        w.state->setSvMarkerPopover(s);
        w.ws->goToMarkerSV(s.marker);
        QVERIFY(!w.state->svMarkerPopover());
        QVERIFY(!w.state->pendingHighlightVariantKey());
    }

    // The popover opens over the map (its leave is no exit: the pointer is
    // still there) and closes with the pointer over the tracks: the readout
    // and the guides go then, as no other leave comes.
    void popoverClosedBesideTheMapClearsTheGuides()
    {
        Workspace w;
        w.scroll.resize(820, 900);
        w.scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        w.ws->setMapWidth(800);
        MultiRegionContactView *map = w.ws->map();
        ContactMapMetalView *metal = map->metalView();
        const QPoint onMap(400, 300);
        QCursor::setPos(metal->mapToGlobal(onMap));
        map->coordinator()->handleMouseMoved(onMap);
        QVERIFY(w.vm->panState()->guidePositions());
        QVERIFY(map->coordinator()->guideOverlay->cursorPoint());

        SVMarkerPopoverState s;
        s.marker.variantKey = QStringLiteral("svs:0");
        s.anchorX = onMap.x();
        s.anchorY = onMap.y();
        w.state->setSvMarkerPopover(s);
        QTRY_VERIFY(w.ws->markerPopover() && w.ws->markerPopover()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(metal, &leave);
        QVERIFY(w.vm->panState()->guidePositions()); // still over the map

        QCursor::setPos(w.ws->trackColumn()->mapToGlobal(QPoint(100, 20)));
        w.ws->markerPopover()->close();
        QTRY_VERIFY(!w.state->svMarkerPopover());
        QVERIFY(!w.vm->panState()->guidePositions());
        QVERIFY(!map->coordinator()->guideOverlay->cursorPoint());
        QVERIFY(map->coordinator()->hoverOverlay->infoText().isEmpty());

        // Closed with the pointer back over the map: the guides follow it there.
        QCursor::setPos(metal->mapToGlobal(onMap));
        w.state->setSvMarkerPopover(s);
        QTRY_VERIFY(w.ws->markerPopover() && w.ws->markerPopover()->isVisible());
        w.ws->markerPopover()->close();
        QTRY_VERIFY(w.vm->panState()->guidePositions());
    }

    void scaleBar_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("barBp");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("label");
        QTest::newRow("12,345 bp on 500") << qint64(12345) << 500.0 << 2000.0 << 81.0 << 4 << "2 kb";
        QTest::newRow("1 Mb on 1,000") << qint64(1000000) << 1000.0 << 100000.0 << 100.0 << 5 << "100 kb";
        QTest::newRow("2.5 kb bar") << qint64(27000) << 1000.0 << 2500.0 << 92.59 << 4 << "2.5 kb";
        QTest::newRow("5 Mb bar") << qint64(60000000) << 1000.0 << 5000000.0 << 83.33 << 5 << "5 Mb";
    }
    void scaleBar()
    {
        QFETCH(qint64, span);
        QFETCH(double, width);
        QFETCH(double, barBp);
        QFETCH(double, points);
        QFETCH(int, parts);
        QFETCH(QString, label);
        const auto l = scaleBarLayout(span, width);
        QVERIFY(l);
        QCOMPARE(l->barBp, barBp);
        QVERIFY(std::abs(l->barPoints - points) < 0.01);
        QCOMPARE(l->parts, parts);
        ScaleBar bar;
        bar.setInputs(span, width);
        QCOMPARE(bar.lengthText(), label);
        QVERIFY(!scaleBarLayout(span, 0));
        QVERIFY(!scaleBarLayout(0, width));
    }

    void binSize_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "—";
        QTest::newRow("bp") << qint64(999) << "999 bp";
        QTest::newRow("kb, rounded down") << qint64(2500) << "2 kb";
        QTest::newRow("Mb, rounded down") << qint64(2500000) << "2 Mb";
        QTest::newRow("1 Mb") << qint64(1000000) << "1 Mb";
    }
    void binSize()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(formatBinSize(n), text);
    }

    void tierHover_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("tier"); // -1 none
        using T = ResolutionTierSelector::Tier;
        QTest::newRow("small square") << QPointF(3, 20) << int(T::fine);
        QTest::newRow("middle square") << QPointF(10, 10) << int(T::moderate);
        QTest::newRow("above the small square") << QPointF(3, 12) << int(T::moderate);
        QTest::newRow("large square") << QPointF(20, 2) << int(T::coarse);
        QTest::newRow("outside") << QPointF(23, 2) << -1;
        QTest::newRow("above") << QPointF(5, -1) << -1;
    }
    void tierHover()
    {
        QFETCH(QPointF, point);
        QFETCH(int, tier);
        const auto t = ResolutionTierSelector::tierAt(point.x(), point.y());
        QCOMPARE(t ? int(*t) : -1, tier);
    }

    // A stored 3 reads Moderate; tapping Moderate sends nothing, Fine stores 2
    // and refetches.
    void tierSelect()
    {
        Workspace w;
        w.f.settings.setValue("perfRemoteResScale", 3.0);
        ResolutionTierSelector *tiers = w.ws->tierSelector();
        QCOMPARE(tiers->tierText(), QStringLiteral("Moderate"));
        tiers->updateHover(QPointF(10, 10));
        QCOMPARE(tiers->tierText(), QStringLiteral("Moderate Resolution"));
        QVERIFY(tiers->binText().endsWith(" bins"));
        QSignalSpy loading(w.vm.get(), &MultiRegionViewModel::isLoadingChanged);
        tiers->select();
        QCOMPARE(w.f.settings.doubleValue("perfRemoteResScale", 0), 3.0);
        QCOMPARE(loading.count(), 0);
        tiers->updateHover(QPointF(3, 20));
        QCOMPARE(tiers->tierText(), QStringLiteral("Fine Resolution"));
        tiers->select();
        QCOMPARE(w.f.settings.doubleValue("perfRemoteResScale", 0), 2.0);
        tiers->updateHover(std::nullopt);
        QCOMPARE(tiers->tierText(), QStringLiteral("Fine"));
        QVERIFY(!tiers->binText().endsWith(" bins"));
    }

    // While loading the pill is dimmed and a click at it reaches the map.
    void disabledPillLetsClicksThrough()
    {
        Workspace w;
        w.scroll.show();
        w.ws->setMapWidth(800);
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        ZoomPill *pill = w.ws->scaleAndZoom()->pill();
        QTRY_VERIFY(pill->isVisible());
        // The first fetch dims the pill while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm->isLoading(), 20000);
        const QPoint centre = pill->zoomInButton()->mapToGlobal(pill->zoomInButton()->rect().center());
        QTRY_COMPARE(QApplication::widgetAt(centre), pill->zoomInButton());
        w.vm->setIsLoading(true);
        QVERIFY(pill->isPillDisabled());
        QWidget *hit = QApplication::widgetAt(centre);
        QVERIFY(hit);
        QVERIFY(w.ws->map()->isAncestorOf(hit));
        w.vm->setIsLoading(false);
        QCOMPARE(QApplication::widgetAt(centre), pill->zoomInButton());
    }

    void overlayBird()
    {
        Workspace w;
        w.scroll.show();
        w.ws->setMapWidth(800);
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        ContactLoadingOverlay *overlay = w.ws->loadingOverlay();
        BirdLoadingView *bird = overlay->bird();
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm->isLoading(), 20000);
        const int before = w.settledRequests();
        const int tiles = w.requests("/tile/bytes");
        const int genes = w.requests("/track/genes");
        // A click while loading does nothing.
        w.vm->setIsLoading(true);
        QTest::mouseClick(bird, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(int(w.f.server.requests().size()), before);
        w.vm->setIsLoading(false);
        QTest::mouseClick(bird, Qt::LeftButton);
        QTRY_VERIFY(w.requests("/tile/bytes") > tiles);
        QTRY_VERIFY(w.requests("/track/genes") > genes);
    }

    void overlaySliderBySettingAndMode()
    {
        Workspace w;
        ContactLoadingOverlay *overlay = w.ws->loadingOverlay();
        QVERIFY(!overlay->isSliderShown());
        w.f.settings.setValue("showOEOverlay", true);
        QVERIFY(overlay->isSliderShown());
        w.vm->setMatrixMode(MatrixMode::oeSnr);
        QVERIFY(!overlay->isSliderShown());
        w.vm->setMatrixMode(MatrixMode::ice);
        QVERIFY(overlay->isSliderShown());
        w.f.settings.setValue("showOEOverlay", false);
        QVERIFY(!overlay->isSliderShown());
    }

    void splitOverlay()
    {
        Workspace w;
        QVERIFY(!w.ws->splitOverlay()->drawsAnything());
        w.vm->setSplitLinesOpacity(0.7);
        QVERIFY(!w.ws->splitOverlay()->drawsAnything());
        const auto half = overlays::splitShapes(800, 600, 0.5);
        // Three lines from the base middle, each half its full length.
        QCOMPARE(half.lines.elementCount(), 6);
        QCOMPARE(QPointF(half.lines.elementAt(0)), QPointF(400, 400));
        QCOMPARE(QPointF(half.lines.elementAt(1)), QPointF(300, 300));
        QCOMPARE(QPointF(half.lines.elementAt(3)), QPointF(500, 300));
        QCOMPARE(QPointF(half.lines.elementAt(5)), QPointF(400, 500));
        // A panel no taller than the map: the vertical line has no length.
        const auto flat = overlays::splitShapes(800, 300, 1.0);
        QCOMPARE(flat.lines.boundingRect().bottom(), 400.0);
    }

    void dividerEnds_data()
    {
        QTest::addColumn<bool>("meet");
        QTest::addColumn<double>("boundary");
        QTest::addColumn<double>("panel");
        QTest::addColumn<double>("top");    // -1: no line
        QTest::addColumn<double>("bottom");
        QTest::newRow("to the reference tracks") << false << 600.0 << 900.0 << 400.0 << 600.0;
        QTest::newRow("meeting regions start lower") << true << 600.0 << 900.0 << 422.0 << 600.0;
        QTest::newRow("boundary above: panel bottom") << true << 410.0 << 900.0 << 422.0 << 900.0;
        QTest::newRow("nothing below") << true << 410.0 << 420.0 << -1.0 << -1.0;
    }
    void dividerEnds()
    {
        QFETCH(bool, meet);
        QFETCH(double, boundary);
        QFETCH(double, panel);
        QFETCH(double, top);
        QFETCH(double, bottom);
        const auto span = overlays::dividerSpan(800, meet, boundary, panel);
        QCOMPARE(span ? span->first : -1.0, top);
        QCOMPARE(span ? span->second : -1.0, bottom);
        // Inner edges with orientation: A reversed meets at its start.
        QVERIFY(overlays::regionsMeet(ViewMode::multi, {"chr1", 100, 200, true}, {"chr2", 100, 300, false}));
        QVERIFY(!overlays::regionsMeet(ViewMode::single, {"chr1", 100, 200, false}, {"chr1", 200, 300, false}));
    }

    // The expanding block, grown with the map about its own bottom corner.
    void singleTransitionBlock()
    {
        const QPainterPath a = overlays::singleTransitionBlock(800, 400, SingleTransitionAnchor::regionA);
        QCOMPARE(a.boundingRect(), QRectF(0, 200, 400, 200));
        const QPainterPath b = overlays::singleTransitionBlock(800, 400, SingleTransitionAnchor::regionB, 2.0);
        QCOMPARE(b.boundingRect(), QRectF(0, 0, 800, 400));
        Workspace w;
        auto *mask = w.ws->findChild<SingleTransitionMask *>();
        QVERIFY(mask && mask->isHidden());
        w.vm->setIsInSingleTransition(true);
        QVERIFY(!mask->isHidden());
        QVERIFY(mask->testAttribute(Qt::WA_TransparentForMouseEvents));
        w.vm->setIsInSingleTransition(false);
        QVERIFY(mask->isHidden());
    }

    void dividerShownInMultiOnly()
    {
        Workspace w;
        QVERIFY(w.ws->divider()->isHidden());
        w.vm->setViewMode(ViewMode::multi);
        QVERIFY(!w.ws->divider()->isHidden());
        w.vm->setIsInSingleTransition(true);
        QVERIFY(w.ws->divider()->isHidden());
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("7") << qint64(7) << "0:07";
        QTest::newRow("8") << qint64(8) << "0:08";
        QTest::newRow("59") << qint64(59) << "0:59";
        QTest::newRow("60") << qint64(60) << "1:00";
        QTest::newRow("61") << qint64(61) << "1:01";
        QTest::newRow("3600") << qint64(3600) << "60:00";
    }
    void elapsedText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(GenomeViewerLoadingPlaceholder::elapsedText(seconds), text);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000);
        QCOMPARE(GenomeViewerLoadingPlaceholder::elapsedSeconds(now.addSecs(-seconds), now), seconds);
    }

    void placeholder()
    {
        AppFixture f;
        auto state = f.makeState();
        GenomeViewerLoadingPlaceholder p(state.get());
        QDateTime now = QDateTime::fromSecsSinceEpoch(2000000);
        p.setClock([&now] { return now; });
        p.resize(800, 500);
        QCOMPARE(p.phaseLine(), QStringLiteral("Loading region…"));
        QCOMPARE(p.elapsedLine(), QStringLiteral("0:00"));
        QVERIFY(!p.isTicking());
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QVERIFY(p.isTicking());
        // A start in the future reads 0:00.
        state->setGenomeLoadStartedAt(now.addSecs(30));
        QCOMPARE(p.elapsedLine(), QStringLiteral("0:00"));
        state->setGenomeLoadPhase(AppState::GenomeLoadPhase::fetchingMetadata);
        state->setGenomeLoadStartedAt(now.addSecs(-7));
        QCOMPARE(p.phaseLine(), QStringLiteral("Reading metadata…"));
        QCOMPARE(p.elapsedLine(), QStringLiteral("0:07"));
        QVERIFY(!p.isHintShown());
        now = now.addSecs(1);
        QTRY_COMPARE(p.elapsedLine(), QStringLiteral("0:08"));
        QVERIFY(p.isHintShown());
        p.grab().save(QDir::temp().filePath("h3-placeholder.png"));
        // A failed load shows its reason.
        state->setGenomeLoadPhase(AppState::GenomeLoadPhase::idle);
        state->setGenomeLoadStartedAt(std::nullopt);
        state->setLoadError(QStringLiteral("<b>File not found</b>"));
        QCOMPARE(p.phaseLine(), QStringLiteral("<b>File not found</b>"));
        QCOMPARE(p.findChild<QLabel *>("loadPhase")->textFormat(), Qt::PlainText);
        p.hide();
        QVERIFY(!p.isTicking());
    }

    // At rest the viewer does nothing: over a quiet second the map draws no
    // frame, no widget paints and no timer fires, with its tiles loaded, after
    // a failed fetch and with a marker's popover open. While a slow answer is
    // awaited only the bird flaps.
    void viewerAtRest()
    {
        ShownWorkspace w;
        w.showLoading();
        if (QTest::currentTestFailed())
            return;
        MultiRegionViewModel *vm = w.vm.get();
        SampleWorkspace *ws = w.ws;
        AppState *state = w.state.get();
        const std::shared_ptr<std::atomic<int>> mode = w.mode;
        BirdLoadingView *bird = ws->loadingOverlay()->bird();
        const auto settled = [&] {
            return !vm->isLoading() && bird->isStill() && ws->map()->coordinator()->renderer &&
                   ws->map()->coordinator()->renderer->texAA;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        Activity activity(ws->map());
        const auto quietSecond = [&](const char *what) {
            QTest::qWait(300); // what the last change queued
            activity.reset();
            QTest::qWait(1000);
            QVERIFY2(activity.frames == 0, qPrintable(QStringLiteral("%1: %2 frames").arg(what).arg(activity.frames)));
            QVERIFY2(activity.flushes == 0,
                     qPrintable(QStringLiteral("%1: flushed %2 times").arg(what).arg(activity.flushes)));
            QVERIFY2(activity.painted.isEmpty(), qPrintable(QString::fromLatin1(what) + ": painted " +
                                                            activity.painted.join(u", ")));
            QVERIFY2(activity.timers.isEmpty(), qPrintable(QString::fromLatin1(what) + ": timers " +
                                                           activity.timers.join(u", ")));
        };

        quietSecond("loaded");
        if (QTest::currentTestFailed())
            return;

        // A failed fetch leaves the tiles, and the map at rest.
        *mode = 2;
        vm->fetchTiles(0);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        quietSecond("after a failed fetch");
        if (QTest::currentTestFailed())
            return;

        // A marker's popover open over the map.
        SVMarkerPopoverState popover;
        popover.marker.variantKey = QStringLiteral("svs:0");
        popover.anchorX = 400;
        popover.anchorY = 200;
        state->setSvMarkerPopover(popover);
        QTRY_VERIFY(ws->findChild<SVMarkerInfoPopover *>() || qApp->activePopupWidget());
        quietSecond("popover open");
        if (QTest::currentTestFailed())
            return;
        state->setSvMarkerPopover(std::nullopt);

        // A slow answer: the bird flaps in a window of its own. Nothing else
        // paints, and the window is not composed again for its frames.
        *mode = 1;
        vm->fetchTiles(0);
        QVERIFY(vm->isLoading());
        QTest::qWait(300);
        activity.reset();
        QTest::qWait(1000);
        QVERIFY(vm->isLoading());
        QCOMPARE(activity.frames, 0);
        QVERIFY2(activity.painted.removeAll(QStringLiteral("BirdLoadingView")) == 1, "the bird does not flap");
        QVERIFY2(activity.painted.isEmpty(), qPrintable("painted " + activity.painted.join(u", ") + " in " +
                                                         QDebug::toString(activity.paintedArea)));
        activity.timers.removeAll(QStringLiteral("QTimer birdFrameTimer"));
        QVERIFY2(activity.timers.isEmpty(), qPrintable("timers " + activity.timers.join(u", ")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
    }

    // The bird draws what lies beneath it itself: on screen its square is the
    // map's corner with the logo over it, in both appearances, and it stays
    // over that corner when the page scrolls.
    void birdOverTheMap_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("scrolled");
        QTest::newRow("light") << false << 0;
        QTest::newRow("dark") << true << 0;
        QTest::newRow("scrolled") << false << 5;
    }
    void birdOverTheMap()
    {
        QFETCH(bool, dark);
        QFETCH(int, scrolled);
        ui::applyAppearance(dark);
        ShownWorkspace w;
        w.f.settings.setValue("isDarkMode", dark);
        w.showLoading();
        if (QTest::currentTestFailed())
            return;
        SampleWorkspace *ws = w.ws;
        BirdLoadingView *bird = ws->loadingOverlay()->bird();
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm->isLoading() && bird->isStill() && ws->map()->coordinator()->renderer &&
                                     ws->map()->coordinator()->renderer->texAA,
                                 20000);
        w.scroll.resize(820, 300); // a page taller than its view
        w.scroll.verticalScrollBar()->setValue(scrolled);
        QTRY_COMPARE(ws->y(), -scrolled);

        // The bird is a window of its own over its place in the overlay.
        const QWidget *place = ws->loadingOverlay()->birdPlace();
        QVERIFY(bird->isWindow() && bird->isVisible());
        const QRect square(place->mapTo(ws->mapStack(), QPoint()), place->size());
        QImage expected = ws->map()->captureContactMapImage().copy(square).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        {
            QPainter p(&expected);
            p.drawImage(QRect(QPoint(), square.size()), bird->cachedImage());
        }
        const auto shown = [&] {
            const QPoint at = place->mapTo(&w.scroll, QPoint());
            return w.scroll.screen()
                ->grabWindow(w.scroll.winId(), at.x(), at.y(), square.width(), square.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto differs = [&](const QImage &image) { return testsupport::maxDifference(image, expected); };
        // Blending rounds a little differently from the window's composition.
        QTRY_VERIFY2(differs(shown()) <= 2, qPrintable(QStringLiteral("differs by %1").arg(differs(shown()))));
    }

    // The bird's window is a child of the main window's, so a window manager
    // never manages it (no frame, no taskbar entry, no focus) and it moves,
    // stacks and minimises with the main window; it hides with its place.
    void birdWindowLivesInsideTheMainWindow()
    {
        ShownWorkspace w;
        w.showLoading();
        if (QTest::currentTestFailed())
            return;
        ContactLoadingOverlay *overlay = w.ws->loadingOverlay();
        BirdLoadingView *bird = overlay->bird();
        const QWidget *place = overlay->birdPlace();
        QTRY_VERIFY(bird->isVisible());
        QVERIFY(bird->windowHandle());
        QCOMPARE(bird->windowHandle()->parent(), w.scroll.windowHandle());
        QVERIFY(bird->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(bird->windowHandle()->position(), place->mapTo(&w.scroll, QPoint()));

        overlay->hide();
        QVERIFY(!bird->isVisible());
        overlay->show();
        QTRY_VERIFY(bird->isVisible());
        QCOMPARE(bird->windowHandle()->parent(), w.scroll.windowHandle());
        QCOMPARE(bird->windowHandle()->position(), place->mapTo(&w.scroll, QPoint()));

        // It flaps only while its window can be seen.
        QTRY_VERIFY(bird->isAnimating());
        w.scroll.showMinimized();
        QTRY_VERIFY(!bird->isAnimating());
        w.scroll.showNormal();
        QTRY_VERIFY(bird->isAnimating());
    }

    // Qt's quit closes every visible top-level widget and gives up at one that
    // refuses, as a window inside another window does: the bird is hidden as
    // the quit comes, before the windows are closed.
    void quitHidesTheBirdFirst()
    {
        // Installed before the bird's watcher, so it sees the quit after it; it
        // keeps the quit from closing the test's windows and loops.
        struct QuitCatcher : QObject {
            QPointer<BirdLoadingView> bird;
            std::optional<bool> birdShownAtQuit;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (watched != qApp || event->type() != QEvent::Quit)
                    return false;
                birdShownAtQuit = bird && bird->isVisible();
                return true;
            }
        } catcher;
        qApp->installEventFilter(&catcher);
        ShownWorkspace w;
        w.showLoading();
        if (QTest::currentTestFailed())
            return;
        catcher.bird = w.ws->loadingOverlay()->bird();
        QTRY_VERIFY(catcher.bird->isVisible());
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QCOMPARE(catcher.birdShownAtQuit, std::optional<bool>(false));
    }

    // After every load the HUD lists its record, whole, inside the map's
    // bottom-right corner: also the first progressive load of a new view, and
    // as it grows.
    void hudAfterEveryLoad()
    {
        ShownWorkspace w;
        w.f.settings.setValue("showPerfHUD", true);
        w.vm = std::make_unique<MultiRegionViewModel>(
            "s3://demo.mcool", std::vector<qint64>{10000, 100000, 1000000, 10000000},
            ChromSizes{{"chr1", 248956422}}, QStringList{"chr1"}, QStringLiteral("hg38"), std::nullopt, std::nullopt);
        MultiRegionViewModel *vm = w.vm.get();
        // A jump's fetch, started before the view has a width.
        vm->setRegionA({"chr1", 100000000, 120000000, false});
        vm->fetchTilesProgressive(0);
        w.show(600);
        if (QTest::currentTestFailed())
            return;
        SampleWorkspace *ws = w.ws;
        PerfHUDOverlay *hud = ws->perfHUD();
        const auto inside = [&] {
            const QRect map(QPoint(0, 0), ws->mapStack()->size());
            return hud->isVisible() && map.contains(hud->geometry()) && hud->size() == hud->sizeHint();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading() && hud->rows().size() == 1, 20000);
        QCOMPARE(hud->rows().back().resolution, vm->loadedResolution());
        QTRY_VERIFY(inside());
        for (int load = 2; load <= 12; ++load) {
            vm->fetchTiles(0);
            QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading() && vm->perfHistory().size() == size_t(std::min(load, 10)), 20000);
            QTRY_VERIFY2(inside(), qPrintable(QStringLiteral("load %1: HUD at %2,%3 %4x%5 in a map of height %6")
                                                  .arg(load)
                                                  .arg(hud->x())
                                                  .arg(hud->y())
                                                  .arg(hud->width())
                                                  .arg(hud->height())
                                                  .arg(ws->mapStack()->height())));
            QVERIFY(!hud->rows().empty());
            QCOMPARE(hud->rows().back().id, vm->perfHistory().front().id); // the newest at the bottom
        }
        // A map too low for ten rows lists the newest that fit.
        QVERIFY(int(hud->rows().size()) < 10);
    }

    void hudRows()
    {
        Workspace w;
        PerfHUDOverlay *hud = w.ws->perfHUD();
        std::vector<TileFetchStats> history;
        for (int i = 0; i < 10; ++i)
            history.insert(history.begin(), stats(100 + i)); // newest first
        ViewModelProbe::setPerfHistory(*w.vm, history);
        QVERIFY(!hud->isShowing()); // setting off
        w.f.settings.setValue("showPerfHUD", true);
        QVERIFY(hud->isShowing());
        QCOMPARE(int(hud->rows().size()), 10);
        QCOMPARE(hud->rows().front().fetchMs, 100); // oldest on top
        QCOMPARE(hud->rows().back().fetchMs, 109);
        // The eleventh fetch: the oldest goes, the newest comes at the bottom.
        history.insert(history.begin(), stats(110));
        history.pop_back();
        ViewModelProbe::setPerfHistory(*w.vm, history);
        QCOMPARE(hud->rows().front().fetchMs, 101);
        QCOMPARE(hud->rows().back().fetchMs, 110);
        QCOMPARE(perfhud::header(10), QStringLiteral("PERF — last 10"));
        QVERIFY(hud->testAttribute(Qt::WA_TransparentForMouseEvents));
        ViewModelProbe::setPerfHistory(*w.vm, {});
        QVERIFY(!hud->isShowing());
    }

    void hudLines()
    {
        // No server time: line 1 only.
        auto lines = perfhud::rowLines(stats(120));
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(texts(lines[0]), (QStringList{"single", "5 kb", "1.0 MB", "total 120ms"}));
        // Server time without phases.
        lines = perfhud::rowLines(stats(120, 80));
        QCOMPARE(int(lines.size()), 3);
        QCOMPARE(texts(lines[1]), (QStringList{"srv=80", "(no phase headers)"}));
        QCOMPARE(texts(lines[2]), QStringList{"net+decode 40ms"});
        // Cached: one green word for all phases.
        TilePhaseTiming cached;
        cached.open = 5;
        cached.cacheHit = 1;
        lines = perfhud::rowLines(stats(120, 80, cached));
        QCOMPARE(texts(lines[1]), (QStringList{"srv=80", "CACHED"}));
        QCOMPARE(lines[1][1].tone, perfhud::Tone::cached);
        // Phases, zeros dimmed; server above fetch gives 0ms.
        TilePhaseTiming phases;
        phases.open = 12;
        phases.pixel = 30;
        lines = perfhud::rowLines(stats(50, 0, phases));
        QCOMPARE(texts(lines[1]),
                 (QStringList{"srv=0", "opn=12", "md=0", "idx=0", "pxl=30", "flt=0", "bal=0", "asm=0", "fin=0"}));
        QCOMPARE(lines[1][0].tone, perfhud::Tone::dimmed);
        QCOMPARE(lines[1][1].tone, perfhud::Tone::primary);
        QCOMPARE(lines[1][2].tone, perfhud::Tone::dimmed);
        lines = perfhud::rowLines(stats(50, 90, phases));
        QCOMPARE(texts(lines[2]), QStringList{"net+decode 0ms"});
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        ui::applyAppearance(dark);
        Workspace w;
        w.f.settings.setValue("showPerfHUD", true);
        std::vector<TileFetchStats> history{stats(120, 80), stats(90)};
        ViewModelProbe::setPerfHistory(*w.vm, history);
        w.vm->setBedSrcA(QStringLiteral("https://x.org/a.bed"));
        w.vm->setViewMode(ViewMode::multi);
        w.scroll.show();
        w.ws->setMapWidth(800);
        QVERIFY(QTest::qWaitForWindowExposed(&w.scroll));
        QTest::qWait(300);
        w.scroll.grab().save(QDir::temp().filePath(dark ? "h3-workspace-dark.png" : "h3-workspace-light.png"));
        QVERIFY(w.ws->perfHUD()->isVisible());
        QVERIFY(w.ws->mapControls()->geometry().right() <= 800 - 10);
    }
};

KESTRINE_TEST(SampleWorkspaceTest)
#include "tst_SampleWorkspace.moc"
