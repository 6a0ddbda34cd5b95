// The location field against a scripted genes/search: debounced searches,
// the eight-row list, keys, clicks and focus.

#include "TestMain.h"
#include "TileService.h"

#include "window/AutocompleteLocationField.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds a reply with n genes named KRAS0, KRAS1 and so on, so the number at the end of a name
// tells which row was taken. Start and end also shift by one per row.
QByteArray matches(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{"name", QStringLiteral("KRAS%1").arg(i)},
                                {"chrom", "chr12"},
                                {"start", 25205246 + i},
                                {"end", 25250936 + i},
                                {"strand", "-"}});
    return QJsonDocument(QJsonObject{{"matches", list}}).toJson(QJsonDocument::Compact);
}

// A window with the location field, a second field to move the focus to, and the service that
// answers its searches. The service is declared before the window, so it outlives the widgets that
// send requests to it. The counter records how often the field has submitted.
struct Host {
    TileService service;
    QWidget window;
    AutocompleteLocationField *field;
    QLineEdit *other;
    int submits = 0;

    Host()
    {
        auto *layout = new QVBoxLayout(&window);
        // Both fields are made without a parent; adding them to the layout hands them to the
        // window, which deletes them.
        field = new AutocompleteLocationField(QStringLiteral("chr1, or HUGO symbol"), Qt::AlignLeft);
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(400, 120);
        QObject::connect(field, &AutocompleteLocationField::submitted, [this] { ++submits; });
        window.show();
        // Focus goes to a widget of the active window, and these tests depend on focus, so the
        // window is activated as well as shown.
        window.activateWindow();
    }
    int searches() const { return int(service.server.requests("GET", "/genes/search").size()); }
    void focusField()
    {
        // Focus can arrive later than the call, so it is waited for. A failed wait marks the test
        // as failed but returns from this helper alone.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
    }
};

} // namespace

