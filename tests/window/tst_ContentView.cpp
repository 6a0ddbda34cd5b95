/*
 * Runs the main window in-process against a local back end and checks what sign-in, navigation and
 * an open sample put on the screen. A Window joins fixture, state and main window; a test scripts
 * replies or installs the demo cloud's routes, changes the state or presses a control, and polls
 * until the content view reports the expected gate or content. Replies, settings and a stored
 * session have to be in place before the window shows, as showing it starts the session restore.
 * Other helpers watch repaints and row positions, or compare the screen's pixels with what the
 * widgets draw. Checks inside a helper return from that helper alone, so a caller can look at
 * currentTestFailed() before it goes on.
 */
#include "../app/AppFixture.h"
#include "Await.h"
#include "ImageDifference.h"
#include "DemoChat.h"
#include "DemoCuration.h"
#include "DemoFaults.h"
#include "TestMain.h"
#include "TileService.h"

#include "app/AppCommands.h"
#include "app/AppSidebar.h"
#include "app/HelpSheet.h"
#include "app/Updater.h"
#include "curation/views/AnnotateSampleWidget.h"
#include "assistant/ChatStore.h"
#include "assistant/views/ChatMessageBubble.h"
#include "assistant/views/SampleChatPanel.h"
#include "assistant/views/TypingIndicatorBubble.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleSidebarView.h"
#include "dataservice/SidecarStatusBar.h"
#include "DemoSamples.h"
#include "dashboard/SampleNavSidebarView.h"
#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "genomewide/views/KestrineLinkageMapView.h"
#include "reports/views/ReportListView.h"
#include "reports/views/SampleReportWidget.h"
#include "samples/views/ShareSampleSheet.h"
#include "samples/SvCallRow.h"
#include "samples/SampleListViewModel.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListView.h"
#include "signin/LoginLoadingView.h"
#include "signin/LoginView.h"
#include "ui/Appearance.h"
#include "ui/ErrorBanner.h"
#include "ui/HoverableTextButton.h"
#include "ui/Palette.h"
#include "ui/UrlRouter.h"
#include "viewer/map/ContactMapMetalView.h"
#include "viewer/map/MultiRegionContactView.h"
#include "window/AppTitleBar.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"
#include "window/MainWindowHelpers.h"
#include "window/SampleWorkspace.h"
#include "window/SettingsPopover.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPainter>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <future>

namespace {

// The same id is used in the stored session, in the scripted replies and in the profile, so that
// they describe one user.
const QString userId = "4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718";

// A stored session holds a refresh token and the user's identity but no access token, so a restore
// has to ask the back end for one first.
KeychainSession::Stored stored()
{
    return {"rt-stored", QUuid::fromString(userId), "ada@lab.org", "ada", QString("Ada"), QString("Lovelace")};
}

// Scripts what a restored session asks for: a fresh token, the user with the given role, and an
// empty first page of samples. Call it before the window is shown.
void scriptSession(backend::Server &server, const QString &role = "user")
{
    server.script("POST", "/auth/refresh",
                  {backend::Reply::json(compactJson({{"access_token", "at-fresh"}, {"expires_in", 3600}}))});
    server.script("GET", "/auth/cognito/me",
                  {backend::Reply::json(compactJson({{"user_id", userId},
                                                     {"email", "ada@lab.org"},
                                                     {"username", "ada"},
                                                     {"first_name", "Ada"},
                                                     {"role", role}}))});
    server.script("GET", "/db/samples",
                  {backend::Reply::json(compactJson({{"samples", QJsonArray{}},
                                                     {"total", 0},
                                                     {"limit", 50},
                                                     {"offset", 0}}))});
}

// Makes a profile by hand for tests that set the state directly and need no request for the user.
UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::fromString(userId);
    p.email = "ada@lab.org";
    p.username = "ada";
    p.role = role;
    return p;
}

// A very small model: one chromosome of 1,000,000 bases at a resolution of 100,000, so 10 bins.
// The caller gets a raw pointer and hands it to AppState::setVm.
MultiRegionViewModel *makeVm()
{
    InfoResponse info;
    info.resolutions = {100000};
    info.chromosomes = {"chr1"};
    info.chromsizes = {{"chr1", 1000000}};
    return new MultiRegionViewModel("s3://demo", info);
}

SampleInfo sampleInfo()
{
    SampleInfo s;
    s.sampleName = "K562";
    return s;
}

// The order of the members matters. The fixture makes the state, and the main window is given
// pointers to the state and the updater, so it comes last and is destroyed first.
struct Window {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    NoFeedUpdater updater;
    MainWindow window{state.get(), nullptr, &updater};
    ContentView &view() { return *window.contentView(); }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Signs in by changing the state alone; no request is sent. The profile goes in before the
    // phase, so the role is known by the time the phase change brings up the main layout.
    void signedIn(UserProfile::Role role = UserProfile::Role::user)
    {
        state->setUserProfile(profile(role));
        state->setAuthPhase(AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
    }
    // A sample's viewer shown; false when it does not come.
    bool openViewer()
    {
        // The navigation changes last, once model and sample are there for the viewer to show. The
        // result is returned and not asserted here, so that the calling test can stop on it.
        state->setVm(makeVm());
        state->setSampleInfo(sampleInfo());
        state->setNavigation(AppNavigation::sample);
        return QTest::qWaitFor([this] { return view().content() == ContentView::Content::viewer; }, 5000);
    }
};

// Sample A of the demo cloud opened on its dashboard, signed in as an admin.
void openDemoDashboard(Window &w, backend::DemoAuth &auth, backend::DemoSamples &samples)
{
    // Users, routes and samples are set up first, then the client gets its tokens, then the window
    // shows. In another order the first requests could go out without a token or find no route.
    const backend::DemoUser demo = auth.addUser("ada@lab.org", "ada", "admin");
    backend::installAuthRoutes(w.f.server, auth);
    backend::installSampleRoutes(w.f.server, samples);
    backend::installGenomeRoutes(w.f.server, &auth);
    backend::installGenomeWideRoutes(w.f.server, &auth);
    const QString sampleA = backend::seedDashboardSamples(samples, demo);
    const auto [access, refresh] = auth.signIn(demo.email);
    w.f.client.setTokens(access, refresh, 3600);
    w.window.resize(1300, 900);
    // The message has to be announced before the window shows, and a message announced but never
    // logged fails the test. The size of 1300 x 900 set above is larger than the window's minimum,
    // so showing does not change it.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[WindowMin\\] .*"));
    w.show();
    w.signedIn(UserProfile::Role::admin);
    // Returns before the sample is there; callers wait for the dashboard themselves.
    w.state->openSample(QUuid::fromString(sampleA));
}

// The demo cloud's users and samples.
struct DemoWorld {
    backend::DemoAuth auth;
    // Built on the users above, so the two members must keep this order.
    backend::DemoSamples samples{auth};
};

// The same, once the dashboard shows with the sample's SV calls.
void openDemoDashboardWithSvs(Window &w, DemoWorld &demo)
{
    openDemoDashboard(w, demo.auth, demo.samples);
    QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
    // The dashboard can show before the sample's data have come. Callers take the first visible SV
    // call and dereference the sample info, so both are awaited here.
    QTRY_VERIFY(w.state->sampleInfo() && !w.state->visibleSvCalls().empty());
}

// How long a window has asked for no repaint.
class UpdateWatch final : public QObject {
public:
    // Starts the clock at once, so the quiet time counts from here if no repaint is asked for.
    explicit UpdateWatch(QWidget *window)
    {
        window->installEventFilter(this);
        m_since.start();
    }
    bool quietFor(qint64 ms) const { return m_since.elapsed() >= ms; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends the window an UpdateRequest when something in it waits to be painted. Each one
        // restarts the clock, and the event is passed on untouched.
        if (event->type() == QEvent::UpdateRequest)
            m_since.start();
        return false;
    }

private:
    QElapsedTimer m_since;
};

// The rows of a viewer's data panel, in each of its boxes (the panel itself,
// under the map, the track stack, the track column and the user's rows),
// that reach over the row before them: looked at whenever a row moves or
// anything in the panel paints, and on the turn after a row resized itself,
// which is what a paint already asked for would show.
class RowStackWatch final : public QObject {
public:
    // Filters the events of the whole application, since rows are created after the watch and
    // could not be registered one by one. Create it before the viewer opens, so that the first
    // layouts are seen.
    RowStackWatch() { qApp->installEventFilter(this); }
    ~RowStackWatch() override { qApp->removeEventFilter(this); }
    QStringList misplaced;
    // Holds a new entry each time the height differs from the last one seen. More than one entry
    // therefore means the stack has changed its height, which rowsStayUnderTheMap() takes as a
    // sign that tracks have come.
    QList<int> trackHeights; // the track stack's heights seen, in turn

protected:
    // Receives the event that the filter posted to itself after a resize, one turn of the event
    // loop later. By then the panel may be gone, in which case the pointer is null and nothing is
    // checked.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_resizedPanel)
            check(m_resizedPanel, nullptr, QStringLiteral("a turn after a row resized"));
        return true;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // This runs for each event the application delivers, so the cheap test of the type comes
        // first. It also makes the cast below valid, as everything but widgets is turned away.
        const QEvent::Type type = event->type();
        if ((type != QEvent::Move && type != QEvent::Paint && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        // Climbs from the widget to the data panel around it, starting with the widget itself, as
        // the panel's own events count too. Widgets outside a panel, and panels that are hidden,
        // are left alone.
        QWidget *panel = w;
        while (panel && panel->objectName() != QLatin1String("dataPanel"))
            panel = panel->parentWidget();
        if (!panel || !panel->isVisible())
            return false;
        if (type == QEvent::Resize) {
            // During a resize the layout is still at work, and rows may lie wrong for a moment
            // that is never painted. The check is put off to the next turn by a posted event.
            m_resizedPanel = panel;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        } else {
            // A row moves before the rows under it do: its own place only then.
            check(panel, type == QEvent::Move ? w : nullptr,
                  type == QEvent::Move ? QStringLiteral("moved") : QStringLiteral("painted"));
        }
        // The filter watches and never swallows an event.
        return false;
    }

private:
    // Walks the rows of each box from top to bottom and notes those that begin above the end of
    // the row before. With a moved row given, the walk covers just the box that holds it and ends
    // at that row.
    void check(QWidget *panel, QWidget *moved, const QString &when)
    {
        auto *tracks = panel->findChild<QWidget *>(QStringLiteral("trackStack"));
        // A height is noted once per change, so repeated paints at the same height add nothing.
        if (tracks && (trackHeights.isEmpty() || trackHeights.last() != tracks->height()))
            trackHeights << tracks->height();
        for (QWidget *box : {panel, tracks, panel->findChild<QWidget *>(QStringLiteral("trackColumn")),
                             panel->findChild<QWidget *>(QStringLiteral("userTrackRows"))}) {
            // The inner boxes are looked up by name and may not exist yet, hence the null test. A
            // box that passes must have a layout, as its items are read next.
            if (!box || !box->isVisible() || (moved && moved->parentWidget() != box))
                continue;
            // The lowest place where the next row may begin. If a row ends at pixel 99, this is
            // 100, and a next row at 80 is reported as lying over a row ending at 99.
            int y = 0;
            // itemAt() returns null past the last item, which ends the loop.
            for (int i = 0; QLayoutItem *item = box->layout()->itemAt(i); ++i) {
                QWidget *row = item->widget();
                // Spacers have no widget, and hidden rows take up no room, so neither moves the
                // limit.
                if (!row || row->isHidden())
                    continue;
                if (row->y() < y && (!moved || row == moved)) {
                    QString line;
                    QDebug(&line).nospace().noquote()
                        << when << ": in " << box->objectName() << ", " << row->metaObject()->className() << ' '
                        << row->objectName() << " at y " << row->y() << " over a row ending at y " << y - 1;
                    // The check runs at each paint, so one misplaced row would otherwise fill the
                    // list with copies of the same line.
                    if (!misplaced.contains(line))
                        misplaced << line;
                }
                if (row == moved)
                    break;
                // QRect::bottom() is the last pixel row inside the rectangle, so the next free one
                // is one further down.
                y = row->geometry().bottom() + 1;
            }
        }
    }

    // Guarded, because the panel can be deleted between the resize and the posted event.
    QPointer<QWidget> m_resizedPanel;
};

void saveShot(QWidget &w, const QString &name)
{
    // Without the variable no picture is even drawn, so a normal run pays nothing for these calls.
    if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/" + name + ".png");
}

// The pointer over a point of a widget: the display's own pointer too, so the
// crossing events that the closed settings popover leaves behind, arriving
// late on a busy machine, find it there and not at the screen's centre. The
// move itself goes to the window: the display reports none when its pointer
// is there already, as an earlier test may have left it.
void pointAt(QWidget *widget, QPoint at)
{
    QCursor::setPos(widget->mapToGlobal(at));
    QWidget *window = widget->window();
    QTest::mouseMove(window->windowHandle(), widget->mapTo(window, at));
}

// The appearance button in the window's settings flips a genome view's
// picture live, and a second press brings the first picture back.
void flipsWithAppearance(MainWindow &window, QWidget *view, QWidget *canvas, const QString &shot)
{
    // Opens the popover by its setter, then uses the same button twice. A failed wait in here
    // returns to the caller, who has to look at currentTestFailed() before going on.
    auto *bar = window.findChild<AppTitleBar *>();
    bar->setShowSettings(true);
    QToolButton *button = bar->settingsPopover()->appearanceButton();
    // Reads the view's own palette and not the application's setting: the test is that the change
    // reaches this view.
    const bool dark = ui::isDarkPalette(view->palette());
    // The views take in their model's changes on a later turn of the event
    // loop: the first picture is one that a further turn leaves as it was.
    QImage before = canvas->grab().toImage();
    // Each poll turns the event loop once, takes a new picture and stores it, and compares it with
    // the one stored before. With pictures A, B, B the first poll sees A and B differ and the
    // second sees B twice, so the wait ends with B as the first picture.
    QTRY_VERIFY([&] {
        QCoreApplication::processEvents();
        const QImage again = canvas->grab().toImage();
        return std::exchange(before, again) == again;
    }());
    button->click();
    QTRY_COMPARE(ui::isDarkPalette(view->palette()), !dark);
    QTRY_VERIFY(canvas->grab().toImage() != before);
    saveShot(window, shot);
    button->click();
    QTRY_COMPARE(ui::isDarkPalette(view->palette()), dark);
    // Pixel for pixel the same as before the first press, so no part of the other appearance may
    // stay behind in the view.
    QTRY_COMPARE(canvas->grab().toImage(), before);
    bar->setShowSettings(false);
}

} // namespace

// The main window in-process, against the local back end.
class ContentViewTest : public QObject {
    Q_OBJECT
private slots:
    // Test mode sends Qt's standard paths to separate test folders, so the user's own files are
    // neither read nor changed.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void noStoredSessionShowsLoginAndSendsNothing()
    {
        Window w;
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::login);
        QVERIFY(w.view().findChild<QWidget *>("loginView"));
        // Checked once the login gate is up: without a stored session, starting must not ask the
        // back end for anything.
        QCOMPARE(int(w.f.server.requests().size()), 0);
    }

