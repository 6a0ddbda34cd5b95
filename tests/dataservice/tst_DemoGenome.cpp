#include "Await.h"
#include "Demo.h"
#include "TestMain.h"
#include "TileBackend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <cmath>
#include <numeric>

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
        QCOMPARE(tiles[0].floats, tile("chr1", 0, 2'000'000, 25'000, {}, {}, {}, false, "weight").floats);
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

    void translocationHotspot()
    {
        // chr22 left of BCR against chr9 right of ABL1 (der(22)), against a
        // control pair of the same size elsewhere.
        const auto hot = tile("chr22", 22'290'000, 23'290'000, 50'000, "chr9", 130'714'000, 131'714'000, true);
        const auto cold = tile("chr22", 22'290'000, 23'290'000, 50'000, "chr10", 30'000'000, 31'000'000, true);
        QCOMPARE(hot.mode, QStringLiteral("oe"));
        QVERIFY2(mean(hot.floats) > 20 * mean(cold.floats),
                 qPrintable(QStringLiteral("%1 vs %2").arg(mean(hot.floats)).arg(mean(cold.floats))));
        QVERIFY(std::abs(mean(cold.floats) - 1.0) < 0.3);
    }

    void windowsAndErrors()
    {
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
