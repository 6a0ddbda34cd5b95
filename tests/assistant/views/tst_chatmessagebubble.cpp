/*
 * Checks ChatMessageBubble from the text to the screen: how each line is classified, styled, laid
 * out, hit by the pointer and painted. Tests that depend on positions first size the bubble with
 * heightForWidth, then pointOver() turns a line and a character offset into a widget point for
 * simulated mouse events. A clicked sample link reaches the handler that init() registers with the
 * router, which records the id in `opened`; a clicked web link reaches a LinkCatcher registered
 * with QDesktopServices. Both registrations outlast a single bubble, so they are undone after use.
 */
#include "TestMain.h"

#include "assistant/views/ChatMessageBubble.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "ui/UrlRouter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTextLayout>
#include <QTimeZone>

using Kind = ChatMessageBubble::LineKind;
// Test-data columns are typed by metatype, so the enum needs one before addColumn and QFETCH can
// carry it.
Q_DECLARE_METATYPE(ChatMessageBubble::LineKind)

namespace {

// Catches what the router hands to the desktop.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // This has to be a slot: QDesktopServices is given the name "open" and calls it through the
    // meta-object.
    void open(const QUrl &url) { opened << url; }
};

// Upper case and without braces, a form QUuid::fromString accepts. Tests compare hrefs with this
// exact text, so the bubble must not rewrite the id.
const QString sampleId = "6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E";

ChatMessage assistant(const QString &content)
{
    // The fixed UTC time gives timeWithoutDate() a known date to look for in the time label.
    return ChatMessage::make(ChatMessage::Role::assistant, content,
                             QDateTime(QDate(2026, 3, 14), QTime(15, 45), QTimeZone::utc()));
}

// The widget point over the character at offset `at` of line `line`.
QPoint pointOver(const ChatMessageBubble &bubble, int line, int at)
{
    // A gap line has no layout, so `line` must be one with text, and the bubble must already have
    // its size.
    const QTextLayout *layout = bubble.lineLayout(line);
    const QTextLine textLine = layout->lineForTextPosition(at);
    // cursorToX gives the edge before the character; 2 more pixels put the point on the glyph
    // instead of on the boundary with its neighbour.
    const qreal x = textLine.cursorToX(at) + 2;
    const qreal y = textLine.y() + textLine.height() / 2;
    // Three coordinate systems are added up: the point within the layout, the line's place within
    // the body, and the body's place within the widget.
    return (bubble.lineRect(line).topLeft() + QPointF(x, y)).toPoint() + bubble.bodyOrigin();
}

QTextCharFormat formatAt(const ChatMessageBubble &bubble, int line, int at)
{
    return bubble.formatAt(line, at);
}

} // namespace

// `opened` holds the id of the last sample link the router passed on. A null id means that none
// has arrived since it was last cleared, which is how tests show that a click opened nothing.
class ChatMessageBubbleTest : public QObject {
    Q_OBJECT

    QUuid opened;

private slots:
    void init()
    {
        opened = QUuid();
        ui::UrlRouter::setSampleHandler([this](const QUuid &id) { opened = id; });
    }
    // The handler captures this test object, so it is taken out again after each test.
    void cleanup() { ui::UrlRouter::setSampleHandler({}); }

