// The hoverable text button: colour and scale at rest and hovered, the action
// on click, a markup title drawn as text, light and dark.

#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/HoverableTextButton.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace ui;

namespace {

// Tests the button inside a small window that leaves room for the pointer to stand beside it. Host
// builds both and counts how often the action runs; the tests move a synthetic pointer between
// inside() and outside() and read colour, scale and painted pixels. The window has to be exposed
// before the pointer moves, so each test waits for that first.
struct Host {
    QWidget window;
    HoverableTextButton *button;
    int actions = 0;

    explicit Host(const QString &title = QStringLiteral("Switch to Kestrine Ideogram"))
    {
        QFont font;
        font.setPixelSize(13);
        // The action captures this, so a Host has to stay where it was built; its QWidget member
        // already rules out copying. The window is the button's parent and deletes it.
        button = new HoverableTextButton(title, font, Color::slateBlue, Color::brandNavy, [this] { ++actions; },
                                         &window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        window.resize(320, 120);
        window.show();
    }
    QPoint inside() const { return button->geometry().center(); }
    QPoint outside() const { return QPoint(300, 100); }
};

// Pixels of the image that differ from the background.
int inkPixels(const QImage &img, const QColor &background)
{
    // Each comparison adds 0 or 1. rgb() leaves alpha out, so only the visible colour counts.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y).rgb() != background.rgb();
    return n;
}

} // namespace

class HoverableTextButtonTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyAppearance(false); }

    void followsThePointer()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        // Puts the pointer in a known place first, since it may be resting over the button when
        // the window opens.
        QTest::mouseMove(&h.window, h.outside());
        QCOMPARE(h.button->currentColor().rgb(), Color::slateBlue.resolved(h.button).rgb());
        QCOMPARE(h.button->currentScale(), 1.0);

        QTest::mouseMove(&h.window, h.inside());
        QTRY_VERIFY(h.button->isHovering());
        // The scale is polled because it may settle later than the hover flag. The colour is then
        // read once.
        QTRY_COMPARE(h.button->currentScale(), 1.05);
        QCOMPARE(h.button->currentColor().rgb(), Color::brandNavy.resolved(h.button).rgb());

        QTest::mouseMove(&h.window, h.outside());
        QTRY_VERIFY(!h.button->isHovering());
        QTRY_COMPARE(h.button->currentScale(), 1.0);
        QCOMPARE(h.button->currentColor().rgb(), Color::slateBlue.resolved(h.button).rgb());
    }

    void clickRunsTheAction()
    {
        Host h;
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QSignalSpy clicked(h.button, &QAbstractButton::clicked);
        QTest::mouseClick(h.button, Qt::LeftButton, {}, h.button->rect().center());
        QCOMPARE(h.actions, 1);
        QCOMPARE(clicked.count(), 1);
        // A disabled button has to swallow the click, so the count stays at 1.
        h.button->setEnabled(false);
        QTest::mouseClick(h.button, Qt::LeftButton, {}, h.button->rect().center());
        QCOMPARE(h.actions, 1);
    }

    // The enlarged title fits the button; a markup title keeps its brackets.
    void drawsPlainTextUnclipped_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void drawsPlainTextUnclipped()
    {
        QFETCH(bool, dark);
        applyAppearance(dark);
        Host h(QStringLiteral("<b>Gene</b>"));
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        const QFontMetricsF fm(h.button->font());
        // The width has to hold the literal text, tags included, at its hovered size: a title 100
        // wide needs at least 105.
        QVERIFY(h.button->sizeHint().width() >= fm.horizontalAdvance(QStringLiteral("<b>Gene</b>")) * 1.05);
        QTest::mouseMove(&h.window, h.inside());
        QTRY_COMPARE(h.button->currentScale(), 1.05);
        // Grabs the whole window and cuts the button out, so the pixels around the title are the
        // window's background.
        const QImage img = h.window.grab().toImage().copy(h.button->geometry());
        // Writes a fourfold enlargement to the temp directory. No check reads it, and a failed
        // save does not fail the test.
        img.scaled(img.size() * 4).save(
            QDir::temp().filePath(dark ? "h3-textbutton-dark.png" : "h3-textbutton-light.png"));
        const QColor background = h.window.palette().color(QPalette::Window);
        // Guards the loop below, which a blank image would pass as well.
        QVERIFY(inkPixels(img, background) > 0);
        // Nothing touches the edge columns: the scaled title is not cut off.
        for (int y = 0; y < img.height(); ++y) {
            QCOMPARE(img.pixelColor(0, y).rgb(), background.rgb());
            QCOMPARE(img.pixelColor(img.width() - 1, y).rgb(), background.rgb());
        }
    }
};

KESTRINE_TEST(HoverableTextButtonTest)
#include "tst_HoverableTextButton.moc"
