/*
 * Builds the sidebar widget on a real application state and checks what it shows and which signals
 * it sends. A test puts the profile, open sample and navigation into the state, constructs the bar
 * on it, then reads row names, text lines or child widgets found by object name. Some clicks
 * change the state directly and others only send a signal, so both are watched. Tests that check
 * visibility, clicks or pixels show the bar first and wait until its window is exposed. The bar is
 * given a plain pointer to the state, so the state is declared before it and outlives it.
 */
#include "AppFixture.h"
#include "TestMain.h"

#include "app/AppSidebar.h"
#include "ui/Appearance.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

namespace {

// Each call makes a new random user ID, so two profiles from here are different users even when
// role and names agree.
UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@lab.org";
    p.username = "ada";
    p.firstName = "Ada";
    p.lastName = "Lovelace";
    p.role = role;
    return p;
}

// Builds a sample with just the fields the sidebar's sample block reads, plus a "Stage" entry that
// no expected line contains. That shows the block picks the tumour type and does not list all
// metadata.
SampleInfo sample(QString name, std::optional<QString> tumor, QString reportId)
{
    SampleInfo info;
    info.sampleName = std::move(name);
    info.reportId = std::move(reportId);
    // Without a tumour value the metadata stays unset, which differs from metadata holding an
    // empty tumour type. sampleLines_data has a row for each.
    if (tumor)
        info.metadata = AnyCodable::Map{{"Tumor Type", *tumor}, {"Stage", "II"}};
    return info;
}

// A state with sample PT-1 open on its dashboard.
std::unique_ptr<AppState> sampleOpenState(AppFixture &f)
{
    auto state = f.makeState();
    state->setSampleInfo(sample("PT-1", QString("Colon"), "R-7"));
    state->setNavigation(AppNavigation::sample);
    return state;
}

// A click where the user would make it: through the window, so a widget
// that takes no clicks lets it pass.
void clickOn(QWidget *w)
{
    // The centre of the widget is mapped to window coordinates and the click goes to the native
    // window, so Qt decides which widget receives it. windowHandle() is null until the native
    // window exists, so the widget's window must be shown first.
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

// Does nothing unless KESTRINE_SHOTS is set; its value is the folder the PNG files go to. The
// outcome of the save does not affect a test.
void saveShot(QWidget *w, const QString &name)
{
    if (qEnvironmentVariableIsSet("KESTRINE_SHOTS"))
        w->grab().save(qEnvironmentVariable("KESTRINE_SHOTS") + "/" + name + ".png");
}

} // namespace

