/*
 * Checks the chromosome band tables: guessing an assembly from chromosome sizes, mapping assembly
 * names to table files, reading those files and turning a stain into a shade. The name is resolved
 * first, the file it points to is read next, and its text is then split into bands per chromosome.
 * Each step is tested by itself or with files in a temporary folder, and the bundled tables are
 * checked by a few known bands and counts.
 */
#include "TestMain.h"

#include "dataservice/Cytoband.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Sizes = std::map<QString, qint64>;
// Lets the map travel as a test data column. The alias is needed because the comma in the map's
// type would split the macro's argument in two.
Q_DECLARE_METATYPE(Sizes)

class CytobandTest : public QObject {
    Q_OBJECT

    static void write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
    {
        // The file is closed, and so flushed, when it goes out of scope, before any test reads it.
        // A failed QVERIFY here leaves only this helper, not the calling test.
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void inferAssembly_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QString>("assembly");
        QTest::newRow("hg38") << Sizes{{"chr1", 248'956'422}} << "hg38";
        QTest::newRow("hg19") << Sizes{{"chr1", 249'250'621}, {"chr2", 243'199'373}} << "hg19";
        QTest::newRow("mm10") << Sizes{{"chr1", 195'471'971}} << "mm10";
        // One base less than hg38's chr1 gives no result: the length must match exactly, not
        // roughly.
        QTest::newRow("other size") << Sizes{{"chr1", 248'956'421}} << "";
        QTest::newRow("no chr1") << Sizes{{"1", 248'956'422}} << "";
        QTest::newRow("empty table") << Sizes{} << "";
    }

    void inferAssembly()
    {
        QFETCH(Sizes, sizes);
        QFETCH(QString, assembly);
        QCOMPARE(Cytoband::inferAssembly(sizes), assembly);
    }

    void assemblyNames_data()
    {
        QTest::addColumn<QString>("assembly");
        QTest::addColumn<QString>("table"); // empty: none
        QTest::newRow("hg38") << "hg38" << "cytobands_hg38";
        QTest::newRow("GRCh38") << "GRCh38" << "cytobands_hg38";
        QTest::newRow("HG38") << "HG38" << "cytobands_hg38";
        QTest::newRow("GRCh38.p14") << "GRCh38.p14" << "cytobands_hg38";
        QTest::newRow("hg38_noscaf") << "hg38_noscaf" << "cytobands_hg38";
        QTest::newRow("leading blank") << " hg38" << "";
        QTest::newRow("trailing blank") << "hg38 " << "";
        // "GRCh38.p14" is accepted but this isn't, so beginning like a known name isn't enough.
        QTest::newRow("prefix only") << "grch38.p1" << "";
        QTest::newRow("GRCh37") << "GRCh37" << "cytobands_hg19";
        // Older assemblies share the table of a later one: hg18 and NCBI36 use hg19's, and mm9
        // uses mm10's.
        QTest::newRow("hg18") << "hg18" << "cytobands_hg19";
        QTest::newRow("NCBI36") << "NCBI36" << "cytobands_hg19";
        QTest::newRow("mm9") << "mm9" << "cytobands_mm10";
        QTest::newRow("GRCm38.p6") << "GRCm38.p6" << "cytobands_mm10";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("mm39") << "mm39" << "";
    }
    void assemblyNames()
    {
        QFETCH(QString, assembly);
        QFETCH(QString, table);
        // A name without a table gives no value, which becomes the empty text in the data. For
        // such names loading must give an empty result too.
        QCOMPARE(Cytoband::tableName(assembly).value_or(QString()), table);
        if (table.isEmpty())
            QVERIFY(Cytoband::loadBands(assembly).isEmpty());
    }

    void bundledTables()
    {
        const Cytoband::Table hg38 = Cytoband::loadBands("GRCh38");
        // Chromosomes 1 to 22 with X and Y make 24; the mouse table below has 19 with X and Y,
        // which makes 21.
        QCOMPARE(hg38.size(), 24);
        const Cytoband first = hg38.value("chr1").first(); // a copy: value() returns a temporary list
        QCOMPARE(first.start, 0);
        QCOMPARE(first.end, 2300000);
        QCOMPARE(first.name, QStringLiteral("p36.33"));
        QCOMPARE(first.stain, QStringLiteral("gneg"));
        QVERIFY(hg38.contains("chrX") && hg38.contains("chrY"));
        // Bands of a chromosome follow each other without gaps.
        const QList<Cytoband> chr2 = hg38.value("chr2");
        for (qsizetype i = 1; i < chr2.size(); ++i)
            QCOMPARE(chr2[i].start, chr2[i - 1].end);

        const Cytoband::Table hg19 = Cytoband::loadBands("hg19");
        QCOMPARE(Cytoband::loadBands("ncbi36").value("chr9").size(), hg19.value("chr9").size());
        // The two assemblies differ in the length of chr1, so equal ends would mean that both
        // names load the same table.
        QVERIFY(hg19.value("chr1").last().end != hg38.value("chr1").last().end);

        const Cytoband::Table mm = Cytoband::loadBands("mm9");
        QCOMPARE(mm.size(), 21);
        QCOMPARE(mm.value("chr1").first().name, QStringLiteral("qA1"));
        QVERIFY(mm.contains("chrX"));
    }