    // A newcomer signs in through the window's login screen: e-mail, then the code.
    void loginScreenSignsIn()
    {
        Window w;
        // Three replies for the three steps of the sign-in: the address is known, a code was sent,
        // and the code is accepted with a pair of tokens and the user.
        w.f.server.script("POST", "/auth/check-email",
                          {backend::Reply::json(compactJson({{"requires_profile_setup", false}}))});
        w.f.server.script("POST", "/auth/magic-link/request", {backend::Reply::json(compactJson({{"session", "s1"}}))});
        w.f.server.script("POST", "/auth/magic-link/verify",
                          {backend::Reply::json(compactJson({{"access_token", "at-1"},
                                                             {"refresh_token", "rt-1"},
                                                             {"expires_in", 3600},
                                                             {"user", QJsonObject{{"id", userId},
                                                                                  {"email", "ada@lab.org"},
                                                                                  {"username", "ada"},
                                                                                  {"role", "user"}}}}))});
        // The signed-in window goes on to ask for samples, so those replies have to be ready
        // before the code is sent.
        scriptSession(w.f.server);
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::login);

        auto *email = w.view().findChild<QLineEdit *>("emailField");
        QVERIFY(email);
        email->insert("ada@lab.org");
        QTest::mouseClick(w.view().findChild<QPushButton *>("nextButton"), Qt::LeftButton);
        auto *code = w.view().findChild<QLineEdit *>("codeField");
        QVERIFY(code);
        // The code field exists from the start but stays hidden until the back end has answered
        // the request for a code. Typing waits for it to show.
        QTRY_VERIFY_WITH_TIMEOUT(code->isVisible(), 20000);
        QTest::keyClicks(code, "123456");
        QTest::mouseClick(w.view().findChild<QPushButton *>("continueButton"), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(w.view().gate(), ContentView::Gate::main, 20000);
        QVERIFY(!w.view().findChild<QWidget *>("loginView"));
        QCOMPARE(w.f.server.count("POST", "/auth/magic-link/verify"), 1);
    }

