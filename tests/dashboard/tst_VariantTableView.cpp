/*
 * Tests the variant table from its sort function up to the widget on screen. The first tests call
 * the ordering and width functions directly with hand-made keys and columns. The later ones show a
 * VariantTableView, send real mouse and key events, and read back what is displayed, selected and
 * sorted. Two numberings run through them: a position counts the displayed rows, while a source
 * offset counts rows in the table as given. Two tests fill a VariantTableModel without a view, to
 * compare the cells, keys and search text of many rows.
 */
#include "TestMain.h"

#include "dashboard/VariantTableView.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using Order = std::vector<int>;

// Each text is stored together with a number parsed from it after commas are removed and blanks
// trimmed. "1,200" gives 1200, while "n/a" and "" give NaN, which marks an entry that can be
// compared only as text.
ColumnSortKeys textKeys(const QStringList &texts)
{
    ColumnSortKeys k;
    k.kind = ColumnSortKeys::Kind::text;
    k.texts.assign(texts.cbegin(), texts.cend());
    for (const QString &t : texts) {
        QString s = t;
        s.remove(u',');
        bool ok = false;
        const double n = s.trimmed().toDouble(&ok);
        k.numbers.push_back(ok && !s.isEmpty() ? n : std::nan(""));
    }
    return k;
}

// Value keys carry numbers alone and leave the texts empty. NaN stands for a row without a value.
ColumnSortKeys valueKeys(const std::vector<double> &values)
{
    ColumnSortKeys k;
    k.kind = ColumnSortKeys::Kind::value;
    k.numbers = values;
    return k;
}

// NaN is neither smaller than, larger than nor equal to any number, so a plain comparison can't
// place it; the cases below fix where it goes.
const double absent = std::nan("");

TableRow row(std::initializer_list<std::pair<const char *, AnyCodable>> cells)
{
    TableRow r;
    for (const auto &[k, v] : cells)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// The key is captured by value because the column's function is called long after this one has
// returned. With sortable false the sort key stays unset, and header clicks on that column do
// nothing.
VariantColumnDef textColumn(const QString &label, const QString &key, bool sortable = true)
{
    VariantColumnDef c;
    c.label = label;
    if (sortable)
        c.sortKey = key;
    c.value = [key](const TableRow &r) { return r.value(key).stringValue(); };
    c.minWidth = 60;
    c.maxWidth = 120;
    return c;
}

// Six rows: names, numbers with a text among them, and a note column.
VariantTable sample()
{
    VariantTable t;
    t.header = {"name", "n", "note"};
    t.data = {
        row({{"name", "alpha"}, {"n", "1,200"}, {"note", "xABy"}}),
        row({{"name", "beta"}, {"n", "950"}, {"note", "plain"}}),
        row({{"name", "gamma"}, {"n", "n/a"}, {"note", "with space"}}),
        row({{"name", "delta"}, {"n", "12"}, {"note", ""}}),
        row({{"name", "eps"}, {"n", "5"}, {"note", "ab"}}),
        row({{"name", "zeta"}, {"n", ""}, {"note", "z"}}),
    };
    return t;
}

// The fourth column has an empty text for every row and an icon for beta alone, so it offers both
// an icon cell and empty ones to click. Equal minimum and maximum widths hold it at 28 pixels.
QList<VariantColumnDef> sampleColumns()
{
    VariantColumnDef icon;
    icon.label = QString();
    icon.value = [](const TableRow &) { return QString(); };
    icon.minWidth = icon.maxWidth = 28;
    icon.icon = [](const TableRow &r) -> std::optional<QString> {
        if (r.value("name").stringValue() == u"beta")
            return QStringLiteral("bubble.left");
        return std::nullopt;
    };
    return {textColumn("Name", "name"), textColumn("N", "n"), textColumn("Note", "note", false), icon};
}

// Gives the middle of a section in the header viewport's coordinates, as mouse events need them.
// sectionViewportPosition() already takes sideways scrolling into account.
QPoint headerPoint(QHeaderView *h, int section)
{
    return QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
}

// The row is a displayed position, not a source offset: the index comes from the body's own model,
// after search and sort.
QPoint cellPoint(QTableView *body, int position, int column)
{
    return body->visualRect(body->model()->index(position, column)).center();
}

QStringList shownNames(const VariantTableView &v)
{
    QStringList out;
    for (int p = 0; p < int(v.displayedSourceOffsets().size()); ++p)
        out << v.cellText(p, 0);
    return out;
}

} // namespace

