/*
 * Runs ChatStore against a demo chat server and a temporary data folder, covering sending, saving,
 * restoring, merging, starting over and failing. init() builds the server, an account, a signed-in
 * client and the folder; a test then adjusts its options, calls serve() to install the chat route,
 * and creates stores from env(). Results are checked from three sides: the store's own state, the
 * requests the server recorded and the files on disk. Tests that send must call serve() first.
 * await() blocks until a send ends and passes on its exception, while sendInBackground() lets a
 * test act during one. Stores borrow the fixture's client and session, so they must be gone before
 * cleanup().
 */
#include "Await.h"
#include "Backend.h"
#include "DemoChat.h"
#include "DemoFaults.h"
#include "DemoReplies.h"
#include "HeldWorkers.h"
#include "LogCapture.h"
#include "TestMain.h"

#include "assistant/ChatStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Accepts upper-case hex digits only, grouped 8-4-4-4-12, with no braces. It is anchored at both
// ends, so extra text around an id fails the match.
const QRegularExpression upperUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

// Returns the permission bits, or -1 if the path can't be examined, which no expected mode equals.
// lstat looks at a symbolic link itself, so a link put in place of the file is not mistaken for
// its target.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and the set-id and sticky bits, leaving a value that compares
    // directly with 0600 or 0700.
    return int(st.st_mode & 0777);
}

// A missing file, broken JSON and a top-level array all come back as an empty object. Callers
// therefore check a size or a value, never just that the call returned.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Creates the parent folders and replaces earlier content. The bytes are on disk for other readers
// when the function returns, because QFile closes as it goes out of scope. QVERIFY needs a void
// function, and when it fails it leaves this helper only: the calling test runs on, already marked
// as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array for a missing file as well as for an empty one, so it proves a file exists
// only when compared with non-empty content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject bodyOf(const backend::Request &r) { return QJsonDocument::fromJson(r.body).object(); }

// Sends without waiting; *finished becomes true when the send ends, *cancelled
// when it ended with Cancelled.
QCoro::Task<void> sendInBackground(ChatStore *store, QString text, bool *finished, bool *cancelled)
{
    try {
        co_await store->send(std::move(text));
    } catch (const core::Cancelled &) {
        *cancelled = true;
    }
    *finished = true;
}

} // namespace

// Fixture whose members are rebuilt by init() for each test and data row, so no account, recorded
// request or file carries over from one to the next.
class ChatStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<backend::DemoAuth> auth;
    // Shared with the installed routes, so a test can add or clear a fault after serve() and the
    // next request meets it.
    std::shared_ptr<backend::DemoFaults> faults;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<core::UrlSession> session;
    // Not released in cleanup(): the folder is deleted when the next init() replaces it or when
    // the fixture itself is destroyed.
    std::unique_ptr<QTemporaryDir> data;
    // Handed over in serve(), so a test that wants another reply delay sets it before that call.
    backend::DemoChatOptions options;
    QUuid user;

    // Builds a fresh environment on each call, so a test can change the clock or data location of
    // its copy without touching other stores. The client and session are plain pointers still
    // owned by the fixture.
    ChatStore::Environment env() const
    {
        ChatStore::Environment e;
        e.dataLocation = data->path();
        e.client = client.get();
        e.session = session.get();
        return e;
    }
    // The folder the store makes for itself below dataLocation, spelled out here so that a change
    // of its name shows up as a failure.
    QString folder() const { return data->path() + "/Kestrine UI Pro"; }
    void serve()
    {
        backend::installChatRoutes(*server, *auth, options, faults);
    }

