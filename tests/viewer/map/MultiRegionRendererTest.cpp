// The GL renderer under a real OpenGL 3.3 core context (Mesa's llvmpipe in the
// test session): drawn pixels against the processor form of the fragment
// function, the colour statistics of uploads, the flip clock and snapshots.

#include "Demo.h"
#include "TestMain.h"
#include "../../dataservice/TileBackend.h"

#include "ReferenceImage.h"

#include "cloud/CloudClient.h"
#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/map/ContactMapGeometry.h"
#include "viewer/map/ContactMapLayout.h"

#include "viewer/map/ContactMapShading.h"
#include "viewer/map/MultiRegionRenderer.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <memory>

using namespace contactmap;

namespace {

// A tile with its values and shape {rows, columns}.
struct Tile {
    // Values lie row by row, so bin (r, c) is at r · columns + c. An empty shape stands for no
    // tile.
    std::vector<float> values;
    std::vector<int> shape;

    // The result points into values, so the tile must outlive it and must not be resized
    // meanwhile. The order turns round here: the shape is {rows, columns}, while the texture takes
    // width (columns) before height (rows).
    CpuTexture cpu() const { return {values.data(), shape.empty() ? 0 : shape[1], shape.empty() ? 0 : shape[0]}; }
};

// Counts on through the rows: bin (r, c) holds first + step · (r · cols + c). ramp(6, 6, 130,
// 1.5f) therefore ends at 130 + 35 · 1.5 = 182.5. A wrong row length or swapped axes would change
// the picture.
Tile ramp(int rows, int cols, float first, float step)
{
    Tile t{std::vector<float>(size_t(rows) * size_t(cols)), {rows, cols}};
    for (size_t i = 0; i < t.values.size(); ++i)
        t.values[i] = first + step * float(i);
    return t;
}

// Everything one picture depends on: the record the program should receive,
// the tiles and the overlay tiles.
struct Scene {
    MultiRegionUniforms u;
    Tile aa, ab, bb;
    Tile overlayAA, overlayAB, overlayBB;
    QSize size{96, 48};
};

// Puts a scene into a renderer the way the view does: mode, upload, then the
// display fields (the upload resets range, zoom and pan).
void apply(const Scene &s, MultiRegionRenderer &r)
{
    // Both mode flags must stand before setTiles, which reads them: single mode keeps AA alone,
    // and the differential mode takes a fixed colour range instead of one found from the values.
    r.isSingleMode = s.u.isSingleMode;
    r.isDifferential = s.u.isDifferential;
    r.setTiles(s.aa.values, s.aa.shape, s.ab.values, s.ab.shape, s.bb.values, s.bb.shape);
    r.padA = s.u.padA;
    r.padB = s.u.padB;
    r.userLogMin = s.u.logMin;
    r.userLogMax = s.u.logMax;
    r.reverseA = s.u.reverseA;
    r.reverseB = s.u.reverseB;
    r.panOffsetA = s.u.panOffsetA;
    r.panOffsetB = s.u.panOffsetB;
    r.zoomA = s.u.zoomA;
    r.zoomB = s.u.zoomB;
    r.invertColors = s.u.invertColors;
    r.oeOverlayThreshold = s.u.oeOverlayThreshold;
    r.oeOverlayThresholdSoft = s.u.oeOverlayThresholdSoft;
    // A fresh renderer has no lastFrameTime, so its first draw starts the clock without moving
    // these values. That lets the frame be compared with the progress written in the scene.
    r.flipProgressA = s.u.flipProgressA;
    r.flipProgressB = s.u.flipProgressB;
    r.wasReverseA = s.u.wasReverseA;
    r.wasReverseB = s.u.wasReverseB;
    r.chromStartColA = s.u.chromStartColA;
    r.chromEndColB = s.u.chromEndColB;
    // makeTexture wants width before height, hence shape[1] first. A tile without a shape gives a
    // null texture, which is how a scene turns its overlay off.
    auto overlay = [&](const Tile &t) {
        return t.shape.empty() ? nullptr : r.makeTexture(t.values, t.shape[1], t.shape[0]);
    };
    r.overlayTexAA = overlay(s.overlayAA);
    r.overlayTexAB = overlay(s.overlayAB);
    r.overlayTexBB = overlay(s.overlayBB);
}

// The same tiles as apply() uploads, seen from the processor side in the order AA, AB, BB. They
// are views into the scene, so the scene must stay alive and unchanged while they are in use.
CpuTextures texturesOf(const Scene &s)
{
    CpuTextures t;
    t.tiles = {s.aa.cpu(), s.ab.cpu(), s.bb.cpu()};
    t.overlays = {s.overlayAA.cpu(), s.overlayAB.cpu(), s.overlayBB.cpu()};
    return t;
}

// Works on its own copy, so the caller's record keeps its flips. With progress 0 the picture
// depends on reverseA and reverseB alone, which is the finished state a snapshot shows.
MultiRegionUniforms withoutFlips(MultiRegionUniforms u)
{
    u.flipProgressA = u.flipProgressB = 0;
    u.wasReverseA = u.wasReverseB = 0;
    return u;
}

Scene singleScene()
{
    Scene s;
    s.u.isSingleMode = 1;
    s.u.logMin = 0;
    // Colours run over log(1 + value). The largest bin is 64, so log(65) puts it exactly at the
    // top of the range, and logMin 0 belongs to the value 0.
    s.u.logMax = std::log(65.0f);
    s.aa = ramp(8, 8, 1, 1); // 64 bins, every one its own grey
    return s;
}

// The three tiles hold separate value ranges: AA 1 to 64, AB 70 to 117, BB 130 to 182.5. A block
// drawn from the wrong tile thus shows the wrong grey. The upper limit log(200) lies above
// log(183.5), so no bin is cut off.
Scene multiScene()
{
    Scene s;
    s.u.isSingleMode = 0;
    s.u.logMin = 0;
    s.u.logMax = std::log(200.0f);
    s.u.padB = 0.1f;
    s.aa = ramp(8, 8, 1, 1);
    s.ab = ramp(6, 8, 70, 1); // rows follow B, columns A
    s.bb = ramp(6, 6, 130, 1.5f);
    return s;
}

// Each overlay has values on both sides of the threshold 1.0: AA runs from −1 to 2.75, AB from 0
// to 2.2 and BB downwards from 2.5 to 0.1. The overlays are coarser than the tiles beneath them, 4
// × 4 over 8 × 8 for AA.
Scene overlayScene()
{
    Scene s = multiScene();
    s.u.oeOverlayThreshold = 1.0f;
    s.u.oeOverlayThresholdSoft = 0.8f;
    s.overlayAA = ramp(4, 4, -1, 0.25f);
    s.overlayAB = ramp(3, 4, 0, 0.2f);
    s.overlayBB = ramp(3, 3, 2.5f, -0.3f);
    return s;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a Scene inside a QVariant. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Scene)

class MultiRegionRendererTest : public QObject {
    Q_OBJECT

