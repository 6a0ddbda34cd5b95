// The colour range, percentile and log histogram derived from uploaded tiles.

#include "TestMain.h"

#include "viewer/map/ContactStatistics.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace contactmap;

namespace {

// Percentile, histogram and colour range are checked in two ways: small inputs with results worked
// out by hand, and large generated ones against slow reference versions, sortedPercentile and
// plainHistogram. Both references skip whatever is not positive and finite, as the tested
// functions must. Histograms are compared as whole vectors, hence by exact equality, so a single
// value put into a neighbouring bin can fail a test. Input reaches the functions as spans over
// vectors that stay alive during the call.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The spans borrow from the by-value parameter, which lives until the return, so temporary tiles
// can be passed in.
ColorRange rangeOf(std::vector<std::vector<float>> tiles, bool isDifferential = false, bool tight = false)
{
    std::vector<std::span<const float>> parts(tiles.begin(), tiles.end());
    return colorRangeOf(parts, isDifferential, tight);
}

// The histogram of data that all falls into the top bin, scaled so that the fullest bin is 1. It
// needs at least one bin, since back() on an empty vector is undefined.
std::vector<float> histogramWithLastBin(int bins)
{
    std::vector<float> bins64(size_t(bins), 0.0f);
    bins64.back() = 1;
    return bins64;
}

// The definitions spelt out plainly: a full sort and one logarithm per value.
float sortedPercentile(const std::vector<float> &values, double q)
{
    std::vector<float> positive;
    for (float v : values)
        if (v > 0 && std::isfinite(v))
            positive.push_back(v);
    // Besides defining the empty result, this keeps size() - 1 below from wrapping round.
    if (positive.empty())
        return 0;
    std::sort(positive.begin(), positive.end());
    // Ten values at 0.9 give index 9, the largest. A share of 1 would give index 10, one past the
    // end, hence the cap.
    const size_t index = std::min(positive.size() - 1, size_t(std::floor(double(positive.size()) * q)));
    return positive[index];
}

std::vector<float> plainHistogram(const std::vector<float> &values, int bins, float maxLog)
{
    std::vector<double> counts(size_t(bins), 0);
    for (float v : values) {
        // Written as a negation so that NaN, which fails every ordered comparison, is skipped too.
        if (!(v > 0 && std::isfinite(v)))
            continue;
        // Everything stays in float: near a bin edge, double precision could round a value into
        // the other bin and break the exact comparison.
        const float position = std::floor(std::log(1.0f + v) / maxLog * float(bins));
        // The comparison comes before the cast because a float too large for size_t has no defined
        // conversion. Values at or beyond maxLog land in the last bin.
        counts[position < float(bins - 1) ? size_t(position) : size_t(bins - 1)] += 1;
    }
    const double largest = *std::max_element(counts.begin(), counts.end());
    std::vector<float> result(size_t(bins), 0.0f);
    // With no counted value the loop does not run, which leaves zeros instead of 0 / 0.
    for (size_t i = 0; largest > 0 && i < counts.size(); ++i)
        result[i] = float(counts[i] / largest);
    return result;
}

// Contact-like values spread over many orders of magnitude, with the values
// the statistics must skip scattered in.
std::vector<float> awkwardValues(unsigned seed, size_t n)
{
    std::mt19937 random(seed);
    // Powers of two from about 1e-9 to 4096. Below about 6e-8, 1 + v rounds to 1 in float, so the
    // logarithm is 0 and the value belongs in bin 0.
    std::uniform_real_distribution<float> exponent(-30.0f, 12.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    std::vector<float> values(n);
    for (float &v : values) {
        switch (kind(random)) {
        case 0: v = notANumber; break;
        case 1: v = infinity; break;
        case 2: v = -infinity; break;
        case 3: v = 0; break;
        case 4: v = -std::exp2(exponent(random)); break;
        // One to twenty times the smallest subnormal: still positive, so it counts for the
        // percentile and in bin 0.
        case 5: v = std::numeric_limits<float>::denorm_min() * float(1 + kind(random)); break;
        // The largest finite value must be counted, unlike infinity. Its logarithm, about 88.7,
        // exceeds the ranges used below.
        case 6: v = std::numeric_limits<float>::max(); break;
        default: v = std::exp2(exponent(random)); break;
        }
    }
    return values;
}

} // namespace

class ContactStatisticsTest : public QObject {
    Q_OBJECT

private slots:
    void singleValueTile()
    {
        // 1 x 1 tile holding 9: the percentile is that value, ln 10 both ends.
        const ColorRange range = rangeOf({{9.0f}});
        QCOMPARE(range.globalLogMin, 0.0f);
        QCOMPARE(range.globalLogMax, std::log(10.0f));
        QCOMPARE(range.defaultLogMax, std::log(10.0f));
        // ln 10 over a range of ln 10 gives position 64, one past bins 0 to 63, so the value is
        // held in the last bin.
        QCOMPARE(range.histogramBins, histogramWithLastBin(64));
    }

