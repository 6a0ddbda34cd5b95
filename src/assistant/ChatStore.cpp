#include "assistant/ChatStore.h"

#include "assistant/ConversationJson.h"
#include "core/JsonReader.h"
#include "core/OffThread.h"
#include "core/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr char folderName[] = "Kestrine UI Pro";

struct PersistedState {
    QString conversationId;
    QList<ChatMessage> messages;

    static PersistedState fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        return {o.get<QString>(u"conversationId"), o.get<QList<ChatMessage>>(u"messages")};
    }
};

} // namespace

ChatStore::ChatStore(QUuid userID, std::optional<QUuid> sampleID, Environment environment,
                     QObject *parent)
    : QObject(parent), m_userID(userID), m_sampleID(sampleID), m_env(std::move(environment)),
      m_conversationId(upperUuidText(QUuid::createUuid()))
{
    load();
}

ChatStore::~ChatStore() { m_alive.cancel(); }

QDateTime ChatStore::now() const
{
    return m_env.clock ? m_env.clock() : QDateTime::currentDateTime();
}

QString ChatStore::supportDirectory() const
{
    QString parent = m_env.dataLocation
                         ? *m_env.dataLocation
                         : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Conversations hold clinical questions: never a shared temporary folder.
    if (parent.isEmpty())
        parent = core::userPrivateDir();
    if (parent.isEmpty())
        return {};
    return parent + u'/' + QLatin1String(folderName);
}

QString ChatStore::fileURL() const
{
    const QString dir = supportDirectory();
    if (dir.isEmpty())
        return {};
    QString name = QStringLiteral("chat_history_") + upperUuidText(m_userID);
    if (m_sampleID)
        name += QStringLiteral("_sample_") + upperUuidText(*m_sampleID);
    return dir + u'/' + name + QStringLiteral(".json");
}

namespace {

// What a conversation file holds: absent when there is none (or it cannot be
// opened); `unreadable` when it is there but not a conversation.
struct StoredState {
    std::optional<PersistedState> state;
    bool unreadable = false;
};

StoredState readState(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    try {
        const QByteArray bytes = file.readAll();
        const QJsonValue value = json::readStrict(bytes, json::ByteOrderMark::Skipped);
        return {json::Value(value, json::Keys::AsIs, QString()).as<PersistedState>(), false};
    } catch (const json::DecodingError &) {
        return {std::nullopt, true};
    }
}

// A conversation file that cannot be read is moved out of the way before
// anything is written in its place, under a name of its own beside it
// ("<name>.unreadable-<time>.json", never one taken): what it held may still
// be recovered by hand.
void setAside(const QString &path, const QDateTime &when)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".unreadable-") +
                                             when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString target = stem + QStringLiteral(".json");
    for (int n = 2; QFile::exists(target); ++n)
        target = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    // Fails in a folder that cannot be written, where no save can replace it.
    if (!QFile::rename(path, target)) {
        qWarning().noquote() << QStringLiteral("ChatStore: could not read %1, nor move it aside").arg(path);
        return;
    }
    qWarning().noquote() << QStringLiteral("ChatStore: could not read %1; it is kept as %2").arg(path, target);
}

// A folder the conversation file can be written in: made if missing, ours
// alone, and writable.
bool writableFolder(const QString &dir)
{
    return core::makePrivateDir(dir) && QFileInfo(dir).isWritable();
}

} // namespace

void ChatStore::load()
{
    setHistoryKept(writableFolder(supportDirectory()));
    const QString path = fileURL();
    StoredState stored = readState(path);
    if (stored.unreadable)
        setAside(path, now());
    if (!stored.state)
        return;
    m_conversationId = stored.state->conversationId;
    m_messages = std::move(stored.state->messages);
}

QList<ChatMessage> ChatStore::merged(const QList<ChatMessage> &stored, const QList<ChatMessage> &ours)
{
    QSet<QUuid> seen;
    QList<QList<ChatMessage>> turns;
    auto add = [&](const QList<ChatMessage> &messages) {
        bool open = false; // a turn of this list is being collected
        for (const ChatMessage &m : messages) {
            if (seen.contains(m.id)) {
                open = false;
                continue;
            }
            seen.insert(m.id);
            if (!open || m.role == ChatMessage::Role::user)
                turns.append(QList<ChatMessage>());
            turns.last().append(m);
            open = true;
        }
    };
    add(stored);
    add(ours);
    std::stable_sort(turns.begin(), turns.end(), [](const QList<ChatMessage> &a, const QList<ChatMessage> &b) {
        return a.first().timestamp < b.first().timestamp;
    });
    QList<ChatMessage> out;
    out.reserve(seen.size());
    for (const QList<ChatMessage> &turn : std::as_const(turns))
        out.append(turn);
    return out;
}

// Written straight as text: building Qt's JSON tree first took most of a long
// conversation's save.
QByteArray ChatStore::fileBytes(const QString &conversationId, const QList<ChatMessage> &messages)
{
    QByteArray out;
    qsizetype size = 64;
    for (const ChatMessage &m : messages)
        size += 160 + m.content.size() * 3 / 2;
    out.reserve(size);
    out += "{\"conversationId\":";
    conversationjson::appendString(out, conversationId);
    out += ",\"messages\":[";
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            out += ',';
        messages[i].appendJson(out);
    }
    out += "]}";
    return out;
}

