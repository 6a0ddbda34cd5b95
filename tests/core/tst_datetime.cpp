/*
 * Tests turning internet date-time text into UTC times, and times into short phrases such as "2
 * hr. ago". Qt Test runs each slot ending in _data first, then calls the slot of the same name
 * without that ending once per row. The last test joins both halves, going from text straight to
 * phrase. Dates and the current time are fixed, so results do not depend on the clock.
 */
#include "TestMain.h"

#include "core/DateTime.h"

#include <QTest>

class DateTimeTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: nothing
        // Both offset rows name this same instant: 12:20:30 less 2 h, and 04:50:30 plus 5 h 30
        // min, are each 10:20:30 UTC.
        const auto utc = [](int h, int m, int s, int ms) {
            return QDateTime(QDate(2026, 3, 4), QTime(h, m, s, ms), Qt::UTC);
        };
        QTest::newRow("Z, no fraction") << "2026-03-04T10:20:30Z" << utc(10, 20, 30, 0);
        QTest::newRow("3 digits") << "2026-03-04T10:20:30.123Z" << utc(10, 20, 30, 123);
        // QDateTime holds milliseconds, so the digits after .123 are lost.
        QTest::newRow("6 digits, +00:00")
            << "2026-03-04T10:20:30.123456+00:00" << utc(10, 20, 30, 123);
        // The digits are a decimal fraction, not a count of milliseconds: .5 is 500 ms.
        QTest::newRow("1 digit") << "2026-03-04T10:20:30.5Z" << utc(10, 20, 30, 500);
        QTest::newRow("+02:00") << "2026-03-04T12:20:30+02:00" << utc(10, 20, 30, 0);
        QTest::newRow("-05:30") << "2026-03-04T04:50:30-05:30" << utc(10, 20, 30, 0);
        QTest::newRow("date alone") << "2026-03-04" << QDateTime();
        QTest::newRow("no zone") << "2026-03-04T10:20:30" << QDateTime();
        QTest::newRow("no zone, fraction") << "2026-03-04T10:20:30.123" << QDateTime();
        QTest::newRow("space for T") << "2026-03-04 10:20:30Z" << QDateTime();
        QTest::newRow("dot without digits") << "2026-03-04T10:20:30.Z" << QDateTime();
        QTest::newRow("offset without colon") << "2026-03-04T10:20:30+0200" << QDateTime();
        QTest::newRow("trailing text") << "2026-03-04T10:20:30Zx" << QDateTime();
        QTest::newRow("impossible date") << "2026-02-30T10:20:30Z" << QDateTime();
        // Not read as midnight of the next day.
        QTest::newRow("hour 24") << "2026-03-04T24:00:00Z" << QDateTime();
        QTest::newRow("garbage") << "yesterday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = core::parseInternetDateTime(text);
        // An invalid expected time stands for an empty optional, so rows that must be refused
        // share this check with the good ones.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(*parsed, expected);
            // QDateTime's equality compares instants, whatever their zone, so UTC needs a check of
            // its own.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void relative_data()
    {
        QTest::addColumn<qint64>("secondsBeforeNow"); // negative: in the future
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "0 sec. ago";
        // A server clock a little ahead of ours is not the future.
        QTest::newRow("2 s ahead") << qint64(-2) << "0 sec. ago";
        QTest::newRow("59 s ahead") << qint64(-59) << "0 sec. ago";
        // The first step that counts as future; anything less than a minute ahead reads as now.
        QTest::newRow("1 min ahead") << qint64(-60) << "in 1 min.";
        QTest::newRow("5 s") << qint64(5) << "5 sec. ago";
        QTest::newRow("59 s") << qint64(59) << "59 sec. ago";
        QTest::newRow("1 min") << qint64(60) << "1 min. ago";
        // Units are cut, not rounded up: the odd 59 seconds vanish, as 15 days give 2 weeks below.
        QTest::newRow("2 h") << qint64(2 * 3600 + 59) << "2 hr. ago";
        QTest::newRow("1 day") << qint64(86400) << "1 day ago";
        QTest::newRow("6 days") << qint64(6 * 86400 + 3600) << "6 days ago";
        QTest::newRow("2 weeks") << qint64(15 * 86400) << "2 wk. ago";
        QTest::newRow("2 months") << qint64(62 * 86400) << "2 mo. ago";
        QTest::newRow("1 year") << qint64(400 * 86400) << "1 yr. ago";
        QTest::newRow("in 3 min") << qint64(-3 * 60) << "in 3 min.";
        QTest::newRow("in 2 hr") << qint64(-2 * 3600) << "in 2 hr.";
        QTest::newRow("in 3 days") << qint64(-3 * 86400) << "in 3 days";
    }
    void relative()
    {
        QFETCH(qint64, secondsBeforeNow);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
        // The sign flips here: -60 becomes now plus 60 seconds, which reads "in 1 min."
        QCOMPARE(core::abbreviatedRelativeTime(now.addSecs(-secondsBeforeNow), now), text);
    }

    void relativeOfServerText()
    {
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
        // The gap is 2 h 59 min 59.877 s, so whole hours give 2, not 3.
        QCOMPARE(core::abbreviatedRelativeTime(QString("2026-06-15T09:00:00.123456+00:00"), now),
                 QStringLiteral("2 hr. ago"));
        // Text that does not parse, like an absent value, gives an empty string rather than an
        // error.
        QCOMPARE(core::abbreviatedRelativeTime(QString("2026-06-15 10:00:00"), now), QString());
        QCOMPARE(core::abbreviatedRelativeTime(std::optional<QString>(), now), QString());
    }
};

KESTRINE_TEST(DateTimeTest)
#include "tst_datetime.moc"
