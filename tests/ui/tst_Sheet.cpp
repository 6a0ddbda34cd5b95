// Sheets: the window behind is dimmed while one shows, and the sheet is edged
// by a hairline, in light and dark; a sheet fits inside its window, and what
// does not fit scrolls inside the sheet.

#include "SheetFit.h"
#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Sheet.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The colour over the background as the painter lays it on.
QColor over(const QColor &top, const QColor &background)
{
    const double a = top.alphaF();
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), background.redF())), float(mix(top.greenF(), background.greenF())),
                            float(mix(top.blueF(), background.blueF())));
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

void addAppearances()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

QList<QWidget *> scrims(QWidget *window)
{
    return window->findChildren<QWidget *>(QStringLiteral("sheetScrim"), Qt::FindDirectChildrenOnly);
}

enum class Kind { fixedLayout, fixedSize, givenSize, wide };

// A sheet with a header button, content and a footer button, sized in the ways
// the application's sheets are.
QDialog *makeSheet(Kind kind, QWidget *parent)
{
    auto *sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    ui::makeSheet(sheet);
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(new QPushButton(QStringLiteral("Close"), sheet));
    auto *content = new QLabel(QStringLiteral("content"), sheet);
    column->addWidget(content, 1);
    column->addWidget(new QPushButton(QStringLiteral("Save As\u2026"), sheet), 0, Qt::AlignRight);
    switch (kind) {
    case Kind::fixedLayout: // the layout sets the size, content grows it
        column->setSizeConstraint(QLayout::SetFixedSize);
        sheet->setFixedWidth(480);
        content->setMinimumHeight(900);
        break;
    case Kind::fixedSize: // one size, its content scrolling inside
        sheet->setFixedSize(620, 680);
        break;
    case Kind::givenSize: // a size to take where there is room, less where not
        sheet->resize(672, 837);
        break;
    case Kind::wide: // wider than any window here
        content->setMinimumSize(1400, 300);
        break;
    }
    return sheet;
}

} // namespace

class SheetTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ui::applyAppearance(false); }

    // A sheet narrower than the window: the text beside it is dimmed while it
    // shows and plain again once it is gone; shown again, it dims once.
    void scrimCoversTheWindowWhileShown_data() { addAppearances(); }
    void scrimCoversTheWindowWhileShown()
    {
        QFETCH(bool, dark);
        ui::applyAppearance(dark);
        QWidget window;
        window.resize(600, 400);
        auto *column = new QVBoxLayout(&window);
        auto *text = new QLabel(QStringLiteral("Samples shared with you"), &window);
        column->addWidget(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint beside(580, 380);
        const QColor plain = window.grab().toImage().pixelColor(beside);

        // Its parent is a widget inside the window: the whole window is dimmed.
        auto *sheet = new QDialog(text);
        ui::makeSheet(sheet);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->resize(200, 120);
        sheet->open();
        QTRY_VERIFY(ui::sheetScrim(&window));
        QWidget *scrim = ui::sheetScrim(&window);
        QVERIFY(scrim->isVisible());
        QCOMPARE(scrim->geometry(), window.rect());
        const QColor dimmed = window.grab().toImage().pixelColor(beside);
        QVERIFY2(dimmed.lightness() < plain.lightness() - 10,
                 qPrintable(QStringLiteral("%1 against %2").arg(dimmed.name(), plain.name())));
        window.resize(700, 450);
        QTRY_COMPARE(scrim->geometry(), window.rect());

        sheet->reject();
        QTRY_VERIFY(!ui::sheetScrim(&window));
        QCOMPARE(window.grab().toImage().pixelColor(beside), plain);

        ui::makeSheet(sheet); // a second call adds nothing
        sheet->open();
        QTRY_VERIFY(ui::sheetScrim(&window));
        QCOMPARE(scrims(&window).size(), 1);
        sheet->reject();
        QTRY_VERIFY(scrims(&window).isEmpty());
    }

    // In a window of 1280 x 800 and smaller, down to the main window's least
    // size and below, every kind of sheet lies inside, its buttons reachable.
    void fitsInsideItsWindow_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QSize>("windowSize");
        const std::pair<const char *, Kind> kinds[] = {{"fixed layout", Kind::fixedLayout},
                                                       {"fixed size", Kind::fixedSize},
                                                       {"given size", Kind::givenSize},
                                                       {"wide", Kind::wide}};
        for (const auto &[name, kind] : kinds)
            for (const QSize size : {QSize(1280, 800), QSize(1100, 500), QSize(700, 360)})
                QTest::addRow("%s, %dx%d", name, size.width(), size.height()) << kind << size;
    }
    void fitsInsideItsWindow()
    {
        QFETCH(Kind, kind);
        QFETCH(QSize, windowSize);
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QDialog> sheet = makeSheet(kind, &window);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        // Where there is room, the size the sheet asked for.
        if (kind == Kind::givenSize && windowSize == QSize(1280, 800))
            QCOMPARE(sheet->height(), 800 - 2 * ui::sheetMargin);
        if (kind == Kind::fixedSize && windowSize == QSize(1280, 800))
            QCOMPARE(sheet->size(), QSize(620, 680));

        // The window made smaller under the sheet, and larger again.
        window.resize(windowSize.shrunkBy({0, 0, 200, 150}));
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        window.resize(windowSize);
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        sheet->reject();
        QTRY_VERIFY(!sheet);
    }

    // A sheet opened from a sheet lies in the window under both, not inside
    // the sheet it came from.
    void sheetFromASheetFitsTheWindow()
    {
        QWidget window;
        window.resize(1100, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog *outer = makeSheet(Kind::fixedLayout, &window);
        outer->open();
        QVERIFY(QTest::qWaitForWindowExposed(outer));
        QPointer<QDialog> inner = makeSheet(Kind::givenSize, outer);
        inner->open();
        QVERIFY(QTest::qWaitForWindowExposed(inner));
        QTRY_COMPARE(testsupport::sheetMisfit(inner, &window), QString());
        QVERIFY(inner->width() > outer->width());
        inner->reject();
        outer->reject();
    }

    // Content that grows while shown grows the sheet, up to the room there is.
    void growingContentStaysInside()
    {
        QWidget window;
        window.resize(1100, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new QDialog(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        ui::makeSheet(sheet);
        auto *column = new QVBoxLayout(sheet);
        column->setSizeConstraint(QLayout::SetFixedSize);
        auto *content = new QLabel(QStringLiteral("loading"), sheet);
        column->addWidget(content);
        column->addWidget(new QPushButton(QStringLiteral("Accept"), sheet));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const int before = sheet->height();
        QVERIFY(before < 200);
        content->setMinimumHeight(240);
        QTRY_VERIFY(sheet->height() >= before + 200);
        QCOMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        content->setMinimumHeight(2000);
        QTRY_COMPARE(sheet->height(), 500 - 2 * ui::sheetMargin);
        QCOMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        sheet->reject();
    }

    // The edge of the sheet is a line in the separator colour, above what the
    // sheet lays out to its edges; inside, the sheet's own background.
    void borderIsPainted_data() { addAppearances(); }
    void borderIsPainted()
    {
        QFETCH(bool, dark);
        ui::applyAppearance(dark);
        QDialog sheet; // no parent: the border alone
        ui::makeSheet(&sheet);
        auto *column = new QVBoxLayout(&sheet);
        column->setContentsMargins(0, 0, 0, 0);
        auto *fill = new QWidget(&sheet);
        fill->setAutoFillBackground(true);
        column->addWidget(fill);
        sheet.resize(240, 160);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QImage image = sheet.grab().toImage();
        const QColor background = sheet.palette().color(QPalette::Window);
        const QColor edge = over(ui::separatorColor(sheet.palette()), background);
        QVERIFY(!near(edge, background));
        for (const QPoint &p : {QPoint(0, 80), QPoint(239, 80), QPoint(120, 0), QPoint(120, 159)})
            QVERIFY2(near(image.pixelColor(p), edge), qPrintable(image.pixelColor(p).name() + " at edge"));
        QVERIFY(near(image.pixelColor(120, 80), background));
    }
};

KESTRINE_TEST(SheetTest)
#include "tst_Sheet.moc"
