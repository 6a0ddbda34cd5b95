/*
 * Checks how sidebar rows are keyed, searched, ordered and worded. A slot with a _data partner
 * runs once per newRow, and QFETCH reads that row's columns by name, so the column names in the
 * two must match. Rows come from sv() or inline cells, and edits from flags() and sixFields().
 * Edits are matched to rows by a key made of a table prefix and the row's offset, such as svs:4.
 * The default locale is process-wide, so init and cleanup set it around each run; the expected
 * texts use English digit grouping.
 */
#include "TestMain.h"

#include "dashboard/SidebarRows.h"

#include <QLocale>
#include <QTest>

using namespace sidebar;

namespace {

// The ends differ in coordinates and strand, so a test can tell which value was read: "+" takes
// end1, 200, and "-" takes start2, 900. Support is text so that callers can pass forms such as
// "1,200" or "n/a".
TableRow sv(const QString &support, const QString &type = "DEL")
{
    return TableRow{{"chrom1", "chr1"}, {"start1", qint64(100)}, {"end1", qint64(200)}, {"strand1", "+"},
                    {"chrom2", "chr1"}, {"start2", qint64(900)}, {"end2", qint64(1000)}, {"strand2", "-"},
                    {"SVTYPE", type},   {"PE_SUPPORT", support}};
}

VariantEdit flags(const QString &key, bool highlighted, bool hidden)
{
    VariantEdit e;
    e.variantKey = key;
    e.isHighlighted = highlighted;
    e.isHidden = hidden;
    return e;
}

// A complete override: chromosome, position and orientation for both ends. It takes effect only as
// a whole, which rowTexts_data checks by resetting one of the six.
VariantEdit sixFields(const QString &key)
{
    VariantEdit e;
    e.variantKey = key;
    e.chrom1Override = "chr7";
    e.pos1Override = 55'000'100;
    e.orientation1Override = "+";
    e.chrom2Override = "chr7";
    e.pos2Override = 55'600'200;
    e.orientation2Override = "-";
    return e;
}

} // namespace

// QTest keeps column values by metatype, so these types need one before addColumn and QFETCH use
// them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SidebarTable)
Q_DECLARE_METATYPE(std::vector<qint64>)

class SidebarRowsTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before every data row as well as every plain test, so no case depends on
    // the locale left by another.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void keys_data()
    {
        QTest::addColumn<SidebarTable>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("offset"); // -1: not this table's key
        QTest::newRow("sv") << SidebarTable::sv << "svs:7" << qint64(7);
        // The number alone would be valid; the prefix of another table is what rules the key out.
        QTest::newRow("cnv on sv") << SidebarTable::sv << "cnv:7" << qint64(-1);
        QTest::newRow("snv") << SidebarTable::snvIndel << "snv_indel:2" << qint64(2);
        QTest::newRow("signed") << SidebarTable::cnv << "cnv:+3" << qint64(3);
        QTest::newRow("no digits") << SidebarTable::cnv << "cnv:" << qint64(-1);
        QTest::newRow("fraction") << SidebarTable::sv << "svs:1.5" << qint64(-1);
        // The digits exceed the qint64 range, and the result is no offset rather than a wrapped or
        // clamped one.
        QTest::newRow("out of range") << SidebarTable::sv << "svs:99999999999999999999" << qint64(-1);
        QTest::newRow("blank") << SidebarTable::sv << "svs: 3" << qint64(-1);
    }
    void keys()
    {
        QFETCH(SidebarTable, table);
        QFETCH(QString, key);
        QFETCH(qint64, offset);
        const std::optional<qint64> got = keyOffset(table, key);
        QCOMPARE(got.value_or(-1), offset);
        // Reading is looser than writing: "cnv:+3" gives 3, but 3 is written back as "cnv:3".
        // Signed keys are therefore left out of the round trip.
        if (offset >= 0 && !key.contains(u'+'))
            QCOMPARE(variantKey(table, offset), key);
    }

    // The visible rows: search, then numbers largest first (rows without one
    // after them), then the curation groups.
    void visibleRows_data()
    {
        QTest::addColumn<SidebarTable>("table");
        QTest::addColumn<QList<TableRow>>("rows");
        QTest::addColumn<VariantEdits>("edits");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<qint64>>("expected");

        // Numbers are read after trimming and dropping commas: 15, 1200, none, 15, 7, none.
        // Largest first gives 1, then 0 and 3 in table order, then 4, with 2 and 5 last.
        const QList<TableRow> supports{sv("15"), sv("1,200"), sv("n/a"), sv("15"), sv(" 7\t"), sv("")};
        QTest::newRow("numbers first, ties in table order")
            << SidebarTable::sv << supports << VariantEdits{} << "" << std::vector<qint64>{1, 0, 3, 4, 2, 5};
        // The group outweighs the number. Row 4 (7) and row 2 (none) are highlighted and lead; 0,
        // 3 and 5 are unmarked; row 1 comes last although its 1200 is the largest. Row 2 is also
        // hidden, and highlighting wins.
        QTest::newRow("highlighted smallest first, hidden last")
            << SidebarTable::sv << supports
            << VariantEdits{{"svs:4", flags("svs:4", true, false)}, {"svs:1", flags("svs:1", false, true)},
                            {"svs:2", flags("svs:2", true, true)}}
            << "" << std::vector<qint64>{4, 2, 0, 3, 5, 1};
        QTest::newRow("edits of another table ignored")
            << SidebarTable::sv << supports << VariantEdits{{"cnv:5", flags("cnv:5", true, false)}} << ""
            << std::vector<qint64>{1, 0, 3, 4, 2, 5};

        // The last row has both spellings. Its label comes from SVTYPE, DEL, so TLOC misses it,
        // while "bnd" still finds it through the svtype cell. Without support it sorts after 2 and
        // 0.
        const QList<TableRow> types{sv("1", "bnd"), sv("2", "DEL"), TableRow{{"svtype", "BND"}, {"PE_SUPPORT", "3"}},
                                    TableRow{{"SVTYPE", "DEL"}, {"svtype", "BND"}}};
        QTest::newRow("tloc finds BND by label") << SidebarTable::sv << types << VariantEdits{} << "TLOC"
                                                 << std::vector<qint64>{2, 0};
        QTest::newRow("bnd by the cell itself") << SidebarTable::sv << types << VariantEdits{} << "bnd"
                                                << std::vector<qint64>{2, 0, 3};
        // The single space is a real query: it matches "a b" but not "ab", so trimming it would
        // list both rows.
        QTest::newRow("untrimmed query") << SidebarTable::sv
                                         << QList<TableRow>{TableRow{{"name", "a b"}}, TableRow{{"name", "ab"}}}
                                         << VariantEdits{} << " " << std::vector<qint64>{0};
        // "bc" would appear if "ab" and "cd" were joined directly, so the index must keep
        // neighbouring cells apart.
        QTest::newRow("no match across cells")
            << SidebarTable::sv << QList<TableRow>{TableRow{{"a", "ab"}, {"b", "cd"}}} << VariantEdits{} << "bc"
            << std::vector<qint64>{};

        const QList<TableRow> cnvs{TableRow{{"type", "HOM_LOSS"}, {"copy_number", "0"}},
                                   TableRow{{"type", "GAIN"}, {"copy_number", "3.5"}}};
        QTest::newRow("homozygous") << SidebarTable::cnv << cnvs << VariantEdits{} << "Homozygous"
                                    << std::vector<qint64>{0};
        QTest::newRow("copy number order") << SidebarTable::cnv << cnvs << VariantEdits{} << ""
                                           << std::vector<qint64>{1, 0};
        const QList<TableRow> snvs{TableRow{{"depth", "12"}, {"gene", "TP53"}}, TableRow{{"depth", "1,234"}},
                                   TableRow{{"depth", "nan"}}, TableRow{{"depth", "5"}}};
        // The text "nan" counts as no number, so it sorts last instead of upsetting the
        // comparisons.
        QTest::newRow("depth, nan as none") << SidebarTable::snvIndel << snvs << VariantEdits{} << ""
                                            << std::vector<qint64>{1, 0, 3, 2};
        QTest::newRow("snv has no label") << SidebarTable::snvIndel << snvs << VariantEdits{} << "tp53"
                                          << std::vector<qint64>{0};
    }
    void visibleRows()
    {
        QFETCH(SidebarTable, table);
        QFETCH(QList<TableRow>, rows);
        QFETCH(VariantEdits, edits);
        QFETCH(QString, query);
        QFETCH(std::vector<qint64>, expected);
        const SidebarIndex index(table, rows);
        QCOMPARE(index.visibleRows(query, edits), expected);
        // The cell-by-cell match agrees with the index's joined texts.
        const QString lower = query.toLower();
        // matchesSearch expects the query already in lower case, unlike visibleRows, which takes
        // it as typed. Each row is checked, so a wrongly missing match fails as well as an extra
        // one.
        for (qint64 i = 0; i < rows.size(); ++i) {
            const bool listed = std::find(expected.begin(), expected.end(), i) != expected.end();
            QCOMPARE(matchesSearch(table, rows[i], lower), listed);
        }
    }

    // A mixed column in every order of input: one total order, the same each run.
    void mixedColumnIsATotalOrder()
    {
        QList<TableRow> rows;
        for (const char *s : {"9", "10", "1a", "", "nan", "inf", "-3", "1e2", "x"})
            rows.append(sv(s));
        const SidebarIndex index(SidebarTable::sv, rows);
        const std::vector<qint64> order = index.visibleRows({}, {});
        // Parsed as inf, 100, 10, 9 and -3, the numbers come first. Then "1a", the empty cell,
        // "nan" and "x" keep their table order, as none of them has a number to compare.
        QCOMPARE(order, (std::vector<qint64>{5, 7, 1, 0, 6, 2, 3, 4, 8}));
        QCOMPARE(index.visibleRows({}, {}), order);
    }

    void rowTexts_data()
    {
        QTest::addColumn<SidebarTable>("table");
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<VariantEdits>("edits");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("protein");

        // The minus strand takes start1 and the plus strand end2, giving 130,714,000 and
        // 23,290,001. With both type spellings present, the badge comes from svtype, and bnd is
        // shown as TLOC.
        QTest::newRow("sv bnd lower case")
            << SidebarTable::sv
            << TableRow{{"chrom1", "chr9"}, {"start1", qint64(130714000)}, {"end1", qint64(130714001)},
                        {"strand1", "-"}, {"chrom2", "chr22"}, {"start2", qint64(23290000)},
                        {"end2", qint64(23290001)}, {"strand2", "+"}, {"svtype", "bnd"}, {"SVTYPE", "DEL"},
                        {"PE_SUPPORT", "12.34"}}
            << VariantEdits{} << "t(9;22)(q34.12;q11.23)" << "TLOC" << "chr9:130,714,000 \u2192 chr22:23,290,001"
            << "12.3 Pairs" << "";
        QTest::newRow("sv without type, name or chromosomes")
            << SidebarTable::sv << TableRow{{"PE_SUPPORT", "many"}} << VariantEdits{} << "inv()" << ""
            << ":\u2014 \u2192 :\u2014" << "many Pairs" << "";
        // Only whole numbers count as positions: 1200.5 becomes a dash, while the text "77" is
        // accepted. Missing strands select the end columns, and the name cell reaches neither
        // title nor badge.
        QTest::newRow("sv name, fractional position, no strands")
            << SidebarTable::sv
            << TableRow{{"name", "x"}, {"end1", 1200.5}, {"chrom1", "chrUn"}, {"chrom2", "chrUn2"},
                        {"end2", "77"}, {"PE_SUPPORT", "12"}}
            << VariantEdits{} << "t(Un;Un2)" << "" << "chrUn:\u2014 \u2192 chrUn2:77" << "12 Pairs" << "";
        QTest::newRow("sv override applied")
            << SidebarTable::sv << sv("3") << VariantEdits{{"svs:0", sixFields("svs:0")}} << "del(7)(p11.2)"
            << "DEL" << "chr7:55,000,100 \u2192 chr7:55,600,200" << "3 Pairs" << "";
        // Without the sixth field the whole override is dropped, not merged: the title and both
        // positions return to the row's own chr1 values.
        VariantEdit five = sixFields("svs:0");
        five.orientation2Override.reset();
        QTest::newRow("sv five fields ignored")
            << SidebarTable::sv << sv("3") << VariantEdits{{"svs:0", five}} << "del(1)(p36.33)" << "DEL"
            << "chr1:200 \u2192 chr1:900" << "3 Pairs" << "";
        QTest::newRow("cnv hom_loss")
            << SidebarTable::cnv
            << TableRow{{"chrom", "chr2"}, {"start", qint64(1000000)}, {"end", qint64(2500000)},
                        {"type", "hom_loss"}, {"copy_number", "0"}}
            << VariantEdits{} << "chr2" << "HOMOZYGOUS LOSS" << "chr2:1,000,000\u20132,500,000"
            << "Copy Number: 0" << "";
        QTest::newRow("cnv genes and cnv_type")
            << SidebarTable::cnv
            << TableRow{{"chrom", "chr13"}, {"start", "+5"}, {"end", "x"}, {"cnv_type", "LOSS"},
                        {"genes", "RB1"}, {"copy_number", "1.25"}}
            << VariantEdits{} << "RB1" << "LOSS" << "chr13:5\u2013\u2014" << "Copy Number: 1.3" << "";
        // A gene cell that is present but empty stops the search for genes, so the title falls
        // through to the chromosome.
        QTest::newRow("cnv empty gene wins over genes")
            << SidebarTable::cnv << TableRow{{"chrom", "chr1"}, {"gene", ""}, {"genes", "X"}} << VariantEdits{}
            << "chr1" << "" << "chr1:\u2014\u2013\u2014" << "" << "";
        QTest::newRow("snv consequence carries protein change")
            << SidebarTable::snvIndel
            << TableRow{{"chrom", "chr7"}, {"pos", qint64(140753336)}, {"gene", "BRAF"},
                        {"consequence", "missense_variant p.V600E"}, {"depth", qint64(1234)}, {"vaf", 0.452}}
            << VariantEdits{} << "BRAF" << "MISSENSE" << "chr7:140,753,336"
            << "Support: 1,234 reads (VAF 45.2%)" << "p.V600E";
        // variant_type can supply the badge but not the protein change, which stays empty here.
        // Without a depth, the detail keeps only the VAF part.
        QTest::newRow("snv no variant_type fallback for protein change")
            << SidebarTable::snvIndel
            << TableRow{{"chrom", "chr1"}, {"pos", qint64(5)}, {"variant_type", "stop_gained"}, {"vaf", "0.5"}}
            << VariantEdits{} << "chr1" << "STOP_GAINED" << "chr1:5" << "Support: (VAF 50%)" << "";
        QTest::newRow("snv depth text, upper VAF")
            << SidebarTable::snvIndel << TableRow{{"chrom", "chr1"}, {"depth", "1,234"}, {"VAF", "35%"}}
            << VariantEdits{} << "chr1" << "" << "chr1:\u2014" << "Support: 1,234 reads (VAF 35%)" << "";
        QTest::newRow("snv no detail") << SidebarTable::snvIndel << TableRow{{"chrom", "chr1"}} << VariantEdits{}
                                       << "chr1" << "" << "chr1:\u2014" << "" << "";
    }
    void rowTexts()
    {
        QFETCH(SidebarTable, table);
        QFETCH(TableRow, row);
        QFETCH(VariantEdits, edits);
        const Cytoband::Table bands = Cytoband::loadBands("hg38");
        // Each case has a single row, so its edit must be filed under offset 0. A missing edit is
        // passed as a null pointer.
        const auto edit = edits.constFind(variantKey(table, 0));
        const RowTexts t = sidebar::rowTexts(table, row, edit == edits.cend() ? nullptr : &*edit, nullptr, bands);
        QTEST(t.title, "title");
        QTEST(t.badge, "badge");
        QTEST(t.locationText(), "location");
        QTEST(t.detail, "detail");
        QTEST(t.proteinChange, "protein");
        // hasDetailText answers without building the texts, so it has to agree with the detail
        // actually built in every case.
        QCOMPARE(hasDetailText(table, row), !t.detail.isEmpty());
    }

    void svColours()
    {
        const RowTexts plus = svRowTexts(sv("1"), nullptr, nullptr, {});
        TableRow r = sv("1");
        r["strand1"] = "-";
        r["strand2"] = "+";
        const RowTexts minus = svRowTexts(r, nullptr, nullptr, {});
        using T = RowRun::Tint;
        // "+" then "-": navy, navy; "-" then "+": orange, orange.
        QCOMPARE(plus.location[0].tint, T::navy);
        QCOMPARE(plus.location[2].tint, T::navy);
        QCOMPARE(minus.location[0].tint, T::orange);
        QCOMPARE(minus.location[2].tint, T::orange);
        QCOMPARE(plus.location[1].tint, T::primary);
        QVERIFY(svRowTexts(sv("1", "BND"), nullptr, nullptr, {}).badgeColor == svTypeColor("BND"));
    }

    void marksAndAnnotation()
    {
        const VariantEdit both = flags("svs:0", true, true);
        const RowTexts t = svRowTexts(sv("1"), &both, nullptr, {});
        QVERIFY(t.highlighted);
        QVERIFY(t.hidden);
        QVERIFY(!t.annotation);
        // A null annotation leaves the field unset; one that exists but is empty gives the
        // placeholder text and raises the flag.
        SVAnnotation none;
        const RowTexts u = svRowTexts(sv("1"), nullptr, &none, {});
        QCOMPARE(u.annotation.value_or("?"), QStringLiteral("(no annotation)"));
        QVERIFY(u.annotationUnannotated);
        QCOMPARE(curationRank(nullptr), 1);
        // Lower ranks are listed first: highlighted 0, no edit 1, hidden 2. An edit with both
        // marks ranks as highlighted.
        QCOMPARE(curationRank(&both), 0);
        const VariantEdit hidden = flags("svs:0", false, true);
        QCOMPARE(curationRank(&hidden), 2);
    }
};

// The class has Q_OBJECT inside a .cpp file, so moc's output must be included after its
// definition.
KESTRINE_TEST(SidebarRowsTest)
#include "tst_SidebarRows.moc"
