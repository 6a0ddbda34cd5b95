/*
 * Checks how MultiRegionViewModel::fetchTracks loads genes, BED features, VCF variants and
 * ChIP-seq signal through an HTTP test back end. Each test gets default routes from
 * serveEmptyTracks, replaces those it cares about, sets regions and sources, and runs
 * fetchAndWait. It then compares the recorded queries with the published lists. The load has two
 * independent halves, one for genes, BED and VCF and one for signal; each publishes by itself, so
 * a test has to wait for both. Stale values are often set beforehand, to show that a load clears
 * what it does not fill.
 */
#include "Demo.h"
#include "TestMain.h"
#include "TrackBackend.h"
#include "ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

using backend::Reply;
using backend::Request;
using namespace std::chrono_literals;

namespace {

// A transcript of 50 bp whose single exon and coding range cover all of it. The tests tell
// transcripts apart by gene name, so the shared default position does no harm.
QJsonObject transcript(const QString &geneName, qint64 start = 100)
{
    return {{"chrom", "chr2"},          {"start", start},     {"end", start + 50},
            {"strand", "+"},            {"exons", QJsonArray{QJsonArray{start, start + 50}}},
            {"gene_name", geneName},    {"transcript_id", geneName + "-201"},
            {"cds_start", start},       {"cds_end", start + 50}};
}

Reply genesReply(const QStringList &names)
{
    QJsonArray list;
    for (const QString &n : names)
        list.append(transcript(n));
    return jsonReply({{"transcripts", list}, {"truncated", false}});
}

// The same single feature whatever region was asked for. An observed name or count therefore shows
// that a reply was taken in, and the region has to be checked on the request.
Reply bedReply(const QString &name)
{
    return jsonReply({{"features", QJsonArray{QJsonObject{{"chrom", "chr2"}, {"start", 1}, {"end", 2}, {"name", name}}}},
                      {"truncated", false}});
}

Reply vcfReply()
{
    return jsonReply({{"variants", QJsonArray{QJsonObject{{"chrom", "chr2"}, {"pos", 5}, {"ref", "A"}}}},
                      {"truncated", false}});
}

// A bigWig reply of one value per requested bin, each the bin count.
Reply signalReply(const Request &r)
{
    const qint64 bins = queryInt(r, "bins");
    QJsonArray values;
    for (qint64 i = 0; i < bins; ++i)
        values.append(i % 2 ? QJsonValue(double(bins)) : QJsonValue::Null);
    return jsonReply({{"values", values}, {"chrom", r.queryValue("chrom").value_or("")}, {"start", 0}, {"end", 1}});
}

ChipTrackDef track(const QString &name) { return ChipTrackDef{name, Qt::red, "s3://tracks/" + name + ".bw", {}, {}, {}}; }

// Keeps the order of the list, so comparisons also cover the order in which genes are published.
QStringList geneNames(const std::vector<GenomicTranscript> &genes)
{
    QStringList names;
    for (const GenomicTranscript &t : genes)
        names << t.geneName;
    return names;
}

} // namespace

class TrackDataTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    // Made after the settings and released before them. It records the requests that the tests
    // read back by path.
    std::unique_ptr<TrackBackend> m_backend;

    // Just the gene list is really empty. BED and VCF answer with one entry each, so a filled list
    // shows that its source was asked and an empty one that it was not, or that the load failed.
    void serveEmptyTracks()
    {
        // Routes, so that a test can replace one with a script or a route.
        m_backend->server.route("GET", "/track/genes", [](const Request &) { return genesReply({}); });
        m_backend->server.route("GET", "/track/bed", [](const Request &) { return bedReply("x"); });
        m_backend->server.route("GET", "/track/vcf", [](const Request &) { return vcfReply(); });
        m_backend->server.route("GET", "/track/bigwig", signalReply);
    }

    // Runs fetchTracks and waits until the gene/BED/VCF load and the ChIP-seq
    // load have both published.
    static void fetchAndWait(MultiRegionViewModel &vm)
    {
        // The spies must exist before fetchTracks is called, because signal data can be published
        // inside that call. genesBChanged is the last signal of its half. Changes made by a test's
        // own setters come earlier and are not counted.
        QSignalSpy tracks(&vm, &MultiRegionViewModel::genesBChanged);
        QSignalSpy chip(&vm, &MultiRegionViewModel::chipDataRegionBChanged);
        vm.fetchTracks();
        // Asks for exactly one publication of each half; a second one arriving within the same
        // wait would make this time out.
        QVERIFY(testsupport::spinUntil([&] { return tracks.count() == 1 && chip.count() == 1; }));
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_backend = std::make_unique<TrackBackend>();
        serveEmptyTracks();
    }
    void cleanup()
    {
        m_backend.reset();
        m_settings.reset();
    }

    // Genes are asked for half a span beyond each side of the view: 3–7 Mb is 4 Mb wide and
    // becomes 1–9 Mb. The start stops at 0, the end has no upper bound, and an odd span is halved
    // downwards: 3 bp add 1 on each side, so 1,000–1,003 becomes 999–1,004.
    void genesAreRequestedForTheWidenedRegion_data()
    {
        QTest::addColumn<RegionSpec>("regionA");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("4 Mb") << region("chr2", 3'000'000, 7'000'000) << qint64(1'000'000) << qint64(9'000'000);
        QTest::newRow("floored at 0") << region("chr2", 1'000'000, 5'000'000) << qint64(0) << qint64(7'000'000);
        QTest::newRow("not capped at the chromosome end")
            << region("chr2", 48'000'000, 50'000'000) << qint64(47'000'000) << qint64(51'000'000);
        QTest::newRow("odd span") << region("chr2", 1'000, 1'003) << qint64(999) << qint64(1'004);
    }
    void genesAreRequestedForTheWidenedRegion()
    {
        QFETCH(RegionSpec, regionA);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        auto vm = makeViewModel();
        vm->setRegionA(regionA);
        fetchAndWait(*vm);
        const auto requests = m_backend->requests("/track/genes");
        QCOMPARE(requests.size(), 2u); // region B too, also in single mode
        for (const Request &r : requests) {
            // Compares the complete query, so an added, missing or reordered parameter fails as
            // well.
            QCOMPARE(queryOf(r), (QList<std::pair<QString, QString>>{{"chrom", "chr2"},
                                                                     {"start", QString::number(start)},
                                                                     {"end", QString::number(end)}}));
        }
    }

    // The limit applies to the view, not to the widened request: 5 Mb still passes although 10 Mb
    // are then asked for. The limit itself is allowed, as the row of 10 Mb and 1 bp shows from the
    // far side. Zero and negative settings fall back to the default.
    void geneSpanLimit_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<bool>("requested");
        QTest::newRow("unset, 5 Mb") << QVariant() << qint64(5'000'000) << true;
        QTest::newRow("unset, 6 Mb") << QVariant() << qint64(6'000'000) << false;
        QTest::newRow("10, 6 Mb") << QVariant(10) << qint64(6'000'000) << true;
        QTest::newRow("10, 10 Mb and 1 bp") << QVariant(10) << qint64(10'000'001) << false;
        QTest::newRow("0 counts as unset") << QVariant(0) << qint64(6'000'000) << false;
        QTest::newRow("negative counts as unset") << QVariant(-3) << qint64(5'000'000) << true;
        QTest::newRow("empty region") << QVariant() << qint64(0) << false;
    }
    void geneSpanLimit()
    {
        QFETCH(QVariant, setting);
        QFETCH(qint64, span);
        QFETCH(bool, requested);
        if (setting.isValid())
            m_settings->settings.setValue("trackGeneMaxSpanMb", setting);
        m_backend->server.script("GET", "/track/genes", {genesReply({"TP53"})});
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 1'000'000, 1'000'000 + span));
        // The stale entry has an empty name, so if it survived, the list would hold one empty
        // string and differ from an empty list.
        vm->setGenesA({GenomicTranscript{}}); // stale genes of an earlier view
        fetchAndWait(*vm);
        // Both regions ask, so it is two requests or none. A refused region must still be
        // published as empty, or genes of the earlier view would stay on screen.
        QCOMPARE(m_backend->count("/track/genes"), requested ? 2 : 0);
        QCOMPARE(geneNames(vm->genesA()), requested ? QStringList{"TP53"} : QStringList{});
    }

    // Names that are bare Ensembl ids are left out, and the others keep their order. ensgLike
    // shows that a similar beginning in lower case is not enough to drop a gene.
    void ensemblPlaceholdersAreDropped()
    {
        m_backend->server.script("GET", "/track/genes", {genesReply({"ENSG00000141510", "TP53", "ensgLike", "BRCA1"})});
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 1'000'000, 2'000'000));
        fetchAndWait(*vm);
        QCOMPARE(geneNames(vm->genesA()), (QStringList{"TP53", "ensgLike", "BRCA1"}));
        QCOMPARE(geneNames(vm->genesB()), (QStringList{"TP53", "ensgLike", "BRCA1"}));
    }

    // Region A has just a BED source and region B just a VCF source, which gives one request each.
    // The lists without a source hold stale entries and must come out empty. Unlike genes, both
    // are asked for exactly the visible region, with no widening.
    void bedAndVcfFollowTheirSources()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr2", 1'000, 2'000));
        vm->setRegionB(region("chr1", 5'000, 6'000));
        vm->setBedSrcA(QStringLiteral("s3://b/peaks.bed"));
        vm->setVcfSrcB(QString()); // an empty source is still asked for
        vm->setBedFeaturesB({BedFeature{}});
        vm->setVcfVariantsA({VcfVariant{}});
        fetchAndWait(*vm);

        const auto bed = m_backend->requests("/track/bed");
        QCOMPARE(bed.size(), 1u);
        QCOMPARE(queryOf(bed[0]), (QList<std::pair<QString, QString>>{
                                      {"src", "s3://b/peaks.bed"}, {"chrom", "chr2"}, {"start", "1000"}, {"end", "2000"}}));
        const auto vcf = m_backend->requests("/track/vcf");
        QCOMPARE(vcf.size(), 1u);
        QCOMPARE(queryOf(vcf[0]), (QList<std::pair<QString, QString>>{
                                      {"src", ""}, {"chrom", "chr1"}, {"start", "5000"}, {"end", "6000"}}));
        QCOMPARE(vm->bedFeaturesA().size(), 1u);
        QCOMPARE(vm->bedFeaturesA()[0].name, std::optional<QString>("x"));
        QVERIFY(vm->bedFeaturesB().empty());
        QVERIFY(vm->vcfVariantsA().empty());
        QCOMPARE(vm->vcfVariantsB().size(), 1u);
    }

    void aFailedTrackIsEmptyAndTheOthersStay()
    {
        m_backend->server.script("GET", "/track/bed", {Reply::text("boom", 500)});
        // Valid JSON of the wrong shape, a number in place of the list. It has to end like the
        // HTTP error above: an empty track, with the rest still published.
        m_backend->server.script("GET", "/track/genes", {Reply::json("{\"transcripts\": 3}")});
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 1'000, 2'000));
        vm->setBedSrcA(QStringLiteral("a.bed"));
        vm->setVcfSrcA(QStringLiteral("a.vcf"));
        vm->setBedFeaturesA({BedFeature{}});
        vm->setGenesA({GenomicTranscript{}});
        fetchAndWait(*vm);
        QVERIFY(vm->bedFeaturesA().empty());
        QVERIFY(vm->genesA().empty());
        QCOMPARE(vm->vcfVariantsA().size(), 1u);
    }

    void tracksArePublishedTogetherInOrder()
    {
        auto vm = makeViewModel();
        vm->setBedSrcA(QStringLiteral("a.bed"));
        SignalLog log;
        // Watching starts after the source is set, so that setter's own signal is not in the list.
        log.watch(vm.get());
        fetchAndWait(*vm);
        QStringList trackSignals;
        // The signal half publishes at its own time and could fall anywhere between these names,
        // so it is filtered out before the order is compared.
        for (const QString &name : log.names)
            if (!name.startsWith(QLatin1String("chip")))
                trackSignals << name;
        // fetchAndWait depends on genesBChanged being last. If this order changes, its spy has to
        // change too, or it will return before all the lists are set.
        QCOMPARE(trackSignals, (QStringList{"bedFeaturesAChanged", "vcfVariantsAChanged", "bedFeaturesBChanged",
                                            "vcfVariantsBChanged", "genesAChanged", "genesBChanged"}));
    }

    // A bin covers 2,500 bp with one region and 5,000 bp with two, so 1 Mb gives 400 or 200. The
    // count stays between 1 and 1,000: 10 Mb would need 4,000 and is cut, while 1 kb would give 0
    // and is raised. The 10 Mb row needs a wider limit setting, or nothing would be requested.
    void chipBinCounts_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("bins");
        QTest::newRow("single 1 Mb") << false << qint64(1'000'000) << QVariant() << qint64(400);
        QTest::newRow("multi 1 Mb") << true << qint64(1'000'000) << QVariant() << qint64(200);
        QTest::newRow("single 10 Mb, limit 20") << false << qint64(10'000'000) << QVariant(20) << qint64(1'000);
        QTest::newRow("single 1 kb") << false << qint64(1'000) << QVariant() << qint64(1);
        QTest::newRow("single 2,499 bp") << false << qint64(2'499) << QVariant() << qint64(1);
    }
    void chipBinCounts()
    {
        QFETCH(bool, multi);
        QFETCH(qint64, span);
        QFETCH(QVariant, setting);
        QFETCH(qint64, bins);
        if (setting.isValid())
            m_settings->settings.setValue("trackChipMaxSpanMb", setting);
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K27ac")});
        if (multi)
            showMulti(*vm, region("chr2", 0, span), region("chr2", 20'000'000, 20'000'000 + span));
        else
            vm->setRegionA(region("chr2", 1'000, 1'000 + span));
        fetchAndWait(*vm);

        const auto requests = m_backend->requests("/track/bigwig");
        QCOMPARE(requests.size(), multi ? 2u : 1u);
        for (const Request &r : requests)
            QCOMPARE(queryInt(r, "bins"), bins);
        QCOMPARE(queryOf(requests[0]).first(), (std::pair<QString, QString>("src", "s3://tracks/H3K27ac.bw")));
        QCOMPARE(vm->chipDataA().value("H3K27ac").size(), size_t(bins));
        QCOMPARE(vm->chipDataB().isEmpty(), !multi); // single mode never fills B
    }

    // Two tracks and two regions make four requests, each with its parameters in a fixed order.
    // Signal is asked for the visible region without widening.
    void chipRequestsOneSignalPerTrackAndRegion()
    {
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K4me3"), track("H3K27ac")});
        showMulti(*vm, region("chr2", 1'000'000, 1'500'000), region("chr1", 0, 500'000));
        fetchAndWait(*vm);

        QList<std::pair<QString, QString>> asked;
        for (const Request &r : m_backend->requests("/track/bigwig")) {
            const auto items = queryOf(r);
            QCOMPARE(items.size(), 5);
            QCOMPARE(items[0].first, QStringLiteral("src"));
            QCOMPARE(items[1].first, QStringLiteral("chrom"));
            QCOMPARE(items[2].first, QStringLiteral("start"));
            QCOMPARE(items[3].first, QStringLiteral("end"));
            QCOMPARE(items[4].first, QStringLiteral("bins"));
            asked.append({items[0].second, items[1].second + ':' + items[2].second + '-' + items[3].second});
        }
        // The requests can reach the back end in any order, so they are sorted before the
        // comparison.
        std::sort(asked.begin(), asked.end());
        QCOMPARE(asked, (QList<std::pair<QString, QString>>{{"s3://tracks/H3K27ac.bw", "chr1:0-500000"},
                                                            {"s3://tracks/H3K27ac.bw", "chr2:1000000-1500000"},
                                                            {"s3://tracks/H3K4me3.bw", "chr1:0-500000"},
                                                            {"s3://tracks/H3K4me3.bw", "chr2:1000000-1500000"}}));
        QCOMPARE(vm->chipDataA().keys().size(), 2);
        QCOMPARE(vm->chipDataB().keys().size(), 2);
        QCOMPARE(vm->chipDataRegionA(), std::optional(vm->regionA()));
        QCOMPARE(vm->chipDataRegionB(), std::optional(vm->regionB()));
        // Null values stay absent; the others keep their numbers.
        const auto &values = vm->chipDataA().value("H3K27ac");
        // 500,000 bp at 5,000 bp per bin make 100 bins, and the test reply repeats that count at
        // odd positions.
        QCOMPARE(values.size(), 100u);
        QCOMPARE(values[0], std::nullopt);
        QCOMPARE(values[1], std::optional(100.0));
    }

    // One region being too wide does not stop the other. B loses its old data and sends nothing,
    // yet its region is still set to the current view: empty data with a region means that this
    // view was handled and has none.
    void chipSkipsARegionBeyondTheLimit()
    {
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K27ac")});
        showMulti(*vm, region("chr2", 0, 1'000'000), region("chr2", 10'000'000, 16'000'000));
        vm->setChipDataB({{"old", {1.0}}});
        fetchAndWait(*vm);
        QCOMPARE(m_backend->count("/track/bigwig"), 1);
        QCOMPARE(vm->chipDataA().keys(), QStringList{"H3K27ac"});
        QVERIFY(vm->chipDataB().isEmpty());
        QCOMPARE(vm->chipDataRegionB(), std::optional(region("chr2", 10'000'000, 16'000'000)));
    }

    // With no region left to load, the signal half has nothing to wait for and clears data and
    // regions within the call. The regions become unset here, in contrast to the case where just
    // one region is too wide.
    void chipClearsAtOnceWhenBothRegionsAreTooWide()
    {
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K27ac")});
        showMulti(*vm, region("chr2", 0, 6'000'000), region("chr2", 10'000'000, 16'000'000));
        vm->setChipDataA({{"old", {1.0}}});
        vm->setChipDataRegionA(region("chr2", 0, 10));
        QSignalSpy tracks(vm.get(), &MultiRegionViewModel::genesBChanged);
        vm->fetchTracks();
        // Published before anything is awaited.
        QVERIFY(vm->chipDataA().isEmpty());
        QVERIFY(vm->chipDataB().isEmpty());
        QCOMPARE(vm->chipDataRegionA(), std::nullopt);
        QCOMPARE(vm->chipDataRegionB(), std::nullopt);
        // Waits for the other half to finish before counting, so that a signal request sent late
        // would still be noticed.
        QVERIFY(testsupport::spinUntil([&] { return tracks.count() == 1; }));
        QCOMPARE(m_backend->count("/track/bigwig"), 0);
    }

    // A failed track keeps its key with an empty list, so it can be told from a track that was
    // never asked for. The track beside it is complete: 250,000 / 2,500 = 100 bins.
    void aFailedSignalLeavesItsTrackEmpty()
    {
        m_backend->server.route("GET", "/track/bigwig", [](const Request &r) {
            if (r.queryValue("src") == QStringLiteral("s3://tracks/broken.bw"))
                return Reply::text("no such file", 404);
            return signalReply(r);
        });
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("broken"), track("H3K27ac")});
        vm->setRegionA(region("chr2", 0, 250'000));
        fetchAndWait(*vm);
        QCOMPARE(vm->chipDataA().size(), 2);
        QVERIFY(vm->chipDataA().contains("broken"));
        QVERIFY(vm->chipDataA().value("broken").empty());
        QCOMPARE(vm->chipDataA().value("H3K27ac").size(), 100u);
    }

    void onlyTheNewestLoadPublishes()
    {
        // The first view's replies come late; the second view's at once.
        m_backend->server.route("GET", "/track/genes", [](const Request &r) {
            Reply reply = genesReply({"gene" + r.queryValue("start").value_or("")});
            // Gene requests are widened and signal requests are not, so the first view,
            // 1,000–2,000, is known here by its start of 500 and in the signal route by 1,000. The
            // second view, 3,000–5,000, asks for genes from 2,000, which gives the name gene2000.
            if (queryInt(r, "start") == 500)
                reply.after(400ms);
            return reply;
        });
        m_backend->server.route("GET", "/track/bigwig", [](const Request &r) {
            Reply reply = signalReply(r);
            if (queryInt(r, "start") == 1'000)
                reply.after(400ms);
            return reply;
        });
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K27ac")});
        vm->setRegionA(region("chr2", 1'000, 2'000));
        QSignalSpy genes(vm.get(), &MultiRegionViewModel::genesAChanged);
        QSignalSpy chip(vm.get(), &MultiRegionViewModel::chipDataAChanged);
        vm->fetchTracks();
        // Makes sure that the first load has a request under way before the view moves; otherwise
        // there might be no late reply to ignore.
        QVERIFY(testsupport::spinUntil([&] { return m_backend->count("/track/bigwig") == 1; }));
        vm->setRegionA(region("chr2", 3'000, 5'000));
        vm->fetchTracks();
        QVERIFY(testsupport::spinUntil([&] { return genes.count() == 1 && chip.count() == 1; }));
        // Outlasts the delay of 400 ms. The counts must still be 1 afterwards, as a late
        // publication would raise them even if it brought equal values.
        QTest::qWait(600); // the first load's replies would have come by now
        QCOMPARE(genes.count(), 1);
        QCOMPARE(chip.count(), 1);
        QCOMPARE(geneNames(vm->genesA()), QStringList{"gene2000"});
        QCOMPARE(vm->chipDataRegionA(), std::optional(region("chr2", 3'000, 5'000)));
    }

    void theDemoBackEndServesSignal()
    {
        // Drops the routes made by init so that the demo's own bigWig route answers. Genes need a
        // reply again after that; BED and VCF are not asked for, since no source is set.
        m_backend->server.clearRoutes();
        backend::installBigWigAndReadsRoutes(m_backend->server);
        m_backend->server.script("GET", "/track/genes", {genesReply({})});
        auto vm = makeViewModel();
        vm->setUserBigWigTracks({track("H3K27ac")});
        vm->setRegionA(region("chr2", 12'000'000, 13'000'000));
        fetchAndWait(*vm);
        const auto &values = vm->chipDataA().value("H3K27ac");
        QCOMPARE(values.size(), 400u);
        // signalReply leaves gaps at even positions, whereas the demo signal has to give a
        // positive number in each of its 400 bins.
        QVERIFY(std::all_of(values.begin(), values.end(), [](const auto &v) { return v && *v > 0; }));
    }
};

KESTRINE_TEST(TrackDataTest)
#include "tst_TrackData.moc"
