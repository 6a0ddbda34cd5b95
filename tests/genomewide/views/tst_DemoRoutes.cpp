/*
 * Decodes the demo's translocation record into SV calls, gives them to an ideogram view and routes
 * those between two different chromosomes of its grid. The kinds of route found are gathered in a
 * set and compared with the full list. Lanes and routes must use the frames of the same grid, so
 * both take them from one layout.
 */
#include "TestMain.h"
#include "app/AppFixture.h"

#include "genomewide/views/KestrineIdeogramView.h"

#include "DemoSamples.h"
#include "samples/SampleInfo.h"
#include "samples/SvCallRow.h"

#include <QTest>

#include <set>

using namespace ideogram;

// The demo's translocation sample shows a user every way the ideogram routes
// an SV line: within a column, within each row (row 2 included), down and up.
class DemoRoutesTest : public QObject {
    Q_OBJECT
private slots:
    void everyRouteOnTheDemoSample()
    {
        const SampleInfo info = SampleInfo::decode(backend::demo::translocationRecord());
        // Ends the test before the rows are read through an absent table.
        QVERIFY(info.results.svs);
        // Complete before inter takes pointers into it, since a later push_back could move the
        // calls.
        std::vector<SvCall> calls;
        for (qsizetype i = 0; i < info.results.svs->data.size(); ++i)
            if (auto call = svCallFromRow(info.results.svs->data[i], qint64(i)))
                calls.push_back(*call);

        AppFixture f;
        const std::unique_ptr<AppState> state = f.makeState();
        state->setSvCalls(calls);
        KestrineIdeogramView view(state.get());
        // The height follows from the width, as the view itself asks.
        view.resize(1100, view.heightForWidth(1100));
        const GridLayout g = view.gridLayout();
        std::vector<const SvCall *> inter;
        for (const SvCall &c : calls)
            if (c.chrom1 != c.chrom2 && gridOrder().contains(c.chrom1) && gridOrder().contains(c.chrom2))
                inter.push_back(&c);
        const CachedLanes lanes = computeLanes(inter, g.frames, {});

        std::set<std::pair<RouteKind, int>> seen; // kind, row (same-row routes only)
        for (const SvCall *c : inter) {
            QVERIFY2(routePoints(*c, g.frames, lanes, {}), qPrintable(c->chrom1 + " " + c->chrom2));
            const RouteKind kind = routeKind(*c);
            // Many calls of one kind collapse into one entry; only same-row routes stay apart by
            // row, so exactly six entries are expected.
            seen.insert({kind, kind == RouteKind::sameRow ? gridRow(c->chrom1) : -1});
        }
        const std::set<std::pair<RouteKind, int>> every{{RouteKind::sameColumn, -1}, {RouteKind::sameRow, 0},
                                                        {RouteKind::sameRow, 1},     {RouteKind::sameRow, 2},
                                                        {RouteKind::down, -1},       {RouteKind::up, -1}};
        QCOMPARE(seen, every);
    }
};

KESTRINE_TEST(DemoRoutesTest)
#include "tst_DemoRoutes.moc"
