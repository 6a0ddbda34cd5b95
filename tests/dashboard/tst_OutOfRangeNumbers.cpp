// Positions from the server that are no real positions (missing, beyond what a
// double holds exactly, negative, not whole) are shown as unknown, never as 0.

#include "TestMain.h"

#include "dashboard/SidebarRows.h"
#include "dashboard/VariantColumnSets.h"

#include <QLocale>
#include <QTest>

#include <limits>

namespace outofrange {

// Strand + reads the end column and strand - the start column, so end1 is the cell under test and
// the second breakpoint shows its start2, 1,000. An empty optional leaves end1 out; start1 stays a
// valid 100, so falling back to it would show up as a wrong number.
TableRow svRow(const std::optional<AnyCodable> &end1)
{
    TableRow row{{"chrom1", "chr2"}, {"start1", qint64(100)}, {"strand1", "+"}, {"chrom2", "chr1"},
                 {"start2", qint64(1000)}, {"end2", qint64(2000)}, {"strand2", "-"}, {"SVTYPE", "BND"}};
    if (end1)
        row.insert("end1", *end1);
    return row;
}

// Only the start varies; the end stays valid, so an unknown start must not take the rest of the
// region text with it.
TableRow cnvRow(const std::optional<AnyCodable> &start)
{
    TableRow row{{"chrom", "chr2"}, {"end", qint64(2000)}, {"type", "GAIN"}};
    if (start)
        row.insert("start", *start);
    return row;
}

} // namespace outofrange

// QTest::addColumn accepts only types known to Qt's meta-type system, so the optional has to be
// declared before it can be a data column.
Q_DECLARE_METATYPE(std::optional<AnyCodable>)

class OutOfRangeNumbersTest : public QObject {
    Q_OBJECT

private slots:
    // The expected texts have commas between the thousands, so the default locale must not depend
    // on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void shownAsUnknown_data()
    {
        QTest::addColumn<std::optional<AnyCodable>>("cell");
        QTest::addColumn<QString>("shown");
        const QString unknown = QStringLiteral("\u2014");
        QTest::newRow("ordinary") << std::optional(AnyCodable(qint64(1234))) << "1,234";
        QTest::newRow("ordinary text") << std::optional(AnyCodable("1234")) << "1,234";
        QTest::newRow("2^53, the last exact") << std::optional(AnyCodable(qint64(1) << 53)) << "9,007,199,254,740,992";
        // 9007199254740993 has no double of its own: converted, it becomes 9007199254740992 and
        // would pass for the valid position in the row above.
        QTest::newRow("2^53 + 1 as text") << std::optional(AnyCodable("9007199254740993")) << unknown;
        QTest::newRow("2^64 as text") << std::optional(AnyCodable("18446744073709551616")) << unknown;
        QTest::newRow("past 64 bits, negative, as text") << std::optional(AnyCodable("-99999999999999999999")) << unknown;
        QTest::newRow("2^64 as a double") << std::optional(AnyCodable(18446744073709551616.0)) << unknown;
        QTest::newRow("1.5e308") << std::optional(AnyCodable(1.5e308)) << unknown;
        // Fits a qint64 but not a double exactly, so being an integer is not enough to be shown.
        QTest::newRow("largest integer") << std::optional(AnyCodable(std::numeric_limits<qint64>::max())) << unknown;
        QTest::newRow("negative") << std::optional(AnyCodable(qint64(-5))) << unknown;
        QTest::newRow("negative text") << std::optional(AnyCodable("-5")) << unknown;
        // Not cut down to 12, which would look like a real position.
        QTest::newRow("fraction, no integer") << std::optional(AnyCodable(12.5)) << unknown;
        QTest::newRow("no number") << std::optional(AnyCodable("far")) << unknown;
        QTest::newRow("missing") << std::optional<AnyCodable>() << unknown;
    }
    void shownAsUnknown()
    {
        QFETCH(std::optional<AnyCodable>, cell);
        QFETCH(QString, shown);
        const TableRow sv = outofrange::svRow(cell);
        // The same cell goes through the table's breakpoints, the sidebar row and the CNV region,
        // which must agree on what counts as unknown.
        QCOMPARE(VariantCells::breakpointsStyledText(sv).plainText(), "chr2:" + shown + " \u2192 chr1:1,000");
        QCOMPARE(sidebar::svRowTexts(sv, nullptr, nullptr, {}).locationText(), "chr2:" + shown + " \u2192 chr1:1,000");
        QCOMPARE(VariantCells::regionText(outofrange::cnvRow(cell)), "chr2:" + shown + "\u20132,000");
    }
};

KESTRINE_TEST(OutOfRangeNumbersTest)
#include "tst_OutOfRangeNumbers.moc"