    QOpenGLContext m_context;
    QOffscreenSurface m_surface;

    // Every call gives a renderer with fresh state on the one shared context. The renderer goes on
    // using that context, so it must be destroyed before m_context; the tests keep it in a local
    // variable for that.
    std::unique_ptr<MultiRegionRenderer> makeRenderer()
    {
        m_context.makeCurrent(&m_surface);
        return std::make_unique<MultiRegionRenderer>(&m_context);
    }

    // Needs a current context. glGetError also clears the flag it returns, so a second call
    // reports just what has happened since the first.
    GLenum glError() { return m_context.functions()->glGetError(); }

    // One frame drawn into a framebuffer of that size, as the view's paint function would.
    QImage drawFrame(MultiRegionRenderer &r, QSize size)
    {
        // Renderer calls and other tests may have left no context current, and the framebuffer
        // below cannot be made without one.
        m_context.makeCurrent(&m_surface);
        QOpenGLFramebufferObject target(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        target.bind();
        r.draw(size);
        // toImage() turns the picture upright, so y = 0 is the top row, as in the view. It must
        // read the pixels before the framebuffer goes away at the end of this function.
        QImage image = target.toImage();
        target.release();
        return image;
    }

    // Alpha is masked out, so just red, green and blue have to match.
    static bool isPlain(const QImage &image, QRgb colour)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                    return false;
        // A null image has no rows, so the loops above find nothing wrong with it. This check
        // keeps a failed snapshot from passing as a plain one.
        return !image.isNull();
    }

private slots:
    // Qt Test runs this once before the other slots and runs none of them if it fails, so the
    // tests below can rely on the context.
    void initTestCase()
    {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        m_context.setFormat(format);
        QVERIFY2(m_context.create(), "no OpenGL context");
        // create() may succeed with another version or profile than the one asked for, so the
        // format actually obtained is checked. The pairs compare major version first, then minor.
        QVERIFY2(m_context.format().version() >= qMakePair(3, 3) &&
                     m_context.format().profile() == QSurfaceFormat::CoreProfile,
                 "no OpenGL 3.3 core context");
        // The surface takes the format the context really got, because makeCurrent needs the two
        // to be compatible.
        m_surface.setFormat(m_context.format());
        m_surface.create();
        QVERIFY(m_context.makeCurrent(&m_surface));
    }

