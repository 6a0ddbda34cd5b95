/*
 * Drives the submission sheet as a user would, with key presses, pastes and clicks, and checks
 * what it shows, what the scripted server received and what the sheet reports back. SheetFixture
 * holds the window, app state and sheet. A test normally scripts replies on the fixture first,
 * then calls open(), fills the two fields and clicks Submit. Replies arrive through the event
 * loop, so outcomes that depend on them are polled with the QTRY macros. The matching and
 * detail-message tests need no fixture, because they call static functions of the sheet directly.
 */
#include "../../app/AppFixture.h"
#include "SheetFit.h"
#include "TestMain.h"

#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"
#include "ui/Appearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using backend::Reply;
using Sheet = SubmitCommunityAnnotationModal;

namespace {

// "Lymphoma" stands third on purpose for the matching rows: only ranking prefix matches first can
// bring it ahead of "Diffuse large B-cell lymphoma", which precedes it here. Changing entries also
// changes the match counts expected in statusAndList().
const QStringList vocabulary{"Acute myeloid leukemia", "Diffuse large B-cell lymphoma", "Lymphoma",
                             "Follicular lymphoma", "Chronic myeloid leukemia"};

// Used both in the request path and in the reply body, so the two spell an id the same way.
QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

// Members are destroyed in reverse order, so window goes before state, and the server and client
// of the base class go last. Keep window below state: a sheet still open at the end of a test was
// given both state and client.
struct SheetFixture : AppFixture {
    QUuid sample = QUuid::createUuid();
    std::unique_ptr<AppState> state = makeState();
    QWidget window;
    // Turns null when the sheet is deleted, which is how the tests see that it has closed.
    QPointer<Sheet> sheet;
    int submitted = 0;
    Sheet::Submitted last; // what the latest report carried

    SheetFixture()
    {
        signIn();
        // Scripted here because open() waits for the vocabulary to load. A test that wants another
        // answer scripts the same path again before it creates its sheet, as vocabularyFailure()
        // does.
        server.script("GET", "/reference/tumor_types",
                      {Reply::json(compactJson({{"tumor_types", QJsonArray::fromStringList(vocabulary)}}))});
        window.resize(700, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Depends on the random sample id of this fixture, so replies must be scripted with the path
    // of the same instance that opens the sheet.
    QString submitPath() const { return "/samples/" + idText(sample) + "/annotations/community"; }
    // Returns only once the vocabulary has loaded, so the tests can type and expect matches at
    // once. Tests in which loading fails have to build the sheet themselves. The function must
    // stay void, since the check macros leave it with a plain return.
    void open()
    {
        // The callback captures the fixture, so the fixture has to outlive any submission still
        // running, even one whose sheet is already closed.
        sheet = new Sheet(sample, "svs:0", "chr22:23,290,001 (+) → chr9:130,714,000 (-)", "Translocation",
                          [this](const Sheet::Submitted &s) {
                              ++submitted;
                              last = s;
                          },
                          state.get(), client, &window);
        // Without this, closing would only hide the sheet, and the waits for a null pointer would
        // time out.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE(sheet->tumorTypesLoad(), Sheet::TumorTypesLoad::loaded);
    }
    // Name and type must both match an object inside the sheet, otherwise findChild gives null.
    // Renaming an object in the sheet therefore means changing the name here too.
    template <class T> T *child(const char *name) const { return sheet->findChild<T *>(name); }
    QLineEdit *label() const { return child<QLineEdit>("shortLabelField"); }
    QLineEdit *query() const { return child<QLineEdit>("tumorTypeField"); }
    QPushButton *submitButton() const { return child<QPushButton>("submitButton"); }
    // Sends real key events, so the text passes through the field's own input handling. It adds to
    // what the field already holds; clear the field first to replace its text.
    void type(QLineEdit *field, const QString &text) const
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Body of the POST with index i, counted from 0 in order of arrival. Call it only after that
    // request has reached the server, since the index is not checked. Comparing parsed objects
    // makes the order of keys irrelevant.
    QJsonObject sentBody(int i = 0) const
    {
        return QJsonDocument::fromJson(server.requests("POST", submitPath())[size_t(i)].body).object();
    }
    // Body of a successful reply. The default argument is evaluated at each call, so every call
    // without an id gets a new one. "now" is no real timestamp, so the success tests also require
    // that the sheet accepts such a text.
    static QByteArray created(const QUuid &id = QUuid::createUuid())
    {
        return compactJson({{"id", idText(id)}, {"submitted_at", "now"}});
    }
};

} // namespace

// The community annotation submission sheet.
class SubmitCommunityAnnotationModalTest : public QObject {
    Q_OBJECT
private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("query");
        // QtTest compares the type of each streamed value with that of its column, which is why
        // the rows spell out std::optional<QString> even for an empty value.
        QTest::addColumn<std::optional<QString>>("exact");
        QTest::addColumn<QStringList>("suggestions");
        // A query of blanks counts as no query: it must give no suggestions, not the whole
        // vocabulary.
        QTest::newRow("empty") << "  " << std::optional<QString>() << QStringList{};
        QTest::newRow("prefix first") << "lymp" << std::optional<QString>()
                                      << QStringList{"Lymphoma", "Diffuse large B-cell lymphoma", "Follicular lymphoma"};
        // An exact match ignores case and outer spaces and returns the vocabulary's own spelling.
        // It does not shorten the list of suggestions.
        QTest::newRow("exact in capitals, trailing space")
            << "LYMPHOMA " << std::optional<QString>("Lymphoma") << QStringList{"Lymphoma", "Diffuse large B-cell lymphoma", "Follicular lymphoma"};
        QTest::newRow("line breaks trimmed") << "\nleukemia\n" << std::optional<QString>()
                                             << QStringList{"Acute myeloid leukemia", "Chronic myeloid leukemia"};
        QTest::newRow("nothing") << "sarcoma" << std::optional<QString>() << QStringList{};
    }
    // In a window of 1280 x 800 and in one of the main window's least size.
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
        // Resized before the sheet opens, so that the sheet has to fit this size from the start
        // and not the 700 x 760 set by the fixture.
        f.window.resize(windowSize);
        f.open();
        QTRY_COMPARE(testsupport::sheetMisfit(f.sheet, &f.window), QString());
    }

