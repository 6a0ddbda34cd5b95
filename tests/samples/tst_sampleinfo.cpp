/*
 * Feeds JSON text to the decoders of AnyCodable and SampleInfo and compares values, display text
 * and error paths with what is expected. The record tests start from one base record, replace or
 * remove top-level keys and decode the resulting bytes. Several tests encode the value and decode
 * it again, which shows that absent entries and extra row keys survive the trip. The last tests
 * cover edits to the tumour type, where leaving it alone, clearing it and setting it are three
 * separate requests.
 */
#include "TestMain.h"

#include "samples/SampleInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object instead of
// an error. A typing slip in a literal therefore shows up later as missing keys.
QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

QByteArray js(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A small record; changes replace top-level keys (an undefined value removes one).
QByteArray record(std::initializer_list<std::pair<QString, QJsonValue>> changes = {})
{
    // The second svs row lacks chrom2 and carries a null key outside the header; the round-trip
    // test depends on both. The snv_indel table is present without rows, and cnv is not there at
    // all.
    QJsonObject o = obj(
        R"({)"
        R"("sample-name": "S1", "report-id": "R-7", "report-date": "2024-03-01",)"
        R"("is-editable": true, "is-owner": false,)"
        R"("metadata": {"Tumor Type": "AML", "Mean Coverage": 31.5, "unknown_count": 4},)"
        R"("files": {"mcool": {"path": "s3://demo/s1.mcool", "metadata": {"resolutions": [1000, 5000]}},)"
        R"("bam": {"path": "s3://demo/s1.bam"}},)"
        R"("results": {)"
        R"("svs": {"header": ["chrom1", "start1", "chrom2"],)"
        R"("data": [{"chrom1": "chr9", "start1": 130714000, "chrom2": "chr22"},)"
        R"({"chrom1": "chr1", "start1": 5.0, "extra": null}]},)"
        R"("snv_indel": {"header": ["chrom", "pos"], "data": []})"
        R"(},)"
        R"("unknown": {"ignored": true})"
        R"(})");
    // A change replaces the whole top-level value, so a new results drops both tables.
    // QJsonValue::Null is not undefined and goes in as an explicit null, which lets a test tell a
    // null key from a missing one.
    for (const auto &[key, value] : changes) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
    }
    return js(o);
}

const QJsonValue removed(QJsonValue::Undefined);

AnyCodable decodeCell(const QByteArray &jsonText, json::Keys keys = json::Keys::AsIs)
{
    return json::decode<AnyCodable>(jsonText, json::Decoder{keys});
}

} // namespace

