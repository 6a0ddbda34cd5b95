#pragma once
// One assistant conversation: its messages, its id, the day's remaining tokens
// and whether a question is in flight. Each question goes out with the whole
// conversation so far; the conversation is kept in a file of its own (per user,
// or per user and sample) so it survives restarts.

#include "assistant/ChatAPI.h"
#include "assistant/ChatMessage.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// What a ChatStore works with; every member may be left at its default.
struct ChatStoreEnvironment {
    // The data location, parent of "Kestrine UI Pro". Absent: the system's
    // (QStandardPaths::GenericDataLocation); empty: there is none, and the
    // per-user private directory stands in.
    std::optional<QString> dataLocation;
    std::function<QDateTime()> clock;
    CloudClient *client = nullptr;       // absent: CloudClient::shared()
    core::UrlSession *session = nullptr; // absent: ChatAPI::session()
};

class ChatStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
public:
    using Environment = ChatStoreEnvironment;

    // Reads the conversation file at once.
    ChatStore(QUuid userID, std::optional<QUuid> sampleID, Environment environment = {},
              QObject *parent = nullptr);
    // A question still in flight is abandoned: nothing is appended or written.
    ~ChatStore() override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    const QString &conversationId() const { return m_conversationId; }
    const std::optional<qint64> &tokensRemainingToday() const { return m_tokensRemainingToday; }
    bool isSending() const { return m_isSending; }
    const QUuid &userID() const { return m_userID; }
    const std::optional<QUuid> &sampleID() const { return m_sampleID; }

    // Sends one question (the screens pass it trimmed and non-empty). Throws the
    // ChatAPI::SendError it received; core::Cancelled when the store was released
    // meanwhile. A reply to a conversation reset meanwhile is dropped.
    QCoro::Task<void> send(QString text);
    // Starts a new, empty conversation and deletes the file.
    void reset();

    QString supportDirectory() const;
    QString fileURL() const;
    // False once the conversation file's folder could not be made or written:
    // the conversation lives in memory only.
    bool isHistoryKept() const { return m_historyKept; }
    // Merges two forms of one conversation (another instance of the program
    // may have saved turns to the file meanwhile): every message once, by id,
    // turns (a question with the replies after it) in the order of their
    // first message's time, those of stored first on a tie.
    static QList<ChatMessage> merged(const QList<ChatMessage> &stored, const QList<ChatMessage> &ours);
    // What the conversation file holds: compact JSON, keys in Qt's order.
    static QByteArray fileBytes(const QString &conversationId, const QList<ChatMessage> &messages);

signals:
    void messagesChanged();
    void conversationIdChanged();
    void tokensRemainingTodayChanged();
    void isSendingChanged();
    void historyKeptChanged();

private:
    void load();
    // Writes the conversation file on a worker, in turn with the other file
    // work; the other instance's turns it finds join the conversation.
    QCoro::Task<void> save();
    QDateTime now() const;
    void setSending(bool sending);
    void setHistoryKept(bool kept);

    QUuid m_userID;
    std::optional<QUuid> m_sampleID;
    Environment m_env;
    QList<ChatMessage> m_messages;
    QString m_conversationId;
    std::optional<qint64> m_tokensRemainingToday;
    bool m_isSending = false;
    bool m_historyKept = true;
    // Messages a reset dropped: a file that holds them again (another
    // instance went on with that conversation) is replaced, not merged.
    QSet<QUuid> m_forgotten;
    // Bumped by reset, so a reply to the conversation before it is dropped.
    quint64 m_generation = 0;
    // Saves whose file is still being written.
    int m_savesInFlight = 0;
    // Cancelled when the store goes: the transfer in flight is aborted.
    core::CancelToken m_alive;
};