    // Each row starts from a fresh scene and changes a few fields, so a failing row points at
    // those. The last O/E row is the exception: it builds on the one before.
    void pixelsMatchTheReference_data()
    {
        QTest::addColumn<Scene>("scene");

        QTest::newRow("single") << singleScene();
        Scene s = singleScene();
        s.u.reverseA = 1;
        s.u.invertColors = 1;
        QTest::newRow("single reversed, dark") << s;
        s = singleScene();
        s.u.zoomA = 0.7f;
        s.u.panOffsetA = 0.1f;
        s.u.chromStartColA = 0.2f;
        s.size = QSize(90, 70);
        QTest::newRow("single zoomed and panned, taller view") << s;
        s = singleScene();
        s.u.zoomA = 1.6f;
        s.u.panOffsetA = -0.05f;
        QTest::newRow("single zoomed out: pad beyond the tile") << s;
        s = singleScene();
        // Progress is past the half-way point and the old and new directions differ, so drawing
        // the wrong one of the two shows up in the pixels.
        s.u.flipProgressA = 0.75f;
        s.u.reverseA = 1;
        s.u.wasReverseA = 0;
        QTest::newRow("single flip three quarters through") << s;

        QTest::newRow("multi") << multiScene();
        s = multiScene();
        s.u.reverseA = 1;
        s.u.reverseB = 1;
        s.u.zoomB = 1.3f;
        s.u.panOffsetB = -0.05f;
        s.u.padA = 0.15f;
        s.u.padB = 0;
        QTest::newRow("multi reversed, zoomed, padded") << s;
        s = multiScene();
        s.u.flipProgressA = 0.25f;
        s.u.wasReverseA = 1;
        QTest::newRow("multi, A a quarter through its flip") << s;
        s = multiScene();
        s.u.flipProgressB = 0.5f;
        s.u.reverseB = 1;
        QTest::newRow("multi, B half-way through its flip") << s;

        QTest::newRow("overlay on") << overlayScene();
        s = overlayScene();
        // The thresholds stay as they were and just the tiles go, so the program still runs its
        // overlay step, here without overlay data of its own.
        s.overlayAA = s.overlayAB = s.overlayBB = Tile{};
        QTest::newRow("overlay off: the zero placeholder") << s;
        s = overlayScene();
        s.u.oeOverlayThresholdSoft = 0;
        s.u.invertColors = 1;
        QTest::newRow("overlay as a step, dark") << s;

        s = multiScene();
        s.u.isDifferential = 1;
        // The range is lopsided about zero, so the neutral colour does not fall in its middle. The
        // tiles reach past both ends (AA runs from −3 to 3.3), which also covers values outside
        // the range.
        s.u.logMin = -2;
        s.u.logMax = 1.5f;
        s.aa = ramp(8, 8, -3, 0.1f);
        s.ab = ramp(6, 8, 2, -0.09f);
        s.bb = ramp(6, 6, -0.5f, 0.07f);
        QTest::newRow("O/E diverging") << s;
        s.u.invertColors = 1;
        QTest::newRow("O/E diverging, dark") << s;
    }

    // The frame as drawn (flips included) and the snapshot (flips shown finished).
    void pixelsMatchTheReference()
    {
        QFETCH(Scene, scene);
        auto renderer = makeRenderer();
        apply(scene, *renderer);
        const CpuTextures textures = texturesOf(scene);

        compareWithReference(drawFrame(*renderer, scene.size), scene.u, textures);
        // A failed check inside compareWithReference returns from that function but not from this
        // one. Without this test the snapshot would be compared as well and blur which of the two
        // pictures was wrong.
        if (QTest::currentTestFailed())
            return;
        const QImage snapshot = renderer->snapshotImage(scene.size.width(), scene.size.height());
        QCOMPARE(snapshot.size(), scene.size);
        QCOMPARE(snapshot.format(), QImage::Format_RGBA8888_Premultiplied);
        compareWithReference(snapshot, withoutFlips(scene.u), textures);
        QCOMPARE(glError(), GLenum(GL_NO_ERROR));
    }

    // A snapshot may be taken in the middle of a flip. If it moved the progress or the frame time,
    // the flip on screen would jump, so both must come back as they were set.
    void snapshotLeavesTheFlipClockAlone()
    {
        auto renderer = makeRenderer();
        apply(singleScene(), *renderer);
        renderer->flipProgressA = 0.4f;
        renderer->lastFrameTime = 12.0;
        QVERIFY(!renderer->snapshotImage(32, 16).isNull());
        QCOMPARE(renderer->flipProgressA, 0.4f);
        QCOMPARE(renderer->lastFrameTime, std::optional<double>(12.0));
    }

