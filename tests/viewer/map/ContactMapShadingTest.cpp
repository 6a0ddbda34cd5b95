// The colour maps, overlay and tile coordinates of the fragment function, in
// its processor form (the pixels the program draws are checked against it).

#include "TestMain.h"

#include "viewer/map/ContactMapShading.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace contactmap;

// Checks the map's shading functions one stage at a time and then together. The table tests cover
// the two colour maps, the overlay blend and the step from a normalised row and column to a tile
// and a position in it, or to no tile at all. The texture reads are tested on a 2 by 2 tile, and
// the last test runs all stages through referenceFragment. Colours and coordinates are compared
// within a small tolerance, as they come from float arithmetic. The uniform builders set only what
// a test needs and rely on neutral defaults for the rest.
Q_DECLARE_METATYPE(contactmap::Rgb)
Q_DECLARE_METATYPE(std::optional<contactmap::TileCoordinate>)
Q_DECLARE_METATYPE(MultiRegionUniforms)

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
// The grey of the dark background. The dark maps start from it where the light ones start from
// white.
constexpr float b = DARK_BG;

// A NaN component makes its comparison false, so a NaN that leaks into a result fails the test.
bool near(Rgb a, Rgb e)
{
    return std::abs(a.r - e.r) < 1e-5f && std::abs(a.g - e.g) < 1e-5f && std::abs(a.b - e.b) < 1e-5f;
}

// Returned as a QByteArray because it converts to the const char pointer that QVERIFY2 takes as
// its message.
QByteArray text(Rgb c)
{
    return QByteArray::number(c.r) + ", " + QByteArray::number(c.g) + ", " + QByteArray::number(c.b);
}

// Pan, zoom, flip and range keep their defaults. The first coordinate row shows these to be
// neutral: column 0.6 and row 0.2 come back unchanged.
MultiRegionUniforms single()
{
    MultiRegionUniforms u;
    u.isSingleMode = 1;
    return u;
}

// Leaves isSingleMode at its default, which means multi mode. The pads are fractions of the whole
// axis, not of one region: with padA 0.1, A fills 0.1 to 0.5.
MultiRegionUniforms multi(float padA = 0, float padB = 0)
{
    MultiRegionUniforms u;
    u.padA = padA;
    u.padB = padB;
    return u;
}

// Returns an optional because a row's value must have exactly the column's type, and pad rows hold
// an empty one.
std::optional<TileCoordinate> at(MapBlock block, float u, float v)
{
    return TileCoordinate{block, u, v};
}

} // namespace

class ContactMapShadingTest : public QObject {
    Q_OBJECT

private slots:
    void sequentialMap_data()
    {
        QTest::addColumn<float>("v");
        QTest::addColumn<float>("logMin");
        QTest::addColumn<float>("logMax");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<float>("grey");
        // The position in the range is (ln(1 + v) - logMin) / (logMax - logMin). This value gives
        // 1 / 2, so the light map shows 1 - 0.5 and the dark one goes half-way from b to 1.
        const float e1 = float(M_E) - 1; // ln(1 + v) = 1
        QTest::newRow("half-way, light") << e1 << 0.0f << 2.0f << false << 0.5f;
        QTest::newRow("half-way, dark") << e1 << 0.0f << 2.0f << true << b + 0.5f * (1 - b);
        QTest::newRow("no contact, light") << 0.0f << 0.0f << 2.0f << false << 1.0f;
        QTest::newRow("no contact, dark") << 0.0f << 0.0f << 2.0f << true << b;
        QTest::newRow("peak, light") << 1000.0f << 0.0f << 2.0f << false << 0.0f;
        QTest::newRow("peak, dark") << 1000.0f << 0.0f << 2.0f << true << 1.0f;
        QTest::newRow("below the range") << e1 << 1.5f << 2.0f << false << 1.0f;
        // The value becomes 0, whose logarithm is 0. In the range -3 to 1 that is 3 / 4 of the
        // way, so the light grey is 0.25.
        QTest::newRow("negative counts as 0") << -5.0f << -3.0f << 1.0f << false << 0.25f;
        QTest::newRow("NaN counts as 0") << notANumber << -3.0f << 1.0f << false << 0.25f;
        QTest::newRow("infinity is the peak") << infinity << 0.0f << 2.0f << false << 0.0f;
        // A range without width would divide by zero. It shows the background even for a large
        // value.
        QTest::newRow("empty range: no contact everywhere") << 1000.0f << 2.0f << 2.0f << false << 1.0f;
        QTest::newRow("inverted range: no contact everywhere") << 1000.0f << 3.0f << 1.0f << true << b;
    }

