/*
 * Drives the login screen through its widgets against a scripted local server and checks the step
 * it shows, the requests it sent and what reached the application state. Next sends the address to
 * check-email, then to magic-link/request, whose session moves the view to the code step; Continue
 * sends address, session and code to verify, and the reply signs the state in. Tests script the
 * server before they press anything, and poll with QTRY macros because replies arrive through the
 * event loop. The sanitizer and address cases call static helpers without a view.
 */
#include "SignInFixture.h"
#include "TestMain.h"

#include "signin/LoginView.h"
#include "signin/ProfileSetupView.h"
#include "signin/SignInBackdrop.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QJsonArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using signin::LoginView;
using Step = LoginView::LoginStep;

Q_DECLARE_METATYPE(std::function<void(backend::Server &)>)

namespace {

// Stops the whole program with the missing name when a widget was renamed, where a null pointer
// would crash later without saying which child was absent.
template <class T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Scripts the two answers that lead to the code step: false for requires_profile_setup lets the
// view go on to request a code, and the session in the second answer is what the view must send
// back with the code.
void scriptCodeRequest(backend::Server &server, const QString &session = QStringLiteral("s1"))
{
    server.script("POST", "/auth/check-email", {jsonBody({{"requires_profile_setup", false}})});
    server.script("POST", "/auth/magic-link/request", {jsonBody({{"session", session}})});
}

// Types an address and presses Next; waits until the code step shows.
void reachCodeStep(LoginView &view, const QString &address)
{
    auto *field = child<QLineEdit>(&view, "emailField");
    field->clear();
    field->insert(address);
    QTest::mouseClick(child<QPushButton>(&view, "nextButton"), Qt::LeftButton);
    // On a timeout the macro leaves by a bare return, so this helper has to stay void.
    QTRY_COMPARE_WITH_TIMEOUT(view.step(), Step::enteringCode, 20000);
}

} // namespace

class LoginViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a test that switched to dark leaves
    // nothing behind for the next one.
    void init() { ui::applyAppearance(false); }

    // A secret store that refuses to write must not stop the login, so both rows expect the same
    // requests, signals and profile; they differ in the final look into the store.
    void addressIsSentNormalisedAndShownAsTyped_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("store works") << false;
        QTest::newRow("store fails") << true;
    }
    void addressIsSentNormalisedAndShownAsTyped()
    {
        QFETCH(bool, storeFails);
        SignInFixture f;
        scriptCodeRequest(f.server);
        f.server.script("POST", "/auth/magic-link/verify", {jsonBody(verifyReply())});
        if (storeFails)
            f.secrets.setFailure(SecretStore::Status::Failed);

        // The three signals append to one list, so their order can be compared: profile and chat
        // store have to be in place before the phase changes, or a listener to the phase would
        // find a signed-in state without them.
        QStringList order;
        connect(f.state.get(), &AppState::userProfileChanged, this, [&] { order << "profile"; });
        connect(f.state.get(), &AppState::chatStoreChanged, this, [&] { order << "chat"; });
        AnimationHint phaseHint;
        connect(f.state.get(), &AppState::authPhaseChanged, this, [&] {
            order << "phase";
            phaseHint = f.state->animation();
        });

        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Focus is in the field: typing reaches it.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_VERIFY(child<QLineEdit>(&view, "emailField")->hasFocus());

        // A no-break space, a space and a closing tab surround the address. The view keeps them
        // and the capitals, while the requests checked below carry the trimmed lower-case form.
        const QString typed = QStringLiteral("\u00a0 Ada@Lab.ORG\t");
        reachCodeStep(view, typed);
        QCOMPARE(view.email(), typed);
        QVERIFY(child<QLabel>(&view, "sentToText")->text().contains(QStringLiteral("Ada@Lab.ORG")));
        QCOMPARE(view.session(), std::optional<QString>(QStringLiteral("s1")));

        auto *code = child<QLineEdit>(&view, "codeField");
        auto *cont = child<QPushButton>(&view, "continueButton");
        // The hyphen and the space are dropped, leaving five digits, one short of enabling
        // Continue.
        QTest::keyClicks(code, "12-34 5");
        QCOMPARE(code->text(), QStringLiteral("12345"));
        QVERIFY(!cont->isEnabled());
        QTest::keyClicks(code, "6");
        QVERIFY(cont->isEnabled());
        QTest::mouseClick(cont, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.state->authPhase().isAuthenticated(), 20000);

        for (const char *path : {"/auth/check-email", "/auth/magic-link/request", "/auth/magic-link/verify"}) {
            const auto sent = f.server.requests("POST", QString::fromLatin1(path));
            QCOMPARE(sent.size(), size_t(1));
            QCOMPARE(bodyOf(sent[0]).value("email").toString(), QStringLiteral("ada@lab.org"));
        }
        // Only the three keys on this path.
        const QJsonObject verifyBody = bodyOf(f.server.requests("POST", "/auth/magic-link/verify")[0]);
        QCOMPARE(verifyBody, (QJsonObject{{"email", "ada@lab.org"}, {"session", "s1"}, {"code", "123456"}}));

        QCOMPARE(order, (QStringList{"profile", "chat", "phase"}));
        QCOMPARE(f.state->authPhase(), AuthPhase::authenticated(QUuid::fromString(testUserId), "ada"));
        QCOMPARE(phaseHint, AnimationHint::easeInOut(0.35));
        QCOMPARE(f.state->userProfile()->firstName, std::optional<QString>("Ada"));
        QVERIFY(f.state->chatStore());
        QCOMPARE(f.state->chatStore()->userID(), QUuid::fromString(testUserId));
        // The chat store opened at sign-in belongs to the user and to no sample.
        QCOMPARE(f.state->chatStore()->sampleID(), std::nullopt);
        QVERIFY(!view.inFlight());
        // The tokens went to the client; the session is stored unless the store failed.
        QCOMPARE(f.client.accessToken, std::optional<QString>(QStringLiteral("at-1")));
        // The client holds the access token in both rows; the refresh token is looked up just
        // where the store was able to keep it.
        if (!storeFails)
            QCOMPARE(KeychainSession::read(f.secrets)->refreshToken, QStringLiteral("rt-1"));
    }

    void blankAddressSendsNothing()
    {
        SignInFixture f;
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *field = child<QLineEdit>(&view, "emailField");
        // No-break space, tab and plain spaces all count as blank. Return is tried as well,
        // because it is a second way to submit and does not pass through the disabled button.
        field->insert(QStringLiteral(" \u00a0\t "));
        QVERIFY(!child<QPushButton>(&view, "nextButton")->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(view.step(), Step::enteringEmail);
        QVERIFY(!view.inFlight());
        QCOMPARE(f.server.requests().size(), size_t(0));
    }

    void notFoundThenTryDifferentEmail()
    {
        SignInFixture f;
        // True here ends in userNotFound, not in profileSetup, and no code is requested, so the
        // count below stays 0.
        f.server.script("POST", "/auth/check-email", {jsonBody({{"requires_profile_setup", true}})});
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *field = child<QLineEdit>(&view, "emailField");
        field->insert(QStringLiteral("<b>Eve</b>@x.org"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(view.step(), Step::userNotFound, 20000);
        QTRY_VERIFY(!view.inFlight());
        QCOMPARE(f.server.count("POST", "/auth/magic-link/request"), 0);
        // The typed address is escaped inside the rich text.
        const QString text = child<QLabel>(&view, "notFoundText")->text();
        QVERIFY(text.contains(QStringLiteral("&lt;b&gt;Eve&lt;/b&gt;@x.org")));
        QVERIFY(!text.contains(QStringLiteral("<b>")));
        QVERIFY(text.contains(QStringLiteral("support@")));

        // This button clears the address that was not found; the code step's
        // useDifferentEmailButton keeps it, as a later test checks.
        QTest::mouseClick(child<QPushButton>(&view, "tryDifferentEmailButton"), Qt::LeftButton);
        QCOMPARE(view.step(), Step::enteringEmail);
        QCOMPARE(view.email(), QString());
        QCOMPARE(field->text(), QString());
    }

    // Seven rows: both calls fail with 403, 500 and 401, and the first also with a refused
    // connection. A refused client would fail at check-email before any code request, so there is
    // no such row for request. A 403 gets the invite list text, a 500 the server error text, and a
    // 401 falls in with the unreachable text.
    void checkAndRequestFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status"); // 0: a refused connection
        QTest::addColumn<QString>("text");
        for (const QString &failing : {QStringLiteral("check"), QStringLiteral("request")}) {
            QTest::addRow("%s 403", qPrintable(failing)) << failing << 403 << LoginView::inviteListText;
            QTest::addRow("%s 500", qPrintable(failing)) << failing << 500 << LoginView::serverErrorText;
            QTest::addRow("%s 401", qPrintable(failing)) << failing << 401 << LoginView::unreachableText;
        }
        QTest::newRow("check refused") << "check" << 0 << LoginView::unreachableText;
    }
    void checkAndRequestFailures()
    {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QString, text);
        SignInFixture f;
        // Nothing listens on the refused client's port.
        CloudClient refused(QUrl(QStringLiteral("http://127.0.0.1:1")));
        // Declared between the refused client and the view, so destruction runs from the view to
        // this state to the client, and the state does not outlive the client it points to.
        std::unique_ptr<AppState> refusedState;
        AppState *state = f.state.get();
        if (status == 0) {
            refusedState = std::make_unique<AppState>(&refused, &f.secrets, &f.settings, &f.fileServer);
            state = refusedState.get();
        } else if (failing == QLatin1String("check")) {
            f.server.script("POST", "/auth/check-email", {jsonBody({{"detail", "no"}}, status)});
        } else {
            // To fail the second call the first has to succeed, so check-email gets a good answer
            // here.
            f.server.script("POST", "/auth/check-email", {jsonBody({{"requires_profile_setup", false}})});
            f.server.script("POST", "/auth/magic-link/request", {jsonBody({{"detail", "no"}}, status)});
        }
        LoginView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        child<QLineEdit>(&view, "emailField")->insert(QStringLiteral("ada@lab.org"));
        QTest::mouseClick(child<QPushButton>(&view, "nextButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.error().has_value(), 20000);
        QCOMPARE(*view.error(), text);
        QCOMPARE(view.step(), Step::enteringEmail);
        QVERIFY(!view.inFlight());
        auto *error = child<QLabel>(&view, "emailError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), text);
    }

    // Here 401 means a wrong code, unlike in the address step, where it gets the unreachable text.
    // A 200 whose body cannot be decoded is treated like a 500.
    void verifyFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("401") << 401 << LoginView::codeMismatchText;
        QTest::newRow("500") << 500 << LoginView::verifyFailedText;
        QTest::newRow("undecodable") << 200 << LoginView::verifyFailedText;
    }
    void verifyFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        SignInFixture f;
        scriptCodeRequest(f.server);
        // The 200 row sends a number where the access token's string belongs, so decoding fails
        // although the status is good.
        f.server.script("POST", "/auth/magic-link/verify",
                        {status == 200 ? backend::Reply::json("{\"access_token\": 3}")
                                       : jsonBody({{"detail", "no"}}, status)});
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        reachCodeStep(view, QStringLiteral("ada@lab.org"));
        auto *code = child<QLineEdit>(&view, "codeField");
        QTest::keyClicks(code, "654321");
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.error().has_value(), 20000);
        QCOMPARE(*view.error(), text);
        QCOMPARE(view.step(), Step::enteringCode);
        // The rejected code stays in place for correction, and neither phase nor profile has been
        // touched.
        QCOMPARE(view.code(), QStringLiteral("654321"));
        QVERIFY(!f.state->authPhase().isAuthenticated());
        QVERIFY(!f.state->userProfile());
        QCOMPARE(child<QLabel>(&view, "codeError")->text(), text);

        // Return with five digits clears the error and sends nothing.
        const int sent = f.server.count("POST", "/auth/magic-link/verify");
        // Leaves 65432, one digit short, so Return must not reach the server and the count taken
        // just before must not move.
        code->backspace();
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(!view.error());
        QCOMPARE(f.server.count("POST", "/auth/magic-link/verify"), sent);
    }

    // Going back from the code step keeps the address but drops the half-typed code and the
    // session, because the session belongs to the request that made it. Next then asks again: the
    // single check-email answer serves both presses, while the two request answers are given out
    // in order, s1 and then s2.
    void useDifferentEmailThenNextAsksForNewCode()
    {
        SignInFixture f;
        f.server.script("POST", "/auth/check-email", {jsonBody({{"requires_profile_setup", false}})});
        f.server.script("POST", "/auth/magic-link/request",
                        {jsonBody({{"session", "s1"}}), jsonBody({{"session", "s2"}})});
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        reachCodeStep(view, QStringLiteral("ada@lab.org"));
        QTest::keyClicks(child<QLineEdit>(&view, "codeField"), "12");
        QTest::mouseClick(child<QPushButton>(&view, "useDifferentEmailButton"), Qt::LeftButton);
        QCOMPARE(view.step(), Step::enteringEmail);
        QCOMPARE(view.email(), QStringLiteral("ada@lab.org"));
        QCOMPARE(view.code(), QString());
        QCOMPARE(view.session(), std::nullopt);
        QCOMPARE(child<QLineEdit>(&view, "emailField")->text(), QStringLiteral("ada@lab.org"));
        QTest::mouseClick(child<QPushButton>(&view, "nextButton"), Qt::LeftButton);
        // The session was empty after going back, so waiting for s2 proves that the second request
        // was answered. The step is compared without a wait and must therefore have changed by the
        // time the session has.
        QTRY_COMPARE_WITH_TIMEOUT(view.session(), std::optional<QString>(QStringLiteral("s2")), 20000);
        QCOMPARE(view.step(), Step::enteringCode);
        QCOMPARE(f.server.count("POST", "/auth/magic-link/request"), 2);
    }

    // Holds the first answer back by 800 ms so that the waiting look can be examined. The checks
    // straight after the click do not poll: the view has to lock its controls within the click
    // itself, or a second press could start another request.
    void whileInFlightTheControlsWait()
    {
        SignInFixture f;
        f.server.script("POST", "/auth/check-email",
                        {jsonBody({{"requires_profile_setup", false}}).after(std::chrono::milliseconds(800))});
        f.server.script("POST", "/auth/magic-link/request", {jsonBody({{"session", "s1"}})});
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A widget has the keyboard focus just while its window is active, which the last check
        // needs.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        child<QLineEdit>(&view, "emailField")->insert(QStringLiteral("ada@lab.org"));
        auto *next = child<QPushButton>(&view, "nextButton");
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(view.inFlight());
        QVERIFY(!next->isEnabled());
        QVERIFY(next->text().isEmpty());
        auto *spinner = child<ui::ActivitySpinner>(&view, "nextSpinner");
        QVERIFY(spinner->isVisible());
        QVERIFY(spinner->isAnimating());
        QVERIFY(!child<QLineEdit>(&view, "emailField")->isEnabled());
        // The card cross-fades to the code step; Continue keeps its label.
        QTRY_COMPARE_WITH_TIMEOUT(view.step(), Step::enteringCode, 20000);
        // Checked at once, since the fade has to be under way as the step changes; its end is then
        // awaited before the spinner is looked at.
        QVERIFY(view.isFading());
        QTRY_VERIFY(!view.isFading());
        QVERIFY(!spinner->isVisible());
        QCOMPARE(child<QPushButton>(&view, "continueButton")->text(), QStringLiteral("Continue"));
        QTRY_VERIFY(child<QLineEdit>(&view, "codeField")->hasFocus());
    }

    // Deletes the view while its verify call is under way. The request still reaches the server,
    // which answers after 500 ms, but the reply must neither sign the state in nor call into the
    // deleted view.
    void verifyAfterTheScreenIsGoneTouchesNothing()
    {
        SignInFixture f;
        scriptCodeRequest(f.server);
        f.server.script("POST", "/auth/magic-link/verify",
                        {jsonBody(verifyReply()).after(std::chrono::milliseconds(500))});
        auto view = std::make_unique<LoginView>(f.state.get());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        reachCodeStep(*view, QStringLiteral("ada@lab.org"));
        QTest::keyClicks(child<QLineEdit>(view.get(), "codeField"), "123456");
        QTest::mouseClick(child<QPushButton>(view.get(), "continueButton"), Qt::LeftButton);
        view.reset();
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("POST", "/auth/magic-link/verify"), 1, 20000);
        // The count rises when the request arrives, so 800 ms from there outlasts the 500 ms
        // delay, and a stray callback would run within this wait.
        QTest::qWait(800); // the reply has arrived and was dropped
        QVERIFY(!f.state->authPhase().isAuthenticated());
    }

    // The code keeps numeric characters beyond 0 to 9 and is cut after six code points. The first
    // row drops brackets, hyphen, letter, blank and point and is left with 123456; the seven
    // Arabic-Indic digits lose the last one. The one-half sign is kept although it is no decimal
    // digit.
    void sanitizer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("punctuation around digits") << "(12)-3a4 5.6" << "123456";
        QTest::newRow("eight pasted digits") << "12345678" << "123456";
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662\u0663x\u0664\u0665\u0666\u0667")
                                             << QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666");
        // U+1D7CF, a bold digit one beyond the BMP, counts once.
        QTest::newRow("beyond the BMP") << QStringLiteral("\U0001D7CF23456789")
                                        << QStringLiteral("\U0001D7CF23456");
        QTest::newRow("letters only") << "abc" << "";
        QTest::newRow("other numerics") << QStringLiteral("\u00bd1") << QStringLiteral("\u00bd1");
    }
    void sanitizer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(LoginView::sanitizeCode(typed), kept);
        QCOMPARE(LoginView::sanitizeCode(kept), kept);
        // Code points and not QChars are counted: the bold digit takes two QChars, so that row has
        // seven QChars and still six code points.
        QVERIFY(LoginView::codePointCount(kept) <= LoginView::codeLength);
    }

    // Spaces, tabs, no-break spaces and em spaces are trimmed and letters become lower case. Line
    // feeds are not among the trimmed characters, so that row comes back as it went in.
    void normalizeEmail_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks and capitals") << " Ada@Lab.ORG " << "ada@lab.org";
        QTest::newRow("no-break and tab") << QStringLiteral("\t\u00a0a@b.c\u2003") << "a@b.c";
        QTest::newRow("line breaks stay") << "\na@b.c\n" << "\na@b.c\n";
        QTest::newRow("blank") << " \t " << "";
    }
    void normalizeEmail()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(LoginView::normalizeEmail(typed), sent);
    }

    // The step is set by hand, because check-email leads to userNotFound instead, as tested above.
    // The test then walks the form from a rejected blank name to the code request, and finally
    // back to the address step.
    void profileSetupStepIsWired()
    {
        SignInFixture f;
        f.server.script("POST", "/auth/magic-link/request", {jsonBody({{"session", "s9"}})});
        LoginView view(f.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setEmail(QStringLiteral("New@Lab.org"));
        view.setStep(Step::profileSetup);
        signin::ProfileSetupView *setup = view.profileSetupView();
        QTRY_VERIFY(setup->isVisible());
        QVERIFY(!setup->eulaContent().isEmpty());
        // An error text would also be non-empty, so this second check rules out that the terms
        // failed to load.
        QVERIFY(setup->eulaContent() != signin::ProfileSetupView::termsFailedText);

        auto *next = child<QPushButton>(setup, "setupNextButton");
        auto *first = child<QLineEdit>(setup, "firstNameField");
        QTest::keyClicks(first, "  ");
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(child<QLabel>(setup, "firstNameError")->isVisible());
        first->clear();
        QTest::keyClicks(first, "Ada");
        QVERIFY(!child<QLabel>(setup, "firstNameError")->isVisible());
        QTest::keyClicks(child<QLineEdit>(setup, "lastNameField"), "Lovelace");
        QTest::keyClicks(child<QLineEdit>(setup, "affiliationField"), "Lab");
        // The three text fields are filled, yet Next waits for the agreement.
        QVERIFY(!next->isEnabled());
        child<QCheckBox>(setup, "agreeBox")->setChecked(true);
        QVERIFY(next->isEnabled());
        QCOMPARE(view.newUserFirstName(), QStringLiteral("Ada"));
        QVERIFY(view.newUserAgreedEULA());

        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.step(), Step::enteringCode, 20000);
        QCOMPARE(view.session(), std::optional<QString>(QStringLiteral("s9")));
        QCOMPARE(bodyOf(f.server.requests("POST", "/auth/magic-link/request")[0]).value("email").toString(),
                 QStringLiteral("new@lab.org"));
        // The new-user route asks for the code directly, with the address normalised as on the
        // other route.
        QCOMPARE(f.server.count("POST", "/auth/check-email"), 0);
        QVERIFY(!view.isNewUserPath());

        // Back drops the drafts and keeps the address.
        view.setStep(Step::profileSetup);
        QTest::mouseClick(child<QPushButton>(setup, "backButton"), Qt::LeftButton);
        QCOMPARE(view.step(), Step::enteringEmail);
        QCOMPARE(view.newUserFirstName(), QString());
        QVERIFY(!view.newUserAgreedEULA());
        QCOMPARE(view.email(), QStringLiteral("New@Lab.org"));
        QCOMPARE(first->text(), QString());
    }

    // Saves pictures of the three steps in light and dark, and checks a few pixels on the way. The
    // scripted 403 puts the error text into the first picture.
    void screenshots()
    {
        SignInFixture f;
        f.server.script("POST", "/auth/check-email", {jsonBody({{"detail", "no"}}, 403)});
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            LoginView view(f.state.get());
            view.resize(640, 520);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            child<QLineEdit>(&view, "emailField")->insert(QStringLiteral("ada@lab.org"));
            QTest::mouseClick(child<QPushButton>(&view, "nextButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(view.error().has_value(), 20000);
            const QImage shot = view.grab().toImage();
            // The navy band across the top, the window colour beneath.
            const QColor band = shot.pixelColor(5, 5);
            QCOMPARE(band, ui::Color::brandNavy.resolved(dark).toRgb());
            QVERIFY(shot.pixelColor(5, 60) != band);
            // The least width may come from the window's size hint, be set on the window or sit on
            // the backdrop; 500 in one of the three is enough.
            QVERIFY(view.minimumSizeHint().width() >= 500 || view.minimumSize().width() >= 500 ||
                    view.findChild<signin::SignInBackdrop *>()->minimumWidth() >= 500);
            shot.save(QStringLiteral("/tmp/signin-login-%1.png").arg(dark ? "dark" : "light"));
            view.setStep(Step::enteringCode);
            // A grab during the cross-fade would mix two steps in one picture.
            QTRY_VERIFY(!view.isFading());
            view.grab().save(QStringLiteral("/tmp/signin-code-%1.png").arg(dark ? "dark" : "light"));
            view.setStep(Step::profileSetup);
            QTRY_VERIFY(!view.isFading());
            view.resize(640, 960);
            view.grab().save(QStringLiteral("/tmp/signin-setup-%1.png").arg(dark ? "dark" : "light"));
        }
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(LoginViewTest)
#include "tst_LoginView.moc"