    // The only value is 9, so the top of the range is log(1 + 9) = log(10). Zoom and pan are first
    // moved off their defaults to show that an accepted upload puts them back.
    void uploadSetsTheColourRange()
    {
        auto renderer = makeRenderer();
        renderer->isSingleMode = true;
        renderer->zoomA = 3;
        renderer->panOffsetB = 0.2f;
        const std::vector<float> nine{9};
        const std::vector<int> shape{1, 1};
        renderer->setTiles(nine, shape, {}, {}, {}, {});
        QVERIFY(renderer->texAA);
        QCOMPARE(renderer->globalLogMin, 0.0f);
        QCOMPARE(renderer->globalLogMax, std::log(10.0f));
        QCOMPARE(renderer->defaultLogMax, std::log(10.0f));
        QCOMPARE(renderer->userLogMin, 0.0f);
        QCOMPARE(renderer->userLogMax, std::log(10.0f));
        QCOMPARE(renderer->histogramBins.size(), size_t(64));
        // The single value is also the maximum, so it lands in the last of the 64 bins, and the
        // fullest bin has height 1.
        QCOMPARE(renderer->histogramBins.back(), 1.0f);
        QCOMPARE(renderer->zoomA, 1.0f);
        QCOMPARE(renderer->panOffsetB, 0.0f);

        // Balanced matrices: the fixed narrow range, user range at its default.
        renderer->useTightDefault = true;
        // The flag is read during an upload, so the same tile has to be sent again before the
        // range changes. The 9 in it no longer counts.
        renderer->setTiles(nine, shape, {}, {}, {}, {});
        QCOMPARE(renderer->globalLogMax, std::log(1.02f));
        QCOMPARE(renderer->userLogMax, std::log(1.01f));
        // O/E: −4 to 4.
        renderer->isDifferential = true;
        // useTightDefault is still on here, so this also shows that the differential range wins
        // over the narrow one.
        renderer->setTiles(nine, shape, {}, {}, {}, {});
        QCOMPARE(renderer->userLogMin, -4.0f);
        QCOMPARE(renderer->userLogMax, 4.0f);
    }

    void multiUploadCountsEveryTile()
    {
        auto renderer = makeRenderer();
        const Scene s = multiScene();
        renderer->setTiles(s.aa.values, s.aa.shape, s.ab.values, s.ab.shape, s.bb.values, s.bb.shape);
        QVERIFY(renderer->texAA && renderer->texAB && renderer->texBB);
        QCOMPARE(renderer->texAB->width(), 8); // columns
        QCOMPARE(renderer->texAB->height(), 6);
        // The largest value is BB's last: 130 + 35 · 1.5.
        QCOMPARE(renderer->globalLogMax, std::log(1.0f + 182.5f));
    }

    // Rows in single mode leave the AB shape empty, which is allowed there; the same empty shape
    // is an error with two regions. In those last two rows AA is valid, so AB alone must cause the
    // refusal.
    void invalidTilesChangeNothing_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<std::vector<int>>("aaShape");
        QTest::addColumn<int>("aaValues");
        QTest::addColumn<std::vector<int>>("abShape");
        QTest::newRow("one shape entry") << true << std::vector<int>{4} << 16 << std::vector<int>{};
        QTest::newRow("no rows") << true << std::vector<int>{0, 4} << 16 << std::vector<int>{};
        QTest::newRow("negative columns") << true << std::vector<int>{4, -4} << 16 << std::vector<int>{};
        QTest::newRow("fewer values than the shape") << true << std::vector<int>{4, 4} << 15 << std::vector<int>{};
        QTest::newRow("two regions, empty AB shape") << false << std::vector<int>{4, 4} << 16 << std::vector<int>{};
        QTest::newRow("two regions, AB values short") << false << std::vector<int>{4, 4} << 16
                                                      << std::vector<int>{5, 4};
    }

