/*
 * Checks how the data service's info reply is read from and written to JSON. Reply texts go
 * through json::decode into an InfoResponse, whose members are then compared one by one, and one
 * test goes the other way through toJson and json::encode. Together the cases fix which keys a
 * reply must hold, which may be absent or null, and which value types are refused. The tests share
 * no state, so they can run in any order.
 */
#include "TestMain.h"

#include "dataservice/InfoResponse.h"

#include <QJsonDocument>
#include <QTest>

class InfoResponseTest : public QObject {
    Q_OBJECT

    static InfoResponse decode(const char *text) { return json::decode<InfoResponse>(text); }

private slots:
    void decodesEveryField()
    {
        // The chromosomes are listed out of alphabetical order to show that the reply's order is
        // kept, and the key "unknown" shows that keys the type doesn't know are skipped rather
        // than refused.
        const InfoResponse r = decode(R"({"resolutions":[1000,5000],"chromosomes":["chr2","chr1"],
            "assembly":"hg38","chromsizes":{"chr1":248956422,"chr2":242193529},
            "normalizations":["raw","weight"],"avg_linkage_mean_at_ref":0.25,
            "avg_linkage_ref_res":50000,"cache":"warm","unknown":{"x":1}})");
        QCOMPARE(r.resolutions, (std::vector<qint64>{1000, 5000}));
        QCOMPARE(r.chromosomes, (QStringList{"chr2", "chr1"}));
        QCOMPARE(r.assembly, std::optional<QString>("hg38"));
        QCOMPARE(r.chromsizes.at("chr1"), 248956422);
        QCOMPARE(r.chromsizes.size(), size_t(2));
        QCOMPARE(r.normalizations, std::optional<QStringList>({"raw", "weight"}));
        QCOMPARE(r.avgLinkageMeanAtRef, std::optional<double>(0.25));
        QCOMPARE(r.avgLinkageRefRes, std::optional<qint64>(50000));
        QCOMPARE(r.cache, std::optional<QString>("warm"));
    }

    void optionalFieldsAbsentOrNull()
    {
        // Empty lists and an empty chromsizes object are valid, since the required keys need only
        // be there. Null and a left-out key both give an empty optional: assembly is null here,
        // cache is absent.
        const InfoResponse r = decode(R"({"resolutions":[],"chromosomes":[],"chromsizes":{},
            "assembly":null,"normalizations":null,"avgLinkageRefRes":5000})");
        QVERIFY(r.resolutions.empty());
        QVERIFY(!r.assembly);
        QVERIFY(!r.normalizations);
        QVERIFY(!r.avgLinkageMeanAtRef);
        QVERIFY(!r.avgLinkageRefRes); // camel case is not the wire key
        QVERIFY(!r.cache);
    }

    void integerMeanReadsAsFloat()
    {
        // A JSON writer may send a whole-numbered mean without a decimal point, so 2 has to be
        // read as 2.0 and not refused as an integer.
        const InfoResponse r = decode(
            R"({"resolutions":[1],"chromosomes":["c"],"chromsizes":{"c":1},"avg_linkage_mean_at_ref":2})");
        QCOMPARE(r.avgLinkageMeanAtRef, std::optional<double>(2.0));
    }

    void rejectsMissingOrMistyped_data()
    {
        // Each row has a single defect in an otherwise valid reply, so a failure points to one
        // rule. Optional keys are checked too: a null assembly reads as absent, but the number 38
        // is an error.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no resolutions") << QByteArray(R"({"chromosomes":[],"chromsizes":{}})");
        QTest::newRow("no chromosomes") << QByteArray(R"({"resolutions":[],"chromsizes":{}})");
        QTest::newRow("no chromsizes") << QByteArray(R"({"resolutions":[],"chromosomes":[]})");
        QTest::newRow("null resolutions")
            << QByteArray(R"({"resolutions":null,"chromosomes":[],"chromsizes":{}})");
        QTest::newRow("resolution as string")
            << QByteArray(R"({"resolutions":["5000"],"chromosomes":[],"chromsizes":{}})");
        QTest::newRow("fractional size")
            << QByteArray(R"({"resolutions":[],"chromosomes":[],"chromsizes":{"c":1.5}})");
        QTest::newRow("fractional ref res") << QByteArray(
            R"({"resolutions":[],"chromosomes":[],"chromsizes":{},"avg_linkage_ref_res":5000.5})");
        QTest::newRow("assembly as number")
            << QByteArray(R"({"resolutions":[],"chromosomes":[],"chromsizes":{},"assembly":38})");
    }
    void rejectsMissingOrMistyped()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<InfoResponse>(text));
    }

    void encodesOnlyPresentFields()
    {
        InfoResponse r;
        r.resolutions = {5000};
        r.chromosomes = {"chr1"};
        r.chromsizes = {{"chr1", 100}};
        QJsonObject o = r.toJson().toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Unset optionals must
        // leave no key behind, not even a null one.
        QCOMPARE(o.keys(), (QStringList{"chromosomes", "chromsizes", "resolutions"}));

        r.avgLinkageRefRes = 50000;
        r.normalizations = QStringList{"raw"};
        o = r.toJson().toObject();
        QCOMPARE(o.value("avg_linkage_ref_res").toInteger(), 50000);
        // The round trip goes through the encoded text, so writer and reader have to agree on the
        // key names.
        const InfoResponse back = json::decode<InfoResponse>(json::encode(r));
        QCOMPARE(back.normalizations, r.normalizations);
        QCOMPARE(back.chromsizes, r.chromsizes);
    }
};

KESTRINE_TEST(InfoResponseTest)
#include "tst_InfoResponse.moc"
