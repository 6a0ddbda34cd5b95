/*
 * Checks the help guide from outside: the tests build a HelpSheetView and find its parts by object
 * name and property, so those names belong to what is tested. Section titles serve as keys, and
 * section() turns one into the widget whose paragraph or key rows are then read. The markup test
 * needs no widget and calls the converter directly. Two tests put the sheet on screen, one to
 * measure it inside a parent window and one to compare a pixel in both appearances.
 */
#include "SheetFit.h"
#include "TestMain.h"

#include "app/HelpSheet.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The section whose title reads `title`.
QWidget *section(HelpSheetView &sheet, const QString &title)
{
    for (QWidget *s : sheet.findChildren<QWidget *>("helpSection")) {
        if (s->findChild<QLabel *>("sectionTitle")->text() == title)
            return s;
    }
    // Titles must match word for word, dash included; an unknown one ends here with null.
    return nullptr;
}

// Reads the alternation from the "tinted" property instead of from pixels. A row without that
// property would count as false.
QList<bool> tints(QWidget *section)
{
    QList<bool> out;
    for (QWidget *row : section->findChildren<QWidget *>("keyRow"))
        out << row->property("tinted").toBool();
    return out;
}

} // namespace

// The guide's fixed content: titles in order, markup in paragraphs only,
// alternating key rows, the bound shortcut keys.
class HelpSheetTest : public QObject {
    Q_OBJECT
private slots:
    void sectionsInOrder()
    {
        HelpSheetView sheet;
        QStringList titles;
        for (QWidget *s : sheet.findChildren<QWidget *>("helpSection"))
            titles << s->findChild<QLabel *>("sectionTitle")->text();
        QCOMPARE(titles.size(), 17);
        QCOMPARE(titles.first(), "Getting Started");
        QVERIFY(titles.contains("Assistant — AI Chat (Admin only)")); // shown to every user
        QCOMPARE(titles.last(), "Data Sources");
        QCOMPARE(sheet.size(), QSize(620, 680));
    }

    void paragraphMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("bold") << "**AA** and **BB**" << "<b>AA</b> and <b>BB</b>";
        // Escaping has to come before the bold tags are put in, or those tags would be escaped
        // too. The bold part holds a less-than sign of its own to show that it is covered as well.
        QTest::newRow("escaped first") << "<i>x</i> **a<b**" << "&lt;i&gt;x&lt;/i&gt; <b>a&lt;b</b>";
        // The double asterisk has no partner, so it stays as typed, like the single one.
        QTest::newRow("lone asterisks") << "a * b ** c" << "a * b ** c";
        QTest::newRow("paragraphs") << "one\n\ntwo" << "one<br><br>two";
    }
    void paragraphMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(HelpSheetView::paragraphHtml(text), html);
    }

    void multiModeParagraphIsBold()
    {
        HelpSheetView sheet;
        QLabel *p = section(sheet, "Gestures — Multi-Region Mode")->findChild<QLabel *>("paragraph");
        QVERIFY(p->text().contains("<b>AA</b>"));
        QVERIFY(p->text().contains("<b>BB</b>"));
        QVERIFY(p->text().contains("<b>AB</b>"));
        QVERIFY(!p->text().contains("*"));
    }

    void keyTablesAlternate()
    {
        HelpSheetView sheet;
        QCOMPARE(tints(section(sheet, "Gestures — Single Mode")), QList<bool>({true, false, true, false, true}));
        QWidget *keys = section(sheet, "Keyboard Shortcuts");
        // Both tables begin with a tinted row: the five rows above end tinted, these four end
        // plain.
        QCOMPARE(tints(keys), QList<bool>({true, false, true, false}));
        QStringList texts;
        for (QLabel *l : keys->findChildren<QLabel *>("keyText"))
            texts << l->text();
        QCOMPARE(texts, QStringList({"Ctrl+Shift+S", "Ctrl+/", "Ctrl+W", "Ctrl+Q"}));
    }

    // In a window of 1280 x 800 and in one of the main window's least size.
    void fitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<int>("height");
        QTest::newRow("1280x800") << QSize(1280, 800) << int(HelpSheetView::sheetHeight);
        // Here the sheet gives up its full height and takes the window's 500 less one margin above
        // and one below.
        QTest::newRow("least, 1100x500") << QSize(1100, 500) << 500 - 2 * ui::sheetMargin;
    }
    void fitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        QFETCH(int, height);
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new HelpSheetView(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Retried, because the sheet may still be settling into place just after it is exposed.
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        QCOMPARE(sheet->size(), QSize(HelpSheetView::sheetWidth, height));
        // The guide scrolls in its own area; the header stays.
        QCOMPARE(sheet->findChild<QScrollArea *>("sheetScroll")->verticalScrollBar()->maximum(), 0);
        sheet->reject();
    }

    void looksRight()
    {
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            HelpSheetView sheet;
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            const QImage shot = sheet.grab().toImage();
            // The expected colour is read after the appearance was applied, so it is the one of
            // this pass.
            QCOMPARE(shot.pixelColor(300, 5), ui::Color::brandNavy.current()); // the header band
            if (qEnvironmentVariableIsSet("KESTRINE_SHOTS"))
                shot.save(qEnvironmentVariable("KESTRINE_SHOTS") + (dark ? "/help_dark.png" : "/help_light.png"));
        }
        // The appearance outlives the sheet, so it is set back to light for whatever runs next.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(HelpSheetTest)

#include "tst_HelpSheet.moc"
