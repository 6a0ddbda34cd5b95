/*
 * Tests the chat views with a real ChatStore and CloudClient talking to an in-process HTTP server.
 * init() builds the server, a signed-in account, the client, the session and a temporary data
 * folder; a test then adjusts `options`, calls serve() to install the routes, makes a store and
 * puts a view on it. A question goes from the view to the store and on to the server's /chat
 * route, and comes back as bubbles, an error line or a usage figure. That happens over the event
 * loop, so results are awaited with the QTRY macros or testsupport::await().
 */
#include "Await.h"
#include "Backend.h"
#include "DemoChat.h"
#include "DemoFaults.h"
#include "DemoReplies.h"
#include "TestMain.h"

#include "assistant/ChatStore.h"
#include "assistant/views/ChatFooter.h"
#include "assistant/views/ChatMessageBubble.h"
#include "assistant/views/ChatView.h"
#include "assistant/views/SampleChatPanel.h"
#include "assistant/views/TypingIndicatorBubble.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using Tone = ChatFooter::Tone;
// Lets the errorLines and usage tables carry a tone as a column of its own.
Q_DECLARE_METATYPE(ChatFooter::Tone)

namespace {

// A body that is not JSON gives an empty object, so a missing field reads as an empty string and
// the comparison fails instead of crashing.
QJsonObject bodyOf(const backend::Request &r) { return QJsonDocument::fromJson(r.body).object(); }

} // namespace

class ChatViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<backend::DemoAuth> auth;
    // Shared with the routes, so a fault can still be added after serve(), as errorLines() does.
    std::shared_ptr<backend::DemoFaults> faults;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<core::UrlSession> session;
    std::unique_ptr<QTemporaryDir> data;
    // Set back by init() before each test; a test that needs another delay changes it before
    // calling serve().
    backend::DemoChatOptions options;
    // The account's id on the server. It also forms part of the name of the history file that the
    // long conversation test writes.
    QUuid user;

    // Without a sample the store holds the general conversation, and without a location it uses
    // the test's temporary folder. The store gets plain pointers to the client and session, so it
    // must be gone before cleanup(); tests keep it in a local variable for that reason.
    std::unique_ptr<ChatStore> makeStore(std::optional<QUuid> sample = std::nullopt,
                                         std::optional<QString> dataLocation = std::nullopt)
    {
        ChatStore::Environment e;
        e.dataLocation = dataLocation.value_or(data->path());
        e.client = client.get();
        e.session = session.get();
        return std::make_unique<ChatStore>(user, sample, e);
    }
    void serve() { backend::installChatRoutes(*server, *auth, options, faults); }
    // Counts requests that have reached the server, which happens before any reply is back.
    int chats() const { return server->count("POST", "/chat"); }

    // These four look widgets up by object name at any depth, so they work for ChatView and
    // SampleChatPanel alike. They return null if the name is not found.
    static QPlainTextEdit *composer(QWidget *w) { return w->findChild<QPlainTextEdit *>("composer"); }
    static QToolButton *sendButton(QWidget *w) { return w->findChild<QToolButton *>("sendButton"); }
    static QPushButton *startOver(QWidget *w) { return w->findChild<QPushButton *>("startOverButton"); }
    static QWidget *suggestions(QWidget *w) { return w->findChild<QWidget *>("suggestions"); }