    void invalidTilesChangeNothing()
    {
        QFETCH(bool, single);
        QFETCH(std::vector<int>, aaShape);
        QFETCH(int, aaValues);
        QFETCH(std::vector<int>, abShape);

        auto renderer = makeRenderer();
        renderer->isSingleMode = single;
        const Tile good = ramp(4, 4, 1, 1);
        // A good upload comes first, so that there is a state to lose: values up to 16 give a
        // range up to log(17).
        renderer->setTiles(good.values, good.shape, good.values, good.shape, good.values, good.shape);
        const ContactTexture *before = renderer->texAA.get();
        QVERIFY(before);
        const float globalMax = renderer->globalLogMax;
        renderer->zoomA = 2;

        const std::vector<float> aa(size_t(aaValues), 100.0f);
        const std::vector<float> ab(16, 100.0f); // 16 < 5 × 4
        // Had this been accepted, the texture would be another one, the range would rise to
        // log(101) and the zoom would fall back from 2 to 1. The three checks below look at one of
        // these each.
        renderer->setTiles(aa, aaShape, ab, abShape, ab, std::vector<int>{4, 4});
        QCOMPARE(renderer->texAA.get(), before);
        QCOMPARE(renderer->globalLogMax, globalMax);
        QCOMPARE(renderer->zoomA, 2.0f);
    }

    // With a needed texture missing, a frame or snapshot is just the background: white, or black
    // with inverted colours. Such a frame does not count as completed.
    void withoutDataOnlyClears()
    {
        auto renderer = makeRenderer();
        int completed = 0;
        renderer->onFrameCompleted = [&completed] { ++completed; };
        const Scene s = multiScene();
        renderer->setTiles(s.aa.values, s.aa.shape, s.ab.values, s.ab.shape, s.bb.values, s.bb.shape);

        // Single mode drops AB and BB at its upload; back in two-region mode
        // without a new upload there is nothing to draw.
        renderer->isSingleMode = true;
        renderer->setTiles(s.aa.values, s.aa.shape, {}, {}, {}, {});
        QVERIFY(renderer->texAA);
        QVERIFY(!renderer->texAB && !renderer->texBB);
        renderer->isSingleMode = false;

        QVERIFY(isPlain(drawFrame(*renderer, QSize(40, 20)), qRgb(255, 255, 255)));
        renderer->invertColors = true;
        QVERIFY(isPlain(drawFrame(*renderer, QSize(40, 20)), qRgb(0, 0, 0)));
        QVERIFY(isPlain(renderer->snapshotImage(40, 20), qRgb(0, 0, 0)));
        renderer->invertColors = false;
        QVERIFY(isPlain(renderer->snapshotImage(40, 20), qRgb(255, 255, 255)));
        // Completion callbacks arrive through the event loop. Without running it, the count would
        // be 0 even if the frames had queued one.
        QCoreApplication::processEvents();
        QCOMPARE(completed, 0); // clear-only frames report nothing

        // No tiles at all after construction: the same.
        auto fresh = makeRenderer();
        fresh->isSingleMode = true;
        QVERIFY(isPlain(drawFrame(*fresh, QSize(40, 20)), qRgb(255, 255, 255)));
    }

    void frameCompletionIsQueued()
    {
        auto renderer = makeRenderer();
        apply(singleScene(), *renderer);
        QStringList calls;
        renderer->onFrameCompleted = [&calls] { calls << "first"; };
        drawFrame(*renderer, QSize(32, 16));
        // The callback as it was when the frame was drawn, from the event loop.
        renderer->onFrameCompleted = [&calls] { calls << "second"; };
        // draw() has returned and the callback has not run yet. Had it been looked up on delivery
        // instead of at drawing, the list would later read "second".
        QVERIFY(calls.isEmpty());
        QTRY_COMPARE(calls, QStringList{"first"});
    }

    // Times are passed in, so the steps are exact and do not depend on the speed of the machine. A
    // progress of 0 means that no flip is running, which is why flips start at 0.001.
    void flipClock()
    {
        auto renderer = makeRenderer();
        // The first frame of a flip only starts the clock.
        renderer->flipProgressA = 0.001f;
        renderer->advanceFlipClock(5.0);
        QCOMPARE(renderer->flipProgressA, 0.001f);
        QCOMPARE(renderer->lastFrameTime, std::optional<double>(5.0));
        // A whole flip takes 0.3 s, so 0.15 s adds 0.5: 0.001 + 0.5 = 0.501.
        renderer->advanceFlipClock(5.15);
        QVERIFY(std::abs(renderer->flipProgressA - 0.501f) < 1e-5f);
        QCOMPARE(renderer->flipProgressB, 0.0f); // not flipping, not started

        // 0.9 and 0.05 s more: min(0.9 + 0.1667, 1) = 1, so over in this frame.
        renderer->flipProgressA = 0.9f;
        renderer->flipProgressB = 0.2f;
        renderer->lastFrameTime = 10.0;
        renderer->advanceFlipClock(10.05);
        // The finished flip goes back to 0 and does not stay at 1, while B moves on by itself from
        // 0.2 to about 0.367. The clock therefore keeps running.
        QCOMPARE(renderer->flipProgressA, 0.0f);
        QVERIFY(std::abs(renderer->flipProgressB - (0.2f + 0.05f / 0.3f)) < 1e-5f);
        // Another 0.45 s is one and a half flips, so B is over too.
        renderer->advanceFlipClock(10.5);
        QCOMPARE(renderer->flipProgressB, 0.0f);
        // Nothing flips: the clock stops, so an idle spell cannot finish the
        // next flip before it is seen.
        QVERIFY(!renderer->lastFrameTime);
        renderer->flipProgressB = 0.001f;
        // Had the time 10.5 been kept, this frame would add 489.5 s and end the flip at once.
        renderer->advanceFlipClock(500.0);
        QCOMPARE(renderer->flipProgressB, 0.001f);
    }

