// The hover readout and the POI text: number formats, the contact under the
// pointer in single mode and in the three blocks, and what gives no text.

#include "TestMain.h"

#include "viewer/map/ContactReadout.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace contactmap;

namespace {

// Number formats are checked in table rows, and the hover text through a ReadoutInput that
// single() or multi() builds. Such an input holds addresses of the fixture's optional tiles, not
// copies, so a test can edit or reset a tile afterwards and the next hoverInfoText call sees the
// change. A later builder call refills the same tiles. Since numbered() writes row and column into
// the value, the contact count in a text tells which bin was read.
RegionSpec region(const QString &chrom, qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{chrom, start, end, reversed};
}

// rows × cols values, value = row × 10 + column.
ContactTile numbered(int rows, int cols)
{
    ContactTile t{std::vector<float>(size_t(rows * cols)), {rows, cols}};
    // Row-major: row 3, column 1 of a 4 x 4 tile is floats[13] and holds 31. Values name their bin
    // uniquely only up to ten columns.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            t.floats[size_t(r * cols + c)] = float(r * 10 + c);
    return t;
}

} // namespace

// QtTest runs the private slots; one ending in _data fills the table for the slot of the same
// name, which then runs once per row.
class ContactReadoutTest : public QObject {
    Q_OBJECT

    std::optional<ContactTile> m_aa, m_ab, m_bb;

    // Four bins over 400 kb make 100 kb bins, so 0.125 is the middle of the first. The orientation
    // goes into both the shown state and the loaded region.
    ReadoutInput single(bool reversed = false)
    {
        m_aa = numbered(4, 4);
        ReadoutInput in;
        in.singleMode = true;
        in.shown.reverseA = reversed;
        in.tileAA = &m_aa;
        in.loadedA = region("chr1", 1'000'000, 1'400'000, reversed);
        in.loadedB = in.loadedA;
        return in;
    }

