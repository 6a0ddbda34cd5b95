// The SV markers built from the sample's calls, its curation edits and its
// annotations.

#include "TestMain.h"

#include "viewer/map/SVMarkersState.h"

#include <QTest>

namespace {

// Runs one fixed list of three calls through markersOf() with different curation edits and checks
// which markers come out and what they hold. An edit finds its call by a key made of "svs:" and
// the call's position in the list, counted from 0, so reordering or inserting calls changes what
// the rows mean. The edits are built by small helpers, and the markers are reduced to their keys,
// so one comparison covers presence, order and numbering. The last test checks a
// default-constructed state.
SvCall call(const QString &chrom1, qint64 bp1, const QString &strand1, const QString &chrom2, qint64 bp2,
            const QString &strand2, std::map<QString, QString> extra = {})
{
    SvCall c;
    c.chrom1 = chrom1;
    // Start, end and breakpoint are equal, so the expected position is the same whichever of them
    // is read.
    c.start1 = c.end1 = c.breakpoint1 = bp1;
    c.strand1 = strand1;
    c.chrom2 = chrom2;
    c.start2 = c.end2 = c.breakpoint2 = bp2;
    c.strand2 = strand2;
    c.name = QStringLiteral("sv") + QString::number(bp1);
    c.extra = QMap<QString, QString>(std::move(extra));
    return c;
}

VariantEdit edit(const QString &key, const QString &type = QStringLiteral("svs"))
{
    VariantEdit e;
    e.resultType = type;
    e.variantKey = key;
    return e;
}

// Sets the first so many of the six overrides in a fixed order: 5 gives all but orientation2, 6
// gives the full set.
VariantEdit overriding(const QString &key, int fields)
{
    VariantEdit e = edit(key);
    if (fields > 0) e.chrom1Override = QStringLiteral("chr5");
    if (fields > 1) e.pos1Override = 5'000;
    if (fields > 2) e.orientation1Override = QStringLiteral("-");
    if (fields > 3) e.chrom2Override = QStringLiteral("chr6");
    if (fields > 4) e.pos2Override = 6'000;
    if (fields > 5) e.orientation2Override = QStringLiteral("+");
    return e;
}

// Built once and shared, so a marker's id can be compared with the id of its call. The three are a
// deletion with support columns, a translocation without them, and a short pair with equal
// strands.
const std::vector<SvCall> calls = {
    call("chr1", 1'000, "+", "chr1", 251'000, "-", {{"PE_SUPPORT", "12"}, {"vaf", "0.125"}}),
    call("chr9", 130'000'000, "+", "chr22", 23'000'000, "-"),
    call("chr2", 10, "-", "chr2", 20, "-"),
};

QStringList keysOf(const QList<SVMarkersState::SVMarker> &markers)
{
    QStringList keys;
    for (const auto &m : markers)
        keys << m.variantKey;
    return keys;
}

} // namespace

// Lets a whole set of edits travel as one data column.
Q_DECLARE_METATYPE(VariantEdits)