    void matching()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, exact);
        QFETCH(QStringList, suggestions);
        // The prepared vocabulary is built once and serves both lookups.
        const Sheet::Vocabulary v = Sheet::Vocabulary::of(vocabulary);
        QCOMPARE(Sheet::exactMatch(v, query), exact);
        QCOMPARE(Sheet::suggestions(v, query), suggestions);
    }

    // Lower-casing ignores the locale: a Turkish default keeps "I" an "i".
    void turkishLocale()
    {
        // A default-constructed QLocale is a copy of the current default, kept here to be put
        // back.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Built under the Turkish default as well, so both the entries and the query are
        // lower-cased under it. By Turkish rules the "I" in "FOLLICULAR" would become a dotless
        // "ı" and the entry would not be found.
        const Sheet::Vocabulary v = Sheet::Vocabulary::of(vocabulary);
        const std::optional<QString> exact = Sheet::exactMatch(v, "FOLLICULAR LYMPHOMA");
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the Turkish default in place for the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(exact, std::optional<QString>("Follicular lymphoma"));
    }

    void detailMessage_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("detail") << std::optional<QString>("{\"detail\":\"Too long\"}") << std::optional<QString>("Too long");
        // An empty detail is still a detail and differs from none at all. The row "400, empty
        // detail" in errors_data() shows the effect: the error text is empty instead of the
        // generic message.
        QTest::newRow("empty detail") << std::optional<QString>("{\"detail\":\"\"}") << std::optional<QString>("");
        QTest::newRow("not a string") << std::optional<QString>("{\"detail\":[1]}") << std::optional<QString>();
        // A body that is not JSON yields no message, so raw markup does not end up in the sheet.
        QTest::newRow("html") << std::optional<QString>("<html>oops</html>") << std::optional<QString>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    }
    void detailMessage()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(Sheet::detailMessage(body), message);
    }

    void cut_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        const QString ascii = QString(250, u'a');
        QTest::newRow("250 ASCII characters") << ascii << ascii.left(200);
        // Four UTF-16 units, as both code points need a surrogate pair. The 201 copies below make
        // 804 units, of which 800 must stay. A limit counted in units would keep only 50 of these
        // characters, or split one.
        const QString thumb = QStringLiteral("👍🏽"); // a skin-tone modifier: one character
        QString thumbs;
        for (int i = 0; i < 201; ++i)
            thumbs += thumb;
        QTest::newRow("emoji with a modifier") << thumbs << thumbs.left(200 * thumb.size());
        QTest::newRow("short") << "BCR-ABL1" << "BCR-ABL1";
    }
    // Both fields keep the first 200 characters of a paste; the counter
    // counts characters.
    void cut()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        SheetFixture f;
        f.open();
        for (QLineEdit *field : {f.label(), f.query()}) {
            field->setFocus();
            QApplication::clipboard()->setText(pasted);
            field->paste();
            QCOMPARE(field->text(), kept);
        }
        // Only the "short" row is kept whole, and "BCR-ABL1" has 8 characters; the other rows are
        // cut to 200. A new row that is not cut and has another length needs a change here.
        QCOMPARE(f.child<QLabel>("shortLabelCounter")->text(),
                 QStringLiteral("%1 / 200").arg(std::min<qsizetype>(200, kept == pasted ? 8 : 200)));
    }

    void statusAndList()
    {
        SheetFixture f;
        f.open();
        QCOMPARE(f.sheet->statusText(), QStringLiteral("Search the shared vocabulary, or type your own if nothing fits."));
        f.type(f.query(), "lymp");
        QCOMPARE(f.sheet->statusText(), QStringLiteral("3 matches — click one to select."));
        // The same view is used through the whole test while its rows change. Its item rectangles
        // are in viewport coordinates, so the click further down goes to the viewport and not to
        // the list itself.
        auto *list = f.child<QListView>("tumorTypeSuggestions");
        QVERIFY(list->isVisible());
        QVERIFY(list->height() <= Sheet::suggestionsMaxHeight);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Lymphoma"));
        // Cleared first because type() appends. "follicular" then leaves a single row, so the
        // click on row 0 can only pick that entry.
        f.query()->clear();
        f.type(f.query(), "follicular");
        QCOMPARE(f.sheet->statusText(), QStringLiteral("1 match — click one to select."));
        // A click sets the entry exactly; the list goes.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(f.query()->text(), QStringLiteral("Follicular lymphoma"));
        QVERIFY(!list->isVisible());
        QCOMPARE(f.sheet->statusText(), QStringLiteral("Will be stored as \"Follicular lymphoma\" (vocabulary entry)."));
        f.query()->clear();
        f.type(f.query(), "sarcoma");
        QCOMPARE(f.sheet->statusText(), QStringLiteral("No vocabulary match — will be stored as free text."));
    }

    // The tumor type travels under one of two keys. "lymp" has suggestions but equals no entry, so
    // it goes as tumor_type_other; "LYMPHOMA " equals one and goes as tumor_type in the
    // vocabulary's spelling. Labels are sent without outer spaces.
    void bodies_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("free text") << "  BCR-ABL1 fusion " << "lymp" << false
                                   << QJsonObject{{"variant_key", "svs:0"}, {"short_label", "BCR-ABL1 fusion"},
                                                  {"tumor_type_other", "lymp"}, {"share_consent", false}};
        QTest::newRow("vocabulary entry") << "Fusion" << "LYMPHOMA " << true
                                          << QJsonObject{{"variant_key", "svs:0"}, {"short_label", "Fusion"},
                                                         {"tumor_type", "Lymphoma"}, {"share_consent", true}};
    }
    // The body as the server received it, absent keys left out; success
    // closes the sheet and reports once, with the stored id and what was sent.
    void bodies()
    {
        QFETCH(QString, label);
        QFETCH(QString, query);
        QFETCH(bool, consent);
        QFETCH(QJsonObject, expected);
        SheetFixture f;
        const QUuid stored = QUuid::createUuid();
        f.server.script("POST", f.submitPath(), {Reply::json(SheetFixture::created(stored), 201)});
        f.open();
        // Submit needs both fields: it stays disabled with neither and with the label alone.
        // Consent is not required, as the "free text" row submits without it.
        QVERIFY(!f.submitButton()->isEnabled());
        f.type(f.label(), label);
        QVERIFY(!f.submitButton()->isEnabled());
        f.type(f.query(), query);
        if (consent)
            f.child<QCheckBox>("shareConsent")->click();
        QVERIFY(f.submitButton()->isEnabled());
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        // The sheet closes only after the reply has been handled, so this wait also covers the
        // request. The count right below is not polled: the report must have been made by the time
        // the sheet is gone.
        QTRY_VERIFY(!f.sheet);
        QCOMPARE(f.submitted, 1);
        QCOMPARE(f.sentBody(), expected);
        QCOMPARE(f.last.id, stored);
        QCOMPARE(f.last.shortLabel, expected.value("short_label").toString());
        // The report has one tumor type whichever key carried it, so the expected text comes from
        // the key that this row uses.
        const QJsonValue tumor = expected.contains("tumor_type") ? expected.value("tumor_type")
                                                                 : expected.value("tumor_type_other");
        QCOMPARE(f.last.tumorType, std::optional<QString>(tumor.toString()));
    }

    void spacesOnlyLabel()
    {
        SheetFixture f;
        f.open();
        f.type(f.label(), "   ");
        f.type(f.query(), "Lymphoma");
        // The label is judged without its outer spaces, whereas the counter counts them as typed,
        // hence 3.
        QVERIFY(!f.submitButton()->isEnabled());
        QCOMPARE(f.child<QLabel>("shortLabelCounter")->text(), QStringLiteral("3 / 200"));
    }

    void errors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A 404 has its own fixed text, which does not depend on the body.
        QTest::newRow("404") << 404 << QByteArray("{}")
                             << "You don't have edit permission on this sample. Only the sample owner or someone with "
                                "an explicit access grant can contribute community annotations. Ask the owner to grant "
                                "you access, then try again.";
        QTest::newRow("400, empty detail") << 400 << QByteArray("{\"detail\":\"\"}") << "";
        QTest::newRow("422 detail") << 422 << QByteArray("{\"detail\":\"tumor_type is not in the vocabulary.\"}")
                                    << "tumor_type is not in the vocabulary.";
        QTest::newRow("500 HTML") << 500 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << "Submit failed (HTTP 500).";
        // The body is a valid success reply, so the status alone makes this a failure: only 201
        // counts as stored.
        QTest::newRow("200 is not 201") << 200 << SheetFixture::created() << "Submit failed (HTTP 200).";
        // The id is a number and not a UUID text, so the reply cannot be read. The message names
        // no status, since 201 in itself means success.
        QTest::newRow("201 undecodable") << 201 << QByteArray("{\"id\":7}") << "Submit failed. Try again.";
        // The refresh scripted in errors() is refused as well, so the session cannot be renewed
        // and the user has to sign in again.
        QTest::newRow("401 twice") << 401 << QByteArray("{}") << "Session expired. Sign in and try again.";
    }
    // Every failure keeps the entries and the sheet.
    void errors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        SheetFixture f;
        f.server.script("POST", f.submitPath(), {Reply::json(body, status)});
        // Scripted for every row, but it matters only to the 401 one.
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        f.open();
        f.type(f.label(), "Fusion");
        f.type(f.query(), "lymp");
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        // Compared as an optional, so that an empty message, as in "400, empty detail", is told
        // apart from no error.
        QTRY_COMPARE(f.sheet->submitError(), std::optional<QString>(message));
        QVERIFY(!f.sheet->isSubmitting());
        QCOMPARE(f.label()->text(), QStringLiteral("Fusion"));
        QCOMPARE(f.query()->text(), QStringLiteral("lymp"));
        // Submit is enabled again, so the user can retry with the entries still in place.
        QVERIFY(f.sheet->isVisible() && f.submitButton()->isEnabled());
        QCOMPARE(f.submitted, 0);
    }

    // No server at all: the generic message.
    void stoppedServer()
    {
        SheetFixture f;
        // Takes the place of the fixture's client. It is declared after f and so is destroyed
        // before f, which is why the test deletes the sheet itself at the end.
        CloudClient nowhere(QUrl("http://127.0.0.1:9"));
        nowhere.setTokens("at", "rt", 3600);
        f.sheet = new Sheet(f.sample, "svs:0", "x", "y", [](const Sheet::Submitted &) {}, f.state.get(), nowhere, &f.window);
        f.sheet->setAttribute(Qt::WA_DeleteOnClose);
        f.sheet->open();
        // QTRY_COMPARE gives up after five seconds by default; a connection that fails may take
        // longer to report it.
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->tumorTypesLoad(), Sheet::TumorTypesLoad::failed, 20000);
        f.label()->setText("Fusion");
        f.query()->setText("lymp");
        // A vocabulary that failed to load does not block submitting: the two filled fields are
        // enough.
        QVERIFY(f.submitButton()->isEnabled());
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->submitError(), std::optional<QString>("Submit failed. Try again."), 20000);
        // The sheet was given the local client, which goes out of scope before the fixture's
        // window. Leaving the sheet to the window would let it outlive that client.
        delete f.sheet;
    }

    // 428: the terms sheet; once accepted the same entries go again.
    void termsThenSubmitted()
    {
        SheetFixture f;
        // The replies are used in order: the first POST gets 428, the one repeated after
        // acceptance gets 201.
        f.server.script("POST", f.submitPath(), {Reply::json("{}", 428), Reply::json(SheetFixture::created(), 201)});
        f.server.script("GET", "/reference/community_annotation_terms",
                        {Reply::json(compactJson({{"version", "v1"}, {"body", "Short terms."}}))});
        f.server.script("POST", "/reference/community_annotation_terms/accept", {Reply::empty(204)});
        f.open();
        f.type(f.label(), "Fusion");
        f.type(f.query(), "Lymphoma");
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        QPointer<CommunityAnnotationTermsModal> terms;
        // The terms sheet appears only after the 428 has arrived, so the pointer is fetched anew
        // at each poll. QPointer then shows below that it has gone together with the submission
        // sheet.
        QTRY_VERIFY((terms = f.sheet->termsSheet()) && terms->isVisible());
        // Having to accept the terms is a step on the way and must not show as a failure.
        QVERIFY(!f.sheet->submitError());
        auto *affirm = terms->findChild<QCheckBox *>("termsAffirm");
        // The box is not necessarily enabled when the sheet appears, and a click on a disabled box
        // would do nothing.
        QTRY_VERIFY(affirm->isEnabled());
        affirm->click();
        QTest::mouseClick(terms->findChild<QPushButton *>("termsAcceptButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.sheet);
        QVERIFY(!terms);
        QCOMPARE(f.submitted, 1);
        QCOMPARE(f.server.count("POST", f.submitPath()), 2);
        QCOMPARE(f.sentBody(1), f.sentBody(0));
    }

    // Closing the terms sheet leaves this one open without an error.
    void termsClosed()
    {
        SheetFixture f;
        // One reply is enough, because cancelling the terms must not send the entries again.
        f.server.script("POST", f.submitPath(), {Reply::json("{}", 428)});
        f.server.script("GET", "/reference/community_annotation_terms",
                        {Reply::json(compactJson({{"version", "v1"}, {"body", "Short terms."}}))});
        f.open();
        f.type(f.label(), "Fusion");
        f.type(f.query(), "Lymphoma");
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->termsSheet() && f.sheet->termsSheet()->isVisible());
        QTest::mouseClick(f.sheet->termsSheet()->findChild<QPushButton *>("termsCancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.sheet->termsSheet());
        QVERIFY(f.sheet->isVisible());
        QVERIFY(!f.sheet->submitError());
        QCOMPARE(f.submitted, 0);
    }

    // While a submission runs: Cancel and Submit disabled, fields editable;
    // closed meanwhile, a success still reports.
    void whileSubmitting()
    {
        SheetFixture f;
        // The delay of 800 ms leaves time to look at the sheet, and to close it, before the reply
        // arrives.
        f.server.script("POST", f.submitPath(),
                        {Reply::json(SheetFixture::created(), 201).after(std::chrono::milliseconds(800))});
        f.open();
        f.type(f.label(), "Fusion");
        f.type(f.query(), "Lymphoma");
        QTest::mouseClick(f.submitButton(), Qt::LeftButton);
        // Not polled: the click itself must start the submission, so a second click cannot send
        // the entries twice.
        QVERIFY(f.sheet->isSubmitting());
        QVERIFY(!f.submitButton()->isEnabled());
        QVERIFY(!f.child<QPushButton>("submitCancelButton")->isEnabled());
        QVERIFY(f.label()->isEnabled() && !f.label()->isReadOnly());
        QVERIFY(f.child<QWidget>("submitCloseButton")->isEnabled());
        QTest::mouseClick(f.child<QWidget>("submitCloseButton"), Qt::LeftButton);
        // The close button works during a submission although Cancel does not. The sheet is
        // deleted while the request goes on, so the report must not depend on the sheet still
        // existing.
        QTRY_VERIFY(!f.sheet);
        QTRY_COMPARE_WITH_TIMEOUT(f.submitted, 1, 10000);
    }

    void authorAndConsent()
    {
        SheetFixture f;
        f.open();
        // The fixture has signed in, but the author line follows the user profile in the app
        // state, which is not set yet.
        QCOMPARE(f.child<QLabel>("authorLine")->text(), QStringLiteral("— (not signed in)"));
        UserProfile p;
        p.userID = QUuid::createUuid();
        p.email = "ada@lab.org";
        p.username = "ada";
        p.firstName = "Ada";
        p.lastName = "Lovelace";
        // An empty affiliation must be left out together with its separator, so the line ends
        // after the e-mail address.
        p.affiliation = "";
        f.state->setUserProfile(p);
        // Not polled, so the line has to follow the profile at once. The name is taken from
        // displayName(), which keeps its format out of this test.
        QCOMPARE(f.child<QLabel>("authorLine")->text(), p.displayName() + " · ada@lab.org");
        p.affiliation = "Institut Curie";
        f.state->setUserProfile(p);
        QCOMPARE(f.child<QLabel>("authorLine")->text(), p.displayName() + " · ada@lab.org · Institut Curie");
        auto *note = f.child<QLabel>("consentNote");
        QVERIFY(note->text().startsWith("Other users will see only the label and coordinates."));
        f.child<QCheckBox>("shareConsent")->click();
        QVERIFY(note->text().startsWith("Other users viewing samples with structurally similar SVs"));

        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Polled because the new palette may reach the open sheet only after events have been
            // processed.
            QTRY_COMPARE(ui::isDarkPalette(f.sheet->palette()), dark);
            const QImage shot = f.sheet->grab().toImage();
            QVERIFY(!shot.isNull());
            // Pictures are written only when the variable names a folder; otherwise grabbing the
            // sheet is the whole check.
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                shot.save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + (dark ? "/submit-dark.png" : "/submit.png"));
        }
        // The appearance belongs to the whole application, so the dark one from the last pass
        // would carry over into later tests.
        ui::applyAppearance(false);
    }

    void vocabularyFailure()
    {
        SheetFixture f;
        // Replaces the fixture's reply for this path: loading fails first, and the retry gets the
        // list.
        f.server.script("GET", "/reference/tumor_types",
                        {Reply::json("{}", 500),
                         Reply::json(compactJson({{"tumor_types", QJsonArray::fromStringList(vocabulary)}}))});
        // Built by hand, because open() waits for a loaded vocabulary and would fail here.
        f.sheet = new Sheet(f.sample, "svs:0", "x", "y", [](const Sheet::Submitted &) {}, f.state.get(), f.client, &f.window);
        f.sheet->setAttribute(Qt::WA_DeleteOnClose);
        f.sheet->open();
        QTRY_COMPARE(f.sheet->tumorTypesLoad(), Sheet::TumorTypesLoad::failed);
        QVERIFY(f.child<QWidget>("vocabularyFailed")->isVisible());
        QTest::mouseClick(f.child<QPushButton>("vocabularyRetryButton"), Qt::LeftButton);
        QTRY_COMPARE(f.sheet->tumorTypesLoad(), Sheet::TumorTypesLoad::loaded);
        // Once the retry succeeds, the tumor type field must be there to use.
        QVERIFY(f.query()->isVisible());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp; it
// has to stay below the class.
KESTRINE_TEST(SubmitCommunityAnnotationModalTest)
#include "tst_SubmitCommunityAnnotationModal.moc"
