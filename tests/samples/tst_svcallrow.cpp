/*
 * Checks how svCallFromRow turns a row of named cells into a call, or into nothing. The tests
 * start from baseRow, which holds just the required fields, and add, replace or remove cells
 * before converting. A missing or unusable chromosome or position rejects the whole row, while an
 * unreadable score only leaves the score unset.
 */
#include "TestMain.h"

#include "samples/SvCallRow.h"

#include <QTest>

#include <limits>

namespace {

// All four positions differ, so a breakpoint taken from the wrong field shows up as a wrong
// number.
TableRow baseRow()
{
    return TableRow{{"chrom1", "chr1"}, {"start1", qint64(100)}, {"end1", qint64(200)},
                    {"chrom2", "chr2"}, {"start2", qint64(300)}, {"end2", qint64(400)}};
}

} // namespace

class SvCallRowTest : public QObject {
    Q_OBJECT

private slots:
    void fullRow()
    {
        TableRow row = baseRow();
        row.insert("strand1", "-");
        row.insert("strand2", "+");
        row.insert("name", "BCR-ABL1");
        row.insert("score", "12.5");
        row.insert("FILTER", "PASS");
        // Empty and null cells must not reach extra, nor do the columns that have a field of their
        // own. Only FILTER and PE_SUPPORT remain, the integer 17 as the text "17".
        row.insert("empty", "");
        row.insert("null", AnyCodable());
        row.insert("PE_SUPPORT", qint64(17));
        // The index is not read from the row; the caller's 7 comes back as sourceIndex.
        const auto call = svCallFromRow(row, 7);
        QVERIFY(call);
        QCOMPARE(call->chrom1, "chr1");
        QCOMPARE(call->breakpoint1, 100); // "-": the start
        QCOMPARE(call->breakpoint2, 400); // "+": the end
        QCOMPARE(call->name, "BCR-ABL1");
        QCOMPARE(call->score, 12.5);
        QCOMPARE(call->sourceIndex, 7);
        QCOMPARE(call->extra, (QMap<QString, QString>{{"FILTER", "PASS"}, {"PE_SUPPORT", "17"}}));
    }

    void defaults()
    {
        const auto call = svCallFromRow(baseRow(), 0);
        QVERIFY(call);
        QCOMPARE(call->strand1, "+");
        // Follows from the default strand: "+" picks end1, which is 200, and not start1, which is
        // 100.
        QCOMPARE(call->breakpoint1, 200);
        QCOMPARE(call->name, "");
        QVERIFY(!call->score);
        QVERIFY(call->extra.empty());
    }

    void positions_data()
    {
        QTest::addColumn<AnyCodable>("cell");
        QTest::addColumn<bool>("hasCall");
        QTest::addColumn<qint64>("start1");
        // end1 stays 200 while start1 becomes 1500, so a start beyond its end does not reject the
        // row. Where no call is expected, the last column is a filler that is not compared.
        QTest::newRow("integer") << AnyCodable(qint64(1500)) << true << qint64(1500);
        QTest::newRow("text") << AnyCodable("1500") << true << qint64(1500);
        QTest::newRow("signed text") << AnyCodable("+1500") << true << qint64(1500);
        QTest::newRow("double truncated") << AnyCodable(1500.9) << true << qint64(1500);
        QTest::newRow("negative double") << AnyCodable(-1500.9) << false << qint64(0);
        // Truncation gives 0, and zero is an accepted position.
        QTest::newRow("fraction below one toward zero") << AnyCodable(0.5) << true << qint64(0);
        QTest::newRow("negative integer") << AnyCodable(qint64(-1)) << false << qint64(0);
        QTest::newRow("negative text") << AnyCodable("-7") << false << qint64(0);
        QTest::newRow("2^53 the last exact") << AnyCodable(qint64(1) << 53) << true << (qint64(1) << 53);
        // Must be text: as a double, 2^53 + 1 rounds to 2^53 and would no longer test the limit.
        QTest::newRow("2^53 + 1 as text") << AnyCodable("9007199254740993") << false << qint64(0);
        // Converting a double outside the 64-bit range to an integer is undefined in C++, so the
        // range has to be checked before the conversion.
        QTest::newRow("2^64 as a double") << AnyCodable(18446744073709551616.0) << false << qint64(0);
        QTest::newRow("1.5e308") << AnyCodable(1.5e308) << false << qint64(0);
        QTest::newRow("text with separator") << AnyCodable("1,500") << false << qint64(0);
        // Text must be a whole number, even though a real double with a fraction is accepted and
        // truncated.
        QTest::newRow("text with a point") << AnyCodable("1500.0") << false << qint64(0);
        QTest::newRow("empty text") << AnyCodable("") << false << qint64(0);
        QTest::newRow("null") << AnyCodable() << false << qint64(0);
        QTest::newRow("bool") << AnyCodable(true) << false << qint64(0);
        QTest::newRow("1e20 beyond 64 bits") << AnyCodable(1e20) << false << qint64(0);
        QTest::newRow("infinity") << AnyCodable(std::numeric_limits<double>::infinity()) << false << qint64(0);
        // NaN compares false with every bound, so a check that only rejects values below or above
        // a limit would let it through.
        QTest::newRow("nan") << AnyCodable(std::numeric_limits<double>::quiet_NaN()) << false << qint64(0);
    }
    void positions()
    {
        QFETCH(AnyCodable, cell);
        QFETCH(bool, hasCall);
        QFETCH(qint64, start1);
        TableRow row = baseRow();
        row.insert("start1", cell);
        const auto call = svCallFromRow(row, 0);
        QCOMPARE(call.has_value(), hasCall);
        if (call)
            QCOMPARE(call->start1, start1);
    }

    void missingFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<AnyCodable>("replacement"); // absent: the key is removed
        // An absent replacement removes the key, so these six rows test missing columns; a null
        // cell that is present is covered by the positions table.
        for (const char *key : {"chrom1", "chrom2", "start1", "end1", "start2", "end2"})
            QTest::newRow(key) << QString::fromLatin1(key) << AnyCodable();
        QTest::newRow("empty chromosome") << "chrom2" << AnyCodable("");
    }
    void missingFields()
    {
        QFETCH(QString, key);
        QFETCH(AnyCodable, replacement);
        TableRow row = baseRow();
        if (replacement.isAbsent())
            row.remove(key);
        else
            row.insert(key, replacement);
        QVERIFY(!svCallFromRow(row, 0));
    }

    void scoreThatIsNoNumber()
    {
        TableRow row = baseRow();
        row.insert("score", "high");
        // Only the score is lost: the row still converts, which is why the call can be
        // dereferenced here.
        QVERIFY(!svCallFromRow(row, 0)->score);
        row.insert("score", AnyCodable(0.5));
        QCOMPARE(svCallFromRow(row, 0)->score, 0.5);
    }
};

KESTRINE_TEST(SvCallRowTest)
#include "tst_svcallrow.moc"