    void sequentialMap()
    {
        QFETCH(float, v);
        QFETCH(float, logMin);
        QFETCH(float, logMax);
        QFETCH(bool, dark);
        QFETCH(float, grey);
        const Rgb c = sequentialColor(v, logMin, logMax, dark);
        QVERIFY2(near(c, {grey, grey, grey}), text(c));
    }

    void divergingMap_data()
    {
        QTest::addColumn<float>("v");
        QTest::addColumn<float>("logMin");
        QTest::addColumn<float>("logMax");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Rgb>("expected");
        QTest::newRow("neutral, light") << 0.0f << -4.0f << 4.0f << false << Rgb{1, 1, 1};
        QTest::newRow("neutral, dark") << 0.0f << -4.0f << 4.0f << true << Rgb{b, b, b};
        // Each side is scaled by its own end, and no logarithm is taken here. 1 of 2 is half red,
        // while -1 of -4 in the next row is only a quarter blue.
        QTest::newRow("half red, light") << 1.0f << -4.0f << 2.0f << false << Rgb{1, 0.5f, 0.5f};
        QTest::newRow("quarter blue, light") << -1.0f << -4.0f << 2.0f << false << Rgb{0.75f, 0.75f, 1};
        // In the dark map the leading channel rises from b towards 1 while the other two fall from
        // b towards 0.
        QTest::newRow("half red, dark") << 1.0f << -4.0f << 2.0f << true
                                        << Rgb{b + 0.5f * (1 - b), b * 0.5f, b * 0.5f};
        QTest::newRow("quarter blue, dark") << -1.0f << -4.0f << 2.0f << true
                                            << Rgb{b * 0.75f, b * 0.75f, b + 0.25f * (1 - b)};
        QTest::newRow("saturated red, dark") << 9.0f << -4.0f << 2.0f << true << Rgb{1, 0, 0};
        QTest::newRow("saturated blue, light") << -9.0f << -4.0f << 2.0f << false << Rgb{0, 0, 1};
        QTest::newRow("upper end floored at 0.01") << 0.01f << -4.0f << 0.001f << false << Rgb{1, 0, 0};
        QTest::newRow("lower end floored at -0.01") << -0.01f << -0.001f << 4.0f << false << Rgb{0, 0, 1};
        QTest::newRow("NaN is neutral") << notANumber << -4.0f << 4.0f << false << Rgb{1, 1, 1};
    }

    void divergingMap()
    {
        QFETCH(float, v);
        QFETCH(float, logMin);
        QFETCH(float, logMax);
        QFETCH(bool, dark);
        QFETCH(Rgb, expected);
        const Rgb c = divergingColor(v, logMin, logMax, dark);
        QVERIFY2(near(c, expected), text(c));
    }

