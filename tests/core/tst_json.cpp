/*
 * Checks decoding JSON text into C++ values and writing values back as text. Record and Inner
 * stand in for an application's types: json::decode reaches their fromJson, which looks up fields
 * by key. The tests vary the text and the key option, and expect either exact values or a
 * json::DecodingError whose path leads to the offending field. The remaining tests take plain
 * integers, strings, booleans and UUIDs through the same calls, without a record.
 */
#include "TestMain.h"

#include "core/Json.h"

#include <QTest>

namespace {

// The nested level for the error paths: a role that is not a string must be reported as
// innerRecord.role, with the outer key in front.
struct Inner {
    QString role;
    static Inner fromJson(const json::Value &v) { return {v.toObject().get<QString>(u"role")}; }
};

// Has a field for each way of looking up a key: get throws when the key is missing or null, opt
// gives an empty optional, and value takes a fallback. Keys are asked for in camelCase whatever
// the text uses.
struct Record {
    QString accessToken;
    qint64 expiresIn = 0;
    std::optional<QString> note;
    std::optional<Inner> inner;
    std::map<QString, qint64> counts;

    static Record fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        Record r;
        r.accessToken = o.get<QString>(u"accessToken");
        r.expiresIn = o.get<qint64>(u"expiresIn");
        // Missing and null both give an empty optional, but a wrong type still throws:
        // "note":false fails with the path note.
        r.note = o.opt<QString>(u"note");
        r.inner = o.opt<Inner>(u"innerRecord");
        // The empty map as fallback lets texts without this key decode, which most rows rely on.
        r.counts = o.value<std::map<QString, qint64>>(u"countsByKey", {});
        return r;
    }
};

} // namespace

