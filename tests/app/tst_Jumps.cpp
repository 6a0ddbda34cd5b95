/*
 * Tests how a variant or a chromosome pair becomes the regions shown in the viewer. The first
 * tests give positions and table rows to plain functions in jumps. The later ones go through
 * AppState: its go-to calls move a view model that is already there, while its focus calls leave
 * the dashboard, load /info from the fixture's server and place the regions once the answer is in.
 * Edits set on the state feed both the curated SV calls and the jump to an SV row. Focus tests
 * call openSample first, and routeInfo's delay lets a newer action overtake a running jump.
 */
#include "AppFixture.h"
#include "Await.h"
#include "TestMain.h"

#include "Demo.h"

#include "app/AppState.h"
#include "app/Jumps.h"

#include <QJsonArray>
#include <QTest>

#include <atomic>
#include <limits>

using jumps::Breakend;
using testsupport::await;
using jumps::RegionPair;

// Test data columns carry their values as QVariant, so these types must be known as metatypes. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Breakend)
Q_DECLARE_METATYPE(RegionPair)
Q_DECLARE_METATYPE(TableRow)

namespace {

// A chromosome length well beyond the positions it is used with, so no window is cut at its upper
// end.
constexpr qint64 big = 200'000'000;
// The largest position the type can hold; adding a window to it would overflow.
constexpr qint64 maxBp = std::numeric_limits<qint64>::max();

// The fourth field is the flag for a turned region: fwd leaves it false, rev sets it. Regions are
// written with start below end in both cases.
RegionSpec fwd(const QString &c, qint64 s, qint64 e) { return {c, s, e, false}; }
RegionSpec rev(const QString &c, qint64 s, qint64 e) { return {c, s, e, true}; }

// Both ends lie on the same chromosome, 1,000 apart, and start, end and breakpoint of an end
// agree. Tests that need two chromosomes or other strands change the fields afterwards. The source
// index is what ties a call to its edit: index 1 belongs to the key "svs:1".
SvCall call(qint64 index, const QString &chrom1 = "chr1", qint64 pos1 = 100)
{
    SvCall c;
    c.chrom1 = c.chrom2 = chrom1;
    c.start1 = c.end1 = c.breakpoint1 = pos1;
    c.start2 = c.end2 = c.breakpoint2 = pos1 + 1000;
    c.name = "call" + QString::number(index);
    c.score = 7.5;
    c.extra = {{"gene", "ABL1"}};
    c.sourceIndex = index;
    return c;
}

// Fills the first so many of six override fields, in the order chromosome, position, orientation
// of end 1 and then of end 2. So 6 gives a complete set, 5 lacks the last orientation and 0 sets
// none, which suits an edit that just hides its call.
VariantEdit edit(qint64 index, bool hidden, int overrides)
{
    VariantEdit e;
    e.resultType = "svs";
    e.variantKey = "svs:" + QString::number(index);
    e.isHidden = hidden;
    if (overrides > 0)
        e.chrom1Override = "chr5";
    if (overrides > 1)
        e.pos1Override = 5000;
    if (overrides > 2)
        e.orientation1Override = "-";
    if (overrides > 3)
        e.chrom2Override = "chr6";
    if (overrides > 4)
        e.pos2Override = 6000;
    if (overrides > 5)
        e.orientation2Override = "+";
    return e;
}

// A map file of two chromosomes; the first answer to /info waits firstDelay.
void routeInfo(AppFixture &f, std::chrono::milliseconds firstDelay = std::chrono::milliseconds(0))
{
    backend::installGenomeRoutes(f.server);
    // Shared between the copies of the handler, and still alive after this function has returned.
    // A second call of routeInfo starts a new count at zero, so the next load is slow again.
    auto count = std::make_shared<std::atomic<int>>(0);
    f.server.route("GET", "/info", [=](const backend::Request &) {
        const QJsonObject info{{"resolutions", QJsonArray{10000, 100000, 1000000}},
                               {"chromosomes", QJsonArray{"chr9", "chr22"}},
                               {"chromsizes", QJsonObject{{"chr9", 138394717}, {"chr22", 50818468}}}};
        // fetch_add returns the count before adding, so the first request sees 0 and gets the
        // delay; later ones are answered without it.
        return backend::Reply::json(compactJson(info)).after(count->fetch_add(1) == 0 ? firstDelay
                                                                                       : std::chrono::milliseconds(0));
    });
}

// A null path leaves the map file unset, which is how focusFailures gets a sample without one. The
// read, index and reference files are set in either case.
SampleInfo sampleWithMap(const QString &mcool = "s3://lab/A.mcool")
{
    SampleInfo info;
    if (!mcool.isNull())
        info.files.mcool = SampleFileRef{mcool, std::nullopt};
    info.files.bam = SampleFileRef{"s3://lab/A.bam", std::nullopt};
    info.files.bai = SampleFileRef{"s3://lab/A.bam.bai", std::nullopt};
    info.files.fa = SampleFileRef{"s3://lab/ref.fa", std::nullopt};
    return info;
}

// An open cloud sample, as after its install, without the loads of one.
void openSample(AppState &state, const SampleInfo &info)
{
    state.setSampleInfo(info);
    state.setCurrentCloudSampleId(QUuid::createUuid());
    state.setIsDashboardMode(true);
}

// The intervals are one base wide and lie on different sides of their positions: end 1 is pos1 - 1
// to pos1, end 2 is pos2 to pos2 + 1. A "+" breakend is taken from the interval's end and a "-"
// one from its start, so "+" for end 1 and "-" for end 2 give exactly pos1 and pos2. Other strands
// would be off by one.
TableRow svRowOf(const QString &chrom1, qint64 pos1, const QString &strand1, const QString &chrom2, qint64 pos2,
               const QString &strand2)
{
    return {{"chrom1", AnyCodable(chrom1)}, {"start1", AnyCodable(pos1 - 1)}, {"end1", AnyCodable(pos1)},
            {"strand1", AnyCodable(strand1)}, {"chrom2", AnyCodable(chrom2)}, {"start2", AnyCodable(pos2)},
            {"end2", AnyCodable(pos2 + 1)}, {"strand2", AnyCodable(strand2)}};
}

// The chromosomes of every tile requested in a batch.
QSet<QString> tileChromosomes(AppFixture &f)
{
    // A set, because many tiles name the same chromosome. A tile may carry a second one under
    // "chrom2", which counts too when the key is there.
    QSet<QString> out;
    for (const backend::Request &r : f.server.requests("POST", "/tiles"))
        for (const QJsonValue &t : QJsonDocument::fromJson(r.body).object().value("tiles").toArray())
            for (const char *key : {"chrom", "chrom2"})
                if (t.toObject().contains(key))
                    out.insert(t.toObject().value(key).toString());
    return out;
}

} // namespace

