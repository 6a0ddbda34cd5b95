/*
 * Tests how MultiRegionViewModel turns contact tiles into linkage profiles and then into arrays
 * ready to draw. view() builds a model with known regions and apply() hands it tiles, from which
 * it computes an average profile per region and, if a point of interest (POI) is set, a POI
 * profile. For raw data the POI profile is divided by the average; for O/E data it is the tile's
 * own column or row. The last tests set profiles directly and check preparedLinkage(), which
 * clamps, optionally takes logarithms, smooths and caches.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

using Floats = std::vector<float>;
using Set = MultiRegionViewModel::TileSet;

// The number of values is not checked against the shape; the data for unusable tiles relies on
// that.
ContactTile tile(int rows, int cols, Floats values)
{
    return ContactTile{std::move(values), {rows, cols}};
}

// rows × cols with element (r, c) = 10·c + r: a column's values name it.
ContactTile columnCoded(int rows, int cols)
{
    // Filled row by row, so 3 × 3 gives 0, 10, 20, 1, 11, 21, 2, 12, 22. Keep to ten rows at most:
    // element (10, 0) would equal element (0, 1).
    Floats v;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            v.push_back(float(10 * c + r));
    return tile(rows, cols, v);
}

Set single(ContactTile aa) { return Set{std::move(aa), std::nullopt, std::nullopt, true}; }
// AB is optional here so that a test can leave it out of a multi set.
Set multi(ContactTile aa, std::optional<ContactTile> ab, ContactTile bb)
{
    return Set{std::move(aa), std::move(ab), std::move(bb), false};
}

// The three tiles of the hand-computed multi example, n = 3 and m = 2.
Set handMulti()
{
    // AB has one row for each bin of B and one column for each bin of A, hence 2 × 3. Its rows are
    // {1, 0, 2} and {3, 1, 0}.
    return multi(tile(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), tile(2, 3, {1, 0, 2, 3, 1, 0}), tile(2, 2, {2, 1, 1, 4}));
}

const float qnan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

} // namespace

// Lets both types serve as columns of test data in addColumn() and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Floats)
Q_DECLARE_METATYPE(MultiRegionViewModel::TileSet)

class LinkageProfilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

    // A view whose regions equal the loaded windows: A chr1 0–3,000 (reversed
    // when asked), B chr2 0–2,000.
    std::unique_ptr<MultiRegionViewModel> view(ViewMode mode, bool oeData, bool reversedA = false)
    {
        auto vm = makeViewModel();
        // At the 1,000 bp that apply() passes, these windows make three bins of A and two of B,
        // the sizes of handMulti().
        const RegionSpec a = region("chr1", 0, 3'000, reversedA);
        if (mode == ViewMode::multi)
            showMulti(*vm, a, region("chr2", 0, 2'000));
        else
            vm->setRegionA(a);
        vm->setOeMode(oeData); // the loaded mode follows it when tiles are applied
        return vm;
    }

    void apply(MultiRegionViewModel &vm, Set set)
    {
        // The current regions are passed as the loaded windows, so a POI fraction of the region is
        // the same fraction of the tile: 0.5 of three bins is 1.5, bin 1.
        vm.applyTiles(std::move(set), vm.regionA(), vm.regionB(), 1'000, false);
    }

private slots:
    // Qt Test calls init() before and cleanup() after each test function and data row, so every
    // one gets a new ScopedSettings.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    // --- Average linkage ---

    void singleProfileIsTheColumnMean()
    {
        auto vm = view(ViewMode::single, false);
        // Column 2 sums to 8.
        apply(*vm, single(tile(4, 4, {1, 0, 2, 0, 0, 1, 2, 0, 0, 0, 2, 1, 3, 0, 2, 0})));
        // Column 0 is {1, 0, 0, 3}, mean 1, whereas row 0 is {1, 0, 2, 0}, mean 0.75. The tile is
        // not symmetric, so averaging rows by mistake would fail.
        QCOMPARE(vm->linkageA(), (Floats{1, 0.25f, 2, 0.25f}));
        QVERIFY(vm->linkageB().empty());
    }

    void multiProfilesAreMeansOverBothRegions()
    {
        auto vm = view(ViewMode::multi, false);
        // For bin 0 of A, AA gives 1 + 4 + 7 and AB gives 1 + 3, so 16 over the 3 + 2 bins of both
        // regions.
        apply(*vm, handMulti());
        // A: (column of AA + column of AB) / 5; B: (row of AB + column of BB) / 5.
        QCOMPARE(vm->linkageA(), (Floats{16 / 5.0f, 16 / 5.0f, 20 / 5.0f}));
        // For bin 1 of B, row 1 of AB gives 3 + 1 + 0 and column 1 of BB gives 1 + 4, so 9 over 5.
        QCOMPARE(vm->linkageB(), (Floats{6 / 5.0f, 9 / 5.0f}));
    }

    // Tiles large enough that their sums are shared out among threads, with
    // sides that fill no stretch evenly: every sum still adds its cells in
    // index order, masked cells as 0.
    void largeProfilesAddInIndexOrder()
    {
        const int n = 1'101, m = 703;
        // The expected sums are computed below from these same tiles, so they hold whatever
        // numbers the generator yields; the fixed seed makes runs repeatable.
        std::mt19937 random(5);
        std::exponential_distribution<float> noise(0.3f);
        auto make = [&](int rows, int cols) {
            Floats v(size_t(rows) * size_t(cols));
            // Index 0 is a multiple of both numbers and becomes NaN, the first case tested. The
            // values differ widely in size, so adding them in another order is likely to round
            // differently.
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = i % 997 == 0 ? qnan : i % 991 == 0 ? infinity : noise(random) * 1e3f;
            return tile(rows, cols, std::move(v));
        };
        const ContactTile aa = make(n, n), ab = make(m, n), bb = make(m, m);
        // Values are stored row by row, so the column count, shape[1], is the stride. NaN and
        // infinity read as 0, as the model is expected to treat them.
        auto at = [](const ContactTile &t, int r, int c) {
            const float v = t.floats[size_t(r) * size_t(t.shape[1]) + size_t(c)];
            return std::isfinite(v) ? v : 0.0f;
        };
        Floats a = Floats(size_t(n)), b = Floats(size_t(m));
        for (int i = 0; i < n; ++i) {
            // The two tiles are summed apart and joined once at the end. Running one sum through
            // both would round differently, and the vectors are compared with ==, so even the last
            // bit counts.
            float column = 0, abColumn = 0;
            for (int r = 0; r < n; ++r)
                column += at(aa, r, i);
            for (int r = 0; r < m; ++r)
                abColumn += at(ab, r, i);
            a[size_t(i)] = (column + abColumn) / float(n + m);
        }
        for (int j = 0; j < m; ++j) {
            // B's bins are the rows of AB but the columns of BB, so this sum runs along a row
            // first and then down a column.
            float row = 0, bbColumn = 0;
            for (int c = 0; c < n; ++c)
                row += at(ab, j, c);
            for (int r = 0; r < m; ++r)
                bbColumn += at(bb, r, j);
            b[size_t(j)] = (row + bbColumn) / float(n + m);
        }
        auto vm = view(ViewMode::multi, false);
        apply(*vm, multi(aa, ab, bb));
        QCOMPARE(vm->linkageA(), a);
        QCOMPARE(vm->linkageB(), b);

        // This local name hides the helper single(), which is why the Set below is spelled out.
        Floats single = Floats(size_t(n));
        for (int i = 0; i < n; ++i) {
            float column = 0;
            for (int r = 0; r < n; ++r)
                column += at(aa, r, i);
            single[size_t(i)] = column / float(n);
        }
        auto one = view(ViewMode::single, false);
        apply(*one, Set{aa, std::nullopt, std::nullopt, true});
        QCOMPARE(one->linkageA(), single);
    }

    void unusableTilesGiveEmptyProfiles_data()
    {
        QTest::addColumn<Set>("set");
        // Valid sizes are three bins for A and two for B, so AB should be 2 × 3. One unusable tile
        // empties the profiles of both regions, even when AA is sound.
        const ContactTile aa = tile(3, 3, Floats(9, 1)), bb = tile(2, 2, Floats(4, 1));
        // Six values would also fill a 2 × 3 tile, so only the shape gives this one away.
        QTest::newRow("AB transposed") << multi(aa, tile(3, 2, Floats(6, 1)), bb);
        QTest::newRow("AB absent") << multi(aa, std::nullopt, bb);
        QTest::newRow("AB short of values") << multi(aa, tile(2, 3, Floats(5, 1)), bb);
        QTest::newRow("AA one-dimensional") << multi(ContactTile{Floats(9, 1), {9}}, tile(2, 3, Floats(6, 1)), bb);
        // These shapes agree with each other and with their values; B simply has no bins.
        QTest::newRow("BB without columns") << multi(aa, tile(0, 3, {}), tile(0, 0, {}));
        QTest::newRow("single, too many values") << single(tile(3, 3, Floats(10, 1)));
        QTest::newRow("single, no columns") << single(tile(3, 0, {}));
    }
    void unusableTilesGiveEmptyProfiles()
    {
        QFETCH(Set, set);
        auto vm = view(set.isSingle ? ViewMode::single : ViewMode::multi, false);
        // Without a POI the POI profiles would be empty for any tiles, and the last two checks
        // would prove nothing.
        vm->setPoiRegionAFrac(0.5);
        apply(*vm, set);
        QVERIFY(vm->linkageA().empty());
        QVERIFY(vm->linkageB().empty());
        QVERIFY(vm->poiLinkageA().empty());
        QVERIFY(vm->poiLinkageB().empty());
    }

    // Balanced maps mask bins of low coverage: NaN in their whole row and
    // column. Such cells add nothing; the divisors still count every bin.
    void maskedBinsAddNothing_data()
    {
        QTest::addColumn<Set>("set");
        QTest::addColumn<std::optional<double>>("poiA"); // fraction along region A
        QTest::addColumn<Floats>("linkageA");
        QTest::addColumn<Floats>("linkageB");
        QTest::addColumn<Floats>("poiLinkageA"); // O/E data: the raw profile
        QTest::addColumn<Floats>("poiLinkageB");
        const float n = qnan;

        // Bin 1 masked: (4/3, 0, 2); the POI reads column 0 with its masked cell as 0.
        QTest::newRow("single, one masked bin")
            << single(tile(3, 3, {1, n, 2, n, n, n, 3, n, 4})) << std::optional(0.1)
            << Floats{4 / 3.0f, 0, 2} << Floats{} << Floats{1, 0, 3} << Floats{};
        // A POI on a masked bin gives a profile of zeros with full length, not an empty one; empty
        // means that there is no POI or no usable tile.
        QTest::newRow("single, POI on the masked bin")
            << single(tile(3, 3, {1, n, 2, n, n, n, 3, n, 4})) << std::optional(0.5)
            << Floats{4 / 3.0f, 0, 2} << Floats{} << Floats{0, 0, 0} << Floats{};
        // A's bin 2 and B's bin 0 masked: a masked column and a masked row in AB.
        const Set masked = multi(tile(3, 3, {1, 2, n, 2, 3, n, n, n, n}), tile(2, 3, {n, n, n, 1, 2, n}),
                                 tile(2, 2, {n, n, n, 5}));
        // Bin 0 of A: 1 + 2 from AA and 1 from AB, 4 over 5. Bin 1 of B: 1 + 2 from AB and 5 from
        // BB, 8 over 5. The POI at 0.1 is in bin 0 and reads {1, 2, 0} from AA and {0, 1} from AB.
        QTest::newRow("multi, a masked bin in each region")
            << masked << std::optional(0.1) << Floats{4 / 5.0f, 7 / 5.0f, 0} << Floats{0, 8 / 5.0f}
            << Floats{1, 2, 0} << Floats{0, 1};
        QTest::newRow("multi, POI on the masked bin of A")
            << masked << std::optional(0.9) << Floats{4 / 5.0f, 7 / 5.0f, 0} << Floats{0, 8 / 5.0f}
            << Floats{0, 0, 0} << Floats{0, 0};
        QTest::newRow("infinite cells count as 0 too")
            << single(tile(2, 2, {infinity, 2, 2, -infinity})) << std::optional<double>()
            << Floats{1, 1} << Floats{} << Floats{} << Floats{};

        // Nine B bins, B's bin 4 masked: every A bin (3 + 8) / 12, B's bin 4 0.
        Floats ab(9 * 3, 1), bb(9 * 9, 1);
        // Masks row 4 of AB; with three columns to a row it starts at index 12.
        for (int k = 0; k < 3; ++k)
            ab[size_t(4 * 3 + k)] = n;
        // Masks both row 4 and column 4 of BB, as a masked bin of one region does in that region's
        // own map.
        for (int k = 0; k < 9; ++k)
            bb[size_t(4 * 9 + k)] = bb[size_t(k * 9 + 4)] = n;
        // Each other bin of B gets 3 from its row of AB and 8 from its column of BB, 11 over the 3
        // + 9 bins, with the masked bin still counted in the divisor.
        Floats expectedB(9, 11 / 12.0f);
        expectedB[4] = 0;
        QTest::newRow("multi, a masked row among nine")
            << multi(tile(3, 3, Floats(9, 1)), tile(9, 3, ab), tile(9, 9, bb)) << std::optional<double>()
            << Floats(3, 11 / 12.0f) << expectedB << Floats{} << Floats{};
    }
    void maskedBinsAddNothing()
    {
        QFETCH(Set, set);
        QFETCH(std::optional<double>, poiA);
        // O/E data, so the POI profiles are the tile's own values, not ratios to the average.
        auto vm = view(set.isSingle ? ViewMode::single : ViewMode::multi, true);
        // Set before the tiles arrive, so applying them has to compute the POI profile as well as
        // the averages.
        vm->setPoiRegionAFrac(poiA);
        apply(*vm, set);
        QTEST(vm->linkageA(), "linkageA");
        QTEST(vm->linkageB(), "linkageB");
        QTEST(vm->poiLinkageA(), "poiLinkageA");
        QTEST(vm->poiLinkageB(), "poiLinkageB");
    }

    // Raw data: the masked bin's POI ratio is 0, its average being 0.
    void maskedBinRawPoiRatio()
    {
        // At bin 1 the column and the average are both 0, where a plain division would give NaN.
        auto vm = view(ViewMode::single, false);
        vm->setPoiRegionAFrac(0.1);
        apply(*vm, single(tile(3, 3, {1, qnan, 2, qnan, qnan, qnan, 3, qnan, 4})));
        // Column 0 {1, 0, 3} over (4/3, 0, 2).
        QCOMPARE(vm->poiLinkageA(), (Floats{0.75f, 0, 1.5f}));
    }

    // --- Point of interest ---

    void poiBinFollowsTheRegion_data()
    {
        QTest::addColumn<double>("frac");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<RegionSpec>("loaded"); // region A is chr1 0–3,000
        QTest::addColumn<float>("column");      // the column the profile reads

        const RegionSpec same = region("chr1", 0, 3'000);
        QTest::newRow("start") << 0.0 << false << same << 0.0f;
        // Position 3,000 is 3 bins into the window, one past the last index, so it is held at 2.
        QTest::newRow("end clamps to the last bin") << 1.0 << false << same << 2.0f;
        QTest::newRow("middle") << 0.5 << false << same << 1.0f;
        // In a reversed region the fraction runs from the end: 0.0 is position 3,000, which again
        // clamps to column 2.
        QTest::newRow("reversed start") << 0.0 << true << same << 2.0f;
        QTest::newRow("reversed end") << 1.0 << true << same << 0.0f;
        // Position 1,500 is 4,500 into a window of 9,000, half of three columns: 1.5, column 1.
        // The window is shared out over the tile's columns; dividing by the 1,000 bp bin size
        // would give 4 and clamp to 2.
        QTest::newRow("inside a wider window") << 0.5 << false << region("chr1", -3'000, 6'000) << 1.0f;
        // Position 0 lies 1,500 before the window, so the negative result is held at column 0.
        QTest::newRow("before the window") << 0.0 << false << region("chr1", 1'500, 4'500) << 0.0f;
        // Position 2,700 lies past this window, yet column 0 is expected, not the last: a window
        // without length has no fractions to divide by.
        QTest::newRow("window under 1 bp") << 0.9 << false << region("chr1", 100, 100) << 0.0f;
        // The product is far beyond the range of an integer, so the clamp has to come before the
        // conversion.
        QTest::newRow("far outside") << 1e300 << false << same << 2.0f;
    }
    void poiBinFollowsTheRegion()
    {
        QFETCH(double, frac);
        QFETCH(bool, reversed);
        QFETCH(RegionSpec, loaded);
        QFETCH(float, column);
        auto vm = view(ViewMode::single, true, reversed);
        // Calls applyTiles() directly because apply() would pass region A itself as the loaded
        // window. The POI is set afterwards, so the setter has to recompute from the tiles already
        // held.
        vm->applyTiles(single(columnCoded(3, 3)), loaded, loaded, 1'000, false);
        vm->setPoiRegionAFrac(frac);
        // O/E data: the raw column, rows 0, 1 and 2.
        QCOMPARE(vm->poiLinkageA(), (Floats{10 * column, 10 * column + 1, 10 * column + 2}));
        QVERIFY(vm->poiLinkageB().empty());
    }

    void nonFiniteFractionPlacesNoPoi_data()
    {
        QTest::addColumn<double>("frac");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void nonFiniteFractionPlacesNoPoi()
    {
        QFETCH(double, frac);
        auto vm = view(ViewMode::single, true);
        apply(*vm, single(columnCoded(3, 3)));
        // A valid POI first, so that the empty profile below shows that the old one was cleared.
        // Infinity is refused, unlike 1e300, which is finite and clamps to the last bin.
        vm->setPoiRegionAFrac(0.5);
        QVERIFY(!vm->poiLinkageA().empty());
        vm->setPoiRegionAFrac(frac);
        QVERIFY(vm->poiLinkageA().empty());
    }

    void multiPoiProfiles_data()
    {
        QTest::addColumn<std::optional<double>>("fracA");
        QTest::addColumn<std::optional<double>>("fracB");
        QTest::addColumn<Floats>("poiA");
        QTest::addColumn<Floats>("poiB");
        // AA, AB, BB of handMulti(); bins: A at 0.5 → 1, B at 0.75 → 1.
        QTest::newRow("POI in A: column of AA, column of AB") << std::optional(0.5) << std::optional<double>()
                                                               << Floats{2, 5, 8} << Floats{0, 1};
        // 0.75 of B's two bins is 1.5, bin 1. B's bins are rows in AB, so A's part is read along
        // row 1, {3, 1, 0}, and B's part down column 1 of BB, {1, 4}.
        QTest::newRow("POI in B: row of AB, column of BB") << std::optional<double>() << std::optional(0.75)
                                                            << Floats{3, 1, 0} << Floats{1, 4};
        QTest::newRow("both: A wins") << std::optional(0.5) << std::optional(0.75) << Floats{2, 5, 8} << Floats{0, 1};
        QTest::newRow("none") << std::optional<double>() << std::optional<double>() << Floats{} << Floats{};
    }
    void multiPoiProfiles()
    {
        QFETCH(std::optional<double>, fracA);
        QFETCH(std::optional<double>, fracB);
        QFETCH(Floats, poiA);
        QFETCH(Floats, poiB);
        auto vm = view(ViewMode::multi, true);
        vm->setPoiRegionAFrac(fracA);
        vm->setPoiRegionBFrac(fracB);
        apply(*vm, handMulti());
        QCOMPARE(vm->poiLinkageA(), poiA);
        QCOMPARE(vm->poiLinkageB(), poiB);
    }

    // Raw data: the POI profile is divided by the average profile.
    void rawPoiProfileIsARatioToTheAverage()
    {
        auto vm = view(ViewMode::multi, false);
        vm->setPoiRegionAFrac(0.5);
        apply(*vm, handMulti());
        // Column 1 of AA {2, 5, 8} over linkageA {3.2, 3.2, 4}; column 1 of AB
        // {0, 1} over linkageB {1.2, 1.8}.
        QCOMPARE(vm->poiLinkageA(), (Floats{2 / 3.2f, 5 / 3.2f, 8 / 4.0f}));
        QCOMPARE(vm->poiLinkageB(), (Floats{0 / 1.2f, 1 / 1.8f}));
    }

    void frozenProfilesSurviveAFailedRecomputation()
    {
        auto vm = view(ViewMode::single, true);
        vm->setPoiRegionAFrac(0.0);
        apply(*vm, single(columnCoded(3, 3)));
        const Floats shown = vm->poiLinkageA();
        QVERIFY(!shown.empty());

        // While frozen, neither a missing nor a new fraction may replace the profile shown, column
        // 0 with {0, 1, 2}.
        vm->setPoiLinkageFrozen(true);
        vm->setPoiRegionAFrac(std::nullopt); // no recomputation while frozen
        vm->setPoiRegionAFrac(0.9);
        QCOMPARE(vm->poiLinkageA(), shown);
        vm->setPoiLinkageFrozen(false);
        // The same call that changed nothing while frozen now empties the profile.
        vm->setPoiRegionAFrac(std::nullopt);
        QVERIFY(vm->poiLinkageA().empty());
        QVERIFY(vm->poiLinkageB().empty());

        // New tiles unfreeze and recompute.
        vm->setPoiLinkageFrozen(true);
        // The profile stays as it is, but the fraction is kept: once the new tiles unfreeze it,
        // 0.9 of three bins is 2.7, so column 2 is read.
        vm->setPoiRegionAFrac(0.9);
        apply(*vm, single(columnCoded(3, 3)));
        QVERIFY(!vm->poiLinkageFrozen());
        QCOMPARE(vm->poiLinkageA(), (Floats{20, 21, 22}));
    }

    void draggingDefersThePoiProfile()
    {
        auto vm = view(ViewMode::single, true);
        apply(*vm, single(columnCoded(3, 3)));
        vm->setIsDragging(true);
        // Created after the tiles are applied, so it counts only signals caused by moving the POI
        // during the drag.
        QSignalSpy poi(vm.get(), &MultiRegionViewModel::poiLinkageAChanged);
        vm->setPoiRegionAFrac(0.5);
        QCOMPARE(poi.count(), 0);
        vm->setIsDragging(false);
        // The fraction set during the drag was kept, so after this call the profile is column 1.
        vm->prepareLinkage();
        QCOMPARE(vm->poiLinkageA(), (Floats{10, 11, 12}));
    }

    // --- Arithmetic ---

    void divideByExpected_data()
    {
        QTest::addColumn<Floats>("observed");
        QTest::addColumn<Floats>("expected");
        QTest::addColumn<Floats>("result");
        // The largest expected value is 10, so the floor is 0.1. 5 / 10 is 0.5, 0.05 lies under
        // the floor and gives 0, and 1 / 0.2 is 5.
        QTest::newRow("floor is 1% of the largest") << Floats{5, 1, 1} << Floats{10, 0.05f, 0.2f} << Floats{0.5f, 0, 5};
        // With no positive value there is no floor to derive, and the observed values come back
        // unchanged, as they do for an expected array of another length.
        QTest::newRow("nothing positive") << Floats{5, 1} << Floats{0, -3} << Floats{5, 1};
        QTest::newRow("other length") << Floats{5, 1} << Floats{1} << Floats{5, 1};
        QTest::newRow("empty expected") << Floats{5} << Floats{} << Floats{5};
        QTest::newRow("NaN and negative count as 0") << Floats{4, 4, 4} << Floats{qnan, -2, 2} << Floats{0, 0, 2};
    }
    void divideByExpected()
    {
        QFETCH(Floats, observed);
        QFETCH(Floats, expected);
        QTEST(MultiRegionViewModel::divideByExpected(observed, expected), "result");
    }

    void smoothTriangular_data()
    {
        QTest::addColumn<Floats>("values");
        QTest::addColumn<int>("halfWidth");
        QTest::addColumn<Floats>("result");
        // The weights are 1, 2, 1. The middle is 2 · 3 / 4 = 1.5; at the ends one neighbour is
        // missing, so the divisor is 3 and the result 1.
        QTest::newRow("half-width 1") << Floats{0, 3, 0} << 1 << Floats{1, 1.5f, 1};
        QTest::newRow("half-width 0") << Floats{0, 3, 0} << 0 << Floats{0, 3, 0};
        QTest::newRow("negative") << Floats{0, 3, 0} << -2 << Floats{0, 3, 0};
        QTest::newRow("one value") << Floats{7} << 5 << Floats{7};
        // Weights 3, 2, 1 from the centre, only the in-range ones.
        QTest::newRow("wider than the data") << Floats{6, 0} << 2 << Floats{18 / 5.0f, 12 / 5.0f};
    }
    void smoothTriangular()
    {
        QFETCH(Floats, values);
        QFETCH(int, halfWidth);
        QTEST(MultiRegionViewModel::smoothTriangular(values, halfWidth), "result");
    }

    void transforms_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("clampOE");
        QTest::addColumn<float>("signedLog1pOE");
        QTest::addColumn<float>("clampNonNegative");
        QTest::addColumn<float>("log1pTransform");
        // O/E values are limited to -2 to 2 before the logarithm; raw values have a lower limit of
        // 0 but no upper one, so 7 stays 7.
        QTest::newRow("7") << 7.0f << 2.0f << std::log1p(2.0f) << 7.0f << std::log1p(7.0f);
        QTest::newRow("-5") << -5.0f << -2.0f << -std::log1p(2.0f) << 0.0f << 0.0f;
        QTest::newRow("-1") << -1.0f << -1.0f << -std::log1p(1.0f) << 0.0f << 0.0f;
        QTest::newRow("0.5") << 0.5f << 0.5f << std::log1p(0.5f) << 0.5f << std::log1p(0.5f);
        // NaN becomes the upper limit 2 on the O/E side but 0 on the raw side, so it never reaches
        // the output.
        QTest::newRow("NaN") << qnan << 2.0f << std::log1p(2.0f) << 0.0f << 0.0f;
        QTest::newRow("-infinity") << -infinity << -2.0f << -std::log1p(2.0f) << 0.0f << 0.0f;
    }
    void transforms()
    {
        QFETCH(float, x);
        QTEST(MultiRegionViewModel::clampOE(x), "clampOE");
        QTEST(MultiRegionViewModel::signedLog1pOE(x), "signedLog1pOE");
        QTEST(MultiRegionViewModel::clampNonNegative(x), "clampNonNegative");
        QTEST(MultiRegionViewModel::log1pTransform(x), "log1pTransform");
    }

    // --- Prepared arrays ---

    void preparedArraysSmoothAboutTwoKilobases_data()
    {
        QTest::addColumn<qint64>("resolution");
        QTest::addColumn<int>("halfWidth");
        QTest::newRow("1 kb") << 1'000LL << 2;
        QTest::newRow("2 kb") << 2'000LL << 1;
        // 2,000 / 5,000 is below 1, so bins this wide are not smoothed at all.
        QTest::newRow("5 kb") << 5'000LL << 0;
        QTest::newRow("1 bp") << 1LL << 2'000;
        // A resolution of 0 gives the same width as 1 bp, so it must not be used as a divisor as
        // it stands.
        QTest::newRow("0") << 0LL << 2'000;
    }
    void preparedArraysSmoothAboutTwoKilobases()
    {
        QFETCH(qint64, resolution);
        QFETCH(int, halfWidth);
        auto vm = view(ViewMode::single, false);
        vm->setCurrentResolution(resolution);
        vm->setLinkageA({0, 0, 9, 0, 0, 0, 0, -4});
        vm->setPoiLinkageA({0, 3, 0});

        const auto &raw = vm->preparedLinkage(false, true);
        // The -4 becomes 0 before smoothing. Smoothed first, it would pull down its neighbours, so
        // the order of the two steps matters.
        const Floats clamped{0, 0, 9, 0, 0, 0, 0, 0};
        QCOMPARE(raw.linkageA, MultiRegionViewModel::smoothTriangular(clamped, halfWidth));
        // Raw POI profiles are always on a log scale.
        const Floats logged{0, std::log1p(3.0f), 0};
        QCOMPARE(raw.poiLinkageA, MultiRegionViewModel::smoothTriangular(logged, halfWidth));
        QVERIFY(raw.linkageB.empty());
    }

    void preparedArraysFollowModeScaleAndInputs()
    {
        // The model holds O/E data, but the first argument of preparedLinkage() decides how values
        // are clamped: true gives the O/E limits, false the raw ones. The second chooses between
        // linear and logarithmic.
        auto vm = view(ViewMode::single, true);
        vm->setCurrentResolution(5'000); // no smoothing
        vm->setLinkageA({3, -3});
        QCOMPARE(vm->preparedLinkage(true, true).linkageA, (Floats{2, -2}));
        QCOMPARE(vm->preparedLinkage(true, false).linkageA, (Floats{std::log1p(2.0f), -std::log1p(2.0f)}));
        QCOMPARE(vm->preparedLinkage(false, true).linkageA, (Floats{3, 0}));
        QCOMPARE(vm->preparedLinkage(false, false).linkageA, (Floats{std::log1p(3.0f), 0}));
        QCOMPARE(vm->preparedLinkage(false, false).linkageA, (Floats{std::log1p(3.0f), 0})); // from the cache

        vm->setPoiLinkageA({1}); // a change of input misses the cache
        QCOMPARE(vm->preparedLinkage(false, false).poiLinkageA, (Floats{std::log1p(1.0f)}));
        vm->setLinkageA({1, 1});
        QCOMPARE(vm->preparedLinkage(false, false).linkageA, (Floats{std::log1p(1.0f), std::log1p(1.0f)}));
        vm->setLinkageA({0, 6, 0});
        // The result is ignored; the call fills the cache at 5,000 bp, so that a stale entry would
        // show up after the resolution changes.
        vm->preparedLinkage(false, true);
        vm->setCurrentResolution(1'000); // so does a new bin size
        // 2,000 / 1,000 gives half-width 2 and weights 3, 2, 1 from the centre. The ends are 2 · 6
        // over 3 + 2 + 1, the middle 3 · 6 over 2 + 3 + 2.
        QCOMPARE(vm->preparedLinkage(false, true).linkageA, (Floats{12 / 6.0f, 18 / 7.0f, 12 / 6.0f}));
    }
};

KESTRINE_TEST(LinkageProfilesTest)
#include "tst_LinkageProfiles.moc"
