#include "Await.h"
#include "Demo.h"
#include "TestMain.h"
#include "TileBackend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>

using testsupport::await;

// The demo genome data service as devcloud serves it, read through TileClient.
class DemoGenomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<CloudClient> client;

    static BinaryTileResponse tile(const QString &chrom, qint64 start, qint64 end, qint64 res,
                                   std::optional<QString> chrom2 = {}, std::optional<qint64> start2 = {},
                                   std::optional<qint64> end2 = {}, bool oe = false,
                                   const QString &norm = "raw")
    {
        return await(TileClient::fetchTile("s3://demo/sample.mcool", chrom, start, end, res, norm,
                                           chrom2, start2, end2, oe));
    }

    static double mean(const std::vector<float> &v)
    {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    }

    // Value for value, bit for bit: balanced tiles hold NaN, which == never matches.
    static bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    }

    // The bins (absolute, at the tile's resolution) whose whole row and column
    // are NaN in a window-against-itself tile; fails on a NaN anywhere else.
    static std::set<qint64> maskedBins(const BinaryTileResponse &t, qint64 firstBin)
    {
        const qint64 n = t.shape[1];
        std::set<qint64> bins;
        for (qint64 i = 0; i < n; ++i)
            if (std::isnan(t.floats[size_t(i * n + i)]))
                bins.insert(firstBin + i);
        for (qint64 i = 0; i < n; ++i)
            for (qint64 j = 0; j < n; ++j) {
                const bool masked = bins.count(firstBin + i) || bins.count(firstBin + j);
                if (bool(std::isnan(t.floats[size_t(i * n + j)])) != masked)
                    return {-1};
            }
        return bins;
    }

