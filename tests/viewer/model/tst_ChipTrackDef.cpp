/*
 * Checks the number texts, guide label placement and catalogue sorting that ChipTrackDef.h
 * provides, by feeding literal inputs and comparing exact results. Most tests come in pairs: a
 * function ending in _data fills a table, and the function of the same name runs once per row and
 * fetches the columns by name. The column names and types in the two must therefore agree. The
 * sorting tests share one list of marks and one helper that builds tracks, so their expected ranks
 * depend on the order of that list.
 */
#include "TestMain.h"

#include "viewer/model/ChipTrackDef.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Builds a track in which only the name and the catalogue id matter to the sort. The file location
// is derived from the name, and the last two fields keep their empty defaults.
ChipTrackDef catalogTrack(const QString &name, std::optional<QString> catalogID)
{
    return ChipTrackDef{name, Qt::blue, "s3://t/" + name + ".bw", std::move(catalogID), {}, {}};
}

// The position in this list is the rank a mark sorts by: h3k4me3 is 0 and h3k27me3 is 3. A mark
// outside the list gets 4, the list's length, and a track without a catalogue id gets 5. Adding or
// moving an entry changes the ranks expected below.
const QStringList markOrder{"h3k4me3", "h3k4me1", "h3k27ac", "h3k27me3"};

} // namespace

// Test data columns hold their values as meta types, so these types are declared at global scope,
// ahead of the class that uses them. A std::vector of a declared type then works as a column
// without a line of its own.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(GuideLabelSide)