    void drawAdvancesTheFlip()
    {
        auto renderer = makeRenderer();
        apply(singleScene(), *renderer);
        renderer->flipProgressA = 0.001f;
        drawFrame(*renderer, QSize(16, 8)); // starts the clock at the media time
        QVERIFY(renderer->lastFrameTime);
        QCOMPARE(renderer->flipProgressA, 0.001f);
        // As if the first frame had been 0.15 s ago: half the flip.
        *renderer->lastFrameTime -= 0.15;
        drawFrame(*renderer, QSize(16, 8));
        // The least possible value is 0.001 + 0.15 / 0.3 = 0.501. Real time between the two frames
        // comes on top, and the upper bound leaves about 0.09 s for it.
        QVERIFY2(renderer->flipProgressA > 0.5f && renderer->flipProgressA < 0.8f,
                 qPrintable(QString::number(renderer->flipProgressA)));
    }

    void textures()
    {
        auto renderer = makeRenderer();
        const std::vector<float> six(6, 1.0f);
        // Three columns by two rows need exactly the six values given.
        QVERIFY(renderer->makeTexture(six, 3, 2));
        QVERIFY(!renderer->makeTexture(six, 4, 2)); // fewer values than the size
        QVERIFY(!renderer->makeTexture(six, 0, 2));
        QVERIFY(!renderer->makeTexture(six, 3, -1));
        QVERIFY(!renderer->makeTexture({}, 1, 1));
        // The refused sizes must be caught before they reach OpenGL, or an error flag would be
        // left behind.
        QCOMPARE(glError(), GLenum(GL_NO_ERROR));
    }

    // Beyond GL_MAX_TEXTURE_SIZE the tile is thinned to fit: no GL error, and the
    // picture matches the full tile within a bin.
    void oversizedTile()
    {
        GLint maxSize = 0;
        m_context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        QVERIFY(maxSize > 0);
        Scene s = singleScene();
        // The limit comes from the driver, so the width is set just beyond it, whatever it is.
        const int columns = maxSize + 7;
        s.aa = Tile{std::vector<float>(size_t(columns) * 2), {2, columns}};
        // Along a row the values climb by about 60 over the whole width, so neighbouring bins
        // hardly differ and dropping a few leaves the picture as it was. The second row lies 3
        // higher, which keeps the rows apart. All values stay below 64 and so within the scene's
        // range.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < columns; ++c)
                s.aa.values[size_t(r) * size_t(columns) + size_t(c)] = 1 + 60.0f * float(c) / float(columns) + 3.0f * float(r);

        auto renderer = makeRenderer();
        apply(s, *renderer);
        QVERIFY(renderer->texAA);
        QCOMPARE(renderer->texAA->width(), int(maxSize));
        QCOMPARE(renderer->texAA->height(), 2);
        QCOMPARE(glError(), GLenum(GL_NO_ERROR));
        // The reference reads the full tile, not the thinned one.
        compareWithReference(drawFrame(*renderer, s.size), s.u, texturesOf(s));
        QCOMPARE(glError(), GLenum(GL_NO_ERROR));
    }

    void snapshotSizes()
    {
        auto renderer = makeRenderer();
        apply(singleScene(), *renderer);
        QVERIFY(renderer->snapshotImage(0, 10).isNull());
        QVERIFY(renderer->snapshotImage(10, -1).isNull());
        GLint maxSize = 0;
        m_context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        // One side over the limit is enough for a refusal, even with a width of 1.
        QVERIFY(renderer->snapshotImage(1, maxSize + 1).isNull());
        QCOMPARE(glError(), GLenum(GL_NO_ERROR));
    }

