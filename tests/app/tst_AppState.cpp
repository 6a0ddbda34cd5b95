/*
 * Checks the application state object without any widgets, from its starting values to the side
 * effects of its setters. The fixture supplies the client, secret store, settings and scripted
 * server the state is built on, and tests fill these before making the state. Setter tests follow
 * one pattern: bring the state to its starting point, attach a signal spy, make one change, then
 * compare the signal count and the resulting flags. The recent sources are written by a free
 * function into the settings and read back through a newly made state.
 */
#include "AppFixture.h"
#include "TestMain.h"

#include "app/AppState.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Makes the optional ID known to Qt's type system, through which test table columns are passed;
// the sampleIdClosesDrawer table uses it.
Q_DECLARE_METATYPE(std::optional<QUuid>)

namespace {

using Name = std::optional<QString>;

// The user name "countess" shares no text with the first and last names used in the table, so the
// resulting display name tells which source it came from.
KeychainSession::Stored stored(Name first, Name last)
{
    return {"rt-1", QUuid::fromString(QStringLiteral("4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718")), "ada@lab.org",
            "countess", first, last};
}

UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@lab.org";
    p.username = "ada";
    p.role = role;
    return p;
}

} // namespace

// The state object itself: initial values, the stored recent sources, the
// observers and the computed admin flag.
class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    // A new state is bootstrapping, not signed out, even when no session is stored, and building
    // it sends no request.
    void freshStateWithoutSession()
    {
        AppFixture f;
        auto state = f.makeState();
        QCOMPARE(state->authPhase(), AuthPhase::bootstrapping());
        QCOMPARE(state->navigation(), AppNavigation::database);
        QVERIFY(!state->bootstrapDisplayName());
        QCOMPARE(state->genomeLoadPhase(), AppState::GenomeLoadPhase::idle);
        QCOMPARE(state->genomeLoadEpoch(), 0);
        QVERIFY(state->recentSources().isEmpty());
        QVERIFY(state->svCalls().empty());
        QVERIFY(state->savingKeys().isEmpty());
        QVERIFY(!state->vm());
        QVERIFY(!state->isLoading());
        QCOMPARE(state->preferredMatrixMode, MatrixMode::raw);
        // The list, ideogram, catalogue and report models exist from the start, unlike vm(). Each
        // pointer is tested first, so a missing one fails the check instead of crashing it.
        QVERIFY(state->sampleListVM() && state->sampleListVM()->samples().isEmpty());
        QVERIFY(state->ideogramVM() && state->ideogramVM()->connectedSrc().isEmpty());
        QVERIFY(state->publicCatalog() && state->publicCatalog()->state() == PublicCatalogStore::State::idle());
        QVERIFY(state->reportListVM() && !state->reportListVM()->isPolling());
        QVERIFY(state->edits().empty() && state->annotations().empty() && !state->annotationJobStatus());
        // Nothing was asked of the back end.
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    // The name is the trimmed first and last name joined by a space. If nothing is left after
    // trimming, as with "  " and a tab, the user name is used. With only " Lovelace " the result
    // has no space on either side.
    void displayNameFromStoredSession_data()
    {
        QTest::addColumn<Name>("first");
        QTest::addColumn<Name>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << Name("Ada") << Name("Lovelace") << "Ada Lovelace";
        QTest::newRow("blank names give the user name") << Name("  ") << Name("\t") << "countess";
        QTest::newRow("no names") << Name() << Name() << "countess";
        QTest::newRow("last only") << Name() << Name(" Lovelace ") << "Lovelace";
    }
    void displayNameFromStoredSession()
    {
        QFETCH(Name, first);
        QFETCH(Name, last);
        QFETCH(QString, expected);
        AppFixture f;
        // The session has to be in the store before the state is made from it.
        f.storeSession(stored(first, last));
        auto state = f.makeState();
        QCOMPARE(state->bootstrapDisplayName(), Name(expected));
        // Reading the name starts nothing.
        QCOMPARE(state->authPhase(), AuthPhase::bootstrapping());
        QCOMPARE(int(f.server.requests().size()), 0);
        // The stored token has not been handed to the client either, so showing the name does not
        // sign anyone in.
        QVERIFY(!f.client.refreshToken);
    }

    // Written through one QSettings, read back through another on the same file
    // (an ini file gives one entry back as a plain text, none as no value).
    void recentSourcesFromReopenedSettingsFile_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("ten") << 10;
    }
    void recentSourcesFromReopenedSettingsFile()
    {
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        QStringList written;
        {
            // The inner block ends the life of the first QSettings, whose destructor writes
            // pending changes to the file, before the second one opens it.
            core::Settings first(std::make_unique<core::QSettingsStorage>(
                std::make_unique<QSettings>(path, QSettings::IniFormat)));
            // Writes an empty list first, so that with a count of 0 the file still has an entry
            // for the key.
            first.setValue("recentSources", QStringList());
            for (int i = 0; i < count; ++i) {
                const QString src = QStringLiteral("s3://bucket/sample%1.mcool").arg(i);
                recordRecentSource(src, first);
                // The newest source comes first, so the expected list grows at the front: ten
                // sources give sample9 down to sample0. Ten is also the cap, so nothing is dropped
                // here.
                written.prepend(src);
            }
        }
        core::Settings second(
            std::make_unique<core::QSettingsStorage>(std::make_unique<QSettings>(path, QSettings::IniFormat)));
        AppFixture f;
        // Built by hand because makeState() would not use these reopened settings. It is declared
        // last, so it is destroyed before the objects it points to.
        AppState state(&f.client, &f.secrets, &second, &f.fileServer);
        QCOMPARE(state.recentSources(), written);
    }

    // A value of the wrong kind counts as no list. 42 is not turned into text, and a list with one
    // entry that is no text is dropped whole, so "a" is not kept. A single text is accepted as a
    // list of one, since an ini file gives it back that way.
    void recentSourcesIgnoresOtherValues()
    {
        AppFixture f;
        f.settings.setValue("recentSources", 42);
        QVERIFY(f.makeState()->recentSources().isEmpty());
        f.settings.setValue("recentSources", QVariantList{"a", 3});
        QVERIFY(f.makeState()->recentSources().isEmpty());
        f.settings.setValue("recentSources", "s3://only.mcool");
        QCOMPARE(f.makeState()->recentSources(), QStringList{"s3://only.mcool"});
    }

    void recordRecentSourceOrderAndCap()
    {
        AppFixture f;
        // Eleven sources go in and ten are kept: "0", the oldest, falls off and the list runs from
        // "10" down to "1".
        for (int i = 0; i < 11; ++i)
            recordRecentSource(QString::number(i), f.settings);
        QStringList expected;
        for (int i = 10; i >= 1; --i)
            expected << QString::number(i);
        QCOMPARE(f.settings.stringListValue("recentSources"), expected);
        // Loading one already listed moves it to the front.
        recordRecentSource("5", f.settings);
        QCOMPARE(f.settings.stringListValue("recentSources").first(), QString("5"));
        QCOMPARE(f.settings.stringListValue("recentSources").count("5"), 1);
        // The entry was moved, not added, so no other source was pushed out: the list is now 5,
        // 10, 9, 8, 7, 6, 4, 3, 2, 1.
        QCOMPARE(f.settings.stringListValue("recentSources").size(), 10);
    }

    // The drawer closes only when navigation leaves the sample page for another one. Staying on
    // the page or starting elsewhere leaves it as it was.
    void navigationClosesDrawer_data()
    {
        QTest::addColumn<AppNavigation>("from");
        QTest::addColumn<AppNavigation>("to");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("sample to database") << AppNavigation::sample << AppNavigation::database << false;
        QTest::newRow("sample to reports") << AppNavigation::sample << AppNavigation::reports << false;
        QTest::newRow("sample to sample") << AppNavigation::sample << AppNavigation::sample << true;
        QTest::newRow("database to reports") << AppNavigation::database << AppNavigation::reports << true;
        QTest::newRow("chat to sample") << AppNavigation::chat << AppNavigation::sample << true;
    }
    void navigationClosesDrawer()
    {
        QFETCH(AppNavigation, from);
        QFETCH(AppNavigation, to);
        QFETCH(bool, stillOpen);
        AppFixture f;
        auto state = f.makeState();
        // The starting page is set before the drawer opens, or this step could close it. The spy
        // is attached after that, so it counts the second change alone.
        state->setNavigation(from);
        state->setSampleChatPanelOpen(true);
        QSignalSpy changed(state.get(), &AppState::navigationChanged);
        state->setNavigation(to);
        QCOMPARE(changed.count(), 1); // notified even when unchanged
        QCOMPARE(state->sampleChatPanelOpen(), stillOpen);
    }

    // Any real change of the ID closes the drawer, also from none to one and back. Setting an
    // equal value leaves it open, yet the signal is still sent once in each row.
    void sampleIdClosesDrawer_data()
    {
        QTest::addColumn<std::optional<QUuid>>("from");
        QTest::addColumn<std::optional<QUuid>>("to");
        QTest::addColumn<bool>("stillOpen");
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        using Id = std::optional<QUuid>;
        QTest::newRow("same id") << Id(a) << Id(a) << true;
        QTest::newRow("other id") << Id(a) << Id(b) << false;
        QTest::newRow("id to none") << Id(a) << Id() << false;
        QTest::newRow("none to id") << Id() << Id(a) << false;
        QTest::newRow("none to none") << Id() << Id() << true;
    }
    void sampleIdClosesDrawer()
    {
        QFETCH(std::optional<QUuid>, from);
        QFETCH(std::optional<QUuid>, to);
        QFETCH(bool, stillOpen);
        AppFixture f;
        auto state = f.makeState();
        state->setCurrentCloudSampleId(from);
        state->setSampleChatPanelOpen(true);
        QSignalSpy changed(state.get(), &AppState::currentCloudSampleIdChanged);
        state->setCurrentCloudSampleId(to);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state->sampleChatPanelOpen(), stillOpen);
    }

    // The flag follows the profile's role alone: signing in does not set it, and removing the
    // profile clears it.
    void isAdmin()
    {
        AppFixture f;
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        QVERIFY(!state->isAdmin()); // authenticated, but no profile yet
        state->setUserProfile(profile(UserProfile::Role::user));
        QVERIFY(!state->isAdmin());
        state->setUserProfile(profile(UserProfile::Role::admin));
        QVERIFY(state->isAdmin());
        state->setUserProfile(std::nullopt);
        QVERIFY(!state->isAdmin());
    }

    // A slot of the change still reads the old model; it goes afterwards.
    void replacedViewModelReleasedAfterAnnouncement()
    {
        AppFixture f;
        auto state = f.makeState();
        InfoResponse info;
        info.resolutions = {100000};
        info.chromosomes = {"chr1"};
        info.chromsizes = {{"chr1", 1000000}};
        // A QPointer turns null when its object is destroyed, so the test can see the release
        // without touching a dead object.
        QPointer<MultiRegionViewModel> first = new MultiRegionViewModel("s3://a", info);
        state->setVm(first);
        // The state becomes the parent of the model it is given, and with that its owner.
        QCOMPARE(first->parent(), state.get());
        bool oldAliveInSlot = false;
        // Connected after the first model is in place, so the slot runs only for the replacement.
        // It is called directly inside setVm(), which is the moment the old model must still
        // exist.
        connect(state.get(), &AppState::vmChanged, this, [&] { oldAliveInSlot = !first.isNull(); });
        state->setVm(new MultiRegionViewModel("s3://b", info));
        QVERIFY(oldAliveInSlot);
        // The release may need the event loop, so it is waited for.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(state->vm()->src(), QString("s3://b"));
    }
};

KESTRINE_TEST(AppStateTest)
#include "tst_AppState.moc"