    // The sidebar's "Edit Profile…" opens the profile sheet over the window.
    void editProfileOpensTheSheet()
    {
        Window w;
        w.signedIn();
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        auto *sidebar = w.view().findChild<AppSidebar *>();
        QVERIFY(sidebar);
        // The sidebar's signal is emitted directly, so the test covers the way from the signal to
        // the sheet and not the menu that sends it.
        emit sidebar->editProfileRequested();
        QDialog *sheet = nullptr;
        // The search is repeated on each poll, as the sheet may not exist yet on the first one.
        QTRY_VERIFY((sheet = w.window.findChild<QDialog *>("profileEditSheet")) && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        // Dismissing the sheet must delete it and not merely hide it: the lookup has to come back
        // empty.
        QTRY_VERIFY(!w.window.findChild<QDialog *>("profileEditSheet"));
    }

    void storedSessionBringsMainLayout_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void storedSessionBringsMainLayout()
    {
        QFETCH(bool, dark);
        Window w;
        // The appearance and the session are stored before the window shows, because both are read
        // on the way up.
        w.f.settings.setValue("isDarkMode", dark);
        w.f.storeSession(stored());
        scriptSession(w.f.server);
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        // A single refresh is enough to get from the stored session to the main layout.
        QCOMPARE(w.f.server.count("POST", "/auth/refresh"), 1);
        QTRY_COMPARE(w.view().content(), ContentView::Content::database);
        QTRY_VERIFY(w.f.server.count("GET", "/db/samples") >= 1);
        QCOMPARE(ui::isDarkAppearance(), dark);

        QWidget *sidebar = w.view().sidebar();
        QVERIFY(sidebar);
        QCOMPARE(sidebar->width(), ContentView::sidebarWidth);
        // While the change fades, a picture of the old screen lies on top. The colours are read
        // after it has gone, so they are those of the new screen.
        QTRY_VERIFY(!w.view().findChild<QWidget *>("fadeSnapshot"));
        const QImage shot = w.view().grab().toImage();
        QVERIFY(!shot.isNull());
        // The bar keeps the deep navy in both appearances.
        const QColor navy = ui::Color::brandNavy.light();
        // Two points far apart, one at mid-width near the top and one at the left end near the
        // lower edge, show that the navy band spans the window, the part above the sidebar
        // included.
        QCOMPARE(shot.pixelColor(shot.width() / 2, 10).rgb(), navy.rgb());
        QCOMPARE(shot.pixelColor(5, ContentView::titleBarHeight - 2).rgb(), navy.rgb());
        saveShot(w.window, QStringLiteral("main-%1").arg(dark ? "dark" : "light"));
        // The appearance outlives this window, so it is set back to light for the tests that
        // follow.
        ui::applyAppearance(false);
    }

    // A restore the back end cannot answer stays on the cover with what went
    // wrong and "Try Again"; the stored session is kept, and trying again
    // signs in once the back end answers.
    void stalledRestoreOffersToTryAgain_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void stalledRestoreOffersToTryAgain()
    {
        QFETCH(bool, dark);
        Window w;
        w.f.settings.setValue("isDarkMode", dark);
        w.f.storeSession(stored());
        scriptSession(w.f.server);
        // Takes the place of the refresh reply scripted above: the first attempt gets a 503, the
        // next one a token.
        w.f.server.script("POST", "/auth/refresh",
                          {backend::Reply::json("{\"detail\":\"busy\"}", 503),
                           backend::Reply::json(compactJson({{"access_token", "at-fresh"}, {"expires_in", 3600}}))});
        w.show();
        QCOMPARE(w.view().gate(), ContentView::Gate::cover);
        // Held by guarded pointers, since the window deletes the cover, and the button in it, if
        // the restore moves on to another gate.
        QPointer<signin::LoginLoadingView> cover = qobject_cast<signin::LoginLoadingView *>(w.view().gateScreen());
        QVERIFY(cover);
        QPointer<QPushButton> retry = cover->findChild<QPushButton *>("retryButton");
        QVERIFY(retry);
        // The cover goes when the restore gives up on the session.
        QTRY_VERIFY(!retry || retry->isVisible());
        // The wait above also ends when the button is gone, so this check tells a button that
        // shows from a cover that went away.
        QVERIFY(retry);
        QCOMPARE(cover->text(), signin::LoginView::serverErrorText);
        // The whole sentence shows, wrapped.
        auto *sentence = cover->findChild<QLabel *>("stallLabel");
        QVERIFY(sentence && sentence->isVisible());
        // A label given less height than its text needs at its width would cut the sentence off.
        QTRY_VERIFY(sentence->height() >= sentence->heightForWidth(sentence->width()));
        QVERIFY(!cover->findChild<QWidget *>("loadingSpinner")->isVisible());
        QCOMPARE(w.view().gate(), ContentView::Gate::cover);
        // A 503 says that the server is busy, not that the session is refused, so the stored
        // session must survive it.
        QVERIFY(w.f.hasStoredSession());
        QTRY_VERIFY(!w.view().findChild<QWidget *>("fadeSnapshot"));
        saveShot(w.window, QStringLiteral("restore-stalled-%1").arg(dark ? "dark" : "light"));

        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        // One failed attempt and one after the click: the cover does not go on trying by itself in
        // between.
        QCOMPARE(w.f.server.count("POST", "/auth/refresh"), 2);
        QVERIFY(w.f.hasStoredSession());
        ui::applyAppearance(false);
    }

    // A sign-in change fades: the old screen's picture lies over the new one,
    // drawn as it is (an opacity effect would copy it into a new picture of
    // the whole window on every frame), then goes.
    void phaseChangeCrossFades()
    {
        Window w;
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::login);
        // Brings both pictures to one pixel format, so that a comparison is about what they show.
        const auto picture = [](QWidget *widget) {
            return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // Taken before the phase changes, as the old screen cannot be drawn any more afterwards.
        const QImage old = picture(w.view().gateScreen());
        w.state->setUserProfile(profile(UserProfile::Role::user));
        w.state->setAuthPhaseAnimated(AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
        // The gate changes at once; only the picture of the old screen lingers on top while it
        // fades.
        QCOMPARE(w.view().gate(), ContentView::Gate::main);
        auto *snapshot = w.view().findChild<QWidget *>("fadeSnapshot");
        QVERIFY(snapshot);
        QVERIFY(!snapshot->graphicsEffect());
        // Right after the change, before the fade has moved on, the snapshot must match the old
        // screen exactly.
        QCOMPARE(picture(snapshot), old);
        QTRY_VERIFY(!w.view().findChild<QWidget *>("fadeSnapshot"));
    }

    void contentSwitch_data()
    {
        // Each row gives the navigation and what the state holds, then the content expected and
        // the navigation left afterwards. The last column differs from the first where a user may
        // not go where they asked.
        QTest::addColumn<AppNavigation>("navigation");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("chatStore");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<bool>("vm");
        QTest::addColumn<ContentView::Content>("content");
        QTest::addColumn<AppNavigation>("navigationAfter");
        using C = ContentView::Content;
        using N = AppNavigation;
        QTest::newRow("database") << N::database << false << false << false << false << false << C::database
                                  << N::database;
        QTest::newRow("reports") << N::reports << true << false << false << false << false << C::reports << N::reports;
        QTest::newRow("chat admin") << N::chat << true << true << false << false << false << C::chat << N::chat;
        QTest::newRow("chat admin without store")
            << N::chat << true << false << false << false << false << C::chatEmpty << N::chat;
        // The chat is for administrators: another user asking for it lands on the database, and
        // the navigation itself is changed to match, chat store or not.
        QTest::newRow("chat non-admin sent to database")
            << N::chat << false << true << false << false << false << C::database << N::database;
        // With sample, model and dashboard mode all set, the dashboard is shown and the model
        // alone does not bring up the map.
        QTest::newRow("dashboard wins over map")
            << N::sample << false << false << true << true << true << C::dashboard << N::sample;
        QTest::newRow("viewer") << N::sample << false << false << true << false << true << C::viewer << N::sample;
        QTest::newRow("map without sample") << N::sample << false << false << false << false << true << C::viewer
                                            << N::sample;
        // A sample without a model, and not in dashboard mode, is taken to be still loading.
        QTest::newRow("placeholder") << N::sample << false << false << true << false << false
                                     << C::loadingPlaceholder << N::sample;
        // Dashboard mode without a sample or a model has nothing to show.
        QTest::newRow("nothing") << N::sample << false << false << false << true << false << C::empty << N::sample;
    }
    void contentSwitch()
    {
        QFETCH(AppNavigation, navigation);
        QFETCH(bool, admin);
        QFETCH(bool, chatStore);
        QFETCH(bool, sample);
        QFETCH(bool, dashboard);
        QFETCH(bool, vm);
        QFETCH(ContentView::Content, content);
        QFETCH(AppNavigation, navigationAfter);

        Window w;
        w.f.signIn();
        w.f.server.script("GET", "/db/samples",
                          {backend::Reply::json(compactJson(
                              {{"samples", QJsonArray{}}, {"total", 0}, {"limit", 50}, {"offset", 0}}))});
        w.show();
        w.signedIn(admin ? UserProfile::Role::admin : UserProfile::Role::user);
        if (chatStore) {
            ChatStore::Environment env;
            env.dataLocation = QString();
            w.state->setChatStore(new ChatStore(QUuid::fromString(userId), std::nullopt, env));
        }
        if (sample)
            w.state->setSampleInfo(sampleInfo());
        w.state->setIsDashboardMode(dashboard);
        if (vm)
            w.state->setVm(makeVm());
        // Set after everything it depends on, so the content is chosen from the finished state.
        w.state->setNavigation(navigation);
        QTRY_COMPARE(w.view().content(), content);
        QCOMPARE(w.state->navigation(), navigationAfter);
        QVERIFY(w.view().contentScreen());
        QVERIFY(w.view().contentScreen()->isVisible());
        if (content == ContentView::Content::viewer) {
            // The map gets its width from the layout some time after the viewer is shown.
            QTRY_VERIFY(w.view().mapWidth() > 0);
            QVERIFY(w.view().findChild<QWidget *>("sidecarStatusBar"));
            QVERIFY(w.view().findChild<QWidget *>("regionAxisBar"));
            // The state's pointer to the map must name the widget on screen, as other code reaches
            // the map through it.
            QCOMPARE(w.state->contactMapView.data(), w.view().findChild<QWidget *>("contactMap"));
            saveShot(w.window, "viewer");
        }
    }

    // Signing out from the viewer passes by the sample list on the way to the
    // login screen (the picture of it fades out): its load belongs to the
    // ended session and shows no error, then or later.
    void signOutFromTheViewerShowsNoError()
    {
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        w.state->setSampleInfo(sampleInfo());
        w.state->setVm(makeVm());
        w.state->setNavigation(AppNavigation::sample);
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        // Guarded, because signing out may delete the session's list while the test still looks at
        // it.
        QPointer<SampleListViewModel> list = w.state->sampleListVM();
        QStringList errors;
        // The first of two listeners that collect errors: this one hears the list's model, the
        // next one reads the banner on the screen itself. Either kind of message fails the
        // comparison at the end.
        connect(list, &SampleListViewModel::errorMessageChanged, &w.window, [&] {
            if (list && list->errorMessage())
                errors << *list->errorMessage();
        });
        bool passedTheList = false;
        connect(&w.view(), &ContentView::contentChanged, &w.window, [&] {
            if (w.view().content() != ContentView::Content::database)
                return;
            // Records that the sample list really came up on the way. Without that, an empty list
            // of errors would say nothing about the case under test.
            passedTheList = true;
            auto *banner = w.view().contentScreen()->findChild<ui::ErrorBanner *>();
            if (banner && !banner->message().isEmpty())
                errors << banner->message();
        });
        // Waits for the whole sign-out, during which the content changes that the listener above
        // looks for take place.
        testsupport::await(w.state->signOut());
        QVERIFY(passedTheList);
        QCOMPARE(w.view().gate(), ContentView::Gate::login);
        QVERIFY(!w.state->authPhase().isAuthenticated());
        // A request of the old list that went out has ended by then.
        QTRY_VERIFY_WITH_TIMEOUT(!list || !list->isLoading(), 5000);
        QCOMPARE(errors, QStringList());
    }

    // The annotate row in the open sample's card, through a whole devcloud
    // job: "Queued", "Running…", "Done" and the count.
    void annotateInTheCard()
    {
        Window w;
        // Users, samples and curation build on one another, so they are declared in this order.
        backend::DemoAuth auth;
        backend::DemoSamples samples{auth};
        backend::DemoCuration curation{samples};
        const backend::DemoUser admin = auth.addUser("demo@kestrine.io", "demo", "admin");
        backend::installAuthRoutes(w.f.server, auth);
        backend::installSampleRoutes(w.f.server, samples);
        backend::seedDemoSamples(samples, admin, 4);
        backend::seedDemoCuration(curation, admin);
        backend::installCurationRoutes(w.f.server, curation);
        const auto [access, refresh] = auth.signIn(admin.email);
        w.f.client.setTokens(access, refresh, 3600);
        QUuid sample;
        // The seeded samples get their ids when they are made, so the one wanted is found by its
        // name.
        for (const auto &s : samples.all())
            if (s.name == "K562-HiC")
                sample = QUuid(s.id);
        w.show();
        w.signedIn(UserProfile::Role::admin);
        testsupport::await(w.state->openCloudSample(sample));
        w.state->setNavigation(AppNavigation::sample);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        AnnotateSampleWidget *widget = nullptr;
        QTRY_VERIFY((widget = w.view().findChild<AnnotateSampleWidget *>()) && widget->isVisible());
        QCOMPARE(widget->sampleId(), sample);
        // The sample's existing annotations have to be in before the job starts, or the final
        // count could be compared with a list still loading.
        QTRY_VERIFY_WITH_TIMEOUT(!w.state->annotations().isEmpty(), 10000);

        // Collects the pill's texts in the order they show, leaving out empty ones and repeats.
        // Two signals feed it, as the text may change with the job's status or with the polling.
        QStringList pills;
        auto record = [&] {
            if (!widget->pillText().isEmpty() && (pills.isEmpty() || pills.back() != widget->pillText()))
                pills << widget->pillText();
        };
        QObject::connect(w.state.get(), &AppState::annotationJobStatusChanged, widget, record);
        QObject::connect(w.state.get(), &AppState::isPollingAnnotationChanged, widget, record);
        QTest::mouseClick(widget->findChild<QPushButton *>("annotateButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(widget->pillText(), QStringLiteral("Done"), 20000);
        // The full sequence has to match, so a step skipped, repeated or out of order fails.
        QCOMPARE(pills, QStringList({"Queued", "Running…", "Done"}));
        QCOMPARE(widget->countText(), AnnotateSampleWidget::countText(w.state->annotations().size()));
        saveShot(w.window, "dashboard-annotate");
    }

    // The database screen in the content area: a click on a row opens that
    // sample, and a failed open shows on the row; the sidebar hosts the
    // sample navigation column.
    void databaseScreenOpensRow()
    {
        Window w;
        w.f.signIn();
        const QString id = "0b0c6a1e-9c1f-4f8e-9b53-7d1b2a3c4d5e";
        // The name contains markup on purpose: the list has to keep it as plain text, tags
        // included.
        const QJsonObject row{{"sample_id", id},
                              {"sample_name", "<b>K562</b>"},
                              {"findings_summary", QJsonObject{{"variant_counts", QJsonObject{}},
                                                               {"metrics", QJsonObject{}},
                                                               {"highlights", QJsonArray{}}}}};
        w.f.server.script("GET", "/db/samples",
                          {backend::Reply::json(compactJson(
                              {{"samples", QJsonArray{row}}, {"total", 1}, {"limit", 50}, {"offset", 0}}))});
        // The list knows the sample, but its record answers 404, so the click leads to a failed
        // open.
        w.f.server.script("GET", "/db/sample/" + id, {backend::Reply::json("{\"detail\":\"gone\"}", 404)});
        w.show();
        w.signedIn();
        QTRY_COMPARE(w.view().content(), ContentView::Content::database);
        auto *screen = qobject_cast<DatabaseView *>(w.view().contentScreen());
        QVERIFY(screen);
        SampleListView *list = screen->list();
        QTRY_COMPARE(list->adapter()->sampleCount(), 1);
        QCOMPARE(list->adapter()->row(0).sample.sampleName, QStringLiteral("<b>K562</b>"));
        // A row has a valid rectangle once the list has laid it out; a click computed before that
        // would miss.
        QTRY_VERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).topLeft() + QPoint(30, 15));
        QTRY_COMPARE(w.f.server.count("GET", "/db/sample/" + id), 1);
        // The error is kept under the sample's id, so it belongs to that row and not to the list
        // as a whole.
        QTRY_COMPARE(w.state->sampleListVM()->loadErrorBySampleId().value(QUuid::fromString(id)),
                     QStringLiteral("Sample not available"));
        QVERIFY(w.view().sidebar()->findChild<SampleNavSidebarView *>());
        saveShot(w.window, "database");
    }

    // Sample A of the demo: its dashboard in the content area, its variant
    // list in the sidebar, and the assistant drawer with the sample's chat.
    void sampleDashboardAndSidebar()
    {
        // The demo cloud is put together by hand here, as this test needs neither the genome
        // routes nor a wider window.
        Window w;
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        const backend::DemoUser demo = auth.addUser("ada@lab.org", "ada", "admin");
        backend::installAuthRoutes(w.f.server, auth);
        backend::installSampleRoutes(w.f.server, samples);
        const QString sampleA = backend::seedDashboardSamples(samples, demo);
        const auto [access, refresh] = auth.signIn(demo.email);
        w.f.client.setTokens(access, refresh, 3600);
        w.show();
        w.signedIn(UserProfile::Role::admin);
        w.state->openSample(QUuid::fromString(sampleA));
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        auto *dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);
        QTRY_VERIFY(dashboard->svTable());
        auto *list = w.view().sidebar()->findChild<SampleSidebarView *>();
        QVERIFY(list);
        w.state->setActiveSampleVariantType(SampleVariantType::sv);
        QTRY_VERIFY(list->isVisible());
        // Choosing the SV type brings up the list with the 300 calls that the sidebar shows for
        // the seeded sample; the first of them is at offset 0.
        QCOMPARE(list->visibleOffsets().size(), size_t(300));
        QCOMPARE(list->visibleOffsets().front(), qint64(0)); // highlighted
        saveShot(w.window, "sample-dashboard");

        auto *sparkles = dashboard->findChild<QToolButton *>("assistantButton");
        QVERIFY(sparkles && sparkles->isVisible());
        QTest::mouseClick(sparkles, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SampleChatPanel *>(dashboard->chatPanel()));
        // The drawer is one pixel wider than the panel inside it. Its width is polled, as it may
        // still be growing after the click.
        QTRY_COMPARE(dashboard->findChild<QWidget *>("chatDrawer")->width(), SampleDashboardView::drawerWidth + 1);
        QCOMPARE(dashboard->chatPanel()->width(), SampleDashboardView::drawerWidth);
        saveShot(w.window, "sample-dashboard-drawer");
    }

    // A reply that comes while the sample's drawer is closed: the sample's
    // conversation keeps it, and the drawer shows it when it opens again.
    void drawerReplyWhileClosed()
    {
        Window w;
        QTemporaryDir data;
        // Points the conversation files at a temporary folder, before any chat store is made for
        // the sample.
        w.state->chatEnvironment.dataLocation = data.path();
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        const backend::DemoUser demo = auth.addUser("ada@lab.org", "ada", "admin");
        backend::installAuthRoutes(w.f.server, auth);
        backend::installSampleRoutes(w.f.server, samples);
        // The answer is held back until the drawer has gone.
        std::promise<void> release;
        // A shared future can be copied into the fault's function and waited on for each request
        // that comes; a plain future cannot be copied.
        std::shared_future<void> gate = release.get_future().share();
        // A promise may be fulfilled once, and a second set_value() throws. The flag lets the test
        // open the gate itself and the scope guard call the same lambda again at the end.
        bool released = false;
        const auto open = [&] {
            if (!std::exchange(released, true))
                release.set_value();
        };
        // Opens the gate on each way out of the test. If a check failed before the explicit call,
        // the server would otherwise wait at the gate and could not shut down.
        auto openOnExit = qScopeGuard(open);
        auto faults = std::make_shared<backend::DemoFaults>();
        // A fault used as a brake: the function waits for the gate and then returns false, so the
        // request is served normally and the 500 is not sent.
        faults->fail(
            "/chat",
            [gate](const backend::Request &) {
                gate.wait();
                return false;
            },
            backend::Reply::empty(500));
        backend::DemoChatOptions chat;
        chat.replyDelay = std::chrono::milliseconds(0);
        chat.samples = &samples;
        backend::installChatRoutes(w.f.server, auth, chat, faults);
        const QString sampleA = backend::seedDashboardSamples(samples, demo);
        const auto [access, refresh] = auth.signIn(demo.email);
        w.f.client.setTokens(access, refresh, 3600);
        w.show();
        w.signedIn(UserProfile::Role::admin);
        w.state->openSample(QUuid::fromString(sampleA));
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        auto *dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);
        auto *sparkles = dashboard->findChild<QToolButton *>("assistantButton");
        QTRY_VERIFY(sparkles && sparkles->isVisible());

        QTest::mouseClick(sparkles, Qt::LeftButton);
        // Guarded, so that the test can see the panel being deleted when the drawer closes.
        QPointer<SampleChatPanel> panel = qobject_cast<SampleChatPanel *>(dashboard->chatPanel());
        QVERIFY(panel);
        // The store belongs to the state, under the sample's id, and so can outlive the panel that
        // showed it.
        ChatStore *store = w.state->sampleChatStores().value(QUuid::fromString(sampleA));
        QVERIFY(store);
        panel->findChild<QPlainTextEdit *>("composer")->setPlainText("Which fusions does it carry?");
        QTest::mouseClick(panel->findChild<QToolButton *>("sendButton"), Qt::LeftButton);
        QTRY_COMPARE(w.f.server.count("POST", "/chat"), 1);
        // The request has reached the server and is held there, so the message counts as still
        // being sent when the drawer is closed.
        QVERIFY(store->isSending());

        QTest::mouseClick(sparkles, Qt::LeftButton);
        QVERIFY(!w.state->sampleChatPanelOpen());
        // The answer must find no panel, so the test waits until the old one has really been
        // deleted before it opens the gate.
        QTRY_VERIFY(!panel);
        QVERIFY(!dashboard->drawerShown());
        open();
        QTRY_VERIFY(!store->isSending());
        // The question and its answer, both in the store although no panel was there to receive
        // the reply.
        QCOMPARE(store->messages().size(), 2);
        QCOMPARE(store->messages().at(1).role, ChatMessage::Role::assistant);
        QVERIFY(store->messages().at(1).content.startsWith("### About Sample A"));

        QTest::mouseClick(sparkles, Qt::LeftButton);
        // Opening again makes a new panel, which has to build its two bubbles from the store's
        // messages and show neither a typing indicator nor an error.
        auto *again = qobject_cast<SampleChatPanel *>(dashboard->chatPanel());
        QVERIFY(again);
        QTRY_COMPARE(again->bubbles().size(), 2);
        QCOMPARE(again->bubbles().at(0)->message().content, QStringLiteral("Which fusions does it carry?"));
        QCOMPARE(again->bubbles().at(1)->message().content, store->messages().at(1).content);
        QVERIFY(!again->typingIndicator()->isVisible());
        QVERIFY(again->lastError() == std::nullopt);
        QTRY_COMPARE(dashboard->findChild<QWidget *>("chatDrawer")->width(), SampleDashboardView::drawerWidth + 1);
    }