// Each test builds its own Host, scripts the replies, waits for the window and types into the
// focused field. Typing starts the delay, the delay ends in a request, and the answer fills the
// list, from which a key or a click takes a row. The replies are scripted before the typing, as an
// answer may be asked for soon after.
class AutocompleteLocationFieldTest : public QObject {
    Q_OBJECT

private slots:
    // The US English locale gives the grouping commas that boldPrefix() expects in its location
    // text.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void debouncedSearch()
    {
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(3))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KRAS");
        QTRY_VERIFY(h.field->isListShown());
        // Four keys typed in quick succession end in a single request, and that request carries
        // the full text as its prefix.
        QCOMPARE(h.searches(), 1);
        const auto r = h.service.server.requests("GET", "/genes/search").front();
        QCOMPARE(r.queryValue("prefix"), std::optional<QString>("KRAS"));
        QCOMPARE(r.queryValue("limit"), std::optional<QString>("8"));
        QCOMPARE(h.field->shownCount(), 3);
        // The field keeps the focus while the list shows.
        QVERIFY(h.field->hasFocus());
        QVERIFY(!h.field->list()->isActiveWindow());
    }

    void noSearch_data()
    {
        QTest::addColumn<QString>("typed");
        // The rows show when typing is no gene search: a single character, a single character once
        // the spaces around it are dropped, and text that reads as coordinates.
        QTest::newRow("one character") << "K";
        QTest::newRow("one character and spaces") << " K ";
        QTest::newRow("coordinates") << "chr1:100";
    }
    void noSearch()
    {
        QFETCH(QString, typed);
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(3))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, typed);
        // No delay may even have started. The wait that follows outlasts the delay by 200 ms, so a
        // request sent regardless would be in the server's log; the scripted reply would then also
        // bring up a list.
        QVERIFY(!h.field->isSearchPending());
        QTest::qWait(AutocompleteLocationField::debounceMs + 200);
        QCOMPARE(h.searches(), 0);
        QVERIFY(!h.field->isListShown());
    }

    // An owner's rewrite while the field is not focused starts nothing.
    void unfocusedChangeStartsNothing()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.other->setFocus();
        h.field->setText(QStringLiteral("KRAS"));
        QVERIFY(!h.field->isSearchPending());
    }

    void eightRowsAndArrows()
    {
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(10))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        QTRY_VERIFY(h.field->isListShown());
        QCOMPARE(h.field->shownCount(), 8);
        // Ten matches come back but eight rows are shown, each rowHeight high, with 10 pixels on
        // top for the list's own edges.
        QCOMPARE(h.field->list()->height(), 8 * LocationSuggestionList::rowHeight + 10);
        // With nothing highlighted, Up goes to the last row, 7. Down from there wraps to 0, and Up
        // from 0 wraps back to 7.
        QTest::keyClick(h.field, Qt::Key_Up);
        QCOMPARE(h.field->highlightedIndex(), std::optional<int>(7));
        QTest::keyClick(h.field, Qt::Key_Down);
        QCOMPARE(h.field->highlightedIndex(), std::optional<int>(0));
        QTest::keyClick(h.field, Qt::Key_Up);
        QCOMPARE(h.field->highlightedIndex(), std::optional<int>(7));
        // The arrows did not move the cursor of the text.
        QCOMPARE(h.field->cursorPosition(), 2);

        QImage shot = h.field->list()->grab().toImage();
        shot.save(QDir::temp().filePath("h3-suggestions.png"));

        // Return takes the highlighted row.
        QTest::keyClick(h.field, Qt::Key_Return);
        QCOMPARE(h.field->text(), QStringLiteral("KRAS7"));
        QCOMPARE(h.submits, 1);
        QVERIFY(!h.field->isListShown());
    }

    void returnWithoutHighlightSubmitsTyped_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }
    void returnWithoutHighlightSubmitsTyped()
    {
        QFETCH(int, key);
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(3))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        QTRY_VERIFY(h.field->isListShown());
        QTest::keyClick(h.field, Qt::Key(key));
        QCOMPARE(h.field->text(), QStringLiteral("KR"));
        QCOMPARE(h.submits, 1);
        // With a highlight, the same key takes the gene.
        QTest::keyClick(h.field, Qt::Key_Down);
        // The first submit left the suggestions in place, so Down finds row 0 to highlight and the
        // second press replaces the typed text with its name.
        QTest::keyClick(h.field, Qt::Key(key));
        QCOMPARE(h.field->text(), QStringLiteral("KRAS0"));
        QCOMPARE(h.submits, 2);
    }

    void escapeKeepsTextAndFocus()
    {
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(3))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        QTRY_VERIFY(h.field->isListShown());
        QTest::keyClick(h.field, Qt::Key_Escape);
        QVERIFY(!h.field->isListShown());
        QCOMPARE(h.field->text(), QStringLiteral("KR"));
        QVERIFY(h.field->hasFocus());
        // Without a list every key reaches the field.
        QTest::keyClick(h.field, Qt::Key_Left);
        // The cursor goes from 2 to 1: with the list gone, the key is no longer held back from the
        // text.
        QCOMPARE(h.field->cursorPosition(), 1);
    }

    void focusLossCancelsSearch()
    {
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(3))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        // Makes sure there is a search to cancel; otherwise the zero requests at the end would
        // prove nothing.
        QVERIFY(h.field->isSearchPending());
        h.other->setFocus();
        QTRY_VERIFY(!h.field->hasFocus());
        QVERIFY(!h.field->isSearchPending());
        QTest::qWait(AutocompleteLocationField::debounceMs + 200);
        QCOMPARE(h.searches(), 0);
    }

    void failedSearchEmptiesList()
    {
        Host h;
        // The replies are used in turn: the first search succeeds and fills the list, the second
        // fails with a 500.
        h.service.server.script("GET", "/genes/search",
                                {backend::Reply::json(matches(3)), backend::Reply::text("boom", 500)});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        QTRY_VERIFY(h.field->isListShown());
        QTest::keyClicks(h.field, "A");
        // Waits for the second request before looking at the list. The old matches must not stay
        // behind under a text they were not found for.
        QTRY_COMPARE(h.searches(), 2);
        QTRY_VERIFY(!h.field->isListShown());
        QVERIFY(h.field->suggestions().empty());
    }

    void clickTakesRowAndKeepsFocus()
    {
        Host h;
        h.service.server.script("GET", "/genes/search", {backend::Reply::json(matches(4))});
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.focusField();
        QTest::keyClicks(h.field, "KR");
        QTRY_VERIFY(h.field->isListShown());
        LocationSuggestionList *list = h.field->list();
        // Hover highlights; moving away keeps it.
        QTest::mouseMove(list, list->rowRect(2).center());
        QTRY_COMPARE(h.field->highlightedIndex(), std::optional<int>(2));
        QTest::mouseMove(list, QPoint(list->width() / 2, list->height() + 20));
        QCOMPARE(h.field->highlightedIndex(), std::optional<int>(2));
        // The click is on row 1 while row 2 is still highlighted: the row under the click counts,
        // not the highlight.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
        QCOMPARE(h.field->text(), QStringLiteral("KRAS1"));
        QCOMPARE(h.submits, 1);
        QVERIFY(h.field->hasFocus());
    }

    void boldPrefix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<QString>("regular");
        QTest::addColumn<bool>("semibold");
        // The typed text is trimmed and compared without regard to case, and the bold part is cut
        // from the name itself: " kr " becomes two letters, so KRAS splits into KR and AS. Typed
        // text longer than the name matches nothing, and the whole name is semibold.
        QTest::newRow("prefix") << "KRAS" << " kr " << "KR" << "AS" << false;
        QTest::newRow("shorter name") << "KR" << "KRAS" << "" << "KR" << true;
        QTest::newRow("markup stays text") << "<b>X</b>" << "<b" << "<b" << ">X</b>" << false;
    }
    void boldPrefix()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, bold);
        QFETCH(QString, regular);
        QFETCH(bool, semibold);
        const auto parts = AutocompleteLocationField::nameParts(name, typed);
        QCOMPARE(parts.bold, bold);
        QCOMPARE(parts.regular, regular);
        QCOMPARE(parts.allSemibold, semibold);
        QCOMPARE(AutocompleteLocationField::locationText({"KRAS", "chr12", 25205246, 25250936, "-"}),
                 QStringLiteral("chr12:25,205,246-25,250,936"));
    }
};

KESTRINE_TEST(AutocompleteLocationFieldTest)
#include "tst_AutocompleteLocationField.moc"