class SampleInfoTest : public QObject {
    Q_OBJECT
private slots:
    void anyCodableDecodesAndDisplays_data()
    {
        // A number's kind follows from its value, not its spelling: 7, 7.0 and 3e1 are whole and
        // fit in a signed 64-bit integer, so they are Integer. A fraction, or a whole number out
        // of that range, is Double.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = AnyCodable::Kind;
        QTest::newRow("7") << QByteArray("7") << int(K::Integer) << "7";
        QTest::newRow("7.0 is an integer") << QByteArray("7.0") << int(K::Integer) << "7";
        QTest::newRow("3e1 is an integer") << QByteArray("3e1") << int(K::Integer) << "30";
        QTest::newRow("-12") << QByteArray("-12") << int(K::Integer) << "-12";
        QTest::newRow("7.25") << QByteArray("7.25") << int(K::Double) << "7.25";
        QTest::newRow("1e20 beyond 64 bits") << QByteArray("1e20") << int(K::Double) << "1e+20";
        // 2^63 is one more than the largest signed 64-bit value, 9223372036854775807, so it
        // becomes a Double. Its negative is the smallest such value and still fits.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << int(K::Double)
                              << "9.223372036854776e+18";
        QTest::newRow("-2^63 fits") << QByteArray("-9223372036854775808") << int(K::Integer)
                                    << "-9223372036854775808";
        QTest::newRow("0.00001") << QByteArray("0.00001") << int(K::Double) << "1e-05";
        QTest::newRow("0.000015") << QByteArray("0.000015") << int(K::Double) << "1.5e-05";
        QTest::newRow("0.0001 plain") << QByteArray("0.0001") << int(K::Double) << "0.0001";
        QTest::newRow("-0.5") << QByteArray("-0.5") << int(K::Double) << "-0.5";
        QTest::newRow("true") << QByteArray("true") << int(K::Bool) << "true";
        QTest::newRow("false") << QByteArray("false") << int(K::Bool) << "false";
        // Bool comes from the JSON words true and false alone, so a count of 0 or 1 is not
        // displayed as a word.
        QTest::newRow("0 is no Bool") << QByteArray("0") << int(K::Integer) << "0";
        QTest::newRow("1 is no Bool") << QByteArray("1") << int(K::Integer) << "1";
        QTest::newRow("null") << QByteArray("null") << int(K::Absent) << "";
        QTest::newRow("text keeps spaces") << QByteArray(R"("  a b  ")") << int(K::Text) << "  a b  ";
        QTest::newRow("array") << QByteArray(R"([1, "x", null, 2.5])") << int(K::Array)
                               << R"([1,"x",null,2.5])";
        QTest::newRow("map") << QByteArray(R"({"b": [true], "a": {}})") << int(K::Map)
                             << R"({"a":{},"b":[true]})";
    }

