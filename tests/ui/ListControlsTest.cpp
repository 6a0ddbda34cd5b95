// The shared controls of the list screens: the icon button's wash, the
// search field's debounce (its timer outliving the field), the tab bar, the
// sort menu, the error banner and the empty state.

#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/CapsuleSearchField.h"
#include "ui/CapsuleTabBar.h"
#include "ui/EmptyStateView.h"
#include "ui/ErrorBanner.h"
#include "ui/HoverableIconButton.h"
#include "ui/Palette.h"
#include "ui/SortMenuButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace ui;

// Drives the shared list-screen controls with synthetic mouse and key events, then checks their
// signals, texts and grabbed pixels. Each test builds its own controls as locals, so the only
// state that carries from one test to the next is the application's appearance, which cleanup()
// sets back to light. Where a result needs the event loop or a timer, the test polls with a QTRY
// macro. Where it uses a plain QCOMPARE or QVERIFY right after a call, the control has to have
// changed before that call returned.
class ListControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function, including one that stopped at a failed check.
    void cleanup() { applyAppearance(false); }

    void iconButtonWashesOnlyWhileHoveredAndEnabled()
    {
        QWidget window;
        window.resize(120, 80);
        auto *button = new HoverableIconButton(QStringLiteral("trash"), 14,
                                               [](const QPalette &) { return QColor(Qt::red); }, &window);
        button->move(30, 20);
        button->resize(button->sizeHint());
        // The hint is 8 more than the 14 passed in, which leaves 4 pixels on each side of a
        // centred symbol. The pixel at (3, 3) read below is therefore still padding.
        QCOMPARE(button->sizeHint(), QSize(22, 22));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(button, &QAbstractButton::clicked);

        // The corner pixel lies in the padding, outside the symbol: only the wash paints it.
        const auto corner = [&] { return button->grab().toImage().pixelColor(3, 3); };
        // Read before the pointer enters. Both later comparisons use this colour, so taking it
        // while hovered would make them meaningless.
        const QColor rest = corner();
        QTest::mouseMove(&window, button->geometry().center());
        QTRY_VERIFY(button->isHovering());
        QVERIFY(corner() != rest);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1)); // the padding is part of the button
        QCOMPARE(clicks.count(), 1);

        // The pointer is still over the button here, so disabling alone has to drop the hover and
        // the wash, and at once, since nothing below polls.
        button->setEnabled(false);
        QVERIFY(!button->isHovering());
        QCOMPARE(corner(), rest);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);

        // The button covers x 30 to 51 and y 20 to 41, so this point is well clear of it. The
        // pointer has to leave before the button is enabled again, or finding it hovered would be
        // correct.
        QTest::mouseMove(&window, QPoint(110, 70));
        button->setEnabled(true);
        QVERIFY(!button->isHovering());
    }

    void searchFieldAppliesTheLastTextOnceAfterThePause()
    {
        QObject model;
        QStringList applied;
        CapsuleSearchField field(QStringLiteral("Search samples"));
        // The callback writes to a local by reference, so the test has to wait for each pending
        // update before it returns.
        field.setDebounce(&model, 300, [&applied](const QString &t) { applied << t; });
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(!field.clearButton()->isVisible());
        // The three keystrokes follow each other without a delay, and each restarts the 300 ms
        // pause. The result is one call with "ab ", not "a", "ab" and "ab " in turn, and the
        // trailing space is kept.
        QTest::keyClicks(field.lineEdit(), QStringLiteral("ab "));
        QVERIFY(field.clearButton()->isVisible());
        QVERIFY(field.isUpdatePending());
        QVERIFY(applied.isEmpty());
        // Comparing the whole list also proves that the callback ran once. The 5000 is only an
        // upper limit for slow machines, because polling ends at the first match.
        QTRY_COMPARE_WITH_TIMEOUT(applied, QStringList{QStringLiteral("ab ")}, 5000);
        QVERIFY(!field.isUpdatePending());

        // The clear button empties the field, says so, and the empty text follows the pause.
        QSignalSpy cleared(&field, &CapsuleSearchField::cleared);
        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.clearButton()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 2, 5000);
        QCOMPARE(applied.last(), QString());
    }

    void searchFieldStartingTextCountsAsAChange()
    {
        QObject model;
        QStringList applied;
        CapsuleSearchField field(QStringLiteral("Search"));
        field.setDebounce(&model, 50, [&applied](const QString &t) { applied << t; });
        // Empty text in a field that is already empty schedules nothing, unlike the repeated
        // "tp53" below, which is applied a second time.
        field.showStartingText(QString());
        QVERIFY(!field.isUpdatePending());
        field.showStartingText(QStringLiteral("tp53"));
        QTRY_COMPARE(applied, QStringList{QStringLiteral("tp53")});
        // Shown again with the text it already holds: applied once more.
        field.showStartingText(QStringLiteral("tp53"));
        QTRY_COMPARE(applied.size(), 2);
    }

    void pendingUpdateOutlivesTheField()
    {
        // This object stands in for whatever receives the text. It has to outlive the field,
        // because the pending timer is its child, as the last check shows.
        QObject model;
        QStringList applied;
        auto field = std::make_unique<CapsuleSearchField>(QStringLiteral("Search"));
        field->setDebounce(&model, 100, [&applied](const QString &t) { applied << t; });
        field->setText(QStringLiteral("late"));
        // Destroys the field before its 100 ms pause is over, with "late" not yet applied.
        field.reset();
        // The field no longer exists, so the text has to come from what the pending update itself
        // kept.
        QTRY_COMPARE(applied, QStringList{QStringLiteral("late")});
        // Its timer goes once it has fired.
        QTRY_VERIFY(model.children().isEmpty());
    }

    void searchFieldLook()
    {
        QWidget window;
        // A second focusable widget, so that the search field can be seen without focus in an
        // active window.
        auto *other = new QLineEdit(&window);
        auto *field = new CapsuleSearchField(QStringLiteral("Search"), &window);
        // Hint and maximum are both 320 while the minimum is 120, so a layout may shrink the field
        // but not stretch it.
        QCOMPARE(field->sizeHint().width(), 320);
        QCOMPARE(field->minimumSizeHint().width(), 120);
        QCOMPARE(field->maximumWidth(), 320);
        QCOMPARE(CapsuleSearchField::fillColor(false), QColor(232, 232, 232));
        QCOMPARE(CapsuleSearchField::fillColor(true), QColor(44, 44, 46));

        field->move(0, 40);
        field->resize(field->sizeHint());
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // hasFocus() is true only in the active window, so without activation both focus waits
        // below could time out.
        window.activateWindow();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // The outline is drawn at the capsule's top edge, in the middle.
        const auto edge = [&] { return field->grab().toImage().pixelColor(field->width() / 2, 0); };
        const QColor unfocused = edge();
        field->lineEdit()->setFocus();
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        const QColor focused = edge();
        QVERIFY(focused != unfocused);
        QVERIFY(focused.blue() > focused.red()); // navy
    }

    void tabBarReportsEveryClick()
    {
        CapsuleTabBar bar({QStringLiteral("Yours"), QStringLiteral("Shared with you")});
        bar.setCurrentIndex(0);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy clicked(&bar, &CapsuleTabBar::tabClicked);
        // Tab 0 is already the current one, and its click has to be reported all the same.
        QTest::mouseClick(bar.tab(0), Qt::LeftButton);
        QTest::mouseClick(bar.tab(1), Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked[0][0].toInt(), 0);
        QCOMPARE(clicked[1][0].toInt(), 1);
        QCOMPARE(bar.currentIndex(), 0); // the owner moves the selection

        // The selected tab is a navy capsule; the other shows the bar's own fill.
        const QImage img = bar.grab().toImage();
        // At mid-height a capsule has its full width, so a point 4 pixels in from the left lies on
        // the fill and not on a blended rounded edge. That allows an exact colour comparison.
        const QColor selected = img.pixelColor(bar.tab(0)->geometry().left() + 4, bar.tab(0)->geometry().center().y());
        QCOMPARE(selected, Color::brandNavy.light());
        // An index of -1 selects no tab, so the pixel that was navy has to lose that colour.
        bar.setCurrentIndex(-1);
        const QImage none = bar.grab().toImage();
        QVERIFY(none.pixelColor(bar.tab(0)->geometry().left() + 4, bar.tab(0)->geometry().center().y())
                != Color::brandNavy.light());
    }

    void sortMenuChecksTheCurrentOptionAndReportsEveryChoice()
    {
        SortMenuButton sort({QStringLiteral("Report Date"), QStringLiteral("Sample Name")});
        QCOMPARE(sort.currentTitle(), QStringLiteral("Report Date")); // none checked: the first titles it
        sort.setCurrentIndex(1);
        QCOMPARE(sort.currentTitle(), QStringLiteral("Sample Name"));
        // The icon is the check mark: the current option has one and the other has none.
        QVERIFY(!sort.optionAction(1)->icon().isNull());
        QVERIFY(sort.optionAction(0)->icon().isNull());
        QSignalSpy chosen(&sort, &SortMenuButton::optionChosen);
        // Option 1 is already current, and choosing it again still emits the signal. An owner can
        // rely on that, for instance to reverse the order.
        sort.optionAction(1)->trigger();
        sort.optionAction(0)->trigger();
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen[0][0].toInt(), 1);
        QCOMPARE(chosen[1][0].toInt(), 0);
        QCOMPARE(sort.menu()->actions().size(), 2);
    }

    void bannerShowsPlainTextOnlyWithAMessage()
    {
        QWidget window;
        auto *banner = new ErrorBanner(&window);
        window.show();
        // isHidden() looks at the banner's own hidden state, so this does not depend on whether
        // the window has reached the screen yet.
        QVERIFY(banner->isHidden());
        // QLabel's default format would detect the tags and show bold text. With PlainText the
        // brackets appear as typed.
        banner->setMessage(QStringLiteral("<b>HTTP 503</b>"));
        QVERIFY(banner->isVisible());
        // The label is looked up by object name. Renaming it gives a null pointer here and a crash
        // on the next line.
        const auto *label = banner->findChild<QLabel *>(QStringLiteral("errorMessage"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(banner->message(), QStringLiteral("<b>HTTP 503</b>"));
        banner->setMessage(std::nullopt);
        QVERIFY(banner->isHidden());
        QCOMPARE(banner->message(), QString());
    }

    void emptyStateShowsItsMessage()
    {
        EmptyStateView empty(QStringLiteral("tray"), QStringLiteral("No <i>samples</i>"));
        const auto *label = empty.findChild<QLabel *>(QStringLiteral("emptyStateMessage"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(empty.message(), QStringLiteral("No <i>samples</i>"));
        // The label found earlier is read again afterwards, so changing the message has to reuse
        // that label and not replace it.
        empty.setMessage(QStringLiteral("Other"));
        QCOMPARE(label->text(), QStringLiteral("Other"));
    }
};

KESTRINE_TEST(ListControlsTest)
#include "ListControlsTest.moc"