// The regions of the jumps into the viewer, and the SV calls after curation.
class JumpsTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the shape of a window. A "+" breakend has its window to the left, ending at the
    // breakend; a "-" one has it to the right, starting there. Region 1 is turned when its strand
    // is "-", region 2 when its strand is "+". The width is 5 Mb on two chromosomes; on one
    // chromosome it depends on order and turning.
    void svWindow_data()
    {
        QTest::addColumn<Breakend>("e1");
        QTest::addColumn<qint64>("size1");
        QTest::addColumn<Breakend>("e2");
        QTest::addColumn<qint64>("size2");
        QTest::addColumn<RegionPair>("expected");
        QTest::newRow("two chromosomes, 5 Mb")
            << Breakend{"chr9", 130'700'000, "+"} << qint64(138'394'717) << Breakend{"chr22", 23'200'000, "-"}
            << qint64(50'818'468) << RegionPair{fwd("chr9", 125'700'000, 130'700'000), fwd("chr22", 23'200'000, 28'200'000)};
        QTest::newRow("neither turned, in order: 5 Mb")
            << Breakend{"chr1", 10'000'000, "+"} << big << Breakend{"chr1", 20'000'000, "-"} << big
            << RegionPair{fwd("chr1", 5'000'000, 10'000'000), fwd("chr1", 20'000'000, 25'000'000)};
        // The windows face each other here and would overlap at 5 Mb. The distance is 1,000,000,
        // so each gets 500,000 and they meet at 19,500,000.
        QTest::newRow("neither turned, out of order: half")
            << Breakend{"chr1", 20'000'000, "+"} << big << Breakend{"chr1", 19'000'000, "-"} << big
            << RegionPair{fwd("chr1", 19'500'000, 20'000'000), fwd("chr1", 19'000'000, 19'500'000)};
        // Turned windows face each other when the breakends are in order, the reverse of the
        // unturned case. Half of 200,000 is 100,000, so they meet at 10,100,000.
        QTest::newRow("both turned, in order: half")
            << Breakend{"chr1", 10'000'000, "-"} << big << Breakend{"chr1", 10'200'000, "+"} << big
            << RegionPair{rev("chr1", 10'000'000, 10'100'000), rev("chr1", 10'100'000, 10'200'000)};
        QTest::newRow("both turned, out of order: 5 Mb")
            << Breakend{"chr1", 10'000'000, "-"} << big << Breakend{"chr1", 9'000'000, "+"} << big
            << RegionPair{rev("chr1", 10'000'000, 15'000'000), rev("chr1", 4'000'000, 9'000'000)};
        // With one end turned, both windows lie on the same side of their breakends. Their width
        // is the distance, here 10,000, raised to the least width of 50,000.
        QTest::newRow("one turned, small distance clamped up")
            << Breakend{"chr1", 10'000'000, "+"} << big << Breakend{"chr1", 10'010'000, "+"} << big
            << RegionPair{fwd("chr1", 9'950'000, 10'000'000), rev("chr1", 9'960'000, 10'010'000)};
        // The distance of 8,000,000 is cut to 5,000,000. Half the distance would have been
        // 4,000,000, so this row also shows that the whole distance is used when one end is
        // turned.
        QTest::newRow("one turned, large distance clamped down")
            << Breakend{"chr1", 10'000'000, "-"} << big << Breakend{"chr1", 18'000'000, "-"} << big
            << RegionPair{rev("chr1", 10'000'000, 15'000'000), fwd("chr1", 18'000'000, 23'000'000)};
        // 1,000 less 5 Mb is below zero and becomes 0; 3,000 plus 5 Mb passes the chromosome's end
        // and becomes 4,000.
        QTest::newRow("window cut at both chromosome ends")
            << Breakend{"chr1", 1'000, "+"} << qint64(4'000) << Breakend{"chr2", 3'000, "-"} << qint64(4'000)
            << RegionPair{fwd("chr1", 0, 1'000), fwd("chr2", 3'000, 4'000)};
        // A window to the left of position 0 has no room, so it is widened to the first base
        // instead of becoming empty.
        QTest::newRow("breakend at 0 stays non-empty")
            << Breakend{"chr1", 0, "+"} << big << Breakend{"chr2", 0, "+"} << big
            << RegionPair{fwd("chr1", 0, 1), rev("chr2", 0, 1)};
        // A position past the chromosome is drawn back to its last base: 500 of 100 gives 99 to
        // 100, and 900 of 300 gives 299 to 300.
        QTest::newRow("breakend beyond the size")
            << Breakend{"chr1", 500, "-"} << qint64(100) << Breakend{"chr2", 900, "-"} << qint64(300)
            << RegionPair{rev("chr1", 99, 100), fwd("chr2", 299, 300)};
        // Taking the distance and adding the window width must not wrap around. A wrapped sum
        // would turn negative and spoil the cut at the chromosome's end.
        QTest::newRow("near the 64-bit limits")
            << Breakend{"chr1", 0, "+"} << maxBp << Breakend{"chr1", maxBp, "-"} << maxBp
            << RegionPair{fwd("chr1", 0, 1), fwd("chr1", maxBp - 1, maxBp)};
        // The second breakend is below zero and ends up on the first base, as one at 0 does.
        QTest::newRow("turned at the 64-bit limit")
            << Breakend{"chr1", maxBp, "-"} << maxBp << Breakend{"chr2", -5, "+"} << maxBp
            << RegionPair{rev("chr1", maxBp - 1, maxBp), rev("chr2", 0, 1)};
    }
    void svWindow()
    {
        QFETCH(Breakend, e1);
        QFETCH(qint64, size1);
        QFETCH(Breakend, e2);
        QFETCH(qint64, size2);
        QFETCH(RegionPair, expected);
        const RegionPair got = jumps::svWindowRegions(e1, size1, e2, size2);
        QCOMPARE(got.a, expected.a);
        QCOMPARE(got.b, expected.b);
    }

    void svRow_data()
    {
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<std::optional<RegionPair>>("expected");
        // Start and end differ widely so that the result tells which one was used: end1 for the
        // "+" strand, start2 for the "-" strand. start2 is text, which is accepted as long as it
        // is a plain number.
        TableRow full{{"chrom1", AnyCodable(QStringLiteral("chr1"))}, {"start1", AnyCodable(qint64(9'000'000))},
                      {"end1", AnyCodable(qint64(10'000'000))}, {"strand1", AnyCodable(QStringLiteral("+"))},
                      {"chrom2", AnyCodable(QStringLiteral("chr2"))}, {"start2", AnyCodable(QStringLiteral("20000000"))},
                      {"end2", AnyCodable(qint64(21'000'000))}, {"strand2", AnyCodable(QStringLiteral("-"))}};
        QTest::newRow("breakends by strand")
            << full << std::optional<RegionPair>(RegionPair{fwd("chr1", 5'000'000, 10'000'000),
                                                            fwd("chr2", 20'000'000, 25'000'000)});
        // Only chromosome 1 and start 1: chromosome 2 is chromosome 1, ends
        // are starts, strands "+", start 2 is 0.
        TableRow sparse{{"chrom1", AnyCodable(QStringLiteral("chr1"))}, {"start1", AnyCodable(qint64(10'000'000))}};
        // The second breakend falls to 0 on chr1 with strand "+", so its region is turned and just
        // one base long. The distance of 10 Mb is cut to 5 Mb, which gives the first region its
        // width.
        QTest::newRow("defaults") << sparse
                                  << std::optional<RegionPair>(RegionPair{fwd("chr1", 5'000'000, 10'000'000),
                                                                          rev("chr1", 0, 1)});
        // The sizes have no chrUn, so its window is cut against chr1's 50,000,000 instead. The row
        // still gives a pair; whether the file has the chromosome is not decided here.
        TableRow unknown2 = full;
        unknown2["chrom2"] = AnyCodable(QStringLiteral("chrUn"));
        QTest::newRow("second chromosome unknown: first size")
            << unknown2 << std::optional<RegionPair>(RegionPair{fwd("chr1", 5'000'000, 10'000'000),
                                                                fwd("chrUn", 20'000'000, 25'000'000)});
        TableRow missing1 = full;
        missing1.remove("chrom1");
        QTest::newRow("no first chromosome") << missing1 << std::optional<RegionPair>();
        // Both numbers of end 1 hold a comma and are dropped, so the end falls back to the start
        // and the start to 0. The region is then 0 to 1; had "1,500" been read as a number, it
        // would reach to 1,500.
        TableRow grouped = full;
        grouped["end1"] = AnyCodable(QStringLiteral("1,500"));
        grouped["start1"] = AnyCodable(QStringLiteral("1,000"));
        QTest::newRow("non-strict number counts as absent")
            << grouped << std::optional<RegionPair>(RegionPair{fwd("chr1", 0, 1), fwd("chr2", 20'000'000, 25'000'000)});
    }
    void svRow()
    {
        QFETCH(TableRow, row);
        QFETCH(std::optional<RegionPair>, expected);
        // Chromosome 1 is the shorter one, and the windows in the rows stay clear of both upper
        // ends.
        const ChromSizes sizes{{"chr1", 50'000'000}, {"chr2", 60'000'000}};
        QCOMPARE(jumps::svRowRegions(row, sizes), expected);
    }

    void flanked()
    {
        // The CNV flank is 1,000,000 on both sides of the interval.
        QCOMPARE(jumps::flankedRegion("chr1", 3'000'000, 4'000'000, jumps::cnvFlank, big),
                 fwd("chr1", 2'000'000, 5'000'000));
        // The same flank is far larger than this chromosome of 1,000, so the region becomes the
        // whole of it.
        QCOMPARE(jumps::flankedRegion("chr1", 200, 300, jumps::cnvFlank, 1'000), fwd("chr1", 0, 1'000));
        // The SNV and indel flank is 50 on both sides, which makes 100 bases around a single
        // position.
        QCOMPARE(jumps::flankedRegion("chr1", 5'000, 5'000, jumps::snvIndelFlank, big), fwd("chr1", 4'950, 5'050));
        // Past the end of the chromosome: still a non-empty region inside it.
        QCOMPARE(jumps::flankedRegion("chr1", 9'000, 9'000, jumps::snvIndelFlank, 1'000), fwd("chr1", 999, 1'000));
    }

    void effectiveAndVisibleCalls()
    {
        AppFixture f;
        auto state = f.makeState();
        // Without a source index a call has no edit key, so it can be neither moved nor hidden.
        SvCall noIndex = call(0);
        noIndex.sourceIndex.reset();
        state->setSvCalls({call(0), call(1), call(2), call(3), noIndex});
        // Covers three kinds of edit: a complete set of overrides, one that lacks the last field,
        // and one that hides without moving.
        state->setEdits({{"svs:1", edit(1, false, 6)}, {"svs:2", edit(2, false, 5)}, {"svs:3", edit(3, true, 0)}});

        // Effective calls keep the order and number of the originals; hidden ones are still among
        // them. Hiding takes effect in visibleSvCalls.
        const std::vector<SvCall> effective = state->effectiveSvCalls();
        QCOMPARE(int(effective.size()), 5);
        QCOMPARE(effective[0].chrom1, QStringLiteral("chr1"));
        // All six overrides replace both ends; the rest of the call is kept.
        const SvCall &moved = effective[1];
        QCOMPARE(moved.chrom1, QStringLiteral("chr5"));
        QCOMPARE(moved.start1, 5000);
        QCOMPARE(moved.end1, 5000);
        QCOMPARE(moved.breakpoint1, 5000);
        QCOMPARE(moved.strand1, QStringLiteral("-"));
        QCOMPARE(moved.chrom2, QStringLiteral("chr6"));
        QCOMPARE(moved.breakpoint2, 6000);
        QCOMPARE(moved.strand2, QStringLiteral("+"));
        // The id has to survive the move, so that the moved call can still be matched with its
        // original.
        QCOMPARE(moved.id, state->svCalls()[1].id);
        QCOMPARE(moved.name, QStringLiteral("call1"));
        QCOMPARE(moved.score, std::optional<double>(7.5));
        QCOMPARE(moved.extra, state->svCalls()[1].extra);
        QCOMPARE(moved.sourceIndex, std::optional<qint64>(1));
        // Five overrides are no override.
        QCOMPARE(effective[2].chrom1, QStringLiteral("chr1"));
        QCOMPARE(effective[2].breakpoint1, 100);

        QVERIFY(state->isSvHidden(state->svCalls()[3]));
        QVERIFY(!state->isSvHidden(state->svCalls()[1]));
        QVERIFY(!state->isSvHidden(noIndex));
        const std::vector<SvCall> visible = state->visibleSvCalls();
        // Call 3 drops out and the others close up in order: 0, 1, 2 and the one without an index.
        // Call 1 appears with its moved position, so the visible list is drawn from the effective
        // calls.
        QCOMPARE(int(visible.size()), 4);
        QCOMPARE(visible[3].sourceIndex, std::nullopt);
        QCOMPARE(visible[2].sourceIndex, std::optional<qint64>(2));
        QCOMPARE(visible[1].chrom1, QStringLiteral("chr5"));

        // Kept only until the edits or the calls change, also for a slot of
        // the change signal.
        int seen = -1;
        // The slot reads the list while the signal is being sent. A list cached before the change
        // must already be dropped by then, or the slot would count the old four. The start value
        // of -1 would show that the signal did not come.
        QObject::connect(state.get(), &AppState::editsChanged, state.get(),
                         [&] { seen = int(state->visibleSvCalls().size()); });
        // The new edits replace the old set as a whole: calls 0 and 3 of five are hidden, which
        // leaves three, and call 1 is back on chr1 because its overrides are gone.
        state->setEdits({{"svs:0", edit(0, true, 0)}, {"svs:3", edit(3, true, 0)}});
        QCOMPARE(seen, 3);
        QCOMPARE(state->visibleSvCalls()[0].sourceIndex, std::optional<qint64>(1));
        QCOMPARE(state->visibleSvCalls()[0].chrom1, QStringLiteral("chr1"));
        // The edits stay when the calls are replaced, so call 3 is still hidden and call 4
        // remains.
        state->setSvCalls({call(3), call(4)});
        QCOMPARE(int(state->visibleSvCalls().size()), 1);
    }

    void goToOperations()
    {
        AppFixture f;
        auto state = f.makeState();
        // Without a view model nothing happens.
        state->goToCnvRow({{"chrom", AnyCodable(QStringLiteral("chr7"))}});
        QVERIFY(!state->vm());

        // Built directly, with no server request, because go-to calls work on whatever view model
        // the state holds.
        auto *vm = new MultiRegionViewModel("s3://lab/A.mcool", {1'000, 10'000},
                                            ChromSizes{{"chr7", 160'000'000}, {"chr12", 133'000'000}},
                                            {"chr7", "chr12"}, {}, std::nullopt, std::nullopt);
        state->setVm(vm);

        const TableRow cnv{{"chrom", AnyCodable(QStringLiteral("chr7"))}, {"start", AnyCodable(qint64(3'000'000))},
                           {"end", AnyCodable(QStringLiteral("4000000"))}};
        state->goToCnvRow(cnv);
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), fwd("chr7", 2'000'000, 5'000'000));

        // 10 less 50 is below zero, so the region starts at 0 and ends at 60.
        state->goToSnvIndelRow({{"chrom", AnyCodable(QStringLiteral("chr12"))}, {"pos", AnyCodable(qint64(10))}});
        QCOMPARE(vm->regionA(), fwd("chr12", 0, 60));
        // A chromosome the file lacks: nothing moves.
        state->goToSnvIndelRow({{"chrom", AnyCodable(QStringLiteral("chrZ"))}, {"pos", AnyCodable(qint64(10))}});
        QCOMPARE(vm->regionA(), fwd("chr12", 0, 60));

        const TableRow sv{{"chrom1", AnyCodable(QStringLiteral("chr7"))}, {"start1", AnyCodable(qint64(50'000'000))},
                          {"end1", AnyCodable(qint64(50'000'001))}, {"strand1", AnyCodable(QStringLiteral("+"))},
                          {"chrom2", AnyCodable(QStringLiteral("chr12"))}, {"start2", AnyCodable(qint64(70'000'000))},
                          {"end2", AnyCodable(qint64(70'000'001))}, {"strand2", AnyCodable(QStringLiteral("-"))}};
        state->goToSvRow(sv, "svs:4");
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        // End 1 is "+" and uses end1, 50,000,001, hence the odd base in both numbers. End 2 is "-"
        // and uses start2.
        QCOMPARE(vm->regionA(), fwd("chr7", 45'000'001, 50'000'001));
        QCOMPARE(vm->regionB(), fwd("chr12", 70'000'000, 75'000'000));

        // The curated breakpoints when the edit has all six.
        VariantEdit curated = edit(4, false, 6);
        // The helper's own chr5 and chr6 are not in this file, so the jump needs chromosomes that
        // the view model knows.
        curated.chrom1Override = "chr7";
        curated.chrom2Override = "chr12";
        state->setEdits({{"svs:4", curated}});
        state->goToSvRow(sv, "svs:4");
        // The row is the same as before; the key leads to the edit, whose positions and strands
        // replace it. End 1 is 5,000 with "-" and end 2 is 6,000 with "+", so both regions are
        // turned, and the second is cut at 0.
        QCOMPARE(vm->regionA(), rev("chr7", 5'000, 5'005'000));
        QCOMPARE(vm->regionB(), rev("chr12", 0, 6'000));
    }

    void sampleTrackSources()
    {
        AppFixture f;
        auto state = f.makeState();
        SampleInfo info;
        info.files.bam = SampleFileRef{"s3://lab/A.bam", std::nullopt};
        info.files.bai = SampleFileRef{"", std::nullopt};
        info.files.fa = SampleFileRef{"s3://lab/ref.fa", std::nullopt};
        state->setSampleInfo(info);
        QPointer<MultiRegionViewModel> vm = new MultiRegionViewModel(
            "s3://lab/A.mcool", {1'000}, ChromSizes{{"chr7", 1'000'000}}, {"chr7"}, {}, std::nullopt, std::nullopt);
        state->setVm(vm);
        // Planted so that the check below shows a leftover path being cleared, not merely new ones
        // being set.
        vm->setBaiSrc(QStringLiteral("stale.bai"));
        await(state->applySampleTrackSources(vm));
        QCOMPARE(vm->bamSrc(), std::optional<QString>("s3://lab/A.bam"));
        QCOMPARE(vm->baiSrc(), std::nullopt);
        QCOMPARE(vm->fastaSrc(), std::optional<QString>("s3://lab/ref.fa"));
        QVERIFY(state->hasBamTrack());

        info.files.fa.reset();
        // Applying again without a reference file must take back the one set before. The read file
        // alone is then not enough for hasBamTrack, while the missing index above did not matter.
        state->setSampleInfo(info);
        await(state->applySampleTrackSources(vm));
        QCOMPARE(vm->fastaSrc(), std::nullopt);
        QVERIFY(!state->hasBamTrack());
    }

    void focusRegions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SampleVariantType>("type");
        QTest::addColumn<std::optional<QString>>("highlight");
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<RegionPair>("expected");

        // Strand "-" at both ends turns the first region and leaves the second as it is; both
        // windows run 5 Mb to the right.
        QTest::newRow("SV call") << "call" << SampleVariantType::sv << std::optional<QString>("svs:7")
                                 << ViewMode::multi
                                 << RegionPair{rev("chr22", 23'180'000, 28'180'000), fwd("chr9", 130'700'000, 135'700'000)};
        QTest::newRow("SV row") << "row" << SampleVariantType::sv << std::optional<QString>("svs:2") << ViewMode::multi
                                << RegionPair{fwd("chr9", 125'700'000, 130'700'000), fwd("chr22", 23'180'000, 28'180'000)};
        // The row in focusRegions has a start of 500,000 and no end, so the end equals the start.
        // With 1,000,000 on both sides that is -500,000 to 1,500,000, cut at 0.
        QTest::newRow("CNV") << "cnv" << SampleVariantType::cnv << std::optional<QString>("cnv:3") << ViewMode::single
                             << RegionPair{fwd("chr22", 0, 1'500'000), std::nullopt};
        // Position 60,000,000 lies beyond chr22, so the region is the chromosome's last base.
        QTest::newRow("SNV past the end") << "snv" << SampleVariantType::snvIndel
                                          << std::optional<QString>("snv_indel:0") << ViewMode::single
                                          << RegionPair{fwd("chr22", 50'818'467, 50'818'468), std::nullopt};
        // A pair shows both chromosomes at full length and names no row to highlight.
        QTest::newRow("pair") << "pair" << SampleVariantType::sv << std::optional<QString>() << ViewMode::multi
                              << RegionPair{fwd("chr9", 0, 138'394'717), fwd("chr22", 0, 50'818'468)};
        // Twice the same chromosome needs one region, so the viewer stays in single mode and
        // region B is not checked.
        QTest::newRow("pair, same twice") << "pair-same" << SampleVariantType::sv << std::optional<QString>()
                                          << ViewMode::single << RegionPair{fwd("chr9", 0, 138'394'717), std::nullopt};
    }

    // A focus jump leaves the dashboard at once, loads the map once and
    // places the variant with its read files and reference tracks.
    void focusRegions()
    {
        QFETCH(QString, kind);
        QFETCH(SampleVariantType, type);
        QFETCH(std::optional<QString>, highlight);
        QFETCH(ViewMode, mode);
        QFETCH(RegionPair, expected);

        AppFixture f;
        f.signIn();
        routeInfo(f);
        auto state = f.makeState();
        const SampleInfo info = sampleWithMap();
        openSample(*state, info);
        // An older key that the pair jumps are expected to leave alone and the variant jumps to
        // replace.
        state->setPendingHighlightVariantKey(QStringLiteral("old"));

        // The lambda picks the jump by kind and hands back its task without being a coroutine
        // itself. A QCoro task starts running when it is called and pauses at its first wait, so
        // the state can be checked before the load is finished.
        QCoro::Task<void> task = [&]() -> QCoro::Task<void> {
            if (kind == "call") {
                SvCall c = call(7, "chr22", 23'180'000);
                c.strand1 = "-";
                c.chrom2 = "chr9";
                // start2 and end2 keep the values from call(), so the expected region on chr9
                // shows that the jump goes by the breakpoints.
                c.breakpoint2 = 130'700'000;
                c.strand2 = "-";
                return state->focusSv(c, info);
            }
            if (kind == "row")
                return state->focusSvByKey(svRowOf("chr9", 130'700'000, "+", "chr22", 23'180'000, "-"), info, 2);
            if (kind == "cnv")
                return state->focusCnv({{"chrom", AnyCodable(QStringLiteral("chr22"))},
                                        {"start", AnyCodable(QStringLiteral("500000"))}},
                                       info, 3);
            if (kind == "snv")
                return state->focusSnvIndel({{"chrom", AnyCodable(QStringLiteral("chr22"))},
                                             {"pos", AnyCodable(qint64(60'000'000))}},
                                            info, 0);
            return state->focusChromosomePair("chr9", kind == "pair" ? "chr22" : "chr9", info);
        }();
        // Before the load: the viewer with the variant type and the row to highlight.
        QVERIFY(!state->isDashboardMode());
        QCOMPARE(state->activeSampleVariantType(), std::optional(type));
        QCOMPARE(state->pendingHighlightVariantKey(), highlight ? highlight : std::optional<QString>("old"));
        QVERIFY(!state->vm());

        await(std::move(task));
        MultiRegionViewModel *vm = state->vm();
        QVERIFY(vm);
        QCOMPARE(vm->viewMode(), mode);
        QCOMPARE(vm->regionA(), expected.a);
        if (expected.b)
            QCOMPARE(vm->regionB(), *expected.b);
        // One request shows that placing the regions does not load the map again.
        QCOMPARE(f.server.count("GET", "/info"), 1);
        QCOMPARE(f.server.requests("GET", "/info")[0].queryValue("src"), std::optional<QString>("s3://lab/A.mcool"));
        QCOMPARE(vm->bamSrc(), std::optional<QString>("s3://lab/A.bam"));
        QVERIFY(state->hasBamTrack());
        QVERIFY(!state->isDashboardMode());
        QVERIFY(!state->loadError());
        // The tiles of the placed windows, and nothing else.
        QTRY_VERIFY_WITH_TIMEOUT(f.server.count("POST", "/tiles") + f.server.count("GET", "/tile/bytes") > 0, 10000);
        // Tiles may be asked for in batches or one at a time, so the chromosomes of both kinds of
        // request are joined.
        QSet<QString> chroms = tileChromosomes(f);
        for (const backend::Request &r : f.server.requests("GET", "/tile/bytes"))
            chroms.insert(r.queryValue("chrom").value_or(QString()));
        QSet<QString> placed{expected.a.chrom};
        if (expected.b && mode == ViewMode::multi)
            placed.insert(expected.b->chrom);
        // Equality works in both directions: a placed chromosome without a request fails, and so
        // does a request for a default view shown before the jump.
        QCOMPARE(chroms, placed);
    }

    void focusFailures()
    {
        AppFixture f;
        f.signIn();
        routeInfo(f);
        auto state = f.makeState();

        // No map file: only the message.
        const SampleInfo noMap = sampleWithMap(QString());
        openSample(*state, noMap);
        await(state->focusCnv({{"chrom", AnyCodable(QStringLiteral("chr22"))}}, noMap, 1));
        QCOMPARE(state->loadError(), std::optional<QString>("No mcool file configured in sample_info.json"));
        QVERIFY(state->isDashboardMode());
        QVERIFY(!state->activeSampleVariantType() && !state->pendingHighlightVariantKey());
        // The missing file is noticed before any request, and the dashboard was not left.
        QCOMPARE(f.server.count("GET", "/info"), 0);

        // A chromosome the file lacks: its message on the dashboard, no map.
        const SampleInfo info = sampleWithMap();
        openSample(*state, info);
        // chr3 is not in the map file, which comes out after /info has been answered. The jump has
        // left the dashboard by then and must undo that, along with the variant type.
        await(state->focusSvByKey(svRowOf("chr3", 1'000'000, "+", "chr22", 2'000'000, "+"), info, 1));
        QCOMPARE(state->loadError(), std::optional<QString>("SV chromosome not found in loaded assembly"));
        QVERIFY(state->isDashboardMode());
        QVERIFY(!state->vm() && !state->activeSampleVariantType());

        // For a single position the message names the chromosome, unlike the one for SV jumps.
        await(state->focusSnvIndel({{"chrom", AnyCodable(QStringLiteral("chrM"))}}, info, 1));
        QCOMPARE(state->loadError(), std::optional<QString>("Chromosome 'chrM' not found in loaded assembly"));
        QVERIFY(state->isDashboardMode() && !state->vm());

        // An SV call needs both chromosomes in the file.
        SvCall c = call(4, "chr9", 1'000'000);
        // The first end is on chr9, which the file has, so the refusal comes from the second end.
        // svRowRegions by itself would accept such an end and use the first size.
        c.chrom2 = "chrY";
        await(state->focusSv(c, info));
        QCOMPARE(state->loadError(), std::optional<QString>("SV chromosome not found in loaded assembly"));
        QVERIFY(state->isDashboardMode() && !state->vm());
    }

    // Two quick jumps whose first load answers last: the second one's regions
    // stay.
    void newestJumpWins()
    {
        AppFixture f;
        f.signIn();
        routeInfo(f, std::chrono::milliseconds(1500));
        auto state = f.makeState();
        const SampleInfo info = sampleWithMap();
        openSample(*state, info);

        QCoro::Task<void> first = state->focusCnv({{"chrom", AnyCodable(QStringLiteral("chr9"))},
                                                   {"start", AnyCodable(qint64(5'000'000))}},
                                                  info, 1);
        // The slow answer goes to whichever request comes first. Waiting until the server has this
        // one makes sure that the second jump gets the quick answer.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("GET", "/info"), 1, 10000);
        await(state->focusSvByKey(svRowOf("chr9", 130'700'000, "+", "chr22", 23'180'000, "-"), info, 2));
        // The pointer turns null if the view model is destroyed, so the comparison after the first
        // jump ends also shows that it was kept alive.
        QPointer<MultiRegionViewModel> vm = state->vm();
        QVERIFY(vm);
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        // Lets the overtaken jump run to its end, since its late answer is what could overwrite
        // the newer regions, variant type or highlight key.
        await(std::move(first));
        QCOMPARE(state->vm(), vm.data());
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        QCOMPARE(vm->regionA(), fwd("chr9", 125'700'000, 130'700'000));
        QCOMPARE(state->activeSampleVariantType(), std::optional(SampleVariantType::sv));
        QCOMPARE(state->pendingHighlightVariantKey(), std::optional<QString>("svs:2"));

        // A go-to after a focus jump also wins over it, and keeps its map.
        routeInfo(f, std::chrono::milliseconds(1500));
        // Slow again through the fresh count, so this jump is still loading when the go-to call
        // comes in.
        QCoro::Task<void> third = state->focusCnv({{"chrom", AnyCodable(QStringLiteral("chr9"))}}, info, 1);
        QVERIFY(state->isLoading());
        state->goToSnvIndelRow({{"chrom", AnyCodable(QStringLiteral("chr22"))}, {"pos", AnyCodable(qint64(500))}});
        // The go-to call ends the loading state at once, without waiting for the overtaken answer.
        QVERIFY(!state->isLoading());
        await(std::move(third));
        QCOMPARE(state->vm(), vm.data());
        QCOMPARE(vm->viewMode(), ViewMode::single);
        // 500 with 50 on both sides, on the view model that the second jump had loaded.
        QCOMPARE(vm->regionA(), fwd("chr22", 450, 550));
    }

    // A jump whose sample was closed while its map loaded places nothing.
    void jumpOutlivingItsSample()
    {
        AppFixture f;
        f.signIn();
        routeInfo(f, std::chrono::milliseconds(800));
        auto state = f.makeState();
        const SampleInfo info = sampleWithMap();
        openSample(*state, info);
        QCoro::Task<void> jump = state->focusCnv({{"chrom", AnyCodable(QStringLiteral("chr9"))}}, info, 1);
        // Closing must fall into the load, so the test first waits until the request has reached
        // the server. The 800 ms delay leaves time for that.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("GET", "/info"), 1, 10000);
        state->closeCurrentSample();
        await(std::move(jump));
        QVERIFY(!state->vm());
        // An overtaken jump must not go back to the dashboard either, as a failed one does; there
        // is no sample left to show.
        QVERIFY(!state->isDashboardMode());
        QVERIFY(!state->loadError());
        // No tile request means that the late answer did not start a map in the background.
        QCOMPARE(f.server.count("POST", "/tiles") + f.server.count("GET", "/tile/bytes"), 0);
    }

    void showDashboardKeepsTheError()
    {
        AppFixture f;
        auto state = f.makeState();
        state->setIsDashboardMode(false);
        state->setActiveSampleVariantType(SampleVariantType::cnv);
        // The same message as after a failed SV jump. It has to outlast the switch, because the
        // user reads it on the dashboard.
        state->setLoadError(QStringLiteral("SV chromosome not found in loaded assembly"));
        state->showDashboard();
        QVERIFY(state->isDashboardMode());
        QVERIFY(!state->vm() && !state->activeSampleVariantType());
        QCOMPARE(state->loadError(), std::optional<QString>("SV chromosome not found in loaded assembly"));
    }
};

KESTRINE_TEST(JumpsTest)
#include "tst_Jumps.moc"
