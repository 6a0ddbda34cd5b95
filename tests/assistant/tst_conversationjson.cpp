#include "TestMain.h"

#include "assistant/ChatMessage.h"
#include "assistant/ChatStore.h"
#include "assistant/ConversationJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The conversation file reader reads what Qt's reader reads, to the same
// values, and refuses what is not JSON.
class ConversationJsonTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("object") << QByteArray("{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"e\"}}");
        QTest::newRow("empty containers") << QByteArray("{\"a\": {}, \"b\": [], \"c\": [{}, []]}");
        QTest::newRow("white space") << QByteArray(" \t\r\n[ 1 ,\n\t2 ] \n");
        QTest::newRow("escapes") << QByteArray("[\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t end\"]");
        QTest::newRow("unicode escapes") << QByteArray("[\"\\u00e9\\u00C9 \\u2014 \\u0000 \\u001f\"]");
        QTest::newRow("surrogate pair") << QByteArray("[\"smile \\ud83d\\ude00 done\"]");
        QTest::newRow("raw utf-8") << QByteArray("[\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xe2\x80\xa2\"]");
        QTest::newRow("escaped backslash before quote") << QByteArray("[\"a\\\\\", \"b\\\\\\\"c\"]");
        QTest::newRow("long plain stretches")
            << QByteArray("[\"" + QByteArray("abcdefghij").repeated(50) + "\\n" + QByteArray("x").repeated(13) + "\"]");
        QTest::newRow("numbers") << QByteArray("[0, -0, 7, -12, 1.5, -1e3, 1E+2, 2.5e-3, 0.1]");
        QTest::newRow("exact integers") << QByteArray("[9007199254740993, 9223372036854775807, -9223372036854775808]");
        QTest::newRow("beyond 64 bits") << QByteArray("[9223372036854775808, 1e308]");
        QTest::newRow("duplicate key") << QByteArray("{\"a\": 1, \"a\": 2}");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"a\": 1}");
        QTest::newRow("scalar") << QByteArray("\"just text\"");
        QTest::newRow("delete character") << QByteArray("[\"a\x7f b\"]");
    }
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, text);
        const QJsonValue qt = json::parse(text);
        const QJsonValue ours = conversationjson::parse(text);
        QCOMPARE(ours, qt);
        // Integers stay exact, as Qt keeps them.
        if (qt.isArray())
            for (qsizetype i = 0; i < qt.toArray().size(); ++i)
                QCOMPARE(ours.toArray().at(i).toVariant(), qt.toArray().at(i).toVariant());
    }

    void escapedLoneSurrogatesKept()
    {
        const QString s = conversationjson::parse("[\"a\\ud800b\", \"\\udc00\"]").toArray().at(0).toString();
        QCOMPARE(s.size(), 3);
        QCOMPARE(s.at(1).unicode(), char16_t(0xd800));
        QCOMPARE(conversationjson::parse("[\"\\udc00\"]").toArray().at(0).toString().at(0).unicode(),
                 char16_t(0xdc00));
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
        QTest::newRow("infinite") << QByteArray("[1e400]");
        QTest::newRow("NaN") << QByteArray("[NaN]");
        QTest::newRow("short literal") << QByteArray("[tru]");
        QTest::newRow("capital literal") << QByteArray("[Null]");
        QTest::newRow("unterminated string") << QByteArray("[\"abc]");
        QTest::newRow("escaped closing quote") << QByteArray("[\"abc\\\"]");
        QTest::newRow("raw control character") << QByteArray("[\"a\x01" "b\"]");
        QTest::newRow("raw line break") << QByteArray("[\"a\nb\"]");
        QTest::newRow("raw tab after eight bytes") << QByteArray("[\"abcdefgh\tij\"]");
        QTest::newRow("unknown escape") << QByteArray("[\"\\x41\"]");
        QTest::newRow("short unicode escape") << QByteArray("[\"\\u12\"]");
        QTest::newRow("bad hex digit") << QByteArray("[\"\\u12G4\"]");
        QTest::newRow("invalid utf-8") << QByteArray("[\"\xc3\x28\"]");
        QTest::newRow("overlong utf-8") << QByteArray("[\"\xc0\xaf\"]");
        QTest::newRow("utf-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
        QTest::newRow("truncated utf-8") << QByteArray("[\"\xe2\x82\"]");
        QTest::newRow("lone continuation byte") << QByteArray("[\"a\x80\"]");
        QTest::newRow("garbage after") << QByteArray("[1] x");
        QTest::newRow("two values") << QByteArray("[1][2]");
        QTest::newRow("nested too deeply") << QByteArray(600, '[') + QByteArray(600, ']');
    }
    void refusesWhatIsNotJson()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, conversationjson::parse(text));
    }

    // Whatever a message holds comes back the same from its written form.
    void messagesRoundTrip()
    {
        const QString content = QStringLiteral("## Title\n- \"quoted\" \\ back\\slash \t tab \x01 ctl\n") +
                                QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 ") + QChar(0xd800) +
                                QStringLiteral(" </b> \u2028 end\n");
        QList<ChatMessage> messages;
        for (int i = 0; i < 3; ++i)
            messages << ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                          content.repeated(i + 1), QDateTime::currentDateTimeUtc());
        const QByteArray bytes = json::encode(messages);
        const auto read =
            json::Value(conversationjson::parse(bytes), json::Keys::AsIs, QString()).as<QList<ChatMessage>>();
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read[i].content, messages[i].content);
            QCOMPARE(read[i].id, messages[i].id);
        }
        QCOMPARE(read, json::decode<QList<ChatMessage>>(bytes));
    }

    // The file is written as Qt's compact writer would write it, byte for byte.
    void writesAsQtDoes_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("offset"); // milliseconds after a whole second
        QTest::newRow("plain") << "Which samples?" << 0.0;
        QTest::newRow("mark-up and quotes")
            << QString("## Title\n- \"quoted\" back\\slash / [K562](sample://x) <b>\n") << 123.0;
        QTest::newRow("control characters") << QString("tab\t cr\r ff\f bs\b nul") + QChar(0) + QChar(0x1f) +
                                                   QChar(0x7f) << 1.0;
        QTest::newRow("unicode") << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xe2\x80\xa8 end")
                                 << 999.0;
        QTest::newRow("lone surrogates") << QString("a") + QChar(0xd800) + "b" + QChar(0xdc00) + QChar(0xdbff)
                                         << 500.0;
        QTest::newRow("empty") << QString() << 0.0;
    }
    void writesAsQtDoes()
    {
        QFETCH(QString, content);
        QFETCH(double, offset);
        const QDateTime when = QDateTime(QDate(2026, 3, 14), QTime(15, 45), Qt::UTC).addMSecs(qint64(offset));
        const QList<ChatMessage> messages{
            ChatMessage::make(ChatMessage::Role::user, content, when),
            ChatMessage::make(ChatMessage::Role::assistant, content + content, when.addSecs(3)),
        };
        const QByteArray qt = json::serialize(json::ObjectWriter()
                                               .put(QStringLiteral("conversationId"), QStringLiteral("C\"1"))
                                               .put(QStringLiteral("messages"), messages));
        const QByteArray ours = ChatStore::fileBytes(QStringLiteral("C\"1"), messages);
        QCOMPARE(ours, qt);
        QCOMPARE(json::Value(conversationjson::parse(ours), json::Keys::AsIs, QString())
                     .toObject()
                     .get<QList<ChatMessage>>(u"messages"),
                 messages);
    }
};

KESTRINE_TEST(ConversationJsonTest)
#include "tst_conversationjson.moc"
