/*
 * Checks the static helpers of IdeogramViewModel that choose, lay out, trim, decode and slice
 * genome-wide matrix tiers or guess an assembly, and the linkage range a model publishes once a
 * matrix is applied. QTest runs each test once per row of its _data method, and the test reads the
 * row back by column name and type. Two builders supply the matrices: one makes a bare payload
 * whose values tell their row and column, so a moved cell can be traced, and the other hands a
 * matrix to a live model. No test leaves state for another.
 */
#include "TestMain.h"

#include "genomewide/IdeogramViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using Sizes = std::map<QString, qint64>;
using Layout = std::vector<ChromBinInfo>;
using Resolutions = std::vector<qint64>;
// The aliases are needed here: the comma in std::map<QString, qint64> would split it into two
// macro arguments.
Q_DECLARE_METATYPE(Sizes)
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Resolutions)

namespace {

// A payload whose value at (i, j) is i * 1000 + j.
IdeogramViewModel::MatrixPayload payload(qint64 n, Layout layout)
{
    IdeogramViewModel::MatrixPayload p;
    p.nBins = n;
    p.resolution = 5'000'000;
    p.chromosomes = std::move(layout);
    p.matrix.resize(size_t(n * n));
    for (qint64 i = 0; i < n; ++i)
        for (qint64 j = 0; j < n; ++j)
            p.matrix[size_t(i * n + j)] = float(i * 1000 + j);
    // The matrix holds no negative value, so -1 can't be the sum of a row: it shows whether row
    // sums were passed through or added up again.
    p.rowSums.assign(size_t(n), -1.0f);
    return p;
}

// A model showing an n × n matrix with the given values.
std::unique_ptr<IdeogramViewModel> showing(qint64 n, std::function<float(qint64, qint64)> value)
{
    auto vm = std::make_unique<IdeogramViewModel>();
    IdeogramViewModel::MatrixPayload p;
    p.nBins = n;
    p.resolution = 5'000'000;
    // A single chromosome owns all n bins, and the row sums stay empty.
    p.chromosomes = {{"1", 0, n}};
    p.matrix.resize(size_t(n * n));
    for (qint64 i = 0; i < n; ++i)
        for (qint64 j = 0; j < n; ++j)
            p.matrix[size_t(i * n + j)] = value(i, j);
    vm->applyMatrixPayload(std::move(p));
    return vm;
}

} // namespace

class GenomeWideTablesTest : public QObject {
    Q_OBJECT
private slots:
    void previewTiers_data()
    {
        QTest::addColumn<Resolutions>("resolutions");
        QTest::addColumn<Resolutions>("previews");
        // Previews run from coarse to fine. The second one here is 10 Mb, not the next tier down,
        // 25 Mb.
        QTest::newRow("10, 25, 50 Mb") << Resolutions{5'000'000, 10'000'000, 25'000'000, 50'000'000}
                                       << Resolutions{50'000'000, 10'000'000};
        QTest::newRow("10 and 25 Mb") << Resolutions{1'000'000, 10'000'000, 25'000'000}
                                      << Resolutions{25'000'000, 10'000'000};
        // The tiers come coarsest first here and finest first above, so the result can't depend on
        // their order.
        QTest::newRow("10 and 20 Mb") << Resolutions{20'000'000, 10'000'000} << Resolutions{20'000'000, 10'000'000};
        // A coarsest tier of exactly 10 Mb gives no preview, although 10 Mb may serve as the
        // second one in the rows above.
        QTest::newRow("nothing above 10 Mb") << Resolutions{1'000'000, 5'000'000, 10'000'000} << Resolutions{};
        QTest::newRow("coarsest only") << Resolutions{20'000'000} << Resolutions{20'000'000};
        QTest::newRow("second below 10 Mb") << Resolutions{40'000'000, 8'000'000} << Resolutions{40'000'000};
        // The aim is a quarter of the coarsest: 30 Mb and 10 Mb both lie 10 Mb from 20 Mb, and 30
        // Mb wins.
        QTest::newRow("tie keeps the coarser")
            << Resolutions{80'000'000, 30'000'000, 10'000'000}
            << Resolutions{80'000'000, 30'000'000}; // aim 20,000,000
        QTest::newRow("empty") << Resolutions{} << Resolutions{};
    }
    void previewTiers()
    {
        QFETCH(Resolutions, resolutions);
        QFETCH(Resolutions, previews);
        QCOMPARE(IdeogramViewModel::previewTiers(resolutions), previews);
    }

