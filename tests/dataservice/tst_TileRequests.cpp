/*
 * Checks how TileClient turns tile requests into HTTP calls and turns the replies into floats,
 * shapes and errors, with a scripted local server in place of the real one. A typical test scripts
 * a reply, issues a fetch through fetchLocal or fetchBatch, waits for it with await, and then
 * inspects either the decoded tile, the thrown error or the request that the server recorded. The
 * reply has to be scripted before the fetch that consumes it. The server and client are fixture
 * members that init and cleanup start and stop around every test row, while the free helpers build
 * reply bodies, headers and batch entries.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"
#include "TileBackend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <cstring>

using backend::Reply;
using testsupport::await;

namespace {

// Copies the floats in the byte order of the host, with no conversion. The fixed base64 texts
// further down pair with the same float values only on a little-endian machine.
QByteArray floatBytes(std::initializer_list<float> values)
{
    // The buffer starts uninitialized because the copy below fills every byte: two floats give 8
    // bytes, and an empty list gives an empty array.
    QByteArray bytes(qsizetype(values.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), std::data(values), size_t(bytes.size()));
    return bytes;
}

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Content-Type is appended after the given headers, so a test controls the metadata headers
// completely, including leaving one out, and still gets a binary 200 reply.
Reply tileReply(const QByteArray &body, const Headers &headers)
{
    Reply r = Reply::empty(200);
    r.body = body;
    r.headers = headers;
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/octet-stream")});
    return r;
}

// The order is relied upon: strictHeaders_data edits and removes headers by position, with rows at
// 0, cols at 1, mode at 2 and normalization at 3. The default 2 by 2 matches fetchLocal, whose
// window of 0 to 200 at resolution 100 has two bins per side.
Headers shapeHeaders(const QByteArray &rows = "2", const QByteArray &cols = "2")
{
    return {{"X-Shape-Rows", rows}, {"X-Shape-Cols", cols}, {"X-Mode", "observed"},
            {"X-Normalization", "weight"}};
}

// Builds a successful batch entry holding every field the client insists on. Error rows start from
// it and remove or overwrite one key, so the failure can be put down to that key alone. The
// default 1 by 1 shape suits a single float.
QJsonObject entry(qint64 index, const QByteArray &floats, QJsonArray shape = {1, 1})
{
    return {{"index", index},
            {"data", QString::fromLatin1(floats.toBase64())},
            {"shape", shape},
            {"mode", "observed"},
            {"normalization", "raw"}};
}

Reply batchReply(const QJsonArray &results)
{
    return Reply::json(QJsonDocument(QJsonObject{{"results", results}}).toJson(QJsonDocument::Compact));
}

// Leaves chrom2, start2, end2, oe and blockSizeMb untouched, so batchBody can use it to see what a
// request with defaults puts on the wire.
BatchTileRequest batchRequest(const QString &chrom)
{
    BatchTileRequest r;
    r.src = "s3://bucket/sample.mcool";
    r.chrom = chrom;
    r.start = 0;
    r.end = 1000;
    r.resolution = 100;
    r.normalization = "raw";
    return r;
}

} // namespace

// QTest runs the private slots as tests and feeds each slot from the one with the same name plus
// _data. The fetch helpers stay outside that section so that they are not run as tests themselves.
class TileRequestsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<CloudClient> client;

    // The arguments are fixed, so differences between tests come from the scripted reply alone. A
    // failed fetch surfaces here as an exception thrown out of await.
    BinaryTileResponse fetchLocal()
    {
        return await(TileClient::fetchTile("/data/a.mcool", "chr1", 0, 200, 100, "weight"));
    }

    // Asks for chr1 up to chrN. The default of three fits the replies that use the indexes 0, 1
    // and 2.
    std::vector<BinaryTileResponse> fetchBatch(int n = 3)
    {
        std::vector<BatchTileRequest> requests;
        for (int i = 0; i < n; ++i)
            requests.push_back(batchRequest(QStringLiteral("chr%1").arg(i + 1)));
        return await(TileClient::fetchTilesBatch(requests));
    }

private slots:
    // QTest calls this before each data row, not once per function, so scripted replies and
    // recorded requests belong to a single row. That is why tests can look at request 0 without
    // searching for their own.
    void init()
    {
        startTileBackend(server, client);
    }
    void cleanup() { stopTileBackend(server, client); }

    void remoteSources_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<bool>("remote");
        QTest::newRow("http") << "http://127.0.0.1:56232/f/0123" << true;
        QTest::newRow("https") << "https://host/a.mcool" << true;
        QTest::newRow("s3") << "s3://bucket/a.mcool" << true;
        QTest::newRow("upper-case scheme") << "HTTP://host/a.mcool" << false;
        QTest::newRow("local path") << "/data/a.mcool" << false;
        QTest::newRow("file URL") << "file:///data/a.mcool" << false;
        QTest::newRow("leading blank") << " s3://bucket/a" << false;
    }
    void remoteSources()
    {
        QFETCH(QString, src);
        QFETCH(bool, remote);
        QCOMPARE(TileClient::isRemoteSource(src), remote);
    }

    void tileBodyLengths_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::vector<float>>("expected");
        const QByteArray two = floatBytes({1.5f, -2.25f});
        QTest::newRow("whole floats") << two << std::vector<float>{1.5f, -2.25f};
        // Only whole groups of four bytes count: 10 bytes give two floats and the last 2 bytes are
        // dropped, and 3 bytes give none. Neither case is an error.
        QTest::newRow("10 bytes") << two + "ab" << std::vector<float>{1.5f, -2.25f};
        QTest::newRow("3 bytes") << QByteArray("abc") << std::vector<float>{};
        QTest::newRow("empty") << QByteArray() << std::vector<float>{};
        // Disagreeing with the 2 × 2 shape is passed on as it is.
        QTest::newRow("3 floats for 2 x 2") << floatBytes({1, 2, 3}) << std::vector<float>{1, 2, 3};
    }
    void tileBodyLengths()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::vector<float>, expected);
        server->script("GET", "/tile/bytes", {tileReply(body, shapeHeaders())});
        const BinaryTileResponse tile = fetchLocal();
        QCOMPARE(tile.floats, expected);
        QCOMPARE(tile.shape, (std::vector<qint64>{2, 2}));
        QCOMPARE(tile.mode, QStringLiteral("observed"));
        QCOMPARE(tile.normalization, QStringLiteral("weight"));
        // Optional values stay unset when their headers are absent, rather than becoming an empty
        // text or a zero timing.
        QVERIFY(!tile.warning);
        QVERIFY(!tile.phaseTiming);
    }

    // The four metadata headers are mandatory, and the two shape values must parse as whole
    // decimal integers. A sign is allowed, so "+3" and "-1" pass, and the range of the number is
    // not judged beyond fitting the integer type.
    void strictHeaders_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("complete") << shapeHeaders("+3", "0") << true;
        QTest::newRow("negative rows are passed on") << shapeHeaders("-1", "2") << true;
        QTest::newRow("rows 2.0") << shapeHeaders("2.0", "2") << false;
        QTest::newRow("rows hex") << shapeHeaders("0x2", "2") << false;
        QTest::newRow("rows inner blank") << shapeHeaders("1 2", "2") << false;
        // Qt's HTTP layer drops a header whose value is empty and trims blanks
        // around a value, so what these rows send is not what the decoder reads:
        // an empty header arrives as a missing one, "2 " arrives as "2".
        QTest::newRow("rows sent empty arrive missing") << shapeHeaders("", "2") << false;
        Headers emptyMode = shapeHeaders();
        emptyMode[2].second = "";
        QTest::newRow("mode sent empty arrives missing") << emptyMode << false;
        Headers emptyNorm = shapeHeaders();
        emptyNorm[3].second = "";
        QTest::newRow("normalization sent empty arrives missing") << emptyNorm << false;
        QTest::newRow("rows sent with a trailing blank arrive trimmed") << shapeHeaders("2 ", "2") << true;
        // This is 2^63, one more than a signed 64-bit integer can hold. It is refused like text
        // that is no number, not clamped or wrapped.
        QTest::newRow("cols too large") << shapeHeaders("2", "9223372036854775808") << false;
        Headers noCols = shapeHeaders();
        noCols.removeAt(1);
        QTest::newRow("cols missing") << noCols << false;
        Headers noMode = shapeHeaders();
        noMode.removeAt(2);
        QTest::newRow("mode missing") << noMode << false;
        Headers noNorm = shapeHeaders();
        noNorm.removeAt(3);
        QTest::newRow("normalization missing") << noNorm << false;
        // Header names are matched without regard to case, as HTTP requires. The mode and
        // normalization values "m" and "n" pass as well, so these texts are not checked against a
        // fixed list.
        Headers lower{{"x-shape-rows", "1"}, {"x-shape-cols", "1"}, {"x-mode", "m"},
                      {"x-normalization", "n"}};
        QTest::newRow("lower-case names") << lower << true;
    }
    void strictHeaders()
    {
        QFETCH(Headers, headers);
        QFETCH(bool, accepted);
        server->script("GET", "/tile/bytes", {tileReply(floatBytes({1}), headers)});
        // An accepted row asserts only that no exception escapes, since an exception leaving the
        // slot would fail the test.
        if (accepted) {
            fetchLocal();
            return;
        }
        // QFAIL leaves the function if the fetch returns normally, so the row passes only through
        // the catch. An unparsable value and a missing header share the same error case.
        try {
            fetchLocal();
            QFAIL("expected missingHeaders");
        } catch (const TileClientError &e) {
            QCOMPARE(e.kind(), TileClientError::Case::missingHeaders);
        }
    }

    // Runs three fetches in one test, each with its own scripted reply and with h rebuilt first,
    // so that headers from an earlier step do not leak into the next. The empty body is fine
    // because only the headers matter here.
    void optionalHeaders()
    {
        Headers h = shapeHeaders();
        h << std::pair<QByteArray, QByteArray>{"X-Warning", "Window clipped"}
          << std::pair<QByteArray, QByteArray>{"X-Server-Ms", "42"}
          << std::pair<QByteArray, QByteArray>{"X-Cache-Hit", "1"};
        server->script("GET", "/tile/bytes", {tileReply({}, h)});
        BinaryTileResponse tile = fetchLocal();
        QCOMPARE(tile.warning, std::optional<QString>("Window clipped"));
        QCOMPARE(tile.serverMs, std::optional<qint64>(42));
        // A single phase header is enough to create the timing. The phases without a header keep
        // their default value, which is why a default object with just cacheHit set compares
        // equal.
        TilePhaseTiming onlyCache;
        onlyCache.cacheHit = 1;
        QCOMPARE(tile.phaseTiming, std::optional<TilePhaseTiming>(onlyCache));

        // Optional headers are lenient where the shape headers are strict: a value that does not
        // parse is treated as absent and the tile is still delivered.
        h = shapeHeaders();
        h << std::pair<QByteArray, QByteArray>{"X-Cache-Hit", "true"}
          << std::pair<QByteArray, QByteArray>{"X-Server-Ms", "fast"};
        server->script("GET", "/tile/bytes", {tileReply({}, h)});
        tile = fetchLocal();
        QVERIFY(!tile.phaseTiming); // "true" is no integer, so no phase header at all
        QVERIFY(!tile.serverMs);

        // Each header gets a different number, so two phases swapped in the mapping would show.
        // The names follow the field order of TilePhaseTiming: X-Open-Ms carries 1 and
        // X-Finalize-Ms carries 8, while the last 0 is cacheHit, for which no header is sent.
        h = shapeHeaders();
        const char *names[] = {"X-Open-Ms",  "X-Metadata-Ms", "X-Index-Ms",
                               "X-Pixel-Ms", "X-Filter-Ms",   "X-Balance-Ms",
                               "X-Assemble-Ms", "X-Finalize-Ms"};
        for (int i = 0; i < 8; ++i)
            h << std::pair<QByteArray, QByteArray>{names[i], QByteArray::number(i + 1)};
        server->script("GET", "/tile/bytes", {tileReply({}, h)});
        tile = fetchLocal();
        QCOMPARE(tile.phaseTiming, std::optional<TilePhaseTiming>({1, 2, 3, 4, 5, 6, 7, 8, 0}));
    }

    // A non-success status is reported before any demand for metadata headers, which this JSON
    // reply does not carry. The body is handed on word for word, not reduced to its detail text.
    void tileErrors()
    {
        server->script("GET", "/tile/bytes", {Reply::json(R"({"detail":"no such chromosome"})", 400)});
        try {
            fetchLocal();
            QFAIL("expected httpError");
        } catch (const TileClientError &e) {
            QCOMPARE(e.kind(), TileClientError::Case::httpError);
            QCOMPARE(e.statusCode(), 400);
            QCOMPARE(e.body(), QStringLiteral(R"({"detail":"no such chromosome"})"));
        }
    }

    // The second window is sent as a whole or not at all. Unset parts are taken from the first
    // window, and the result is sent only if it differs from that window: with 100 to 900 and end2
    // = 950, the query gains chrom2=chr1, start2=100 and end2=950. The oe flag appears only when
    // true, and block_size_mb only for a remote source with a value other than 0.
    void tileQuery_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<std::optional<QString>>("chrom2");
        QTest::addColumn<std::optional<qint64>>("start2");
        QTest::addColumn<std::optional<qint64>>("end2");
        QTest::addColumn<bool>("oe");
        QTest::addColumn<qint64>("blockSizeMb");
        QTest::addColumn<QString>("expected");
        const QString local = "/d/a.mcool";
        const QString base = "src=%2Fd%2Fa.mcool&chrom=chr1&start=100&end=900&resolution=10&normalization=raw";
        const QString s3 = "s3://b/a.mcool";
        const QString s3Base = "src=s3%3A%2F%2Fb%2Fa.mcool&chrom=chr1&start=100&end=900&resolution=10&normalization=raw";
        const std::optional<QString> none;
        const std::optional<qint64> noInt;
        QTest::newRow("first window only") << local << none << noInt << noInt << false << qint64(0) << base;
        QTest::newRow("second window equal to the first")
            << local << std::optional<QString>("chr1") << noInt << noInt << false << qint64(0) << base;
        QTest::newRow("only end2 differs")
            << local << none << noInt << std::optional<qint64>(950) << false << qint64(0)
            << base + "&chrom2=chr1&start2=100&end2=950";
        QTest::newRow("other chromosome")
            << local << std::optional<QString>("chrX") << std::optional<qint64>(5)
            << std::optional<qint64>(50) << true << qint64(0)
            << base + "&chrom2=chrX&start2=5&end2=50&oe=true";
        QTest::newRow("block size for a remote source")
            << s3 << none << noInt << noInt << false << qint64(4) << s3Base + "&block_size_mb=4";
        QTest::newRow("no block size for a local source")
            << local << none << noInt << noInt << false << qint64(4) << base;
        QTest::newRow("block size 0 for a remote source")
            << s3 << none << noInt << noInt << true << qint64(0) << s3Base + "&oe=true";
    }
    void tileQuery()
    {
        QFETCH(QString, src);
        QFETCH(std::optional<QString>, chrom2);
        QFETCH(std::optional<qint64>, start2);
        QFETCH(std::optional<qint64>, end2);
        QFETCH(bool, oe);
        QFETCH(qint64, blockSizeMb);
        QFETCH(QString, expected);
        server->script("GET", "/tile/bytes", {tileReply({}, shapeHeaders())});
        await(TileClient::fetchTile(src, "chr1", 100, 900, 10, "raw", chrom2, start2, end2, oe,
                                    blockSizeMb));
        // The raw path is compared, not a parsed query, so the order of the parameters and the
        // percent-encoding of slashes and colons are part of what is checked.
        const auto r = server->requests("GET", "/tile/bytes").at(0);
        QCOMPARE(QString::fromLatin1(r.rawPath), "/tile/bytes?" + expected);
        QCOMPARE(r.header("Authorization").value_or(""), QByteArray("Bearer A1"));
    }

    // Sends one plain request and one with everything set. An empty result list is an acceptable
    // answer to two requests, so it serves here as a neutral reply.
    void batchBody()
    {
        server->script("POST", "/tiles", {batchReply({})});
        BatchTileRequest aa = batchRequest("chr1");
        BatchTileRequest ab = batchRequest("chr1");
        ab.chrom2 = "chr2";
        ab.start2 = 0;
        ab.end2 = 500;
        ab.oe = true;
        ab.blockSizeMb = 4;
        await(TileClient::fetchTilesBatch({aa, ab}));
        const auto r = server->requests("POST", "/tiles").at(0);
        QVERIFY(r.query.isEmpty());
        QCOMPARE(r.header("Content-Type").value_or(""), QByteArray("application/json"));
        const QJsonArray tiles = QJsonDocument::fromJson(r.body).object().value("tiles").toArray();
        QCOMPARE(tiles.size(), 2);
        const QJsonObject first = tiles[0].toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Unlike the tile query,
        // the batch body carries oe and block_size_mb even at their defaults of false and 0, while
        // the unset second window leaves no keys behind, not even null ones.
        QCOMPARE(first.keys(), (QStringList{"block_size_mb", "chrom", "end", "normalization", "oe",
                                            "resolution", "src", "start"}));
        QCOMPARE(first.value("oe"), QJsonValue(false));
        QCOMPARE(first.value("block_size_mb"), QJsonValue(0));
        const QJsonObject second = tiles[1].toObject();
        QCOMPARE(second.value("chrom2").toString(), QStringLiteral("chr2"));
        QCOMPARE(second.value("end2").toInteger(), 500);
        QCOMPARE(second.value("oe"), QJsonValue(true));
        QCOMPARE(second.value("block_size_mb").toInteger(), 4);
    }

    // The results arrive in the order 2, 0, 1 and must come out as 0, 1, 2, so callers can pair
    // tiles with requests by position. Each tile has different floats to make a misplaced one
    // visible.
    void batchOrderedByIndex()
    {
        QJsonObject e1 = entry(1, floatBytes({1}));
        e1.insert("warning", "clipped");
        e1.insert("server_ms", 12);
        // As with the headers, a partial set of phases is enough: pixel and cache_hit are filled
        // and the others keep their defaults.
        e1.insert("phase_ms", QJsonObject{{"pixel", 7}, {"cache_hit", 1}});
        server->script("POST", "/tiles", {batchReply({entry(2, floatBytes({2})), entry(0, floatBytes({0, 0.5f}), {1, 2}), e1})});
        const auto tiles = fetchBatch();
        QCOMPARE(tiles.size(), size_t(3));
        QCOMPARE(tiles[0].floats, (std::vector<float>{0, 0.5f}));
        QCOMPARE(tiles[0].shape, (std::vector<qint64>{1, 2}));
        QCOMPARE(tiles[1].floats, std::vector<float>{1});
        QCOMPARE(tiles[2].floats, std::vector<float>{2});
        QCOMPARE(tiles[1].warning, std::optional<QString>("clipped"));
        QCOMPARE(tiles[1].serverMs, std::optional<qint64>(12));
        TilePhaseTiming phases;
        phases.pixel = 7;
        phases.cacheHit = 1;
        QCOMPARE(tiles[1].phaseTiming, std::optional<TilePhaseTiming>(phases));
        QVERIFY(!tiles[0].phaseTiming);
        QCOMPARE(tiles[0].mode, QStringLiteral("observed"));
    }

    // Three requests answered by two entries give two tiles, with no error and no placeholder for
    // the gap. A caller must therefore check the size before indexing by request number.
    void batchWithFewerResults()
    {
        server->script("POST", "/tiles", {batchReply({entry(0, floatBytes({1})), entry(1, floatBytes({2}))})});
        QCOMPARE(fetchBatch(3).size(), size_t(2));
    }

    // An entry that carries an error becomes an httpError with its own status, or 400 if it has
    // none, and the error wins even when usable data stands beside it. An entry with neither an
    // error nor a complete set of fields is an unexpectedResponse.
    void batchEntryErrors_data()
    {
        QTest::addColumn<QJsonObject>("bad");
        QTest::addColumn<qint64>("status"); // 0: unexpectedResponse
        QTest::addColumn<QString>("body");
        QJsonObject plain{{"index", 1}, {"error", "chromosome not found"}};
        QTest::newRow("error without status") << plain << qint64(400) << "chromosome not found";
        QJsonObject withStatus = plain;
        withStatus.insert("status_code", 404);
        QTest::newRow("error with status") << withStatus << qint64(404) << "chromosome not found";
        QJsonObject errorAndData = entry(1, floatBytes({1}));
        errorAndData.insert("error", "late");
        QTest::newRow("error beside data") << errorAndData << qint64(400) << "late";

        QJsonObject noData = entry(1, floatBytes({1}));
        noData.remove("data");
        QTest::newRow("no data") << noData << qint64(0) << QString();
        QJsonObject noShape = entry(1, floatBytes({1}));
        noShape.remove("shape");
        QTest::newRow("no shape") << noShape << qint64(0) << QString();
        QTest::newRow("three-element shape") << entry(1, floatBytes({1}), {1, 1, 1}) << qint64(0) << QString();
        QJsonObject noMode = entry(1, floatBytes({1}));
        noMode.remove("mode");
        QTest::newRow("no mode") << noMode << qint64(0) << QString();
        QJsonObject noNorm = entry(1, floatBytes({1}));
        noNorm.remove("normalization");
        QTest::newRow("no normalization") << noNorm << qint64(0) << QString();
        // The texts below are damaged forms of "AACAPw==", which base64Floats accepts. The decoder
        // must refuse them outright, since a lenient one would skip the odd character and yield
        // wrong floats.
        auto withData = [](const char *data) {
            QJsonObject o = entry(1, {});
            o.insert("data", data);
            return o;
        };
        QTest::newRow("line break in base64") << withData("AACA\nPw==") << qint64(0) << QString();
        QTest::newRow("character outside the alphabet") << withData("AAC*Pw==") << qint64(0) << QString();
        QTest::newRow("missing padding") << withData("AACAPw") << qint64(0) << QString();
        QTest::newRow("padding inside") << withData("AA=APw==") << qint64(0) << QString();
        QTest::newRow("url-safe alphabet") << withData("AAC_Pw==") << qint64(0) << QString();
    }
    void batchEntryErrors()
    {
        QFETCH(QJsonObject, bad);
        QFETCH(qint64, status);
        QFETCH(QString, body);
        // The bad entry sits between two good ones, at indexes 0 and 2, to show that one failing
        // entry fails the whole batch and no partial result is returned.
        server->script("POST", "/tiles", {batchReply({entry(0, floatBytes({1})), bad, entry(2, floatBytes({1}))})});
        try {
            fetchBatch();
            QFAIL("expected the batch to fail");
        } catch (const TileClientError &e) {
            if (status == 0) {
                QCOMPARE(e.kind(), TileClientError::Case::unexpectedResponse);
            } else {
                QCOMPARE(e.kind(), TileClientError::Case::httpError);
                QCOMPARE(e.statusCode(), status);
                QCOMPARE(e.body(), body);
            }
        }
    }

    // These replies fail one level earlier than the entry errors: results, index and the element
    // type of shape are demanded while the JSON is decoded, so a json::DecodingError arrives
    // instead of a TileClientError.
    void batchReplyNotDecodable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no results") << QByteArray(R"({"tiles":[]})");
        QTest::newRow("entry without index") << QByteArray(R"({"results":[{"data":"","shape":[0,0]}]})");
        QTest::newRow("shape of strings") << QByteArray(R"({"results":[{"index":0,"shape":["1","1"]}]})");
        QTest::newRow("not JSON") << QByteArray("results");
    }
    void batchReplyNotDecodable()
    {
        QFETCH(QByteArray, text);
        server->script("POST", "/tiles", {Reply::json(text)});
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, fetchBatch());
    }

    // Follows the same rule for leftover bytes as the binary body. Eight characters with two pads
    // are 4 bytes, one float; with one pad they are 5 bytes, still one float with a byte dropped;
    // four characters are 3 bytes and give none.
    void base64Floats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<float>>("expected");
        QTest::newRow("empty") << "" << std::vector<float>{};
        QTest::newRow("one float, two pads") << "AACAPw==" << std::vector<float>{1.0f};
        QTest::newRow("five bytes, one pad") << "AACAP0E=" << std::vector<float>{1.0f};
        QTest::newRow("three bytes") << "AACA" << std::vector<float>{};
        QTest::newRow("two floats")
            << QString::fromLatin1(floatBytes({-3.5f, 1e-8f}).toBase64()) << std::vector<float>{-3.5f, 1e-8f};
    }
    void base64Floats()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<float>, expected);
        const auto floats = TileClient::floatsFromBase64(text);
        // Empty text is a success with no floats, so the result must hold a value here too; an
        // unset result is kept apart from an empty one.
        QVERIFY(floats);
        QCOMPARE(*floats, expected);
    }
};

// A class with Q_OBJECT defined in a source file needs the moc output included in that same file,
// after the class, as done below.
KESTRINE_TEST(TileRequestsTest)
#include "tst_TileRequests.moc"