class JsonTest : public QObject {
    Q_OBJECT
private slots:
    void snakeCaseAndCamelCaseKeysBothDecode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("snake") << QByteArray(R"({"access_token":"a","expires_in":5})");
        QTest::newRow("camel") << QByteArray(R"({"accessToken":"a","expiresIn":5})");
    }
    void snakeCaseAndCamelCaseKeysBothDecode()
    {
        QFETCH(QByteArray, text);
        // Both rows run with SnakeCase, so that option must still find keys already written in
        // camelCase.
        const auto r = json::decode<Record>(text, {json::Keys::SnakeCase});
        QCOMPARE(r.accessToken, QStringLiteral("a"));
        QCOMPARE(r.expiresIn, 5);
        QVERIFY(!r.note);
    }

    void literalKeysAreNotConverted()
    {
        // Without the option keys are matched as written: access_token is not accessToken, so the
        // required field is missing and decoding throws.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::decode<Record>(R"({"access_token":"a","expires_in":5})"));
    }

    void dictionaryKeysAreNeverConverted()
    {
        const auto r = json::decode<Record>(
            R"({"access_token":"a","expires_in":1,"counts_by_key":{"chr_1":2,"someKey":3}})",
            {json::Keys::SnakeCase});
        // The key counts_by_key is converted because it names a field; the keys inside the map are
        // data, so chr_1 must not turn into chr1.
        QCOMPARE(r.counts.size(), size_t(2));
        QCOMPARE(r.counts.at("chr_1"), 2);
        QCOMPARE(r.counts.at("someKey"), 3);
    }

    void requiredKeyErrorsNameThePath_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("path");
        // The path uses the name the code asked for, not the spelling in the text: access_token is
        // reported as accessToken.
        QTest::newRow("missing") << QByteArray(R"({"expires_in":1})") << "accessToken";
        QTest::newRow("null") << QByteArray(R"({"access_token":null,"expires_in":1})") << "accessToken";
        QTest::newRow("wrong type") << QByteArray(R"({"access_token":7,"expires_in":1})") << "accessToken";
        QTest::newRow("fraction for integer")
            << QByteArray(R"({"access_token":"a","expires_in":1.5})") << "expiresIn";
        QTest::newRow("nested")
            << QByteArray(R"({"access_token":"a","expires_in":1,"inner_record":{"role":1}})")
            << "innerRecord.role";
        QTest::newRow("optional of wrong type")
            << QByteArray(R"({"access_token":"a","expires_in":1,"note":false})") << "note";
        // The top-level value itself has the wrong type, before any key is looked up, so the path
        // is empty.
        QTest::newRow("not an object") << QByteArray("[1]") << "";
    }
    void requiredKeyErrorsNameThePath()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, path);
        try {
            json::decode<Record>(text, {json::Keys::SnakeCase});
            // QFAIL leaves the slot, so text that decodes without an error cannot pass by skipping
            // the catch block.
            QFAIL("decoded");
        } catch (const json::DecodingError &e) {
            QCOMPARE(e.path(), path);
        }
    }

    void optionalNullIsAbsent()
    {
        const auto r = json::decode<Record>(
            R"({"access_token":"a","expires_in":1,"note":null,"inner_record":null})",
            {json::Keys::SnakeCase});
        QVERIFY(!r.note);
        QVERIFY(!r.inner);
    }

    void integersAreExact_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("value");
        // 2^53+1 is the first positive integer a double cannot hold. A detour through double would
        // give 9007199254740992 and fail here.
        QTest::newRow("2^53+1") << QByteArray("9007199254740993") << Q_INT64_C(9007199254740993);
        QTest::newRow("max") << QByteArray("9223372036854775807")
                             << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << QByteArray("-9223372036854775808")
                             << std::numeric_limits<qint64>::min();
        QTest::newRow("integral float") << QByteArray("3.0") << qint64(3);
        QTest::newRow("exponent") << QByteArray("1e3") << qint64(1000);
    }
    void integersAreExact()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, value);
        QCOMPARE(json::decode<qint64>(text), value);
        // Compared with the plain digits, not with the input: 1e3 decodes to 1000 and must be
        // written as 1000.
        QCOMPARE(json::encode(json::decode<qint64>(text)), QByteArray::number(value));
    }

    void integerOutOfRangeFails()
    {
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<qint64>("1e19"));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<int>("4294967296"));
    }

    void invalidJsonFails_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray(R"({"a":)");
        // Closes a bracket it never opened. A parser that wrapped the text in brackets to read
        // top-level scalars would see [1],[2], and must still refuse it.
        QTest::newRow("two values") << QByteArray("1],[2");
        QTest::newRow("garbage") << QByteArray("\xff\xfe");
    }
    void invalidJsonFails()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::parse(text));
    }

    void scalarsAtTheTopLevel()
    {
        QCOMPARE(json::decode<QString>("\"hi\""), QStringLiteral("hi"));
        QCOMPARE(json::decode<bool>("true"), true);
        // The three characters a"b become six: the outer quotes and a backslash before the inner
        // quote are added.
        const QByteArray expected = "\"a\\\"b\"";
        QCOMPARE(json::encode(QStringLiteral("a\"b")), expected);
    }

    void uuidsAreCanonical_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lower") << QByteArray(R"("123e4567-e89b-12d3-a456-426614174000")") << true;
        QTest::newRow("upper") << QByteArray(R"("123E4567-E89B-12D3-A456-426614174000")") << true;
        // QUuid's own parser takes the form with braces, so the decoder has to be stricter than
        // that parser.
        QTest::newRow("braces") << QByteArray(R"("{123e4567-e89b-12d3-a456-426614174000}")") << false;
        QTest::newRow("short") << QByteArray(R"("123e4567")") << false;
        QTest::newRow("not hex") << QByteArray(R"("123e4567-e89b-12d3-a456-42661417400g")") << false;
    }
    void uuidsAreCanonical()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // Both valid rows are compared with the same lower-case text, so upper-case input is
        // accepted but does not survive into the output.
        if (valid)
            QCOMPARE(json::decode<QUuid>(text).toString(QUuid::WithoutBraces),
                     QStringLiteral("123e4567-e89b-12d3-a456-426614174000"));
        else
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<QUuid>(text));
    }

    void writerLeavesOutAbsentOptionals()
    {
        // An absent optional leaves its key out altogether; a null in the output has to be asked
        // for with putNull.
        const std::optional<QString> absent;
        const std::optional<qint64> present = Q_INT64_C(9007199254740993);
        const QJsonValue v = json::ObjectWriter()
                                 .put("email", QStringLiteral("a@b"))
                                 .put("first_name", absent)
                                 .put("size", present)
                                 .putNull("explicit");
        // QJsonObject keeps its keys sorted, so explicit comes before size although it was put
        // last. The size shows that 2^53+1 keeps its last digit when written.
        QCOMPARE(json::serialize(v), QByteArray(R"({"email":"a@b","explicit":null,"size":9007199254740993})"));
    }
};

KESTRINE_TEST(JsonTest)
#include "tst_json.moc"
