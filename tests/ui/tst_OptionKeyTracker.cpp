// The Alt state: read at show and pointer entry, followed through an
// application filter only while the control is shown, events passed on.

#include "TestMain.h"

#include "ui/OptionKeyTracker.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace ui;

class OptionKeyTrackerTest : public QObject {
    Q_OBJECT

private slots:
    void followsAltWhileShown()
    {
        QWidget control;
        auto *tracker = new OptionKeyTracker(&control);
        QVERIFY(!tracker->isWatching());
        QLineEdit elsewhere; // Alt pressed in another widget counts too
        elsewhere.show();
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QVERIFY(tracker->isWatching());
        QSignalSpy changes(tracker, &OptionKeyTracker::heldChanged);

        QTest::keyPress(&elsewhere, Qt::Key_Alt);
        QVERIFY(tracker->isHeld());
        QTest::keyRelease(&elsewhere, Qt::Key_Alt);
        QVERIFY(!tracker->isHeld());
        QCOMPARE(changes.count(), 2);

        // Other keys pass through untouched and change nothing.
        QTest::keyClicks(&elsewhere, "ab");
        QCOMPARE(elsewhere.text(), QStringLiteral("ab"));
        QCOMPARE(changes.count(), 2);

        control.hide();
        QVERIFY(!tracker->isWatching());
        QTest::keyPress(&elsewhere, Qt::Key_Alt);
        QVERIFY(!tracker->isHeld()); // not followed while hidden
        QTest::keyRelease(&elsewhere, Qt::Key_Alt);
    }

    void entryAsksTheSystem()
    {
        QWidget control;
        auto *tracker = new OptionKeyTracker(&control);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QTest::keyPress(&control, Qt::Key_Alt);
        QVERIFY(tracker->isHeld());
        // The release went to another application: entry reads the real state.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&control, &enter);
        QVERIFY(!tracker->isHeld());
    }

    void goneWithItsControl()
    {
        auto *control = new QWidget;
        QPointer<OptionKeyTracker> tracker = new OptionKeyTracker(control);
        control->show();
        QVERIFY(QTest::qWaitForWindowExposed(control));
        delete control;
        QVERIFY(!tracker);
        QWidget other;
        other.show();
        QTest::keyPress(&other, Qt::Key_Alt); // no filter left behind
        QTest::keyRelease(&other, Qt::Key_Alt);
    }
};

KESTRINE_TEST(OptionKeyTrackerTest)
#include "tst_OptionKeyTracker.moc"
