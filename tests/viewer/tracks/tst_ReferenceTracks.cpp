/*
 * Checks how a catalogue record becomes a view model track, and how the preferred ids in the
 * settings decide which tracks are added. applyPreferredReferenceTracks is a coroutine that waits
 * on the store: it goes on when the catalogue is loaded, and ends without adding anything when the
 * fetch fails or the view model is destroyed. It does not start a fetch itself, so the tests call
 * load() on the store, or refreshReferenceTracks, which does both.
 */
#include "TestMain.h"
#include "Await.h"

#include "CatalogFixture.h"

#include "ui/Palette.h"

#include <QSignalSpy>
#include <QTest>

using backend::Reply;
using Kind = PublicCatalogStore::State::Kind;
using namespace std::chrono_literals;

namespace {

// The HUVEC part carries its own trailing comma, so leaving it out still gives valid JSON. Both
// cell lines have a track h3k27ac, which only the cell line prefix in "huvec/h3k27ac" tells apart.
QByteArray catalogJson(bool withHuvec)
{
    QByteArray huvec = R"({"id":"huvec","display_name":"HUVEC","tracks":[)"
                       R"({"id":"h3k27ac","display_name":"H3K27ac","short_label":"K27ac","category":"histone_chip","file":"h27.bw","color_hint":"chipteal"},)"
                       R"({"id":"ctcf","display_name":"CTCF peaks","category":"tf_chip","file":"ctcf.bw"},)"
                       R"({"id":"h3k4me3","display_name":"H3K4me3","short_label":"K4me3","category":"histone_chip","file":"h4.bw","color_hint":"CHIPRED"}]},)";
    return R"({"version":"1","assembly":"hg38","cell_lines":[)" + (withHuvec ? huvec : QByteArray()) +
           R"({"id":"k562","display_name":"K562","source":"ENCODE","tracks":[)"
           R"({"id":"h3k27ac","display_name":"H3K27ac","category":"histone_chip","file":"k.bw"}]}]})";
}

} // namespace

class ReferenceTracksTest : public QObject {
    Q_OBJECT

private slots:
    void trackFromCatalogue()
    {
        const PublicCellLine cl{"huvec", "HUVEC", {}, {}, {}};
        const PublicTrack labelled{"h3k27ac", "H3K27ac long", "K27ac", "histone_chip", {}, {}, {}, "f.bw", "ChipTeal"};
        const ChipTrackDef a = makeReferenceTrack(cl, labelled, "huvec/h3k27ac");
        QCOMPARE(a.name, "K27ac HUVEC");
        // Colour hints ignore case: "ChipTeal" gives chipTeal, while the unknown hint "teal" below
        // falls back to chipBlue.
        QCOMPARE(a.color, ui::Color::chipTeal());
        QCOMPARE(a.src, "f.bw");
        QCOMPARE(a.catalogID, "huvec/h3k27ac");
        QCOMPARE(a.shortLabel, "K27ac");
        QCOMPARE(a.cellLineDisplayName, "HUVEC");
        PublicTrack unlabelled = labelled;
        // Without a short label the display name takes its place, in the track's name and in its
        // shortLabel field alike.
        unlabelled.shortLabel.reset();
        unlabelled.colorHint = "teal";
        const ChipTrackDef b = makeReferenceTrack(cl, unlabelled, "huvec/h3k27ac");
        QCOMPARE(b.name, "H3K27ac long HUVEC");
        QCOMPARE(b.shortLabel, "H3K27ac long");
        QCOMPARE(b.color, ui::Color::chipBlue());
    }

