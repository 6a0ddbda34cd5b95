/*
 * Opens the terms sheet over a window and follows it from loading the text to the accepted
 * callback. SheetFixture holds the server side, the sheet and a counter for the callback; tests
 * use either the demo curation routes, whose terms are long enough to scroll, or scripted replies
 * for short texts and failures. The usual path is load, scroll to the end, tick, accept. Closing
 * deletes the sheet, so a null sheet pointer means that it is closed, and the fixture's helpers
 * may be used only before that.
 */
#include "../../app/AppFixture.h"
#include "DemoCuration.h"
#include "SheetFit.h"
#include "TestMain.h"

#include "curation/views/CommunityAnnotationTermsModal.h"
#include "ui/Appearance.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using backend::Reply;
using Kind = CommunityAnnotationTermsModal::LoadState::Kind;

namespace {

const QString termsPath = QStringLiteral("/reference/community_annotation_terms");
const QString acceptPath = QStringLiteral("/reference/community_annotation_terms/accept");

QByteArray termsJson(const QString &version, const QString &body)
{
    // With version and body both as texts the reply can be decoded; loadFailures sends one that
    // cannot.
    return compactJson({{"version", version}, {"body", body}});
}

// The sheet over a window, against devcloud's curation routes (or scripted
// replies on the same server).
struct SheetFixture : AppFixture {
    backend::DemoAuth auth;
    // The order of these members matters: samples is built on auth and curation on samples, so
    // each must exist before the next.
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    QWidget window;
    // Becomes null when the sheet deletes itself on closing; the tests wait on that instead of
    // keeping a pointer that could dangle.
    QPointer<CommunityAnnotationTermsModal> sheet;
    // Counts the callback, so that a second call would show as well as a missing one.
    int accepted = 0;

    // With demo set to false no routes are installed and the test scripts each reply itself. The
    // user and the tokens are made in both cases, so requests start from a signed-in client.
    explicit SheetFixture(bool demo = true)
    {
        const backend::DemoUser user = auth.addUser("ada@lab.org", "ada");
        if (demo) {
            backend::installAuthRoutes(server, auth);
            backend::installCurationRoutes(server, curation);
        }
        const auto [access, refresh] = auth.signIn(user.email);
        client.setTokens(access, refresh, 3600);
        window.resize(700, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Opens without blocking, so the test can go on working with the sheet. The callback captures
    // the fixture, not the sheet, and may therefore run after the sheet is gone.
    void open()
    {
        sheet = new CommunityAnnotationTermsModal([this] { ++accepted; }, client, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
    }
    // Needs a living sheet, as it looks through the current pointer.
    template <class T> T *child(const char *name) const { return sheet->findChild<T *>(name); }
    QCheckBox *affirm() const { return child<QCheckBox>("termsAffirm"); }
    QPushButton *acceptButton() const { return child<QPushButton>("termsAcceptButton"); }
    QScrollBar *scrollBar() const { return child<QScrollArea>("termsScroll")->verticalScrollBar(); }
    // Only for a text that overflows: with a short one the scroll range stays 0 and the second
    // wait fails. Tests with short terms wait for the box to be enabled instead.
    void readToEnd()
    {
        QTRY_COMPARE(sheet->loadState().kind, Kind::loaded);
        QTRY_VERIFY(scrollBar()->maximum() > 0);
        scrollBar()->setValue(scrollBar()->maximum());
        QTRY_VERIFY(affirm()->isEnabled());
    }
};

} // namespace

// The terms sheet: reading to the end, ticking and accepting.
class CommunityAnnotationTermsModalTest : public QObject {
    Q_OBJECT
private slots:
    // The text is split at two adjacent line feeds, each part is stripped of spaces and tabs, and
    // empty parts are dropped. Single line feeds stay inside a paragraph.
    void paragraphs_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one") << "Just one\nwith a line break" << QStringList{"Just one\nwith a line break"};
        QTest::newRow("two, trimmed of spaces and tabs") << " \tFirst  \n\n\t Second\t"
                                                         << QStringList{"First", "Second"};
        // The split takes the first two line feeds; the third stays at the start of the second
        // part, since only spaces and tabs are trimmed.
        QTest::newRow("three line feeds") << "A\n\n\nB" << QStringList{"A", "\nB"};
        // A carriage return stands between the line feeds, so there are never two in a row and the
        // text remains one paragraph.
        QTest::newRow("carriage return kept") << "A\r\n\r\nB" << QStringList{"A\r\n\r\nB"};
        QTest::newRow("empty") << "" << QStringList{};
        // Splits into " \t", two spaces and "\t", each of which trims to nothing.
        QTest::newRow("only blanks") << " \t\n\n  \n\n\t" << QStringList{};
    }
    void paragraphs()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        QCOMPARE(CommunityAnnotationTermsModal::paragraphs(body), expected);
    }

