/*
 * Checks how structural variant rows get their keys and how stored edits replace their breakpoint
 * fields. A row's key is a prefix plus its index in the table, and an edit finds its row through
 * that key. The data-driven test runs each case through both the one-row and the whole-list
 * function and compares complete rows, so a stray or lost field fails too. The other tests cover
 * edits that match no row, empty input and row order.
 */
#include "TestMain.h"

#include "dashboard/VariantRows.h"

#include <QTest>

namespace {

// Positions go in as qint64, while the override cases below expect texts such as "5000", so a
// comparison also shows which of the two a field holds.
TableRow svRow()
{
    return TableRow{{"chrom1", "chr1"}, {"start1", qint64(1000)}, {"end1", qint64(2000)}, {"strand1", "+"},
                    {"chrom2", "chr1"}, {"start2", qint64(5000)}, {"end2", qint64(6000)}, {"strand2", "-"},
                    {"SVTYPE", "DEL"}};
}

// Fills all six override fields. An override needs the full set, so a test that wants an
// incomplete edit resets one of them afterwards.
VariantEdit overrideEdit(const QString &key)
{
    VariantEdit e;
    e.resultType = "svs";
    e.variantKey = key;
    e.chrom1Override = "chr2";
    e.pos1Override = 5000;
    e.orientation1Override = "+";
    e.chrom2Override = "chr2";
    e.pos2Override = 9000;
    e.orientation2Override = "-";
    return e;
}

} // namespace

// QTest runs each private slot as a test, except svRows_data(), which it calls first to fill the
// table that svRows() then runs over row by row.
class VariantRowsTest : public QObject {
    Q_OBJECT

private slots:
    void svRows_data()
    {
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<VariantEdit>("edit");
        QTest::addColumn<TableRow>("display"); // of the row at index 2

        TableRow overridden = svRow();
        // The originals are read from a fresh svRow() and saved under an "__orig_" name, so the
        // inserts that follow can't disturb them.
        for (const char *k : {"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2", "strand2"})
            overridden.insert(QStringLiteral("__orig_") + k, svRow().value(k));
        overridden.insert("chrom1", "chr2");
        overridden.insert("start1", "5000");
        // An override has one position per breakpoint, so start and end both become 5000 and the
        // original 1000 to 2000 survives only in the "__orig_" fields.
        overridden.insert("end1", "5000");
        overridden.insert("strand1", "+");
        overridden.insert("chrom2", "chr2");
        overridden.insert("start2", "9000");
        overridden.insert("end2", "9000");
        overridden.insert("strand2", "-");
        overridden.insert("__variant_key", "svs:2");
        QTest::newRow("all six override fields") << svRow() << overrideEdit("svs:2") << overridden;

        VariantEdit five = overrideEdit("svs:2");
        five.orientation2Override.reset();
        TableRow keyed = svRow();
        keyed.insert("__variant_key", "svs:2");
        QTest::newRow("five of six: no override") << svRow() << five << keyed;

        VariantEdit flags;
        flags.variantKey = "svs:2";
        flags.isHighlighted = true;
        flags.isHidden = true;
        flags.notes = "check";
        QTest::newRow("highlight, hide and notes change nothing") << svRow() << flags << keyed;

        TableRow noEnd2 = svRow();
        noEnd2.remove("end2");
        TableRow noEnd2Display = overridden;
        // A field the row never had gets no "__orig_" copy, yet end2 itself is still written as
        // 9000.
        noEnd2Display.remove("__orig_end2");
        QTest::newRow("row without end2") << noEnd2 << overrideEdit("svs:2") << noEnd2Display;

        QTest::newRow("an edit under another key") << svRow() << overrideEdit("svs:3") << keyed;
    }
    void svRows()
    {
        QFETCH(TableRow, row);
        QFETCH(VariantEdit, edit);
        QFETCH(TableRow, display);
        const VariantEdits edits{{edit.variantKey, edit}};
        QCOMPARE(curatedSvRow(2, row, edits), display);
        // The row under test sits third, so its key must come out as "svs:2"; the two before it
        // take "svs:0" and "svs:1".
        const QList<TableRow> all = curatedSvRows({svRow(), svRow(), row}, edits);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[2], display);
        QCOMPARE(all[0].value("__variant_key"), AnyCodable("svs:0"));
    }

    void editBeyondTheTableNeverMatches()
    {
        const VariantEdits edits{{"svs:5", overrideEdit("svs:5")}};
        for (const TableRow &row : curatedSvRows({svRow(), svRow()}, edits))
            QVERIFY(!row.contains("__orig_chrom1"));
        QVERIFY(curatedSvRows({}, edits).isEmpty());
    }

    void keyedRowsKeepOrderAndIndex()
    {
        // Eleven rows bring the index to two digits: a list ordered by key text would put "cnv:10"
        // ahead of "cnv:2".
        QList<TableRow> cnv;
        for (int i = 0; i < 11; ++i)
            cnv << TableRow{{"chrom", "chr1"}, {"i", qint64(i)}};
        const QList<TableRow> rows = keyedRows(cnv, VariantRowKeys::cnvPrefix);
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows[10].value("__variant_key"), AnyCodable("cnv:10"));
        QCOMPARE(rows[10].value("i"), AnyCodable(qint64(10)));
        QCOMPARE(keyedRows({TableRow{}}, VariantRowKeys::snvIndelPrefix)[0].value("__variant_key"),
                 AnyCodable("snv_indel:0"));
    }
};

KESTRINE_TEST(VariantRowsTest)
#include "tst_VariantRows.moc"