private slots:
    // The quota message groups its digits, and "100,000" is only certain with a fixed locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        server = std::make_unique<backend::Server>();
        auth = std::make_unique<backend::DemoAuth>();
        faults = std::make_shared<backend::DemoFaults>();
        user = QUuid::fromString(auth->addUser("ada@lab.org", "ada").id);
        options = {};
        // Long enough for a test to look at the view while the answer is still pending.
        options.replyDelay = 300ms;
        client = std::make_unique<CloudClient>(server->baseUrl());
        const auto [access, refresh] = auth->signIn("ada@lab.org");
        client->setTokens(access, refresh, 3600);
        session = std::make_unique<core::UrlSession>(core::UrlSession::Config{90s, 120s});
        data = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Users go before what they use: the session and client are dropped before the server they
        // talk to is stopped.
        session.reset();
        client.reset();
        server->stop();
        server.reset();
        auth.reset();
    }

    void starterQuestionSendsAtOnce()
    {
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(suggestions(&view)->isVisible());
        const auto rows = view.findChildren<QWidget *>("suggestionRow");
        QCOMPARE(rows.size(), 5);
        // With no messages there is nothing to start over from.
        QVERIFY(!startOver(&view)->isEnabled());

        composer(&view)->setPlainText("something typed");
        // The click sends the third question itself, not the draft, and the typed text is
        // discarded along with it.
        QTest::mouseClick(rows[2], Qt::LeftButton);
        QCOMPARE(composer(&view)->toPlainText(), QString());
        // Waiting for the request rather than the reply keeps the next checks inside the pending
        // period, which lasts at least the 300 ms delay.
        QTRY_COMPARE(chats(), 1);
        QCOMPARE(bodyOf(server->requests("POST", "/chat")[0]).value("message").toString(),
                 ChatView::starterQuestions()[2]);
        QVERIFY(!suggestions(&view)->isVisible());
        QVERIFY(startOver(&view)->isEnabled()); // also while the answer is pending
        // One bubble for the question and one for the answer.
        QTRY_COMPARE(view.bubbles().size(), 2);
        QVERIFY(!view.typingIndicator()->isVisible());
    }

    // A home folder that cannot be written: the screen says so, once, and the
    // conversation still works in memory.
    void historyThatCannotBeKeptIsSaid()
    {
        serve();
        auto kept = makeStore();
        ChatView fine(kept.get());
        fine.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fine));
        // The note exists in every view and is merely hidden while history can be kept, so its
        // visibility is what counts.
        QCOMPARE(fine.findChildren<QLabel *>("historyNotKeptNote").size(), 1);
        QVERIFY(!fine.findChild<QLabel *>("historyNotKeptNote")->isVisible());

        // A regular file stands where the data folder should be. No folder can be created beneath
        // it, even by an account that ignores permission bits, so the failure is certain.
        QFile blocker(data->filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto store = makeStore(std::nullopt, blocker.fileName());
        ChatView view(store.get());
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<QLabel *> notes = view.findChildren<QLabel *>("historyNotKeptNote");
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes.first()->isVisible());
        QVERIFY(notes.first()->text().contains("will not be kept"));
        QCOMPARE(notes.first()->textFormat(), Qt::PlainText);
        composer(&view)->setPlainText("Hello");
        QTest::mouseClick(sendButton(&view), Qt::LeftButton);
        QTRY_COMPARE(view.bubbles().size(), 2);
        // Two messages later there is still a single note: the view does not add one per message.
        QCOMPARE(view.findChildren<QLabel *>("historyNotKeptNote").size(), 1);
        QVERIFY(notes.first()->isVisible());
    }

    // The grey of the disabled send button follows the appearance: back in
    // light after dark it is the light grey again, plainly visible on white.
    void disabledSendButtonFollowsTheAppearance()
    {
        serve();
        auto store = makeStore();
        // Starts from a known appearance, as the first picture is the reference for the last.
        ui::applyAppearance(false);
        ChatView view(store.get());
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QToolButton *send = sendButton(&view);
        QVERIFY(!send->isEnabled());
        // Takes the top left pixel as the background and subtracts the darkest grey in the
        // picture. On white (255) a darkest pixel of 160 gives 95. It measures dark marks on a
        // light ground, so it is used only for the light picture.
        const auto contrast = [](const QImage &image) {
            const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
            const int background = qGray(rgb.pixel(0, 0));
            int darkest = 255;
            for (int y = 0; y < rgb.height(); ++y)
                for (int x = 0; x < rgb.width(); ++x)
                    darkest = std::min(darkest, qGray(rgb.pixel(x, y)));
            return background - darkest;
        };
        const QImage light = send->grab().toImage();
        QVERIFY2(contrast(light) >= 80, qPrintable(QString::number(contrast(light))));
        ui::applyAppearance(true);
        // The new palette reaches the button through events, so both the palette and the picture
        // are waited for.
        QTRY_VERIFY(ui::isDarkPalette(send->palette()));
        QTRY_VERIFY(send->grab().toImage() != light);
        ui::applyAppearance(false);
        QTRY_VERIFY(!ui::isDarkPalette(send->palette()));
        // Equality of the whole picture, not just of the contrast, shows that nothing from the
        // dark appearance is left on the button.
        QTRY_COMPARE(send->grab().toImage(), light);
    }

    void blankDraftSendsNothing()
    {
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        composer(&view)->setPlainText("  \n \t");
        QVERIFY(!sendButton(&view)->isEnabled());
        QVERIFY(!view.canSend());
        composer(&view)->setFocus();
        // Return on a blank draft neither sends, nor clears the field, nor inserts a line break;
        // the text must come out unchanged.
        QTest::keyClick(composer(&view), Qt::Key_Return);
        QCOMPARE(composer(&view)->toPlainText(), QString("  \n \t"));
        QCOMPARE(store->messages().size(), 0);
        QCOMPARE(chats(), 0);
    }

    void draftIsTrimmedAndClearedBeforeTheAnswer()
    {
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        composer(&view)->setFocus();
        QTest::keyClicks(composer(&view), "  hello");
        // Shift+Return adds a line feed, so the draft now has white space at both ends for the
        // trimming to remove.
        QTest::keyClick(composer(&view), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(composer(&view)->toPlainText(), QString("  hello\n"));
        QVERIFY(sendButton(&view)->isEnabled());
        QTest::keyClick(composer(&view), Qt::Key_Return);
        // No waiting here: the field is emptied and locked, and the question is in the store,
        // before control returns from the key press.
        QCOMPARE(composer(&view)->toPlainText(), QString());
        QVERIFY(store->isSending());
        QVERIFY(!composer(&view)->isEnabled());
        QVERIFY(!sendButton(&view)->isEnabled());
        QCOMPARE(store->messages().at(0).content, QString("hello"));
        QTRY_VERIFY(!store->isSending());
        QVERIFY(composer(&view)->isEnabled());
        // A disabled widget loses the keyboard focus, so the view has to give it back once the
        // answer is in.
        QTRY_COMPARE(view.focusWidget(), static_cast<QWidget *>(composer(&view)));
        QCOMPARE(bodyOf(server->requests("POST", "/chat")[0]).value("message").toString(),
                 QString("hello"));
    }

    void typingIndicatorCycles()
    {
        // The delay has to outlast a full round of the indicator, or it would be hidden before its
        // phase returns to 0.
        options.replyDelay = 2000ms;
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TypingIndicatorBubble *typing = view.typingIndicator();
        QVERIFY(!typing->isVisible());
        QVERIFY(!typing->isTicking());
        view.send("question");
        QVERIFY(typing->isVisible());
        QVERIFY(typing->isTicking());
        QCOMPARE(typing->phase(), 0);
        // Waited for one after another, these fix the order 0, 1, 2 and back to 0. A phase that
        // was skipped or a fourth one would leave one of them unmet or show up between them only
        // if it lasted.
        QTRY_COMPARE(typing->phase(), 1);
        QTRY_COMPARE(typing->phase(), 2);
        QTRY_COMPARE(typing->phase(), 0);
        // The timeout is raised because the reply itself takes two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!store->isSending(), 10000);
        QVERIFY(!typing->isVisible());
        // Hiding alone is not enough; the timer must stop too, or it would go on running behind
        // every idle chat.
        QVERIFY(!typing->isTicking());
    }

    void errorLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        // The figure in the text is the reply's own `limit`, grouped by the locale set in
        // initTestCase().
        QTest::newRow("quota") << 429
                               << QByteArray(R"({"error":"x","tokens_used_today":100000,"limit":100000})")
                               << "Daily chat limit reached (100,000 tokens). Resets at midnight UTC."
                               << Tone::red;
        // The server's detail is put between U+2068 and U+2069, which isolate its text direction
        // from the brackets around it.
        QTest::newRow("upstream with detail")
            << 502 << QByteArray(R"({"detail":"model busy"})")
            << "Chat request failed. Please try again. (\u2068model busy\u2069)" << Tone::orange;
        // Without a usable detail the brackets are left out altogether.
        QTest::newRow("upstream without detail")
            << 502 << QByteArray() << "Chat request failed. Please try again." << Tone::orange;
        QTest::newRow("not configured") << 503 << QByteArray("{}")
                                        << "Chat is not available — please contact your admin."
                                        << Tone::red;
        // A status without a message of its own falls back to the network error line, even though
        // the server did answer.
        QTest::newRow("other status") << 500 << QByteArray("x")
                                      << "Network error — please check your connection."
                                      << Tone::orange;
        QTest::newRow("detail is plain text")
            << 502 << QByteArray(R"({"detail":"<b>x</b>"})")
            << "Chat request failed. Please try again. (\u2068<b>x</b>\u2069)" << Tone::orange;
        // An override in the server's text ends at the isolate: the ")" stays ours.
        QTest::newRow("detail with a direction override")
            << 502 << QByteArray("{\"detail\":\"lnk\u202ERLO\u2069\\n\"}")
            << "Chat request failed. Please try again. (\u2068lnk\u202ERLO \u2069)" << Tone::orange;
    }
    // In the direction override row the detail contains its own U+2069 and a line feed. The shown
    // text has lost that mark, which would have closed the isolate early, and has a space for the
    // line feed, so "RLO" is followed by a space and then by the closing mark the view added.
    void errorLines()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        serve();
        faults->fail("/chat", {}, backend::Reply::json(body, status));
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.send("why?");
        auto *line = view.findChild<QLabel *>("errorLine");
        QTRY_VERIFY(view.lastError().has_value());
        QCOMPARE(view.lastError()->text, text);
        QCOMPARE(view.lastError()->tone, tone);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), text);
        // Plain text format is what keeps "<b>x</b>" from the server visible as characters.
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->palette().color(QPalette::WindowText), ChatFooter::colorOf(tone, view.palette()));
        QCOMPARE(store->messages().size(), 1); // the question stays
        QCOMPARE(composer(&view)->toPlainText(), QString()); // not given back

        composer(&view)->setFocus();
        // The first key typed afterwards clears the error, both the stored value and the label.
        QTest::keyClick(composer(&view), Qt::Key_A);
        QVERIFY(!view.lastError());
        QVERIFY(!line->isVisible());
    }

    void noConnectionIsANetworkError()
    {
        // Nothing normally listens on port 1 of the local machine, so the connection is refused at
        // once and no routes are needed.
        CloudClient offline(QUrl("http://127.0.0.1:1"));
        offline.setTokens("A", "R", 3600);
        // Built by hand because makeStore() would put in the shared, working client. Client, store
        // and view are declared in that order, so each outlives the one using it.
        ChatStore::Environment e;
        e.dataLocation = data->path();
        e.client = &offline;
        e.session = session.get();
        ChatStore store(user, std::nullopt, e);
        ChatView view(&store);
        view.show();
        view.send("anyone?");
        QTRY_VERIFY(view.lastError().has_value());
        QCOMPARE(view.lastError()->text, QString("Network error — please check your connection."));
        QCOMPARE(view.lastError()->tone, Tone::orange);
    }

    void startOverWhilePending()
    {
        // Leaves time to press the button before the answer arrives.
        options.replyDelay = 800ms;
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.send("first");
        QVERIFY(startOver(&view)->isEnabled());
        // setPlainText works on a disabled field, which user typing would not.
        composer(&view)->setPlainText("next draft"); // typed meanwhile (the field is disabled)
        QTest::mouseClick(startOver(&view), Qt::LeftButton);
        // The conversation is empty at once, without waiting for the request to end.
        QCOMPARE(store->messages().size(), 0);
        QCOMPARE(view.bubbles().size(), 0);
        QCOMPARE(composer(&view)->toPlainText(), QString("next draft"));
        QVERIFY(!startOver(&view)->isEnabled());
        // The store goes on counting as sending until the outstanding request is over, even though
        // its conversation has been cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!store->isSending(), 10000);
        QCOMPARE(store->messages().size(), 0); // the late reply is dropped
        QVERIFY(suggestions(&view)->isVisible());
    }

    void usage_data()
    {
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<int>("shown");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("100000") << qint64(100000) << 100 << Tone::secondary;
        QTest::newRow("150000") << qint64(150000) << 100 << Tone::secondary;
        // The percentage is of 100,000 and rounded to the nearest whole number: 9500 is 9.5 and
        // shows 10, while 9499 shows 9. The tone changes at the same points, to orange below a
        // shown 10 and to red at a shown 0, so 500 is orange with 1 and 499 is red.
        QTest::newRow("9500") << qint64(9500) << 10 << Tone::secondary;
        QTest::newRow("9499") << qint64(9499) << 9 << Tone::orange;
        QTest::newRow("500") << qint64(500) << 1 << Tone::orange;
        QTest::newRow("499") << qint64(499) << 0 << Tone::red;
        // An overdrawn allowance shows 0, just as one above the limit shows 100.
        QTest::newRow("negative") << qint64(-20000) << 0 << Tone::red;
        // Multiplying either extreme by 100 would overflow qint64, so the figure has to be limited
        // or computed another way first.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 100 << Tone::secondary;
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << 0 << Tone::red;
    }
    void usage()
    {
        QFETCH(qint64, remaining);
        QFETCH(int, shown);
        QFETCH(Tone, tone);
        const ChatFooter::Usage u = ChatFooter::usageFor(remaining);
        QCOMPARE(u.shown, shown);
        QCOMPARE(u.tone, tone);
    }

    void usageShowsAfterTheFirstReply()
    {
        options.replyDelay = 0ms;
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.show();
        auto *footer = view.findChild<ChatFooter *>();
        // No figure is shown until a reply has said how many tokens are left.
        QCOMPARE(footer->usageText(), QString());
        testsupport::await(view.send("hi"));
        QTRY_VERIFY(store->tokensRemainingToday().has_value());
        // The first reply uses tokens, but with at least 99,500 left the figure still rounds to
        // 100.
        QCOMPARE(footer->usageText(), QString("100% usage remaining"));
    }

    void bubblesAreKeptAcrossChanges()
    {
        options.replyDelay = 0ms;
        serve();
        auto store = makeStore();
        ChatView view(store.get());
        view.resize(700, 500);
        view.show();
        testsupport::await(view.send("one"));
        QTRY_COMPARE(view.bubbles().size(), 2);
        const auto first = view.bubbles();
        testsupport::await(view.send("two"));
        QTRY_COMPARE(view.bubbles().size(), 4);
        // The lists hold pointers, so equality means the first two widgets themselves were kept
        // and not replaced by new ones with the same text.
        QCOMPARE(view.bubbles().mid(0, 2), first);
        // Follows the conversation to its end.
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void longConversationLaysOutOnlyWhatIsNearView()
    {
        // 150 messages in the file: the list opens at the bottom without
        // laying out every reply, and a width step lays out only what is near
        // the visible area, keeping the bottom in place.
        QList<ChatMessage> messages;
        QStringList lines;
        // Twenty lines per reply, over 75 replies, make the conversation far taller than the view,
        // so most bubbles lie well outside it.
        for (int i = 0; i < 20; ++i)
            lines << QString("- line %1 with a few words of prose that may wrap at narrow widths").arg(i);
        for (int i = 0; i < 75; ++i) {
            messages << ChatMessage::make(ChatMessage::Role::user, QString("Question %1").arg(i),
                                          QDateTime::currentDateTime());
            messages << ChatMessage::make(ChatMessage::Role::assistant, lines.join('\n'),
                                          QDateTime::currentDateTime());
        }
        // The file must be in place before makeStore(), since the messages are expected in the
        // store as soon as it exists.
        QDir().mkpath(data->path() + "/Kestrine UI Pro");
        QFile file(data->path() + "/Kestrine UI Pro/chat_history_" + upperUuidText(user) + ".json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::serialize(json::ObjectWriter()
                                       .put(QStringLiteral("conversationId"), QStringLiteral("c"))
                                       .put(QStringLiteral("messages"), messages)));
        file.close();
        auto store = makeStore();
        QCOMPARE(store->messages().size(), 150);

        ChatView view(store.get());
        view.resize(820, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.findChild<QScrollArea *>("messageList")->verticalScrollBar();
        // The first condition matters: before any layout both numbers are 0 and the second would
        // hold by accident.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        const auto bubbles = view.bubbles();
        QCOMPARE(bubbles.size(), 150);
        // Counts bubbles that have been laid out at least once. All 150 widgets exist; it is only
        // their layout that is put off.
        auto laidOut = [&] {
            return std::count_if(bubbles.begin(), bubbles.end(), [](auto *b) { return b->layoutCount() > 0; });
        };
        QVERIFY2(laidOut() < 150, qPrintable(QString::number(laidOut())));
        // True when each bubble touching the visible area has exactly the height its text needs at
        // its width. Those outside may still have another height, so they are not asked.
        auto inViewAreExact = [&] {
            // The rectangle is in the coordinates of the scrolled content, so it starts at the
            // scroll value. Its width of 10000 just has to exceed any bubble's.
            const QRect shown(0, bar->value(), 10000, view.findChild<QScrollArea *>("messageList")->viewport()->height());
            for (ChatMessageBubble *b : bubbles)
                if (b->geometry().intersects(shown) && b->height() != b->heightForWidth(b->width()))
                    return false;
            return true;
        };
        QTRY_VERIFY(inViewAreExact());
        QVERIFY(bubbles.last()->isVisible());

        // Layout counts before the resize; comparing with them later shows which bubbles were laid
        // out again.
        QList<int> before;
        for (ChatMessageBubble *b : bubbles)
            before << b->layoutCount();
        view.resize(600, 640);
        QTRY_VERIFY(inViewAreExact());
        QTRY_COMPARE(bar->value(), bar->maximum()); // still at the bottom
        int relaid = 0;
        // The comparison adds 1 for a bubble laid out again, however many times, so this counts
        // bubbles and not layouts.
        for (qsizetype i = 0; i < bubbles.size(); ++i)
            relaid += bubbles[i]->layoutCount() > before[i];
        QVERIFY2(relaid < 30, qPrintable(QString::number(relaid)));

        // Away from the bottom, the first bubble in view keeps its place.
        bar->setValue(bar->maximum() / 2);
        QTRY_VERIFY(inViewAreExact());
        // Finds the topmost bubble whose lower edge has not scrolled out, which may be only partly
        // visible.
        ChatMessageBubble *first = nullptr;
        for (ChatMessageBubble *b : bubbles)
            if (!first && b->geometry().bottom() >= bar->value())
                first = b;
        QVERIFY(first);
        // Negative when the bubble starts above the visible area: with y at 1000 and the bar at
        // 1030 it is -30. The width change alters the heights above it, so the scroll value has to
        // move along to keep this number.
        const int offset = first->y() - bar->value();
        view.resize(900, 640);
        QTRY_VERIFY(inViewAreExact());
        QCOMPARE(first->y() - bar->value(), offset);
        // Jumping to the top brings in bubbles that may never have been laid out, and they must
        // get their true heights then.
        bar->setValue(0);
        QTRY_VERIFY(inViewAreExact());
        QCOMPARE(bubbles.first()->height(), bubbles.first()->heightForWidth(bubbles.first()->width()));
    }

    void samplePanel()
    {
        options.replyDelay = 500ms;
        serve();
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        auto storeA = makeStore(a);
        auto storeB = makeStore(b);
        const QString longName = "A sample with a remarkably long name that cannot fit the drawer";
        // Held by pointer so that it can be destroyed in the middle of a request.
        auto panel = std::make_unique<SampleChatPanel>(storeA.get(), longName);
        panel->resize(380, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        auto *title = panel->findChild<QLabel *>("title");
        QTRY_VERIFY(title->text().contains(u'…')); // the isolate's end stays after it
        QVERIFY(title->text().startsWith(QStringLiteral("Ask about \u2068A sample")));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        const QRect startOverRect = startOver(panel.get())->geometry();
        // The long title has to give way; the button must not be pushed out of the narrow panel.
        QVERIFY(panel->rect().contains(startOverRect));
        QCOMPARE(panel->findChildren<QWidget *>("suggestionRow").size(), 5);
        QVERIFY(panel->findChild<QWidget *>("sample-chat-bottom-anchor"));
        QCOMPARE(composer(panel.get())->placeholderText(), QString("Ask about this sample…"));

        // A starter question goes out with the sample's id; the drawer closes
        // while the answer is pending.
        QTest::mouseClick(panel->findChildren<QWidget *>("suggestionRow")[0], Qt::LeftButton);
        QTRY_COMPARE(chats(), 1);
        // The id is sent in upper case without braces, while QUuid writes lower case with braces
        // by default, so both have to be converted.
        QCOMPARE(bodyOf(server->requests("POST", "/chat")[0]).value("sample_id").toString(),
                 a.toString(QUuid::WithoutBraces).toUpper());
        panel.reset();
        // The store carries the request through on its own, so the reply is kept with no panel
        // there to show it.
        QTRY_VERIFY_WITH_TIMEOUT(!storeA->isSending(), 10000);
        QCOMPARE(storeA->messages().size(), 2);

        // Opened again: the reply is there, the draft and error start empty.
        SampleChatPanel reopened(storeA.get(), "K562");
        reopened.show();
        // No waiting: a new panel builds its bubbles from the store when it is created.
        QCOMPARE(reopened.bubbles().size(), 2);
        QCOMPARE(reopened.draft(), QString());
        QVERIFY(!reopened.lastError());

        // Another sample keeps its own conversation.
        SampleChatPanel other(storeB.get(), "HAP1");
        other.show();
        QCOMPARE(other.bubbles().size(), 0);
        QVERIFY(suggestions(&other)->isVisible());
    }

    // The title's colour sits on its own palette, so a live switch must reach it.
    void titleFollowsAppearance()
    {
        serve();
        auto store = makeStore(QUuid::createUuid());
        ChatView view(store.get());
        SampleChatPanel panel(store.get(), "K562");
        // The casts give the list one element type, as the two variables are of different classes.
        for (QWidget *w : {static_cast<QWidget *>(&view), static_cast<QWidget *>(&panel)}) {
            w->resize(500, 500);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        const auto titleColour = [](QWidget *w) {
            return w->findChild<QLabel *>("title")->palette().color(QPalette::WindowText);
        };
        // "Try asking…" too: it kept the first appearance's grey, unreadable after a switch.
        const auto captionColour = [](QWidget *w) {
            // A missing caption yields an invalid colour, so the comparison fails with a message
            // instead of reading a null pointer.
            const auto *caption = w->findChild<QLabel *>("suggestionsCaption");
            return caption ? caption->palette().color(QPalette::WindowText) : QColor();
        };
        // Starting from light, each step is a real change, and the second dark one shows that the
        // colours also follow after having gone back.
        for (const bool dark : {true, false, true}) {
            ui::applyAppearance(dark);
            QTRY_COMPARE(titleColour(&view), ui::Color::brandNavy.resolved(dark));
            QTRY_COMPARE(titleColour(&panel), ui::Color::brandNavy.resolved(dark));
            // The expected grey is read from the application palette at each retry, so it too may
            // settle late.
            QTRY_COMPARE(captionColour(&view), ui::secondaryLabel(QApplication::palette()));
            QTRY_COMPARE(captionColour(&panel), ui::secondaryLabel(QApplication::palette()));
        }
        ui::applyAppearance(false);
    }

    void screenshots()
    {
        options.replyDelay = 0ms;
        serve();
        auto store = makeStore();
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // The store is shared by both rounds; without this the dark round would start with the
            // light round's conversation instead of the empty screen.
            store->reset();
            ChatView view(store.get());
            view.resize(820, 640);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            grab(view, dark ? "chat-empty-dark" : "chat-empty-light");
            testsupport::await(view.send("Which of my samples have KRAS G12 mutations?"));
            composer(&view)->setPlainText("And BCR-ABL1?");
            QTRY_COMPARE(view.bubbles().size(), 2);
            grab(view, dark ? "chat-dark" : "chat-light");

            // The panel uses the view's store, so it shows the conversation just held without
            // another request.
            SampleChatPanel panel(store.get(), "K562 — chronic myeloid leukaemia, bone marrow");
            panel.resize(380, 640);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            grab(panel, dark ? "panel-dark" : "panel-light");
        }
        ui::applyAppearance(false);
    }

private:
    // Waits until the bubbles have settled, then takes the picture. A failed check returns from
    // this helper only; the failure is recorded and the calling test goes on.
    static void grab(QWidget &w, const QString &name)
    {
        // Every bubble gets the height its width needs.
        for (ChatMessageBubble *b : w.findChildren<ChatMessageBubble *>())
            QTRY_COMPARE(b->height(), b->heightForWidth(b->width()));
        const QImage img = w.grab().toImage();
        QVERIFY(!img.isNull());
        // Pictures are written only when the variable names a folder; otherwise the test just
        // checks that drawing works.
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            img.save(QString("%1/%2.png").arg(qEnvironmentVariable("KESTRINE_SCREENSHOTS"), name));
    }
};

KESTRINE_TEST(ChatViewTest)
#include "tst_chatview.moc"
