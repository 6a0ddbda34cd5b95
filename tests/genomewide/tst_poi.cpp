/*
 * Checks the two single-row requests a model sends to /poi_row: one for the shown matrix, whose
 * bins must be translated to the service's numbering and back, and one for the ideogram, which
 * uses the summary's resolution. Most tests first call showSubsetMatrix(), which gives the model a
 * source and then a matrix with a chromosome in the middle left out. Rows from rowReply() rise by
 * one per bin, so a value reveals the service bin it came from. The remaining tests cover late
 * replies, clearing and requests made too early.
 */
#include "GenomeWideFixture.h"
#include "TestMain.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using backend::Reply;

namespace {

// A row of count values, each value + its index.
QByteArray rowReply(qint64 count, float value, qint64 bin = 0)
{
    // With value 0.5, bin 340 holds 340.5, so a row that is shifted or not filtered shows up in a
    // single value.
    std::vector<float> v(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        v[size_t(i)] = value + float(i);
    return QJsonDocument(QJsonObject{{"n_bins", count}, {"bin", bin}, {"row", floatsBase64(v)}})
        .toJson(QJsonDocument::Compact);
}

// A model connected to "a.mcool" (its info failed, so nothing else runs) that
// shows a 600-of-640 matrix: chr1 at bins 0..299, chrM 300..339, chr2 340..639.
void showSubsetMatrix(IdeogramViewModel &vm, backend::Server &server)
{
    server.script("GET", "/info", {Reply::json(R"({"detail":"no"})", 404)});
    vm.load("a.mcool");
    QTRY_VERIFY_WITH_TIMEOUT(vm.loadState().is(IdeogramViewModel::LoadState::Case::failed), 20000);
    IdeogramViewModel::MatrixPayload p;
    p.nBins = 640;
    p.resolution = 5'000'000;
    // The 40 chrM bins lie between the other two, so leaving them out moves chr2: shown bin 300 is
    // service bin 340, and 640 - 40 = 600 bins remain. Were chrM last, shown and service numbers
    // would agree and the map would go untested.
    p.chromosomes = {{"chr1", 0, 300}, {"chrM", 300, 40}, {"chr2", 340, 300}};
    p.matrix.assign(size_t(640 * 640), 1.0f);
    vm.applyMatrixPayload(std::move(p));
    QCOMPARE(vm.matrixTotalBins(), 600);
}

} // namespace

class PoiRowsTest : public QObject {
    Q_OBJECT
private slots:
    // Calls both requests twice: before any load, when there is no source, and after a failed one,
    // when there is a source but still neither a matrix nor a summary to take a resolution from.
    void nothingBeforeAMatrixOrASummary()
    {
        GenomeWideService service(false);
        IdeogramViewModel vm;
        vm.fetchLinkagePoiRow(3);
        vm.fetchPoiLinkage(3);
        service.server.script("GET", "/info", {Reply::json(R"({"detail":"no"})", 404)});
        vm.load("a.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState().is(IdeogramViewModel::LoadState::Case::failed), 20000);
        vm.fetchLinkagePoiRow(3);
        vm.fetchPoiLinkage(3);
        // Gives a request that was sent by mistake time to reach the server before they are
        // counted.
        QTest::qWait(100);
        QCOMPARE(service.server.count("GET", "/poi_row"), 0);
    }

    void linkageRowThroughTheBinMap_data()
    {
        QTest::addColumn<qint64>("bin");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<qint64>("replyCount");
        QTest::addColumn<bool>("published");
        QTest::newRow("shown bin 10") << qint64(10) << "10" << qint64(640) << true;
        // The first chr2 bin: 300 shown bins minus none before it, plus the 40 left out, gives
        // 340.
        QTest::newRow("shown bin 300 is service bin 340") << qint64(300) << "340" << qint64(640) << true;
        // The map has 600 entries, so 700 has no translation and is sent unchanged.
        QTest::newRow("outside the map goes as it is") << qint64(700) << "700" << qint64(640) << true;
        QTest::newRow("one value too few") << qint64(10) << "10" << qint64(639) << false;
        // A reply must cover all 640 service bins. One of 600 values matches the shown count but
        // cannot be mapped, so it is refused like the row that is one short.
        QTest::newRow("the shown count is not the service's") << qint64(10) << "10" << qint64(600) << false;
    }
    void linkageRowThroughTheBinMap()
    {
        QFETCH(qint64, bin);
        QFETCH(QString, sent);
        QFETCH(qint64, replyCount);
        QFETCH(bool, published);
        GenomeWideService service(false);
        IdeogramViewModel vm;
        showSubsetMatrix(vm, service.server);
        service.server.script("GET", "/poi_row", {Reply::json(rowReply(replyCount, 0.5f))});
        vm.fetchLinkagePoiRow(bin);
        QTRY_COMPARE_WITH_TIMEOUT(service.server.count("GET", "/poi_row"), 1, 20000);
        const auto r = service.server.requests("GET", "/poi_row").front();
        QStringList names;
        for (const auto &item : r.query)
            names.append(item.name);
        // This request names no normalization, unlike the ideogram's row, which asks for raw
        // values.
        QCOMPARE(names, (QStringList{"src", "bin", "resolution"}));
        QCOMPARE(*r.queryValue("bin"), sent);
        QCOMPARE(*r.queryValue("resolution"), QStringLiteral("5000000"));
        if (!published) {
            // A refused reply leaves nothing to wait for, so the test allows it some time to
            // arrive and then checks that the row is still empty.
            QTest::qWait(200);
            QVERIFY(vm.linkagePoiRow().empty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(vm.linkagePoiRow().size(), size_t(600), 20000);
        // Shown bin 299 is the last of chr1 and keeps its number: 0.5 + 299. The next shown bin
        // jumps to service bin 340.
        QCOMPARE(vm.linkagePoiRow()[299], 299.5f);
        QCOMPARE(vm.linkagePoiRow()[300], 340.5f); // chrM left out, shown order
    }

    void pointerLeavesBeforeTheReply()
    {
        GenomeWideService service(false);
        IdeogramViewModel vm;
        showSubsetMatrix(vm, service.server);
        service.server.script("GET", "/poi_row", {Reply::json(rowReply(640, 1)).after(300ms)});
        vm.fetchLinkagePoiRow(5);
        // The clear must come while the request is under way, so the test waits until the server
        // has it; the reply is held for another 300 ms.
        QTRY_COMPARE_WITH_TIMEOUT(service.server.count("GET", "/poi_row"), 1, 20000);
        vm.clearLinkagePoi();
        // One fetch and one clear leave the sequence at 1.
        QCOMPARE(vm.linkagePoiSequence(), 1);
        QTest::qWait(600);
        QVERIFY(vm.linkagePoiRow().empty());
    }

    void onlyTheLatestRequestIsPublished()
    {
        GenomeWideService service(false);
        IdeogramViewModel vm;
        showSubsetMatrix(vm, service.server);
        // Bin 10's reply comes last; bin 11 was asked for last.
        service.server.route("GET", "/poi_row", [](const backend::Request &r) {
            // Bin 10 gets values from 1000 and a 500 ms delay, bin 11 values from 2000 at once, so
            // the first value tells whose reply is shown.
            const bool first = r.queryValue("bin") == QStringLiteral("10");
            return Reply::json(rowReply(640, first ? 1000.0f : 2000.0f)).after(first ? 500ms : 0ms);
        });
        vm.fetchLinkagePoiRow(10);
        vm.fetchLinkagePoiRow(11);
        QTRY_COMPARE_WITH_TIMEOUT(vm.linkagePoiRow().size(), size_t(600), 20000);
        QCOMPARE(vm.linkagePoiRow()[0], 2000.0f);
        // Outlasts the 500 ms delay, so bin 10's reply has had time to arrive and could have
        // replaced the row.
        QTest::qWait(800);
        QCOMPARE(vm.linkagePoiRow()[0], 2000.0f);
    }

    void ideogramRowsAgainstTheDemo()
    {
        GenomeWideService service(true);
        IdeogramViewModel vm;
        vm.load("s3://demo/sample.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState() == IdeogramViewModel::LoadState::loaded(), 120000);
        vm.fetchPoiLinkage(5);
        QTRY_COMPARE_WITH_TIMEOUT(vm.poiLinkage().size(), 26, 20000);
        QCOMPARE(vm.poiLinkage().value("chr1").size(), size_t(125));
        const auto r = service.server.requests("GET", "/poi_row").front();
        QCOMPARE(*r.queryValue("normalization"), QStringLiteral("raw"));
        // The summary's resolution, not the 5,000,000 of the finest matrix tier, because the row
        // is drawn against the ideogram's bins.
        QCOMPARE(*r.queryValue("resolution"), QStringLiteral("2000000"));
        // The bin's own diagonal is its largest contact.
        const auto &chr1 = vm.poiLinkage().value("chr1");
        // The position within chr1 equals the requested bin, as chr1 comes first in the genome and
        // its bins start at 0.
        QCOMPARE(std::max_element(chr1.begin(), chr1.end()) - chr1.begin(), 5);

        vm.clearPoiLinkage();
        QVERIFY(vm.poiLinkage().isEmpty());
        QCOMPARE(vm.poiSequence(), 1);
    }
};

KESTRINE_TEST(PoiRowsTest)
#include "tst_poi.moc"