class SVMarkersStateTest : public QObject {
    Q_OBJECT

private slots:
    void markersFromCalls()
    {
        const auto markers = SVMarkersState::markersOf(calls, {}, {}, {});
        QCOMPARE(keysOf(markers), (QStringList{"svs:0", "svs:1", "svs:2"}));
        const SVMarkersState::SVMarker &m = markers[0];
        QCOMPARE(m.id, calls[0].id);
        QCOMPARE(m.chrom1, QStringLiteral("chr1"));
        QCOMPARE(m.bp1, 1'000);
        QCOMPARE(m.strand2, QStringLiteral("-"));
        QCOMPARE(m.name, QStringLiteral("sv1000"));
        // 251,000 minus 1,000 is 250,000 bases, shown as 250.0 kb; the call's own name stays apart
        // in the name field.
        QCOMPARE(m.displayName, QStringLiteral("Deletion (250.0 kb)"));
        QCOMPARE(m.peSupport, std::optional<QString>(QStringLiteral("12")));
        // The VAF is carried over as text, neither parsed nor rounded here.
        QCOMPARE(m.vaf, std::optional<QString>(QStringLiteral("0.125")));
        // Missing columns give none.
        QVERIFY(!markers[1].peSupport && !markers[1].vaf);
        QCOMPARE(markers[1].displayName, QStringLiteral("t(9;22)"));
    }

    void curation_data()
    {
        QTest::addColumn<VariantEdits>("edits");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("chrom1Of1"); // of the marker "svs:1"

        auto hide = [](const QString &key, const QString &type = QStringLiteral("svs")) {
            VariantEdit e = edit(key, type);
            e.isHidden = true;
            return e;
        };
        const QStringList all{"svs:0", "svs:1", "svs:2"};
        // The last marker stays "svs:2" although only two remain. Renumbering after hiding would
        // attach stored edits to the wrong calls.
        QTest::newRow("a hidden call keeps the others' numbering")
            << VariantEdits{{"svs:1", hide("svs:1")}} << QStringList{"svs:0", "svs:2"} << QString();
        // Has the same index as "svs:1" but another result type, so the index alone must not
        // match.
        QTest::newRow("a cnv edit changes nothing") << VariantEdits{{"cnv:1", hide("cnv:1", "cnv")}} << all << "chr9";
        QTest::newRow("a key that is not a number") << VariantEdits{{"svs:x", hide("svs:x")}} << all << "chr9";
        QTest::newRow("a key with two colons") << VariantEdits{{"svs:1:2", hide("svs:1:2")}} << all << "chr9";
        QTest::newRow("a key with no prefix") << VariantEdits{{":1", hide(":1")}} << all << "chr9";
        QTest::newRow("a key with no index") << VariantEdits{{"svs:", hide("svs:")}} << all << "chr9";
        // Twenty nines exceed the largest unsigned 64-bit value, about 1.8e19, so the index must
        // be rejected and not wrapped onto a real call.
        QTest::newRow("an index beyond 64 bits")
            << VariantEdits{{"svs:99999999999999999999", hide("svs:99999999999999999999")}} << all << "chr9";
        QTest::newRow("six overrides move the marker") << VariantEdits{{"svs:1", overriding("svs:1", 6)}} << all
                                                       << "chr5";
        // The overrides work all or nothing: with orientation2 missing, even the chrom1 that was
        // given is not applied.
        QTest::newRow("five do not") << VariantEdits{{"svs:1", overriding("svs:1", 5)}} << all << "chr9";
    }
    void curation()
    {
        QFETCH(VariantEdits, edits);
        QFETCH(QStringList, keys);
        QFETCH(QString, chrom1Of1);
        const auto markers = SVMarkersState::markersOf(calls, edits, {}, {});
        QCOMPARE(keysOf(markers), keys);
        for (const auto &m : markers) {
            // Where the row hides "svs:1" the loop finds no match, so the empty expected
            // chromosome is never compared.
            if (m.variantKey != u"svs:1")
                continue;
            QCOMPARE(m.chrom1, chrom1Of1);
            // Only the row with six overrides expects chr5, so the other five fields are checked
            // there.
            if (chrom1Of1 == u"chr5") {
                QCOMPARE(m.bp1, 5'000);
                QCOMPARE(m.strand1, QStringLiteral("-"));
                QCOMPARE(m.chrom2, QStringLiteral("chr6"));
                QCOMPARE(m.bp2, 6'000);
                QCOMPARE(m.strand2, QStringLiteral("+"));
            }
        }
    }

    void emptyState()
    {
        const SVMarkersState empty;
        QVERIFY(empty.svCalls.isEmpty());
        QVERIFY(empty.isSingleMode);
        QVERIFY(!empty.loadedRegionA && !empty.loadedRegionB);
        QCOMPARE(empty.zoomA, 1.0);
        QCOMPARE(empty.panB, 0.0);
        QVERIFY(!empty.hideAll);
        SVMarkersState other;
        // The two states differ in this one field, so equality has to take it into account.
        other.hideAll = true;
        QVERIFY(!(other == empty));
    }
};

KESTRINE_TEST(SVMarkersStateTest)
#include "SVMarkersStateTest.moc"