    void missingOrUnreadableTable()
    {
        QTemporaryDir dir;
        QVERIFY(Cytoband::loadBands("hg38", dir.path()).isEmpty());
        // The bytes 0xFF and 0xFE can't occur in UTF-8. One bad line empties the whole result,
        // although the line before it is well formed.
        write(dir, "cytobands_hg19.tsv", "chr1\t0\t10\tp1\tgneg\n\xff\xfe\n");
        QVERIFY(Cytoband::loadBands("hg19", dir.path()).isEmpty());
        write(dir, "cytobands_mm10.tsv", "chr1\t0\t10\tqA1\tgpos100\n");
        QCOMPARE(Cytoband::loadBands("GRCm38", dir.path()).value("chr1").size(), 1);
        // An unknown name looks for no file, even one that would match its name.
        write(dir, "cytobands_hg17.tsv", "chr1\t0\t10\tp1\tgneg\n");
        QVERIFY(Cytoband::loadBands("hg17", dir.path()).isEmpty());
    }

    void lineRules()
    {
        const QString text = QStringLiteral(
            "#chrom\tchromStart\tchromEnd\tname\tgieStain\n"
            "\n"
            "chr2\t0\t100\tp2\tgpos50\n"
            "chr1\t0\t50\tp1\n"                      // four fields
            "chr1\t50\t80\tp2\tacen\textra\tmore\n"  // extra fields ignored
            "chr1\t\t90\tp3\tgneg\n"                 // empty start
            "chr1\t90 \t95\tp4\tgneg\n"              // blank in start
            "chr1\t95\t99.5\tp5\tgneg\n"             // decimal point
            "chr1\t+100\t-5\t\t\n"                   // signs; empty name and stain
            "chr2\t100\t200\tq1\tgvar\n"
            "chr1\t10\t20\tp0\tgpos25\n");           // unsorted: kept in file order
        const Cytoband::Table table = Cytoband::parseBands(text);
        // The heading line adds no third chromosome. Of chr1's lines, those with four fields, an
        // empty or blank-padded start, or a decimal point are dropped one by one, without stopping
        // the rest.
        QCOMPARE(table.size(), 2);
        const QList<Cytoband> chr1 = table.value("chr1");
        QCOMPARE(chr1.size(), 3);
        QCOMPARE(chr1[0].name, QStringLiteral("p2"));
        QCOMPARE(chr1[0].stain, QStringLiteral("acen"));
        QCOMPARE(chr1[1].start, 100);
        // Positions aren't checked against each other: a line with start 100 and end -5 is kept,
        // so code that uses bands can't rely on end being the larger.
        QCOMPARE(chr1[1].end, -5);
        QVERIFY(chr1[1].name.isEmpty() && chr1[1].stain.isEmpty());
        QCOMPARE(chr1[1].shade(), 0.0);
        QCOMPARE(chr1[2].name, QStringLiteral("p0"));
        QCOMPARE(table.value("chr2").size(), 2);
        QCOMPARE(table.value("chr2")[1].stain, QStringLiteral("gvar"));
    }

    void shades_data()
    {
        QTest::addColumn<QString>("stain");
        QTest::addColumn<double>("shade");
        QTest::newRow("gneg") << "gneg" << 0.0;
        QTest::newRow("gpos25") << "gpos25" << 0.25;
        QTest::newRow("gpos50") << "gpos50" << 0.5;
        QTest::newRow("gpos75") << "gpos75" << 0.75;
        QTest::newRow("gpos100") << "gpos100" << 1.0;
        QTest::newRow("gvar") << "gvar" << 0.8;
        QTest::newRow("stalk") << "stalk" << 0.55;
        QTest::newRow("acen") << "acen" << 0.0;
        // Stains are matched exactly: upper case gives 0, and so does gpos33, since the shade
        // isn't worked out from the digits.
        QTest::newRow("GPOS100") << "GPOS100" << 0.0;
        QTest::newRow("gpos33") << "gpos33" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void shades()
    {
        QFETCH(QString, stain);
        QFETCH(double, shade);
        Cytoband band;
        band.stain = stain;
        QCOMPARE(band.shade(), shade);
    }
};

KESTRINE_TEST(CytobandTest)
#include "tst_Cytoband.moc"