    // In a window of 1280 x 800 and in one of the main window's least size,
    // the terms loaded.
    void fitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("least, 1100x500") << QSize(1100, 500);
    }
    void fitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        SheetFixture f;
        // Sized before the sheet opens, so that the sheet is laid out for this window from the
        // start.
        f.window.resize(windowSize);
        f.open();
        // The sheet's size can depend on the text, so the fit is judged only once it has loaded.
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::loaded);
        QTRY_COMPARE(testsupport::sheetMisfit(f.sheet, &f.window), QString());
    }

    // A short text unlocks the box at once, without the hint.
    void shortTextUnlocksAtOnce()
    {
        SheetFixture f(false);
        f.server.script("GET", termsPath, {Reply::json(termsJson("v1", "Short terms.\n\nTwo paragraphs."))});
        f.open();
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::loaded);
        // Nothing to scroll counts as read to the end, but only after the layout has shown that
        // the text fits; hence the wait.
        QTRY_VERIFY(f.affirm()->isEnabled());
        QVERIFY(!f.child<QLabel>("termsScrollHint")->isVisible());
        // The labels share one object name, one for each paragraph.
        QCOMPARE(f.sheet->findChildren<QLabel *>("termsParagraph").size(), 2);
        QVERIFY(!f.acceptButton()->isEnabled());
        // Ticked and then unticked again: the accept button must follow the box both ways, not
        // just unlock once.
        f.affirm()->click();
        QVERIFY(f.acceptButton()->isEnabled());
        f.affirm()->click();
        QVERIFY(!f.acceptButton()->isEnabled());
    }

    // A long text only after scrolling, and it stays unlocked scrolled back.
    void longTextAfterScrolling()
    {
        SheetFixture f;
        f.open();
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::loaded);
        // A range above 0 proves that the text overflows; without that the locked box below would
        // mean nothing.
        QTRY_VERIFY(f.scrollBar()->maximum() > 0);
        QVERIFY(f.child<QScrollArea>("termsScroll")->height() <= CommunityAnnotationTermsModal::contentMaxHeight);
        QVERIFY(!f.affirm()->isEnabled());
        QVERIFY(f.child<QLabel>("termsScrollHint")->isVisible());
        // A third of the way, with a range of 300 at 100, is not the end.
        f.scrollBar()->setValue(f.scrollBar()->maximum() / 3);
        QVERIFY(!f.sheet->scrolledToEnd());
        f.scrollBar()->setValue(f.scrollBar()->maximum());
        QTRY_VERIFY(f.affirm()->isEnabled());
        // Reaching the end is remembered: scrolling back neither locks the box nor brings the hint
        // back.
        f.scrollBar()->setValue(0);
        QVERIFY(f.affirm()->isEnabled());
        QVERIFY(!f.child<QLabel>("termsScrollHint")->isVisible());
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QTRY_COMPARE(ui::isDarkPalette(f.sheet->palette()), dark);
            const QImage shot = f.sheet->grab().toImage();
            QVERIFY(!shot.isNull());
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                shot.save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + (dark ? "/terms-dark.png" : "/terms.png"));
        }
        // Set back to light, as the appearance is shared with the tests that follow.
        ui::applyAppearance(false);
    }

    // 204: the sheet closes and onAccepted runs once, for the version shown.
    void acceptCloses()
    {
        SheetFixture f;
        f.open();
        f.readToEnd();
        f.affirm()->click();
        QTest::mouseClick(f.acceptButton(), Qt::LeftButton);
        // Waiting for the null pointer covers both the reply and the sheet's deletion.
        QTRY_VERIFY(!f.sheet);
        QCOMPARE(f.accepted, 1);
        const auto sent = f.server.requests("POST", acceptPath);
        QCOMPARE(int(sent.size()), 1);
        // The request must name the version the user read, which here is still the server's
        // current one.
        QCOMPARE(QJsonDocument::fromJson(sent[0].body).object().value("version").toString(),
                 f.curation.termsVersion());
    }

    // 409 after the version changed with the sheet open: the message, the
    // new text, unticked and locked again.
    void conflictReloads()
    {
        SheetFixture f;
        f.open();
        f.readToEnd();
        f.affirm()->click();
        const QString before = f.sheet->loadState().version;
        // Changed on the server only: the sheet still holds the old version and sends that, which
        // is what brings the 409.
        f.curation.setTermsVersion(before + "-new");
        QTest::mouseClick(f.acceptButton(), Qt::LeftButton);
        // Checked right after the click, before the reply can have been handled.
        QVERIFY(f.sheet->isSubmitting());
        QVERIFY(!f.child<QPushButton>("termsCancelButton")->isEnabled());
        // Submitting lasts until the reload is over as well, so the new version can be checked
        // straight after it.
        QTRY_VERIFY(!f.sheet->isSubmitting());
        QCOMPARE(f.sheet->submitError(), std::optional<QString>("Terms were updated. Please review the new copy."));
        QCOMPARE(f.sheet->loadState().version, before + "-new");
        // The tick belonged to the old text, so the new one has to be scrolled and ticked again.
        QVERIFY(!f.affirm()->isChecked() && !f.affirm()->isEnabled());
        QVERIFY(!f.acceptButton()->isEnabled());
        QVERIFY(f.sheet->isVisible());
        QCOMPARE(f.accepted, 0);
        // One load on opening and one reload after the conflict.
        QCOMPARE(f.server.count("GET", termsPath), 2);
    }

    // 409 and a failing reload: "Could not load terms" with the 409 message.
    void conflictThenFailingReload()
    {
        SheetFixture f(false);
        // The replies are used in order: the first load succeeds, the reload after the conflict
        // gets the 500.
        f.server.script("GET", termsPath, {Reply::json(termsJson("v1", "Short.")), Reply::json("{}", 500)});
        f.server.script("POST", acceptPath, {Reply::json("{\"detail\":\"changed\"}", 409)});
        f.open();
        QTRY_VERIFY(f.affirm()->isEnabled());
        f.affirm()->click();
        QTest::mouseClick(f.acceptButton(), Qt::LeftButton);
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::failed);
        QTRY_VERIFY(!f.sheet->isSubmitting());
        // Two messages stand side by side: this one tells why the text is missing, the submit
        // error why it was reloaded.
        QCOMPARE(f.sheet->loadState().message, QStringLiteral("Network error — try again."));
        QCOMPARE(f.sheet->submitError(), std::optional<QString>("Terms were updated. Please review the new copy."));
        QVERIFY(!f.acceptButton()->isEnabled());
        QVERIFY(f.child<QWidget>("termsFailed")->isVisible());
        // Retry brings the text back, unticked.
        f.server.script("GET", termsPath, {Reply::json(termsJson("v2", "Short again."))});
        // Retry loads again in the same sheet, and v2 proves that the new reply is shown rather
        // than the old text.
        QTest::mouseClick(f.child<QPushButton>("termsRetryButton"), Qt::LeftButton);
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::loaded);
        QCOMPARE(f.sheet->loadState().version, QStringLiteral("v2"));
        QVERIFY(!f.affirm()->isChecked());
    }

    void acceptFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 twice") << 401 << "Session expired. Sign in and try again.";
        QTest::newRow("500") << 500 << "Could not save acceptance. Try again.";
        // Only 204 counts as accepted; another success status is treated like a failed save.
        QTest::newRow("200 is not 204") << 200 << "Could not save acceptance. Try again.";
    }
    void acceptFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        SheetFixture f(false);
        f.server.script("GET", termsPath, {Reply::json(termsJson("v1", "Short."))});
        f.server.script("POST", acceptPath, {Reply::json("{}", status)});
        // The refresh is refused too, so a 401 cannot be cured by new tokens and ends in the
        // session message.
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        f.open();
        QTRY_VERIFY(f.affirm()->isEnabled());
        f.affirm()->click();
        QTest::mouseClick(f.acceptButton(), Qt::LeftButton);
        QTRY_COMPARE(f.sheet->submitError(), std::optional<QString>(message));
        QVERIFY(!f.sheet->isSubmitting());
        // After a failure the tick stays and the button is enabled again, so the user can try once
        // more without rereading; a conflict, in contrast, resets both.
        QVERIFY(f.affirm()->isChecked() && f.acceptButton()->isEnabled());
        QCOMPARE(f.child<QLabel>("termsSubmitError")->text(), message);
        QCOMPARE(f.accepted, 0);
    }

    void loadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("expired") << 401 << "Session expired. Sign in and try again.";
        QTest::newRow("server error") << 500 << "Network error — try again.";
        // The status is 200, but the version is a number and the body is missing, so decoding
        // fails and is reported like a network error.
        QTest::newRow("undecodable") << 200 << "Network error — try again.";
    }
    void loadFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        SheetFixture f(false);
        f.server.script("GET", termsPath, {Reply::json("{\"version\": 3}", status)});
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        f.open();
        QTRY_COMPARE(f.sheet->loadState().kind, Kind::failed);
        QCOMPARE(f.child<QLabel>("termsFailedMessage")->text(), message);
        QVERIFY(!f.affirm()->isEnabled() && !f.acceptButton()->isEnabled());
    }

    // Cancel and the close button send nothing and call nothing.
    void cancelSendsNothing()
    {
        // A new fixture for each button, because closing deletes the sheet.
        for (const char *button : {"termsCancelButton", "termsCloseButton"}) {
            SheetFixture f;
            f.open();
            QTRY_COMPARE(f.sheet->loadState().kind, Kind::loaded);
            // Looked up as QAbstractButton, the common base, so the two buttons need not be of the
            // same class.
            QTest::mouseClick(f.child<QAbstractButton>(button), Qt::LeftButton);
            QTRY_VERIFY(!f.sheet);
            QCOMPARE(f.server.count("POST", acceptPath), 0);
            QCOMPARE(f.accepted, 0);
        }
    }

    // Closed while the acceptance is held: onAccepted still runs, once.
    void closedDuringAcceptance()
    {
        SheetFixture f(false);
        f.server.script("GET", termsPath, {Reply::json(termsJson("v1", "Short."))});
        // Held for 800 ms, long enough to close the sheet before the answer arrives.
        f.server.script("POST", acceptPath, {Reply::empty(204).after(std::chrono::milliseconds(800))});
        f.open();
        QTRY_VERIFY(f.affirm()->isEnabled());
        f.affirm()->click();
        QTest::mouseClick(f.acceptButton(), Qt::LeftButton);
        // Unlike Cancel, which is disabled while submitting, the close button still works.
        QVERIFY(f.child<QWidget>("termsCloseButton")->isEnabled());
        QTest::mouseClick(f.child<QAbstractButton>("termsCloseButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.sheet);
        // The sheet is already deleted, so the callback cannot depend on it. The server may have
        // saved the acceptance by then, and the caller still has to hear of it.
        QTRY_COMPARE_WITH_TIMEOUT(f.accepted, 1, 10000);
    }
};

KESTRINE_TEST(CommunityAnnotationTermsModalTest)
#include "tst_CommunityAnnotationTermsModal.moc"
