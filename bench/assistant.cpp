// The assistant's screens on a long conversation: building one reply, opening
// the chat screen, a width step, a keystroke, a pointer move, and reading the
// conversation file. Run with QT_QPA_PLATFORM=offscreen.

#include "assistant/ChatStore.h"
#include "assistant/views/ChatMessageBubble.h"
#include "assistant/views/ChatView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times the chat screens on a synthetic conversation that is written to a temporary directory and
// read back through ChatStore. The reply() function builds fixed Markdown, Conversation puts 100
// question and answer pairs into one file, and the benchmarks work on a bubble, a store or a shown
// ChatView made from these. Set-up stays outside the timed loops unless building the object is the
// cost being measured. The QApplication in main has to exist before a benchmark runs, since the
// widgets need it.
const QString sample = "6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E";

QString reply(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        // The six kinds of line repeat in order. With 40 lines, i runs from 0 to 39: six full
        // rounds, then a heading, a link bullet, an empty line and a line of prose.
        switch (i % 6) {
        case 0:
            out << QString("## Finding %1").arg(i);
            break;
        case 1:
            out << QString("- [K562-%1](sample://%2) — *BCR* to **ABL1**, `42` reads").arg(i).arg(sample);
            break;
        case 2:
            out << "";
            break;
        case 3:
            out << "A longer sentence of prose that wraps in the bubble, with *emphasis*, a "
                   "[link](https://example.org) and more words to fill the line well.";
            break;
        case 4:
            out << QString("* second bullet with [S%1](sample://%2) and [S%1b](sample://%2)").arg(i).arg(sample);
            break;
        default:
            out << "### Subheading";
        }
    }
    return out.join('\n');
}

// A conversation file of 200 messages (100 replies of 40 lines).
struct Conversation {
    // Deleted from disk with this object, so a Conversation must outlive the stores and paths
    // taken from it.
    QTemporaryDir dir;
    QUuid user = QUuid::createUuid();
    Conversation()
    {
        QList<ChatMessage> messages;
        for (int i = 0; i < 100; ++i) {
            messages << ChatMessage::make(ChatMessage::Role::user, "Which samples?", QDateTime::currentDateTime());
            messages << ChatMessage::make(ChatMessage::Role::assistant, reply(40), QDateTime::currentDateTime());
        }
        QDir().mkpath(dir.path() + "/Kestrine UI Pro");
        // Folder and file name must match what ChatStore derives from the same user and data
        // location, or store() would not read these messages.
        QFile f(dir.path() + "/Kestrine UI Pro/chat_history_" + upperUuidText(user) + ".json");
        f.open(QIODevice::WriteOnly);
        // The QFile is closed, and so flushed, when the constructor returns, before store() can
        // open the file.
        f.write(json::serialize(json::ObjectWriter().put(QStringLiteral("conversationId"), QStringLiteral("c")).put(QStringLiteral("messages"), messages)));
    }
    std::unique_ptr<ChatStore> store()
    {
        ChatStore::Environment e;
        e.dataLocation = dir.path();
        return std::make_unique<ChatStore>(user, std::nullopt, e);
    }
};

void BM_BuildReply60(benchmark::State &state)
{
    const ChatMessage m = ChatMessage::make(ChatMessage::Role::assistant, reply(60), QDateTime::currentDateTime());
    for (auto _ : state) {
        // Built and destroyed in each pass, so both count; only the message is shared between
        // passes.
        ChatMessageBubble bubble(m);
        benchmark::DoNotOptimize(bubble.heightForWidth(760));
    }
}

void BM_LoadConversation200(benchmark::State &state)
{
    Conversation c;
    for (auto _ : state) {
        auto store = c.store();
        benchmark::DoNotOptimize(store->messages().size());
    }
}

// What a save after a reply does: the whole conversation encoded and written
// to a new file that replaces the old one.
void BM_SaveConversation200(benchmark::State &state)
{
    Conversation c;
    auto store = c.store();
    const QString path = store->fileURL();
    for (auto _ : state) {
        const QByteArray bytes = ChatStore::fileBytes(store->conversationId(), store->messages());
        // QSaveFile writes to a temporary file; the old conversation stays in place until commit()
        // succeeds.
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        // Set before the content is written, so the bytes go into a file that already has the
        // owner's permissions only.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(bytes);
        benchmark::DoNotOptimize(file.commit());
    }
}

void BM_OpenChat200FirstPaint(benchmark::State &state)
{
    Conversation c;
    auto store = c.store();
    QImage target(820, 640, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ChatView view(store.get());
        view.resize(820, 640);
        view.show();
        // Delivers the events that show() and resize() posted, so that they are part of the timed
        // opening.
        QCoreApplication::processEvents();
        view.render(&target);
    }
}

void BM_WidthStep200(benchmark::State &state)
{
    Conversation c;
    auto store = c.store();
    ChatView view(store.get());
    view.resize(820, 640);
    view.show();
    QCoreApplication::processEvents();
    int w = 820;
    for (auto _ : state) {
        // Alternates 836 and 820, because a resize to the current size would change nothing.
        w = w == 820 ? 836 : 820;
        view.resize(w, 640);
        QCoreApplication::processEvents();
    }
}

void BM_Keystroke(benchmark::State &state)
{
    Conversation c;
    auto store = c.store();
    ChatView view(store.get());
    view.resize(820, 640);
    view.show();
    QCoreApplication::processEvents();
    // Found by object name; the result is null if ChatView names its editor otherwise, and the
    // loop relies on it.
    auto *composer = view.findChild<QPlainTextEdit *>("composer");
    for (auto _ : state) {
        composer->insertPlainText("a");
        // Keeps the text short, so that a pass costs the same however many run: the 201st
        // character empties the editor.
        if (composer->toPlainText().size() > 200)
            composer->clear();
    }
}

void BM_PointerOverSampleLinks(benchmark::State &state)
{
    ChatMessageBubble bubble(ChatMessage::make(ChatMessage::Role::assistant, reply(40), QDateTime::currentDateTime()));
    bubble.resize(760, bubble.heightForWidth(760));
    const QPoint origin = bubble.bodyOrigin();
    // The line rectangles are relative to the body, so its origin is added to get bubble
    // coordinates.
    const QPointF p1 = bubble.lineRect(1).center() + origin;
    const QPointF p4 = bubble.lineRect(4).center() + origin;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The x stays at 20 while y alternates between the two lines, so each event moves the
        // pointer to another line.
        const QPointF p = QPointF(20, (flip ? p1 : p4).y());
        QMouseEvent move(QEvent::MouseMove, p, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bubble, &move);
    }
}

} // namespace

BENCHMARK(BM_BuildReply60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadConversation200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveConversation200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChat200FirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidthStep200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerOverSampleLinks)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Takes Qt's own options out of argc and argv first; benchmark::Initialize then parses what is
    // left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
