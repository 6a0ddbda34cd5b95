/*
 * Checks the written form of a conversation from two sides. One test encodes messages and reads
 * them back through both the strict reader and json::decode, so the two readers have to agree. The
 * other builds the same conversation with json::serialize and with ChatStore::fileBytes, compares
 * the raw bytes, then parses the store's bytes to show that the messages survive.
 */
#include "TestMain.h"

#include "assistant/ChatMessage.h"
#include "assistant/ChatStore.h"
#include "assistant/ConversationJson.h"
#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Conversation files are written as Qt writes them and read back the same
// (the strict reader itself is tested in tests/core).
class ConversationJsonTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever a message holds comes back the same from its written form.
    void messagesRoundTrip()
    {
        // The lone high surrogate 0xd800 has no valid UTF-8 form, so it is appended as a QChar
        // between the literals rather than written inside one.
        const QString content = QStringLiteral("## Title\n- \"quoted\" \\ back\\slash \t tab \x01 ctl\n") +
                                QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 ") + QChar(0xd800) +
                                QStringLiteral(" </b> \u2028 end\n");
        QList<ChatMessage> messages;
        for (int i = 0; i < 3; ++i)
            messages << ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                          content.repeated(i + 1), QDateTime::currentDateTimeUtc());
        const QByteArray bytes = json::encode(messages);
        const auto read =
            json::Value(json::readStrict(bytes), json::Keys::AsIs, QString()).as<QList<ChatMessage>>();
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read[i].content, messages[i].content);
            QCOMPARE(read[i].id, messages[i].id);
        }
        // Against the originals only content and id are compared; whole messages are compared
        // between the two readers.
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
        // NUL is added as a QChar because a QString built from a C string ends at the first zero
        // byte.
        QTest::newRow("control characters") << QString("tab\t cr\r ff\f bs\b nul") + QChar(0) + QChar(0x1f) +
                                                   QChar(0x7f) << 1.0;
        QTest::newRow("unicode") << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xe2\x80\xa8 end")
                                 << 999.0;
        // The low surrogate comes before the high one, so the two do not form a pair. In the
        // doubled assistant message the last 0xdbff is followed by "a", which keeps it unpaired
        // there too.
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
        // The quote in the id makes escaping matter outside the message list as well.
        const QByteArray qt = json::serialize(json::ObjectWriter()
                                               .put(QStringLiteral("conversationId"), QStringLiteral("C\"1"))
                                               .put(QStringLiteral("messages"), messages));
        const QByteArray ours = ChatStore::fileBytes(QStringLiteral("C\"1"), messages);
        QCOMPARE(ours, qt);
        QCOMPARE(json::Value(json::readStrict(ours), json::Keys::AsIs, QString())
                     .toObject()
                     .get<QList<ChatMessage>>(u"messages"),
                 messages);
    }
};

KESTRINE_TEST(ConversationJsonTest)
#include "tst_conversationjson.moc"