private slots:
    // The order matters: the account must exist before signIn(), and the client needs the address
    // of a server that is already there. Options are reset because one test's reply delay would
    // otherwise slow the next.
    void init()
    {
        server = std::make_unique<backend::Server>();
        auth = std::make_unique<backend::DemoAuth>();
        faults = std::make_shared<backend::DemoFaults>();
        user = QUuid::fromString(auth->addUser("ada@lab.org", "ada").id);
        options = {};
        options.replyDelay = 0ms;
        client = std::make_unique<CloudClient>(server->baseUrl());
        const auto [access, refresh] = auth->signIn("ada@lab.org");
        client->setTokens(access, refresh, 3600);
        data = std::make_unique<QTemporaryDir>();
        session = std::make_unique<core::UrlSession>(core::UrlSession::Config{90s, 120s});
    }
    // Goes from users to what they use: session and client first, then the server, and auth last,
    // since the routes were given a reference to it.
    void cleanup()
    {
        session.reset();
        client.reset();
        server->stop();
        server.reset();
        auth.reset();
    }

    void firstQuestionOfANewUser()
    {
        serve();
        ChatStore store(user, std::nullopt, env());
        QVERIFY(store.messages().isEmpty());
        QVERIFY(upperUuid.match(store.conversationId()).hasMatch());
        QVERIFY(!store.tokensRemainingToday());
        QVERIFY(!store.isSending());
        // The id the store made up for itself; the first request must carry it, and the server's
        // answer then replaces it.
        const QString clientId = store.conversationId();
        // Creating a store writes nothing. The file first appears after an answered question.
        QVERIFY(!QFile::exists(store.fileURL()));

        QSignalSpy sending(&store, &ChatStore::isSendingChanged);
        await(store.send("Which samples?"));
        // One change to sending and one back; a third signal would mean the state flickered.
        QCOMPARE(sending.count(), 2);
        QVERIFY(!store.isSending());
        const QJsonObject sent = bodyOf(server->requests("POST", "/chat").at(0));
        // The new question travels apart from the history, so the first request has an empty
        // array, not one holding the question itself.
        QCOMPARE(sent.value("history").toArray(), QJsonArray());
        QCOMPARE(sent.value("conversation_id").toString(), clientId);
        QVERIFY(!sent.contains("sample_id"));

        QCOMPARE(store.messages().size(), 2);
        QCOMPARE(store.messages()[0].role, ChatMessage::Role::user);
        QCOMPARE(store.messages()[0].content, QString("Which samples?"));
        QCOMPARE(store.messages()[1].role, ChatMessage::Role::assistant);
        QVERIFY(store.conversationId() != clientId);
        QVERIFY(store.tokensRemainingToday());
        QVERIFY(*store.tokensRemainingToday() < 100000);
    }

    void replyIsSavedPrivatelyAndRestored()
    {
        serve();
        QDir().mkpath(folder());
        // Starts the folder at mode 0705, readable by others, so that the 0700 below can only come
        // from the store.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
        QString serverId;
        QList<ChatMessage> messages;
        QString path;
        {
            ChatStore store(user, std::nullopt, env());
            QCOMPARE(modeOf(folder()), 0700); // an existing folder is made private
            await(store.send("Hello"));
            serverId = store.conversationId();
            messages = store.messages();
            path = store.fileURL();
        }
        QCOMPARE(path, folder() + "/chat_history_" + user.toString(QUuid::WithoutBraces).toUpper() +
                           ".json");
        const QJsonObject file = readJson(path);
        QCOMPARE(file.value("conversationId").toString(), serverId);
        const QJsonArray saved = file.value("messages").toArray();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].toObject().value("role").toString(), QString("user"));
        QCOMPARE(saved[1].toObject().value("role").toString(), QString("assistant"));
        for (const QJsonValue &m : saved)
            QVERIFY(upperUuid.match(m.toObject().value("id").toString()).hasMatch());
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder()), 0700);
        // Hidden and system entries are listed too, so a leftover temporary or lock file would
        // make this fail.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(path).fileName()});

        ChatStore restarted(user, std::nullopt, env());
        QCOMPARE(restarted.conversationId(), serverId);
        QCOMPARE(restarted.messages(), messages);
        // The token count comes with a reply and is not restored, so a restarted store has none
        // until it sends.
        QVERIFY(!restarted.tokensRemainingToday());
    }

    void timestampsCountFrom2001()
    {
        serve();
        ChatStore::Environment e = env();
        // A fixed clock 10.5 seconds after 2001-01-01 00:00 UTC, so the saved number must be
        // exactly 10.5. Seconds counted from 1970 would give a far larger value, and whole seconds
        // would lose the half.
        e.clock = [] {
            return QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), QTimeZone::utc());
        };
        QString path;
        {
            ChatStore store(user, std::nullopt, e);
            await(store.send("Hello"));
            path = store.fileURL();
        }
        const QJsonArray saved = readJson(path).value("messages").toArray();
        QCOMPARE(saved[0].toObject().value("timestamp").toDouble(), 10.5);

        // Read back from a file another client wrote, ids in lower case.
        writeFile(path, R"({"conversationId":"c","messages":[{"id":"6f1c0f6e-9a51-4c55-a3a5-)"
                        R"(7d1f1b2c3d4e","role":"assistant","content":"x","timestamp":86400.25}]})");
        ChatStore restored(user, std::nullopt, e);
        QCOMPARE(restored.messages().size(), 1);
        // 86400.25 is one full day of 86400 seconds plus a quarter, hence 2 January at
        // 00:00:00.250 UTC.
        QCOMPARE(restored.messages()[0].timestamp,
                 QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 250), QTimeZone::utc()));
        // Lower-case ids are accepted on reading although the store writes upper case; QUuid
        // compares the value, not the spelling.
        QCOMPARE(restored.messages()[0].id,
                 QUuid::fromString(QStringLiteral("6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E")));

        // A byte-order mark before the text is passed over.
        writeFile(path, "\xef\xbb\xbf" R"({"conversationId":"bom","messages":[{"id":"6f1c0f6e-9a51-4c55-a3a5-)"
                        R"(7d1f1b2c3d4e","role":"user","content":"y","timestamp":1}]})");
        ChatStore withMark(user, std::nullopt, e);
        QCOMPARE(withMark.conversationId(), "bom");
        QCOMPARE(withMark.messages().size(), 1);
        QCOMPARE(withMark.messages()[0].content, "y");
    }

    // Apart from the truncated text and the bare array, each row is a conversation with a single
    // thing wrong, so a failing row names the check that was lost.
    void unfitFilesAreSetAsideBeforeTheFirstSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The valid remainder of a message, without a role, so that a row can put its own role in
        // front.
        const QByteArray msg =
            R"("id":"6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E","content":"x","timestamp":1)";
        QTest::newRow("broken JSON") << QByteArray(R"({"conversationId":"c","messages":[)");
        QTest::newRow("another role")
            << QByteArray(R"({"conversationId":"c","messages":[{"role":"system",)" + msg + "}]}");
        QTest::newRow("no timestamp")
            << QByteArray(R"({"conversationId":"c","messages":[{"role":"user","id":)"
                          R"("6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E","content":"x"}]})");
        QTest::newRow("timestamp as text")
            << QByteArray(R"({"conversationId":"c","messages":[{"role":"user","timestamp":"1",)"
                          R"("id":"6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E","content":"x"}]})");
        // QUuid::fromString accepts braces, so parsing alone would let this id through; the reader
        // has to be stricter than that.
        QTest::newRow("id in braces")
            << QByteArray(R"({"conversationId":"c","messages":[{"role":"user","timestamp":1,)"
                          R"("id":"{6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E}","content":"x"}]})");
        QTest::newRow("no conversation id")
            << QByteArray(R"({"messages":[{"role":"user",)" + msg + "}]}");
        // Well-formed JSON, but not the object a conversation has to be.
        QTest::newRow("an array") << QByteArray("[]");
    }
    // An unreadable file is moved aside, once, before anything is written in
    // its place: the first reply starts a new file and the old one is kept.
    void unfitFilesAreSetAsideBeforeTheFirstSave()
    {
        QFETCH(QByteArray, content);
        serve();
        // Made only to learn the path. It is created before the bad file exists and so has nothing
        // to move aside.
        ChatStore probe(user, std::nullopt, env());
        const QString path = probe.fileURL();
        writeFile(path, content);

        LogCapture log(LogCapture::startingWith("ChatStore: "));
        ChatStore::Environment e = env();
        // A fixed local time makes the new name predictable: 4 March 2026, 05:06:07 becomes the
        // suffix 20260304-050607.
        e.clock = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        ChatStore store(user, std::nullopt, e);
        QVERIFY(store.messages().isEmpty());
        // The conversation id of a rejected file must not be taken over, even where that field was
        // readable.
        QVERIFY(store.conversationId() != "c");
        const QString aside = QFileInfo(path).path() + "/chat_history_" + upperUuidText(user) +
                              ".unreadable-20260304-050607.json";
        QVERIFY(!QFile::exists(path));
        QCOMPARE(fileBytes(aside), content);
        QCOMPARE(log.texts(), QStringList{"ChatStore: could not read " + path + "; it is kept as " + aside});

        await(store.send("Hello"));
        QCOMPARE(readJson(path).value("messages").toArray().size(), 2);
        QCOMPARE(modeOf(path), 0600);
        // The save must neither touch the copy set aside nor report it again, so the log still
        // holds the single line from loading.
        QCOMPARE(fileBytes(aside), content);
        QCOMPARE(log.lines().size(), 1);
    }

    // A second unreadable file in the same second never replaces the first
    // one set aside.
    void setAsideFilesNeverReplaceOneAnother()
    {
        ChatStore::Environment e = env();
        e.clock = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        const QString path = ChatStore(user, std::nullopt, e).fileURL();
        const QString stem = QFileInfo(path).path() + "/chat_history_" + upperUuidText(user) +
                             ".unreadable-20260304-050607";
        const QList<QByteArray> contents{"first", "second", "third"};
        // Creating the store is what moves the file, so each pass puts new bytes at the same path
        // and loads them. With the clock standing still the three names collide, and the second
        // and third get -2 and -3.
        for (const QByteArray &content : contents) {
            writeFile(path, content);
            ChatStore store(user, std::nullopt, e);
        }
        QCOMPARE(fileBytes(stem + ".json"), contents[0]);
        QCOMPARE(fileBytes(stem + "-2.json"), contents[1]);
        QCOMPARE(fileBytes(stem + "-3.json"), contents[2]);
        QVERIFY(!QFile::exists(path));
    }

    // A file spoiled after the store read it is moved aside by the save
    // that would have replaced it.
    void aFileSpoiledMeanwhileIsSetAsideAtTheSave()
    {
        serve();
        ChatStore store(user, std::nullopt, env());
        await(store.send("Hello"));
        writeFile(store.fileURL(), "not a conversation");
        LogCapture log(LogCapture::startingWith("ChatStore: "));
        await(store.send("Again"));
        // Two messages from the first turn, still held in memory, plus the two of the second: the
        // spoiled file costs nothing of the conversation.
        QCOMPARE(readJson(store.fileURL()).value("messages").toArray().size(), 4);
        // This store runs on the real clock, so the time in the name is matched by a pattern.
        const QStringList aside = QDir(folder()).entryList({"*.unreadable-*.json"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(folder() + '/' + aside[0]), QByteArray("not a conversation"));
        QCOMPARE(log.lines().size(), 1);
    }

    void failureThenSuccess()
    {
        serve();
        // The fault answers /chat with status 502, which the store has to pass on as
        // upstreamFailure.
        faults->fail("/chat", {}, backend::demo::detail(502, "busy"));
        ChatStore store(user, std::nullopt, env());
        try {
            await(store.send("First"));
            QFAIL("the first question was answered");
        } catch (const ChatAPI::SendError &e) {
            QCOMPARE(e.kind(), ChatAPI::SendError::Kind::upstreamFailure);
        }
        QVERIFY(!store.isSending());
        // The failed question stays in memory without a reply; it goes out as history with the
        // next request.
        QCOMPARE(store.messages().size(), 1);
        QVERIFY(!QFile::exists(store.fileURL())); // nothing saved on failure

        faults->clear();
        await(store.send("Second"));
        const QJsonArray history =
            bodyOf(server->requests("POST", "/chat").back()).value("history").toArray();
        // An exact comparison: history entries carry role and content only, so sending an id or a
        // timestamp along would fail here.
        QCOMPARE(history, (QJsonArray{QJsonObject{{"role", "user"}, {"content", "First"}}}));
        const QJsonArray saved = readJson(store.fileURL()).value("messages").toArray();
        // The unanswered "First", then "Second" and its reply. The first successful save also
        // writes what the failed send left in memory.
        QCOMPARE(saved.size(), 3);
        QCOMPARE(saved[0].toObject().value("content").toString(), QString("First"));
        QCOMPARE(saved[1].toObject().value("content").toString(), QString("Second"));
        QCOMPARE(saved[2].toObject().value("role").toString(), QString("assistant"));
    }

    void cohortAndSampleFilesApart()
    {
        serve();
        const QUuid sampleA = QUuid::createUuid();
        const QUuid sampleB = QUuid::createUuid();
        ChatStore cohort(user, std::nullopt, env());
        ChatStore a(user, sampleA, env());
        ChatStore b(user, sampleB, env());
        QCOMPARE(QFileInfo(a.fileURL()).fileName(),
                 "chat_history_" + user.toString(QUuid::WithoutBraces).toUpper() + "_sample_" +
                     sampleA.toString(QUuid::WithoutBraces).toUpper() + ".json");
        QVERIFY(a.fileURL() != b.fileURL());
        QVERIFY(a.fileURL() != cohort.fileURL());

        await(a.send("About A"));
        QCOMPARE(bodyOf(server->requests("POST", "/chat").back()).value("sample_id").toString(),
                 sampleA.toString(QUuid::WithoutBraces).toUpper());
        await(cohort.send("About all"));
        // A cohort question leaves the key out altogether; a null or empty sample_id would fail
        // this.
        QVERIFY(!bodyOf(server->requests("POST", "/chat").back()).contains("sample_id"));

        QVERIFY(QFile::exists(a.fileURL()));
        QVERIFY(QFile::exists(cohort.fileURL()));
        // Store b was created but never asked anything, so no file of its own may appear.
        QVERIFY(!QFile::exists(b.fileURL()));
        QCOMPARE(ChatStore(user, sampleB, env()).messages().size(), 0);
        QCOMPARE(ChatStore(user, sampleA, env()).messages()[0].content, QString("About A"));
    }

    void resetDeletesTheFile()
    {
        serve();
        ChatStore store(user, std::nullopt, env());
        store.reset(); // no file yet: silent
        QVERIFY(store.messages().isEmpty());
        await(store.send("Hello"));
        QVERIFY(QFile::exists(store.fileURL()));
        const QString before = store.conversationId();
        QSignalSpy messages(&store, &ChatStore::messagesChanged);
        store.reset();
        QCOMPARE(messages.count(), 1);
        QVERIFY(store.messages().isEmpty());
        QVERIFY(!store.tokensRemainingToday());
        QVERIFY(upperUuid.match(store.conversationId()).hasMatch());
        QVERIFY(store.conversationId() != before);
        // Checked with no wait in between: the file must be gone by the time reset() returns.
        QVERIFY(!QFile::exists(store.fileURL()));
        QVERIFY(ChatStore(user, std::nullopt, env()).messages().isEmpty());
    }

    void fallbackFolderIsPrivate()
    {
        serve();
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // Changed only while the store is being created. The folder found under this path further
        // down must therefore have been made by the constructor.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ChatStore::Environment e = env();
        e.dataLocation = QString(); // the system has no data location
        ChatStore store(user, std::nullopt, e);
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(store.supportDirectory().isEmpty(), false);
        QVERIFY(!store.supportDirectory().startsWith("/tmp/Kestrine"));
        QCOMPARE(modeOf(runtime.path() + "/Kestrine UI Pro"), 0700);
    }

    // Start Over while an answer is pending: the late reply is dropped.
    void resetDuringAPendingSend()
    {
        // Holds the reply back long enough for reset() to run after the request has arrived and
        // before its answer. It must be set ahead of serve().
        options.replyDelay = 400ms;
        serve();
        ChatStore store(user, std::nullopt, env());
        bool done = false;
        bool cancelled = false;
        auto pending = sendInBackground(&store, "Old question", &done, &cancelled);
        // Waits for the request to reach the server; resetting sooner would test a send that had
        // not gone out yet.
        QTRY_COMPARE_WITH_TIMEOUT(server->count("POST", "/chat"), 1, 10000);
        QVERIFY(store.isSending());
        store.reset();
        const QString fresh = store.conversationId();
        QVERIFY(store.isSending()); // reset leaves it alone
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!store.isSending());
        QVERIFY(store.messages().isEmpty());
        // The late reply carries a conversation id from the server, which must not replace the one
        // reset() has just made.
        QCOMPARE(store.conversationId(), fresh);
        QVERIFY(!store.tokensRemainingToday());
        QVERIFY(!QFile::exists(store.fileURL()));
    }

    // Two instances of the program with one home folder: each save merges
    // what the other wrote, so no turn is lost and turns stay in order.
    void twoStoresOneFolderInterleavedTurns()
    {
        serve();
        QDateTime clock = QDateTime::currentDateTime();
        ChatStore::Environment e = env();
        // Moves on one second per call and is shared by both stores, so their messages get
        // distinct, rising times and the merged order does not depend on how fast the test runs.
        e.clock = [&clock] { return clock = clock.addSecs(1); };
        ChatStore a(user, std::nullopt, e);
        ChatStore b(user, std::nullopt, e);
        const QString path = a.fileURL();
        QCOMPARE(b.fileURL(), path);
        auto questionsInFile = [&] {
            QStringList out;
            for (const QJsonValue &m : readJson(path).value("messages").toArray())
                if (m.toObject().value("role").toString() == "user")
                    out << m.toObject().value("content").toString();
            return out;
        };
        await(a.send("A1"));
        await(b.send("B1"));
        // Store b was created before any file existed and knows nothing of A1. The question
        // survives only because b's save reads the file first and merges it.
        QCOMPARE(questionsInFile(), QStringList({"A1", "B1"}));
        await(a.send("A2"));
        await(b.send("B2"));
        QCOMPARE(questionsInFile(), QStringList({"A1", "B1", "A2", "B2"}));
        const QJsonArray saved = readJson(path).value("messages").toArray();
        QCOMPARE(saved.size(), 8);
        for (int i = 0; i < 8; ++i) // each question followed by its own reply
            QCOMPARE(saved[i].toObject().value("role").toString(), i % 2 ? QString("assistant") : QString("user"));
        QCOMPARE(b.messages().size(), 8); // the saving store shows the other's turns too
        QCOMPARE(ChatStore(user, std::nullopt, e).messages(), b.messages());
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(path).fileName()}); // no lock file left behind

        // A store that started over does not take the old conversation back.
        a.reset();
        // The file now holds the old conversation again, although a's reset had deleted it.
        await(b.send("B3")); // b still holds the old conversation and writes it
        await(a.send("New"));
        QCOMPARE(a.messages().size(), 2);
        QCOMPARE(a.messages().first().content, QString("New"));
        // Store a is in a new conversation, so its save replaces the file instead of merging with
        // the old turns that b put there.
        QCOMPARE(questionsInFile(), QStringList({"New"}));
    }

    // Calls merged() directly with hand-set times, since the order of overlapping turns can't be
    // steered reliably through real sends. The same message values are reused in both lists to
    // stand for shared history.
    void mergeKeepsEachMessageOnceAndTurnsTogether()
    {
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000);
        auto msg = [&](ChatMessage::Role role, const QString &text, int s) {
            return ChatMessage::make(role, text, t0.addSecs(s));
        };
        using R = ChatMessage::Role;
        // The times overlap on purpose: q1 at 0, q2 at 1, r1 at 3, r2 at 4. Sorting by time alone
        // would give q1, q2, r1, r2 and part the questions from their replies.
        const ChatMessage q1 = msg(R::user, "q1", 0), r1 = msg(R::assistant, "r1", 3);
        const ChatMessage q2 = msg(R::user, "q2", 1), r2 = msg(R::assistant, "r2", 4);
        const ChatMessage q3 = msg(R::user, "q3", 5), r3 = msg(R::assistant, "r3", 6);
        // Questions asked at once in two instances: each keeps its own reply.
        QCOMPARE(ChatStore::merged({q1, r1}, {q2, r2}), QList<ChatMessage>({q1, r1, q2, r2}));
        // Swapping the two lists must not change the result: turns are ordered by the time of
        // their question, not by the side they came from.
        QCOMPARE(ChatStore::merged({q2, r2}, {q1, r1}), QList<ChatMessage>({q1, r1, q2, r2}));
        // The shared beginning once.
        QCOMPARE(ChatStore::merged({q1, r1, q3, r3}, {q1, r1, q2, r2}), QList<ChatMessage>({q1, r1, q2, r2, q3, r3}));
        // An unanswered question stays, before the next turn.
        QCOMPARE(ChatStore::merged({q1}, {q1, q2, r2}), QList<ChatMessage>({q1, q2, r2}));
        QCOMPARE(ChatStore::merged({}, {q1, r1}), QList<ChatMessage>({q1, r1}));
    }

    // No folder can be made where the history should go: the store says so
    // and goes on in memory.
    void unwritableFolderIsReported()
    {
        serve();
        // An ordinary file where a parent folder is needed makes creating the folder fail whatever
        // rights the user has, which removing write permission would not do for root.
        const QString blocker = data->filePath("file");
        writeFile(blocker, "not a folder");
        ChatStore::Environment e = env();
        e.dataLocation = blocker;
        ChatStore store(user, std::nullopt, e);
        QVERIFY(!store.isHistoryKept());
        await(store.send("Hello"));
        QCOMPARE(store.messages().size(), 2);
        QVERIFY(!store.isHistoryKept());
        // The counterpart with a usable folder, showing that the flag is not simply false for new
        // stores.
        QVERIFY(ChatStore(user, std::nullopt, env()).isHistoryKept());
    }

    // The conversation file is written on a worker: the reply shows, with
    // the question no longer pending, while it is written, and the send ends
    // once it is. A Start Over meanwhile leaves no file of the old
    // conversation behind.
    void fileIsWrittenOffTheGuiThread_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("written") << false;
        QTest::newRow("started over meanwhile") << true;
    }
    void fileIsWrittenOffTheGuiThread()
    {
        QFETCH(bool, reset);
        serve();
        ChatStore store(user, std::nullopt, env());
        testsupport::HeldWorkers workers;
        // The workers must be held before the send starts, or the file could be written before the
        // checks below look for it.
        QVERIFY(workers.hold());
        bool finished = false;
        bool cancelled = false;
        auto pending = sendInBackground(&store, "Hello", &finished, &cancelled);
        // Both messages are visible while the write is still held up, so the reply does not wait
        // for the disk.
        QTRY_COMPARE_WITH_TIMEOUT(store.messages().size(), 2, 10000);
        QVERIFY(!store.isSending());
        QVERIFY(!QFile::exists(store.fileURL()));
        QVERIFY(!finished);
        if (reset)
            store.reset();
        workers.release();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(!cancelled);
        QVERIFY(store.isHistoryKept());
        // The send may end before the pool is idle. Waiting here makes sure a late write would
        // already have left its file when the checks look for it.
        core::workerPool()->waitForDone();
        if (reset) {
            QVERIFY(store.messages().isEmpty());
            QVERIFY(!QFile::exists(store.fileURL()));
        } else {
            QCOMPARE(readJson(store.fileURL()).value("messages").toArray().size(), 2);
        }
    }

    void storeReleasedDuringASend()
    {
        options.replyDelay = 400ms;
        serve();
        auto store = std::make_unique<ChatStore>(user, std::nullopt, env());
        const QString path = store->fileURL();
        bool cancelled = false;
        bool finished = false;
        auto pending = sendInBackground(store.get(), "Question", &finished, &cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(server->count("POST", "/chat"), 1, 10000);
        // Destroys the store while its request is under way. The send must end with Cancelled, and
        // sendInBackground() does not use its store pointer after that.
        store.reset();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(cancelled);
        // Another conversation's full answer takes longer than the abandoned one's delay.
        ChatStore other(user, QUuid::createUuid(), env());
        await(other.send("Later"));
        QVERIFY(!QFile::exists(path));
    }
};

KESTRINE_TEST(ChatStoreTest)
#include "tst_chatstore.moc"
