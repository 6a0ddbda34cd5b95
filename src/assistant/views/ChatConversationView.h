#pragma once
// One assistant conversation on screen: a title with "Start Over", the
// messages (starter questions while it is empty, the typing bubble while an
// answer is pending), the composer and the footer. It reads a ChatStore and
// calls its send and reset; the draft and the error line are its own.
// ChatView and SampleChatPanel configure it.

#include "assistant/views/ChatFooter.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

class ChatMessageBubble;
class ChatStore;
class ChatSuggestions;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class TypingIndicatorBubble;

class ChatConversationView : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString title;
        int titlePixelSize = 17;
        bool titleElides = false; // one line, cut with an ellipsis
        QStringList suggestions;
        QString anchorName;  // the bottom anchor's object name
        QString placeholder; // of the composer
    };

    ChatConversationView(ChatStore *store, Config config, QWidget *parent = nullptr);
    ~ChatConversationView() override;

    ChatStore *store() const { return m_store; }
    QString draft() const;
    void setDraft(const QString &text);
    bool canSend() const;
    const std::optional<ChatFooter::ErrorLine> &lastError() const { return m_footer->error(); }

    // Trims, clears the draft and the error, awaits the store; a failure ends
    // in the error line. Touches nothing once the view is gone.
    QCoro::Task<void> send(QString text);

    // The error line for a failed send.
    static ChatFooter::ErrorLine errorLineFor(const std::exception_ptr &error);

    // Read-outs.
    QString titleText() const;
    QList<ChatMessageBubble *> bubbles() const;
    TypingIndicatorBubble *typingIndicator() const { return m_typing; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The line that says the conversation will not be kept; hidden while it is.
    QLabel *historyNote() const { return m_historyNote; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncMessages();
    void syncSending();
    void refreshSendButton();
    void fitComposer();
    void elideTitle();
    void scrollToBottom();
    int rowWidth() const;

    // Bubbles far from the visible area keep an estimated height; those in
    // or near it get their exact one. The first bubble in view (or the
    // bottom, when the list is there) keeps its place on screen meanwhile.
    struct ScrollAnchor {
        bool bottom = false;
        QPointer<ChatMessageBubble> bubble;
        int offset = 0; // the bubble's top minus the scroll position
    };
    ScrollAnchor scrollAnchor() const;
    void restore(const ScrollAnchor &anchor);
    void refreshList(bool widthChanged);
    // Sizes the content to its items and places them, at once.
    void relayoutContent();

    QPointer<ChatStore> m_store;
    Config m_config;
    QLabel *m_title;
    QLabel *m_historyNote;
    QPushButton *m_startOver;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_list;
    ChatSuggestions *m_suggestions;
    TypingIndicatorBubble *m_typing;
    QWidget *m_anchor;
    QPlainTextEdit *m_composer;
    QToolButton *m_sendButton;
    ChatFooter *m_footer;
    QVariantAnimation *m_scrollAnimation;
    // Kept by message id: a change of the conversation never rebuilds them.
    QHash<QUuid, ChatMessageBubble *> m_bubbles;
    QList<QUuid> m_order;
    qsizetype m_lastCount = -1;
    bool m_shownOnce = false;
    bool m_refreshing = false;
};