namespace {

// The conversation files' writes and deletions, one after another: a file
// deleted by a reset while an earlier save was still being written is
// deleted again after it.
core::SerialQueue &conversationFiles()
{
    static core::SerialQueue queue("writing the conversation files");
    return queue;
}

struct Written {
    bool kept = false;
    // What the file holds now, when another instance's turns were merged in.
    std::optional<QList<ChatMessage>> merged;
};

// On a worker: reading the other instance's turns and writing the file
// through to the disk take long on a busy machine.
Written writeConversation(const QString &dir, const QString &path, const QString &conversationId,
                          const QList<ChatMessage> &messages, const QSet<QUuid> &forgotten)
{
    Written out;
    if (!writableFolder(dir))
        return out;
    QList<ChatMessage> all = messages;
    // Another instance of the program may share this file: under the lock,
    // what it holds now is merged in, so no turn of either is lost. A file
    // that holds messages a reset dropped is replaced, not merged.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(2000)) {
        qInfo().noquote() << "ChatStore: the conversation file is locked; saving without the other instance's turns";
    } else if (StoredState stored = readState(path); stored.unreadable) {
        setAside(path, QDateTime::currentDateTime()); // appeared since the store read it
    } else if (stored.state && std::none_of(stored.state->messages.cbegin(), stored.state->messages.cend(),
                                            [&](const ChatMessage &m) { return forgotten.contains(m.id); })) {
        all = ChatStore::merged(stored.state->messages, messages);
        if (all != messages)
            out.merged = all;
    }
    const QByteArray bytes = ChatStore::fileBytes(conversationId, all);
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // Before any byte is written, so the file is never readable by others.
    if (written)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.kept = written && file.write(bytes) == bytes.size() && file.commit(); // else the temporary file goes
    return out;
}

} // namespace

QCoro::Task<void> ChatStore::save()
{
    const core::CancelToken alive = m_alive;
    const quint64 generation = m_generation;
    const QList<ChatMessage> saved = m_messages;
    ++m_savesInFlight;
    auto work = [dir = supportDirectory(), path = fileURL(), id = m_conversationId, saved, forgotten = m_forgotten] {
        return writeConversation(dir, path, id, saved, forgotten);
    };
    const Written written = co_await core::offThread(std::move(work), core::CancelToken(), &conversationFiles());
    if (alive.isCancelled())
        co_return; // the store is gone
    --m_savesInFlight;
    // The other instance's turns join the conversation unless it was started
    // over meanwhile.
    if (written.merged && generation == m_generation) {
        QList<ChatMessage> all = m_messages == saved ? *written.merged : merged(*written.merged, m_messages);
        if (all != m_messages) {
            m_messages = std::move(all);
            emit messagesChanged();
        }
    }
    setHistoryKept(written.kept);
}

void ChatStore::setHistoryKept(bool kept)
{
    if (kept == m_historyKept)
        return;
    m_historyKept = kept;
    emit historyKeptChanged();
}

void ChatStore::setSending(bool sending)
{
    m_isSending = sending;
    emit isSendingChanged();
}

QCoro::Task<void> ChatStore::send(QString text)
{
    const core::CancelToken alive = m_alive;
    const quint64 generation = m_generation;

    m_messages.append(ChatMessage::make(ChatMessage::Role::user, text, now()));
    emit messagesChanged();
    setSending(true);

    QList<ChatAPI::HistoryTurn> history;
    history.reserve(m_messages.size() - 1);
    for (qsizetype i = 0; i + 1 < m_messages.size(); ++i)
        history.append({ChatMessage::roleText(m_messages[i].role), m_messages[i].content});
    std::optional<QString> sampleId;
    if (m_sampleID)
        sampleId = upperUuidText(*m_sampleID);

    ChatAPI::SendResponse response;
    try {
        response = co_await ChatAPI::send(
            text, sampleId, std::move(history), m_conversationId,
            m_env.client ? *m_env.client : CloudClient::shared(), m_env.session, alive);
    } catch (const ChatAPI::SendError &) {
        // The store is gone: touch nothing of it.
        if (alive.isCancelled())
            throw core::Cancelled();
        setSending(false);
        throw;
    }
    if (alive.isCancelled())
        throw core::Cancelled();

    // Started over meanwhile: the reply belongs to a conversation that is gone.
    if (generation != m_generation) {
        setSending(false);
        co_return;
    }
    m_conversationId = response.conversationId;
    emit conversationIdChanged();
    m_messages.append(ChatMessage::make(ChatMessage::Role::assistant, response.reply, now()));
    emit messagesChanged();
    m_tokensRemainingToday = response.tokensRemainingToday;
    emit tokensRemainingTodayChanged();
    // The answer shows at once, with the question no longer pending; the send
    // ends once its file is written.
    setSending(false);
    co_await save();
    if (alive.isCancelled())
        throw core::Cancelled();
}

void ChatStore::reset()
{
    ++m_generation;
    for (const ChatMessage &m : std::as_const(m_messages))
        m_forgotten.insert(m.id);
    m_messages.clear();
    emit messagesChanged();
    m_conversationId = upperUuidText(QUuid::createUuid());
    emit conversationIdChanged();
    m_tokensRemainingToday.reset();
    emit tokensRemainingTodayChanged();
    const QString path = fileURL();
    if (path.isEmpty())
        return;
    QFile::remove(path);
    if (m_savesInFlight > 0)
        conversationFiles().post([path] { QFile::remove(path); });
}