    void noPositiveValue()
    {
        const ColorRange range = rangeOf({{0, 0, 0, 0}, {-5, notANumber, -infinity}});
        // ln(1 + 0) would leave a range without width, so both maxima fall back to 1.
        QCOMPARE(range.globalLogMax, 1.0f);
        QCOMPARE(range.defaultLogMax, 1.0f);
        QCOMPARE(range.histogramBins, std::vector<float>(64, 0.0f)); // not normalised
    }

    void defaultIsNinetyNinthPercentile()
    {
        // 1..200 over two tiles: index floor(200 · 0.99) = 198 holds 199.
        std::vector<float> first(100), second(100);
        // The first tile runs from 200 down to 101 and the second from 1 up to 100, so the right
        // answer needs both tiles ranked together, whatever their order.
        for (int i = 0; i < 100; ++i) {
            first[size_t(i)] = float(200 - i);
            second[size_t(i)] = float(i + 1);
        }
        const ColorRange range = rangeOf({first, second});
        QCOMPARE(range.globalLogMax, std::log(201.0f));
        QCOMPARE(range.defaultLogMax, std::log(200.0f));
    }

    void smallValuesKeepTheFloorOfOne()
    {
        // ln(1 + 0.5) < 1: both ends stay 1.
        const ColorRange range = rangeOf({{0.5f, 0.25f}});
        QCOMPARE(range.globalLogMax, 1.0f);
        QCOMPARE(range.defaultLogMax, 1.0f);
    }

    void fixedRanges_data()
    {
        QTest::addColumn<bool>("isDifferential");
        QTest::addColumn<bool>("tight");
        QTest::addColumn<float>("globalMin");
        QTest::addColumn<float>("globalMax");
        QTest::addColumn<float>("defaultMax");
        QTest::newRow("O/E") << true << false << -4.0f << 4.0f << 4.0f;
        QTest::newRow("O/E wins over tight") << true << true << -4.0f << 4.0f << 4.0f;
        // Both maxima, about 0.02 and 0.01, lie far below 1: the floor for ranges taken from data
        // does not apply to the fixed ones.
        QTest::newRow("balanced") << false << true << 0.0f << std::log(1.02f) << std::log(1.01f);
    }

    void fixedRanges()
    {
        QFETCH(bool, isDifferential);
        QFETCH(bool, tight);
        QFETCH(float, globalMin);
        QFETCH(float, globalMax);
        QFETCH(float, defaultMax);
        // One set of data for all rows, so only the flags make a difference. ln 1001 is about 6.9,
        // above each fixed maximum, so 1000 goes to the last bin, and -2 goes to none.
        const ColorRange range = rangeOf({{1000.0f, 0.003f, -2.0f, 7.5f}}, isDifferential, tight);
        QCOMPARE(range.globalLogMin, globalMin);
        QCOMPARE(range.globalLogMax, globalMax);
        QCOMPARE(range.defaultLogMax, defaultMax);
        // The histogram spans the fixed range, whatever the data.
        QCOMPARE(range.histogramBins, plainHistogram({1000.0f, 0.003f, -2.0f, 7.5f}, 64, globalMax));
    }