    // Called outside the paint function, the renderer makes its context current
    // itself and gives the caller's state back.
    void worksWithoutACurrentContext()
    {
        auto renderer = makeRenderer();
        const Scene s = singleScene();
        m_context.doneCurrent();
        // Covers both ways of uploading, setTiles and makeTexture, with no context current. The
        // caller's state was "none", so afterwards there must again be none.
        apply(s, *renderer);
        QVERIFY(renderer->texAA);
        QVERIFY(!QOpenGLContext::currentContext());
        const QImage snapshot = renderer->snapshotImage(s.size.width(), s.size.height());
        QVERIFY(!QOpenGLContext::currentContext());
        compareWithReference(snapshot, s.u, texturesOf(s));

        // draw() belongs to the paint function: without its context it skips the frame.
        renderer->flipProgressA = 0.3f;
        renderer->lastFrameTime = 1.0;
        renderer->draw(QSize(16, 8));
        // A skipped frame must not touch the flip either: with lastFrameTime at 1.0, running the
        // clock would have changed 0.3.
        QCOMPARE(renderer->flipProgressA, 0.3f);
        renderer.reset(); // frees its GL objects without a current context
        QVERIFY(!QOpenGLContext::currentContext());
        m_context.makeCurrent(&m_surface);
    }

    void errors_data()
    {
        QTest::addColumn<RendererError::Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("shader") << RendererError::Kind::shaderCompilationFailed
                                << "Shader compilation failed: 0:1: syntax error";
        QTest::newRow("pipeline") << RendererError::Kind::pipelineCreationFailed
                                  << "Pipeline state creation failed: Could not allocate uniforms buffer.";
        QTest::newRow("device") << RendererError::Kind::noDefaultDevice << "No OpenGL 3.3 capable GPU found.";
    }

