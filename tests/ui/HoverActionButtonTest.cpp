// The hover button: label opacity and fill at rest, hovered and disabled, the
// padded hit area, hover ignored while disabled, and re-enabling.

#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/HoverActionButton.h"
#include "ui/Symbols.h"
#include "ui/TightLabel.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

// A window with the button at (20, 20), room around it for the pointer.
struct Host {
    QWidget window;
    HoverActionButton *button;
    QLabel *label;

    explicit Host(double disabledOpacity, int vertical = 3)
    {
        label = new QLabel(QStringLiteral("Edit"));
        button = new HoverActionButton(label, 4, vertical, disabledOpacity, &window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        window.resize(200, 120);
        window.show();
    }

    QPoint inside() const { return button->geometry().center(); }
    // Inside the button, but in its padding, outside the label.
    QPoint inPadding() const { return button->geometry().topLeft() + QPoint(1, 1); }
    QPoint outside() const { return QPoint(150, 100); }
    void moveTo(QPoint p) { QTest::mouseMove(&window, p); }
};

} // namespace

class HoverActionButtonTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyAppearance(false); }

    void restingAndHovered()
    {
        Host h(0.35);
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.moveTo(h.outside());
        QCOMPARE(h.button->labelOpacity(), 0.65);
        QCOMPARE(h.button->fillOpacity(), 0.0);

        h.moveTo(h.inside());
        QTRY_VERIFY(h.button->isHovering());
        QTRY_COMPARE(h.button->labelOpacity(), 1.0);
        QTRY_COMPARE(h.button->fillOpacity(), 0.08);

        h.moveTo(h.outside());
        QTRY_VERIFY(!h.button->isHovering());
        QTRY_COMPARE(h.button->labelOpacity(), 0.65);
        QTRY_COMPARE(h.button->fillOpacity(), 0.0);
    }

    void paddingIsPartOfTheHitArea()
    {
        Host h(0.35);
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QVERIFY(!h.label->geometry().contains(h.button->mapFromParent(h.inPadding())));
        QSignalSpy clicked(h.button, &QAbstractButton::clicked);
        QTest::mouseClick(h.button, Qt::LeftButton, {}, h.button->mapFromParent(h.inPadding()));
        QTest::mouseClick(h.button, Qt::LeftButton, {}, h.button->mapFromParent(h.inside()));
        QCOMPARE(clicked.count(), 2);
    }

    void disabled_data()
    {
        QTest::addColumn<double>("disabledOpacity");
        QTest::newRow("editor panel") << 0.35;
        QTest::newRow("sidebar toggle") << 1.0;
    }
    void disabled()
    {
        QFETCH(double, disabledOpacity);
        Host h(disabledOpacity);
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.button->setEnabled(false);
        QCOMPARE(h.button->labelOpacity(), disabledOpacity);
        QSignalSpy clicked(h.button, &QAbstractButton::clicked);
        QTest::mouseClick(h.button, Qt::LeftButton, {}, h.button->rect().center());
        QCOMPARE(clicked.count(), 0);
        // Hovering a disabled button shows nothing.
        h.moveTo(h.inside());
        QTest::qWait(0);
        QVERIFY(!h.button->isHovering());
        QCOMPARE(h.button->fillOpacity(), 0.0);
        QCOMPARE(h.button->labelOpacity(), disabledOpacity);
    }

    // A hovered button that becomes disabled drops its fill at once.
    void disabledWhileHovered()
    {
        Host h(0.35);
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.moveTo(h.inside());
        QTRY_COMPARE(h.button->fillOpacity(), 0.08);
        h.button->setEnabled(false);
        QCOMPARE(h.button->fillOpacity(), 0.0);
        QCOMPARE(h.button->labelOpacity(), 0.35);
        QVERIFY(!h.button->isHovering());
    }

    // Re-enabled, the button takes its hover state from where the pointer is.
    void reenabled()
    {
        Host h(0.35);
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        h.moveTo(h.inside());
        QTRY_COMPARE(h.button->fillOpacity(), 0.08);
        h.button->setEnabled(false);
        QCursor::setPos(h.window.mapToGlobal(h.outside()));
        h.moveTo(h.outside());
        h.button->setEnabled(true);
        QVERIFY(!h.button->isHovering());
        QCOMPARE(h.button->fillOpacity(), 0.0);
        QCOMPARE(h.button->labelOpacity(), 0.65);

        h.button->setEnabled(false);
        QCursor::setPos(h.window.mapToGlobal(h.inside()));
        h.button->setEnabled(true);
        QVERIFY(h.button->isHovering());
        QCOMPARE(h.button->fillOpacity(), 0.08);
        QCOMPARE(h.button->labelOpacity(), 1.0);
    }

    // The fill is painted in a rounded rectangle of the text colour, light and dark.
    void paintsFill_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void paintsFill()
    {
        QFETCH(bool, dark);
        applyAppearance(dark);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new HoverActionButton(
            new TightLabel(Symbols::icon("pencil", window.palette().color(QPalette::WindowText)), "Edit", 4), 4, 3,
            0.35);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, button->mapTo(&window, button->rect().center()));
        QTRY_COMPARE(button->fillOpacity(), 0.08);
        // Through the window: grabbing the button alone (or a part of the window) misplaces the label's effect.
        const QImage img = window.grab().toImage().copy(button->geometry());
        img.scaled(img.size() * 4).save(QDir::temp().filePath(dark ? "t7-hover-dark.png" : "t7-hover-light.png"));
        const QColor corner = img.pixelColor(0, 0);
        const QColor edge = img.pixelColor(img.width() / 2, 1);
        const QColor background = window.palette().color(QPalette::Window);
        QCOMPARE(corner.rgb(), background.rgb());        // outside the rounded corner
        QVERIFY(edge.rgb() != background.rgb());         // the fill
        QVERIFY(std::abs(edge.lightness() - background.lightness()) < 40); // faint
    }
};

KESTRINE_TEST(HoverActionButtonTest)
#include "HoverActionButtonTest.moc"