    void anyCodableDecodesAndDisplays()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const AnyCodable value = decodeCell(json);
        QCOMPARE(int(value.kind()), kind);
        QCOMPARE(value.stringValue(), text);
        // Encoding gives back the same value.
        QCOMPARE(decodeCell(json::serialize(value.toJson())), value);
    }

    void doublesBuiltInCode_data()
    {
        // A double made in code is not turned into an integer when it is whole: 42.0 shows as
        // 42.0, whereas a decoded 7.0 shows as 7.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The upper end of plain digits. Doubles from 2^54 up to 2^55 are 4 apart, so nextafter
        // gives 18014398509481988, which already switches to exponent form.
        const double twoTo54 = 18014398509481984.0;
        QTest::newRow("30.5") << 30.5 << "30.5";
        QTest::newRow("one tenth") << 0.1 << "0.1";
        QTest::newRow("whole") << 42.0 << "42.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("2^54 plain") << twoTo54 << "18014398509481984.0";
        QTest::newRow("next double up") << std::nextafter(twoTo54, 1e300) << "1.8014398509481988e+16";
        QTest::newRow("just below 1e-4") << 0.000099 << "9.9e-05";
        QTest::newRow("negative large") << -1.5e300 << "-1.5e+300";
        QTest::newRow("1/3") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("123456.789") << 123456.789 << "123456.789";
    }

    void doublesBuiltInCode()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // This comparison pins the exact digits; QCOMPARE on two doubles, as in the round trip
        // below, allows a small relative tolerance.
        QCOMPARE(AnyCodable(value).stringValue(), text);
        QCOMPARE(text.toDouble(), value); // round trip
    }

    void mapKeysStayAsSentUnderEitherDecoder()
    {
        // Map keys are data, such as metric names, so the decoder's key style must not touch them.
        // The space, the capitals and the underscore each give a conversion something to change.
        // The keys are compared in sorted order, capital M first.
        for (const json::Keys keys : {json::Keys::AsIs, json::Keys::SnakeCase}) {
            const AnyCodable value =
                decodeCell(R"({"Mean Coverage": 1, "someKey": 2, "snake_key": null})", keys);
            QVERIFY(value.mapValue());
            QCOMPARE(value.mapValue()->keys(),
                     QStringList({"Mean Coverage", "snake_key", "someKey"}));
            QVERIFY(value.mapValue()->value("snake_key").isAbsent());
        }
    }

    void recordDecodesAndRoundTrips()
    {
        const SampleInfo info = SampleInfo::decode(record());
        QCOMPARE(info.sampleName, "S1");
        QCOMPARE(info.reportId, "R-7");
        QCOMPARE(info.isEditableRaw, std::optional<bool>(true));
        QCOMPARE(info.isOwnerRaw, std::optional<bool>(false));
        QCOMPARE(info.metadata->value("Mean Coverage").stringValue(), "31.5");
        QCOMPARE(info.files.mcool->path, "s3://demo/s1.mcool");
        QVERIFY(!info.files.bai);
        QVERIFY(info.results.svs && info.results.snvIndel && !info.results.cnv);
        const VariantTable &svs = *info.results.svs;
        QCOMPARE(svs.header, QList<QString>({"chrom1", "start1", "chrom2"}));
        QCOMPARE(svs.data.size(), 2);
        QCOMPARE(svs.data[0].value("start1").integerValue(), std::optional<qint64>(130714000));
        // A row holds exactly the keys sent: a null cell keeps its key, a
        // missing column is missing, an extra key is kept.
        QCOMPARE(svs.data[1].keys(), QStringList({"chrom1", "extra", "start1"}));
        QVERIFY(svs.data[1].value("extra").isAbsent());
        // Rows share one string per column name.
        QVERIFY(svs.data[0].firstKey().constData() == svs.data[1].firstKey().constData());

        const QByteArray encoded = json::encode(info);
        // A search for any null at all would not work here: the extra cell of the second row is a
        // real null and has to come back for the comparison below.
        QVERIFY(!encoded.contains("null\"") && !encoded.contains(":null,\"cnv"));
        QCOMPARE(SampleInfo::decode(encoded), info);
    }

    void absentOptionalsStayAbsentOnTheWayBack()
    {
        // A key left out and a key sent as null both decode to an empty optional. The results key
        // is required, so it is sent as an empty object instead of being removed.
        const SampleInfo info = SampleInfo::decode(record({{"is-editable", removed},
                                                           {"is-owner", QJsonValue::Null},
                                                           {"metadata", QJsonValue::Null},
                                                           {"results", QJsonObject()}}));
        QVERIFY(!info.isEditableRaw);
        QVERIFY(!info.isOwnerRaw);
        QVERIFY(!info.metadata);
        QVERIFY(!info.results.svs && !info.results.cnv && !info.results.snvIndel);
        const QJsonObject encoded = json::toValue(info).toObject();
        QVERIFY(!encoded.contains("is-editable"));
        QVERIFY(!encoded.contains("is-owner"));
        QVERIFY(!encoded.contains("metadata"));
        QCOMPARE(encoded.value("results").toObject(), QJsonObject());
        // The whole text can be searched for null here, since the rows with their null cell were
        // replaced.
        QVERIFY(!json::serialize(encoded).contains("null"));
        QCOMPARE(SampleInfo::decode(json::serialize(encoded)), info);
    }

    void faultsFailTheWholeRecord_data()
    {
        // A path joins the keys as they were sent with dots and gives list positions from zero in
        // brackets, so data[1] is the second row. The rest of the record is valid, which leaves
        // one fault to be named.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("results missing") << record({{"results", removed}}) << "results";
        QTest::newRow("name null") << record({{"sample-name", QJsonValue::Null}}) << "sample-name";
        QTest::newRow("report id a number") << record({{"report-id", 7}}) << "report-id";
        QTest::newRow("flag a string") << record({{"is-owner", "yes"}}) << "is-owner";
        QTest::newRow("file without path")
            << record({{"files", obj(R"({"bam": {"metadata": {}}})")}}) << "files.bam.path";
        QTest::newRow("row not an object")
            << record({{"results", obj(R"({"cnv": {"header": ["a"], "data": [{"a": 1}, [1]]}})")}})
            << "results.cnv.data[1]";
        QTest::newRow("header entry not a string")
            << record({{"results", obj(R"({"svs": {"header": ["a", 2], "data": []}})")}})
            << "results.svs.header[1]";
        QTest::newRow("table without data")
            << record({{"results", obj(R"({"svs": {"header": []}})")}}) << "results.svs.data";
    }

    void faultsFailTheWholeRecord()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        try {
            // QFAIL returns from the test, so a record that decodes after all cannot slip through
            // to a pass.
            SampleInfo::decode(json);
            QFAIL("decoded");
        } catch (const json::DecodingError &e) {
            QCOMPARE(e.path(), path);
        }
    }

    void snakeCaseTableKeyOnly()
    {
        // The camel-case spelling counts as an unknown key: it is ignored without a fault and the
        // table stays absent.
        const SampleInfo info = SampleInfo::decode(
            record({{"results", obj(R"({"snvIndel": {"header": [], "data": []}})")}}));
        QVERIFY(!info.results.snvIndel);
    }

    void withTumorType()
    {
        // withTumorType returns a changed copy, so info and bare serve as the source for all cases
        // below. The first argument is a new name or nothing; the second leaves, clears or sets
        // the tumour type.
        const SampleInfo info = SampleInfo::decode(record());
        const SampleInfo bare = SampleInfo::decode(record({{"metadata", removed}}));

        // No change at all: only absent metadata becomes an empty map.
        QCOMPARE(info.withTumorType(std::nullopt, std::nullopt), info);
        SampleInfo expected = bare;
        expected.metadata = AnyCodable::Map();
        QCOMPARE(bare.withTumorType(std::nullopt, std::nullopt), expected);

        // Clearing where there is nothing to clear changes nothing else.
        QCOMPARE(bare.withTumorType(std::nullopt, ExplicitOptional<QString>::cleared()), expected);

        // Clearing removes only that entry.
        const SampleInfo cleared =
            info.withTumorType(std::nullopt, ExplicitOptional<QString>::cleared());
        QCOMPARE(cleared.metadata->keys(), QStringList({"Mean Coverage", "unknown_count"}));

        // Setting replaces it, an empty text too; a name renames.
        const SampleInfo set = info.withTumorType(QString("Renamed"),
                                                  ExplicitOptional<QString>::set(QString()));
        QCOMPARE(set.sampleName, "Renamed");
        // Empty text is a value and not a request to clear, so the entry is still there. The equal
        // size below shows that it was replaced and not added beside the old one.
        QCOMPARE(set.metadata->value("Tumor Type").textValue(), std::optional<QString>(""));
        QCOMPARE(set.metadata->size(), info.metadata->size());
        QCOMPARE(set.results, info.results);
        QCOMPARE(set.files, info.files);
        QCOMPARE(set.reportDate, info.reportDate);

        const SampleInfo added =
            bare.withTumorType(std::nullopt, ExplicitOptional<QString>::set(QString("CML")));
        QCOMPARE(added.metadata->keys(), QStringList({"Tumor Type"}));
        QCOMPARE(added.sampleName, bare.sampleName);
    }

    void explicitOptionalEncoding()
    {
        using E = ExplicitOptional<QString>;
        // An empty outer optional leaves the key out, a cleared value writes null and a set value
        // writes its text. The reader of the body can then tell no change from removal, which a
        // single optional could not express.
        const auto body = [](std::optional<E> tumorType) {
            return json::serialize(json::ObjectWriter().put("tumor_type", tumorType));
        };
        QCOMPARE(body(std::nullopt), QByteArray("{}"));
        QCOMPARE(body(E::cleared()), QByteArray(R"({"tumor_type":null})"));
        QCOMPARE(body(E::set("")), QByteArray(R"({"tumor_type":""})"));
        QCOMPARE(body(E::set("AML")), QByteArray(R"({"tumor_type":"AML"})"));
    }
};

KESTRINE_TEST(SampleInfoTest)
#include "tst_sampleinfo.moc"
