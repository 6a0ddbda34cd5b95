/*
 * Data-driven tests of the short cytogenetic text that iscnText builds from a structural variant
 * row, and of the sort rank that chromosomeOrder gives a chromosome name. Each notation case makes
 * a row with sv(), may add a type column through with(), and compares the text using the hg38
 * bands that initTestCase loads once for the class. The strand pair picks the kind of event, a
 * type column is consulted when a strand is ".", and a position in no band leaves its place empty
 * or drops out.
 */
#include "TestMain.h"

#include "dashboard/Iscn.h"

#include <QTest>

namespace {

// chrom1, pos1, strand1, chrom2, pos2, strand2; each position in both the
// start and the end column, so the strand's choice of column does not matter.
TableRow sv(const QString &c1, AnyCodable p1, const QString &s1, const QString &c2, AnyCodable p2, const QString &s2)
{
    TableRow row{{"chrom1", c1}, {"start1", p1}, {"end1", p1}, {"chrom2", c2}, {"start2", p2}, {"end2", p2}};
    // A null strand leaves the column out altogether, which is a different input from a strand
    // that is present but holds ".".
    if (!s1.isNull())
        row.insert("strand1", s1);
    if (!s2.isNull())
        row.insert("strand2", s2);
    return row;
}

// Takes the row by value, so several cases can start from the same row, and nested calls can add
// two columns.
TableRow with(TableRow row, const QString &key, AnyCodable value)
{
    row.insert(key, std::move(value));
    return row;
}

const qint64 q21_11 = 80'000'000;  // chr7 q21.11
const qint64 q31_2 = 116'000'000;  // chr7 q31.2
const qint64 noBand = 400'000'000; // beyond chr7

} // namespace

class IscnTest : public QObject {
    Q_OBJECT

    Cytoband::Table bands;

private slots:
    // Checked here because the cases that expect no bands would still pass on an empty table,
    // while the others would fail with misleading texts.
    void initTestCase() { bands = Cytoband::loadBands("hg38"); QVERIFY(bands.contains("chr7")); }

    void notation_data()
    {
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<QString>("text");
        const QString none; // no strand column
        QTest::newRow("deletion") << sv("chr7", q21_11, "+", "chr7", q31_2, "-") << "del(7)(q21.11q31.2)";
        QTest::newRow("inversion joins with ;") << sv("chr7", q21_11, "+", "chr7", q31_2, "+") << "inv(7)(q21.11;q31.2)";
        QTest::newRow("duplication in one band") << sv("chr7", q21_11, "-", "chr7", q21_11 + 5000, "+") << "dup(7)(q21.11)";
        // Only the bands are put in order. The strands still read + then - as the columns give
        // them; swapped along with the positions they would read - then +, which the case above
        // calls a duplication.
        QTest::newRow("lower position first") << sv("chr7", q31_2, "+", "chr7", q21_11, "-") << "del(7)(q21.11q31.2)";
        QTest::newRow("no strands: inversion") << sv("chr7", q21_11, none, "chr7", q31_2, none) << "inv(7)(q21.11;q31.2)";
        QTest::newRow("demo t(9;22), end 1 on 22")
            << sv("chr22", qint64(23'290'000), "+", "chr9", qint64(130'714'000), "-") << "t(9;22)(q34.12;q11.23)";
        // One missing band drops the whole band part of a translocation, even though the position
        // on X is an ordinary one. The deletion in the next case keeps the band it has.
        QTest::newRow("translocation with one band") << sv("chrX", qint64(40'000'000), "+", "chr3", noBand, "+") << "t(3;X)";
        QTest::newRow("del, second band missing") << sv("chr7", q21_11, "+", "chr7", noBand, "-") << "del(7)(q21.11)";
        // An inversion keeps its ";" when a band is missing, so the reader can tell which end has
        // none.
        QTest::newRow("inv, band of the higher position missing")
            << sv("chr7", noBand, "+", "chr7", q31_2, "+") << "inv(7)(q31.2;)";
        QTest::newRow("inv, band of the lower position missing")
            << sv("chr7", qint64(-5), "-", "chr7", q31_2, "-") << "inv(7)(;q31.2)";
        QTest::newRow("no bands at all") << sv("chr7", noBand, "+", "chr7", noBand + 1, "-") << "del(7)";
        // One "." is enough to make the strand pair unusable; the event name then comes from the
        // type column in lower case.
        const TableRow dot = sv("chr7", q21_11, "+", "chr7", q31_2, ".");
        QTest::newRow("strand . with SVTYPE DEL") << with(dot, "SVTYPE", "DEL") << "del(7)(q21.11q31.2)";
        QTest::newRow("strand . with svtype ins") << with(dot, "svtype", "ins") << "ins(7)(q21.11q31.2)";
        QTest::newRow("strand . with BND") << with(dot, "SVTYPE", "bnd") << "bnd(7)(q21.11q31.2)";
        QTest::newRow("strand . without type") << dot << "sv(7)(q21.11q31.2)";
        QTest::newRow("empty SVTYPE hides svtype") << with(with(dot, "SVTYPE", ""), "svtype", "ins")
                                                   << "sv(7)(q21.11q31.2)";
        // The names are compared as written, so these two differ although both print as 7.
        QTest::newRow("chr7 against 7 is a translocation")
            << sv("chr7", q21_11, "+", "7", q31_2, "-") << "t(7;7)";
        QTest::newRow("two unplaced contigs keep end 1 first")
            << sv("chrUn_KI270742v1", qint64(10), "+", "chr1_KI270706v1_random", qint64(20), "+")
            << "t(Un_KI270742v1;1_KI270706v1_random)";
        // Compared as text, "22" would come before "9".
        QTest::newRow("names without chr order by number")
            << sv("22", qint64(23'290'000), "+", "9", qint64(130'714'000), "+") << "t(9;22)";
        QTest::newRow("positions with a decimal point are unknown, in no band")
            << sv("chr7", AnyCodable("80000000.0"), "+", "chr7", AnyCodable("1,000"), "-") << "del(7)";
        QTest::newRow("upper-case CHR is not removed")
            << sv("CHR7", q21_11, "+", "CHR7", q31_2, "-") << "del(CHR7)";
    }
    void notation()
    {
        QFETCH(TableRow, row);
        QFETCH(QString, text);
        QCOMPARE(iscnText(row, bands), text);
    }

    void chromosomeOrders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("order");
        QTest::newRow("chr1") << "chr1" << 1;
        QTest::newRow("22") << "22" << 22;
        QTest::newRow("+5") << "chr+5" << 5;
        QTest::newRow("X") << "chrX" << 23;
        QTest::newRow("Y") << "Y" << 24;
        // 100 is the rank shared by the names below that are not 1 to 22, X or Y, so they sort
        // after the real chromosomes.
        QTest::newRow("lower-case x") << "chrx" << 100;
        QTest::newRow("M") << "chrM" << 100;
        QTest::newRow("0") << "chr0" << 100;
        QTest::newRow("23") << "chr23" << 100;
        QTest::newRow("empty") << "" << 100;
        // Too long for an integer type: the conversion has to fail rather than wrap round to some
        // small number that looks like a chromosome.
        QTest::newRow("thirty digits") << "chr100000000000000000000000000001" << 100;
        QTest::newRow("Chr1 keeps its prefix") << "Chr1" << 100;
    }
    void chromosomeOrders()
    {
        QFETCH(QString, name);
        QFETCH(int, order);
        QCOMPARE(chromosomeOrder(name), order);
    }
};

KESTRINE_TEST(IscnTest)
#include "tst_Iscn.moc"
