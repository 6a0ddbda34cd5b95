/*
 * Checks that the record's own JSON reader gives the same values as Qt's parser, and the same
 * refusals as the strict decoder. Most tests feed one text to recordjson::parse() and to viaQt()
 * and compare the AnyCodable results; others check that equal object keys share one string buffer,
 * within a document and across documents. The last test compares the two ways of decoding a whole
 * SampleInfo, errors included.
 */
#include "DemoSamples.h"
#include "TestMain.h"

#include "samples/RecordJson.h"
#include "samples/SampleInfo.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// JSON written with single quotes, which are easier to read here.
QByteArray j(const char *text) { return QByteArray(text).replace('\'', '"'); }

// Qt's reading of the same text, as AnyCodable.
AnyCodable viaQt(const QByteArray &text) { return AnyCodable::fromJsonValue(json::parse(text)); }

} // namespace

class RecordJsonTest : public QObject {
    Q_OBJECT
private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Covers the edges of number reading: 9223372036854775808 is one more than a qint64 can
        // hold, while its negative is the smallest value that fits. Whole numbers also appear with
        // a fraction or an exponent, as in 7.0 and 3e1, and zero appears with a minus sign.
        QTest::newRow("scalars") << QByteArray(j("[7, 7.0, 3e1, 7.25, 1e20, 9223372036854775808, -9223372036854775808,"
                                               " 0.00001, -0, -0.0, 1E+2, 2.5e-3, true, false, null]"));
        QTest::newRow("nested") << QByteArray(j("{'b': {'y': [1, {'z': null}], 'x': 't'}, 'a': []}"));
        QTest::newRow("spaces") << QByteArray(" \n\t{ \"k\" : [ 1 , 2 ] }\r\n ");
        QTest::newRow("escapes") << QByteArray("[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\", \"\\u00e9\\u4e2d\", \"\\ud83d\\ude00\", \"caf\\u00e9 ok\"]");
        QTest::newRow("utf-8") << QByteArray("[\"Gr\xc3\xbc\xc3\x9f \xe4\xb8\xad\", {\"\xc3\xa9\": 1}]");
        QTest::newRow("unsorted keys") << QByteArray(j("{'zeta': 1, 'alpha': 2, 'Mid': 3, 'mid': 4}"));
        QTest::newRow("scalar document") << QByteArray("\"just text\"");
        QTest::newRow("demo record") << QByteArray(); // filled below
    }

    void readsAsQtDoes()
    {
        QFETCH(QByteArray, text);
        // Empty text is only the mark of the demo record row; empty input as such belongs to
        // invalidTextFails(), where it must be refused.
        if (text.isEmpty())
            text = j("{'sample-name':'S','report-id':'','report-date':'','files':{},"
                   "'results':{'svs':{'header':['chrom1','start1'],'data':[{'chrom1':'chr9','start1':130714000},"
                   "{'start1':1.5,'chrom1':'chr22','extra':[true]}]}}}");
        QCOMPARE(recordjson::parse(text), viaQt(text));
    }

    void duplicateKeysKeepTheLast()
    {
        const AnyCodable v = recordjson::parse(j("{'a': 1, 'b': 2, 'a': 3}"));
        // Three members are written but 'a' comes twice, so two entries remain and the later
        // value, 3, wins.
        QCOMPARE(v.mapValue()->size(), 2);
        QCOMPARE(v.mapValue()->value("a").integerValue(), std::optional<qint64>(3));
    }

    void keysAreShared()
    {
        const AnyCodable v = recordjson::parse(j("[{'chrom': 1, 'pos': 2}, {'pos': 3, 'chrom': 4}]"));
        const auto &rows = *v.arrayValue();
        // Equal constData() pointers mean one buffer, not just equal text. The second row writes
        // its keys in the other order, but the map sorts them, so chrom is first and pos last in
        // both.
        QVERIFY(rows[0].mapValue()->firstKey().constData() == rows[1].mapValue()->firstKey().constData());
        QVERIFY(rows[0].mapValue()->lastKey().constData() == rows[1].mapValue()->lastKey().constData());
    }

    // Rows read through the shared key strings hold the same keys and values
    // as Qt's reading: repeated, unusual and escaped names alike.
    void sharedKeysReadAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("repeated") << j("[{'chrom1': 'chr1', 'start1': 5, 'SVTYPE': 'DEL'},"
                                       " {'SVTYPE': 'BND', 'chrom1': 'chr2', 'start1': 6.5},"
                                       " {'chrom1': null, 'start1': [1, {'chrom1': 2}]}]");
        QTest::newRow("empty key") << j("[{'': 1, 'a': ''}, {'': 2}]");
        QTest::newRow("unicode") << QByteArray("[{\"\xc3\xa9\": 1, \"\xe4\xb8\xad\": 2, \"\xf0\x9f\x98\x80\": 3},"
                                               " {\"\xe4\xb8\xad\": 4, \"\xc3\xa9\": 5}]");
        // One name written plainly and escaped reads as one key.
        QTest::newRow("escaped") << QByteArray("[{\"a\\\"b\": 1, \"\\u00e9\": 2, \"tab\\there\": 3, \"\\ud83d\\ude00\": 4},"
                                               "{\"\xc3\xa9\": 5, \"a\\\"b\": 6, \"\xf0\x9f\x98\x80\": 7}]");
        QTest::newRow("case differs") << j("[{'vaf': 1, 'VAF': 2, 'Vaf': 3}, {'VAF': 4}]");
        // The 199-letter key is a prefix of the 200-letter one, so a lookup that ignored the
        // length or cut long names short would merge the two.
        QTest::newRow("long key") << QByteArray("[{\"" + QByteArray(200, 'k') + "\": 1}, {\"" + QByteArray(200, 'k')
                                                + "\": 2, \"" + QByteArray(199, 'k') + "\": 3}]");
    }

    void sharedKeysReadAsQtDoes()
    {
        QFETCH(QByteArray, text);
        const AnyCodable fast = recordjson::parse(text);
        const AnyCodable qt = viaQt(text);
        QCOMPARE(fast, qt);
        // Key by key as well, in order: equal maps could hide a key mix-up only
        // if comparison did, so the keys are checked apart.
        const auto &fastRows = *fast.arrayValue();
        const auto &qtRows = *qt.arrayValue();
        // Equal sizes are needed before the loop, which indexes both lists by the same i.
        QCOMPARE(fastRows.size(), qtRows.size());
        for (qsizetype i = 0; i < fastRows.size(); ++i)
            QCOMPARE(fastRows[i].mapValue()->keys(), qtRows[i].mapValue()->keys());
    }

    void keysAreSharedAcrossRecordsAndLookups()
    {
        const AnyCodable a = recordjson::parse(j("[{'chrom1': 1, '': 2}]"));
        const AnyCodable b = recordjson::parse(j("[{'\\u0063hrom1': 3, '': 4}]"));
        const TableRow &rowA = *a.arrayValue()->first().mapValue();
        const TableRow &rowB = *b.arrayValue()->first().mapValue();
        QCOMPARE(rowA.lastKey(), "chrom1");
        // The two records come from separate parse calls, so the shared strings have to outlast a
        // single document. The next line checks that sharedKey() hands out that same buffer to
        // callers looking up a column.
        QVERIFY(rowA.lastKey().constData() == rowB.lastKey().constData());
        QVERIFY(rowA.lastKey().constData() == sharedKey(u"chrom1").constData());
        QCOMPARE(rowA.value(sharedKey(u"chrom1")).integerValue(), std::optional<qint64>(1));
        QCOMPARE(rowB.value(sharedKey(u"")).integerValue(), std::optional<qint64>(4));
        // A long name is not kept, yet reads and compares the same.
        const QString longName(100, u'x');
        QCOMPARE(sharedKey(longName), longName);
        // Both temporaries live until the end of the expression, so different addresses mean two
        // separate buffers and not one that was freed and used again.
        QVERIFY(sharedKey(longName).constData() != sharedKey(longName).constData());
    }

    // The strict reader's refusals are tested in tests/core; here the record's
    // own roads to them: its keys, read through the shared key strings.
    void invalidTextFails_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("trailing text") << QByteArray("{} x");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{}");
        QTest::newRow("invalid UTF-8 in a value") << QByteArray("[\"\xff\xfe\"]");
        // The byte c3 opens a two-byte UTF-8 sequence, but 28 cannot continue it. A valid row
        // comes first, so the reader has already taken in a good key when it meets the bad one.
        QTest::newRow("invalid UTF-8 in a key") << QByteArray("[{\"a\": 1}, {\"\xc3\x28\": 1}]");
        // The compiler turns \t into a real tab here, and JSON allows control characters inside
        // strings only when escaped.
        QTest::newRow("control character in a key") << QByteArray("{\"a\tb\": 1}");
        QTest::newRow("bad escape in a key") << QByteArray("{\"\\x\": 1}");
        QTest::newRow("short unicode escape in a key") << QByteArray("{\"\\u12\": 1}");
        // The 600 opening brackets are matched by 600 closing ones, so the depth is the only
        // ground for refusal.
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
    }

    void invalidTextFails()
    {
        QFETCH(QByteArray, text);
        try {
            recordjson::parse(text);
            QFAIL("parsed");
        } catch (const json::DecodingError &e) {
            // Broken syntax belongs to no field, so the path stays empty and only the reason tells
            // what went wrong.
            QVERIFY(e.path().isEmpty());
            QVERIFY(e.reason().startsWith("invalid JSON: "));
        }
        // Decoding a whole record must let the same exception type through, so callers need to
        // handle only one.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, SampleInfo::decode(text));
    }

    void bothRoadsGiveTheSameRecord()
    {
        const QByteArray text =
            j("{'sample-name':'S','report-id':'R','report-date':'d','is-owner':true,'metadata':{'Tumor Type':'AML'},"
            "'files':{'mcool':{'path':'p'}},'results':{'cnv':{'header':['chrom'],'data':[{'chrom':'chr1','cn':2.5}]}}}");
        QCOMPARE(SampleInfo::decode(text), json::decode<SampleInfo>(text));
        const QByteArray demo = backend::demo::translocationRecord();
        QCOMPARE(SampleInfo::decode(demo), json::decode<SampleInfo>(demo));
        // And the same errors, path included.
        const QByteArray bad = j("{'sample-name':'S','report-id':'R','report-date':'d','files':{'bam':{}},'results':{}}");
        // Both stay empty if nothing is thrown, and two empty strings would compare equal.
        // Checking the first against the literal message rules that out before the two are
        // compared.
        QString fast, strict;
        try {
            SampleInfo::decode(bad);
        } catch (const json::DecodingError &e) {
            fast = QString::fromUtf8(e.what());
        }
        try {
            json::decode<SampleInfo>(bad);
        } catch (const json::DecodingError &e) {
            strict = QString::fromUtf8(e.what());
        }
        QCOMPARE(fast, "files.bam.path: required key is missing");
        QCOMPARE(strict, fast);
    }
};

KESTRINE_TEST(RecordJsonTest)
#include "tst_recordjson.moc"