    void nonFiniteValuesAreSkipped()
    {
        // Infinity would otherwise be the largest value and its own bin.
        const ColorRange range = rangeOf({{infinity, 3.0f, notANumber}, {-infinity, 1.0f}});
        QCOMPARE(range.globalLogMax, std::log(4.0f));
        QCOMPARE(range.defaultLogMax, std::log(4.0f));
        const std::vector<float> expected = plainHistogram({3.0f, 1.0f}, 64, std::log(4.0f));
        QCOMPARE(range.histogramBins, expected);
        // A check on the expected histogram itself: 3 sits at the top and 1 halfway, as ln 2 / ln
        // 4 = 1/2, so two bins hold one value each and both scale to 1.
        QCOMPARE(std::count(expected.begin(), expected.end(), 1.0f), 2);
    }

    void percentile_data()
    {
        QTest::addColumn<std::vector<float>>("values");
        QTest::addColumn<double>("q");
        QTest::addColumn<float>("expected");
        QTest::newRow("none") << std::vector<float>{0, -1, notANumber} << 0.99 << 0.0f;
        QTest::newRow("one") << std::vector<float>{0, 4, 0} << 0.99 << 4.0f;
        QTest::newRow("tight share") << std::vector<float>{5, 1, 4, 2, 3, 9, 8, 7, 6, 10} << 0.9 << 10.0f;
        QTest::newRow("median") << std::vector<float>{5, 1, 4, 2, 3} << 0.5 << 3.0f;
        // Sorted 1, 2, 2, 2; index floor(4 · 0.25) = 1 is the first of the equal values.
        QTest::newRow("ties") << std::vector<float>{2, 2, 2, 1} << 0.25 << 2.0f;
        QTest::newRow("first") << std::vector<float>{7, 3, infinity, 5} << 0.0 << 3.0f;
        QTest::newRow("share above 1") << std::vector<float>{7, 3, 5} << 2.0 << 7.0f;
        // NaN has no defined conversion to an index; the expected result is the smallest positive
        // value.
        QTest::newRow("share NaN") << std::vector<float>{7, 3, 5} << double(notANumber) << 3.0f;
        QTest::newRow("neighbours in one bucket")
            << std::vector<float>{1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f)}
            << 0.5 << std::nextafter(1.0f, 2.0f);
    }

    void percentile()
    {
        QFETCH(std::vector<float>, values);
        QFETCH(double, q);
        QFETCH(float, expected);
        const std::span<const float> parts[] = {values};
        QCOMPARE(positivePercentile(parts, q), expected);
    }

    void histogramEdges_data()
    {
        QTest::addColumn<std::vector<float>>("values");
        QTest::addColumn<int>("bins");
        QTest::addColumn<float>("maxLog");
        QTest::addColumn<std::vector<float>>("expected");
        QTest::newRow("no bins") << std::vector<float>{1} << 0 << 1.0f << std::vector<float>{};
        QTest::newRow("negative bins") << std::vector<float>{1} << -3 << 1.0f << std::vector<float>{};
        // A range that is zero or NaN cannot be divided by: the bins asked for come back empty,
        // not missing.
        QTest::newRow("zero range") << std::vector<float>{1} << 3 << 0.0f << std::vector<float>{0, 0, 0};
        QTest::newRow("NaN range") << std::vector<float>{1} << 2 << notANumber << std::vector<float>{0, 0};
        // Over 4 bins of maxLog 1: ln 1.1 → bin 0, ln 2 → bin 2 (twice), ln e at the
        // top and ln 501 beyond it → the last bin; counts 1, 0, 2, 2.
        QTest::newRow("bins") << std::vector<float>{1, 1, 0.1f, float(M_E - 1), 500} << 4 << 1.0f
                              << std::vector<float>{0.5f, 0, 1, 1};
        // ln 1e30 is about 69, and 69 / 1e-30 · 64 is near 4e33: a finite float, but too large for
        // an integer index, so it must be capped before conversion.
        QTest::newRow("beyond the range") << std::vector<float>{1e30f, 3.0e38f} << 64 << 1e-30f
                                          << histogramWithLastBin(64);
        QTest::newRow("one bin") << std::vector<float>{0.5f, 8, 0} << 1 << 2.0f << std::vector<float>{1};
    }