    void overlay_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<float>("soft");
        QTest::addColumn<Rgb>("expected");
        const Rgb base{0.2f, 0.4f, 0.6f};
        const Rgb halfway{(base.r + OVERLAY_RED.r) / 2, (base.g + OVERLAY_RED.g) / 2, (base.b + OVERLAY_RED.b) / 2};
        QTest::newRow("step: just below") << 1.99f << 2.0f << 0.0f << base;
        // With no ramp the comparison is strict: a value equal to the threshold leaves the base
        // colour alone.
        QTest::newRow("step: at the threshold") << 2.0f << 2.0f << 0.0f << base;
        QTest::newRow("step: just above") << 2.0001f << 2.0f << 0.0f << OVERLAY_RED;
        QTest::newRow("step: far above") << 7.0f << 2.0f << 0.0f << OVERLAY_RED;
        // The third number is the width of the ramp above the threshold. 2.5 is half-way from 2 to
        // 3, so the colours mix equally.
        QTest::newRow("ramp: middle") << 2.5f << 2.0f << 1.0f << halfway;
        QTest::newRow("ramp: top") << 3.0f << 2.0f << 1.0f << OVERLAY_RED;
        QTest::newRow("placeholder under a positive threshold") << 0.0f << 3.5f << 0.5f << base;
        // Reading NaN as 0 would give full red here, since 0 is above the ramp's end at -0.5. The
        // row shows that NaN is skipped instead.
        QTest::newRow("NaN adds nothing") << notANumber << -1.0f << 0.5f << base;
    }

    void overlay()
    {
        QFETCH(float, value);
        QFETCH(float, threshold);
        QFETCH(float, soft);
        QFETCH(Rgb, expected);
        // The base colour must be the same as the one the expected values were built from in the
        // data function.
        const Rgb c = withOverlay({0.2f, 0.4f, 0.6f}, value, threshold, soft);
        QVERIFY2(near(c, expected), text(c));
    }

    void tileCoordinates_data()
    {
        QTest::addColumn<MultiRegionUniforms>("u");
        QTest::addColumn<float>("rowN");
        QTest::addColumn<float>("colN");
        QTest::addColumn<std::optional<TileCoordinate>>("expected");
        const std::optional<TileCoordinate> pad;

        QTest::newRow("single") << single() << 0.2f << 0.6f << at(MapBlock::aa, 0.6f, 0.2f);
        // Each row takes a copy of u, so changing or resetting it afterwards does not affect rows
        // already added. Some rows build on the settings of the one before.
        MultiRegionUniforms u = single();
        u.reverseA = 1;
        QTest::newRow("single reversed") << u << 0.2f << 0.6f << at(MapBlock::aa, 0.4f, 0.8f);
        u = single();
        u.zoomA = 2;
        // Zoom scales about the middle: row 0.2 becomes (0.2 - 0.5) * 2 + 0.5 = -0.1, outside the
        // tile. A larger value thus shows more than the tile holds.
        QTest::newRow("single zoomed out beyond the tile") << u << 0.2f << 0.6f << pad;
        u.panOffsetA = 0.15f;
        // The pan is added after the zoom: the column becomes 0.7 + 0.15 = 0.85 and the row -0.1 +
        // 0.15 = 0.05, both inside again.
        QTest::newRow("single zoomed and panned") << u << 0.2f << 0.6f << at(MapBlock::aa, 0.85f, 0.05f);
        u = single();
        // A quarter of the flip is a turn of 45°, so distances from the middle are divided by its
        // cosine, the root of 0.5. Column 0.6 becomes about 0.641 and, mirrored, 0.359.
        u.flipProgressA = 0.25f;
        u.wasReverseA = 1;
        // Only the column is foreshortened; the old (reversed) face is shown.
        QTest::newRow("single flipping")
            << u << 0.2f << 0.6f << at(MapBlock::aa, 1 - float(0.1 / std::sqrt(0.5) + 0.5), 0.8f);
        u.flipProgressA = 0.5f;
        // Half-way through, the face is seen edge-on. The cosine is 0, so there is no position to
        // read.
        QTest::newRow("single half-way") << u << 0.2f << 0.6f << pad;

        QTest::newRow("AA in the blank band") << multi(0.1f) << 0.02f << 0.05f << pad;
        u = multi(0.1f);
        u.zoomA = 0.5f;
        u.panOffsetA = 0.1f;
        // Loaded tiles reaching into the pad do not fill it: the pad lies
        // beyond region A, and the tracks, axes and readout leave it empty.
        QTest::newRow("AA band covered by zoom and pan") << u << 0.02f << 0.05f << pad;
        // The pad comes off first: (0.15 - 0.1) / 0.4 = 0.125. Zoom and pan then give (0.125 -
        // 0.5) * 0.5 + 0.5 + 0.1 = 0.4125.
        QTest::newRow("AA beside the band, zoomed and panned") << u << 0.12f << 0.15f << at(MapBlock::aa, 0.4125f, 0.375f);
        u = multi();
        u.flipProgressA = 0.25f;
        // The flip of A folds AA's rows, not its columns.
        QTest::newRow("AA flipping") << u << 0.1f << 0.3f
                                     << at(MapBlock::aa, 0.6f, float(-0.3 / std::sqrt(0.5) + 0.5));
        u = multi();
        u.flipProgressB = 0.5f;
        QTest::newRow("AA ignores B's flip") << u << 0.1f << 0.3f << at(MapBlock::aa, 0.6f, 0.2f);
        // A's half gives 0.25 / 0.5 = 0.5. B runs from 0.5 to 0.9 with its pad at the far end, so
        // 0.7 is (0.7 - 0.5) / 0.4 = 0.5.
        QTest::newRow("AB at the diamond's centre") << multi(0, 0.1f) << 0.25f << 0.7f << at(MapBlock::ab, 0.5f, 0.5f);
        u = multi(0, 0.1f);
        u.reverseA = 1;
        // Columns follow A (from rowN), rows follow B (from colN).
        QTest::newRow("AB, A reversed") << u << 0.1f << 0.7f << at(MapBlock::ab, 0.8f, 0.5f);
        u = multi();
        u.reverseB = 1;
        u.zoomB = 0.5f;
        // Column 0.9 lies at 0.8 of B. Zoom draws it in to 0.65 and the reversal mirrors that to
        // 0.35. A's coordinate, 0.2, is untouched by B's settings.
        QTest::newRow("AB, B reversed and zoomed") << u << 0.1f << 0.9f << at(MapBlock::ab, 0.2f, 0.35f);
        u = multi();
        u.flipProgressB = 0.5f;
        // B's flip acts on AB's rows, so AB vanishes half-way through, unlike AA above.
        QTest::newRow("AB half-way through B's flip") << u << 0.1f << 0.9f << pad;
        QTest::newRow("BB") << multi() << 0.6f << 0.9f << at(MapBlock::bb, 0.8f, 0.2f);
        u = multi();
        u.reverseB = 1;
        QTest::newRow("BB reversed") << u << 0.6f << 0.9f << at(MapBlock::bb, 0.2f, 0.8f);
        // With a pad of 0.2, B ends at 0.8. The column at 0.85 is beyond it although the row is
        // inside.
        QTest::newRow("BB in B's blank band") << multi(0, 0.2f) << 0.6f << 0.85f << pad;
    }

    void tileCoordinates()
    {
        QFETCH(MultiRegionUniforms, u);
        QFETCH(float, rowN);
        QFETCH(float, colN);
        QFETCH(std::optional<TileCoordinate>, expected);
        const auto actual = tileCoordinate(u, rowN, colN);
        // Whether there is a coordinate is compared first, so the optionals are read only when
        // both hold one.
        QCOMPARE(bool(actual), bool(expected));
        if (!expected)
            return;
        QCOMPARE(actual->block, expected->block);
        QVERIFY2(std::abs(actual->texU - expected->texU) < 1e-5f, qPrintable(QString::number(actual->texU)));
        QVERIFY2(std::abs(actual->texV - expected->texV) < 1e-5f, qPrintable(QString::number(actual->texV)));
    }

    void sampling()
    {
        const float values[] = {1, 2, 3, 4}; // 2 x 2, row-major
        const CpuTexture t{values, 2, 2};
        // A bin spans half of the unit range and has its centre at 0.25 or 0.75.
        QCOMPARE(t.nearest(0.25f, 0.25f), 1.0f);
        QCOMPARE(t.nearest(0.75f, 0.25f), 2.0f); // x is the column
        QCOMPARE(t.nearest(0.25f, 0.75f), 3.0f); // y is the row
        QCOMPARE(t.nearest(1.0f, 1.0f), 4.0f);   // the last bin for 1
        QCOMPARE(t.linear(0.5f, 0.5f), 2.5f);
        // x is midway between the two bin centres and y is on the first row's centre, so the
        // result is the mean of 1 and 2.
        QCOMPARE(t.linear(0.5f, 0.25f), 1.5f);
        QCOMPARE(t.linear(0.0f, 0.0f), 1.0f); // clamped to the edge
        QCOMPARE(CpuTexture{}.nearest(0.5f, 0.5f), 0.0f);
        QCOMPARE(CpuTexture{}.linear(0.5f, 0.5f), 0.0f);
    }

    void fragments()
    {
        // Only the first bin has a value. The others would come out white in the light map, so
        // grey proves that the right bin was read.
        const float tile[] = {std::exp(1.0f) - 1, 0, 0, 0}; // 2 x 2
        CpuTextures textures;
        textures.tiles[0] = {tile, 2, 2};
        MultiRegionUniforms u = single();
        // logMin stays at its default of 0, which puts the first bin's logarithm of 1 half-way up
        // the range.
        u.logMax = 2;
        // Top corners lie outside the triangle; dark background there.
        u.invertColors = 1;
        QVERIFY(near(referenceFragment(u, textures, 0.01f, 0.01f), {b, b, b}));
        u.invertColors = 0;
        QVERIFY(near(referenceFragment(u, textures, 0.99f, 0.01f), {1, 1, 1}));
        // Near the bottom left the diagonal's first bin: ln(1 + v) = 1 of 2.
        QVERIFY(near(referenceFragment(u, textures, 0.1f, 0.99f), {0.5f, 0.5f, 0.5f}));
        // A missing overlay reads 0: below the default threshold, no red.
        u.oeOverlayThreshold = 3.5f;
        QVERIFY(near(referenceFragment(u, textures, 0.1f, 0.99f), {0.5f, 0.5f, 0.5f}));
        // A zoomed-out tile leaves pad colour where it does not reach.
        u.zoomA = 3;
        // The point's row and column are near 0.1, and about the middle a zoom of 3 sends them to
        // roughly -0.7. That is outside the tile, so the light background shows.
        QVERIFY(near(referenceFragment(u, textures, 0.1f, 0.99f), {1, 1, 1}));
    }
};

// As in the other test source, the moc code for the Q_OBJECT class has to be included after its
// definition.
KESTRINE_TEST(ContactMapShadingTest)
#include "ContactMapShadingTest.moc"