// Tests that click or measure first wait until the window is exposed, because layout and
// visibility are settled only then. ui::applyAppearance() acts on the whole application, so tests
// that switch it end on the light appearance.
class VariantTableViewTest : public QObject {
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<ColumnSortKeys>("keys");
        QTest::addColumn<bool>("ascending");
        // An expected order lists source indices in display order: {1, 0} puts the second input
        // first.
        QTest::addColumn<Order>("expected");
        QTest::newRow("1,200 against 950 as numbers") << textKeys({"1,200", "950"}) << true << Order{1, 0};
        QTest::newRow("12 against n/a as texts") << textKeys({"n/a", "12"}) << true << Order{1, 0};
        QTest::newRow("12 against n/a descending") << textKeys({"12", "n/a"}) << false << Order{1, 0};
        QTest::newRow("empty before 5 ascending") << textKeys({"5", ""}) << true << Order{1, 0};
        QTest::newRow("empty after 5 descending") << textKeys({"", "5"}) << false << Order{1, 0};
        QTest::newRow("B before a, 10 before 9 as texts")
            << textKeys({"a", "B", "x9", "x10"}) << true << Order{1, 0, 3, 2};
        // Ties keep table order when descending too, so descending isn't ascending read backwards.
        // Ascending would give 1, 3, 0, 2, whose reverse 2, 0, 3, 1 differs from the 0, 2, 1, 3
        // expected here.
        QTest::newRow("text ties in table order")
            << textKeys({"b", "a", "b", "a"}) << false << Order{0, 2, 1, 3};
        QTest::newRow("absent values last ascending")
            << valueKeys({absent, 3, 1, absent}) << true << Order{2, 1, 0, 3};
        // Absent values change ends with the direction but keep table order among themselves,
        // hence 0 before 3.
        QTest::newRow("absent values first descending")
            << valueKeys({absent, 3, 1, absent}) << false << Order{0, 3, 1, 2};
        QTest::newRow("NaN counts as absent") << valueKeys({std::nan(""), 2}) << true << Order{1, 0};
        QTest::newRow("value ties in table order, both ways")
            << valueKeys({2, 1, 2, 1}) << false << Order{0, 2, 1, 3};
        // The numbers form one run by value, 9 then 10, and the texts another. Merging compares
        // the heads as text: "1a" comes before "9", so it goes first, and 10 must wait behind 9
        // although "10" is the smaller text.
        QTest::newRow("mixed column: numbers and texts merged by text")
            << textKeys({"9", "10", "1a"}) << true << Order{2, 0, 1};
        // Both inputs are normalized here, before the keys are made, and so become the same single
        // character. The sort then sees a tie and keeps table order.
        QTest::newRow("NFC: a composed and a decomposed e-acute tie")
            << textKeys({QString::fromUtf8("\xc3\xa9").normalized(QString::NormalizationForm_C),
                         QString::fromUtf8("e\xcc\x81").normalized(QString::NormalizationForm_C)})
            << true << Order{0, 1};
    }

    void order()
    {
        QFETCH(ColumnSortKeys, keys);
        QFETCH(bool, ascending);
        QFETCH(Order, expected);
        QCOMPARE(sortedOrder(keys, ascending), expected);
    }

    // A column whose texts and numbers contradict each other ("9" < "10" as
    // numbers, "10" < "1a" < "9" as texts) still sorts to one permutation,
    // the same on every run and from every starting order.
    void mixedColumnIsATotalOrder()
    {
        QStringList texts;
        // The three kinds of text alternate: whole numbers, numbers with a trailing "a", and
        // multiples of 1.5. The small remainders repeat them often, so the order has many ties to
        // settle as well.
        for (int i = 0; i < 300; ++i)
            texts << (i % 3 == 0 ? QString::number(i % 17) : i % 3 == 1 ? QStringLiteral("%1a").arg(i % 11)
                                                                         : QString::number(i % 7 * 1.5));
        texts << "nan" << "NaN" << "" << " 4" << "1e3" << "inf";
        const ColumnSortKeys keys = textKeys(texts);
        for (bool ascending : {true, false}) {
            const Order first = sortedOrder(keys, ascending);
            // Sorting the returned indices must give 0, 1, 2 and so on, which shows that each row
            // appears exactly once.
            Order sorted = first;
            std::sort(sorted.begin(), sorted.end());
            Order all(texts.size());
            std::iota(all.begin(), all.end(), 0);
            QCOMPARE(sorted, all);
            for (int run = 0; run < 3; ++run)
                QCOMPARE(sortedOrder(keys, ascending), first);
        }
    }

    void codePointOrder()
    {
        // U+FF21 (fullwidth A) before U+1F600 (a surrogate pair), unlike UTF-16 order.
        QVERIFY(compareCodePoints(QString(QChar(0xFF21)), QString::fromUcs4(U"\U0001F600")) < 0);
        QVERIFY(compareCodePoints(u"B", u"a") < 0);
        // When one text is the beginning of the other, the shorter comes first.
        QVERIFY(compareCodePoints(u"ab", u"abc") < 0);
        QCOMPARE(compareCodePoints(u"x", u"x"), 0);
    }

    void columnWidths()
    {
        QList<VariantColumnDef> cols(3);
        cols[0].minWidth = 50;
        cols[0].maxWidth = 60;
        cols[1].minWidth = 100;
        cols[1].maxWidth = 100;
        cols[2].minWidth = 80; // unbounded
        // The minimums add up to 230. At 200 they are kept and the columns overflow. At 250 there
        // are 20 pixels to spare: the first column reaches its cap of 60 and the last gets the
        // other 10. At 500 the two capped columns stop at 60 and 100, and the unbounded one takes
        // the remaining 340.
        QCOMPARE(VariantTableView::columnWidths(cols, 200), QList<int>({50, 100, 80}));
        QCOMPARE(VariantTableView::columnWidths(cols, 250), QList<int>({60, 100, 90}));
        QCOMPARE(VariantTableView::columnWidths(cols, 500), QList<int>({60, 100, 340}));
    }

    // In a narrow table (a drawer open beside the dashboard) the headers keep
    // their whole labels, sort arrow included; the table scrolls sideways.
    void narrowTableKeepsWholeHeaders()
    {
        QList<VariantColumnDef> cols{textColumn("Type", "name"), textColumn("Score", "n"),
                                     textColumn("Support", "note")};
        // A minimum of 24 pixels is too small for any of these labels, so the widths checked below
        // have to come from the labels themselves.
        for (VariantColumnDef &c : cols)
            c.minWidth = 24;
        VariantTableView v(sample(), cols, {}, {}, QStringLiteral("Support"), true);
        v.resize(120, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *header = v.findChild<QHeaderView *>("variantTableHeader");
        // The label is measured in an 11 pixel, demi-bold fixed font. If the header's font
        // changes, this one has to follow, or the comparison says nothing about the drawn text.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        mono.setWeight(QFont::DemiBold);
        for (int i = 0; i < cols.size(); ++i) {
            const int label = QFontMetrics(mono).horizontalAdvance(cols[i].label);
            // The allowance of 23 pixels beyond the text applies to each column, not just the
            // sorted one, so a section needn't grow when the sort moves to it.
            QVERIFY2(header->sectionSize(i) >= label + 12 + 11,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(cols[i].label).arg(header->sectionSize(i)).arg(label + 23)));
        }
        // The allowances alone take 69 of the 120 pixels, which leaves 51 for sixteen letters, so
        // the columns can't fit and the body must scroll sideways. The check is retried because
        // the scroll range may settle only after more events.
        QTRY_VERIFY(v.findChild<QTableView *>("tableBody")->horizontalScrollBar()->maximum() > 0);
    }

    void defaultColumns()
    {
        VariantTable t;
        t.header = {"b", "a"};
        t.data = {row({{"a", "1"}, {"b", " "}}), row({{"a", "x"}})};
        // Without column definitions the table makes one column per header entry, in header order,
        // so "b" stays ahead of "a". The empty export callback is what keeps the export button
        // hidden.
        VariantTableView v(t, std::nullopt, {}, {}, std::nullopt, true);
        v.resize(500, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCOMPARE(v.model()->columns().size(), 2);
        QCOMPARE(v.model()->columns()[0].label, QStringLiteral("b"));
        QCOMPARE(v.model()->columns()[0].minWidth, 50.0);
        QVERIFY(std::isinf(v.model()->columns()[1].maxWidth));
        QCOMPARE(v.cellText(0, 0), QStringLiteral("-")); // a single space
        QCOMPARE(v.cellText(1, 0), QStringLiteral("-")); // missing
        QCOMPARE(v.cellText(1, 1), QStringLiteral("x"));
        QVERIFY(!v.hasExportButton());
        QVERIFY(!v.findChild<QToolButton *>("exportButton")->isVisible());
        auto *header = v.body()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
        QCOMPARE(v.sortLabel(), std::optional<QString>("a"));
        // "1" sorts before "x" as text, so the order matches the table's; the sort label is what
        // shows that the click took effect.
        QCOMPARE(v.displayedSourceOffsets(), QList<int>({0, 1}));
    }

    void search()
    {
        VariantTableView v(sample(), sampleColumns(), {}, {}, std::nullopt, true);
        v.resize(600, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // The clear button is shown only while there is search text, so it can be clicked only
        // after something has been typed.
        auto *clear = v.findChild<QToolButton *>("tableSearchClear");
        QVERIFY(!clear->isVisible());
        // The lower-case search finds "xABy", so case is ignored, and it looks at the note column
        // as well as the names.
        QTest::keyClicks(v.searchField(), "ab");
        QCOMPARE(shownNames(v), QStringList({"alpha", "eps"})); // xABy and ab
        QVERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(v.searchText(), QString());
        QCOMPARE(v.displayedSourceOffsets().size(), 6);
        QTest::keyClicks(v.searchField(), " "); // not trimmed
        QCOMPARE(shownNames(v), QStringList({"gamma"}));
        v.setSearchText("nothing like it");
        QCOMPARE(v.displayedSourceOffsets().size(), 0);
        v.setSearchText("1,2"); // the shown value, commas included
        QCOMPARE(shownNames(v), QStringList({"alpha"}));
    }

    void headerClicksCycle()
    {
        VariantTableView v(sample(), sampleColumns(), {}, {}, std::nullopt, true);
        v.resize(600, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *header = v.body()->horizontalHeader();
        // Selects a row first, so that the header click has a selection to clear.
        v.rowTap(2);
        QCOMPARE(v.selectedRowIndex(), std::optional<int>(2));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
        QCOMPARE(v.sortLabel(), std::optional<QString>("N"));
        QVERIFY(v.sortAscending());
        QCOMPARE(v.selectedRowIndex(), std::nullopt); // a header click clears the selection
        // Numbers first by value, texts by code points, merged by text:
        // "" < "1,200"(1200) ... the numeric run 5, 12, 950, 1,200 merged with "", "n/a".
        QCOMPARE(shownNames(v), QStringList({"zeta", "eps", "delta", "beta", "alpha", "gamma"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
        QVERIFY(!v.sortAscending());
        // No two cells in this column tie, so here descending is the exact reverse of ascending.
        QCOMPARE(shownNames(v), QStringList({"gamma", "alpha", "beta", "delta", "eps", "zeta"}));
        // The third click on a column ends its sort and brings back table order; a fourth would
        // start again with ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
        QCOMPARE(v.sortLabel(), std::nullopt);
        QCOMPARE(v.displayedSourceOffsets(), QList<int>({0, 1, 2, 3, 4, 5}));
        // A column without a sort key takes no clicks.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 2));
        QCOMPARE(v.sortLabel(), std::nullopt);
        // Sorts by N again first, so that the following click really moves from one sorted column
        // to another.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 0));
        QCOMPARE(v.sortLabel(), std::optional<QString>("Name")); // another column starts ascending
        QVERIFY(v.sortAscending());
    }

    void rowTapsReportTheSourceOffset()
    {
        // Both lists are declared before the view because its tap callback refers to them and must
        // not outlive them.
        QList<int> taps;
        QStringList names;
        VariantTableView v(
            sample(), sampleColumns(),
            [&](const TableRow &r, int offset) {
                taps << offset;
                names << r.value("name").stringValue();
            },
            {}, QStringLiteral("Name"), false);
        v.resize(600, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Five names contain an "a" and eps matches through its note "ab", so all six rows stay
        // and only the descending sort by name sets their positions.
        v.setSearchText("a"); // eps by its note
        QCOMPARE(shownNames(v), QStringList({"zeta", "gamma", "eps", "delta", "beta", "alpha"}));
        QTest::mouseClick(v.body()->viewport(), Qt::LeftButton, {}, cellPoint(v.body(), 3, 0));
        // Delta has position 3 and source offset 3, so this check can't tell the two apart. The
        // later tap on position 0 can: it reports zeta's offset, 5.
        QCOMPARE(taps, QList<int>({3}));
        QCOMPARE(names, QStringList({"delta"}));
        QCOMPARE(v.selectedRowIndex(), std::optional<int>(3));
        // The same row again: deselected, and the owner still hears of it.
        QTest::mouseClick(v.body()->viewport(), Qt::LeftButton, {}, cellPoint(v.body(), 3, 1));
        QCOMPARE(taps, QList<int>({3, 3}));
        QCOMPARE(v.selectedRowIndex(), std::nullopt);
        // A click on an empty icon cell is a row tap too.
        QTest::mouseClick(v.body()->viewport(), Qt::LeftButton, {}, cellPoint(v.body(), 0, 3));
        QCOMPARE(taps, QList<int>({3, 3, 5}));
        // The selection is a position: a new search keeps it where it is.
        v.setSearchText("e");
        QCOMPARE(v.selectedRowIndex(), std::optional<int>(0));
        // Hover follows the pointer and leaving the body clears it.
        QTest::mouseMove(v.body()->viewport(), cellPoint(v.body(), 1, 0));
        // The hover is retried because the move may arrive through the event loop. The leave event
        // further down is sent directly, so its effect can be checked at once.
        QTRY_COMPARE(v.hoveredRowIndex(), std::optional<int>(1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(v.body()->viewport(), &leave);
        QCOMPARE(v.hoveredRowIndex(), std::nullopt);
    }

    void iconClickOpensPopoverWithoutTap()
    {
        int taps = 0;
        VariantTableView v(sample(), sampleColumns(), [&](const TableRow &, int) { ++taps; }, {}, std::nullopt, true);
        v.resize(600, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // For an icon cell without text, cellText() returns the icon's name. The table is unsorted
        // here, so beta is at position 1.
        QCOMPARE(v.cellText(1, 3), QStringLiteral("bubble.left"));
        QTest::mouseClick(v.body()->viewport(), Qt::LeftButton, {}, cellPoint(v.body(), 1, 3));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("variantTablePopover"));
        QCOMPARE(taps, 0);
        QCOMPARE(v.selectedRowIndex(), std::nullopt);
        // An open popup would take the mouse input of later tests, so it is closed and the test
        // waits until it is gone.
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void exportButton()
    {
        int exports = 0;
        VariantTableView v(sample(), sampleColumns(), {}, [&] { ++exports; }, std::nullopt, true);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *button = v.findChild<QToolButton *>("exportButton");
        QVERIFY(button->isVisible());
        QCOMPARE(button->toolTip(), QStringLiteral("Export table"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(exports, 1);
        // The button's visibility follows the callback: setting an empty one hides the button at
        // once, and the same button object stays in place.
        v.setOnExport({});
        QVERIFY(!button->isVisible());
    }

    // The export symbol is tinted for the appearance shown, and the rows stop
    // at the table's rounded corners.
    void exportIconAndCorners()
    {
        VariantTableView v(sample(), sampleColumns(), {}, [] {}, std::nullopt, true);
        v.resize(600, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *button = v.findChild<QToolButton *>("exportButton");
        // Pixels on the smoothed edges of the symbol are partly transparent and carry their colour
        // less exactly, so the most opaque pixel is used for the comparison.
        const auto tint = [button] { // the colour of the most opaque pixel
            const QImage img = button->icon().pixmap(QSize(30, 30)).toImage();
            QColor most(Qt::transparent);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y).alpha() > most.alpha())
                        most = img.pixelColor(x, y);
            return most;
        };
        for (bool dark : {true, false}) {
            ui::applyAppearance(dark);
            QApplication::processEvents();
            const QColor got = tint();
            const QColor want = ui::Color::brandNavy.resolved(dark);
            // The alpha test makes sure something was drawn at all. Each colour channel may differ
            // by up to 11 to allow for rounding.
            QVERIFY2(got.alpha() > 128 && std::abs(got.red() - want.red()) < 12 && std::abs(got.green() - want.green()) < 12
                         && std::abs(got.blue() - want.blue()) < 12,
                     qPrintable(got.name(QColor::HexArgb)));
        }

        QTableView *body = v.body();
        // bottom() is the last row inside the rectangle, so the height is one more. Only when the
        // body reaches the table's lower edge do its corners meet the rounded ones.
        v.resize(600, body->geometry().bottom() + 1); // the body's bottom is the table's
        QApplication::processEvents();
        QCOMPARE(body->geometry().bottom(), v.rect().bottom());
        const QRegion mask = body->mask();
        // The mask is in the body's own coordinates. Both bottom corner pixels are cut off, while
        // the bottom row is already covered at x = 6. The top left corner stays square because the
        // header belongs there, not the table's edge.
        QVERIFY(!mask.contains(QPoint(0, body->height() - 1)));
        QVERIFY(!mask.contains(QPoint(body->width() - 1, body->height() - 1)));
        QVERIFY(mask.contains(QPoint(6, body->height() - 1)));
        QVERIFY(mask.contains(QPoint(0, 0)));
        QVERIFY(mask.contains(body->rect().center()));
    }

    void bodyScrollsUnderAFixedHeader()
    {
        VariantTable t;
        t.header = {"i"};
        for (int i = 0; i < 100; ++i)
            t.data << row({{"i", qint64(i)}});
        VariantTableView v(t, std::nullopt, {}, {}, std::nullopt, true);
        v.resize(400, 600);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QTableView *body = v.body();
        QHeaderView *header = body->horizontalHeader();
        QVERIFY(body->viewport()->height() <= VariantTableView::maxBodyHeight);
        // A hundred rows are more than the limit allows, so the viewport has to fill it, to within
        // two pixels.
        QVERIFY(body->viewport()->height() >= VariantTableView::maxBodyHeight - 2);
        // The header's place is taken relative to the whole view before scrolling and compared
        // afterwards, which shows that only the rows move.
        const QPoint headerAt = header->mapTo(&v, QPoint(0, 0));
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        QVERIFY(body->rowAt(body->viewport()->height() - 2) == 99);
        QCOMPARE(header->mapTo(&v, QPoint(0, 0)), headerAt);
        QVERIFY(v.findChild<QWidget *>("tableToolbar")->isVisible());

        // A short table shrinks to its rows.
        VariantTable small;
        small.header = {"i"};
        small.data = {row({{"i", 1}}), row({{"i", 2}})};
        // Replacing the table must adjust the height within the call: no events are processed
        // before the check.
        v.setTable(small);
        QVERIFY(body->height() < header->height() + 80);
    }

    // With a search typed, a sort chosen, a row selected and the body
    // scrolled, refreshed rows keep all four.
    void refreshInPlace()
    {
        VariantTable t;
        t.header = {"i", "tag"};
        for (int i = 0; i < 200; ++i)
            t.data << row({{"i", qint64(i)}, {"tag", i % 2 ? "odd" : "even"}});
        auto columns = [](const QString &mark) {
            QList<VariantColumnDef> cols{textColumn("I", "i"), textColumn("Tag", "tag")};
            VariantColumnDef m;
            m.label = "Mark";
            // The mark appears in the row whose "i" is 51 and nowhere else, so one cell tells
            // whether the new columns were used. It contains no "odd", so it can't change which
            // rows match the search.
            m.value = [mark](const TableRow &r) { return r.value("i").stringValue() == u"51" ? mark : QString(); };
            cols << m;
            return cols;
        };
        VariantTableView v(t, columns("before"), {}, {}, QStringLiteral("I"), false);
        v.resize(500, 400);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.setSearchText("odd");
        // Descending odd numbers start at 199, so position 3 is row 193. Row 51 lies much further
        // down, at position (199 - 51) / 2 = 74.
        v.rowTap(3);
        v.body()->verticalScrollBar()->setValue(200);
        // The value is read back because the scroll bar may limit what it was given.
        const int scroll = v.body()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        const QList<int> shown = v.displayedSourceOffsets();
        // The list names source offsets, not positions. This call brings new columns only; the one
        // below also passes the new content of its row.
        v.refreshRows(columns("after"), {51});
        QCOMPARE(v.searchText(), QStringLiteral("odd"));
        QCOMPARE(v.sortLabel(), std::optional<QString>("I"));
        QVERIFY(!v.sortAscending());
        QCOMPARE(v.selectedRowIndex(), std::optional<int>(3));
        QCOMPARE(v.body()->verticalScrollBar()->value(), scroll);
        QCOMPARE(v.displayedSourceOffsets(), shown);
        const int at = int(shown.indexOf(51));
        QCOMPARE(v.cellText(at, 2), QStringLiteral("after"));
        // A refreshed row that now matches the search appears, the rest stays.
        QList<VariantColumnDef> cols = columns("after");
        // A copy, so the test's own table keeps the old row. Row 50 enters just after 51, far
        // below the selected position 3, and therefore moves neither the selection nor the row
        // under it.
        TableRow changed = t.data[50];
        changed.insert("tag", "odd now");
        v.refreshRows(cols, {50}, {changed});
        QCOMPARE(v.displayedSourceOffsets().size(), shown.size() + 1);
        QCOMPARE(v.selectedRowIndex(), std::optional<int>(3));
        QCOMPARE(v.searchText(), QStringLiteral("odd"));
    }

    // A large table is worked out on several threads, over what the model
    // held before: every row gets its own cells and keys, and nothing of the
    // previous columns stays behind.
    void largeTableOnThreads()
    {
        VariantTable t;
        t.header = {"i", "tag"};
        const int n = 20'000;
        for (int i = 0; i < n; ++i)
            t.data << row({{"i", qint64(i)}, {"tag", i % 3 ? "Odd" : "EVEN"}});
        QList<VariantColumnDef> before = sampleColumns(); // four columns, an icon among them
        // Gives every row an icon in the fourth column. The second set has three columns and no
        // icons, so an icon found afterwards must be left over from the first.
        before[3].icon = [](const TableRow &) -> std::optional<QString> { return QStringLiteral("bubble.left"); };
        // This column has styled text but neither a value nor a sort key. Its cell value is the
        // plain text of the runs, such as "TOdd", and its sort kind is none.
        VariantColumnDef styled;
        styled.label = "Styled";
        styled.styledText = [](const TableRow &r) {
            StyledText s;
            s.runs << monoRun(QStringLiteral("T") + r.value("tag").stringValue());
            return s;
        };
        VariantColumnDef desc = textColumn("Desc", "i");
        // The sort value takes the place of the displayed text when ordering: the cell shows 7 and
        // sorts as -7. Dereferencing the integer requires every row to hold one, as the loop above
        // ensures.
        desc.sortValue = [](const TableRow &r) { return std::optional<double>(-double(*r.value("i").integerValue())); };
        const QList<VariantColumnDef> after{textColumn("I", "i"), styled, desc};

        VariantTableModel model;
        model.setTableAndColumns(t.header, t.data, before);
        QCOMPARE(model.cell(n - 1, 3).icon, QStringLiteral("bubble.left"));
        model.setTableAndColumns(t.header, t.data, after);
        for (int r = 0; r < n; ++r) {
            const QString tag = r % 3 ? QStringLiteral("Odd") : QStringLiteral("EVEN");
            QCOMPARE(model.cell(r, 0).value, QString::number(r));
            QCOMPARE(model.cell(r, 1).value, "T" + tag);
            QCOMPARE(model.cell(r, 1).styled.plainText(), "T" + tag);
            QVERIFY(model.cell(r, 2).icon.isEmpty());
            // The search text joins the lower-cased cells with the character U+0001, which keeps a
            // typed text from matching across two cells. Row 0 gives "0", "teven" and "0".
            QCOMPARE(model.searchText(r), (QString::number(r) + QChar(1) + "T" + tag + QChar(1) + QString::number(r)).toLower());
            QCOMPARE(model.sortKeys(0).numbers[size_t(r)], double(r));
            QCOMPARE(model.sortKeys(0).texts[size_t(r)], QString::number(r));
            QCOMPARE(model.sortKeys(2).numbers[size_t(r)], -double(r));
        }
        QCOMPARE(model.sortKeys(1).kind, ColumnSortKeys::Kind::none);
        // The proxy refers to the model and is declared after it, so it is destroyed first.
        VariantTableProxy proxy(&model);
        proxy.setSort(QStringLiteral("Desc"), true);
        QCOMPARE(proxy.sourceRowAt(0), n - 1);
        proxy.setSearch(QStringLiteral("teven"));
        // Every third row from 0 on is "EVEN", which makes (20000 + 2) / 3 = 6667 matches. The "t"
        // comes from the styled column, so its text is searched as displayed.
        QCOMPARE(proxy.displayedCount(), (n + 2) / 3);
        // Fewer rows: the table shrinks to them.
        model.setTableAndColumns(t.header, t.data.mid(0, 5'000), after);
        QCOMPARE(model.rowTotal(), 5'000);
        QCOMPARE(model.cell(4'999, 0).value, QStringLiteral("4999"));
    }

    // The search text is the values lower-cased as QString::toLower does
    // it, for every character of the Basic Multilingual Plane (U+0130 turns
    // into two), a surrogate pair, and a caseless arrow beside a letter.
    void searchTextLowerCasedAsQtDoes()
    {
        QList<QString> values;
        // Surrogates are left out because one alone is only half a character. The "A" in front
        // must be lowered, and the "b" behind must still follow when the character between them
        // grows to two.
        for (char32_t u = 0x80; u <= 0xFFFF; ++u)
            if (!QChar::isSurrogate(u))
                values << QStringLiteral("A") + QChar(char16_t(u)) + QStringLiteral("b");
        values << QString::fromUtf8("X\xF0\x90\x90\x80y")            // U+10400, which lower-cases to U+10428
               << QString::fromUtf8("chr1:5 \xE2\x86\x92 chr2:9")     // the breakpoints' arrow: nothing to map
               << QString::fromUtf8("\xE2\x86\x92 \xC3\x89TAT")     // the arrow beside a letter that maps
               << QString::fromUtf8("\xC4\xB0STANBUL");               // U+0130
        VariantTable t;
        t.header = {"v"};
        for (const QString &v : values)
            t.data << row({{"v", v}});
        VariantTableModel model;
        // The same value in two columns shows whether the second cell still starts in the right
        // place after the first has become longer.
        model.setTableAndColumns(t.header, t.data, QList<VariantColumnDef>{textColumn("V", "v"), textColumn("W", "v")});
        for (int r = 0; r < int(values.size()); ++r) {
            const QString lowered = values[r].toLower();
            // A plain comparison with QFAIL reports the code of the character that failed, which
            // is the second one in each generated value.
            if (model.searchText(r) != lowered + QChar(1) + lowered)
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(values[r].at(1).unicode(), 4, 16, QLatin1Char('0'))));
        }
        // The last value has 8 characters and lower-cases to 9, because U+0130 becomes an "i" and
        // a combining dot. Two cells and one separator make 19.
        QCOMPARE(model.searchText(int(values.size()) - 1).size(), 2 * 9 + 1);
    }

    void screenshots()
    {
        VariantTableView v(sample(), sampleColumns(), {}, [] {}, QStringLiteral("N"), false);
        v.resize(640, 240);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.rowTap(1);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QApplication::processEvents();
            const QImage img = v.grab().toImage();
            QVERIFY(!img.isNull());
            // Images are written only when the variable names a folder. Otherwise the test just
            // checks that both appearances can be drawn with a sorted column and a selected row.
            if (qEnvironmentVariableIsSet("KESTRINE_SHOTS"))
                img.save(qEnvironmentVariable("KESTRINE_SHOTS") + (dark ? "/table-dark.png" : "/table-light.png"));
        }
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(VariantTableViewTest)
#include "tst_VariantTableView.moc"