    // Builds the error through the factory for its kind. The first two put a fixed opening before
    // the message they are given, the third has a fixed text. what() must carry the same words as
    // description().
    void errors()
    {
        QFETCH(RendererError::Kind, kind);
        QFETCH(QString, description);
        const RendererError error = kind == RendererError::Kind::shaderCompilationFailed
                                        ? RendererError::shaderCompilationFailed("0:1: syntax error")
                                    : kind == RendererError::Kind::pipelineCreationFailed
                                        ? RendererError::pipelineCreationFailed("Could not allocate uniforms buffer.")
                                        : RendererError::noDefaultDevice();
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.description(), description);
        QCOMPARE(QString::fromStdString(error.what()), description);
    }

    void noContextNoRenderer()
    {
        try {
            MultiRegionRenderer renderer(nullptr);
            // Reached when the constructor does not throw. QFAIL records the failure and returns
            // without throwing, so the handler below cannot swallow it.
            QFAIL("a renderer without a context");
        } catch (const RendererError &error) {
            QCOMPARE(error.kind(), RendererError::Kind::noDefaultDevice);
        }
    }

    // Tiles of unaligned regions from the demo service, which answers with
    // every bin a window touches: the hottest bin of the AB block (the t(9;22)
    // junction, chr22:23–24 Mb × chr9:130–131 Mb at 1 Mb) is drawn over
    // exactly those base pairs of the regions shown.
    void hotspotIsDrawnOnItsBasePairs()
    {
        // Declared first so that they are destroyed last. On leaving, the guard stops the backend
        // before the settings are taken down, and the view model and renderer, declared later, are
        // gone before that.
        std::unique_ptr<backend::Server> server;
        std::unique_ptr<CloudClient> client;
        startTileBackend(server, client);
        backend::installGenomeRoutes(*server);
        // The settings member is built before the constructor body registers it and destroyed
        // after the destructor body has cleared the instance, so the shared pointer does not
        // outlive its object. Memory storage keeps the test away from stored settings.
        struct Scope {
            Scope() { core::Settings::setInstance(&settings); }
            ~Scope() { core::Settings::setInstance(nullptr); }
            core::Settings settings{std::make_unique<core::MemoryStorage>()};
        } scope;
        const auto stop = qScopeGuard([&] { stopTileBackend(server, client); });
        scope.settings.setValue("perfOverscanFraction", 0.0);

        // Neither region starts or ends on a multiple of 1 Mb, so the loaded windows are wider
        // than the regions: A touches the bins from 22 to 25 Mb, B those from 129 to 132 Mb. The
        // hot bin lies wholly inside both regions, so all its edges can be measured.
        const RegionSpec a{"chr22", 22'990'000, 24'010'000, false}, b{"chr9", 129'800'000, 131'800'000, false};
        MultiRegionViewModel vm("/data/demo.mcool", {1'000'000, 2'500'000},
                                ChromSizes{{"chr9", 138'394'717}, {"chr22", 50'818'468}}, QStringList{"chr9", "chr22"},
                                QString(), std::nullopt, std::nullopt);
        vm.setNormalization("weight"); // no coverage bias to move the hotspot
        vm.setViewMode(ViewMode::multi);
        vm.setRegionA(a);
        vm.setRegionB(b);
        vm.setCurrentResolution(1'000'000);
        vm.fetchTiles(0);
        // The tiles arrive through the event loop, which this macro runs while it waits. The
        // loaded regions and tiles are read without a check below, so nothing may move ahead of
        // this line.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading() && vm.tileAB(), 20000);
        const RegionSpec la = *vm.loadedRegionA(), lb = *vm.loadedRegionB();

        // Placed as the view places it: pads keep both regions at one scale,
        // zoom and pan tie each region to its loaded window.
        auto renderer = makeRenderer();
        renderer->isSingleMode = 0;
        renderer->setTiles(vm.tileAA()->floats, vm.tileAA()->shape, vm.tileAB()->floats, vm.tileAB()->shape,
                           vm.tileBB()->floats, vm.tileBB()->shape);
        const Pads pads = computePads(a, b, la, lb);
        const auto placement = placementOf(a, b, la, lb, 138'394'717);
        QVERIFY(placement);
        renderer->padA = float(pads.padA);
        renderer->padB = float(pads.padB);
        renderer->zoomA = float(placement->zoomA);
        renderer->zoomB = float(placement->zoomB);
        renderer->panOffsetA = float(placement->panOffsetA);
        renderer->panOffsetB = float(placement->panOffsetB);
        const double spanA = double(a.endBp - a.startBp), spanB = double(b.endBp - b.startBp);
        const double padA = pads.padA, padB = pads.padB;
        float hottest = 0;
        // Values that are not finite are left out, since an infinite one would become the maximum
        // and spoil the colour range.
        for (float v : vm.tileAB()->floats)
            if (std::isfinite(v))
                hottest = std::max(hottest, v);
        renderer->userLogMin = 0;
        renderer->userLogMax = std::log1p(hottest); // only the hottest bin is black

        const QSize size(400, 200);
        const QImage image = drawFrame(*renderer, size);
        // The limits start the wrong way round, so the first pixel found replaces them all. If no
        // pixel qualifies they stay at ±1e18 and the checks at the end fail; that size still fits
        // a qint64 for the message.
        double minA = 1e18, maxA = -1e18, minB = 1e18, maxB = -1e18;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Half a pixel is added to test the pixel's centre, the point for which the GPU
                // works out its colour.
                const auto p = matrixPointAt(QPointF(x + 0.5, y + 0.5), QSizeF(size));
                // Keeps the pixels of the AB block, where rows from padA to 0.5 belong to A and
                // columns from 0.5 belong to B, and of those just the black ones. Without the
                // block limits, dark bins of AA or BB would widen the result.
                if (!p || !isInsideTriangle(*p) || p->rowN < padA || p->rowN >= 0.5 || p->colN < 0.5 ||
                    difference(image.pixel(x, y), qRgb(0, 0, 0)) > tolerance)
                    continue;
                // Runs the placement backwards: rowN = padA gives A's start, 22.99 Mb, and rowN =
                // 0.5 its end, 24.01 Mb. For B, colN = 0.5 gives 129.8 Mb and colN = 1 − padB
                // gives 131.8 Mb.
                const double bpA = double(a.startBp) + (p->rowN - padA) / (0.5 - padA) * spanA;
                const double bpB = double(b.startBp) + (p->colN - 0.5) / (0.5 - padB) * spanB;
                minA = std::min(minA, bpA), maxA = std::max(maxA, bpA);
                minB = std::min(minB, bpB), maxB = std::max(maxB, bpB);
            }
        // Three pixels: about 30 kb on either axis.
        const double slack = 30'000;
        const QString drawn = QStringLiteral("drawn over %1–%2 × %3–%4")
                                  .arg(qint64(minA)).arg(qint64(maxA)).arg(qint64(minB)).arg(qint64(maxB));
        // Both edges are checked on each axis, so a bin drawn at the right place but at the wrong
        // scale fails as well.
        QVERIFY2(std::abs(minA - 23'000'000) < slack && std::abs(maxA - 24'000'000) < slack, qPrintable(drawn));
        QVERIFY2(std::abs(minB - 130'000'000) < slack && std::abs(maxB - 131'000'000) < slack, qPrintable(drawn));
    }
};

// The .moc file below must be included because the Q_OBJECT class is declared in a .cpp file; Qt
// Test finds the test slots through the code in it.
KESTRINE_TEST(MultiRegionRendererTest)
#include "MultiRegionRendererTest.moc"
