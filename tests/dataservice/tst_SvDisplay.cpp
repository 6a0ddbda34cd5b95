/*
 * Checks the text and colour shown for a structural variant call, together with the free functions
 * they build on: size formatting, chromosome numbering and band lookup. Most tests are tables of
 * small calls whose positions sit on the edges of a rule. The last test brings the parts together,
 * as one call moves from no source index, to an entry without a match, to a chosen match, and its
 * label changes accordingly. A small band table made for these tests stands in for real cytoband
 * data.
 */
#include "TestMain.h"

#include "dataservice/SvCall.h"

#include <QTest>

#include <limits>

namespace {

// Leaves sourceIndex unset, so a call made here has no link to an annotation until a test gives it
// one.
SvCall call(QString c1, qint64 bp1, QString s1, QString c2, qint64 bp2, QString s2)
{
    SvCall sv;
    sv.chrom1 = std::move(c1);
    sv.breakpoint1 = bp1;
    sv.strand1 = std::move(s1);
    sv.chrom2 = std::move(c2);
    sv.breakpoint2 = bp2;
    sv.strand2 = std::move(s2);
    return sv;
}

// Bands are half-open: position 100 on chr9 belongs to the second band, not the first. chrEmpty
// has an entry with no bands, which is a different case from a chromosome that is not in the
// table.
Cytoband::Table bands()
{
    Cytoband::Table t;
    t["chr9"] = {{"chr9", 0, 100, "p24.3", "gneg"}, {"chr9", 100, 200, "q34.12", "gpos"}};
    t["chr22"] = {{"chr22", 0, 100, "q11.23", "gneg"}};
    t["chrEmpty"] = {};
    return t;
}

} // namespace

class SvDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Colour and type label are decided separately, so a row can pair a colour with a type that
    // does not usually go with it, as the "dots" and "translocation" rows do.
    void colourAndType_data()
    {
        QTest::addColumn<SvCall>("sv");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("type");
        // QColor keeps 16 bits per channel, so this blue has to come from the same fractions. A
        // version rounded to 8 bits would compare unequal.
        const QColor blue = QColor::fromRgbF(0.3f, 0.65f, 0.9f);
        const QColor purple(0xAF, 0x52, 0xDE), red(0xFF, 0x3B, 0x30), orange(0xFF, 0x95, 0x00);
        QTest::newRow("deletion") << call("chr1", 1000000, "+", "chr1", 1250000, "-") << blue
                                  << "Deletion (250.0 kb)";
        // Each strand travels with its own breakpoint. Once ordered by position, the lower end is
        // again 1000000 with "+", so the result matches the row above.
        QTest::newRow("ends reversed") << call("chr1", 1250000, "-", "chr1", 1000000, "+") << blue
                                       << "Deletion (250.0 kb)";
        // On equal positions the first end counts as the lower one. Taking the second instead
        // would read "-" then "+" and give a duplication.
        QTest::newRow("equal breakpoints") << call("chr1", 500, "+", "chr1", 500, "-") << blue
                                           << "Deletion (0 bp)";
        QTest::newRow("duplication") << call("chr1", 10, "-", "chr1", 2000010, "+") << red
                                     << "Duplication (2.0 Mb)";
        QTest::newRow("inversion ++") << call("chr1", 10, "+", "chr1", 1010, "+") << orange
                                      << "Inversion (1.0 kb)";
        QTest::newRow("inversion --") << call("chr1", 10, "-", "chr1", 1009, "-") << orange
                                      << "Inversion (999 bp)";
        // Strands other than "+" and "-" match no colour rule and get purple, while the type label
        // ends up at inversion.
        QTest::newRow("dots") << call("chr1", 0, ".", "chr1", 1500000, ".") << purple
                              << "Inversion (1.5 Mb)";
        // The type label does not look at the chromosomes: "+" and "-" at equal positions read as
        // a deletion of 0 bp. The colour does look at them and turns purple.
        QTest::newRow("translocation") << call("chr9", 0, "+", "chr22", 0, "-") << purple
                                       << "Deletion (0 bp)";
        // The distance from lo to hi does not fit in a qint64. The expected text uses hi as the
        // size, so the span has to stop at the largest value instead of wrapping round to a
        // negative one.
        constexpr qint64 lo = std::numeric_limits<qint64>::min();
        constexpr qint64 hi = std::numeric_limits<qint64>::max();
        QTest::newRow("span beyond 64 bits")
            << call("chr1", lo, "+", "chr1", hi, "-") << blue
            << QString::asprintf("Deletion (%.1f Mb)", double(hi) / 1e6);
    }
    void colourAndType()
    {
        QFETCH(SvCall, sv);
        QFETCH(QColor, color);
        QFETCH(QString, type);
        QCOMPARE(sv.color(), color);
        QCOMPARE(sv.typeLabel(), type);
    }

    // The unit is picked from the exact number before rounding. 999999 is below a million, so it
    // is divided by 1000, and 999.999 rounds to "1000.0 kb" instead of moving up to Mb.
    void sizes_data()
    {
        QTest::addColumn<qint64>("bp");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "999 bp";
        QTest::newRow("1000") << qint64(1000) << "1.0 kb";
        QTest::newRow("999999") << qint64(999999) << "1000.0 kb";
        QTest::newRow("1000000") << qint64(1000000) << "1.0 Mb";
        QTest::newRow("1500000") << qint64(1500000) << "1.5 Mb";
    }
    void sizes()
    {
        QFETCH(qint64, bp);
        QFETCH(QString, text);
        QCOMPARE(formatSvSize(bp), text);
    }

    // The chr prefix is optional and its case is ignored. What remains is read as a whole number,
    // which allows a sign but no space; X and Y become 23 and 24. Other names get the largest
    // qint64, which sorts them last.
    void chromosomeNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("number");
        constexpr qint64 none = std::numeric_limits<qint64>::max();
        QTest::newRow("chr1") << "chr1" << qint64(1);
        QTest::newRow("CHR7") << "CHR7" << qint64(7);
        QTest::newRow("7") << "7" << qint64(7);
        QTest::newRow("chrX") << "chrX" << qint64(23);
        QTest::newRow("chrx") << "chrx" << qint64(23);
        QTest::newRow("Y") << "Y" << qint64(24);
        QTest::newRow("chr+3") << "chr+3" << qint64(3);
        QTest::newRow("chrM") << "chrM" << none;
        QTest::newRow("contig") << "chrUn_KI270742v1" << none;
        QTest::newRow("chr 1") << "chr 1" << none;
        QTest::newRow("empty") << "" << none;
    }
    void chromosomeNumbers()
    {
        QFETCH(QString, name);
        QFETCH(qint64, number);
        QCOMPARE(chromosomeNumber(name), number);
    }

    // The end with the lower chromosome number is written first, and its band moves with it. Bands
    // appear only when both ends have one.
    void translocations_data()
    {
        QTest::addColumn<SvCall>("sv");
        QTest::addColumn<QString>("label");
        QTest::newRow("bands") << call("chr9", 150, "+", "chr22", 50, "-")
                               << "t(9;22)(q34.12;q11.23)";
        QTest::newRow("order by number") << call("chr22", 50, "+", "chr9", 150, "-")
                                         << "t(9;22)(q34.12;q11.23)";
        QTest::newRow("2 before 10") << call("chr10", 1, "+", "chr2", 1, "-") << "t(2;10)";
        QTest::newRow("X after 7") << call("chrX", 1, "+", "chr7", 1, "-") << "t(7;X)";
        QTest::newRow("X before Y") << call("chrY", 1, "+", "chrX", 1, "-") << "t(X;Y)";
        QTest::newRow("unprefixed and CHR") << call("CHR7", 1, "+", "5", 1, "-") << "t(5;7)";
        // Neither name has a number, so both rank equal. A tie keeps the order of the call, not
        // the alphabetical one.
        QTest::newRow("two contigs keep the call's order")
            << call("ctgB", 1, "+", "ctgA", 1, "-") << "t(ctgB;ctgA)";
        // Position 100 is just past the end of the one chr22 band. Although chr9 at 150 has a
        // band, the label leaves out both.
        QTest::newRow("second outside every band") << call("chr9", 150, "+", "chr22", 100, "-")
                                                   << "t(9;22)";
        QTest::newRow("empty band list") << call("chr9", 150, "+", "chrEmpty", 1, "-")
                                         << "t(9;Empty)";
    }
    void translocations()
    {
        QFETCH(SvCall, sv);
        QFETCH(QString, label);
        QCOMPARE(sv.translocationLabel(bands()), label);
    }

    // Tests the band edges: 99 is the last position of the first band, 100 opens the second, and
    // 200 lies past the end. A chromosome without bands and one without an entry both give no
    // name.
    void bandLookups()
    {
        const Cytoband::Table t = bands();
        QCOMPARE(cytobandName(99, "chr9", t), std::optional<QString>("p24.3"));
        QCOMPARE(cytobandName(100, "chr9", t), std::optional<QString>("q34.12"));
        QCOMPARE(cytobandName(200, "chr9", t), std::nullopt);
        QCOMPARE(cytobandName(1, "chr1", t), std::nullopt);
        QCOMPARE(cytobandName(1, "chrEmpty", t), std::nullopt);
        // The list's chromosome is not checked.
        QCOMPARE(cytoband(150, t["chr9"])->name, QStringLiteral("q34.12"));
        QVERIFY(!cytoband(-1, t["chr9"]));
    }

    void displayLabels()
    {
        SvCall sv = call("chr9", 150, "+", "chr22", 50, "-");
        SVAnnotations annotations;
        // Without a source index the annotations are not looked at.
        QCOMPARE(sv.displayLabel(annotations, bands()), QStringLiteral("t(9;22)(q34.12;q11.23)"));
        QVERIFY(!isSvAnnotated(sv, annotations));

        // The index becomes the key "svs:4", the one under which the annotation is stored below.
        sv.sourceIndex = 4;
        SVAnnotation a;
        a.variantKey = "svs:4";
        annotations.insert("svs:4", a); // unannotated: falls back
        QCOMPARE(sv.displayLabel(annotations, bands()), QStringLiteral("t(9;22)(q34.12;q11.23)"));
        QVERIFY(!isSvAnnotated(sv, annotations));

        a.chosen = ChosenKnownSV();
        a.chosen->gene1 = "BCR";
        a.chosen->gene2 = "ABL1";
        // The table holds its own copy, so changing the local annotation has no effect until it is
        // inserted again. The same key replaces the earlier entry.
        annotations.insert("svs:4", a);
        QCOMPARE(sv.displayLabel(annotations, bands()), QStringLiteral("BCR::ABL1"));
        QVERIFY(isSvAnnotated(sv, annotations));

        // Nothing is stored for this call's key, and both ends lie on one chromosome, so the
        // fallback is the type label and not the translocation form.
        SvCall intra = call("chr1", 1000000, "+", "chr1", 1250000, "-");
        intra.sourceIndex = 5;
        QCOMPARE(intra.displayLabel(annotations, bands()), QStringLiteral("Deletion (250.0 kb)"));
        QCOMPARE(intra.variantKey(), std::optional<QString>("svs:5"));
    }
};

KESTRINE_TEST(SvDisplayTest)
#include "tst_SvDisplay.moc"
