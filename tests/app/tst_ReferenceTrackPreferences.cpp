/*
 * Refreshes the reference tracks of a newly built view model against a local fixture server and
 * checks that four default tracks appear, that their IDs are saved in the settings and that their
 * bigWig data is requested. The routes and the sign-in come before the state is made. A second
 * refresh of the same view model must leave both the catalog request count and the track count as
 * they were.
 */
#include "TestMain.h"

#include "AppFixture.h"
#include "Demo.h"

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/ReferenceTracks.h"

#include <QTest>

class ReferenceTrackPreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void openedViewModelGetsTheDefaultSet()
    {
        AppFixture f;
        backend::installCatalogRoute(f.server);
        backend::installBigWigAndReadsRoutes(f.server);
        backend::installGenomeRoutes(f.server);
        f.signIn();
        auto state = f.makeState();
        MultiRegionViewModel vm("/data/sample.mcool", {1'000, 10'000}, ChromSizes{{"chr1", 1'000'000}}, {"chr1"}, {},
                                std::nullopt, std::nullopt);
        state->refreshReferenceTracks(&vm);
        // The tracks arrive through the event loop, so this polls for up to ten seconds; the
        // settings check and front() below rely on the list being filled.
        QTRY_COMPARE_WITH_TIMEOUT(vm.userBigWigTracks().size(), size_t(4), 10000);
        QCOMPARE(f.settings.value(preferredReferenceTrackIDsKey)->toString(),
                 R"(["huvec/h3k4me3","huvec/h3k4me1","huvec/h3k27ac","huvec/h3k27me3"])");
        QCOMPARE(vm.userBigWigTracks().front().name, "H3K4me3 HUVEC");
        QTRY_VERIFY_WITH_TIMEOUT(f.server.count("GET", "/track/bigwig") >= 4, 10000);

        // Opening again on the same view model adds nothing and fetches nothing new.
        const int catalogRequests = f.server.count("GET", "/public_catalog");
        state->refreshReferenceTracks(&vm);
        QCOMPARE(f.server.count("GET", "/public_catalog"), catalogRequests); // loaded: no new request
        QCOMPARE(vm.userBigWigTracks().size(), size_t(4));
        for (core::UrlSession *s : {&TileClient::longSession()})
            s->clearConnectionCache();
    }
};

KESTRINE_TEST(ReferenceTrackPreferencesTest)
#include "tst_ReferenceTrackPreferences.moc"
