/*
 * Checks reading numbers in C notation and writing integers with the locale's group separators.
 * Reading must ignore the default locale, while writing follows it unless a pin holds an earlier
 * one. The tests therefore change the process-wide default QLocale, and cleanup puts it back.
 * Writing is checked against fixed texts, then against QLocale itself, and last with pins and a
 * second thread.
 */
#include "TestMain.h"

#include "core/Text.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>
#include <thread>

class NumberTextTest : public QObject {
    Q_OBJECT

    QLocale m_default;

private slots:
    // Qt Test runs this after each row, also when a failed comparison has left the slot early.
    // m_default was made with the test object, before a test could change the default, so it holds
    // the original locale.
    void cleanup() { QLocale::setDefault(m_default); }

    void cNotation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("plus sign") << "+1.5" << true << 1.5;
        QTest::newRow("minus") << "-0.25" << true << -0.25;
        QTest::newRow("exponent") << "1e-3" << true << 0.001;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        // The exponent after p is a power of two: 1 * 2^3 = 8. In the next row, hexadecimal 1.8 is
        // 1 + 8/16 = 1.5, and -1.5 * 2 = -3.
        QTest::newRow("hexadecimal") << "0x1p3" << true << 8.0;
        QTest::newRow("hexadecimal upper, signed") << "-0X1.8P1" << true << -3.0;
        QTest::newRow("inf") << "inf" << true << inf;
        QTest::newRow("infinity any case") << "-InFiNiTy" << true << -inf;
        // A number too large for a double still counts as a number and reads as infinity.
        QTest::newRow("beyond the range") << "1e999" << true << inf;
        QTest::newRow("leading blank") << " 1" << false << 0.0;
        QTest::newRow("trailing blank") << "1 " << false << 0.0;
        QTest::newRow("thousands separator") << "1,000" << false << 0.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        QTest::newRow("hex prefix alone") << "0x" << false << 0.0;
        QTest::newRow("trailing letter") << "12a" << false << 0.0;
        // These are digits to Unicode, and a reader that asked Unicode would accept them; C
        // notation knows only 0 to 9.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661\u0662") << false << 0.0;
        QTest::newRow("full-width digit") << QString::fromUtf8("\uff11") << false << 0.0;
        QTest::newRow("line break") << "1\n" << false << 0.0;
    }
    void cNotation()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        // German swaps the roles of point and comma: a reader that followed the locale would take
        // "1,5" as 1.5 and fail that row.
        QLocale::setDefault(QLocale(QLocale::German)); // the locale never matters
        const auto read = core::parseCDouble(text);
        QCOMPARE(read.has_value(), isNumber);
        if (read)
            QCOMPARE(*read, value);
    }

    void nanReads()
    {
        // NaN is unequal even to itself, so these texts are checked with std::isnan instead of
        // through the value column.
        for (const char *text : {"nan", "NaN", "-nan"}) {
            const auto read = core::parseCDouble(QString::fromLatin1(text));
            QVERIFY2(read && std::isnan(*read), text);
        }
    }

    void groupedIntegers_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << qint64(1'000'000) << "1,000,000";
        QTest::newRow("English negative") << QLocale(QLocale::English, QLocale::UnitedStates) << qint64(-1234) << "-1,234";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << qint64(12345) << "12.345";
        QTest::newRow("C does not group") << QLocale::c() << qint64(12345) << "12345";
    }
    void groupedIntegers()
    {
        QFETCH(QLocale, locale);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QLocale::setDefault(locale); // read at each call
        QCOMPARE(core::formatGroupedInt(value), text);
    }

    // The quick path writes what QLocale writes, in locales of every kind
    // (Indian grouping and Arabic digits go through QLocale itself).
    void groupedLikeQLocale()
    {
        const QLocale before;
        // 999 and 1000 lie on either side of the first separator. The smallest qint64 has no
        // positive counterpart, so code that simply negates a negative value would overflow on it.
        const QList<qint64> values{0, 7, -7, 999, 1000, -1000, 123456, 1234567, -98765432109,
                                   std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        for (const QLocale &l : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                                 QLocale(QLocale::French), QLocale(QLocale::Hindi, QLocale::India),
                                 QLocale(QLocale::Arabic, QLocale::Egypt), QLocale::c()}) {
            QLocale::setDefault(l);
            for (qint64 v : values) {
                QCOMPARE(core::formatGroupedInt(v), l.toString(v));
                // Below 9e15, just under 2^53, a double holds the integer exactly. Beyond that the
                // reference text would itself be rounded and prove nothing.
                if (v != std::numeric_limits<qint64>::min() && std::abs(double(v)) < 9e15) {
                    // The integer counts units of the last decimal place: 1234567 with one decimal
                    // is 123456.7, so the reference divides by 10.
                    QCOMPARE(core::formatGroupedFixed(v, 1), l.toString(double(v) / 10, 'f', 1));
                    QCOMPARE(core::formatGroupedFixed(v, 0), l.toString(double(v), 'f', 0));
                }
            }
        }
        QLocale::setDefault(before);
    }

    // Pinned: the locale as it was when the outer pin began, on this thread
    // only; unpinned, the default at each call again.
    void pinnedLocale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QString otherThread;
        {
            core::PinnedNumberLocale pin;
            // Changed after the pin began, so this thread must go on writing the English form.
            QLocale::setDefault(QLocale(QLocale::German));
            {
                // Begins while the default is German, yet the outer pin's English stays in force.
                // The check after this scope shows that the end of the inner pin does not end the
                // outer one.
                core::PinnedNumberLocale inner;
                QCOMPARE(core::formatGroupedInt(1234567), QStringLiteral("1,234,567"));
            }
            QCOMPARE(core::formatGroupedFixed(-12345, 1), QStringLiteral("-1,234.5"));
            // Runs while this thread is pinned, and must still see the German default. The join
            // comes before the text is read, so the two threads never touch it at once.
            std::thread([&] { otherThread = core::formatGroupedInt(1234567); }).join();
        }
        QCOMPARE(otherThread, QStringLiteral("1.234.567"));
        QCOMPARE(core::formatGroupedInt(1234567), QStringLiteral("1.234.567"));
        QCOMPARE(core::formatGroupedFixed(-12345, 1), QStringLiteral("-1.234,5"));
    }
};

KESTRINE_TEST(NumberTextTest)
#include "tst_numbers.moc"