    void histogramEdges()
    {
        QFETCH(std::vector<float>, values);
        QFETCH(int, bins);
        QFETCH(float, maxLog);
        QFETCH(std::vector<float>, expected);
        QCOMPARE(logHistogram(std::span<const float>(values), bins, maxLog), expected);
    }

    // Bucketed counting must agree exactly with sorting and binning each value.
    void agreesWithPlainDefinitions_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<float>("maxLog");
        QTest::addColumn<int>("sizeA");
        QTest::addColumn<int>("sizeB");
        QTest::newRow("wide") << 1u << 9.0f << 40000 << 25001;
        QTest::newRow("balanced range") << 2u << std::log(1.02f) << 40000 << 25001;
        // Just above 1, floats are about 1.2e-7 apart, so only about eight distinct values of 1 +
        // v fit inside this range.
        QTest::newRow("tiny range") << 3u << 1e-6f << 40000 << 25001;
        // The ordinary values reach ln 4097, about 8.3, and fill only bins 0 to 6 of 64; the
        // largest finite float alone goes past the top.
        QTest::newRow("huge range") << 4u << 80.0f << 40000 << 25001;
        QTest::newRow("odd range") << 5u << 0.3337f << 40000 << 25001;
        // Over a million values: counted in stretches side by side, which
        // cut across the parts.
        QTest::newRow("shared out") << 6u << 9.0f << 700001 << 600003;
    }

    void agreesWithPlainDefinitions()
    {
        QFETCH(unsigned, seed);
        QFETCH(float, maxLog);
        QFETCH(int, sizeA);
        QFETCH(int, sizeB);
        const std::vector<float> a = awkwardValues(seed, size_t(sizeA));
        const std::vector<float> b = awkwardValues(seed + 100, size_t(sizeB));
        // The references take one vector, the tested functions two parts. Joining them is fair
        // because neither result depends on order or on where a part ends.
        std::vector<float> all = a;
        all.insert(all.end(), b.begin(), b.end());
        const std::span<const float> parts[] = {a, b};

        QCOMPARE(logHistogram(parts, 64, maxLog), plainHistogram(all, 64, maxLog));
        // The shares 0 and 1 reach both ends of the ranking, the latter through the cap on the
        // index.
        for (double q : {0.0, 0.37, 0.9, 0.99, 1.0})
            QCOMPARE(positivePercentile(parts, q), sortedPercentile(all, q));
    }

    // Every value of a bin edge's neighbourhood: where bucket-wise binning would err.
    void binEdgesAgree()
    {
        const float maxLog = 7.3f;
        std::vector<float> values;
        for (int edge = 1; edge < 64; ++edge) {
            // The inverse of the binning formula: the value where the bin changes from edge - 1 to
            // edge. Edge 32 gives exp(3.65) - 1, about 37.5.
            const float v = std::exp(float(edge) / 64.0f * maxLog) - 1.0f;
            float below = v, above = v;
            // Rounding can shift the real switch a few floats away from v, so 300 consecutive
            // floats on either side are taken, 37,800 values over the 63 inner edges.
            for (int i = 0; i < 300; ++i) {
                values.push_back(below);
                values.push_back(above);
                below = std::nextafter(below, 0.0f);
                above = std::nextafter(above, infinity);
            }
        }
        QCOMPARE(logHistogram(std::span<const float>(values), 64, maxLog), plainHistogram(values, 64, maxLog));
    }
};

KESTRINE_TEST(ContactStatisticsTest)
#include "ContactStatisticsTest.moc"