private slots:
    void init()
    {
        startTileBackend(server, client);
        backend::installGenomeRoutes(*server);
    }
    void cleanup() { stopTileBackend(server, client); }

    void info()
    {
        const InfoResponse info = await(TileClient::fetchInfo("s3://demo/a.mcool", false));
        QCOMPARE(info.chromosomes.size(), 24);
        QCOMPARE(info.chromsizes.at("chr1"), 248956422);
        QCOMPARE(info.assembly, std::optional<QString>("hg38"));
        QVERIFY(info.normalizations->contains("weight"));
        QCOMPARE(info.cache, std::optional<QString>("miss"));
        QCOMPARE(await(TileClient::fetchInfo("s3://demo/a.mcool", false)).cache,
                 std::optional<QString>("hit"));
    }

    void selfTileIsSymmetricWholeCounts()
    {
        const BinaryTileResponse t = tile("chr3", 10'000'000, 12'000'000, 10'000);
        QCOMPARE(t.shape, (std::vector<qint64>{200, 200}));
        QCOMPARE(t.floats.size(), size_t(200 * 200));
        QCOMPARE(t.mode, QStringLiteral("observed"));
        for (int i = 0; i < 200; ++i)
            for (int j = 0; j < 200; ++j) {
                const float v = t.floats[size_t(i * 200 + j)];
                QCOMPARE(v, t.floats[size_t(j * 200 + i)]);
                QVERIFY(v >= 0 && v == std::floor(v));
            }
        // Contacts fall off away from the diagonal.
        QVERIFY(t.floats[0] > 10 * t.floats[199]);
        // The same request gives the same values.
        QCOMPARE(tile("chr3", 10'000'000, 12'000'000, 10'000).floats, t.floats);
    }

    void secondWindowAlongTheRows()
    {
        const BinaryTileResponse ab = tile("chr5", 0, 1'000'000, 50'000, "chr5", 5'000'000, 5'500'000);
        QCOMPARE(ab.shape, (std::vector<qint64>{10, 20}));
        const BinaryTileResponse ba = tile("chr5", 5'000'000, 5'500'000, 50'000, "chr5", 0, 1'000'000);
        QCOMPARE(ba.shape, (std::vector<qint64>{20, 10}));
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 20; ++j)
                QCOMPARE(ab.floats[size_t(i * 20 + j)], ba.floats[size_t(j * 10 + i)]);
    }

    void batchMatchesSingleTiles()
    {
        BatchTileRequest aa;
        aa.src = "s3://demo/s.mcool";
        aa.chrom = "chr1";
        aa.end = 2'000'000;
        aa.resolution = 25'000;
        aa.normalization = "weight";
        BatchTileRequest ab = aa;
        ab.chrom2 = "chr2";
        ab.start2 = 0;
        ab.end2 = 1'000'000;
        BatchTileRequest bad = aa;
        bad.chrom = "chrZ";
        const auto tiles = await(TileClient::fetchTilesBatch({aa, ab}));
        QCOMPARE(tiles.size(), size_t(2));
        QVERIFY(sameBits(tiles[0].floats, tile("chr1", 0, 2'000'000, 25'000, {}, {}, {}, false, "weight").floats));
        QCOMPARE(tiles[1].shape, (std::vector<qint64>{40, 80}));
        QCOMPARE(tiles[1].normalization, QStringLiteral("weight"));
        try {
            await(TileClient::fetchTilesBatch({aa, bad}));
            QFAIL("expected the batch to fail");
        } catch (const TileClientError &e) {
            QCOMPARE(e.statusCode(), 404);
            QVERIFY(e.body().contains("chrZ"));
        }
    }

    // Balanced tiles mask the centromere and about 1 % of other bins, the same
    // bins in every window; raw counts and O/E values are never NaN.
    void balancedMapMasksBins()
    {
        // chr9's centromere lies at 42.2–45.5 Mb: bins 422 to 454 at 100 kb.
        const qint64 res = 100'000;
        const auto first = tile("chr9", 38'000'000, 48'000'000, res, {}, {}, {}, false, "weight");
        const auto second = tile("chr9", 43'000'000, 53'000'000, res, {}, {}, {}, false, "weight");
        const std::set<qint64> a = maskedBins(first, 380), b = maskedBins(second, 430);
        QVERIFY(!a.count(-1) && !b.count(-1));
        for (qint64 bin = 422; bin <= 454; ++bin)
            QVERIFY2(a.count(bin), qPrintable(QString::number(bin)));
        // Where the windows overlap (bins 430 to 479) they mask the same bins.
        std::set<qint64> overlapA, overlapB;
        std::copy_if(a.begin(), a.end(), std::inserter(overlapA, overlapA.end()), [](qint64 x) { return x >= 430; });
        std::copy_if(b.begin(), b.end(), std::inserter(overlapB, overlapB.end()), [](qint64 x) { return x < 480; });
        QCOMPARE(overlapA, overlapB);

        // Scattered bins away from the centromere: about 1 % of chr1's 997 at 250 kb.
        const auto whole = tile("chr1", 0, 248'956'422, 250'000, {}, {}, {}, false, "weight");
        std::set<qint64> scattered = maskedBins(whole, 0);
        QVERIFY(!scattered.count(-1));
        std::erase_if(scattered, [](qint64 bin) { return bin >= 486 && bin <= 500; }); // chr1's centromere
        QVERIFY2(scattered.size() >= 3 && scattered.size() <= 25, qPrintable(QString::number(scattered.size())));

        // A masked bin is NaN against other chromosomes too.
        const auto trans = tile("chr9", 38'000'000, 48'000'000, res, "chr22", 20'000'000, 21'000'000, false,
                                "weight");
        QVERIFY(std::isnan(trans.floats[size_t(430 - 380)]));

        // Raw and O/E tiles of the same window keep every value.
        for (const bool oe : {false, true})
            for (const QString &norm : {QStringLiteral("raw"), QStringLiteral("weight")}) {
                if (!oe && norm == u"weight")
                    continue;
                const auto t = tile("chr9", 38'000'000, 48'000'000, res, {}, {}, {}, oe, norm);
                QVERIFY2(std::all_of(t.floats.begin(), t.floats.end(), [](float v) { return std::isfinite(v); }),
                         qPrintable(norm + (oe ? " O/E" : "")));
            }
    }

    void translocationHotspot()
    {
        // chr22 left of BCR against chr9 right of ABL1 (der(22)), against a
        // control pair of the same size elsewhere.
        const auto hot = tile("chr22", 22'290'000, 23'290'000, 50'000, "chr9", 130'714'000, 131'714'000, true);
        const auto cold = tile("chr22", 22'290'000, 23'290'000, 50'000, "chr10", 30'000'000, 31'000'000, true);
        // O/E values are log2(observed / expected): 0 as expected, above 0 where
        // enriched, below 0 where depleted.
        QCOMPARE(hot.mode, QStringLiteral("oe"));
        QVERIFY2(mean(hot.floats) > std::log2(20.0) + mean(cold.floats),
                 qPrintable(QStringLiteral("%1 vs %2").arg(mean(hot.floats)).arg(mean(cold.floats))));
        QVERIFY(std::abs(mean(cold.floats)) < 0.3);
        QVERIFY(*std::min_element(cold.floats.begin(), cold.floats.end()) < 0);
    }

    // Between chromosomes O/E is observed over the genome's mean trans
    // contact: a pair without a junction sits at 0 throughout, and so do the
    // quadrants of chr9 × chr22 that no derivative joins, while its t(9;22)
    // junction stands far above them.
    void transObservedOverExpected()
    {
        const qint64 r = 500'000;
        const auto plain = tile("chr9", 0, 138'394'717, r, "chr10", 0, 133'797'422, true, "weight");
        const auto [low, high] = std::minmax_element(plain.floats.begin(), plain.floats.end());
        QVERIFY2(*low > -0.6 && *high < 0.5, qPrintable(QStringLiteral("%1 to %2").arg(*low).arg(*high)));

        const auto block = tile("chr9", 0, 138'394'717, r, "chr22", 0, 50'818'468, true, "weight");
        const qint64 cols = block.shape[1]; // chr9's bins
        auto at = [&](qint64 pos9, qint64 pos22) { return block.floats[size_t(pos22 / r * cols + pos9 / r)]; };
        // chr9 left of ABL1 with chr22 left of BCR, and right with right:
        // no derivative joins these sides.
        double sum = 0;
        qint64 count = 0;
        for (qint64 i = 0; i < block.shape[0]; ++i)
            for (qint64 j = 0; j < cols; ++j) {
                const bool right9 = j * r + r / 2 >= 130'714'000, right22 = i * r + r / 2 >= 23'290'000;
                if (right9 != right22)
                    continue;
                const float v = block.floats[size_t(i * cols + j)];
                QVERIFY2(v > -0.6 && v < 0.5, qPrintable(QStringLiteral("%1 at %2, %3").arg(v).arg(j).arg(i)));
                sum += v;
                ++count;
            }
        QVERIFY2(std::abs(sum / double(count)) < 0.2, qPrintable(QString::number(sum / double(count))));
        // der(22) and der(9) where they join, and 2 Mb from the breakpoint on each side.
        const float der22 = at(130'714'000 + r / 2, 23'290'000 - r / 2);
        const float der9 = at(130'714'000 - r / 2, 23'290'000 + r / 2);
        const float der22Away = at(132'714'000, 21'290'000);
        QVERIFY2(der22 > 8 && der9 > 8, qPrintable(QStringLiteral("%1, %2").arg(der22).arg(der9)));
        QVERIFY2(der22Away > 3 && der22Away < der22, qPrintable(QString::number(der22Away)));
        QCOMPARE(*std::max_element(block.floats.begin(), block.floats.end()), std::max(der22, der9));
    }

    void windowsAndErrors()
    {
        // Every bin the window touches, as services may answer: 3 × 3 at 1 Mb
        // for a 2 Mb window off the bin grid (the viewer asks for whole bins).
        QCOMPARE(tile("chr9", 129'800'000, 131'800'000, 1'000'000).shape, (std::vector<qint64>{3, 3}));
        const auto clipped = tile("chrY", 57'000'000, 58'000'000, 100'000);
        QCOMPARE(clipped.shape, (std::vector<qint64>{3, 3}));
        QCOMPARE(clipped.warning, std::optional<QString>("Window clipped to chromosome bounds"));
        auto status = [](auto &&call) -> qint64 {
            try {
                call();
            } catch (const TileClientError &e) {
                return e.statusCode();
            }
            return 0;
        };
        QCOMPARE(status([&] { tile("chrZ", 0, 1000, 1000); }), 404);
        QCOMPARE(status([&] { tile("chr1", 0, 1000, 1234); }), 400);
        QCOMPARE(status([&] { tile("chr1", 0, 100'000'000, 5000); }), 413);
        QCOMPARE(status([&] { tile("chr1", 0, 1000, 1000, {}, {}, {}, false, "KR"); }), 400);
    }

    void genesAndTracks()
    {
        QCOMPARE(await(TileClient::lookupGene("myc"))->start, 127735434);
        QVERIFY(!await(TileClient::lookupGene("NOTAGENE")));
        const auto matches = await(TileClient::searchGenes("My", 8));
        QCOMPARE(matches.size(), size_t(2));
        QCOMPARE(matches[0].name, QStringLiteral("MYC"));
        QVERIFY(await(TileClient::fetchGeneDescription("TP53"))->cancerRelevant);

        const GeneResponse g = await(TileClient::fetchGeneTrack("chr17", 7'000'000, 8'000'000));
        QCOMPARE(g.transcripts.size(), size_t(8));
        QCOMPARE(g.transcripts[1].geneName, QStringLiteral("TP53"));
        QCOMPARE(g.transcripts[1].exons.size(), size_t(11));
        // Around TP53 the gene track has more to draw: five coding isoforms of
        // TP53, phases with gaps, a non-coding transcript, a gene without a
        // description and one with an empty summary.
        int tp53 = 0, nonCoding = 0;
        for (const GenomicTranscript &t : g.transcripts) {
            tp53 += t.geneName == u"TP53" && t.cdsEnd - t.cdsStart >= 500 ? 1 : 0;
            nonCoding += t.cdsEnd == t.cdsStart ? 1 : 0;
            QVERIFY(t.exonPhases && !t.exonPhases->front().has_value());
        }
        QCOMPARE(tp53, 5);
        QCOMPARE(nonCoding, 1);
        QVERIFY(!await(TileClient::fetchGeneDescription("WRAP53")));
        QCOMPARE(await(TileClient::fetchGeneDescription("EFNB3"))->summary, QString());

        const BedResponse bed = await(TileClient::fetchBedTrack("s3://demo/peaks.bed", "chr1", 0, 1'000'000));
        QVERIFY(!bed.features.empty() && !bed.truncated);
        for (const BedFeature &f : bed.features)
            QVERIFY(f.start >= 0 && f.start < 1'000'000 && f.end > f.start);
        QVERIFY(await(TileClient::fetchBedTrack("s3://demo/peaks.bed", "chr1", 0, 248'000'000)).truncated);

        const VcfResponse vcf = await(TileClient::fetchVcfTrack("s3://demo/calls.vcf", "chr2", 500'000, 900'000));
        QVERIFY(!vcf.variants.empty());
        QVERIFY(vcf.variants[0].alt && vcf.variants[0].alt != vcf.variants[0].ref);
    }

    // Only features that overlap the window come back, wherever it starts.
    void tracksKeepToTheWindow_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("window inside the chromosome") << "s3://demo/calls" << 500'000LL << 900'000LL;
        QTest::newRow("another source") << "s3://demo/other" << 1'234'567LL << 1'534'567LL;
        QTest::newRow("short window") << "s3://demo/calls" << 2'000'000LL << 2'040'000LL;
    }
    void tracksKeepToTheWindow()
    {
        QFETCH(QString, src);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        const BedResponse bed = await(TileClient::fetchBedTrack(src, "chr2", start, end));
        QVERIFY(!bed.features.empty());
        for (const BedFeature &f : bed.features)
            QVERIFY2(f.end > start && f.start < end,
                     qPrintable(QStringLiteral("%1-%2").arg(f.start).arg(f.end)));
        const VcfResponse vcf = await(TileClient::fetchVcfTrack(src, "chr2", start, end));
        QVERIFY(!vcf.variants.empty());
        for (const VcfVariant &v : vcf.variants) // 1-based positions
            QVERIFY2(v.pos > start && v.pos <= end, qPrintable(QString::number(v.pos)));
    }
};

KESTRINE_TEST(DemoGenomeTest)
#include "tst_DemoGenome.moc"
