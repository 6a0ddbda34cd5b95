// The database search bar's debounce against the real list model, and the
// share sheet against the demo back end.

#include "ScreenFixture.h"
#include "SheetFit.h"
#include "TestMain.h"

#include "samples/views/DatabaseSearchBar.h"
#include "samples/views/ShareSampleSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using backend::Reply;

namespace {

// The q items of the list requests, in order ("-" for none).
QStringList queries(const ScreenFixture &f)
{
    // Each list request since the log was last cleared adds one entry, with or without a query, so
    // the length of the result is also the number of requests.
    QStringList out;
    for (const auto &r : f.listRequests())
        out << r.queryValue("q").value_or("-");
    return out;
}

// Searches every sample of the back end, whoever owns it. An unknown name gives an empty string.
QString idOf(const ScreenFixture &f, const QString &name)
{
    for (const auto &s : f.samples.all())
        if (s.name == name)
            return s.id;
    return {};
}

} // namespace

// The bar passes its text to the list model after a pause in typing, and the model then sends the
// request. The tests clear the server's log before the step of interest, so that only the requests
// it causes are counted.
class SearchBarTest : public QObject {
    Q_OBJECT
private slots:
    void quickKeystrokesSendOneRequest()
    {
        ScreenFixture f(5);
        DatabaseSearchBar bar(f.list());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        f.server.clearLog();
        QTest::keyClicks(bar.lineEdit(), "k56");
        QCOMPARE(f.list()->searchQuery(), QString()); // not before the pause
        // One entry for three keystrokes: "k" and "k5" are never sent, as each key starts the
        // pause again.
        QTRY_COMPARE_WITH_TIMEOUT(queries(f), QStringList{"k56"}, 5000);
        QCOMPARE(f.list()->searchQuery(), QStringLiteral("k56"));
        // Leaves time for a late second request before the count is taken again.
        QTest::qWait(400);
        QCOMPARE(queries(f).size(), 1);
    }

    // Two spaces are a query of their own, neither trimmed nor taken as empty, both in the model
    // and in the request.
    void spacesAreKept()
    {
        ScreenFixture f(5);
        DatabaseSearchBar bar(f.list());
        bar.show();
        f.server.clearLog();
        QTest::keyClicks(bar.lineEdit(), "  ");
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->searchQuery(), QStringLiteral("  "), 5000);
        QTRY_COMPARE(queries(f), QStringList{"  "});
    }

    void clearReloadsAtOnceAndOnceMore()
    {
        ScreenFixture f(5);
        DatabaseSearchBar bar(f.list());
        bar.show();
        QTest::keyClicks(bar.lineEdit(), "hl");
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->searchQuery(), QStringLiteral("hl"), 5000);
        // The load for "hl" has to be over before the log is cleared, or its request could be
        // counted with those of the clear button.
        QTRY_VERIFY(!f.list()->isLoading());
        f.server.clearLog();
        QVERIFY(bar.clearButton()->isVisible());
        QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
        QCOMPARE(f.list()->searchQuery(), QString()); // at once
        QVERIFY(!bar.clearButton()->isVisible());
        // Clearing sends two requests: one from the click itself and one when the pause after the
        // text change runs out. An empty query leaves q out, hence "-" for both.
        QTRY_COMPARE(queries(f).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(queries(f).size(), 2, 5000); // the pause's own update
        QCOMPARE(queries(f), (QStringList{"-", "-"}));
    }

    void storedQueryShownAndSentAgain()
    {
        ScreenFixture f(5);
        f.list()->setSearchQuery("K562");
        // Setting the query may send a request of its own; dropping it leaves the one the new bar
        // causes.
        f.server.clearLog();
        DatabaseSearchBar bar(f.list());
        bar.show();
        QCOMPARE(bar.text(), QStringLiteral("K562"));
        QTRY_COMPARE_WITH_TIMEOUT(queries(f), QStringList{"K562"}, 5000);
    }

    // The pending text must not be lost with the bar. The list model belongs to the fixture and
    // outlives it, so the query can still be applied after the bar is gone.
    void leavingWithinThePauseStillApplies()
    {
        ScreenFixture f(5);
        auto bar = std::make_unique<DatabaseSearchBar>(f.list());
        bar->show();
        f.server.clearLog();
        QTest::keyClicks(bar->lineEdit(), "ben");
        bar.reset(); // the screen goes away at once
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->searchQuery(), QStringLiteral("ben"), 5000);
        QTRY_COMPARE(queries(f), QStringList{"ben"});
    }
};

class ShareSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Measured against noon UTC on 2026-01-01. 14:00 at +01:00 is 13:00 UTC, so "in 1 hr.";
    // 11:54:30.250 lies about five and a half minutes back, so "5 min. ago". A text without a
    // time, seconds or a zone is shown unchanged.
    void grantTimeText_data()
    {
        QTest::addColumn<QString>("granted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << "2026-01-01T11:54:30.250Z" << "5 min. ago";
        QTest::newRow("offset") << "2026-01-01T14:00:00+01:00" << "in 1 hr.";
        QTest::newRow("no fraction") << "2026-01-01T10:00:00Z" << "2 hr. ago";
        QTest::newRow("bare date") << "2026-01-01" << "2026-01-01";
        QTest::newRow("no zone") << "2026-01-01T10:00:00" << "2026-01-01T10:00:00";
        QTest::newRow("no seconds") << "2026-01-01T10:00Z" << "2026-01-01T10:00Z";
        QTest::newRow("other") << "yesterday" << "yesterday";
    }
    void grantTimeText()
    {
        QFETCH(QString, granted);
        QFETCH(QString, shown);
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(ShareSampleSheet::grantTimeText(granted, now), shown);
    }

    // For an unknown user the address in the reply wins over the one that was sent. Codes are
    // matched exactly, case included; another code, or a body that is not JSON, falls back to the
    // status number.
    void addErrorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such user, body e-mail")
            << 404 << R"({"error":"no_such_user","email":"x@y.org"})" << "No account for x@y.org";
        QTest::newRow("no such user, sent address") << 404 << R"({"error":"no_such_user"})" << "No account for Sent@Lab.org";
        QTest::newRow("self") << 400 << R"({"error":"cannot_share_with_self"})" << "Can't share with yourself";
        QTest::newRow("invalid") << 422 << R"({"error":"invalid_email"})"
                                 << "That doesn't look like a valid email address";
        QTest::newRow("case differs") << 422 << R"({"error":"Invalid_Email"})" << "Failed to share (server error 422).";
        QTest::newRow("unknown code") << 409 << R"({"error":"exists"})" << "Failed to share (server error 409).";
        QTest::newRow("not json") << 500 << "<html>oops</html>" << "Failed to share (server error 500).";
    }
    void addErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, text);
        // The text functions take the error as an exception pointer, so each case is built without
        // throwing anything.
        const auto error = std::make_exception_ptr(CloudClient::HTTPError(status, body));
        QCOMPARE(ShareSampleSheet::addErrorText(error, "Sent@Lab.org"), text);
        // These last checks do not depend on the data row. The load and revoke texts have wordings
        // of their own for the same kind of HTTP error.
        QCOMPARE(ShareSampleSheet::addErrorText(std::make_exception_ptr(CloudClient::Unauthorized()), "a"),
                 QStringLiteral("Session expired. Please log in again."));
        QCOMPARE(ShareSampleSheet::loadErrorText(std::make_exception_ptr(CloudClient::HTTPError(403, {}))),
                 QStringLiteral("You don't own this sample."));
        QCOMPARE(ShareSampleSheet::revokeErrorText(std::make_exception_ptr(CloudClient::HTTPError(500, {}))),
                 QStringLiteral("Failed to revoke (server error 500)."));
    }

    // In a window of 1280 x 800 and in one of the main window's least size,
    // its list loaded.
    void shareSheetFitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("least, 1100x500") << QSize(1100, 500);
    }
    void shareSheetFitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        ScreenFixture f(5);
        const QString id = idOf(f, "HL60-panel");
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new ShareSampleSheet({QUuid::fromString(id), "HL60-panel"}, f.client, &window);
        // The sheet is created with new; with this attribute the reject() at the end deletes it as
        // well as closing it.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The sheet is measured only in its loaded state, which for this sample is an empty list
        // of shares.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->listState(), QStringLiteral("empty"), 10000);
        // An empty string means that the sheet fits; otherwise the failure message shows what the
        // helper returned. It is retried, as the layout may need a few turns of the event loop to
        // settle.
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        sheet->reject();
    }

    void addTrimsKeepsCaseAndSendsOnce()
    {
        ScreenFixture f(5);
        const QString id = idOf(f, "HL60-panel");
        // The account has to exist for the share to succeed, and its mixed case shows whether the
        // address is changed on its way.
        f.auth.addUser("Carla@Kestrine.io", "carla");
        ShareSampleSheet sheet({QUuid::fromString(id), "HL60-panel"}, f.client);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.listState(), QStringLiteral("empty"), 10000);

        QTest::keyClicks(sheet.emailField(), "   ");
        QVERIFY(!sheet.addButton()->isEnabled());
        // Return on blank input must send nothing. That is proved further down, where the log
        // holds a single POST for the whole test.
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        sheet.emailField()->setText(" \tCarla@Kestrine.io \n");
        QVERIFY(sheet.addButton()->isEnabled());
        const QString path = "/samples/" + id + "/share";
        // Keeps the first submission running while the second Return arrives, which must then be
        // ignored.
        f.faults->delay(path, {}, std::chrono::milliseconds(300));
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QVERIFY(!sheet.addButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isSubmitting(), 10000);
        const auto posts = f.server.requests("POST", path);
        QCOMPARE(posts.size(), size_t(1));
        // Compared byte for byte: the space around the address is gone and its capitals are kept.
        QCOMPARE(posts[0].body, QByteArray(R"({"email":"Carla@Kestrine.io"})"));
        QCOMPARE(sheet.emailField()->text(), QString());
        // Checked without a further wait: by the time submitting ends, the new share is already in
        // the list.
        QCOMPARE(sheet.listState(), QStringLiteral("list"));
        QCOMPARE(sheet.shares().size(), 1);
        QVERIFY(!sheet.submitError());
    }

    void refusalShowsUnderTheInput()
    {
        ScreenFixture f(5);
        const QString id = idOf(f, "HL60-panel");
        ShareSampleSheet sheet({QUuid::fromString(id), "HL60-panel"}, f.client);
        sheet.show();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.listState(), QStringLiteral("empty"), 10000);
        sheet.emailField()->setText("Nobody@Lab.org");
        sheet.submit();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.submitError().has_value(), 10000);
        QCOMPARE(*sheet.submitError(), QStringLiteral("No account for Nobody@Lab.org"));
        // The input stays after a refusal, so it can be corrected; only a successful add empties
        // it.
        QCOMPARE(sheet.emailField()->text(), QStringLiteral("Nobody@Lab.org"));
        QCOMPARE(sheet.findChild<QLabel *>("submitError")->textFormat(), Qt::PlainText);
    }

    void loadRefusedAndRevoke()
    {
        ScreenFixture f(5);
        const QString id = idOf(f, "K562-HiC");
        // Not the owner's: 403.
        f.faults->fail("/samples/" + id + "/shares", [](const backend::Request &) { return true; },
                       Reply::json(R"({"detail":"no"})", 403));
        {
            ShareSampleSheet refused({QUuid::fromString(id), "K562-HiC"}, f.client);
            refused.show();
            QTRY_COMPARE_WITH_TIMEOUT(refused.listState(), QStringLiteral("error"), 10000);
            QCOMPARE(*refused.loadError(), QStringLiteral("You don't own this sample."));
            // A list that cannot be loaded does not block adding a share.
            QVERIFY(refused.emailField()->isEnabled());
        }
        f.faults->clear();

        ShareSampleSheet sheet({QUuid::fromString(id), "K562-HiC"}, f.client);
        sheet.show();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.listState(), QStringLiteral("list"), 10000);
        QCOMPARE(sheet.shares().size(), 2);
        // Taken by position, so this relies on the order in which the demo data's two shares are
        // listed.
        const QUuid ana = sheet.shares()[0].userId;
        const QUuid ben = sheet.shares()[1].userId;
        const QString anaPath = "/samples/" + id + "/share/" + ana.toString(QUuid::WithoutBraces);
        // A failed revoke keeps the row and enables its button again.
        f.faults->fail(anaPath, {}, Reply::json("{}", 500).after(std::chrono::milliseconds(200)));
        sheet.revokeButton(ana)->click();
        QVERIFY(!sheet.revokeButton(ana)->isEnabled());
        QVERIFY(sheet.revokeButton(ben)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sheet.submitError().has_value(), 10000);
        QCOMPARE(*sheet.submitError(), QStringLiteral("Failed to revoke (server error 500)."));
        QCOMPARE(sheet.shares().size(), 2);
        QVERIFY(sheet.revokeButton(ana)->isEnabled());
        f.faults->clear();
        // The second revoke starts without waiting for the first, so both run side by side and the
        // list has to end up empty whichever finishes first.
        sheet.revokeButton(ana)->click();
        sheet.revokeButton(ben)->click();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.listState(), QStringLiteral("empty"), 10000);
        QCOMPARE(*sheet.submitError(), QStringLiteral("Failed to revoke (server error 500).")); // kept
    }

    void addOutlivesTheSheet()
    {
        ScreenFixture f(5);
        const QString id = idOf(f, "HL60-panel");
        auto sheet = std::make_unique<ShareSampleSheet>(ShareTarget{QUuid::fromString(id), "HL60-panel"}, f.client);
        sheet->show();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->listState(), QStringLiteral("empty"), 10000);
        // Keeps the request pending while the sheet is destroyed.
        f.faults->delay("/samples/" + id + "/share", {}, std::chrono::milliseconds(200));
        sheet->emailField()->setText("ana@kestrine.io");
        sheet->submit();
        sheet.reset();
        // With the sheet gone, the back end's own data is the place to see that the share was
        // made.
        QTRY_VERIFY_WITH_TIMEOUT(f.samples.isSharedWith(id, f.auth.userByEmail("ana@kestrine.io")->id), 10000);
    }
};

KESTRINE_TEST(SearchBarTest)
KESTRINE_TEST(ShareSheetTest)
#include "tst_SearchAndShare.moc"
