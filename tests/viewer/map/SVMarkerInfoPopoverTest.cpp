// The SV marker popover: its texts, plain text for the sample's data, and its
// three signals.

#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "viewer/map/SVMarkerInfoPopover.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Tests the marker popover at three levels: its static text functions called directly, a popover
// built but not shown, and popovers opened over a real map window, then clicked, grabbed or
// closed. The breakpoints are the same in each marker, so tests vary only support, VAF and name.
// Tests that need a window go through PopoverOnMap, whose popover pointer is empty until show()
// has run. Buttons and labels are found by object name, so renaming one in the popover breaks
// these tests.
SVMarkersState::SVMarker marker(std::optional<QString> pe, std::optional<QString> vaf, QString name = {})
{
    SVMarkersState::SVMarker m;
    m.id = QUuid::createUuid();
    m.chrom1 = QStringLiteral("chr1");
    m.bp1 = 1'234'567;
    m.strand1 = QStringLiteral("+");
    m.chrom2 = QStringLiteral("chr5");
    m.bp2 = 8'900'000;
    m.strand2 = QStringLiteral("-");
    m.name = std::move(name);
    m.peSupport = std::move(pe);
    m.vaf = std::move(vaf);
    return m;
}

// A map window and the popover shown over it at an anchor in the map.
struct PopoverOnMap {
    QWidget map;
    // Turns null by itself when the popover is deleted, which is how actions() sees the deletion;
    // a raw pointer would dangle there.
    QPointer<SVMarkerInfoPopover> popover;

    // False when either window never came up.
    bool show(const SVMarkersState::SVMarker &m, QPointF anchor = QPointF(200, 100), QSize size = QSize(400, 200))
    {
        map.setGeometry(QRect(QPoint(300, 200), size));
        map.show();
        // The map must be on screen before the popover is placed, because the anchor is given in
        // the map's own coordinates.
        if (!QTest::qWaitForWindowExposed(&map))
            return false;
        popover = SVMarkerInfoPopover::showAt(m, &map, anchor);
        return QTest::qWaitForWindowExposed(popover);
    }
};

} // namespace

// Lets QVariant hold the optional, which addColumn and QFETCH need for the columns of
// texts_data().
Q_DECLARE_METATYPE(std::optional<QString>)