    void preferredTracks_data()
    {
        QTest::addColumn<bool>("withHuvec");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<QString>>("storedAfter");
        QTest::addColumn<QStringList>("ids"); // the view model's catalog ids afterwards
        // The default is stored in catalogue order, h3k27ac, ctcf, h3k4me3, while the view model
        // sorts the same tracks as h3k4me3, h3k27ac, ctcf. The "-" stands for the user's own
        // track, which comes last.
        const QString defaults = R"(["huvec/h3k27ac","huvec/ctcf","huvec/h3k4me3"])";
        const QStringList huvecSorted{"huvec/h3k4me3", "huvec/h3k27ac", "huvec/ctcf", "-"};
        QTest::newRow("nothing stored: default stored and added")
            << true << std::optional<QString>() << std::optional(defaults) << huvecSorted;
        // The setting stays unset, so the default can still be chosen once a catalogue has HUVEC.
        QTest::newRow("no huvec: nothing stored")
            << false << std::optional<QString>() << std::optional<QString>() << QStringList{"-"};
        // An empty array is a valid choice and is kept, unlike an unset value or one that is not
        // an array of strings, which the default replaces.
        QTest::newRow("empty array adds nothing")
            << true << std::optional<QString>("[]") << std::optional<QString>("[]") << QStringList{"-"};
        QTest::newRow("not JSON is replaced")
            << true << std::optional<QString>("huvec/ctcf") << std::optional(defaults) << huvecSorted;
        QTest::newRow("array of numbers is replaced")
            << true << std::optional<QString>("[1,2]") << std::optional(defaults) << huvecSorted;
        // Ids the catalogue lacks stay in the settings; they only add no track.
        QTest::newRow("unknown id skipped")
            << true << std::optional<QString>(R"(["huvec/gone","k562/h3k27ac"])")
            << std::optional<QString>(R"(["huvec/gone","k562/h3k27ac"])") << QStringList{"k562/h3k27ac", "-"};
        QTest::newRow("only unknown ids") << true << std::optional<QString>(R"(["x/y"])")
                                          << std::optional<QString>(R"(["x/y"])") << QStringList{"-"};
    }
    void preferredTracks()
    {
        QFETCH(bool, withHuvec);
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<QString>, storedAfter);
        QFETCH(QStringList, ids);
        CatalogFixture f(false);
        f.server.script("GET", "/public_catalog", {Reply::json(catalogJson(withHuvec))});
        if (stored)
            f.settings.setValue(preferredReferenceTrackIDsKey, *stored);
        auto vm = CatalogFixture::makeViewModel();
        vm->setUserBigWigTracks({ChipTrackDef{"mine", Qt::red, "my.bw", {}, {}, {}}});
        f.store->load();
        testsupport::await(applyPreferredReferenceTracks(f.store.get(), vm.get()));
        QCOMPARE(f.storedIDs(), storedAfter);
        QCOMPARE(catalogIDs(*vm), ids);
        if (ids.size() > 1)
            QTRY_VERIFY_WITH_TIMEOUT(f.bigWigRequests() > 0, 10000);
    }

    void secondRunAddsNothing()
    {
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        refreshReferenceTracks(*f.store, vm.get());
        QTRY_COMPARE_WITH_TIMEOUT(vm->userBigWigTracks().size(), size_t(4), 10000);
        QCOMPARE(catalogIDs(*vm), (QStringList{"huvec/h3k4me3", "huvec/h3k4me1", "huvec/h3k27ac", "huvec/h3k27me3"}));
        QSignalSpy changed(vm.get(), &MultiRegionViewModel::userBigWigTracksChanged);
        // The store is loaded already, so this run ends without a new fetch, and the tracks found
        // in the view model are not added again.
        testsupport::await(applyPreferredReferenceTracks(f.store.get(), vm.get()));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.catalogRequests(), 1);
    }

    void failedCatalogEndsTheWait()
    {
        CatalogFixture f(false);
        // The delay keeps the store loading when the wait begins, so the end comes from the change
        // to failed and not from a state already there.
        f.server.script("GET", "/public_catalog", {Reply::json("{}", 500).after(400ms)});
        auto vm = CatalogFixture::makeViewModel();
        f.store->load();
        testsupport::await(applyPreferredReferenceTracks(f.store.get(), vm.get()));
        QCOMPARE(f.store->state().kind, Kind::failed);
        QVERIFY(vm->userBigWigTracks().empty());
        QVERIFY(!f.storedIDs());
    }

    void waitsWhileIdleUntilSomebodyLoads()
    {
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        bool done = false;
        // The lambda stays a named local because the coroutine reaches its captures through the
        // lambda object, which must live as long as the task.
        auto run = [&]() -> QCoro::Task<void> {
            co_await applyPreferredReferenceTracks(f.store.get(), vm.get());
            done = true;
        };
        auto task = run();
        QVERIFY(!testsupport::spinUntil([&] { return done; }, 350));
        f.store->load();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(vm->userBigWigTracks().size(), size_t(4));
    }

    void viewModelDestroyedWhileWaiting()
    {
        CatalogFixture f(false);
        f.server.script("GET", "/public_catalog", {Reply::json(catalogJson(true)).after(500ms)});
        auto vm = CatalogFixture::makeViewModel();
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await applyPreferredReferenceTracks(f.store.get(), vm.get());
            done = true;
        };
        f.store->load();
        // The task runs at once up to its first wait, so vm.get() is read before the reset below
        // destroys the view model.
        auto task = run();
        vm.reset();
        // The wait ends at once with the view model; nothing is written later.
        QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
        // The catalogue must have arrived before the last checks, or they would hold merely
        // because nothing could have been written yet.
        QTRY_COMPARE_WITH_TIMEOUT(f.store->state().kind, Kind::loaded, 10000);
        QVERIFY(!f.storedIDs());
        QCOMPARE(f.bigWigRequests(), 0);
    }
};

KESTRINE_TEST(ReferenceTracksTest)
#include "tst_ReferenceTracks.moc"