// The sidebar on a real state object: header states by role and navigation,
// the sample block's lines, the variant list section, the footer and menu.
class AppSidebarTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the visible rows from top to bottom, with the marks appended to the names.
    // The navigation value travels as an int and is cast back in headerStates.
    void headerStates_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("navigation");
        QTest::addColumn<bool>("sampleOpen");
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<QStringList>("rows"); // "*" active, "!" takes no clicks
        // A plain user gets the samples row alone; the reports and assistant rows appear for an
        // admin.
        QTest::newRow("user, database") << false << int(AppNavigation::database) << false << false
                                        << QStringList{"samplesRow*!"};
        QTest::newRow("admin, database") << true << int(AppNavigation::database) << false << false
                                         << QStringList{"samplesRow*!", "reportsRow", "assistantRow"};
        QTest::newRow("admin, reports") << true << int(AppNavigation::reports) << false << false
                                        << QStringList{"samplesRow", "reportsRow*!", "assistantRow"};
        // An open sample is not enough to show the sample block: with navigation on chat it is
        // absent, even in dashboard mode.
        QTest::newRow("admin, chat, sample open") << true << int(AppNavigation::chat) << true << true
                                                  << QStringList{"samplesRow", "reportsRow", "assistantRow*!"};
        // With dashboard mode off, the block carries no mark: it is not the active row and it
        // takes clicks, since it leads back to the dashboard. The next row turns the mode on and
        // gets both marks.
        QTest::newRow("viewer") << false << int(AppNavigation::sample) << true << false
                                << QStringList{"samplesRow", "sampleBlock"};
        QTest::newRow("dashboard") << true << int(AppNavigation::sample) << true << true
                                   << QStringList{"samplesRow", "reportsRow", "assistantRow", "sampleBlock*!"};
    }
    // All state is set before the bar is constructed, so this covers the first build of the rows.
    // Reacting to later changes is covered by clicks().
    void headerStates()
    {
        QFETCH(bool, admin);
        QFETCH(int, navigation);
        QFETCH(bool, sampleOpen);
        QFETCH(bool, dashboard);
        QFETCH(QStringList, rows);
        AppFixture f;
        auto state = f.makeState();
        state->setUserProfile(profile(admin ? UserProfile::Role::admin : UserProfile::Role::user));
        if (sampleOpen)
            state->setSampleInfo(sample("PT-1", QString("Colon"), "R-7"));
        state->setIsDashboardMode(dashboard);
        state->setNavigation(AppNavigation(navigation));
        AppSidebar bar(state.get());
        QCOMPARE(bar.visibleRows(), rows);
    }

    // One bar goes through a chain of clicks, and each step relies on the navigation the previous
    // one left. The samples row starts active because a fresh state navigates to the database.
    void clicks()
    {
        AppFixture f;
        auto state = f.makeState();
        state->setUserProfile(profile(UserProfile::Role::admin));
        AppSidebar bar(state.get());
        bar.resize(286, 600);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy close(&bar, &AppSidebar::closeSampleRequested);
        QSignalSpy dashboard(&bar, &AppSidebar::showDashboardRequested);
        auto *samples = bar.findChild<QWidget *>("samplesRow");
        clickOn(samples); // active: takes no click
        QCOMPARE(close.count(), 0);
        // This also moves the active mark away from the samples row, which is what lets the next
        // click on that row count.
        clickOn(bar.findChild<QWidget *>("reportsRow"));
        QCOMPARE(state->navigation(), AppNavigation::reports);
        // The samples row asks for the sample to be closed through a signal, whereas the reports
        // and assistant rows set the navigation in the state themselves.
        clickOn(samples);
        QCOMPARE(close.count(), 1);
        clickOn(bar.findChild<QWidget *>("assistantRow"));
        QCOMPARE(state->navigation(), AppNavigation::chat);

        // The bar is already on screen here, so the sample block has to appear in answer to the
        // state's changes, not through a new bar.
        state->setSampleInfo(sample("PT-1", QString("Colon"), "R-7"));
        state->setNavigation(AppNavigation::sample);
        state->setIsDashboardMode(false);
        // Looked up only after the sample is open. The pointer is used again after the switch to
        // dashboard mode, so the block must stay the same widget through that change.
        auto *block = bar.findChild<QWidget *>("sampleBlock");
        clickOn(block);
        QCOMPARE(dashboard.count(), 1);
        // On the dashboard the block is the active row and takes no click, so the count stays at
        // 1.
        state->setIsDashboardMode(true);
        clickOn(block);
        QCOMPARE(dashboard.count(), 1);
    }

    // Zero gives an empty text and so no badge. 120 is written out in full, so there is no cap of
    // the "99+" kind.
    void badge_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("120") << 120 << "120";
    }
    void badge()
    {
        QFETCH(int, unread);
        QFETCH(QString, text);
        QCOMPARE(AppSidebar::badgeText(unread), text);
    }

    // The role is admin because other users have no reports row at all; here the row exists and
    // the badge is still empty.
    void noBadgeWithoutReports()
    {
        AppFixture f;
        auto state = f.makeState();
        state->setUserProfile(profile(UserProfile::Role::admin));
        AppSidebar bar(state.get());
        QCOMPARE(bar.badge(), QString());
    }

    // A line is left out as a whole when its value is missing. An empty report ID drops the "ID: "
    // prefix too, and an empty tumour type leaves no blank line between name and ID.
    void sampleLines_data()
    {
        QTest::addColumn<std::optional<QString>>("tumor");
        QTest::addColumn<QString>("reportId");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all") << std::optional<QString>("Colon") << "R-7" << QStringList{"PT-1", "Colon", "ID: R-7"};
        QTest::newRow("no metadata, no id") << std::optional<QString>() << "" << QStringList{"PT-1"};
        QTest::newRow("empty tumour type") << std::optional<QString>("") << "R-7" << QStringList{"PT-1", "ID: R-7"};
        QTest::newRow("markup stays text") << std::optional<QString>("<b>x</b>") << ""
                                           << QStringList{"PT-1", "<b>x</b>"};
    }
    void sampleLines()
    {
        QFETCH(std::optional<QString>, tumor);
        QFETCH(QString, reportId);
        QFETCH(QStringList, lines);
        AppFixture f;
        auto state = f.makeState();
        state->setSampleInfo(sample("PT-1", tumor, reportId));
        state->setNavigation(AppNavigation::sample);
        AppSidebar bar(state.get());
        QCOMPARE(bar.sampleLines(), lines);
    }

    void variantListSection()
    {
        AppFixture f;
        auto state = sampleOpenState(f);
        AppSidebar::Panels panels;
        // The panels are passed as functions that the bar calls to get its widgets. The object
        // names set here are what findChild looks for below.
        panels.variantNavigation = [] {
            auto *w = new QLabel("navigation");
            w->setObjectName("nav");
            return w;
        };
        panels.variantList = [] {
            auto *w = new QLabel("list");
            w->setObjectName("list");
            return w;
        };
        AppSidebar bar(state.get(), panels);
        bar.resize(286, 600);
        bar.show();
        // isVisible() is true only when every parent is shown as well, so the checks below mean
        // nothing before the bar is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Without a chosen variant type the navigation panel shows. The list panel already exists
        // but is hidden; findChild would give null otherwise.
        QVERIFY(bar.findChild<QWidget *>("nav")->isVisible());
        QVERIFY(!bar.findChild<QWidget *>("list")->isVisible());
        // Choosing a type in the state swaps the two panels and sets the title from the type.
        state->setActiveSampleVariantType(SampleVariantType::cnv);
        QVERIFY(!bar.findChild<QWidget *>("nav")->isVisible());
        QVERIFY(bar.findChild<QWidget *>("list")->isVisible());
        QCOMPARE(bar.findChild<QLabel *>("variantListTitle")->text(), "Copy Number Variants");
        // The back button clears the type in the state, and the panels swap back because of that
        // change.
        QTest::mouseClick(bar.findChild<QWidget *>("variantBackButton"), Qt::LeftButton);
        QVERIFY(!state->activeSampleVariantType());
        QVERIFY(bar.findChild<QWidget *>("nav")->isVisible());
        // Reports hide the sample section while the sample stays open.
        state->setNavigation(AppNavigation::reports);
        QVERIFY(!bar.findChild<QWidget *>("nav")->isVisible());
        QVERIFY(state->sampleInfo());
    }

    // The back chevron is drawn in the appearance the window shows (it kept
    // the first one's grey, nearly invisible after a switch to dark).
    void backButtonFollowsAppearance()
    {
        AppFixture f;
        auto state = sampleOpenState(f);
        AppSidebar::Panels panels;
        // Only the list panel is supplied; the navigation panel's function stays empty, and the
        // bar has to work without it.
        panels.variantList = [] { return new QLabel("list"); };
        AppSidebar bar(state.get(), panels);
        state->setActiveSampleVariantType(SampleVariantType::cnv);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *back = bar.findChild<QToolButton *>("variantBackButton");
        // The lightest drawn pixel of the chevron.
        const auto lightness = [back] {
            // Renders the icon at the size the button uses and skips fully clear pixels. An icon
            // with nothing drawn gives -1, which fails the dark check.
            const QImage image = back->icon().pixmap(back->iconSize()).toImage();
            int most = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() > 0)
                        most = std::max(most, c.lightness());
            return most;
        };
        // Dark comes first, so the loop also ends with the light appearance set, which is shared
        // by the whole process.
        for (const bool dark : {true, false}) {
            ui::applyAppearance(dark);
            // Repeats the check while events are processed, because the icon may be redrawn only
            // after the appearance call returns. Dark needs a chevron lighter than 128 of 255,
            // light a darker one.
            QTRY_VERIFY2(dark ? lightness() > 128 : lightness() < 128, qPrintable(QString::number(lightness())));
        }
    }

    void footerAndLogout()
    {
        AppFixture f;
        f.signIn();
        // Logging out posts to this route, so its answer has to be in place before the menu item
        // is clicked.
        f.server.script("POST", "/auth/logout/cognito", {backend::Reply::empty(204)});
        auto state = f.makeState();
        // Authenticated, but without a profile: the next check shows that the footer depends on
        // the profile and not on the phase.
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        AppSidebar bar(state.get());
        bar.resize(286, 500);
        QVERIFY(!bar.hasFooter()); // no profile: no footer
        state->setUserProfile(profile(UserProfile::Role::user));
        QVERIFY(bar.hasFooter());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.width(), 286);

        QSignalSpy edit(&bar, &AppSidebar::editProfileRequested);
        QTest::mouseClick(bar.findChild<QWidget *>("userRow"), Qt::LeftButton);
        // userMenu() is null while no menu is open, so the pointer is tested before the menu is
        // asked whether it is visible.
        QTRY_VERIFY(bar.userMenu() && bar.userMenu()->isVisible());
        QTest::mouseClick(bar.userMenu()->findChild<QPushButton *>("editProfileItem"), Qt::LeftButton);
        QCOMPARE(edit.count(), 1);
        // Waits until the first menu is gone. Otherwise the wait after the second click could be
        // satisfied by the old menu.
        QTRY_VERIFY(!bar.userMenu());

        QTest::mouseClick(bar.findChild<QWidget *>("userRow"), Qt::LeftButton);
        QTRY_VERIFY(bar.userMenu() && bar.userMenu()->isVisible());
        QTest::mouseClick(bar.userMenu()->findChild<QPushButton *>("logoutItem"), Qt::LeftButton);
        // Logging out finishes later than the click, so the phase is waited for. After that the
        // server must have seen exactly one request, and the footer is gone again.
        QTRY_COMPARE_WITH_TIMEOUT(state->authPhase().kind, AuthPhase::Kind::unauthenticated, 10000);
        QCOMPARE(f.server.count("POST", "/auth/logout/cognito"), 1);
        QVERIFY(!bar.hasFooter());
    }

    void looksRight()
    {
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            AppFixture f;
            auto state = f.makeState();
            state->setUserProfile(profile(UserProfile::Role::admin));
            // The name is wider than the bar, so the saved picture shows how it is shortened at
            // 286 pixels.
            state->setSampleInfo(sample("PT-0042 very long sample name for eliding", QString("Colorectal adenocarcinoma"),
                                        "R-2025-0042"));
            state->setNavigation(AppNavigation::sample);
            AppSidebar bar(state.get());
            bar.resize(286, 420);
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            const QImage shot = bar.grab().toImage();
            // The point lies 10 pixels above the lower edge of the 420-pixel bar, where the plain
            // background shows.
            QCOMPARE(shot.pixelColor(100, 410), dark ? QColor(28, 28, 30) : QColor(247, 247, 247));
            saveShot(&bar, dark ? "sidebar_dark" : "sidebar_light");
        }
        // The loop ends in dark, and the appearance belongs to the whole process, so light is put
        // back.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(AppSidebarTest)

#include "tst_AppSidebar.moc"