    // Sample A's genome panel: the ideogram by default, the linkage map after
    // the toggle, each filling the column's width at the height its width
    // gives, with the demo genome's data; a click on an SV line or on a block
    // leaves the dashboard for the viewer there.
    void genomePanelInTheDashboard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void genomePanelInTheDashboard()
    {
        QFETCH(bool, dark);
        Window w;
        // Set before the window is shown, so the dashboard is drawn in the wanted appearance from
        // the start.
        w.f.settings.setValue("isDarkMode", dark);
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        openDemoDashboard(w, auth, samples);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        auto *dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);

        // The ideogram under the card, the annotated SVs under it.
        KestrineIdeogramView *ideogram = nullptr;
        // The genome view appears some time after the dashboard; the assignment inside the polled
        // expression keeps the latest find.
        QTRY_VERIFY((ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView())));
        QCOMPARE(dashboard->genomeTitle(), QStringLiteral("Kestrine Ideogram"));
        QTRY_VERIFY(dashboard->svTable());
        const QStringList sections = dashboard->sections();
        // Must be above 0, as the next line looks at the section before it.
        QVERIFY(sections.indexOf("genomePanel") > 0);
        QCOMPARE(sections.at(sections.indexOf("genomePanel") - 1), dashboard->card()->objectName());
        QCOMPARE(sections.at(sections.indexOf("genomePanel") + 1), QStringLiteral("annotatedSection"));
        IdeogramViewModel *ivm = w.state->ideogramVM();
        QCOMPARE(ideogram->model(), ivm);
        // The load state and the average linkage are separate results, and the view needs both.
        // The long timeout covers computing them on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(ivm->loadState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && !ivm->avgLinkage().isEmpty(),
                                 120'000);
        QTRY_VERIFY(ideogram->header()->legend()->isVisible());
        QVERIFY(!ideogram->findChild<QPushButton *>("connectMcoolButton")->isVisible());
        QWidget *column = dashboard->scrollArea()->widget();
        QCOMPARE(ideogram->width(), column->width());
        // The panel sits in a scrolled column, so its height is free and has to be the one that
        // heightForWidth() gives for the column's width.
        QTRY_COMPARE(ideogram->height(), ideogram->heightForWidth(ideogram->width()));
        QCOMPARE(ideogram->gridLayout().frames.size(), 24);
        QVERIFY(ideogram->grid()->isVisible());
        // The SV layers are drawn on a worker, seconds on a loaded machine:
        // the picture can settle once they are in.
        QTRY_VERIFY_WITH_TIMEOUT(!ideogram->svLayersPending(), 20000);
        flipsWithAppearance(w.window, ideogram, ideogram->grid(),
                            QStringLiteral("dashboard-ideogram-switched-%1").arg(dark ? "light" : "dark"));
        // The helper's checks return from the helper alone; without this test the function would
        // go on after a failure.
        if (QTest::currentTestFailed())
            return;

        // Over an SV line, then a click: the viewer opens at that SV.
        std::vector<const SvCall *> inter;
        // A copy that stays unchanged to the end of the test: the list above keeps pointers into
        // it, and the call found later is an iterator into it.
        const std::vector<SvCall> visible = w.state->visibleSvCalls();
        for (const SvCall &c : visible)
            if (c.chrom1 != c.chrom2)
                inter.push_back(&c);
        QVERIFY(inter.size() > 3);
        const ideogram::GridLayout g = ideogram->gridLayout();
        // Works out the first call's line the way the view does, from the same frames, chromosome
        // sizes and lanes. The lanes need the inter-chromosomal calls together, as lines share the
        // space between the frames.
        const auto route = ideogram::routePoints(visible.front(), g.frames,
                                                 ideogram::computeLanes(inter, g.frames, ivm->chromSizes()),
                                                 ivm->chromSizes());
        QVERIFY(route);
        // The middle of the route's second segment, clear of the bends at its ends. Points (100,
        // 40) and (100, 80) would give (100, 60).
        const QPoint onLine = (((*route)[1] + (*route)[2]) / 2).toPoint();
        const QPoint inColumn = ideogram->grid()->mapTo(column, onLine);
        // The grid may reach beyond the visible part of the page. The point is scrolled into view
        // first, or the pointer would land on something else.
        dashboard->scrollArea()->ensureVisible(inColumn.x(), inColumn.y(), 10, 80);
        pointAt(ideogram->grid(), onLine);
        QTRY_COMPARE(ideogram->hoverState().kind, ideogram::HoverState::Kind::svLine);
        QCOMPARE(ideogram->grid()->cursor().shape(), Qt::PointingHandCursor);
        // Lines can run close together, so the call under the pointer need not be the one the
        // route was computed for. The hovered id is taken as the truth, and the sidebar's
        // selection is later compared with it.
        const QUuid hovered = ideogram->hoverState().svID;
        const auto call = std::find_if(visible.begin(), visible.end(), [&](const SvCall &c) { return c.id == hovered; });
        QVERIFY(call != visible.end());
        saveShot(w.window, QStringLiteral("dashboard-ideogram-%1").arg(dark ? "dark" : "light"));
        // The viewer opens, and the sidebar selects the SV's row.
        QTest::mouseClick(ideogram->grid(), Qt::LeftButton, {}, onLine);
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        QVERIFY(!w.state->isDashboardMode());
        QCOMPARE(w.state->activeSampleVariantType(), std::optional(SampleVariantType::sv));
        auto *list = w.view().sidebar()->findChild<SampleSidebarView *>();
        QVERIFY(list);
        QTRY_COMPARE(list->selectedRowIndex(), call->sourceIndex);
        QTRY_VERIFY(w.state->vm());

        // Back on the dashboard, the linkage map over the same model.
        w.state->setIsDashboardMode(true);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        // Asked for again, as the dashboard now on screen may be another object than the one
        // before the jump.
        dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);
        QTRY_VERIFY(dashboard->genomeToggle() && dashboard->genomeToggle()->isVisible());
        QTest::mouseClick(dashboard->genomeToggle(), Qt::LeftButton);
        // The toggle's choice is written to the settings, so that it lasts beyond this dashboard.
        QCOMPARE(w.f.settings.stringValue("dashboardGenomeView", QString()), QStringLiteral("linkage"));
        KestrineLinkageMapView *linkage = nullptr;
        QTRY_VERIFY((linkage = qobject_cast<KestrineLinkageMapView *>(dashboard->genomeView())));
        QCOMPARE(dashboard->genomeTitle(), QStringLiteral("Kestrine Linkage Map"));
        QCOMPARE(linkage->model(), ivm);
        // The matrix may first come at a coarser resolution and be faded over later. The test
        // needs the final picture: loaded at the target resolution, not null, no longer fading,
        // and as wide as the matrix has bins.
        QTRY_VERIFY_WITH_TIMEOUT(ivm->matrixState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && ivm->matrixResolution() == IdeogramViewModel::targetResolution
                                     && !linkage->imageState().current().isNull()
                                     && !linkage->imageState().isFading()
                                     && linkage->imageState().current().width() == ivm->matrixTotalBins(),
                                 120'000);
        QVERIFY(!linkage->findChild<QPushButton *>("connectMcoolButton")->isVisible());
        column = dashboard->scrollArea()->widget();
        QCOMPARE(linkage->width(), column->width());
        QTRY_COMPARE(linkage->canvas()->height(),
                     int(std::ceil(LinkageCanvasLayout::canvasHeight(linkage->width()))));
        QTRY_COMPARE(linkage->height(), linkage->heightForWidth(linkage->width()));
        // The matrix is the view's width less 28 pixels: a view 800 wide leaves 772.
        QCOMPARE(linkage->canvasLayout().matrixW, double(linkage->width() - 28));
        flipsWithAppearance(w.window, linkage, linkage->canvas(),
                            QStringLiteral("dashboard-linkage-switched-%1").arg(dark ? "light" : "dark"));
        if (QTest::currentTestFailed())
            return;

        // Height follows width: a narrower window, a lower map.
        const int wide = linkage->height();
        w.window.resize(1150, 900);
        QTRY_VERIFY(linkage->height() < wide);
        // The height is compared with the height for the present width, after the resize has been
        // laid out.
        QTRY_COMPARE(linkage->height(), linkage->heightForWidth(linkage->width()));

        // Read after the resize, since the positions of the blocks follow the width.
        const LinkageCanvasLayout l = linkage->canvasLayout();
        // The value -1 marks a chromosome not found, as 0 is a valid first bin.
        qint64 chr9 = -1, chr22 = -1;
        for (const ChromBinInfo &e : ivm->matrixChromBins()) {
            if (e.chrom == "chr9")
                chr9 = e.startBin;
            if (e.chrom == "chr22")
                chr22 = e.startBin;
        }
        QVERIFY(chr9 >= 0 && chr22 >= 0);
        // Three and a half bins into chr9 and two and a half into chr22: the middle of a bin, well
        // away from the block's edges, where rounding could choose the neighbour.
        const QPoint block = l.matrixPoint(double(chr9) + 3.5, double(chr22) + 2.5).toPoint();
        const QPoint blockInColumn = linkage->canvas()->mapTo(column, block);
        dashboard->scrollArea()->ensureVisible(blockInColumn.x(), blockInColumn.y(), 10, 80);
        pointAt(linkage->canvas(), block);
        QTRY_COMPARE(linkage->hoverState(), LinkageHoverState::block("chr9", "chr22"));
        saveShot(w.window, QStringLiteral("dashboard-linkage-%1").arg(dark ? "dark" : "light"));
        QTest::mouseClick(linkage->canvas(), Qt::LeftButton, {}, block);
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        QVERIFY(!w.state->isDashboardMode());
        // The model may not be there yet when the viewer appears, so a missing one counts as an
        // empty name and the poll goes on.
        QTRY_COMPARE(w.state->vm() ? w.state->vm()->regionA().chrom : QString(), QStringLiteral("chr9"));
        // Leaves the default genome view and the light appearance to whatever runs next.
        w.f.settings.remove("dashboardGenomeView");
        ui::applyAppearance(false);
    }

    // A jump from the dashboard builds the viewer column while the dashboard
    // is on screen; the map still opens at half its width, with no resize.
    void jumpFromTheDashboardOpensTheMapAtFullHeight()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        if (QTest::currentTestFailed())
            return;
        // Kept so that the jumps can be shown not to change the window's size.
        const QSize windowSize = w.window.size();

        // Jumps twice: once with no viewer built before, and once more after a return to the
        // dashboard.
        for (int jump = 0; jump < 2; ++jump) {
            const std::vector<SvCall> visible = w.state->visibleSvCalls();
            // The second jump takes the second call, or the first again if there is just one:
            // min(1, 0) is 0.
            const SvCall call = visible.at(std::min<size_t>(jump, visible.size() - 1));
            w.state->focusSv(call, *w.state->sampleInfo());
            QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
            QTRY_VERIFY(w.state->vm());
            auto *workspace = w.view().contentScreen()->findChild<SampleWorkspace *>();
            QVERIFY(workspace);
            auto *scroll = w.view().contentScreen()->findChild<QScrollArea *>("viewerScroll");
            QVERIFY(scroll);
            const int viewport = scroll->viewport()->width();
            // A viewport this wide shows that the layout is real; the map's width is then compared
            // with it.
            QVERIFY(viewport > 600);
            QTRY_COMPARE(workspace->mapWidth(), scroll->viewport()->width());
            // Integer division: a map 901 wide is 450 high.
            QTRY_COMPARE(workspace->mapStack()->height(), workspace->mapWidth() / 2);
            // The rows under the map are laid out, not squeezed into the map's band.
            QTRY_COMPARE(workspace->height(), workspace->sizeHint().height());
            QVERIFY(workspace->height() > workspace->mapStack()->height());
            QCOMPARE(w.window.size(), windowSize);
            if (jump == 0)
                saveShot(w.window, QStringLiteral("viewer-after-dashboard-jump"));
            w.state->setIsDashboardMode(true);
            QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        }
    }

    // Entering the viewer, rows come under the map as their tracks arrive,
    // and a wider window makes the map taller. No box of rows is laid out in
    // the height it had before: squeezed into it, the rows would be placed,
    // and painted, over the row above them (the track stack over the lower
    // part of the map, which cannot give way) until the workspace took the
    // new height.
    void rowsStayUnderTheMap()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        if (QTest::currentTestFailed())
            return;
        // Made after the dashboard is up and before the jump, so that it sees the viewer's layouts
        // from the first one on.
        RowStackWatch watch;
        const SvCall call = w.state->visibleSvCalls().front();
        w.state->focusSv(call, *w.state->sampleInfo());
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        auto *workspace = w.view().contentScreen()->findChild<SampleWorkspace *>();
        QVERIFY(workspace);
        QTRY_VERIFY(workspace->mapWidth() > 0);
        // Until the last rows have come and the workspace holds them.
        QTRY_VERIFY_WITH_TIMEOUT(w.state->vm() && !w.state->vm()->isLoading() && watch.trackHeights.size() > 1 &&
                                     workspace->height() == workspace->sizeHint().height(),
                                 20000);
        // Positions were checked while the rows came in, so a row that lay wrong for a moment is
        // reported even if it is right by now. The first four are enough for the message.
        QVERIFY2(watch.misplaced.isEmpty(), qPrintable(watch.misplaced.mid(0, 4).join(u'\n')));

        const int mapWidth = workspace->mapWidth();
        // The map's height follows its width, so widening the window pushes down everything under
        // the map and the same check is made for that move.
        w.window.resize(w.window.width() + 160, w.window.height());
        QTRY_VERIFY(workspace->mapWidth() > mapWidth);
        QTRY_COMPARE(workspace->height(), workspace->sizeHint().height());
        QVERIFY2(watch.misplaced.isEmpty(), qPrintable(watch.misplaced.mid(0, 4).join(u'\n')));
    }

    // A jump from the dashboard leaves no field of the viewer focused: the
    // focus of the screen left goes nowhere, so no caret blinks (redrawing the
    // window) in a location field nobody clicked.
    void jumpFromTheDashboardFocusesNoField()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        if (QTest::currentTestFailed())
            return;
        // Without an active window the focus would not settle on any widget, and the test would
        // have nothing to carry over.
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // Focus on the dashboard, as a click there leaves it.
        QWidget *dashboard = w.view().contentScreen();
        QWidget *focused = nullptr;
        // Takes the first visible, enabled child that accepts focus by a click, whichever it is,
        // so the test does not depend on one control of the dashboard.
        for (QWidget *child : dashboard->findChildren<QWidget *>())
            if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::ClickFocus)) {
                focused = child;
                break;
            }
        QVERIFY(focused);
        focused->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);

        w.state->focusSv(w.state->visibleSvCalls().front(), *w.state->sampleInfo());
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        QWidget *viewer = w.view().contentScreen();
        QTRY_VERIFY(viewer->isVisible());
        QWidget *now = QApplication::focusWidget();
        // No focus at all is fine, and so is focus outside the viewer; the class name in the
        // message tells which widget took it.
        QVERIFY2(!now || !viewer->isAncestorOf(now), now ? qPrintable(now->metaObject()->className()) : "");
    }

    // A failed genome-wide load leaves the genome panel's "Connect .mcool"
    // button, which loads the sample's contact map again.
    void genomePanelConnectsAfterAFailure()
    {
        Window w;
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        const backend::DemoUser demo = auth.addUser("ada@lab.org", "ada", "admin");
        auto faults = std::make_shared<backend::DemoFaults>();
        // The genome-wide data fail until the store is back.
        auto down = std::make_shared<std::atomic<bool>>(true);
        // The flag is read by the server and changed by the test, hence atomic, and it is shared
        // because the function is stored with the routes. While it is set, the genome-wide tiles
        // answer 500.
        faults->fail(
            "/genome_tile", [down](const backend::Request &) { return down->load(); },
            backend::Reply::json(R"({"detail":"storage unavailable"})", 500));
        backend::installAuthRoutes(w.f.server, auth);
        backend::installSampleRoutes(w.f.server, samples);
        backend::installGenomeRoutes(w.f.server, &auth);
        // The faults go to these routes alone, so that the sample itself opens normally.
        backend::installGenomeWideRoutes(w.f.server, &auth, faults);
        const QString sampleA = backend::seedDashboardSamples(samples, demo);
        const auto [access, refresh] = auth.signIn(demo.email);
        w.f.client.setTokens(access, refresh, 3600);
        w.show();
        w.signedIn(UserProfile::Role::admin);
        w.state->openSample(QUuid::fromString(sampleA));
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        auto *dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);
        KestrineIdeogramView *ideogram = nullptr;
        QTRY_VERIFY((ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView())));
        QTRY_VERIFY_WITH_TIMEOUT(ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::failed),
                                 20'000);
        auto *connect = ideogram->findChild<QPushButton *>("connectMcoolButton");
        QTRY_VERIFY(connect->isVisible());
        // Counted before the flag is cleared and the button is pressed, so that any further
        // request is one the button caused.
        const int tiles = w.f.server.count("GET", "/genome_tile");
        *down = false;
        QTest::mouseClick(connect, Qt::LeftButton);
        QTRY_VERIFY(w.f.server.count("GET", "/genome_tile") > tiles);
        QTRY_VERIFY_WITH_TIMEOUT(ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::loaded),
                                 30'000);
        // Once the data are loaded, the button has nothing left to offer and makes way for the
        // legend.
        QTRY_VERIFY(!connect->isVisible());
        QTRY_VERIFY(ideogram->header()->legend()->isVisible());
    }

    // A fetch of the map's tiles that fails after its repeats is reported in
    // the status line under the viewer, until tiles come again.
    void failedTileFetchIsShownInTheStatusLine()
    {
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        TileService tiles; // the genome data service from here on
        // Read for each tile request and changed by the test later on; atomic and shared for that
        // reason.
        auto failing = std::make_shared<std::atomic<bool>>(true);
        // A number is the HTTP status to fail with; no value lets the request be answered as
        // usual.
        tiles.failure = [failing](const TileCall &) { return *failing ? std::optional<int>(503) : std::nullopt; };
        InfoResponse info;
        info.resolutions = {10'000, 100'000};
        info.chromosomes = {"chr1", "chr2"};
        info.chromsizes = {{"chr1", 1'000'000}, {"chr2", 1'000'000}};
        auto *vm = new MultiRegionViewModel("s3://demo", info);
        // Two regions on different chromosomes, set before the state gets the model, so the first
        // fetch already asks for tiles between chr1 and chr2. The check on chrom2 below relies on
        // that.
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(RegionSpec{"chr1", 0, 500'000, false});
        vm->setRegionB(RegionSpec{"chr2", 0, 500'000, false});
        w.state->setVm(vm);
        w.state->setSampleInfo(sampleInfo());
        w.state->setNavigation(AppNavigation::sample);
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        auto *status = w.view().findChild<SidecarStatusBar *>("sidecarStatusBar");
        QVERIFY(status);
        const QString error = QStringLiteral("contact map could not be loaded: Sidecar returned HTTP 503: boom");
        // The message is awaited for as long as the repeats may take, since a failure is reported
        // once they have run out.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().endsWith(error), 10000);
        const std::vector<TileCall> calls = tiles.calls();
        QVERIFY(std::any_of(calls.begin(), calls.end(), [](const TileCall &c) { return c.chrom2.has_value(); }));
        QVERIFY(status->findChild<QLabel *>("fetchError")->isVisible());
        saveShot(w.window, "tile-fetch-failed");

        *failing = false;
        // Asks for the same tiles again now that the service answers. Their arrival has to take
        // the error off the line.
        vm->fetchTiles(0);
        QTRY_VERIFY_WITH_TIMEOUT(vm->tileAA() && !vm->isLoading(), 10000);
        QVERIFY(!status->text().contains(error));
        // The new fetch's statistics in its place.
        QVERIFY(vm->tileStats());
        QVERIFY(status->text().contains(vm->tileStats()->resolutionLabel()));
    }

    // The viewer column stays alive, hidden, while its view model lives.
    void viewerColumnKeptWhileViewModelLives()
    {
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        QVERIFY(w.openViewer());
        // Guarded, as the test is about when the column is deleted.
        QPointer<QWidget> column = w.view().contentScreen();
        w.state->setIsDashboardMode(true);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        // Hidden but not deleted: the view model is still set, so the column can come back as it
        // was.
        QVERIFY(column && !column->isVisible());
        w.state->setIsDashboardMode(false);
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        // The very same widget returns, not a new one like it.
        QCOMPARE(w.view().contentScreen(), column.data());
        // A new model means a new column; the old one has to be deleted, and something must stand
        // in its place at once.
        w.state->setVm(makeVm());
        QTRY_VERIFY(column.isNull());
        QVERIFY(w.view().contentScreen());
    }

    // The map draws off screen: the window stays a raster window with the map
    // in it, through a jump, a split and a return to the dashboard, and it
    // never composes a frame through OpenGL. The overlays over the map blend
    // with its pixels, and a hover and a wheel step through the window reach
    // the map.
    void theWindowStaysRasterWithTheMap()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        if (QTest::currentTestFailed())
            return;
        // Changing a window's surface type makes Qt create the native window anew with another id.
        // An unchanged id shows that this never happened.
        const WId native = w.window.winId();
        // A frame composed through OpenGL makes a context current on the
        // window and leaves it so.
        const auto raster = [&] {
            // The map's own drawing may have left a context current. It is released first, so that
            // a context found on the window after the repaint comes from composing the window
            // itself.
            if (QOpenGLContext *c = QOpenGLContext::currentContext())
                c->doneCurrent();
            w.window.repaint();
            const QOpenGLContext *c = QOpenGLContext::currentContext();
            const QList<QWidget *> widgets = w.window.findChildren<QWidget *>();
            // Looks for the class by its name, which also finds classes derived from it.
            const bool glWidget = std::any_of(widgets.begin(), widgets.end(),
                                              [](const QWidget *widget) { return widget->inherits("QOpenGLWidget"); });
            // Four things together: a raster surface, no OpenGL widget in the tree, no context
            // current on the window, and the same native window as at the start.
            return w.window.windowHandle()->surfaceType() == QSurface::RasterSurface && !glWidget &&
                   !(c && c->surface() == w.window.windowHandle()) && w.window.winId() == native;
        };
        QVERIFY(raster());

        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.state->focusSv(w.state->visibleSvCalls().front(), *w.state->sampleInfo());
        QTRY_COMPARE(w.view().content(), ContentView::Content::viewer);
        SampleWorkspace *workspace = nullptr;
        QTRY_VERIFY((workspace = w.view().contentScreen()->findChild<SampleWorkspace *>()));
        MultiRegionContactView *map = workspace->map();
        ContactMapMetalView *metal = map->metalView();
        MultiRegionViewModel *vm = w.state->vm();
        // The renderer has its texture, nothing is loading and no transition runs: from here on
        // the map's picture stands still and can be compared.
        QTRY_VERIFY_WITH_TIMEOUT(map->coordinator()->renderer && map->coordinator()->renderer->texAA &&
                                     !vm->isLoading() && !vm->isInSingleTransition(),
                                 20000);
        // The map does have a context of its own to draw with, although the window has none.
        QVERIFY(metal->context());
        QVERIFY(raster());

        // A hover through the window: the readout's badge shows over the map.
        const QPoint onMap(metal->width() / 2, metal->height() * 3 / 4);
        QVERIFY(metal->isOnMap(onMap));
        // Sent to the native window in its coordinates, so the overlays above the map get their
        // chance to catch it, as with a real pointer.
        QTest::mouseMove(w.window.windowHandle(), metal->mapTo(&w.window, onMap));
        ContactHoverOverlay *badge = map->coordinator()->hoverOverlay;
        QTRY_VERIFY(!badge->infoText().isEmpty());
        QVERIFY(vm->panState()->guidePositions());
        QTRY_VERIFY(badge->isVisible());

        // On screen, each pixel under the badge is the map's frame with the
        // overlays drawn over it.
        QImage expected = metal->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        {
            QPainter p(&expected);
            // Direct children alone: each of them draws its own children when rendered, so deeper
            // ones would be painted twice.
            for (QWidget *overlay : metal->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!overlay->isVisible())
                    continue;
                // The layer is sized in device pixels and given the same ratio, so that it lines
                // up with the frame on scaled displays too. It starts transparent, to leave the
                // map visible where the overlay draws nothing.
                QImage layer(overlay->size() * metal->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
                layer.setDevicePixelRatio(metal->devicePixelRatioF());
                layer.fill(Qt::transparent);
                // Rendered without the window background, which would otherwise fill the layer and
                // hide the map.
                overlay->render(&layer, QPoint(), QRegion(), QWidget::DrawChildren);
                p.drawImage(overlay->pos(), layer);
            }
        }
        // The badge may reach past the map's edge, so the part over the map is compared; it must
        // be big enough to mean something.
        const QRect under = badge->geometry() & metal->rect();
        QVERIFY(under.width() > 10 && under.height() > 10);
        // The badge is translucent: the map shows through it.
        QImage alone(badge->size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        badge->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        bool blended = false;
        // Looks for a single pixel that is neither fully transparent nor fully opaque, and stops
        // there. Without one, the comparison below would not test any blending.
        for (int y = 0; y < alone.height() && !blended; ++y)
            for (int x = 0; x < alone.width() && !blended; ++x)
                blended = qAlpha(alone.pixel(x, y)) > 0 && qAlpha(alone.pixel(x, y)) < 255;
        QVERIFY(blended);
        const auto differs = [&] {
            // The screen is grabbed in the window's coordinates, while the expected picture is cut
            // in those of the map.
            const QPoint at = metal->mapTo(&w.window, under.topLeft());
            const QImage shown =
                w.window.screen()->grabWindow(w.window.winId(), at.x(), at.y(), under.width(), under.height()).toImage();
            return testsupport::maxDifference(shown.convertToFormat(QImage::Format_RGB32), expected.copy(under));
        };
        // The screen follows the hover after some delay, so the comparison is repeated. A
        // difference of up to 2 is accepted, as blending on different paths may round differently.
        QTRY_VERIFY2(differs() <= 2, qPrintable(QStringLiteral("differs by %1").arg(differs())));

        // A wheel step through the window zooms the map.
        const RegionSpec before = vm->regionA();
        const QPoint global = metal->mapToGlobal(onMap);
        // A vertical angle of 120 is one notch of a common wheel. Position is given both in the
        // window and on the screen.
        QWheelEvent wheel(QPointF(metal->mapTo(&w.window, onMap)), QPointF(global), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system. Together with sending it to the native
        // window, this makes it travel to the map the way a real wheel step does.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(w.window.windowHandle(), &wheel);
        // Zooming in makes the shown span narrower, and does so at once, before new tiles come.
        QVERIFY(vm->regionA().endBp - vm->regionA().startBp < before.endBp - before.startBp);
        // The raster check should see a map at rest, so the wheel's movement and its fetch are
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isDragging() && !vm->isLoading(), 20000);
        QVERIFY(raster());

        // Split into two regions, then back to the dashboard.
        window::splitRegionAction(vm);
        QTRY_VERIFY_WITH_TIMEOUT(vm->viewMode() == ViewMode::multi && !vm->isInSplitTransition() && !vm->isLoading(),
                                 20000);
        QVERIFY(raster());
        w.state->setIsDashboardMode(true);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        QVERIFY(raster());
    }

    // Escape closes the settings popover after its button has switched the
    // dashboard's appearance: the screen shows the window's own picture again
    // where the popover was, and the focus is back where it was, although
    // nothing of the window waits to be painted when the popover goes.
    void escapeClosesThePopoverAfterAnAppearanceSwitch()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        const bool dark = ui::isDarkAppearance();
        // Runs on each way out, so a failed check does not leave the switched appearance to the
        // next test.
        const auto restore = qScopeGuard([dark] { ui::applyAppearance(dark); });
        auto *dashboard = qobject_cast<SampleDashboardView *>(w.view().contentScreen());
        QVERIFY(dashboard);
        KestrineIdeogramView *ideogram = nullptr;
        QTRY_VERIFY((ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView())));
        // Loads and layers still on their way would repaint the window later. A repaint of that
        // kind could cover up a picture left behind, so they are finished first.
        QTRY_VERIFY_WITH_TIMEOUT(w.state->ideogramVM()->loadState().is(IdeogramViewModel::LoadState::Case::loaded),
                                 120'000);
        QTRY_VERIFY_WITH_TIMEOUT(!ideogram->svLayersPending(), 20000);
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The widget that had the focus before the popover, to be compared once the popover has
        // closed.
        QWidget *const focused = QApplication::focusWidget();
        QVERIFY(focused);
        UpdateWatch updates(&w.window);

        auto *bar = w.window.findChild<AppTitleBar *>();
        QVERIFY(bar);
        QTest::mouseClick(bar->gearButton(), Qt::LeftButton);
        QPointer<QWidget> frame = bar->settingsFrame();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::mouseClick(bar->settingsPopover()->appearanceButton(), Qt::LeftButton);
        QTRY_COMPARE(ui::isDarkPalette(w.view().palette()), !dark);
        // Waits until no repaint has been asked for during 300 ms. Whatever the screen shows after
        // the popover closes is then due to the closing itself.
        QTRY_VERIFY_WITH_TIMEOUT(updates.quietFor(300), 20000);

        // The popover's place in the window's coordinates, noted while it is still open. It has to
        // lie inside the window, or the grabs below would reach beyond it.
        const QRect covered(w.window.mapFromGlobal(frame->frameGeometry().topLeft()), frame->frameGeometry().size());
        QVERIFY(w.window.rect().contains(covered));
        QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(frame.isNull());
        QVERIFY(!bar->showSettings());
        QTRY_COMPARE(QApplication::activeWindow(), &w.window);
        QCOMPARE(QApplication::focusWidget(), focused);
        // Compares two pictures of the same area: one that the widgets draw anew, and one taken
        // from the screen. They differ if the screen still shows the popover.
        const auto differs = [&] {
            const QImage drawn = w.window.grab(covered).toImage();
            const QImage shown = w.window.screen()
                                     ->grabWindow(w.window.winId(), covered.x(), covered.y(), covered.width(),
                                                  covered.height())
                                     .toImage();
            return testsupport::maxDifference(shown.convertToFormat(QImage::Format_RGB32),
                                              drawn.convertToFormat(QImage::Format_RGB32));
        };
        QTRY_VERIFY2(differs() <= 2, qPrintable(QStringLiteral("differs by %1").arg(differs())));
    }

    // Over the dashboard scrolled down to its SV table, a save dialog
    // (cancelled, then saved), a message box and a sheet each open and close:
    // the screen shows the window's own picture where each was, and still
    // does once the page scrolls on.
    void closedDialogsLeaveNoPictureBehind()
    {
        Window w;
        DemoWorld demo;
        openDemoDashboardWithSvs(w, demo);
        QTemporaryDir dir;
        QToolButton *exportButton = nullptr;
        // More than one export button can exist in the window, hidden ones included, so the
        // visible one is looked for until it appears.
        QTRY_VERIFY([&] {
            for (QToolButton *b : w.window.findChildren<QToolButton *>("exportButton"))
                if (b->isVisibleTo(&w.window))
                    exportButton = b;
            return exportButton != nullptr;
        }());
        QScrollArea *page = nullptr;
        // Goes up from the button to the first scroll area around it, which is the page to scroll.
        for (QWidget *up = exportButton->parentWidget(); up && !page; up = up->parentWidget())
            page = qobject_cast<QScrollArea *>(up);
        QVERIFY(page);
        // Laid out below the first screen, then scrolled to.
        const auto buttonTop = [&] { return exportButton->mapTo(page->widget(), QPoint()).y(); };
        // The button's place is measured on the page's content, so it does not change with
        // scrolling. It has to lie below the first screen, or there would be nothing to scroll.
        QTRY_VERIFY(buttonTop() > page->viewport()->height());
        // Puts the button 200 pixels below the top of the visible part: at 1400 on the page, the
        // bar goes to 1200.
        page->verticalScrollBar()->setValue(buttonTop() - 200);
        QVERIFY(page->verticalScrollBar()->value() > 0);

        // Compares what the widgets would draw now with what the screen shows in the given area of
        // the window.
        const auto differs = [&w](const QRect &area) {
            const QImage drawn = w.window.grab(area).toImage();
            const QImage shown =
                w.window.screen()->grabWindow(w.window.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
            return testsupport::maxDifference(shown.convertToFormat(QImage::Format_RGB32),
                                              drawn.convertToFormat(QImage::Format_RGB32));
        };
        // A dialog may stand out over the window's edge, so its rectangle is cut to the part that
        // lies over the window.
        const auto coveredBy = [&w](QWidget *dialog) {
            return QRect(w.window.mapFromGlobal(dialog->frameGeometry().topLeft()), dialog->frameGeometry().size())
                .intersected(w.window.rect());
        };
        // Moves the page by 120 pixels. Scrolling may move pixels that are already painted, so a
        // leftover picture would travel with the page and show up in the comparison of the whole
        // window.
        const auto scrollOn = [page] { page->verticalScrollBar()->setValue(page->verticalScrollBar()->value() - 120); };
        // Returns the dialog once it is really on screen and null before, so that its place is
        // measured when it is final and it has covered the window's picture.
        const auto saveDialog = [&w]() -> QFileDialog * {
            auto *dialog = w.window.findChild<QFileDialog *>("bedpeSaveDialog");
            return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed()
                       ? dialog
                       : nullptr;
        };
        const QRect whole = w.window.rect();

        // The save dialog, cancelled.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = saveDialog()));
        // Measured before the dialog is dismissed, as it is deleted afterwards.
        QRect covered = coveredBy(dialog);
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY2(differs(covered) <= 2, qPrintable(QStringLiteral("cancelled: differs by %1").arg(differs(covered))));
        scrollOn();
        QTRY_VERIFY2(differs(whole) <= 2, qPrintable(QStringLiteral("scrolled: differs by %1").arg(differs(whole))));

        // Saved.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY((dialog = saveDialog()));
        covered = coveredBy(dialog);
        dialog->setDirectory(dir.path());
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("calls.bedpe");
        static_cast<QDialog *>(dialog.data())->accept(); // QFileDialog hides it
        // The file is awaited first: saving has to work, besides the dialog going away.
        QTRY_VERIFY(QFile::exists(dir.filePath("calls.bedpe")));
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY2(differs(covered) <= 2, qPrintable(QStringLiteral("saved: differs by %1").arg(differs(covered))));
        scrollOn();
        QTRY_VERIFY2(differs(whole) <= 2, qPrintable(QStringLiteral("scrolled: differs by %1").arg(differs(whole))));

        // A message box: the write fails, as the folder is a file.
        QFile blocker(dir.filePath("blocker"));
        // An ordinary file where the next save expects a folder, so that writing below it has to
        // fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The failure is logged as well as shown, and the message must be announced before the
        // dialog is accepted.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^BedpeExport\\.saveSVTable: write failed for .*"));
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY((dialog = saveDialog()));
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(dir.filePath("blocker/out.bedpe"));
        static_cast<QDialog *>(dialog.data())->accept(); // QFileDialog hides it
        QPointer<QMessageBox> box;
        QTRY_VERIFY((box = w.window.findChild<QMessageBox *>("bedpeWriteFailed")) && box->windowHandle()
                    && box->windowHandle()->isExposed());
        QTRY_VERIFY(!dialog);
        // Taken once the save dialog has gone, so the rectangle is that of the message box.
        covered = coveredBy(box);
        box->close();
        QTRY_VERIFY(!box);
        QTRY_VERIFY2(differs(covered) <= 2, qPrintable(QStringLiteral("message: differs by %1").arg(differs(covered))));
        scrollOn();
        QTRY_VERIFY2(differs(whole) <= 2, qPrintable(QStringLiteral("scrolled: differs by %1").arg(differs(whole))));

        // A sheet.
        w.state->setIsHelpShowing(true);
        QPointer<QDialog> sheet;
        QTRY_VERIFY((sheet = w.window.findChild<QDialog *>("helpSheet")) && sheet->windowHandle()
                    && sheet->windowHandle()->isExposed());
        covered = coveredBy(sheet);
        // Dismissing the sheet goes through the same three steps as the dialogs: gone, no trace
        // where it was, and none after scrolling.
        sheet->reject();
        QTRY_VERIFY(!sheet);
        QTRY_VERIFY2(differs(covered) <= 2, qPrintable(QStringLiteral("sheet: differs by %1").arg(differs(covered))));
        scrollOn();
        QTRY_VERIFY2(differs(whole) <= 2, qPrintable(QStringLiteral("scrolled: differs by %1").arg(differs(whole))));
    }

    // View ▸ "Add BED/VCF Track…" brings up the shown viewer's source fields,
    // empty and in view.
    void addTrackCommandShowsTheSourceFields()
    {
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        QVERIFY(w.openViewer());
        auto *workspace = w.view().contentScreen()->findChild<SampleWorkspace *>();
        auto *scroll = w.view().contentScreen()->findChild<QScrollArea *>("viewerScroll");
        QVERIFY(workspace && scroll);
        QTRY_VERIFY(w.view().mapWidth() > 0);
        // The fields are hidden until the command asks for them, so their showing below is the
        // command's doing.
        QVERIFY(workspace->sourcePanels()->isHidden());

        QAction *add = w.window.commands()->addUserTrackAction();
        QVERIFY(add->isEnabled());
        add->trigger();
        QWidget *panels = workspace->sourcePanels();
        QTRY_VERIFY(panels->isVisible());
        QVERIFY(workspace->sourceEdit(SampleWorkspace::SourceField::bedA)->text().isEmpty());
        // The first field has the focus, so a user can type the source right away.
        QCOMPARE(w.window.focusWidget(), workspace->sourceEdit(SampleWorkspace::SourceField::bedA));
        // The panel counts as in view when its whole rectangle, taken to the viewport's
        // coordinates, fits there. The scrolling may follow the showing, hence the wait.
        const auto inView = [&] {
            const QRect r(panels->mapTo(scroll->viewport(), QPoint(0, 0)), panels->size());
            return scroll->viewport()->rect().contains(r);
        };
        QTRY_VERIFY(inView());
    }

    void activationRefresh_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("signed in, token expired") << true << 1;
        QTest::newRow("login screen") << false << 0;
    }
    void activationRefresh()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, refreshes);
        Window w;
        scriptSession(w.f.server);
        // A lifetime of -10 seconds makes a token that has already run out, so whoever needs it
        // next has to refresh it.
        w.f.client.setTokens("at-old", "rt-old", -10);
        w.show();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::login);
        // The window's own activation (if the display gives one) is over
        // before the one under test.
        QTest::qWait(300);
        if (signedIn) {
            w.signedIn();
            // The sample list's first page refreshes the token itself.
            QTRY_COMPARE(w.f.server.count("GET", "/db/samples"), 1);
            // The sample list has just refreshed the token, so it is made to run out again.
            // Otherwise the activation would find a valid one and have no reason to ask.
            w.f.client.setTokens("at-old", "rt-old", -10);
        }
        // From here on the log holds just what the activation causes.
        w.f.server.clearLog();
        // Emits the signal that Qt sends when the application becomes active, as a test cannot
        // count on the display to do it.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        if (refreshes)
            QTRY_COMPARE(w.f.server.count("POST", "/auth/refresh"), refreshes);
        QTest::qWait(200); // nothing more may come
        // Checked after a further wait: one refresh when signed in, none on the login screen.
        QCOMPARE(w.f.server.count("POST", "/auth/refresh"), refreshes);
    }

    // Sample links go to the window while the main layout is shown.
    void sampleLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        const QString id = "0b0c6a1e-9c1f-4f8e-9b53-7d1b2a3c4d5e";
        // The host alone names the sample; path, query and fragment are ignored. The rows below
        // are refused: the scheme has to be in small letters and the host a UUID, and other
        // schemes are not opened.
        QTest::newRow("uuid host, path and query") << "sample://" + id + "/x?y=1#z" << true;
        QTest::newRow("scheme in capitals") << "SAMPLE://" + id << false;
        QTest::newRow("host not a uuid") << QStringLiteral("sample://nope") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    }
    void sampleLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        QSignalSpy spy(&w.view(), &ContentView::openSampleRequested);
        // The router's answer tells whether the link was taken, and the signal has to agree with
        // it: one emission for a link that opens, none for the rest.
        QCOMPARE(ui::UrlRouter::open(link), opens);
        QCOMPARE(spy.count(), opens ? 1 : 0);
        if (opens) {
            const QUuid id = QUuid::fromString(QUrl(link).host());
            QCOMPARE(spy.at(0).at(0).toUuid(), id);
            // The state opens it: its record is asked for.
            QTRY_COMPARE(w.f.server.count("GET", "/db/sample/" + id.toString(QUuid::WithoutBraces)), 1);
        }
        // The view's own handler, asked directly, must judge each link the way the router did.
        QCOMPARE(w.view().handleOpenURL(link), opens);

        // Signed out, nobody takes sample links.
        w.state->setAuthPhase(AuthPhase::unauthenticated());
        spy.clear();
        // With the main layout gone, even the valid link is refused, and no signal is sent.
        QVERIFY(!ui::UrlRouter::open(link));
        QCOMPARE(spy.count(), 0);
    }

    void windowMinimum()
    {
        Window w;
        // Smaller than the minimum in both directions, so showing the window has to enlarge it to
        // at least 1100 x 500.
        w.window.resize(800, 400);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[WindowMin\\] setting contentMinSize on .*"));
        w.show();
        QTRY_VERIFY(w.window.width() >= 1100 && w.window.height() >= 500);
        QVERIFY(w.window.minimumWidth() >= 1100);

        // Signed in, the window holds the whole main layout, its menu bar
        // and title bar included: nothing is cut off at its least size.
        w.window.resize(1100, 500);
        w.signedIn();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        // Signing in raises the minimum to what the main layout needs, which is more than a window
        // at the login screen asks for.
        QTRY_VERIFY(w.window.minimumWidth() >= ContentView::mainLayoutMinimum.width());
        w.window.resize(w.window.minimumSize());
        // At the least size, the view must lie inside the window and still get the height its own
        // minimum asks for.
        QTRY_VERIFY(w.window.rect().contains(w.view().geometry()));
        QVERIFY(w.view().height() >= w.view().minimumSizeHint().height());

        // A window already larger than the minimum keeps its size when it is shown.
        Window large;
        large.window.resize(1300, 900);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[WindowMin\\] .*"));
        large.show();
        QTest::qWait(100);
        QCOMPARE(large.window.size(), QSize(1300, 900));
    }

    // Every signed-in screen at the window's least size: the whole layout lies
    // inside the window, the gear and every scroll bar included.
    void leastSizeCutsNothing_data()
    {
        QTest::addColumn<ContentView::Content>("content");
        using C = ContentView::Content;
        QTest::newRow("database") << C::database;
        QTest::newRow("dashboard") << C::dashboard;
        QTest::newRow("viewer") << C::viewer;
        QTest::newRow("reports") << C::reports;
        QTest::newRow("assistant") << C::chat;
    }
    void leastSizeCutsNothing()
    {
        QFETCH(ContentView::Content, content);
        Window w;
        DemoWorld demo;
        ChatStore::Environment env;
        env.dataLocation = QString();
        // Without a chat store the chat row would end at the empty chat screen.
        w.state->setChatStore(new ChatStore(QUuid::fromString(userId), std::nullopt, env));
        openDemoDashboardWithSvs(w, demo);
        if (QTest::currentTestFailed())
            return;
        // The dashboard is open already, so its row needs no step of its own and falls to the
        // default.
        switch (content) {
        case ContentView::Content::database:
            w.state->setNavigation(AppNavigation::database);
            break;
        case ContentView::Content::reports:
            w.state->setNavigation(AppNavigation::reports);
            break;
        case ContentView::Content::chat:
            w.state->setNavigation(AppNavigation::chat);
            break;
        case ContentView::Content::viewer:
            w.state->focusSv(w.state->visibleSvCalls().front(), *w.state->sampleInfo());
            break;
        default:
            break;
        }
        QTRY_COMPARE(w.view().content(), content);
        QTRY_VERIFY(w.view().contentScreen()->isVisible());
        if (content == ContentView::Content::database)
            QTRY_VERIFY(!w.state->sampleListVM()->samples().empty());

        // Shrunk after the content has come, so that the finished screen is what has to fit.
        w.window.resize(w.window.minimumSize());
        QTRY_COMPARE(w.window.size(), w.window.minimumSize());
        QCOMPARE(w.window.minimumWidth(), ContentView::mainLayoutMinimum.width());
        const QRect inside = w.window.rect();
        // A widget's rectangle in the window's coordinates, to be compared with the window's own.
        const auto inWindow = [&](QWidget *widget) { return QRect(widget->mapTo(&w.window, QPoint(0, 0)), widget->size()); };
        QWidget *main = w.view().findChild<QWidget *>("mainLayout");
        QVERIFY(main);
        QTRY_VERIFY2(inside.contains(inWindow(main)), qPrintable(QDebug::toString(inWindow(main))));
        auto *bar = w.window.findChild<AppTitleBar *>();
        QVERIFY(inside.contains(inWindow(bar->gearButton())));
        bool anyBar = false;
        // The page's own scroll bars; those of lists inside a scrolled page
        // lie where the page puts them.
        const auto inScrolledPage = [](QWidget *widget) {
            // A scroll bar is a child of its area but not of the viewport, so an area's own bars
            // do not count as lying inside it. Bars of an area nested in another one's viewport
            // do, and are passed over.
            for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
                if (auto *area = qobject_cast<QAbstractScrollArea *>(up); area && area->viewport()->isAncestorOf(widget))
                    return true;
            return false;
        };
        for (QScrollBar *scroll : w.view().contentScreen()->findChildren<QScrollBar *>()) {
            if (!scroll->isVisible() || scroll->orientation() != Qt::Vertical || inScrolledPage(scroll))
                continue;
            anyBar = true;
            QVERIFY2(inside.contains(inWindow(scroll)), qPrintable(QDebug::toString(inWindow(scroll))));
        }
        // These two screens are longer than the least window, so they must have a bar. Without
        // this check the loop could pass having looked at none.
        if (content == ContentView::Content::database || content == ContentView::Content::dashboard)
            QVERIFY(anyBar);
        saveShot(w.window, QStringLiteral("least-size-%1").arg(QTest::currentDataTag()));
    }

    // The help command twice gives one sheet; while it is open the window
    // stays; every dismissal clears the flag.
    void helpSheetOnTheWindow()
    {
        Window w;
        w.show();
        w.signedIn();
        QTRY_COMPARE(w.view().gate(), ContentView::Gate::main);
        QAction *help = w.window.commands()->helpAction();
        QCOMPARE(help->shortcut(), QKeySequence(QStringLiteral("Ctrl+/")));
        help->trigger();
        help->trigger();
        // Triggered twice in a row, the command still gives one sheet.
        QTRY_COMPARE(w.window.findChildren<HelpSheetView *>().size(), 1);
        HelpSheetView *sheet = w.window.findChild<HelpSheetView *>();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // A window with an open sheet refuses to close, and stays visible.
        QVERIFY(!w.window.close());
        QVERIFY(w.window.isVisible());
        sheet->reject();
        // The flag in the state has to follow the sheet, or the next help command would think it
        // still open.
        QTRY_VERIFY(!w.state->isHelpShowing());
        QTRY_COMPARE(w.window.findChildren<HelpSheetView *>().size(), 0);

        // Signing out takes the sheet with the layout.
        w.state->setIsHelpShowing(true);
        QTRY_COMPARE(w.window.findChildren<HelpSheetView *>().size(), 1);
        // Signing out removes the main layout, and the sheet over it must not stay behind on the
        // login screen.
        w.state->setAuthPhase(AuthPhase::unauthenticated());
        QTRY_COMPARE(w.window.findChildren<HelpSheetView *>().size(), 0);
    }

    // A press anywhere in the main layout takes the focus from the sidebar's
    // search field and still reaches what was pressed.
    void pressClearsSidebarSearchFocus()
    {
        Window w;
        w.f.signIn();
        w.show();
        w.signedIn();
        w.state->setNavigation(AppNavigation::reports);
        QTRY_COMPARE(w.view().content(), ContentView::Content::reports);
        // The test adds its own field and button, so it depends on their parents, the sidebar and
        // the content, and not on what those contain.
        auto *field = new QLineEdit(w.view().sidebar());
        field->setGeometry(10, 10, 200, 24);
        field->show();
        auto *button = new QPushButton("x", w.view().contentScreen());
        button->setGeometry(10, 10, 60, 24);
        button->setFocusPolicy(Qt::NoFocus); // the press alone must take the focus
        button->show();
        QSignalSpy clicked(button, &QPushButton::clicked);

        QApplication::setActiveWindow(&w.window);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // A press in the field itself leaves the focus where it is.
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        QTest::mouseClick(button, Qt::LeftButton);
        // The press that clears the focus is not used up by that: the button still gets its click.
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!field->hasFocus());
    }

    void closeIgnoredWhileSheetOpen()
    {
        Window w;
        w.show();
        // A plain dialog made here, which the application knows nothing about: any window-modal
        // child counts as a sheet.
        auto *sheet = new QDialog(&w.window);
        // Closing deletes the dialog, after which the window has no sheet and may close again.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(!w.window.close());
        QVERIFY(w.window.isVisible());
        sheet->close();
        QTRY_VERIFY(!w.window.hasSheet());
        QVERIFY(w.window.close());
    }

    // The reports screen in its slot, and the sample report control in the
    // dashboard card for an administrator.
    void reportsInPlace()
    {
        Window w;
        w.f.signIn();
        w.f.server.script("GET", "/reports", {backend::Reply::json(R"({"reports":[],"total":0})")});
        w.show();
        w.signedIn(UserProfile::Role::admin);
        w.state->setNavigation(AppNavigation::reports);
        QTRY_COMPARE(w.view().content(), ContentView::Content::reports);
        auto *screen = qobject_cast<ReportListView *>(w.view().contentScreen());
        QVERIFY(screen);
        QTRY_VERIFY(screen->showsEmptyState());
        // Showing the list counts as a visit, and its time is recorded.
        QVERIFY(w.state->reportListVM()->lastVisitedTs() > 0);
        // A row's share opens the share sheet for its sample.
        const QUuid shared = QUuid::createUuid();
        // The signal of a row's share button is emitted directly, as the scripted list is empty
        // and has no rows.
        emit screen->shareRequested(shared, "Sample");
        ShareSampleSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = w.window.findChild<ShareSampleSheet *>()));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        QTRY_VERIFY(!w.window.findChild<ShareSampleSheet *>());

        const QUuid sampleId = QUuid::createUuid();
        // The card needs the cloud id for its report control, so id and sample are set before the
        // dashboard shows.
        w.state->setCurrentCloudSampleId(sampleId);
        w.state->setSampleInfo(sampleInfo());
        w.state->setIsDashboardMode(true);
        w.state->setNavigation(AppNavigation::sample);
        QTRY_COMPARE(w.view().content(), ContentView::Content::dashboard);
        SampleReportWidget *widget = nullptr;
        QTRY_VERIFY((widget = w.view().contentScreen()->findChild<SampleReportWidget *>()));
        QCOMPARE(widget->sampleId(), sampleId);
        QCOMPARE(widget->sampleName(), "K562");
        QTRY_VERIFY(widget->isVisible());
        const std::optional<QString> id = sampleId.toString(QUuid::WithoutBraces);
        // The reports screen has already asked for the full list, so the log is searched for a
        // request that names this sample.
        auto asked = [&] {
            const auto lists = w.f.server.requests("GET", "/reports");
            return std::any_of(lists.begin(), lists.end(), [&](const auto &r) { return r.queryValue("sample_id") == id; });
        };
        QTRY_VERIFY(asked());
    }
};

KESTRINE_TEST(ContentViewTest)
#include "tst_ContentView.moc"