    void lineKinds_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("h3") << "### Summary" << Kind::heading3;
        QTest::newRow("h2") << "## Summary" << Kind::heading2;
        QTest::newRow("h1") << "# Summary" << Kind::heading1;
        QTest::newRow("dash bullet") << "- item" << Kind::bullet;
        QTest::newRow("star bullet") << "* item" << Kind::bullet;
        QTest::newRow("empty") << "" << Kind::gap;
        QTest::newRow("spaces") << "   " << Kind::gap;
        QTest::newRow("a tab") << "\t" << Kind::gap;
        // A marker counts only with a space after it, and headings stop at three hashes: "#word",
        // "-item" and "#### x" all stay text.
        QTest::newRow("hash word") << "#word" << Kind::text;
        QTest::newRow("four hashes") << "#### x" << Kind::text;
        QTest::newRow("dash word") << "-item" << Kind::text;
        QTest::newRow("leading space heading") << " ## x" << Kind::text;
        // A lone carriage return is text although spaces and a tab make a gap, so replacing the
        // rule with a check for an empty trimmed() string would change this row.
        QTest::newRow("carriage return") << "\r" << Kind::text;
    }
    void lineKinds()
    {
        QFETCH(QString, line);
        QFETCH(Kind, kind);
        QCOMPARE(ChatMessageBubble::lineKind(line), kind);
    }

    void replyLayout()
    {
        // The reply splits into five lines: heading, gap, bullet, the four-hash text, and a last
        // gap after the final line feed.
        ChatMessageBubble bubble(assistant("## Heading **kept**\n\n- see [K562](sample://" +
                                           sampleId + ")\n#### four\n"));
        QCOMPARE(bubble.lineCount(), 5);
        QCOMPARE(bubble.lineText(0), QString("Heading **kept**"));
        QCOMPARE(formatAt(bubble, 0, 0).font().pixelSize(), 14);
        QCOMPARE(formatAt(bubble, 0, 0).font().weight(), QFont::DemiBold);
        // Line rectangles depend on the width, so the bubble is sized before they are read.
        bubble.resize(600, bubble.heightForWidth(600));
        QCOMPARE(bubble.lineRect(1).height(), 6.0);
        QVERIFY(!bubble.lineLayout(1));
        // Lines stand 4 apart.
        QCOMPARE(bubble.lineRect(1).top(), bubble.lineRect(0).bottom() + 4);
        // A blank line therefore puts 14 between its neighbours: 4 of spacing, 6 of gap and 4 of
        // spacing again.
        QCOMPARE(bubble.lineRect(2).top(), bubble.lineRect(1).bottom() + 4);
        QCOMPARE(bubble.lineText(2), QString("•see K562"));
        // The bullet is one character with no space after it in the text: "•" is 0, "see" is 1 to
        // 3, the space is 4, so "K562" starts at 5.
        const QTextCharFormat link = formatAt(bubble, 2, 5);
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), "sample://" + sampleId);
        QCOMPARE(link.fontWeight(), int(QFont::Bold));
        QCOMPARE(link.foreground().color(), ui::Color::brandNavy.resolved(bubble.palette()));
        // The underline belongs to hovering; at rest a sample link is told apart by weight and
        // colour.
        QVERIFY(!link.fontUnderline());
        QCOMPARE(bubble.lineText(3), QString("#### four"));
        // A trailing line feed ends the reply with a gap.
        QCOMPARE(bubble.lineRect(4).height(), 6.0);
    }

    void inlineLooks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        // `at` counts in the shown text, after the marks are gone. In "an aside" offset 4 is the
        // "s" of the emphasised word.
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("emphasis") << "an *aside*" << "an aside" << 4 << "" << false << true;
        QTest::newRow("strong") << "a **key** word" << "a key word" << 3 << "" << true << false;
        QTest::newRow("code") << "run `ls`" << "run ls" << 4 << "" << false << false;
        QTest::newRow("https link") << "[COSMIC](https://cosmic.org)" << "COSMIC" << 1
                                    << "https://cosmic.org" << false << false;
        // An image is reduced to its alternative text, with neither a link nor a picture.
        QTest::newRow("image") << "![plot](https://example.org/p.png)" << "plot" << 1 << ""
                               << false << false;
        QTest::newRow("raw html") << "<b>MYC</b>" << "<b>MYC</b>" << 4 << "" << false << false;
        // A file link still becomes an anchor here. Refusing it is the router's job at the moment
        // of the click, as clicksGoThroughTheRouter() shows.
        QTest::newRow("file link") << "[passwd](file:///etc/passwd)" << "passwd" << 1
                                   << "file:///etc/passwd" << false << false;
        // The control character keeps the whole line literal, so the link after it is shown as its
        // source text. Offset 3 is the "a" inside the brackets.
        QTest::newRow("refused line") << QString("x\x01[a](sample://b)")
                                      << QString("x\x01[a](sample://b)") << 3 << "" << false
                                      << false;
    }
    void inlineLooks()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QFETCH(int, at);
        QFETCH(QString, href);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        ChatMessageBubble bubble(assistant(line));
        QCOMPARE(bubble.bodyText(), shown);
        const QTextCharFormat f = formatAt(bubble, 0, at);
        QCOMPARE(f.isAnchor(), !href.isEmpty());
        QCOMPARE(f.anchorHref(), href);
        QCOMPARE(f.fontWeight() >= QFont::Bold, bold);
        QCOMPARE(f.fontItalic(), italic);
        QCOMPARE(f.objectType(), int(QTextFormat::NoObject)); // no image is ever placed
        // Only the code row starts with "run". Its look may come from a fixed-pitch font or from a
        // background brush; either one satisfies the check.
        if (line.startsWith("run"))
            QCOMPARE(f.fontFixedPitch() || f.font().fixedPitch() || f.background().style() != Qt::NoBrush,
                     true);
    }

    void userTextIsLiteral()
    {
        const QString content = "**not bold** # [x](sample://" + sampleId + ") <b>";
        ChatMessageBubble bubble(ChatMessage::make(ChatMessage::Role::user, content,
                                                   QDateTime::currentDateTime()));
        QCOMPARE(bubble.bodyText(), content);
        // Offset 20 is the "a" of "sample" in the link's target, which would not even be displayed
        // if user text were parsed as markup.
        QVERIFY(!formatAt(bubble, 0, 20).isAnchor());
    }

    void timeWithoutDate()
    {
        ChatMessageBubble bubble(assistant("x"));
        const QDateTime when = bubble.message().timestamp.toLocalTime();
        // Only the first two characters are compared with the locale's short format; the minutes,
        // and the absence of seconds and of the date, are checked separately below.
        QCOMPARE(bubble.timeText().left(2), QLocale().toString(when.time(), QLocale::ShortFormat).left(2));
        QVERIFY(bubble.timeText().contains(when.toString("mm")));
        QVERIFY(!bubble.timeText().contains(when.toString("mm:ss")));
        QVERIFY(!bubble.timeText().contains("2026"));
        QVERIFY(!bubble.timeText().contains("14"));
    }

    void columnWidths()
    {
        ChatMessageBubble wide(assistant(QString("word ").repeated(400)));
        wide.resize(1200, wide.heightForWidth(1200));
        QCOMPARE(wide.bodyOrigin().x(), 10);
        // However wide the widget gets, the text column of a reply stops growing at 620.
        QVERIFY(wide.textWidth() <= 620);
        ChatMessageBubble narrow(ChatMessage::make(ChatMessage::Role::user,
                                                   QString("word ").repeated(400),
                                                   QDateTime::currentDateTime()));
        narrow.resize(300, narrow.heightForWidth(300));
        // At least 40 free on the left, the body inside 10 of padding.
        QVERIFY(narrow.bodyOrigin().x() >= 50);
        // 300 wide, less 40 kept free on the left and 10 of padding on both sides of the body,
        // leaves 240.
        QCOMPARE(narrow.textWidth(), 240.0);
        // heightForWidth answers for any width without a resize; fewer words fit on a line at 300,
        // so the text stands taller.
        QVERIFY(narrow.heightForWidth(300) > narrow.heightForWidth(1200));
    }

    void hoverUnderlinesTheLinesSampleLinks()
    {
        const QString link = "[K562](sample://" + sampleId + ")";
        ChatMessageBubble bubble(assistant("## Title\nsee " + link + " and " + link +
                                           "\nplain [web](https://x.org) line"));
        bubble.resize(600, bubble.heightForWidth(600));
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));

        QTest::mouseMove(&bubble, pointOver(bubble, 1, 1)); // over "see", not a link
        QTRY_COMPARE(bubble.hoveredLine(), 1);
        QVERIFY(formatAt(bubble, 1, 5).fontUnderline());
        QVERIFY(formatAt(bubble, 1, 15).fontUnderline()); // both links of the line
        QVERIFY(!formatAt(bubble, 1, 0).fontUnderline());
        // The hand appears over plain "see" too, as the line and not just the link reacts.
        QCOMPARE(bubble.cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseMove(&bubble, pointOver(bubble, 2, 8)); // over the web link
        QTRY_COMPARE(bubble.hoveredLine(), -1);
        QVERIFY(!formatAt(bubble, 1, 5).fontUnderline());
        QVERIFY(!formatAt(bubble, 2, 7).fontUnderline());

        QTest::mouseMove(&bubble, pointOver(bubble, 2, 1)); // plain text of that line
        QTRY_COMPARE(bubble.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(&bubble, pointOver(bubble, 0, 1)); // the heading
        // The hovered line and the cursor should stay as the previous move left them, because a
        // heading without links has nothing to react.
        QCOMPARE(bubble.hoveredLine(), -1);
        QCOMPARE(bubble.cursor().shape(), Qt::ArrowCursor);
    }

    void clicksGoThroughTheRouter()
    {
        ChatMessageBubble bubble(assistant("[K562](sample://" + sampleId +
                                           ")\n[passwd](file:///etc/passwd)"));
        bubble.resize(600, bubble.heightForWidth(600));
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, pointOver(bubble, 0, 1));
        QCOMPARE(opened, QUuid::fromString(sampleId));

        // Cleared so that the check after the second click cannot see the id from the first.
        opened = QUuid();
        // Registered before the click because the warning is logged during it. It is also a check:
        // Qt Test fails the function if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "[router] refused a link with scheme file");
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, pointOver(bubble, 1, 1));
        QVERIFY(opened.isNull());
    }

    // Links are found under the pointer on every wrapped line of a long
    // line; the space beside the text and the gaps between lines open nothing.
    void linksHitOnWrappedLines()
    {
        // Declared before the handler is set and alive until it is removed, since QDesktopServices
        // keeps only a reference to this object.
        LinkCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        // 150 characters on each side of the link push it onto a later wrapped line at a width of
        // 400.
        const QString words = QString("word ").repeated(30);
        ChatMessageBubble bubble(assistant("- " + words + "[the catalogue](https://cosmic.org/x) " + words +
                                           "\n\n[K562](sample://" + sampleId + ")"));
        bubble.resize(400, bubble.heightForWidth(400));
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        const QTextLayout *layout = bubble.lineLayout(0);
        // Three lines are needed because the next checks compare the indents of the second and
        // third.
        QVERIFY(layout->lineCount() >= 3);
        // The bullet hangs: wrapped lines start under the text, not the bullet.
        QVERIFY(layout->lineAt(1).x() > layout->lineAt(0).x());
        QCOMPARE(layout->lineAt(1).x(), layout->lineAt(2).x());

        // "the " stands in front of "catalogue", so `at` - 3 further down is the "h" of "the",
        // still inside the link text.
        const int at = int(bubble.lineText(0).indexOf("catalogue"));
        QTest::mouseMove(&bubble, pointOver(bubble, 0, at));
        QTRY_COMPARE(bubble.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, pointOver(bubble, 0, at));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://cosmic.org/x")});
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, pointOver(bubble, 0, at - 3)); // "the": still the link
        QCOMPARE(catcher.opened.size(), 2);
        // Offset 3 is the "r" of the first "word", after the bullet at offset 0.
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, pointOver(bubble, 0, 3)); // plain words
        QCOMPARE(catcher.opened.size(), 2);
        QTest::mouseMove(&bubble, pointOver(bubble, 0, 3));
        QTRY_COMPARE(bubble.cursor().shape(), Qt::ArrowCursor);

        // The gap line and the free space right of the sample link.
        const QPoint origin = bubble.bodyOrigin();
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, (bubble.lineRect(1).center() + origin).toPoint());
        // naturalTextRect covers just the text, not the full line width, so a point to the right
        // of it is free space within the same line.
        const QRectF link = bubble.lineLayout(2)->lineAt(0).naturalTextRect().translated(bubble.lineRect(2).topLeft());
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, (link.topRight() + QPointF(20, link.height() / 2) + origin).toPoint());
        // One check covers both clicks above, the one in the gap and the one 20 pixels right of
        // the link.
        QVERIFY(opened.isNull());
        // The same coordinate sums now aim at the middle of the link and do open it, which shows
        // that the two earlier clicks missed for the right reason.
        QTest::mouseClick(&bubble, Qt::LeftButton, {}, (link.center() + origin).toPoint());
        QCOMPARE(opened, QUuid::fromString(sampleId));
        // Removed before the catcher goes out of scope, so later https links are not sent to a
        // destroyed object.
        QDesktopServices::unsetUrlHandler("https");
    }

    // The hover underline is painted over the laid-out line.
    void hoverUnderlineIsPainted()
    {
        ChatMessageBubble bubble(assistant("see [K562](sample://" + sampleId + ") now"));
        bubble.resize(400, bubble.heightForWidth(400));
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        const QImage before = bubble.grab().toImage();
        // The pointer rests on "see", outside the link, so the underline comes from hovering the
        // line.
        QTest::mouseMove(&bubble, pointOver(bubble, 0, 1));
        QTRY_COMPARE(bubble.hoveredLine(), 0);
        const QImage during = bubble.grab().toImage();
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            during.save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/bubble-hover.png");
        // Only below the link's text does anything change.
        const QTextLine line = bubble.lineLayout(0)->lineAt(0);
        const QPoint origin = bubble.bodyOrigin();
        // In "see K562 now" the link runs from offset 4 up to, but not including, 8; the two
        // cursor positions are its left and right edges in widget coordinates.
        const int left = int(line.cursorToX(4)) + origin.x(), right = int(line.cursorToX(8)) + origin.x();
        int changedInLink = 0, changedElsewhere = 0;
        // The conditional picks which counter goes up for each pixel that differs. Inside means
        // within a pixel of the link's edges and from about the baseline down; a change anywhere
        // else counts against the bubble.
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != during.pixel(x, y))
                    ++(x >= left - 1 && x <= right + 1 && y > origin.y() + line.ascent() - 1 ? changedInLink
                                                                                            : changedElsewhere);
        // Even a one-pixel underline changes about as many pixels as the link is wide; asking for
        // more than half leaves room for its exact extent.
        QVERIFY(changedInLink > (right - left) / 2);
        QCOMPARE(changedElsewhere, 0);
        QTest::mouseMove(&bubble, QPoint(bubble.width() - 2, bubble.height() - 2));
        QTRY_COMPARE(bubble.hoveredLine(), -1);
        // With the pointer gone the picture must match the first one exactly, so hovering leaves
        // no trace and moves no text.
        QCOMPARE(bubble.grab().toImage(), before);
    }

    // Latin text skips OpenType shaping; a line that needs it is shaped.
    void shapingByScript_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("shaped");
        QTest::newRow("latin") << "Fusion of BCR — ABL1 → 42 reads, 5′ end" << false;
        QTest::newRow("greek and cyrillic") << "α-helix, белок" << false;
        QTest::newRow("arabic") << "اندماج BCR-ABL1" << true;
        QTest::newRow("devanagari") << "संलयन" << true;
        QTest::newRow("combining accent") << QString("cafe\u0301") << true;
        QTest::newRow("emoji sequence") << QString("done \U0001F44D\U0001F3FD") << true;
        QTest::newRow("zero-width joiner") << QString("a\u200Db") << true;
    }
    void shapingByScript()
    {
        QFETCH(QString, line);
        QFETCH(bool, shaped);
        ChatMessageBubble bubble(assistant(line));
        bubble.resize(400, bubble.heightForWidth(400));
        QCOMPARE(bubble.lineText(0), line);
        // PreferNoShaping marks the quick path, so a line is shaped when the flag is absent; hence
        // the negation.
        QCOMPARE(!(bubble.lineLayout(0)->font().styleStrategy() & QFont::PreferNoShaping), shaped);
        QVERIFY(bubble.lineRect(0).height() > 10);
    }

    void screenshots()
    {
        const QString reply = "## BCR-ABL1 fusions\n\nI found **1 sample** with a *t(9;22)*:\n\n- [K562](sample://" +
                              sampleId + ") — `42` split reads\n* No <b>MYC</b> gain\n"
                              "See the [COSMIC catalogue](https://cancer.sanger.ac.uk).";
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QWidget window;
            window.resize(700, 10);
            // Both bubbles are declared after their parent window, so they are destroyed first and
            // the window does not try to delete objects on the stack.
            ChatMessageBubble a(assistant(reply), &window);
            ChatMessageBubble u(ChatMessage::make(ChatMessage::Role::user,
                                                  "Which of my samples have a BCR-ABL1 fusion?",
                                                  QDateTime::currentDateTime()),
                                &window);
            // The user's bubble is placed first because the reply's top is worked out from its
            // bottom edge, and the window's height from the reply's.
            u.setGeometry(0, 8, 700, u.heightForWidth(700));
            a.setGeometry(0, u.geometry().bottom() + 12, 700, a.heightForWidth(700));
            window.resize(700, a.geometry().bottom() + 8);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QImage img = window.grab().toImage();
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                img.save(QString("%1/bubble-%2.png")
                             .arg(qEnvironmentVariable("KESTRINE_SCREENSHOTS"),
                                  dark ? "dark" : "light"));
            // The user's bubble is tinted navy at the right; the reply sits on the left.
            const QColor right = img.pixelColor(695 - 4, u.geometry().center().y());
            // The sample point is x = 691, near the right edge and halfway down the user's bubble,
            // where the window colour would mean no tint.
            QVERIFY(right != window.palette().color(QPalette::Window));
            QCOMPARE(img.pixelColor(699, a.geometry().center().y()),
                     window.palette().color(QPalette::Window));
        }
        // The appearance applies to the whole application, so it is set back to light for the
        // tests that follow.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(ChatMessageBubbleTest)
#include "tst_chatmessagebubble.moc"