class SVMarkerInfoPopoverTest : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<std::optional<QString>>("pe");
        QTest::addColumn<std::optional<QString>>("vaf");
        QTest::addColumn<std::optional<QString>>("support");
        const std::optional<QString> none;
        // Wraps the text in the exact column type, since a data row accepts no implicit
        // conversion. fromUtf8 is needed for the en dash.
        auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
        // 0.456 is 45.6 percent and shows as 46; the count gets its thousands comma from the
        // locale passed in.
        QTest::newRow("count and fraction") << s("1234") << s("0.456") << s("1,234 pairs \u2013 46% VAF");
        QTest::newRow("12 and no vaf") << s("12") << none << s("12 pairs");
        QTest::newRow("not an integer") << s("n/a") << none << s("n/a pairs");
        // The fraction only ever follows a pair count, so a VAF alone gives no text at all.
        QTest::newRow("vaf without support") << none << s("0.5") << none;
        QTest::newRow("empty support") << s("") << s("0.5") << none;
        // 0.125 is exact in binary, so 12.5 is a true tie: rounding half to even would give 12,
        // not 13.
        QTest::newRow("0.125 rounds away from zero") << s("12") << s("0.125") << s("12 pairs \u2013 13% VAF");
        QTest::newRow("a vaf that is not a number") << s("12") << s("n/a") << s("12 pairs");
        // Text such as nan or inf can parse as a double, so a successful parse is not enough: the
        // value must also be finite.
        QTest::newRow("nan adds nothing") << s("12") << s("nan") << s("12 pairs");
        QTest::newRow("inf adds nothing") << s("12") << s("inf") << s("12 pairs");
        // 1e300 times 100 is 1e302, too large for any built-in integer, so a cast before
        // formatting would break. The expected digits come from printf formatting instead of a
        // 303-digit literal.
        QTest::newRow("beyond any integer") << s("12") << s("1e300") << s(QString("12 pairs \u2013 %1% VAF")
                                                                              .arg(QString::asprintf("%.0f", 1e302))
                                                                              .toUtf8()
                                                                              .constData());
    }
    void texts()
    {
        QFETCH(std::optional<QString>, pe);
        QFETCH(std::optional<QString>, vaf);
        // A fixed locale keeps the grouping commas independent of the machine's settings.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTEST(SVMarkerInfoPopover::supportText(marker(pe, vaf), english), "support");
        // The location takes nothing from support or VAF, so one string holds for all the rows.
        QCOMPARE(SVMarkerInfoPopover::locationText(marker(pe, vaf), english),
                 QStringLiteral("chr1:1,234,567 (+) \u2192 chr5:8,900,000 (-)"));
    }

    void titleAndPlainText()
    {
        QCOMPARE(SVMarkerInfoPopover::title(marker(std::nullopt, std::nullopt)), QStringLiteral("Structural Variant"));
        SVMarkerInfoPopover popover(marker(QStringLiteral("<b>7</b>"), std::nullopt, QStringLiteral("<i>del</i>")));
        auto *title = popover.findChild<QLabel *>(QStringLiteral("titleLabel"));
        QCOMPARE(title->text(), QStringLiteral("<i>del</i>"));
        // text() returns the tags unchanged in any format, so only the format check shows that
        // they are not rendered as rich text.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(popover.findChild<QLabel *>(QStringLiteral("supportValue"))->textFormat(), Qt::PlainText);
        QVERIFY(popover.minimumWidth() == 260 && popover.maximumWidth() == 340);
        QCOMPARE(popover.findChild<QToolButton *>(QStringLiteral("closeButton"))->toolTip(), QStringLiteral("Close"));
        // Without support there is no Support row.
        SVMarkerInfoPopover bare(marker(std::nullopt, QStringLiteral("0.5")));
        QVERIFY(!bare.findChild<QLabel *>(QStringLiteral("supportValue")));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("goTo");
        QTest::addColumn<int>("edit");
        QTest::addColumn<int>("dismissed");
        QTest::newRow("close") << "closeButton" << 0 << 0 << 1;
        QTest::newRow("go to") << "goToButton" << 1 << 0 << 0;
        QTest::newRow("edit") << "editButton" << 0 << 1 << 0;
    }
    void actions()
    {
        QFETCH(QString, button);
        PopoverOnMap shown;
        QVERIFY(shown.show(marker(QStringLiteral("5"), std::nullopt)));
        QPointer<SVMarkerInfoPopover> &popover = shown.popover;
        // The spies attach after the popover is shown and before the click, so they count only
        // what the click causes.
        QSignalSpy goTo(popover.data(), &SVMarkerInfoPopover::goToRequested);
        QSignalSpy edit(popover.data(), &SVMarkerInfoPopover::editRequested);
        QSignalSpy dismissed(popover.data(), &SVMarkerInfoPopover::dismissed);
        // QAbstractButton is the base of both QToolButton and QPushButton, so one lookup serves
        // the close button and the two action buttons.
        QTest::mouseClick(popover->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QTEST(int(goTo.count()), "goTo");
        QTEST(int(edit.count()), "edit");
        // An action button closes the popover without counting as a dismissal, so each click gives
        // exactly one of the three signals.
        QTEST(int(dismissed.count()), "dismissed");
        // Keeps processing events until the pointer is null, as the deletion may come after the
        // click has returned.
        QTRY_VERIFY(!popover); // closed and deleted
    }

    // "Edit" is filled with the accent orange itself, with a white label, in
    // either appearance.
    void editButtonIsFilledOrange()
    {
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            PopoverOnMap shown;
            QVERIFY(shown.show(marker(QStringLiteral("5"), std::nullopt)));
            QPointer<SVMarkerInfoPopover> &popover = shown.popover;
            auto *edit = popover->findChild<QPushButton *>("editButton");
            const QImage image = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The grabbed image is measured in device pixels, so the logical offset below is
            // scaled: 6 becomes 12 at a ratio of 2.
            const qreal dpr = image.devicePixelRatio();
            // Samples near the left edge at half height, to hit the fill and not the label.
            const QColor fill = image.pixelColor(int(6 * dpr), image.height() / 2);
            const QColor orange = ui::Color::accentOrange();
            QVERIFY2(std::abs(fill.red() - orange.red()) <= 6 && std::abs(fill.green() - orange.green()) <= 6 &&
                         std::abs(fill.blue() - orange.blue()) <= 6,
                     qPrintable(fill.name()));
            // Counts nearly white pixels as evidence of the label; the limit of 240 lets slightly
            // blended ones through.
            int white = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
                }
            QVERIFY(white > 10);
            popover->close();
        }
        // The loop ends in the dark appearance, so the light one is set again for the tests that
        // follow.
        ui::applyAppearance(false);
    }

    void clickOutsideDismisses()
    {
        PopoverOnMap shown;
        QVERIFY(shown.show(marker(std::nullopt, std::nullopt)));
        QSignalSpy dismissed(shown.popover.data(), &SVMarkerInfoPopover::dismissed);
        shown.popover->close(); // what a click outside a popup does
        QCOMPARE(dismissed.count(), 1);
    }

    // A marker near the map window's edge opens its popover inside the
    // window: below the marker, or above it where the room below runs out.
    void keptInsideTheWindow_data()
    {
        QTest::addColumn<QPointF>("anchor"); // in the 500 x 320 map
        QTest::addColumn<bool>("below");
        QTest::newRow("middle") << QPointF(250, 40) << true;
        // Only 5 of the 500 pixels lie to the right and the popover is at least 260 wide, so it
        // has to shift left.
        QTest::newRow("right edge") << QPointF(495, 40) << true;
        QTest::newRow("left edge") << QPointF(3, 40) << true;
        // Just 5 pixels remain below an anchor at 315 in a height of 320, so this one has to open
        // above.
        QTest::newRow("bottom right") << QPointF(495, 315) << false;
    }
    void keptInsideTheWindow()
    {
        QFETCH(QPointF, anchor);
        PopoverOnMap shown;
        QVERIFY(shown.show(marker(QStringLiteral("5"), QStringLiteral("0.5")), anchor, QSize(500, 320)));
        const QRect frame = shown.popover->frameGeometry();
        QVERIFY2(shown.map.frameGeometry().contains(frame),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width())
                                .arg(frame.height())));
        // mapToGlobal puts the anchor in screen coordinates, the same as the popover's frame.
        QTEST(frame.top() > shown.map.mapToGlobal(anchor.toPoint()).y(), "below");
        shown.popover->close();
    }
};

KESTRINE_TEST(SVMarkerInfoPopoverTest)
#include "SVMarkerInfoPopoverTest.moc"
