/*
 * Checks how text is counted and cut in user-perceived characters, where one character may span
 * several UTF-16 code units or code points. The _data slots fill tables whose rows Qt Test hands
 * one by one to the slot of the same name. The counting rows settle what makes one character; the
 * cutting rows then check that a prefix never splits one. The last test joins both by counting
 * what a long cut has left.
 */
#include "TestMain.h"

#include "core/Graphemes.h"

#include <QTest>

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class GraphemesTest : public QObject {
    Q_OBJECT
private slots:
    void count_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << "abc" << qsizetype(3);
        // The e and U+0301 join into one, t is one and the precomposed é is one: 3 characters from
        // 4 code units.
        QTest::newRow("combining accent") << u8("e\u0301t\u00e9") << qsizetype(3);
        QTest::newRow("crlf is one") << "a\r\nb" << qsizetype(3);
        QTest::newRow("emoji outside the BMP") << u8("\U0001F600\U0001F600") << qsizetype(2);
        QTest::newRow("skin tone") << u8("\U0001F44D\U0001F3FD!") << qsizetype(2);
        QTest::newRow("zwj family") << u8("\U0001F468\u200D\U0001F469\u200D\U0001F467x") << qsizetype(2);
        QTest::newRow("two flags") << u8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << qsizetype(2);
        // Regional indicators pair up from the left, so the first two make a flag and the third
        // counts alone: 3 code points give 2.
        QTest::newRow("odd regional run") << u8("\U0001F1E9\U0001F1EA\U0001F1EB") << qsizetype(2);
        // Built from a QChar because decoding UTF-8 cannot yield half a pair. The stray half
        // counts as one and must not swallow the letter after it.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QLatin1Char('a') << qsizetype(2);
    }
    void count()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QCOMPARE(core::graphemeCount(text), count);
    }

    void leading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "abc" << 0 << "";
        QTest::newRow("negative") << "abc" << -1 << "";
        QTest::newRow("shorter than count") << "ab" << 5 << "ab";
        QTest::newRow("exact") << "abc" << 3 << "abc";
        QTest::newRow("accent kept whole") << u8("e\u0301x") << 1 << u8("e\u0301");
        QTest::newRow("surrogate pair kept whole") << u8("\U0001F600\U0001F601") << 1 << u8("\U0001F600");
        QTest::newRow("skin tone kept") << u8("\U0001F44D\U0001F3FDa") << 1 << u8("\U0001F44D\U0001F3FD");
        QTest::newRow("flag kept") << u8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << 1
                                   << u8("\U0001F1E9\U0001F1EA");
        QTest::newRow("zwj family kept") << u8("\U0001F468\u200D\U0001F469\u200D\U0001F467x") << 1
                                         << u8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    }
    void leading()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(core::leadingGraphemes(text, count), expected);
        // The boundary is an index in code units, not characters: for one flag out of two it is 4.
        QCOMPARE(core::graphemeBoundary(text, count), expected.size());
    }

    // 450 emoji cut to 400 keeps 400 whole ones: 800 code units, no half pair.
    void longEmojiRun()
    {
        QString text;
        for (int i = 0; i < 450; ++i)
            text += u8("\U0001F600");
        const QString cut = core::leadingGraphemes(text, 400);
        QCOMPARE(cut.size(), 800);
        QVERIFY(!cut.back().isHighSurrogate());
        QCOMPARE(core::graphemeCount(cut), 400);
    }
};

KESTRINE_TEST(GraphemesTest)
#include "tst_graphemes.moc"
