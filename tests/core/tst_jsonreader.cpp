/*
 * Holds json::readStrict against json::parse: for valid text the two results must be equal, so
 * those rows need no hand-written expected value. Invalid text must end in a json::DecodingError,
 * and a smaller table pins the exact wording and byte offset. Between the two, one test moves
 * special characters through a string, and others cover the byte order mark, lone surrogates and
 * the nesting limit.
 */
#include "TestMain.h"

#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The strict reader reads what Qt's reader reads, to the same values, and
// refuses what is not JSON with a reason that says where.
class JsonReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("object") << QByteArray("{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"e\"}}");
        QTest::newRow("empty containers") << QByteArray("{\"a\": {}, \"b\": [], \"c\": [{}, []]}");
        QTest::newRow("white space") << QByteArray(" \t\r\n[ 1 ,\n\t2 ] \n");
        QTest::newRow("white space in an object") << QByteArray(" \n\t{ \"k\" : [ 1 , 2 ] }\r\n ");
        QTest::newRow("escapes") << QByteArray("[\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t end\"]");
        QTest::newRow("unicode escapes") << QByteArray("[\"\\u00e9\\u00C9 \\u2014 \\u0000 \\u001f \\u4e2d\"]");
        QTest::newRow("surrogate pair") << QByteArray("[\"smile \\ud83d\\ude00 done\"]");
        // Holds UTF-8 sequences of two, three and four bytes; the four-byte one becomes two UTF-16
        // code units.
        QTest::newRow("raw utf-8") << QByteArray("[\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xe2\x80\xa2\"]");
        QTest::newRow("escaped keys") << QByteArray("{\"a\\\"b\": 1, \"\\u00e9\": 2, \"tab\\there\": 3}");
        // The reader sees "a\\" and "b\\\"c". After two backslashes the quote is real and ends the
        // string; after three it is escaped and the string goes on. Looking just one byte back
        // from a quote would get the first one wrong.
        QTest::newRow("escaped backslash before quote") << QByteArray("[\"a\\\\\", \"b\\\\\\\"c\"]");
        // 500 plain characters, an escape, then 13 more. As 13 is 8 + 5, the stretch after the
        // escape has both a full block of eight and a remainder.
        QTest::newRow("long plain stretches")
            << QByteArray("[\"" + QByteArray("abcdefghij").repeated(50) + "\\n" + QByteArray("x").repeated(13) + "\"]");
        QTest::newRow("numbers") << QByteArray("[0, -0, 7, -12, 1.5, -1e3, 1E+2, 2.5e-3, 0.1, -0.0, 0.00001, 7.0]");
        QTest::newRow("exact integers") << QByteArray("[9007199254740993, 9223372036854775807, -9223372036854775808]");
        // The first number is one above the largest qint64, so it has to be read as a double
        // instead of failing. 1e308 still fits a double, unlike the 1e400 that is refused further
        // down.
        QTest::newRow("beyond 64 bits") << QByteArray("[9223372036854775808, 1e308, 1e20]");
        // The result must hold the same one of the two values that json::parse keeps.
        QTest::newRow("duplicate key") << QByteArray("{\"a\": 1, \"a\": 2}");
        QTest::newRow("scalar") << QByteArray("\"just text\"");
        QTest::newRow("number alone") << QByteArray(" 42 ");
        // JSON forbids raw characters below 0x20 in strings; 0x7f is above that range and passes.
        QTest::newRow("delete character") << QByteArray("[\"a\x7f b\"]");
    }
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, text);
        const QJsonValue qt = json::parse(text);
        const QJsonValue ours = json::readStrict(text);
        // Compares the whole value first. The loop after it looks at the top-level elements of
        // arrays, which is enough for the rows with large integers, as those are flat arrays.
        QCOMPARE(ours, qt);
        // Integers stay exact, as Qt keeps them.
        if (qt.isArray())
            for (qsizetype i = 0; i < qt.toArray().size(); ++i)
                QCOMPARE(ours.toArray().at(i).toVariant(), qt.toArray().at(i).toVariant());
    }

    // Strings are scanned eight bytes at a time: an escape, a quote, a
    // non-ASCII or a control character reads the same at every offset.
    void everyOffsetInAString()
    {
        const QByteArray specials[] = {"\\\"", "\\\\", "\\n", "\\u00e9", "\xc3\xa9", "\x7f", "~"};
        // Offsets 0 to 20 cover all positions of two eight-byte blocks, counted from the start of
        // the string, and five of a third.
        for (int at = 0; at <= 20; ++at) {
            const QByteArray before(at, 'a');
            for (const QByteArray &special : specials) {
                // Ten plain characters after the special one fill more than a block, so scanning
                // has to pick up again after it. The second string is all plain and at bytes long,
                // which moves its closing quote through the offsets too.
                const QByteArray text = "[\"" + before + special + "bcdefghijk\", \"" + before + "\"]";
                QCOMPARE(json::readStrict(text), json::parse(text));
                // Here nothing follows the special character, so it stands right before the
                // closing quote, and in a key instead of a value.
                const QByteArray key = "{\"" + before + special + "\": 1}";
                QCOMPARE(json::readStrict(key), json::parse(key));
            }
            // The \x01 stands in a literal of its own because a hex escape takes in all hex digits
            // that follow, and b to f are such digits.
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::readStrict("[\"" + before + "\x01" + "bcdefghijk\"]"));
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::readStrict("[\"" + before + "\xff" + "bcdefghijk\"]"));
            // The backslash escapes the last quote, so the string never ends and the bracket
            // becomes part of it.
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::readStrict("[\"" + before + "\\\"]"));
        }
    }

    void byteOrderMarkOnlyWhenAsked()
    {
        const QByteArray text("\xef\xbb\xbf{\"a\": 1}");
        // The mark is three bytes long; mid(3) drops it from the text that json::parse reads for
        // comparison.
        QCOMPARE(json::readStrict(text, json::ByteOrderMark::Skipped), json::parse(text.mid(3)));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::readStrict(text));
        // Only at the very start.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::readStrict(" \xef\xbb\xbf{}", json::ByteOrderMark::Skipped));
    }

    void escapedLoneSurrogatesKept()
    {
        // The escape takes exactly four hex digits, so the b after d800 is text although it could
        // be a digit. That leaves three code units: a, 0xD800 and b.
        const QString s = json::readStrict("[\"a\\ud800b\", \"\\udc00\"]").toArray().at(0).toString();
        QCOMPARE(s.size(), 3);
        QCOMPARE(s.at(1).unicode(), char16_t(0xd800));
        QCOMPARE(json::readStrict("[\"\\udc00\"]").toArray().at(0).toString().at(0).unicode(), char16_t(0xdc00));
    }

    void refusesWhatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("only space") << QByteArray("  \n");
        QTest::newRow("open object") << QByteArray("{");
        QTest::newRow("open array") << QByteArray("[1, 2");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("trailing comma in object") << QByteArray("{\"a\": 1,}");
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
        QTest::newRow("single quotes") << QByteArray("{'a': 1}");
        QTest::newRow("bare key") << QByteArray("{a: 1}");
        QTest::newRow("leading zero") << QByteArray("[01]");
        QTest::newRow("bare point") << QByteArray("[1.]");
        QTest::newRow("leading point") << QByteArray("[.5]");
        QTest::newRow("plus sign") << QByteArray("[+1]");
        QTest::newRow("lone minus") << QByteArray("[-]");
        QTest::newRow("empty exponent") << QByteArray("[1e]");
        // The grammar allows this number, but it exceeds the largest double, about 1.8e308, and
        // must not become infinity.
        QTest::newRow("infinite") << QByteArray("[1e400]");
        QTest::newRow("NaN") << QByteArray("[NaN]");
        QTest::newRow("short literal") << QByteArray("[tru]");
        QTest::newRow("capital literal") << QByteArray("[Null]");
        QTest::newRow("unterminated string") << QByteArray("[\"abc]");
        QTest::newRow("unterminated at the end") << QByteArray("[\"abc");
        QTest::newRow("escaped closing quote") << QByteArray("[\"abc\\\"]");
        QTest::newRow("raw control character") << QByteArray("[\"a\x01" "b\"]");
        QTest::newRow("raw line break") << QByteArray("[\"a\nb\"]");
        QTest::newRow("raw tab") << QByteArray("[\"a\tb\"]");
        QTest::newRow("raw tab after eight bytes") << QByteArray("[\"abcdefgh\tij\"]");
        QTest::newRow("raw control character in a key") << QByteArray("{\"a\x01\": 1}");
        QTest::newRow("unknown escape") << QByteArray("[\"\\x41\"]");
        QTest::newRow("unknown escape before the quote") << QByteArray("[\"\\x\"]");
        QTest::newRow("short unicode escape") << QByteArray("[\"\\u12\"]");
        QTest::newRow("bad hex digit") << QByteArray("[\"\\u12G4\"]");
        // 0xC3 announces a second byte of the form 10xxxxxx, but 0x28 is a plain opening
        // parenthesis.
        QTest::newRow("invalid utf-8") << QByteArray("[\"\xc3\x28\"]");
        QTest::newRow("bytes never in utf-8") << QByteArray("[\"\xff\xfe\"]");
        // These two bytes spell a slash, which has a one-byte form; UTF-8 allows the shortest form
        // only.
        QTest::newRow("overlong utf-8") << QByteArray("[\"\xc0\xaf\"]");
        QTest::newRow("utf-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
        QTest::newRow("truncated utf-8") << QByteArray("[\"\xe2\x82\"]");
        // The sequence lacks its third byte. The check has to happen where the plain stretch ends
        // at the backslash, not just at the closing quote.
        QTest::newRow("truncated utf-8 before an escape") << QByteArray("[\"\xe2\x82\\n\"]");
        QTest::newRow("lone continuation byte") << QByteArray("[\"a\x80\"]");
        QTest::newRow("invalid utf-8 in a key") << QByteArray("{\"\xc3\x28\": 1}");
        QTest::newRow("garbage after") << QByteArray("[1] x");
        QTest::newRow("garbage after an object") << QByteArray("{} x");
        QTest::newRow("two values") << QByteArray("[1][2]");
        // The brackets balance, so depth alone can be the cause: 600 exceeds the 512 levels that
        // readsDeepNesting expects to work.
        QTest::newRow("nested too deeply") << QByteArray(600, '[') + QByteArray(600, ']');
        QTest::newRow("objects nested too deeply") << QByteArray("{\"a\":").repeated(600) + "1" + QByteArray(600, '}');
    }
    void refusesWhatIsNotJson()
    {
        QFETCH(QByteArray, text);
        try {
            json::readStrict(text);
            QFAIL("read");
        } catch (const json::DecodingError &e) {
            // The text fails before any key is looked up, so there is no path to report, unlike
            // with errors from decoding a record.
            QVERIFY(e.path().isEmpty());
            QVERIFY2(e.reason().startsWith("invalid JSON: "), qPrintable(e.reason()));
        }
    }

    // Nesting as deep as the limit reads.
    void readsDeepNesting()
    {
        const QByteArray text = QByteArray(512, '[') + QByteArray(512, ']');
        QCOMPARE(json::readStrict(text), json::parse(text));
    }

    // The reason names what is wrong and where (the byte offset into the text).
    void reasonSaysWhere_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        // Offsets count bytes from zero: [ is 0, 1 is 1, the comma 2, the space 3 and x 4.
        QTest::newRow("character") << QByteArray("[1, x]") << "invalid JSON: unexpected character at offset 4";
        QTest::newRow("after the value")
            << QByteArray("{} x") << "invalid JSON: unexpected text after the value at offset 3";
        // The offset is that of the backslash, not of the q behind it, which is at 5.
        QTest::newRow("escape") << QByteArray("[\"ab\\q\"]") << "invalid JSON: invalid escape at offset 4";
        // Points to where the number starts, at the minus, not to the bracket at 5 where a digit
        // is missing.
        QTest::newRow("number") << QByteArray("[1, -]") << "invalid JSON: invalid number at offset 4";
        // At the end of input the offset equals the length of the text.
        QTest::newRow("end") << QByteArray("[1,") << "invalid JSON: unexpected end of input at offset 3";
    }
    void reasonSaysWhere()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        try {
            json::readStrict(text);
            QFAIL("read");
        } catch (const json::DecodingError &e) {
            QCOMPARE(e.reason(), reason);
        }
    }
};

KESTRINE_TEST(JsonReaderTest)
#include "tst_jsonreader.moc"
