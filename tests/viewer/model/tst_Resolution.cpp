/*
 * Checks which bin size the view model picks for a given span and pixel width, and how it widens a
 * visible window before loading. The rules depend on the kind of source and on stored settings, so
 * a row first writes a setting if it has one, then builds a model with makeLong and calls a single
 * method. A settings object is created before each test run and destroyed after it. Some tests
 * keep one model alive while settings or regions change, to show that the answer follows them.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include "dataservice/TileClient.h"

#include <QTest>

#include <cmath>

namespace {

const QString localSrc = QStringLiteral("/data/sample.mcool");
const QString remoteSrc = QStringLiteral("https://bucket.example/sample.mcool");

// A source whose chromosomes are long enough for the span examples.
std::unique_ptr<MultiRegionViewModel> makeLong(const QString &src, std::vector<qint64> resolutions = standardResolutions)
{
    // The size of chr2 does not fit a signed 32-bit integer, so positions must stay 64-bit
    // throughout. chr9 is left out so that rows can use it as a chromosome without a known end.
    return std::make_unique<MultiRegionViewModel>(src, std::move(resolutions),
                                                  ChromSizes{{"chr1", 50'000'000}, {"chr2", 3'000'000'000}},
                                                  QStringList{"chr1"}, QString(), std::nullopt, std::nullopt);
}

} // namespace

class ResolutionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

    // An invalid QVariant leaves the key unwritten, which is how a row asks for the default.
    // QVariant(0.0) is valid and does get stored, so "absent" and "zero" are separate cases. It
    // may only be called between init and cleanup, while m_settings is not null.
    void set(const char *key, const QVariant &value)
    {
        if (value.isValid())
            m_settings->settings.setValue(QString::fromLatin1(key), value);
    }

private slots:
    // Qt calls init and cleanup around every data row, not just once per test function.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    // Local sources take the finest bin that is at least bp per pixel times the scale, 0.5 by
    // default: 10,000 × 0.5 = 5,000. Remote sources choose among three candidates found for the
    // factors 2, 4 and 8, with 4 as the default. If no bin is coarse enough, or the width is
    // unusable, the coarsest bin is the answer.
    void chooseResolution_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QVariant>("scale"); // stored under the source kind's key; invalid: absent
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("width");
        QTest::addColumn<qint64>("expected");

        const QVariant absent;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // 10,000 bp per pixel; candidates 25,000, 50,000 and 100,000.
        QTest::newRow("zero width, local") << localSrc << absent << 1e7 << 0.0 << 2'500'000LL;
        QTest::newRow("zero width, remote") << remoteSrc << absent << 1e7 << 0.0 << 2'500'000LL;
        // NaN must be caught as well as 0 and negative widths, since dividing by it would make
        // every later comparison false.
        QTest::newRow("NaN width") << remoteSrc << absent << 1e7 << nan << 2'500'000LL;
        QTest::newRow("negative width") << localSrc << absent << 1e7 << -5.0 << 2'500'000LL;
        QTest::newRow("local, equality counts") << localSrc << absent << 1e7 << 1000.0 << 5'000LL;
        QTest::newRow("local, 0 counts as the default") << localSrc << QVariant(0.0) << 1e7 << 1000.0 << 5'000LL;
        QTest::newRow("local, negative counts as the default") << localSrc << QVariant(-1.0) << 1e7 << 1000.0
                                                               << 5'000LL;
        QTest::newRow("local, scale 1") << localSrc << QVariant(1.0) << 1e7 << 1000.0 << 10'000LL;
        // 3e9 / 100 × 0.5 asks for bins of 15,000,000 bp, more than the coarsest bin of 2,500,000.
        QTest::newRow("local, beyond every bin") << localSrc << absent << 3e9 << 100.0 << 2'500'000LL;
        QTest::newRow("remote, absent means 4") << remoteSrc << absent << 1e7 << 1000.0 << 50'000LL;
        QTest::newRow("remote, 0 means 4") << remoteSrc << QVariant(0.0) << 1e7 << 1000.0 << 50'000LL;
        QTest::newRow("remote, negative means 4") << remoteSrc << QVariant(-3.0) << 1e7 << 1000.0 << 50'000LL;
        QTest::newRow("remote, scale 2") << remoteSrc << QVariant(2.0) << 1e7 << 1000.0 << 25'000LL;
        // Scales between two candidates fall to the lower one in these rows: 2.5 gives the same
        // bin as 2, and 6 the same as 4.
        QTest::newRow("remote, scale 2.5") << remoteSrc << QVariant(2.5) << 1e7 << 1000.0 << 25'000LL;
        QTest::newRow("remote, scale 6") << remoteSrc << QVariant(6.0) << 1e7 << 1000.0 << 50'000LL;
        QTest::newRow("remote, scale 8") << remoteSrc << QVariant(8.0) << 1e7 << 1000.0 << 100'000LL;
        QTest::newRow("remote, beyond every bin") << remoteSrc << QVariant(8.0) << 3e9 << 100.0 << 2'500'000LL;
        QTest::newRow("s3 is remote") << QStringLiteral("s3://bucket/sample.mcool") << absent << 1e7 << 1000.0
                                      << 50'000LL;
        QTest::newRow("loopback http is remote") << QStringLiteral("http://127.0.0.1:56232/f/abc") << absent << 1e7
                                                 << 1000.0 << 50'000LL;
        // The scheme is matched with regard to case, so this source gets the local rule and its
        // 5,000 bp bins.
        QTest::newRow("S3 in capitals is local") << QStringLiteral("S3://bucket/sample.mcool") << absent << 1e7
                                                 << 1000.0 << 5'000LL;
    }

    // The setting is stored under the key that belongs to the source kind, decided by
    // TileClient::isRemoteSource.
    void chooseResolution()
    {
        QFETCH(QString, src);
        QFETCH(QVariant, scale);
        QFETCH(double, span);
        QFETCH(double, width);
        QFETCH(qint64, expected);
        set(TileClient::isRemoteSource(src) ? "perfRemoteResScale" : "perfLocalResScale", scale);
        auto vm = makeLong(src);
        QCOMPARE(vm->chooseResolution(span, width), expected);
    }

    // With no span given, the method uses that of the current view. Two regions of 400,000 bp
    // double it to 8,000 bp per pixel; half of that is 4,000, which is not a bin size, so the next
    // coarser one, 5,000, is taken.
    void chooseResolutionUsesTheViewSpan()
    {
        auto vm = makeLong(localSrc);
        vm->setRegionA(region("chr1", 0, 400'000));
        QCOMPARE(vm->chooseResolution(std::nullopt, 100), 2'000); // 4,000 bp per pixel × 0.5
        showMulti(*vm, region("chr1", 0, 400'000), region("chr1", 600'000, 1'000'000));
        QCOMPARE(vm->chooseResolution(std::nullopt, 100), 5'000); // both spans: 4,000 needed
    }

    // The same model must give new answers after a setting changes, so neither value may be cached
    // at construction. The first call of each pair runs with its key absent and pins the defaults:
    // scale 4 and fraction 0.5.
    void settingsAreReadAtEachCall()
    {
        auto vm = makeLong(remoteSrc);
        QCOMPARE(vm->chooseResolution(1e7, 1000), 50'000);
        set("perfRemoteResScale", 8);
        QCOMPARE(vm->chooseResolution(1e7, 1000), 100'000);
        QCOMPARE(vm->overscanFraction(), 0.5);
        set("perfOverscanFraction", 0.25);
        QCOMPARE(vm->overscanFraction(), 0.25);
    }

    // At this zoom the factors ask for 200, 400 and 800 bp, which the 1,000 bp bin would satisfy
    // in each case. The different results come from each candidate having to be coarser than the
    // one before it.
    void remoteCandidatesClimb_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("expected");
        // 100 bp per pixel over bins 1,000 and 1,000,000: the candidates are
        // 1,000, then 1,000,000 (pushed past the first), then 1,000 (nothing
        // follows 1,000,000).
        QTest::newRow("scale 2") << 2.0 << 1'000LL;
        QTest::newRow("scale 4") << 4.0 << 1'000'000LL;
        QTest::newRow("scale 8") << 8.0 << 1'000LL;
    }

    void remoteCandidatesClimb()
    {
        QFETCH(double, scale);
        QFETCH(qint64, expected);
        auto vm = makeLong(remoteSrc, {1'000, 1'000'000});
        // The width comes before the span here, the reverse of chooseResolution: 10,000 bp over
        // 100 pixels.
        QCOMPARE(vm->remoteResolution(scale, 100, 10'000), expected);
    }

    // The view has 10,000 bp per pixel once the width is known. Factor 2 then asks for 20,000 and
    // gets 25,000, and factor 8 asks for 80,000 and gets 100,000.
    void resolutionForRemoteScale()
    {
        auto vm = makeLong(localSrc);
        vm->setRegionA(region("chr2", 0, 10'000'000));
        // No width seen yet: the current bin size.
        QCOMPARE(vm->resolution(8), 2'500'000);
        ViewModelProbe::setLastViewWidthPixels(*vm, 1000);
        // The remote rule, although the source is local.
        QCOMPARE(vm->resolution(2), 25'000);
        QCOMPARE(vm->resolution(8), 100'000);
    }

    // Without bins there is no first or last element to fall back on. The choosing methods return
    // 0, the overlay keeps the bin size it was given, and there is nothing to preview.
    void emptyResolutionList()
    {
        auto vm = makeLong(localSrc, {});
        QCOMPARE(vm->currentResolution(), 0);
        QCOMPARE(vm->chooseResolution(1e7, 1000), 0);
        QCOMPARE(vm->remoteResolution(4, 1000, 1e7), 0);
        QCOMPARE(vm->overlayResolution(5'000), 5'000);
        QVERIFY(vm->previewResolutions(5'000).empty());
    }

    // Previews come from the tiers 25,000,000, 10,000,000 and 1,000,000, coarsest first. A tier is
    // used only if the source has it and it is strictly coarser than the target.
    void previewResolutions_data()
    {
        QTest::addColumn<std::vector<qint64>>("resolutions");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<std::vector<qint64>>("expected");

        const std::vector<qint64> withTiers = {5'000, 50'000, 1'000'000, 10'000'000, 25'000'000};
        QTest::newRow("all three tiers") << withTiers << 50'000LL
                                         << std::vector<qint64>{25'000'000, 10'000'000, 1'000'000};
        // The target is itself a tier, and being equal it is left out.
        QTest::newRow("only coarser tiers") << withTiers << 1'000'000LL
                                            << std::vector<qint64>{25'000'000, 10'000'000};
        QTest::newRow("none for the coarsest") << withTiers << 25'000'000LL << std::vector<qint64>{};
        QTest::newRow("a missing tier is skipped") << std::vector<qint64>{5'000, 1'000'000, 25'000'000} << 5'000LL
                                                   << std::vector<qint64>{25'000'000, 1'000'000};
    }

    void previewResolutions()
    {
        QFETCH(std::vector<qint64>, resolutions);
        QFETCH(qint64, target);
        QFETCH(std::vector<qint64>, expected);
        auto vm = makeLong(localSrc, resolutions);
        QCOMPARE(vm->previewResolutions(target), expected);
    }

    // The overlay takes the finest bin of at least twice the main bin and at least 50,000 bp. So
    // 5,000 is raised to 50,000, 40,000 asks for 80,000 and gets 100,000, and 2,500,000 asks for
    // more than exists and gets the coarsest.
    void overlayResolution_data()
    {
        QTest::addColumn<qint64>("main");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("raised to 50 kb") << 5'000LL << 50'000LL;
        QTest::newRow("twice the main bin") << 40'000LL << 100'000LL;
        QTest::newRow("past the coarsest") << 2'500'000LL << 2'500'000LL;
    }

    void overlayResolution()
    {
        QFETCH(qint64, main);
        QFETCH(qint64, expected);
        auto vm = makeLong(localSrc);
        QCOMPARE(vm->overlayResolution(main), expected);
    }

    // The window grows on each side by its span times the stored fraction, 0.5 by default. Each
    // side is then limited separately by 0, by the chromosome end and by a neighbouring region,
    // and what one side loses is not given to the other.
    void overscannedWindow_data()
    {
        QTest::addColumn<QVariant>("fraction"); // invalid: absent
        QTest::addColumn<RegionSpec>("visible");
        QTest::addColumn<std::optional<RegionSpec>>("other");
        QTest::addColumn<RegionSpec>("expected");

        const QVariant absent;
        const std::optional<RegionSpec> none;
        const RegionSpec visible = region("chr1", 10'000'000, 12'000'000);
        QTest::newRow("half a span each side") << absent << visible << none
                                               << region("chr1", 9'000'000, 13'000'000);
        // The right side would reach 13,000,000 but stops where the other region starts. The left
        // side still gets its full 1,000,000.
        QTest::newRow("stops at the other region after it")
            << absent << visible << std::optional(region("chr1", 12'500'000, 14'000'000))
            << region("chr1", 9'000'000, 12'500'000);
        QTest::newRow("stops at the other region before it")
            << absent << visible << std::optional(region("chr1", 7'000'000, 9'500'000))
            << region("chr1", 9'500'000, 13'000'000);
        // A region that already overlaps the visible one sets no limit, since neither of its edges
        // lies beyond the window on a free side.
        QTest::newRow("overlapping other region") << absent << visible
                                                  << std::optional(region("chr1", 11'000'000, 14'000'000))
                                                  << region("chr1", 9'000'000, 13'000'000);
        QTest::newRow("other region elsewhere") << absent << visible
                                                << std::optional(region("chr2", 12'500'000, 14'000'000))
                                                << region("chr1", 9'000'000, 13'000'000);
        QTest::newRow("floored at 0") << absent << region("chr1", 100, 1'100) << none << region("chr1", 0, 1'600);
        QTest::newRow("capped at the chromosome end")
            << absent << region("chr1", 49'500'000, 49'900'000) << none << region("chr1", 49'300'000, 50'000'000);
        QTest::newRow("missing chromosome is not capped")
            << absent << region("chr9", 100'000'000, 200'000'000) << none
            << region("chr9", 50'000'000, 250'000'000);
        // The span is 90, so each side grows by 45. The end would pass the largest qint64 by 35
        // and saturates instead.
        QTest::newRow("missing chromosome near the 64-bit limit")
            << absent << region("chr9", maxBp - 100, maxBp - 10) << none << region("chr9", maxBp - 145, maxBp);
        QTest::newRow("orientation kept") << absent << region("chr1", 100, 1'100, true) << none
                                          << region("chr1", 0, 1'600, true);
        QTest::newRow("fraction 0 switches it off") << QVariant(0.0) << visible << none << visible;
        QTest::newRow("negative fraction switches it off") << QVariant(-0.5) << visible << none << visible;
        QTest::newRow("no upper bound on the fraction")
            << QVariant(3.0) << region("chr1", 10'000'000, 11'000'000) << none
            << region("chr1", 7'000'000, 14'000'000);
        QTest::newRow("a number stored as text") << QVariant(QStringLiteral("0.25")) << visible << none
                                                 << region("chr1", 9'500'000, 12'500'000);
        // A failed conversion to double yields 0, which would switch overscan off, so failure has
        // to be told apart from a real 0.
        QTest::newRow("not a number reads as 0.5") << QVariant(QStringLiteral("wide")) << visible << none
                                                   << region("chr1", 9'000'000, 13'000'000);
        QTest::newRow("zero span is left alone") << absent << region("chr1", 500, 500) << none
                                                 << region("chr1", 500, 500);
    }

    void overscannedWindow()
    {
        QFETCH(QVariant, fraction);
        QFETCH(RegionSpec, visible);
        QFETCH(std::optional<RegionSpec>, other);
        QFETCH(RegionSpec, expected);
        set("perfOverscanFraction", fraction);
        auto vm = makeLong(localSrc);
        QCOMPARE(vm->overscannedWindow(visible, other), expected);
    }

    // chr1 is 50,000,000 bp long; chr9 is missing from the sizes.
    void alignedWindow_data()
    {
        // The start is rounded down and the end up to a multiple of the bin size, then both are
        // limited to the chromosome. Rounding only ever widens the window, apart from that limit.
        QTest::addColumn<RegionSpec>("window");
        QTest::addColumn<qint64>("resolution");
        QTest::addColumn<RegionSpec>("expected");
        QTest::newRow("unaligned start and end") << region("chr1", 12'345'678, 14'000'001) << 1'000'000LL
                                                 << region("chr1", 12'000'000, 15'000'000);
        QTest::newRow("already aligned") << region("chr1", 10'000, 25'000) << 5'000LL << region("chr1", 10'000, 25'000);
        QTest::newRow("reversed keeps its flag") << region("chr1", 10'001, 24'999, true) << 5'000LL
                                                 << region("chr1", 10'000, 25'000, true);
        QTest::newRow("at 0") << region("chr1", 0, 999) << 1'000LL << region("chr1", 0, 1'000);
        QTest::newRow("before the chromosome") << region("chr1", -2'500, 1'500) << 1'000LL << region("chr1", 0, 2'000);
        // The end rounds up to 51,000,000, past the chromosome. The limit wins, so an aligned end
        // need not be a multiple of the bin size.
        QTest::newRow("chromosome end off the bin grid")
            << region("chr1", 48'700'000, 49'900'000) << 3'000'000LL << region("chr1", 48'000'000, 50'000'000);
        QTest::newRow("past the chromosome end") << region("chr1", 49'000'000, 60'000'000) << 1'000'000LL
                                                 << region("chr1", 49'000'000, 50'000'000);
        QTest::newRow("chromosome of unknown size") << region("chr9", 129'800'000, 131'800'000) << 1'000'000LL
                                                    << region("chr9", 129'000'000, 132'000'000);
        // maxBp - 1,807 is the multiple of 1,000 below the start. Rounding the end up would
        // overflow, so it saturates at maxBp.
        QTest::newRow("unknown size near the 64-bit limit")
            << region("chr9", maxBp - 1'500, maxBp - 10) << 1'000LL << region("chr9", maxBp - 1'807, maxBp);
        // A bin size of 0 must skip the rounding, which would divide by zero; the limits of the
        // chromosome still apply.
        QTest::newRow("no bin size") << region("chr1", -5, 60'000'001) << 0LL << region("chr1", 0, 50'000'000);
    }
    void alignedWindow()
    {
        QFETCH(RegionSpec, window);
        QFETCH(qint64, resolution);
        auto vm = makeLong(localSrc);
        // QTEST reads the expected value from the named column itself, so that column needs no
        // QFETCH.
        QTEST(vm->alignedWindow(window, resolution), "expected");
    }
};

KESTRINE_TEST(ResolutionTest)
#include "tst_Resolution.moc"
