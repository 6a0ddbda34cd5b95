// The contact map in a real window under Xvfb, bound to a real view model that
// fetches from the local back end: the sync into the renderer, the drawn
// tiles, the wheel, drag and double-click navigation.

#include "ImageDifference.h"
#include "ReferenceImage.h"
#include "TestMain.h"
#include "TileService.h"

#include "../model/ViewModelFixture.h"

#include "viewer/map/MultiRegionContactView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace contactmap;
using Coordinator = MultiRegionContactView::Coordinator;

namespace {

// A window that records the wheel events its children leave to it.
class RecordingWindow : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

MultiRegionUniforms uniformsOf(const MultiRegionRenderer &r)
{
    MultiRegionUniforms u;
    u.padA = r.padA;
    u.padB = r.padB;
    u.logMin = r.userLogMin;
    u.logMax = r.userLogMax;
    u.reverseA = r.reverseA;
    u.reverseB = r.reverseB;
    u.panOffsetA = r.panOffsetA;
    u.panOffsetB = r.panOffsetB;
    u.zoomA = r.zoomA;
    u.zoomB = r.zoomB;
    u.invertColors = r.invertColors;
    u.isDifferential = r.isDifferential;
    u.isSingleMode = r.isSingleMode;
    u.oeOverlayThreshold = r.oeOverlayThreshold;
    u.oeOverlayThresholdSoft = r.oeOverlayThresholdSoft;
    u.chromStartColA = r.chromStartColA;
    u.chromEndColB = r.chromEndColB;
    return u;
}

CpuTexture cpu(const std::optional<ContactTile> &t)
{
    return t ? CpuTexture{t->floats.data(), t->cols(), t->rows()} : CpuTexture{};
}

qint64 span(const RegionSpec &r)
{
    return r.endBp - r.startBp;
}

// A distance decay with a little texture, so the picture has many greys.
float contactValue(const TileCall &, qint64 row, qint64 col)
{
    return 400.0f / float(1 + std::abs(row - col)) + float((row * 7 + col * 3) % 11);
}

} // namespace

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class MultiRegionContactViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TileService> m_service;
    std::unique_ptr<MultiRegionViewModel> m_vm;
    std::unique_ptr<RecordingWindow> m_window;
    QPointer<MultiRegionContactView> m_view;

    Coordinator *coordinator() const { return m_view->coordinator(); }
    MultiRegionRenderer *renderer() const { return coordinator()->renderer.get(); }
    ContactMapMetalView *metal() const { return m_view->metalView(); }

    // The view of m_vm in a 400 x 200 window, shown (not yet exposed).
    void startShowingView()
    {
        m_window = std::make_unique<RecordingWindow>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new MultiRegionContactView(m_vm.get(), m_window.get());
        layout->addWidget(m_view);
        m_window->resize(400, 200);
        m_window->show();
    }
    void showView()
    {
        startShowingView();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The view on these regions (B: multi mode) in a 400 x 200 window, once
    // its first tiles are drawn.
    void open(const RegionSpec &a, std::optional<RegionSpec> b = std::nullopt)
    {
        m_vm = makeViewModel();
        if (b)
            showMulti(*m_vm, a, *b);
        else
            m_vm->setRegionA(a);
        m_vm->resetNavigation();
        showView();
        m_window->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texAA, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isLoading(), 10000);
        QCOMPARE(metal()->size(), QSize(400, 200));
    }

    // The view point of a normalised cell.
    QPointF at(double rowN, double colN) const { return viewPointOf(MatrixPoint{rowN, colN}, QSizeF(metal()->size())); }

    // A spontaneous wheel event at a point of the map, as the window system
    // delivers it (sendEvent would make it synthetic, which never propagates).
    void wheel(QPointF pos, int pixelDeltaY, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWheelEvent event(pos, metal()->mapToGlobal(pos), QPoint(0, pixelDeltaY), QPoint(0, pixelDeltaY * 4),
                          Qt::NoButton, Qt::NoModifier, phase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(metal(), &event);
    }

    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(metal(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(metal(), to);
        QTest::mouseRelease(metal(), Qt::LeftButton, modifiers, to);
    }

    // The view model's loaded state replaced, the regions set, and synced.
    void showLoaded(const RegionSpec &a, std::optional<RegionSpec> b = std::nullopt)
    {
        if (b) {
            showMulti(*m_vm, a, *b);
            ViewModelProbe::setLoaded(*m_vm, a, *b);
        } else {
            m_vm->setViewMode(ViewMode::single);
            m_vm->setRegionA(a);
            ViewModelProbe::setLoaded(*m_vm, a, a);
        }
        m_vm->resetNavigation();
        coordinator()->syncFromViewModel();
    }

    void compareDrawn()
    {
        // The colour range of the upload has come back from the view model.
        QTRY_VERIFY(m_vm->globalLogMax() == renderer()->globalLogMax && m_vm->userLogMax() == renderer()->userLogMax &&
                    m_vm->userLogMax() == renderer()->defaultLogMax);
        const QImage image = metal()->grabFramebuffer();
        CpuTextures textures;
        textures.tiles = {cpu(m_vm->tileAA()), cpu(m_vm->tileAB()), cpu(m_vm->tileBB())};
        compareWithReference(image, uniformsOf(*renderer()), textures);
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        // Bins several pixels wide, so that drawn pixels can be checked.
        m_settings->settings.setValue(QStringLiteral("perfLocalResScale"), 8.0);
        m_service = std::make_unique<TileService>();
        m_service->value = contactValue;
    }
    void cleanup()
    {
        m_window.reset();
        m_vm.reset();
        m_service.reset();
        m_settings.reset();
    }

    // --- Drawing and the GL lifetime ---

    void showsTheServiceTiles()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        // One first fetch, sized for the drawable width.
        QCOMPARE(m_service->calls().size(), 1u);
        compareDrawn();
        if (QTest::currentTestFailed())
            return;

        // Another top-level window destroys the context: the tiles come back.
        RecordingWindow other;
        other.resize(400, 200);
        m_view->setParent(&other);
        m_view->resize(400, 200);
        m_view->show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texAA, 10000);
        compareDrawn();
        QCOMPARE(m_service->calls().size(), 1u);
        m_view->setParent(m_window.get()); // so the fixture deletes it
    }

    // A jump into a new view starts its progressive fetch before the map has
    // a width: the map's first width redoes it, previews included, so the
    // coarse tier is drawn while the target is still on its way.
    void jumpIntoANewViewDrawsTheCoarseTierFirst()
    {
        m_service->delay = [](const TileCall &c) {
            return std::chrono::milliseconds(c.resolution < 1'000'000 ? 8000 : 0);
        };
        m_vm = makeViewModel();
        m_vm->setRegionA(region("chr2", 10'000'000, 20'000'000));
        m_vm->fetchTilesProgressive(0);
        showView();

        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texAA && m_vm->loadedResolution() == 1'000'000, 7000);
        QVERIFY2(m_vm->isLoading(), "the preview should come before the target");
        QCOMPARE(m_vm->currentResolution(), 250'000); // sized for the map's width
        // Asked beside the preview, though on a loaded machine the server may
        // read it after the preview's answer is drawn; it is held for 8 s.
        const auto targetAsked = [&] {
            for (const TileCall &c : m_service->calls())
                if (c.resolution == 250'000)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(targetAsked(), 5000);
        QVERIFY(m_vm->isLoading());
    }

    // The same jump: the sync that first sees the map's width sends the sized
    // fetch itself. Queued, it waited behind the window's first paint, which a
    // software renderer takes a third of a second to compose.
    void theFirstWidthFetchesWithoutWaitingForATurn()
    {
        m_vm = makeViewModel();
        m_vm->setRegionA(region("chr2", 10'000'000, 20'000'000));
        m_vm->fetchTilesProgressive(0);
        QCOMPARE(m_vm->currentResolution(), 2'500'000); // the guess without a width
        m_window = std::make_unique<RecordingWindow>();
        m_view = new MultiRegionContactView(m_vm.get(), m_window.get());
        metal()->resize(400, 200);
        coordinator()->syncFromViewModel();
        QCOMPARE(m_vm->currentResolution(), 250'000);
        // Shown, the map draws the coarse tier and then the target.
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        m_window->resize(400, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texAA && !m_vm->isLoading(), 10000);
        QCOMPARE(m_vm->loadedResolution(), 250'000);
    }

    // The program's order: the new view is laid out (the map has its width)
    // and the regions are placed in the same event, before the view's first
    // sync, which may come only after the window's first paint. The fetch is
    // sized for the map from the start and nothing is asked twice.
    void aJumpIntoALaidOutViewIsSizedAtOnce()
    {
        m_vm = makeViewModel();
        startShowingView();
        QCOMPARE(metal()->width(), 400);
        m_vm->setRegionA(region("chr2", 10'000'000, 20'000'000));
        m_vm->fetchTilesProgressive(0);
        QCOMPARE(m_vm->currentResolution(), 250'000); // 2.5 Mb, the guess without a width, before

        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texAA && !m_vm->isLoading(), 10000);
        QCOMPARE(m_vm->loadedResolution(), 250'000);
        std::vector<qint64> asked;
        for (const TileCall &c : m_service->calls())
            asked.push_back(c.resolution);
        std::sort(asked.begin(), asked.end());
        QVERIFY2(std::adjacent_find(asked.begin(), asked.end()) == asked.end(), "a tier was asked twice");
    }

    // New tiles published while the window's paint is due before the queued
    // sync (what is posted during an event waits for the loop's next pass,
    // after such a paint): the paint runs the sync first and shows them.
    void aDuePaintTakesTheQueuedSyncWithIt()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        QVERIFY(renderer()->texAA->width() != 2);
        // The width of the tiles each frame is drawn with.
        auto drawn = std::make_shared<std::vector<int>>();
        const auto paint = metal()->onPaint;
        metal()->onPaint = [this, paint, drawn](QSize size) {
            paint(size);
            drawn->push_back(renderer() && renderer()->texAA ? renderer()->texAA->width() : 0);
        };
        m_vm->setTileAA(ContactTile{{1, 2, 2, 1}, {2, 2}});
        ViewModelProbe::setLoaded(*m_vm, region("chr2", 10'000'000, 10'002'000), region("chr2", 10'000'000, 10'002'000));
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window.get(), &request);
        metal()->onPaint = paint;
        QCOMPARE(renderer()->texAA->width(), 2);
        QVERIFY(!drawn->empty());
        QCOMPARE(drawn->back(), 2);
    }

    // Region A moved to another chromosome at the same positions: while its
    // tiles are on their way, the old chromosome's are neither drawn nor read
    // out under the new region's name; they come back with the region.
    void tilesOfTheChromosomeLeftAreNotPlaced_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::newRow("single region") << false;
        QTest::newRow("two regions") << true;
    }
    void tilesOfTheChromosomeLeftAreNotPlaced()
    {
        QFETCH(bool, multi);
        m_service->delay = [](const TileCall &c) {
            return std::chrono::milliseconds(c.chrom == QLatin1String("chr1") ? 8000 : 0);
        };
        const RegionSpec left = region("chr2", 200'000, 500'000);
        const RegionSpec b = region("chr2", 600'000, 900'000);
        if (multi)
            open(left, b);
        else
            open(left);
        const QPointF diagonal = at(0.2, 0.22); // inside A's block
        QVERIFY(coordinator()->hoverInfoText(diagonal).has_value());
        const QImage image = metal()->grabFramebuffer();
        const double scale = double(image.width()) / metal()->width();
        const QPoint pixel = (diagonal * scale).toPoint();
        const QColor background = image.pixelColor(1, 1);
        QVERIFY(image.pixelColor(pixel) != background);

        m_vm->setRegionA(region("chr1", 200'000, 500'000));
        m_vm->fetchTilesProgressive(metal()->drawableWidth());
        QTRY_VERIFY(m_vm->isLoading());
        QCOMPARE(m_vm->loadedRegionA()->chrom, QStringLiteral("chr2"));
        QTRY_COMPARE(metal()->grabFramebuffer().pixelColor(pixel), background);
        QVERIFY(!coordinator()->hoverInfoText(diagonal).has_value());

        m_vm->setRegionA(left);
        m_vm->fetchTilesProgressive(metal()->drawableWidth());
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isLoading(), 10000);
        QTRY_VERIFY(metal()->grabFramebuffer().pixelColor(pixel) != background);
        QVERIFY(coordinator()->hoverInfoText(diagonal).has_value());
    }

    void multiModeDrawsThreeBlocks()
    {
        open(region("chr2", 10'000'000, 11'000'000), region("chr2", 20'000'000, 22'000'000));
        QVERIFY(renderer()->texAB && renderer()->texBB);
        QVERIFY(!renderer()->isSingleMode);
        QCOMPARE(renderer()->padA, 0.25f);
        compareDrawn();
    }

    // Region A typed over region B on one chromosome: the map draws the regions
    // as split, each block filled up to its region's ends and nothing beyond
    // them, and every drawn point reads out.
    void overlappingRegionsDrawAsSplit()
    {
        m_vm = std::make_unique<MultiRegionViewModel>(QStringLiteral("/data/sample.mcool"), standardResolutions,
                                                      ChromSizes{{"chr9", 138'394'717}}, QStringList{"chr9"},
                                                      QString(), std::nullopt, std::nullopt);
        showMulti(*m_vm, region("chr9", 125'000'000, 135'000'000), region("chr9", 130'700'000, 135'700'000));
        m_vm->resetNavigation();
        showView();
        QTRY_VERIFY_WITH_TIMEOUT(renderer() && renderer()->texBB && !m_vm->isLoading(), 10000);
        QCOMPARE(m_vm->regionA(), region("chr9", 125'000'000, 132'850'000));
        QCOMPARE(m_vm->regionB(), region("chr9", 132'850'000, 135'700'000));
        QVERIFY(m_vm->loadedRegionsCover());
        // The loaded window of B reaches past B's end: that part is pad.
        QVERIFY(m_vm->loadedRegionB()->endBp > m_vm->regionB().endBp);
        compareDrawn();
        if (QTest::currentTestFailed())
            return;

        const QImage image = metal()->grabFramebuffer();
        const double scale = double(image.width()) / metal()->width();
        const QColor background = image.pixelColor(1, 1);
        int drawnPoints = 0;
        for (double rowN = 0.025; rowN < 1; rowN += 0.05)
            for (double colN = rowN + 0.05; colN < 1; colN += 0.05) {
                const QPointF p = at(rowN, colN);
                const bool drawn = image.pixelColor((p * scale).toPoint()) != background;
                const std::optional<QString> text = coordinator()->hoverInfoText(p);
                QVERIFY2(drawn == text.has_value(),
                         qPrintable(QStringLiteral("row %1, column %2: drawn %3, read out %4")
                                        .arg(rowN)
                                        .arg(colN)
                                        .arg(drawn)
                                        .arg(text.value_or(QStringLiteral("nothing")))));
                drawnPoints += drawn;
                // Nothing of B is drawn past its end.
                if (colN > 1 - renderer()->padB)
                    QVERIFY2(!drawn, qPrintable(QStringLiteral("row %1, column %2 lies past B").arg(rowN).arg(colN)));
            }
        QVERIFY(drawnPoints > 20);
    }

    void captureIsTheDrawableSize()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const QImage image = m_view->captureContactMapImage();
        QCOMPARE(image.size(), metal()->drawableSize());
        // White outside the triangle, data along the diagonal.
        QCOMPARE(image.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY((image.pixel(200, 195) & 0xFFFFFF) != 0xFFFFFFu);
        const QImage guides = m_view->captureGuidelineOverlayImage();
        QCOMPARE(guides.size(), metal()->drawableSize());
        QCOMPARE(qAlpha(guides.pixel(2, 2)), 0); // transparent beside the outline
        QVERIFY(qAlpha(guides.pixel(200, 1)) > 0); // the apex
        m_view->setInvertColors(true);
        QTRY_VERIFY(renderer()->invertColors);
        // The dark background, as the map's own.
        QCOMPARE(m_view->captureContactMapImage().pixel(2, 2) & 0xFFFFFF, 0x1E1E1Eu);
    }

    // The screenshot's map is the picture the map gave when it drew in the
    // window's own surface (reference images made then, on Mesa's software
    // renderer): drawing off screen changed how the window shows it, not what
    // it is. Single and two regions, light and dark.
    void captureKeepsItsPixels_data()
    {
        QTest::addColumn<bool>("twoRegions");
        QTest::addColumn<bool>("dark");
        QTest::newRow("single, light") << false << false;
        QTest::newRow("single, dark") << false << true;
        QTest::newRow("two regions, light") << true << false;
        QTest::newRow("two regions, dark") << true << true;
    }
    void captureKeepsItsPixels()
    {
        QFETCH(bool, twoRegions);
        QFETCH(bool, dark);
        if (twoRegions)
            open(region("chr2", 10'000'000, 11'000'000), region("chr2", 20'000'000, 21'000'000));
        else
            open(region("chr2", 10'000'000, 11'000'000));
        m_view->setInvertColors(dark);
        QTRY_COMPARE(renderer()->invertColors, dark);
        const QImage image = m_view->captureContactMapImage().convertToFormat(QImage::Format_RGB32);
        const QString name = QStringLiteral(":/viewer-map/capture-%1-%2.png")
                                 .arg(twoRegions ? "two" : "single", dark ? "dark" : "light");
        const QImage reference = QImage(name).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!reference.isNull(), qPrintable(name));
        QCOMPARE(image.size(), reference.size());
        // A level of rounding, no more.
        const int difference = testsupport::maxDifference(image, reference);
        QVERIFY2(difference <= 1, qPrintable(QStringLiteral("differs by up to %1").arg(difference)));
    }

    void rendererFailureLeavesInputWorking()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        // A renderer built without an OpenGL 3.3 core context fails.
        metal()->makeCurrent();
        coordinator()->dropRenderer();
        metal()->doneCurrent();
        QTest::ignoreMessage(QtInfoMsg, "[plexar] MultiRegionRenderer init FAILED: No OpenGL 3.3 capable GPU found.");
        coordinator()->initializeRenderer(nullptr);
        QVERIFY(!renderer());
        // The map is the plain background, and its input still navigates.
        QCOMPARE(metal()->grabFramebuffer().pixel(200, 190) & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY(m_view->captureContactMapImage().isNull());
        wheel(QPointF(200, 150), 20);
        QVERIFY(span(m_vm->regionA()) < 1'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isDragging(), 5000);
        QCOMPARE(m_vm->navStack().size(), 2u);
    }

    // A map wider than a frame buffer may be: the renderer's error is logged,
    // the view shows its clear colour with the input still working, and the
    // frames come back at a width that fits.
    void aMapTooLargeForTheFrameBufferShowsTheError()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        GLint maxTexture = 0;
        QVERIFY(metal()->makeCurrent());
        metal()->context()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        metal()->doneCurrent();
        QVERIFY(maxTexture > 0);
        // Inside the triangle, under no overlay.
        const auto shownMiddle = [this] {
            const QPoint middle(metal()->width() / 2, 150);
            return metal()->grab(QRect(middle, QSize(1, 1))).toImage().pixel(0, 0) & 0xFFFFFF;
        };
        QTRY_VERIFY(shownMiddle() != 0xFFFFFFu);

        const int tooWide = int(maxTexture / metal()->devicePixelRatioF()) + 10;
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^\\[plexar\\] MultiRegionRenderer init FAILED: Pipeline state creation "
                                            "failed: Could not create a frame buffer of \\d+ x 200 pixels")));
        m_window->resize(tooWide, 200);
        QTRY_COMPARE(metal()->width(), tooWide);
        QVERIFY(metal()->grabFramebuffer().isNull());
        QCOMPARE(shownMiddle(), 0xFFFFFFu);
        QVERIFY(renderer());
        wheel(QPointF(tooWide / 2, 150), 20);
        QVERIFY(span(m_vm->regionA()) < 1'000'000);

        m_window->resize(400, 200);
        QTRY_COMPARE(metal()->width(), 400);
        QTRY_VERIFY(shownMiddle() != 0xFFFFFFu);
    }

    // --- Sync ---

    void orientationToggleFlips()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        m_vm->setRegionA(region("chr2", 10'000'000, 11'000'000, true));
        coordinator()->syncFromViewModel();
        QVERIFY(renderer()->flipProgressA > 0);
        QCOMPARE(renderer()->wasReverseA, false);
        QVERIFY(renderer()->reverseA);
        // Drawn on a timer until the flip is over.
        QTRY_COMPARE_WITH_TIMEOUT(renderer()->flipProgressA, 0.0f, 5000);

        // A move with a new orientation does not animate.
        m_vm->setRegionA(region("chr2", 10'100'000, 11'100'000, false));
        coordinator()->syncFromViewModel();
        QCOMPARE(renderer()->flipProgressA, 0.0f);
        QVERIFY(!renderer()->reverseA);
    }

    void storedRangeIsClampedIntoTheTiles()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        m_vm->setColorRange(-1, 9);
        // New tiles whose largest value gives the range [0, 5].
        const float top = std::exp(5.0f) - 1;
        m_vm->setTileAA(ContactTile{{0, top, top, 0}, {2, 2}});
        ViewModelProbe::setLoaded(*m_vm, region("chr2", 10'000'000, 10'002'000), region("chr2", 10'000'000, 10'002'000));
        coordinator()->syncFromViewModel();
        // Nothing is published before the event loop runs.
        QCOMPARE(m_vm->userLogMin(), -1.0f);
        QCOMPARE(m_vm->userLogMax(), 9.0f);
        QVERIFY(std::abs(m_vm->globalLogMax() - 5.0f) > 0.01f);

        QTRY_COMPARE(m_vm->userLogMin(), 0.0f);
        QTRY_VERIFY(std::abs(m_vm->userLogMax() - 5.0f) < 1e-4f);
        QVERIFY(std::abs(m_vm->globalLogMax() - 5.0f) < 1e-4f);
        QVERIFY(std::abs(m_vm->defaultLogMax() - 5.0f) < 1e-4f);
        QCOMPARE(m_vm->histogramBins().size(), 64u);
        QTRY_COMPARE(renderer()->userLogMax, m_vm->userLogMax());
    }

    // The range of new tiles comes back from the view model a turn after
    // their upload; a frame composed in between shows them in their own
    // range, not in the view model's old one (a first view's is [0, 1], which
    // turned the whole map one dark grey for a frame).
    void newTilesAreDrawnInTheirOwnRangeAtOnce_data()
    {
        QTest::addColumn<bool>("firstTiles");
        QTest::newRow("the view's first tiles") << true;
        QTest::newRow("tiles replacing others") << false;
    }
    void newTilesAreDrawnInTheirOwnRangeAtOnce()
    {
        QFETCH(bool, firstTiles);
        const RegionSpec loaded = region("chr2", 10'000'000, 10'002'000);
        if (firstTiles) {
            // Its tiles are there before the view: none ever came back.
            m_service->delay = [](const TileCall &) { return std::chrono::milliseconds(8000); };
            m_vm = makeViewModel();
            m_vm->setRegionA(loaded);
            showView();
            QTRY_VERIFY_WITH_TIMEOUT(renderer(), 10000);
            QCOMPARE(m_vm->userLogMin(), 0.0f);
            QCOMPARE(m_vm->userLogMax(), 1.0f);
            // The held fetch fades the map as loading; the shading is compared.
            renderer()->frameOpacity = 1;
        } else {
            open(region("chr2", 10'000'000, 11'000'000));
            QTRY_COMPARE(m_vm->userLogMax(), renderer()->userLogMax);
        }
        // Values up to e³ − 1: a range near [0, 3] with many greys (the
        // service's tiles have one near [0, 6]).
        std::vector<float> values;
        for (int i = 0; i < 16; ++i)
            values.push_back(std::exp(3.0f * float(i + 1) / 16.0f) - 1.0f);
        m_vm->setTileAA(ContactTile{values, {4, 4}});
        showLoaded(loaded);
        const float tilesMin = renderer()->globalLogMin;
        const float tilesMax = renderer()->defaultLogMax;
        QVERIFY(tilesMax > 2 && tilesMax < 4);
        QVERIFY(std::abs(m_vm->userLogMax() - tilesMax) > 0.5f); // not published yet

        const QImage image = metal()->grabFramebuffer();
        MultiRegionUniforms u = uniformsOf(*renderer());
        u.logMin = tilesMin;
        u.logMax = tilesMax;
        CpuTextures textures;
        textures.tiles = {cpu(m_vm->tileAA()), {}, {}};
        compareWithReference(image, u, textures);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(m_vm->userLogMax(), tilesMax);
        QCOMPARE(renderer()->userLogMax, tilesMax);
    }

    void balancedTilesGetTheTightDefault()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        m_vm->setAvailableNormalizations({QStringLiteral("weight")});
        m_vm->setMatrixMode(MatrixMode::ice);
        QTRY_COMPARE_WITH_TIMEOUT(m_vm->loadedMatrixMode(), MatrixMode::ice, 10000);
        // QTRY_COMPARE would wait for bitwise equality, and then pass on the
        // fuzzy one only after its whole time-out: wait for the fuzzy one.
        QTRY_VERIFY(qFuzzyCompare(m_vm->userLogMax(), std::log(1.01f)));
        QCOMPARE(m_vm->userLogMin(), 0.0f);
        QCOMPARE(m_vm->globalLogMax(), std::log(1.02f));
        QTRY_VERIFY(qFuzzyCompare(renderer()->userLogMax, std::log(1.01f)));
    }

    void pendingModeChangeKeepsTheUserRange()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        QTRY_COMPARE(m_vm->globalLogMax(), renderer()->globalLogMax);
        m_vm->setColorRange(0.2f, 0.8f);
        const ContactTexture *uploaded = renderer()->texAA.get();
        // The new mode's tiles never come.
        m_service->failure = [](const TileCall &) { return std::optional<int>(500); };
        m_vm->setMatrixMode(MatrixMode::oeSnr);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isLoading(), 10000);
        for (int i = 0; i < 3; ++i) {
            m_vm->setPoiRegionAFrac(0.1 * i);
            coordinator()->syncFromViewModel();
            QCoreApplication::processEvents();
        }
        QCOMPARE(renderer()->texAA.get(), uploaded);
        QCOMPARE(m_vm->userLogMin(), 0.2f);
        QCOMPARE(m_vm->userLogMax(), 0.8f);
        QCOMPARE(renderer()->userLogMax, 0.8f);
    }

    // The overlay has windows of its own (whole bins of its coarser bin size):
    // it is drawn resampled onto the grid of the loaded tiles, and only over
    // tiles of its own chromosomes.
    void overlayLiesOverTheLoadedTiles()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const int baseWidth = m_vm->tileAA()->cols();
        m_vm->setTileAA_oe(ContactTile{{1, 2, 3, 4}, {2, 2}});
        m_vm->setLoadedOverlayRegionA(region("chr2", 9'000'000, 12'000'000));
        coordinator()->syncFromViewModel();
        QVERIFY(renderer()->overlayTexAA);
        QCOMPARE(renderer()->overlayTexAA->width(), baseWidth);
        QCOMPARE(renderer()->overlayTexAA->height(), baseWidth);
        // Overlay tiles of another chromosome are cleared until fitting ones come.
        m_vm->setLoadedOverlayRegionA(region("chr3", 9'000'000, 12'000'000));
        coordinator()->syncFromViewModel();
        QVERIFY(!renderer()->overlayTexAA);
        m_vm->setLoadedOverlayRegionA(m_vm->loadedRegionA());
        coordinator()->syncFromViewModel();
        QVERIFY(renderer()->overlayTexAA);
    }

    // --- Wheel ---

    void wheelBesideTheMapScrollsThePage()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const RegionSpec before = m_vm->regionA();
        wheel(QPointF(4, 4), 20);
        QCOMPARE(m_window->wheels, 1);
        QCOMPARE(m_vm->regionA(), before);
        QVERIFY(!m_vm->isDragging());

        // Wheel up zooms in, about the pointer's locus.
        wheel(QPointF(200, 150), 20);
        QCOMPARE(m_window->wheels, 1);
        QVERIFY(span(m_vm->regionA()) < span(before));
        QVERIFY(m_vm->isDragging());
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isDragging(), 5000);
        // Wheel down zooms out.
        const RegionSpec zoomedIn = m_vm->regionA();
        wheel(QPointF(200, 150), -20);
        QVERIFY(span(m_vm->regionA()) > span(zoomedIn));
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isDragging(), 5000);
    }

    void touchpadGestureKeepsItsRoute()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        // Begun on the map: it keeps zooming beside it.
        wheel(QPointF(200, 150), 0, Qt::ScrollBegin);
        wheel(QPointF(4, 4), 10, Qt::ScrollUpdate);
        QCOMPARE(m_window->wheels, 0);
        QVERIFY(span(m_vm->regionA()) < 1'000'000);
        wheel(QPointF(4, 4), 0, Qt::ScrollEnd);
        QVERIFY(!metal()->scrollRouteLock);

        // Begun beside it: the page scrolls, also over the map.
        const RegionSpec before = m_vm->regionA();
        wheel(QPointF(4, 4), 0, Qt::ScrollBegin);
        wheel(QPointF(200, 150), 10, Qt::ScrollUpdate);
        wheel(QPointF(200, 150), 0, Qt::ScrollEnd);
        QCOMPARE(m_vm->regionA(), before);
        QVERIFY(m_window->wheels >= 1);
    }

    void scrollPauseCommitsOnce()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const size_t requests = m_service->calls().size();
        QElapsedTimer clock;
        clock.start();
        wheel(QPointF(200, 150), 20);
        while (clock.elapsed() < 300)
            QTest::qWait(10);
        if (!m_vm->isDragging())
            QSKIP("the machine is too slow to space the events 300 ms apart");
        wheel(QPointF(200, 150), 20);
        clock.restart();
        QCOMPARE(m_vm->navStack().size(), 1u);

        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isDragging(), 5000);
        QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_vm->navStack().size(), 2u);
        QTRY_COMPARE(m_service->calls().size(), requests + 1);
        QTRY_VERIFY(!m_vm->isLoading());
        QTest::qWait(500);
        QCOMPARE(m_vm->navStack().size(), 2u);
        QCOMPARE(m_service->calls().size(), requests + 1);
    }

    void scrollEndCommitsAtOnce()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        wheel(QPointF(200, 150), 0, Qt::ScrollBegin);
        wheel(QPointF(200, 150), 30, Qt::ScrollUpdate);
        QVERIFY(m_vm->isDragging());
        QVERIFY(coordinator()->scrollDebounceTask.isActive());
        wheel(QPointF(200, 150), 0, Qt::ScrollEnd);
        QVERIFY(!m_vm->isDragging());
        QVERIFY(!coordinator()->scrollDebounceTask.isActive());
        QCOMPARE(m_vm->navStack().size(), 2u);
    }

    // In the two-region view a wheel zoom refines as in the single view: once
    // it pauses, tiles at the new bin size come for the new windows and are
    // the ones drawn.
    void twoRegionWheelZoomRefines_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("one way") << 20;
        QTest::newRow("the other way") << -20;
    }
    void twoRegionWheelZoomRefines()
    {
        QFETCH(int, delta);
        open(region("chr2", 10'000'000, 12'000'000), region("chr2", 20'000'000, 22'000'000));
        const qint64 before = m_vm->loadedResolution();
        const size_t requests = m_service->calls().size();
        wheel(at(0.25, 0.75), delta);
        wheel(at(0.25, 0.75), delta);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isDragging(), 5000);
        const qint64 target = m_vm->currentResolution();
        QVERIFY2(target != before, "the zoom should call for other bins");
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->isLoading() && m_vm->loadedResolution() == target, 10000);
        const std::vector<TileCall> calls = m_service->calls();
        QCOMPARE(calls.size(), requests + 3); // one batch: AA, AB, BB
        for (size_t i = requests; i < calls.size(); ++i)
            QCOMPARE(calls[i].resolution, target);
        QVERIFY(m_vm->loadedRegionsCover());
        // What the renderer holds is the new bins, placed on the new regions.
        QTRY_COMPARE(renderer()->zoomA, float(double(span(m_vm->regionA())) / double(span(*m_vm->loadedRegionA()))));
        compareDrawn();
    }

    void scrollDelta()
    {
        const QWheelEvent mouse(QPointF(), QPointF(), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                                Qt::NoScrollPhase, false);
        QCOMPARE(Coordinator::scrollDeltaY(&mouse), 2.0 * QApplication::wheelScrollLines());
        const QWheelEvent touchpad(QPointF(), QPointF(), QPoint(0, -7), QPoint(0, -28), Qt::NoButton, Qt::NoModifier,
                                   Qt::ScrollUpdate, false);
        QCOMPARE(Coordinator::scrollDeltaY(&touchpad), -7.0);
    }

    // --- Drag ---

    void pressNearTheDiagonalPans()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const RegionSpec start = m_vm->regionA();
        // 4 px above the bottom edge: a pan, and a vertical pan moves nothing.
        drag(QPoint(200, 196), QPoint(200, 156));
        QCOMPARE(m_vm->regionA(), start);
        // 5 px: a zoom, narrower as the pointer rises.
        drag(QPoint(200, 195), QPoint(200, 155));
        QVERIFY2(std::abs(double(span(m_vm->regionA())) - 1'000'000.0 * 5 / 45) < 2,
                 qPrintable(QString::number(span(m_vm->regionA()))));
    }

    void altAlwaysPans()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        const RegionSpec start = m_vm->regionA();
        drag(QPoint(200, 150), QPoint(200, 100), Qt::AltModifier);
        QCOMPARE(m_vm->regionA(), start);
        QTest::mousePress(metal(), Qt::LeftButton, Qt::AltModifier, QPoint(200, 150));
        QTest::mouseMove(metal(), QPoint(240, 150));
        QCOMPARE(m_vm->regionA(), region("chr2", 9'900'000, 10'900'000));
        QCOMPARE(m_vm->panState()->trackPanOffsetA(), 40.0);
        QTest::mouseRelease(metal(), Qt::LeftButton, Qt::AltModifier, QPoint(240, 150));
    }

    void dragZoomFollowsThePointer_data()
    {
        QTest::addColumn<RegionSpec>("start");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<RegionSpec>("result");
        QTest::newRow("twice the press height halves the span")
            << region("chr2", 10'000'000, 11'000'000) << QPoint(200, 150) << QPoint(200, 100)
            << region("chr2", 10'250'000, 10'750'000);
        QTest::newRow("clamped at 0") << region("chr2", 100'000, 1'100'000) << QPoint(200, 150) << QPoint(200, 190)
                                      << region("chr2", 0, 5'000'000);
        QTest::newRow("clamped at the chromosome's end") << region("chr1", 400'000, 900'000) << QPoint(300, 150)
                                                         << QPoint(0, 150) << region("chr1", 500'000, 1'000'000);
    }
    void dragZoomFollowsThePointer()
    {
        QFETCH(RegionSpec, start);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        open(start);
        QTest::mousePress(metal(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(metal(), to);
        QVERIFY(m_vm->isDragging());
        QTEST(m_vm->regionA(), "result");
        QTest::mouseRelease(metal(), Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(!m_vm->isDragging());
        QTEST(m_vm->navStack().back().regionA, "result");
    }

    void abVerticalMovesTheRegionsApart()
    {
        open(region("chr2", 10'000'000, 11'000'000), region("chr2", 20'000'000, 21'000'000));
        const QPoint p = at(0.25, 0.75).toPoint();
        // 20 px right and 30 px up.
        QTest::mousePress(metal(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseMove(metal(), p + QPoint(20, -30));
        // Horizontally both move 100 kb down the genome, vertically 150 kb apart.
        QCOMPARE(m_vm->regionA(), region("chr2", 10'050'000, 11'050'000));
        QCOMPARE(m_vm->regionB(), region("chr2", 19'750'000, 20'750'000));
        // The tracks follow the horizontal part only.
        QCOMPARE(m_vm->panState()->trackPanOffsetA(), 20.0);
        QCOMPARE(m_vm->panState()->trackPanOffsetB(), 20.0);
        QTest::mouseRelease(metal(), Qt::LeftButton, Qt::NoModifier, p + QPoint(20, -30));
        QVERIFY(!m_vm->isDragging());
        QCOMPARE(m_vm->navStack().size(), 2u);
    }

    // A press released where it began commits the view like any drag.
    void clickCommits_data()
    {
        QTest::addColumn<RegionSpec>("loadedA");
        QTest::addColumn<std::optional<RegionSpec>>("loadedB");
        QTest::addColumn<RegionSpec>("pendingA"); // set after the load, not yet committed
        QTest::addColumn<RegionSpec>("committedA");
        QTest::addColumn<RegionSpec>("committedB");
        QTest::newRow("a settled view: no second history entry, no fetch")
            << region("chr2", 10'000'000, 11'000'000) << std::optional<RegionSpec>()
            << region("chr2", 10'000'000, 11'000'000) << region("chr2", 10'000'000, 11'000'000)
            << region("chr2", 10'000'000, 11'000'000);
        QTest::newRow("a view beyond the loaded window: fetched")
            << region("chr2", 10'000'000, 11'000'000) << std::optional<RegionSpec>()
            << region("chr2", 30'000'000, 31'000'000) << region("chr2", 30'000'000, 31'000'000)
            << region("chr2", 30'000'000, 31'000'000);
        QTest::newRow("two regions of unequal spans: equalised")
            << region("chr2", 10'000'000, 11'000'000) << std::optional(region("chr2", 20'000'000, 21'000'000))
            << region("chr2", 10'500'000, 12'000'000) << region("chr2", 10'500'000, 12'000'000)
            << region("chr2", 20'000'000, 21'500'000);
    }
    void clickCommits()
    {
        QFETCH(RegionSpec, loadedA);
        QFETCH(std::optional<RegionSpec>, loadedB);
        QFETCH(RegionSpec, pendingA);
        open(loadedA, loadedB);
        const bool moved = pendingA != loadedA;
        m_vm->setRegionA(pendingA);
        const size_t requests = m_service->calls().size();
        const size_t entries = m_vm->navStack().size();
        QSignalSpy dragging(m_vm.get(), &MultiRegionViewModel::isDraggingChanged);
        QTest::mouseClick(metal(), Qt::LeftButton, Qt::NoModifier, at(0.1, 0.2).toPoint());
        QTEST(m_vm->regionA(), "committedA");
        QTEST(m_vm->regionB(), "committedB");
        QCOMPARE(m_vm->navStack().size(), entries + (moved ? 1 : 0));
        QTEST(m_vm->navStack().back().regionA, "committedA");
        QVERIFY(!m_vm->isDragging());
        QCOMPARE(dragging.count(), 2);
        // Tiles that cover the committed view, fetched only when needed.
        QTRY_VERIFY(!m_vm->isLoading());
        QVERIFY(m_vm->loadedRegionsCover());
        if (!moved)
            QCOMPARE(m_service->calls().size(), requests);
    }

    // --- Pointer ---

    void pointerSetsTheGuides()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::mouseMove(metal(), at(0.25, 0.75).toPoint());
        QTRY_VERIFY(m_vm->panState()->guidePositions().has_value());
        QCOMPARE(m_vm->panState()->guidePositions()->rowFrac, 0.25);
        QCOMPARE(m_vm->panState()->guidePositions()->colFrac, 0.75);

        // A leave while the pointer is still over the view changes nothing.
        QCursor::setPos(metal()->mapToGlobal(QPoint(200, 150)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(metal(), &leave);
        QVERIFY(m_vm->panState()->guidePositions().has_value());
        // A real exit clears them.
        QCursor::setPos(metal()->mapToGlobal(QPoint(600, 400)));
        QApplication::sendEvent(metal(), &leave);
        QVERIFY(!m_vm->panState()->guidePositions().has_value());
    }

    void hoverReadout()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        showLoaded(region("chr2", 10'000'000, 11'000'000));
        m_vm->setTileAA(ContactTile{{1, 2, 3, 4}, {2, 2}});
        QCOMPARE(coordinator()->hoverInfoText(at(0.25, 0.75)),
                 QStringLiteral("chr2:10,250,000 \u00d7 chr2:10,750,000\nDistance: 500.0 kb\nContacts: 2"));
        QVERIFY(!coordinator()->hoverInfoText(QPointF(2, 2)));
        // Balanced tiles read with three significant digits.
        m_vm->setTileAA(ContactTile{{1, 0.0012345f, 3, 4}, {2, 2}});
        QVERIFY(coordinator()->hoverInfoText(at(0.25, 0.75))->endsWith(QStringLiteral("Contacts: 0.00")));
        ViewModelProbe::setLoadedMatrixMode(*m_vm, MatrixMode::ice);
        QVERIFY(coordinator()->hoverInfoText(at(0.25, 0.75))->endsWith(QStringLiteral("Contacts: 0.00123")));
        m_vm->setPoiRegionAFrac(0.5);
        QCOMPARE(coordinator()->poiInfoText(), QStringLiteral("POI: chr2:10,500,000"));
    }

    // The readout describes the bin under the pointer in what is drawn now,
    // or is hidden, whatever changed the picture, and never lies under the
    // POI badge.
    void readoutFollowsWhatIsDrawn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label"); // of the value, when shown
        QTest::newRow("raw to O/E") << "oe" << true << "Observed / Expected (log\u2082): ";
        QTest::newRow("O/E to raw") << "raw" << true << "Contacts: ";
        QTest::newRow("double-click zoom") << "double click" << true << "Contacts: ";
        QTest::newRow("wheel zoom") << "wheel" << false << "";
        QTest::newRow("pan") << "pan" << true << "Contacts: ";
        QTest::newRow("jump") << "jump" << true << "Contacts: ";
        QTest::newRow("threshold drag") << "threshold" << false << "";
        QTest::newRow("gene hover") << "gene hover" << false << "";
    }
    void readoutFollowsWhatIsDrawn()
    {
        QFETCH(QString, change);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        open(region("chr2", 10'000'000, 12'000'000));
        if (change == "raw") {
            m_vm->setMatrixMode(MatrixMode::oeSnr);
            QTRY_VERIFY(m_vm->loadedOeMode() && !m_vm->isLoading());
        }
        // Widgets of the window over the map beside its own overlays: a
        // control, as the colour threshold is, and one standing for a track.
        auto *control = new QWidget(m_window.get());
        control->setGeometry(300, 0, 100, 40);
        auto *track = new QWidget(m_window.get());
        track->setGeometry(0, 0, 60, 40);
        for (QWidget *w : {control, track}) {
            w->show();
            w->raise();
        }
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        Coordinator *c = coordinator();
        const QPoint p = at(0.3, 0.6).toPoint();
        // The pointer put there, and its move delivered at once.
        const auto pointTo = [](QWidget *w, QPoint at) {
            QCursor::setPos(w->mapToGlobal(at));
            QTest::mouseMove(w, at);
        };
        pointTo(metal(), p + QPoint(5, 0)); // a move also where the last row left the pointer at p
        pointTo(metal(), p);
        // The window system's own events for the cursor's warps may come
        // after the moves on a loaded machine (a motion at the first place,
        // a crossing): the move is sent again until the readout is p's.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseMove(metal(), p), c->hoverOverlay->isVisible() &&
                                  c->hoverOverlay->infoText() == c->hoverInfoText(p).value_or(QString())),
                                 20000);
        const QString before = c->hoverOverlay->infoText();
        QPoint at = p; // where the pointer ends

        if (change == "oe") {
            m_vm->setMatrixMode(MatrixMode::oeSnr);
        } else if (change == "raw") {
            m_vm->setMatrixMode(MatrixMode::raw);
        } else if (change == "double click") {
            QTest::mouseDClick(metal(), Qt::LeftButton, Qt::NoModifier, p);
        } else if (change == "wheel") {
            wheel(p, 40);
        } else if (change == "pan") {
            at = p + QPoint(30, 0);
            QTest::mousePress(metal(), Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseMove(metal(), at);
            pointTo(metal(), at);
            QTest::mouseRelease(metal(), Qt::LeftButton, Qt::NoModifier, at);
        } else if (change == "jump") {
            m_vm->pushNavSnapshot();
            m_vm->setRegionA(region("chr2", 30'000'000, 31'000'000));
            m_vm->pushNavSnapshot();
            m_vm->fetchTiles(0);
        } else if (change == "threshold") {
            pointTo(control, QPoint(50, 20));
            QTRY_VERIFY(c->hoverOverlay->isHidden()); // at once, not at the next change
            m_vm->setUserLogMax(m_vm->userLogMax() / 2);
        } else if (change == "gene hover") {
            pointTo(track, QPoint(30, 20));
            QTRY_VERIFY(c->hoverOverlay->isHidden());
            m_vm->setPoiRegionAFrac(0.5);
            QTRY_VERIFY(c->poiOverlay->isVisible());
        }
        QTRY_VERIFY(!m_vm->isLoading());
        QTRY_VERIFY(renderer()->texAA); // the new tiles drawn

        if (shown) {
            QTRY_VERIFY(c->hoverOverlay->isVisible());
            QTRY_COMPARE(c->hoverOverlay->infoText(), c->hoverInfoText(at).value_or(QString()));
            QVERIFY2(c->hoverOverlay->infoText().contains(label), qPrintable(c->hoverOverlay->infoText()));
            if (change == "double click" || change == "jump" || change == "pan")
                QVERIFY(c->hoverOverlay->infoText().section(u'\n', 0, 0) != before.section(u'\n', 0, 0));
        } else {
            QTRY_VERIFY(c->hoverOverlay->isHidden());
        }

        // A POI beside a shown readout lies below it.
        m_vm->setPoiRegionAFrac(0.25);
        QTRY_VERIFY(c->poiOverlay->isVisible());
        if (c->hoverOverlay->isVisible())
            QVERIFY(!c->poiOverlay->geometry().intersects(c->hoverOverlay->geometry()));
    }

    // --- Overlays ---

    void overlayFeeds()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        Coordinator *c = coordinator();
        QVERIFY(c->guideOverlay && c->deactivatedView && c->hoverOverlay && c->poiOverlay && c->svMarkersOverlay);
        QCOMPARE(c->guideOverlay->size(), metal()->size());
        QVERIFY(c->guideOverlay->isSingleMode());

        // The cover: below 1,000 bp in single mode only.
        showLoaded(region("chr2", 10'000'000, 10'000'999));
        QVERIFY(c->deactivatedView->isActive() && c->deactivatedView->isVisible());
        showLoaded(region("chr2", 10'000'000, 10'001'000));
        QVERIFY(!c->deactivatedView->isActive() && c->deactivatedView->isHidden());
        showLoaded(region("chr2", 10'000'000, 10'000'999), region("chr2", 20'000'000, 20'000'999));
        QVERIFY(!c->deactivatedView->isActive());
        QVERIFY(!c->guideOverlay->isSingleMode());

        // The point of interest: its lines and its badge.
        showLoaded(region("chr2", 10'000'000, 11'000'000));
        m_vm->setPoiRegionAFrac(0.5);
        c->syncFromViewModel();
        QCOMPARE(c->guideOverlay->poiFrac(), std::optional(0.5));
        QCOMPARE(c->poiOverlay->infoText(), QStringLiteral("POI: chr2:10,500,000"));
        QVERIFY(c->poiOverlay->isVisible());

        // The pointer: cursor guides and readout; an exit clears them.
        m_vm->setTileAA(ContactTile{{1, 2, 3, 4}, {2, 2}});
        c->handleMouseMoved(at(0.25, 0.75));
        QCOMPARE(c->guideOverlay->cursorPoint(), std::optional(at(0.25, 0.75)));
        QVERIFY(c->hoverOverlay->infoText().endsWith(QStringLiteral("Contacts: 2")));
        QVERIFY(c->hoverOverlay->isVisible());
        QCursor::setPos(metal()->mapToGlobal(QPoint(600, 400)));
        c->handleMouseExited();
        QVERIFY(!c->guideOverlay->cursorPoint());
        QVERIFY(c->hoverOverlay->isHidden());
    }

    void svMarkersOnTheMap()
    {
        open(region("chr2", 10'000'000, 11'000'000));
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        Coordinator *c = coordinator();
        ContactSVMarkersOverlay *overlay = c->svMarkersOverlay;
        SvCall shown;
        shown.chrom1 = shown.chrom2 = QStringLiteral("chr2");
        shown.breakpoint1 = shown.start1 = shown.end1 = 10'250'000;
        shown.breakpoint2 = shown.start2 = shown.end2 = 10'750'000;
        shown.strand2 = QStringLiteral("-");
        shown.name = QStringLiteral("<b>del</b>");
        SvCall elsewhere = shown;
        elsewhere.id = QUuid::createUuid();
        elsewhere.chrom1 = elsewhere.chrom2 = QStringLiteral("chr1");
        const std::vector<SvCall> calls{elsewhere, shown};
        QSignalSpy clicks(m_view.data(), &MultiRegionContactView::svMarkerClicked);
        m_view->setSvMarkerInputs(calls, {}, {});
        QTRY_COMPARE(overlay->cachedMarkers().size(), 1u);
        QCOMPARE(c->lastSVMarkersState.svCalls, SVMarkersState::markersOf(calls, {}, {}, m_vm->allCytobands()));
        QCOMPARE(overlay->cachedMarkers()[0].marker->variantKey, QStringLiteral("svs:1"));
        const QPointF ring = overlay->cachedMarkers()[0].point;
        QVERIFY(std::abs(ring.x() - 200) < 1 && std::abs(ring.y() - 100) < 1);

        // Hover, then click: the popover request is anchored at the ring's centre.
        c->handleMouseMoved(ring + QPointF(3, 3));
        QCOMPARE(overlay->hoveredSvId(), std::optional(shown.id));
        QSignalSpy dragging(m_vm.get(), &MultiRegionViewModel::isDraggingChanged);
        QTest::mousePress(metal(), Qt::LeftButton, Qt::NoModifier, ring.toPoint() + QPoint(2, 0));
        QTest::mouseMove(metal(), ring.toPoint() + QPoint(40, 0));
        QTest::mouseRelease(metal(), Qt::LeftButton, Qt::NoModifier, ring.toPoint() + QPoint(40, 0));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(dragging.count(), 0); // a press on a ring does not pan
        const auto request = clicks.at(0).at(0).value<SVMarkerPopoverState>();
        QCOMPARE(request.marker.id, shown.id);
        QCOMPARE(QPointF(request.anchorX, request.anchorY), ring);

        // A flip hides the rings and brings them back; clicks then reach the map.
        m_vm->setRegionA(region("chr2", 10'000'000, 11'000'000, true));
        QTRY_VERIFY(overlay->isHiddenForFlip());
        QVERIFY(!overlay->takesPress(overlay->cachedMarkers()[0].point));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isHiddenForFlip(), 5000);
        QTRY_COMPARE(overlay->opacity(), 1.0);

        // The setting hides them all: one update of the overlay.
        m_settings->settings.setValue(QStringLiteral("hideStructuralVariants"), true);
        QTRY_VERIFY(overlay->state().hideAll);
        QVERIFY(overlay->cachedMarkers().empty());
        QVERIFY(!overlay->takesPress(ring));

        // Without a renderer the state carries zoom 1 and pan 0.
        metal()->makeCurrent();
        c->dropRenderer();
        metal()->doneCurrent();
        c->rebuildSVMarkers(false);
        QCOMPARE(c->lastSVMarkersState.zoomA, 1.0);
        QCOMPARE(c->lastSVMarkersState.panA, 0.0);
    }

    // --- Double click ---

    void doubleClick_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<std::optional<RegionSpec>>("b");
        QTest::addColumn<std::optional<RegionSpec>>("loadedA"); // none: as shown
        QTest::addColumn<double>("rowN");
        QTest::addColumn<double>("colN");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<RegionSpec>("newA"); // the view unchanged when equal to a
        QTest::addColumn<RegionSpec>("newB");

        // Single mode over chr2 [10 Mb, 12 Mb]; + 0.5 bp keeps the loci off rounding edges.
        const RegionSpec s = region("chr2", 10'000'000, 12'000'000);
        const std::optional<RegionSpec> none;
        auto f = [](qint64 locus) { return (double(locus) + 0.5 - 10'000'000) / 2'000'000; };
        const Qt::KeyboardModifiers plain = Qt::NoModifier;
        QTest::newRow("99,999 bp apart: nothing") << s << none << none << f(10'500'000) << f(10'599'999) << plain
                                                  << ViewMode::single << s << s;
        QTest::newRow("100,000 bp apart: zoom to them")
            << s << none << none << f(10'500'000) << f(10'600'000) << plain << ViewMode::single
            << region("chr2", 10'500'000, 10'600'000) << region("chr2", 10'500'000, 10'600'000);
        const RegionSpec sr = region("chr2", 10'000'000, 12'000'000, true);
        QTest::newRow("reversed: mirrored loci, forward result")
            << sr << none << none << 0.0625 << 0.1875 << plain << ViewMode::single
            << region("chr2", 11'625'000, 11'875'000) << region("chr2", 11'625'000, 11'875'000);
        QTest::newRow("on the diagonal: nothing") << s << none << none << 0.3 << 0.3 << plain << ViewMode::single
                                                  << s << s;
        QTest::newRow("outside the triangle: nothing") << s << none << none << -0.1 << 0.3 << plain
                                                       << ViewMode::single << s << s;
        QTest::newRow("beyond the zoomed-out window: nothing")
            << region("chr2", 9'000'000, 13'000'000) << none << std::optional(s) << 0.05 << 0.95 << plain
            << ViewMode::single << region("chr2", 9'000'000, 13'000'000) << region("chr2", 9'000'000, 13'000'000);
        QTest::newRow("Option 400 kb from the window's start: nothing")
            << s << none << none << f(10'400'000) << f(11'000'000) << Qt::KeyboardModifiers(Qt::AltModifier)
            << ViewMode::single << s << s;
        QTest::newRow("Option: split at the loci")
            << s << none << none << f(10'500'000) << f(11'500'000) << Qt::KeyboardModifiers(Qt::AltModifier)
            << ViewMode::multi << region("chr2", 10'000'000, 10'500'000) << region("chr2", 11'500'000, 12'000'000);
        QTest::newRow("Ctrl in single mode: A halves about the loci's middle")
            << s << none << none << 0.25 << 0.75 << Qt::KeyboardModifiers(Qt::ControlModifier) << ViewMode::single
            << region("chr2", 10'500'000, 11'500'000) << region("chr2", 10'500'000, 11'500'000);

        // Multi mode: A chr2 [10 Mb, 11 Mb], B chr2 [20 Mb, 21 Mb].
        const RegionSpec a = region("chr2", 10'000'000, 11'000'000);
        const std::optional<RegionSpec> b = region("chr2", 20'000'000, 21'000'000);
        QTest::newRow("AA: split region A") << a << b << none << 0.125 << 0.375 << plain << ViewMode::multi
                                            << region("chr2", 5'250'000, 10'250'000)
                                            << region("chr2", 10'750'000, 15'750'000);
        QTest::newRow("AB: the contact becomes the junction")
            << a << b << none << 0.125 << 0.625 << plain << ViewMode::multi << region("chr2", 10'000'000, 10'250'000)
            << region("chr2", 20'250'000, 21'000'000);
        QTest::newRow("a pad band: nothing") << a << std::optional(region("chr2", 20'000'000, 22'000'000)) << none
                                             << 0.1 << 0.3 << plain << ViewMode::multi << a
                                             << region("chr2", 20'000'000, 22'000'000);
        // B twice as long: padA 0.25; the AB point's fractions are 0.25 in A and B.
        const std::optional<RegionSpec> wideB = region("chr2", 20'000'000, 22'000'000);
        QTest::newRow("Option on AB: both halve about their loci")
            << a << wideB << none << 0.3125 << 0.625 << Qt::KeyboardModifiers(Qt::AltModifier) << ViewMode::multi
            << region("chr2", 10'125'000, 10'625'000) << region("chr2", 20'250'000, 21'250'000);
        QTest::newRow("Ctrl on AB: then equal spans")
            << a << wideB << none << 0.3125 << 0.625 << Qt::KeyboardModifiers(Qt::ControlModifier)
            << ViewMode::multi << region("chr2", 9'625'000, 10'625'000) << region("chr2", 20'250'000, 21'250'000);
    }
    void doubleClick()
    {
        QFETCH(RegionSpec, a);
        QFETCH(std::optional<RegionSpec>, b);
        QFETCH(std::optional<RegionSpec>, loadedA);
        QFETCH(double, rowN);
        QFETCH(double, colN);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(RegionSpec, newA);
        QFETCH(RegionSpec, newB);
        open(region("chr2", 10'000'000, 11'000'000));
        showLoaded(a, b);
        if (loadedA) {
            ViewModelProbe::setLoaded(*m_vm, *loadedA, *loadedA);
            coordinator()->syncFromViewModel();
        }
        const RegionSpec bBefore = m_vm->regionB();

        coordinator()->handleDoubleClick(at(rowN, colN), modifiers);
        QTEST(m_vm->viewMode(), "mode");
        QCOMPARE(m_vm->regionA(), newA);
        QCOMPARE(m_vm->regionB(), newB);
        // Every navigation records history; nothing else does.
        const bool unchanged = newA == a && newB == bBefore;
        QCOMPARE(m_vm->navStack().size() > 1, !unchanged);
    }

    void doubleClickTakesTheEventsModifiers()
    {
        open(region("chr2", 10'000'000, 12'000'000));
        showLoaded(region("chr2", 10'000'000, 12'000'000));
        // An Alt double click on the middle of the map splits at loci 1 Mb apart.
        QTest::mouseDClick(metal(), Qt::LeftButton, Qt::AltModifier, at(0.25, 0.75).toPoint());
        QCOMPARE(m_vm->viewMode(), ViewMode::multi);
        QCOMPARE(m_vm->regionA(), region("chr2", 10'000'000, 10'500'000));
        QCOMPARE(m_vm->regionB(), region("chr2", 11'500'000, 12'000'000));
    }
};

KESTRINE_TEST(MultiRegionContactViewTest)
#include "MultiRegionContactViewTest.moc"