    void chromBinLayout_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<qint64>("resolution");
        QTest::addColumn<Layout>("layout");
        // A resolution of 0 can't divide a length, so the layout is empty even with a chromosome
        // present.
        QTest::newRow("resolution 0") << Sizes{{"chr1", 10}} << qint64(0) << Layout{};
        QTest::newRow("empty") << Sizes{} << qint64(5'000'000) << Layout{};
        // At 5 Mb per bin, chr1 is one base over a full bin and takes 2, chr2 takes exactly 2 from
        // bin 2, and chrX takes 1 from bin 4. chrM is not a primary chromosome and chr3 has no
        // length, so neither gets an entry.
        QTest::newRow("rounds up, primary order")
            << Sizes{{"chrX", 5'000'000}, {"chr2", 10'000'000}, {"chr1", 5'000'001}, {"chrM", 16569},
                     {"chr3", 0}}
            << qint64(5'000'000)
            << Layout{{"chr1", 0, 2}, {"chr2", 2, 2}, {"chrX", 4, 1}};
    }
    void chromBinLayout()
    {
        QFETCH(Sizes, sizes);
        QFETCH(qint64, resolution);
        QFETCH(Layout, layout);
        QCOMPARE(IdeogramViewModel::chromBinLayout(sizes, resolution), layout);
    }

    void primarySubset_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<Layout>("kept");
        QTest::addColumn<std::vector<qint64>>("map");
        // Kept chromosomes close up: chr2 moves from bin 3 to bin 2. The map gives the old bin for
        // each new one, so old bins 2 (chrM) and 5 (chrUn_x) are absent from it.
        QTest::newRow("chrM between chromosomes")
            << qint64(6) << Layout{{"chr1", 0, 2}, {"chrM", 2, 1}, {"chr2", 3, 2}, {"chrUn_x", 5, 1}} << false
            << Layout{{"chr1", 0, 2}, {"chr2", 2, 2}} << std::vector<qint64>{0, 1, 3, 4};
        // Without the chr prefix nothing is filtered, not even MT. An empty map means that the
        // payload was left as it came.
        QTest::newRow("unprefixed names stay whole")
            << qint64(3) << Layout{{"1", 0, 1}, {"MT", 1, 1}, {"X", 2, 1}} << false
            << Layout{{"1", 0, 1}, {"MT", 1, 1}, {"X", 2, 1}} << std::vector<qint64>{};
        // Dropping the leading chrM shifts everything, so new bin 0 is old bin 1.
        QTest::newRow("chrX without chr1")
            << qint64(3) << Layout{{"chrM", 0, 1}, {"chrX", 1, 2}} << false << Layout{{"chrX", 0, 2}}
            << std::vector<qint64>{1, 2};
        QTest::newRow("all primary stays whole")
            << qint64(3) << Layout{{"chr1", 0, 2}, {"chrY", 2, 1}} << false
            << Layout{{"chr1", 0, 2}, {"chrY", 2, 1}} << std::vector<qint64>{};
        // chr2 claims bins 2 to 6 of a 3-bin matrix; copying them would read past its end, so
        // there is no subset at all.
        QTest::newRow("kept chromosome beyond the matrix")
            << qint64(3) << Layout{{"chr1", 0, 2}, {"chrM", 2, 1}, {"chr2", 2, 5}} << true << Layout{}
            << std::vector<qint64>{};
        QTest::newRow("negative start") << qint64(3) << Layout{{"chr1", -1, 2}, {"chrM", 2, 1}} << true
                                        << Layout{} << std::vector<qint64>{};
        // Each chr1 entry fits by itself, but together they keep 2 + 2 = 4 bins, more than the
        // matrix has.
        QTest::newRow("repeated entries add up beyond the matrix")
            << qint64(3) << Layout{{"chr1", 0, 2}, {"chr1", 0, 2}, {"chrM", 2, 1}} << true << Layout{}
            << std::vector<qint64>{};
        // Nothing needs filtering here, yet the bounds still count: chr2 ends at bin 4 of 3.
        QTest::newRow("whole payload outside its matrix")
            << qint64(3) << Layout{{"chr1", 0, 2}, {"chr2", 2, 2}} << true << Layout{} << std::vector<qint64>{};
    }
    void primarySubset()
    {
        QFETCH(qint64, n);
        QFETCH(Layout, layout);
        QFETCH(bool, dropped);
        QFETCH(Layout, kept);
        QFETCH(std::vector<qint64>, map);
        const auto subset = IdeogramViewModel::primarySubset(payload(n, layout));
        // This has to come before the subset is dereferenced, as a dropped payload has none.
        QCOMPARE(!subset, dropped);
        if (dropped)
            return;
        QCOMPARE(subset->payload.chromosomes, kept);
        QCOMPARE(subset->binMap, map);
        const qint64 m = subset->payload.nBins;
        QCOMPARE(qint64(subset->payload.matrix.size()), m * m);
        if (map.empty()) {
            QCOMPARE(subset->payload.rowSums, std::vector<float>(size_t(n), -1.0f)); // as sent
            return;
        }
        // Values from the mapped rows and columns; row sums over the kept columns.
        for (qint64 i = 0; i < m; ++i) {
            float sum = 0;
            for (qint64 j = 0; j < m; ++j) {
                const float v = subset->payload.matrix[size_t(i * m + j)];
                // In the first row, new cell (2, 1) is old cell (3, 1) and must hold 3001.
                QCOMPARE(v, float(map[size_t(i)] * 1000 + map[size_t(j)]));
                sum += v;
            }
            // Dropped columns must not count: new row 0 of the first case sums 0 + 1 + 3 + 4 = 8,
            // without old columns 2 and 5.
            QCOMPARE(subset->payload.rowSums[size_t(i)], sum);
        }
    }

    void linkageRange_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<std::function<float(qint64, qint64)>>("value");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<float>("percentile");
        // The diagonal does not count towards the range, so these 3s leave nothing positive to
        // measure.
        QTest::newRow("diagonal only") << qint64(5) << std::function<float(qint64, qint64)>(
                                                          [](qint64 i, qint64 j) { return i == j ? 3.0f : 0.0f; })
                                       << false << 0.0f;
        QTest::newRow("nothing positive")
            << qint64(4) << std::function<float(qint64, qint64)>([](qint64, qint64) { return -1.0f; }) << false
            << 0.0f;
        // 10 × 10 with 0 on the diagonal: 90 values 1..90 off it.
        QTest::newRow("90 values: the largest")
            << qint64(10)
            << std::function<float(qint64, qint64)>([](qint64 i, qint64 j) {
                   // Columns right of the diagonal move back by one to close its gap: (0, 1) gives
                   // 1 and (9, 8) gives 81 + 8 + 1 = 90.
                   return i == j ? 0.0f : float(i * 9 + (j < i ? j : j - 1) + 1);
               })
            << true << 90.0f;
        // 1,000 values off the diagonal of a 32 × 32 matrix (992) plus... use a
        // 1001-bin row-free layout instead: values k = 1..1000 scattered.
        QTest::newRow("1,000 values: index 990")
            << qint64(33)
            << std::function<float(qint64, qint64)>([](qint64 i, qint64 j) {
                   if (i == j)
                       return 0.0f;
                   // The 33 × 32 = 1056 cells off the diagonal are numbered without gaps; the 56
                   // from k = 1000 on become 0 and are not counted.
                   const qint64 k = i * 32 + (j < i ? j : j - 1); // 0 .. 1055
                   // 7919 shares no factor with 1000, so the product modulo 1000 takes each of
                   // 0..999 once, out of order. The values are thus 1..1000 shuffled, and the one
                   // at sorted index 990 is 991.
                   return k < 1000 ? float((k * 7919) % 1000 + 1) : 0.0f;
               })
            << true << 991.0f;
        QTest::newRow("an infinite value is left out")
            << qint64(2)
            << std::function<float(qint64, qint64)>([](qint64 i, qint64 j) {
                   // Off the diagonal there are only the infinity at (0, 1) and 2 at (1, 0), so 2
                   // is the expected value. The 3 at (1, 1) would show if the diagonal were
                   // counted.
                   return i == 0 && j == 1 ? std::numeric_limits<float>::infinity() : float(1 + i + j);
               })
            << true << 2.0f;
    }
    void linkageRange()
    {
        QFETCH(qint64, n);
        QFETCH(std::function<float(qint64, qint64)>, value);
        QFETCH(bool, changes);
        QFETCH(float, percentile);
        auto vm = showing(n, value);
        QCOMPARE(vm->matrixTotalBins(), n);
        // The published fields are properties for the views.
        QCOMPARE(vm->property("matrixTotalBins").toLongLong(), n);
        QCOMPARE(vm->property("matrixState").value<IdeogramViewModel::LoadState>(),
                 IdeogramViewModel::LoadState::loaded());
        // With nothing positive off the diagonal, the range stays at 0 to 1.
        if (!changes) {
            QCOMPARE(vm->linkageGlobalLogMax(), 1.0f);
            QCOMPARE(vm->linkageUserLogMin(), 0.0f);
            return;
        }
        QCOMPARE(vm->linkageGlobalLogMin(), 0.0f);
        // The limits are kept as log1p of the values, which puts a value of 0 at 0.
        QCOMPARE(vm->linkageGlobalLogMax(), std::log1p(percentile));
        QCOMPARE(vm->linkageUserLogMax(), std::log1p(percentile));
        // The lower user limit is not pinned to a number: it only has to be finite and above the
        // global minimum of 0.
        QVERIFY(std::isfinite(vm->linkageUserLogMin()) && vm->linkageUserLogMin() > 0);
    }

    void guessAssembly_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QString>("assembly");
        QTest::newRow("GRCh38") << Sizes{{"chr1", 248'956'422}} << "hg38";
        // This length also exceeds the 240 Mb limit that yields hg38 below, so hg19 has to be
        // recognised before that limit applies.
        QTest::newRow("GRCh37") << Sizes{{"chr1", 249'250'621}} << "hg19";
        QTest::newRow("mouse mm10") << Sizes{{"chr1", 195'471'971}} << "mm10";
        // Being near mm10's length is not enough for a guess.
        QTest::newRow("other mouse-sized") << Sizes{{"chr1", 197'195'432}} << "";
        // The limit is strict: one base above 240 Mb gives hg38, and exactly 240 Mb gives no
        // guess.
        QTest::newRow("long chr1") << Sizes{{"chr1", 240'000'001}} << "hg38";
        QTest::newRow("240 Mb") << Sizes{{"chr1", 240'000'000}} << "";
        QTest::newRow("195 Mb") << Sizes{{"chr1", 195'000'000}} << "";
        // The length fits hg38, but only the key chr1 is looked up.
        QTest::newRow("no chr1") << Sizes{{"1", 248'956'422}} << "";
    }
    void guessAssembly()
    {
        QFETCH(Sizes, sizes);
        QFETCH(QString, assembly);
        QCOMPARE(IdeogramViewModel::guessAssembly(sizes), assembly);
    }

    void tierDecoding()
    {
        const auto body = [](qint64 n, QString matrix, QString rowSums) {
            return QJsonDocument(QJsonObject{{"n_bins", n},
                                             {"resolution", 5000000},
                                             {"chromosomes", QJsonArray{}},
                                             {"row_sums", rowSums},
                                             {"matrix", matrix}})
                .toJson();
        };
        // Encodes the floats' bytes as they lie in memory, 4 to a value.
        const auto b64 = [](std::vector<float> v) {
            return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(v.data()),
                                                  qsizetype(v.size() * 4))
                                           .toBase64());
        };
        // 2^32 bins with an empty matrix would pass an overflowing count test.
        QVERIFY(!IdeogramViewModel::decodeMatrixTier(body(qint64(1) << 32, "", "")));
        QVERIFY(!IdeogramViewModel::decodeMatrixTier(body(-1, "", "")));
        // Two bins need 4 values, so 3 are refused even though the row sums are right.
        QVERIFY(!IdeogramViewModel::decodeMatrixTier(body(2, b64({1, 2, 3}), b64({1, 2}))));
        QVERIFY(!IdeogramViewModel::decodeMatrixTier(body(1, "not base64!", b64({1}))));
        const auto ok = IdeogramViewModel::decodeMatrixTier(body(2, b64({1, 2, 3, 4}), "%%"));
        QVERIFY(ok);
        QVERIFY(ok->rowSums.empty()); // unusable row sums: the tier is used without them
        QCOMPARE(ok->matrix, (std::vector<float>{1, 2, 3, 4}));
        // An error reply is valid JSON too, but has none of the tier's fields.
        QVERIFY(!IdeogramViewModel::decodeMatrixTier(R"({"detail":"Matrix too large"})"));
    }

    void slicesStayInsideTheirValues()
    {
        const std::vector<float> values{0, 1, 2, 3, 4};
        // Each value equals its index. "bad" would end at 6 of 5 and "neg" starts before 0, so
        // both are skipped, and the second chr2 replaces the first.
        const auto slices = IdeogramViewModel::sliceByLayout(
            values, {{"chr1", 0, 2}, {"chr2", 2, 3}, {"bad", 4, 2}, {"neg", -1, 1}, {"chr2", 3, 2}});
        QCOMPARE(slices.size(), 2);
        QCOMPARE(slices.value("chr1"), (std::vector<float>{0, 1}));
        QCOMPARE(slices.value("chr2"), (std::vector<float>{3, 4})); // the later entry
    }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class, as the next line does.
KESTRINE_TEST(GenomeWideTablesTest)
#include "tst_tables.moc"