class ChipTrackDefTest : public QObject {
    Q_OBJECT

private slots:
    void compactNumbers_data()
    {
        // Zero, negatives and NaN give an empty text. Otherwise the form is picked from the
        // unrounded value: 9.99 is below 10, so it keeps one decimal and reads 10.0, and 999,999
        // still counts in thousands and reads 1000.0K. The tie 0.25 rounds to the even digit, 0.2.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -3.0 << "";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("small") << 0.25 << "0.2";
        QTest::newRow("just under 10") << 9.99 << "10.0";
        QTest::newRow("10") << 10.0 << "10";
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("1,500") << 1'500.0 << "1.5K";
        QTest::newRow("999,999") << 999'999.0 << "1000.0K";
        QTest::newRow("2,500,000") << 2'500'000.0 << "2.5M";
    }
    void compactNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactNumber(value), text);
    }

    void guideValues_data()
    {
        // Decimals shrink as the magnitude grows: 0.05 has three, 0.5 has two, 1.234 has one and
        // 12.3 has none. Below 0.01 and from some point above 9999.7 the text turns to an
        // exponent, with a zero decimal dropped, so 50000 reads 5e4 and not 5.0e4. The sign does
        // not affect the choice, and the tie -42.5 rounds to the even -42.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("9.96") << 9.96 << "10.0";
        QTest::newRow("0.0099") << 0.0099 << "9.9e-3";
        QTest::newRow("9999.7") << 9999.7 << "10000";
        QTest::newRow("12345") << 12345.0 << "1.2e4";
        QTest::newRow("50000") << 50000.0 << "5e4";
        QTest::newRow("0.005") << 0.005 << "5e-3";
        QTest::newRow("-0.005") << -0.005 << "-5e-3";
        QTest::newRow("0.05") << 0.05 << "0.050";
        QTest::newRow("0.5") << 0.5 << "0.50";
        QTest::newRow("1.234") << 1.234 << "1.2";
        QTest::newRow("5") << 5.0 << "5.0";
        QTest::newRow("12.3") << 12.3 << "12";
        QTest::newRow("999.9") << 999.9 << "1000";
        QTest::newRow("-42.5") << -42.5 << "-42";
    }
    void guideValues()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(guideValueText(value), text);
    }

    void labelSides_data()
    {
        using Sides = std::vector<GuideLabelSide>;
        constexpr auto L = GuideLabelSide::leading;
        constexpr auto T = GuideLabelSide::trailing;
        QTest::addColumn<std::vector<double>>("xs");
        QTest::addColumn<std::vector<double>>("widths");
        QTest::addColumn<bool>("preferLeading");
        QTest::addColumn<Sides>("sides");
        // width 200, gap 4 throughout
        QTest::newRow("none") << std::vector<double>{} << std::vector<double>{} << true << Sides{};
        QTest::newRow("one, leading preferred and fitting") << std::vector<double>{100} << std::vector<double>{50}
                                                           << true << Sides{L};
        // A leading label needs its width plus the gap to the left of its line: 30 - 4 - 50 is
        // below 0, so it flips. On the other side, 180 + 4 + 50 = 234 passes the width of 200 and
        // flips it back.
        QTest::newRow("one, leading preferred, no room on the left")
            << std::vector<double>{30} << std::vector<double>{50} << true << Sides{T};
        QTest::newRow("one, trailing fitting") << std::vector<double>{100} << std::vector<double>{50} << false
                                              << Sides{T};
        QTest::newRow("one, no room on the right") << std::vector<double>{180} << std::vector<double>{50} << false
                                                  << Sides{L};
        QTest::newRow("two, the left one without room on its left")
            << std::vector<double>{120, 30} << std::vector<double>{40, 40} << true << Sides{T, T};
        QTest::newRow("two, the right one would pass the edge")
            << std::vector<double>{60, 170} << std::vector<double>{40, 40} << false << Sides{L, L};
        // Sides come back in input order, although the lines are given unsorted. The line at 10
        // has no room on its left (10 - 4 - 20 = -14) and the line at 190 has none on its right
        // (190 + 4 + 20 = 214).
        QTest::newRow("three, sorted by position")
            << std::vector<double>{190, 10, 80} << std::vector<double>{20, 20, 20} << true << Sides{L, T, T};
    }
    void labelSides()
    {
        QFETCH(std::vector<double>, xs);
        QFETCH(std::vector<double>, widths);
        QFETCH(bool, preferLeading);
        QFETCH(std::vector<GuideLabelSide>, sides);
        QVERIFY(guideLabelSides(xs, widths, preferLeading, 200, 4) == sides);
    }

    void referenceOrder()
    {
        std::vector<ChipTrackDef> tracks{
            catalogTrack("own signal", std::nullopt),
            catalogTrack("K562 H3K27ac", "k562/h3k27ac"),
            catalogTrack("GM12878 CTCF", "gm12878/ctcf"),
            catalogTrack("GM12878 H3K4me1", "gm12878/h3k4me1"),
            catalogTrack("no track id", "gm12878"),
            catalogTrack("GM12878 H3K4me3", "/gm12878/h3k4me3"),
            catalogTrack("GM12878 H3K27ac", "gm12878/h3k27ac"),
        };
        // The comparison goes by cell line, then mark rank, then name. CTCF and the track without
        // a mark both rank 4 within gm12878, so their names decide. The track without a catalogue
        // id comes first in the input and must end last.
        std::stable_sort(tracks.begin(), tracks.end(), [](const ChipTrackDef &a, const ChipTrackDef &b) {
            return ChipTrackDef::referenceOrder(a, b, markOrder);
        });
        QStringList names;
        for (const ChipTrackDef &t : tracks)
            names << t.name;
        QCOMPARE(names, (QStringList{"GM12878 H3K4me3", "GM12878 H3K4me1", "GM12878 H3K27ac", "GM12878 CTCF",
                                     "no track id", "K562 H3K27ac", "own signal"}));
    }

    void referenceSortKeys_data()
    {
        QTest::addColumn<std::optional<QString>>("catalogID");
        QTest::addColumn<QString>("cellLine");
        QTest::addColumn<qsizetype>("rank");
        QTest::newRow("listed mark") << std::optional<QString>("hepg2/h3k27ac") << "hepg2" << qsizetype(2);
        QTest::newRow("unlisted mark") << std::optional<QString>("hepg2/ctcf") << "hepg2" << qsizetype(4);
        QTest::newRow("no slash") << std::optional<QString>("hepg2") << "hepg2" << qsizetype(4);
        QTest::newRow("empty pieces dropped") << std::optional<QString>("/hepg2/h3k4me3") << "hepg2" << qsizetype(0);
        // Only the first slash splits the id, so the rest is "/h3k4me3", which does not match the
        // listed mark and ranks 4. In the row above, the leading slash yields an empty piece that
        // is dropped, and the mark is found at 0.
        QTest::newRow("one cut only") << std::optional<QString>("hepg2//h3k4me3") << "hepg2" << qsizetype(4);
        // The placeholder ~~~ sorts after cell lines that start with a letter or digit, which puts
        // tracks from outside the catalogue at the end.
        QTest::newRow("not from the catalogue") << std::optional<QString>() << "~~~" << qsizetype(5);
    }
    void referenceSortKeys()
    {
        QFETCH(std::optional<QString>, catalogID);
        QFETCH(QString, cellLine);
        QFETCH(qsizetype, rank);
        const auto key = catalogTrack("x", catalogID).referenceSortKey(markOrder);
        QCOMPARE(std::get<0>(key), cellLine);
        QCOMPARE(std::get<1>(key), rank);
        QCOMPARE(std::get<2>(key), QStringLiteral("x"));
    }
};

KESTRINE_TEST(ChipTrackDefTest)
#include "tst_ChipTrackDef.moc"
