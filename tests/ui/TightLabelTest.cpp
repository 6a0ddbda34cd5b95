// The icon-and-title label: the icon stands on the title's first baseline,
// `spacing` apart, and the title stays plain text.

#include "TestMain.h"

#include "ui/Symbols.h"
#include "ui/TightLabel.h"

#include <QLabel>
#include <QTest>

using namespace ui;

// Checks how the label places its icon and title by reading the geometry of its two inner labels,
// for several icon sizes and gaps, with no icon, and with more height than it asks for. Each test
// sizes its own label, so none depends on another.
class TightLabelTest : public QObject {
    Q_OBJECT

private slots:
    void iconOnTheBaseline_data()
    {
        QTest::addColumn<int>("iconSide");
        QTest::addColumn<int>("spacing");
        QTest::newRow("small icon") << 8 << 4;
        QTest::newRow("icon taller than the text") << 40 << 4;
        QTest::newRow("no gap") << 12 << 0;
    }
    void iconOnTheBaseline()
    {
        QFETCH(int, iconSide);
        QFETCH(int, spacing);
        TightLabel label(Symbols::icon("pencil", Qt::black), "Structural Variants", spacing);
        label.setIconSize(QSize(iconSide, iconSide));
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QRect icon = label.iconLabel()->geometry();
        const QRect title = label.titleLabel()->geometry();
        QCOMPARE(icon.size(), QSize(iconSide, iconSide));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: an icon 8 high with
        // its top at 3 has bottom 10 and stands on a baseline at 11. The right edge below works
        // the same way.
        QCOMPARE(icon.bottom() + 1, label.baseline());
        QCOMPARE(title.left() - (icon.right() + 1), spacing);
        // For the icon of 40, taller than the text, the title has to move down; otherwise the icon
        // would stick out above the label.
        QVERIFY(icon.top() >= 0 && title.top() >= 0);
        QVERIFY(label.rect().contains(icon) && label.rect().contains(title));
        // The icon's pixels are drawn.
        QVERIFY(!label.iconLabel()->pixmap().isNull());
    }

    void titleIsPlainText()
    {
        TightLabel label(QIcon(), "<b>bold</b>", 4);
        QCOMPARE(label.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(label.title(), QString("<b>bold</b>"));
        // Without an icon the title starts at the left edge.
        QCOMPARE(label.titleLabel()->geometry().left(), 0);
    }

    void taller()
    {
        TightLabel label(Symbols::icon("pencil", Qt::black), "Edit", 4);
        // Of the 20 extra pixels half go above the content, so the icon's top is at least 10.
        label.resize(label.sizeHint().width(), label.sizeHint().height() + 20);
        const QRect icon = label.iconLabel()->geometry();
        QCOMPARE(icon.bottom() + 1, label.baseline());
        QVERIFY(icon.top() >= 10); // centred in the extra height
    }
};

KESTRINE_TEST(TightLabelTest)
#include "TightLabelTest.moc"