    // Both windows have 1,000 bp bins: two for A, three for B. Different spans and offsets make a
    // mix-up of the regions change the text.
    ReadoutInput multi(const QString &chromB)
    {
        m_aa = numbered(2, 2);
        // Unequal sides expose swapped axes: A at 0.25 and B at 0.5 give row 1, column 0, value
        // 10, where a transposed lookup would read row 0, column 1, value 1.
        m_ab = numbered(3, 2); // rows: B's bins, columns: A's
        m_bb = numbered(3, 3);
        ReadoutInput in;
        in.singleMode = false;
        in.tileAA = &m_aa;
        in.tileAB = &m_ab;
        in.tileBB = &m_bb;
        in.loadedA = region("chr1", 0, 2'000);
        in.loadedB = region(chromB, 10'000, 13'000);
        return in;
    }

private slots:
    void positions_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1,000") << qint64(1000) << "1,000";
        QTest::newRow("1,234,567") << qint64(1'234'567) << "1,234,567";
        QTest::newRow("negative") << qint64(-1'234) << "-1,234";
        // The magnitude is one more than the largest qint64, so negating the number before
        // grouping its digits would overflow.
        QTest::newRow("the smallest integer") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
    }
    void positions()
    {
        QFETCH(qint64, value);
        QTEST(formatPosition(value), "text");
    }

    void distances_data()
    {
        QTest::addColumn<qint64>("d");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "999 bp";
        QTest::newRow("1,000") << qint64(1000) << "1.0 kb";
        // The sign is dropped: a distance reads the same whichever locus comes first.
        QTest::newRow("negative 12,500") << qint64(-12'500) << "12.5 kb";
        QTest::newRow("1,500,000") << qint64(1'500'000) << "1.5 Mb";
        QTest::newRow("2,000,000,000") << qint64(2'000'000'000) << "2.0 Gb";
    }
    void distances()
    {
        QFETCH(qint64, d);
        QTEST(formatDistance(d), "text");
    }

    void values_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("NaN") << std::nan("") << "\u2014";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "\u2014";
        QTest::newRow("3.0") << 3.0 << "3";
        QTest::newRow("2.5") << 2.5 << "2.50";
        QTest::newRow("0.37") << 0.37 << "0.37";
        // 1e20 is whole but exceeds the qint64 limit of about 9.2e18, so its digits cannot come
        // from a cast to that type.
        QTest::newRow("beyond 64-bit integers") << 1e20 << "100000000000000000000";
    }
    void values()
    {
        QFETCH(double, value);
        QTEST(formatValue(value), "text");
    }

    // Balanced values lie around 1e-3: two decimals read "0.00" for all of them.
    void normalizedValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("NaN") << std::nan("") << "\u2014";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("0.00123456") << 0.00123456 << "0.00123";
        QTest::newRow("0.0456") << 0.0456 << "0.0456";
        // Decimals must follow the rounded value. Counted from 0.0099996 itself, three significant
        // digits need five decimals and would print 0.01000; the next row would likewise give
        // 10.00.
        QTest::newRow("rounds up a digit") << 0.0099996 << "0.0100";
        QTest::newRow("9.996") << 9.996 << "10.0";
        QTest::newRow("3.0") << 3.0 << "3.00";
        QTest::newRow("negative log2") << -0.5 << "-0.500";
        QTest::newRow("12.345") << 12.345 << "12.3";
        QTest::newRow("456.4") << 456.4 << "456";
        QTest::newRow("12,345.6") << 12345.6 << "12346";
        QTest::newRow("below 0.001") << 0.0000456789 << "4.57e-05";
    }
    void normalizedValues()
    {
        QFETCH(double, value);
        QTEST(formatNormalizedValue(value), "text");
    }

    // Over four bins, 0.125 and 0.625 fall in row 0, column 2, value 2. Mirrored they become 0.875
    // and 0.375, row 3, column 1, value 31: the tile stays in genome order and only the lookup
    // turns round.
    void singleMode()
    {
        // Row fraction 0.125, column fraction 0.625 of a 4 x 4 tile over 400 kb.
        QCOMPARE(hoverInfoText(MatrixPoint{0.125, 0.625}, single()),
                 QStringLiteral("chr1:1,050,000 \u00d7 chr1:1,250,000\nDistance: 200.0 kb\nContacts: 2"));
        // Reversed: mirrored fractions, the larger locus first.
        QCOMPARE(hoverInfoText(MatrixPoint{0.125, 0.625}, single(true)),
                 QStringLiteral("chr1:1,350,000 \u00d7 chr1:1,150,000\nDistance: 200.0 kb\nContacts: 31"));
        // On the diagonal: one locus, no distance.
        QCOMPARE(hoverInfoText(MatrixPoint{0.375, 0.375}, single()),
                 QStringLiteral("chr1:1,150,000 \u00d7 chr1:1,150,000\nDistance: 0 bp\nContacts: 11"));
    }

    void valuesAndLabels()
    {
        ReadoutInput in = single();
        // Index 2 is row 0, column 2, the bin under the point used throughout this test.
        m_aa->floats[2] = std::nanf("");
        QVERIFY(hoverInfoText(MatrixPoint{0.125, 0.625}, in)->endsWith(QStringLiteral("Contacts: \u2014")));
        m_aa->floats[2] = 2.5f;
        in.loadedOeMode = true;
        QVERIFY(hoverInfoText(MatrixPoint{0.125, 0.625}, in)
                    ->endsWith(QStringLiteral("Observed / Expected (log\u2082): 2.50")));
        // Balanced and O/E tiles keep three significant digits of small values.
        m_aa->floats[2] = 0.0012345f;
        QVERIFY(hoverInfoText(MatrixPoint{0.125, 0.625}, in)
                    ->endsWith(QStringLiteral("Observed / Expected (log\u2082): 0.00123")));
        // The same value now reads 0.00: the loaded mode picks the format, not the size of the
        // number. Balanced tiles keep the "Contacts" label but take the finer format.
        in.loadedOeMode = false;
        QVERIFY(hoverInfoText(MatrixPoint{0.125, 0.625}, in)->endsWith(QStringLiteral("Contacts: 0.00")));
        in.loadedBalanced = true;
        QVERIFY(hoverInfoText(MatrixPoint{0.125, 0.625}, in)->endsWith(QStringLiteral("Contacts: 0.00123")));
    }

    // Without pads each region takes half the map, so a fraction is doubled within its half: 0.625
    // and 0.875 become 0.25 and 0.75 of B. Over three bins that is row 0, column 2, value 2.
    void blocks()
    {
        // AB: the tile's rows follow B (column fraction 0.5), its columns A (row fraction 0.25).
        QCOMPARE(hoverInfoText(MatrixPoint{0.125, 0.75}, multi(QStringLiteral("chr2"))),
                 QStringLiteral("chr1:500 \u00d7 chr2:11,500\nContacts: 10"));
        // The distance line appears only when both loci share a chromosome.
        QCOMPARE(hoverInfoText(MatrixPoint{0.125, 0.75}, multi(QStringLiteral("chr1"))),
                 QStringLiteral("chr1:500 \u00d7 chr1:11,500\nDistance: 11.0 kb\nContacts: 10"));
        // BB: fractions 0.25 and 0.75 of B's window and tile.
        QCOMPARE(hoverInfoText(MatrixPoint{0.625, 0.875}, multi(QStringLiteral("chr2"))),
                 QStringLiteral("chr2:10,750 \u00d7 chr2:12,250\nDistance: 1.5 kb\nContacts: 2"));
        // AA of the same input.
        QCOMPARE(hoverInfoText(MatrixPoint{0.125, 0.375}, multi(QStringLiteral("chr2"))),
                 QStringLiteral("chr1:500 \u00d7 chr1:1,500\nDistance: 1.0 kb\nContacts: 1"));
    }

    void noText()
    {
        ReadoutInput in = single();
        QVERIFY(!hoverInfoText(MatrixPoint{-0.1, 0.4}, in)); // outside the triangle
        // The shown window is twice the loaded one about the same middle: 0.1 maps to 0.5 - 0.4 ·
        // 2 = -0.3, off the tile, while 0.4 and 0.6 map to 0.3 and 0.7.
        in.shown.zoomA = 2;                                    // zoomed out beyond the loaded tile
        QVERIFY(!hoverInfoText(MatrixPoint{0.1, 0.9}, in));
        QVERIFY(hoverInfoText(MatrixPoint{0.4, 0.6}, in));

        in = multi(QStringLiteral("chr2"));
        // A now starts at 0.2, so the row at 0.1 lies in the pad although the column at 0.3 is
        // inside A.
        in.pads = Pads{0.2, 0};
        QVERIFY(!hoverInfoText(MatrixPoint{0.1, 0.3}, in)); // A's pad band
        in = multi(QStringLiteral("chr2"));
        // The input still points at the optional, which is now empty. The point lies in AA, yet
        // the missing BB tile alone suppresses the text.
        m_bb.reset();
        QVERIFY(!hoverInfoText(MatrixPoint{0.1, 0.3}, in)); // multi mode needs all three tiles

        // A tile without rows or columns, or short of values, is never read.
        in = single();
        m_aa = ContactTile{{}, {0, 4}};
        QVERIFY(!hoverInfoText(MatrixPoint{0.125, 0.625}, in));
        m_aa = ContactTile{std::vector<float>(15), {4, 4}};
        QVERIFY(!hoverInfoText(MatrixPoint{0.125, 0.625}, in));
        // Enough values, but a shape of one dimension has no columns.
        m_aa = ContactTile{std::vector<float>(16), {16}};
        QVERIFY(!hoverInfoText(MatrixPoint{0.125, 0.625}, in));
        // The tile is made whole again below, so the window without span is the only reason for no
        // text.
        in.loadedA = region("chr1", 5, 5);
        m_aa = numbered(4, 4);
        QVERIFY(!hoverInfoText(MatrixPoint{0.125, 0.625}, in));
    }

    void poi_data()
    {
        QTest::addColumn<std::optional<double>>("a");
        QTest::addColumn<std::optional<double>>("b");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("text");
        const std::optional<double> none;
        QTest::newRow("forward A") << std::optional(0.5) << none << false << "POI: chr2:2,000,000";
        QTest::newRow("reversed A names the same locus") << std::optional(0.5) << none << true << "POI: chr2:2,000,000";
        // Counted from the region's end: 3,000,000 - 0.25 · 2,000,000 = 2,500,000.
        QTest::newRow("reversed A from its end") << std::optional(0.25) << none << true << "POI: chr2:2,500,000";
        QTest::newRow("both set: A's") << std::optional(0.5) << std::optional(0.0) << false << "POI: chr2:2,000,000";
        // A fraction of 0 is a set value and names B's start; only an absent one counts as none.
        QTest::newRow("B") << none << std::optional(0.0) << false << "POI: chr5:7,000";
        QTest::newRow("none") << none << none << false << "";
    }
    void poi()
    {
        QFETCH(std::optional<double>, a);
        QFETCH(std::optional<double>, b);
        QFETCH(bool, reversed);
        QTEST(poiInfoText(a, b, region("chr2", 1'000'000, 3'000'000, reversed), region("chr5", 7'000, 9'000)), "text");
        // A region without span names nothing.
        QCOMPARE(poiInfoText(0.5, std::nullopt, region("chr2", 10, 10), region("chr5", 7'000, 9'000)), QString());
    }
};

KESTRINE_TEST(ContactReadoutTest)
#include "ContactReadoutTest.moc"
