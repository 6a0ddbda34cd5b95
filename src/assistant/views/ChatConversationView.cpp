/*
 * Shows one conversation and keeps its widgets in step with the store through signals: a change of
 * messages adds or replaces bubbles, a change of the sending state switches the composer and the
 * typing bubble. Text goes out through send(), which clears the draft, awaits the store and puts a
 * failure in the footer. The list does its own layout: refreshList() measures exactly only the
 * bubbles near the visible area and holds the scroll position while heights change. Scrolling,
 * resizing and layout requests all lead back to refreshList(), so it refuses to run inside itself.
 */
#include "assistant/views/ChatConversationView.h"

#include "assistant/ChatStore.h"
#include "assistant/views/ChatMessageBubble.h"
#include "assistant/views/ChatSuggestions.h"
#include "assistant/views/TypingIndicatorBubble.h"
#include "core/Text.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int padding = 16;

// The composer's rounded outline.
class ComposerFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = palette().color(QPalette::WindowText);
        // About a fifth of the text colour's strength (0.6 times 0.35 is 0.21), so the outline
        // follows the palette in light and dark.
        c.setAlphaF(0.6f * 0.35f);
        p.setPen(QPen(c, 1));
        QPainterPath path;
        // The pen is centred on the path, so the half-pixel inset keeps the whole one-pixel stroke
        // inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.drawPath(path);
    }
};

} // namespace

ChatConversationView::ChatConversationView(ChatStore *store, Config config, QWidget *parent)
    : QWidget(parent), m_store(store), m_config(std::move(config))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(padding, padding, padding, padding);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = font();
    titleFont.setPixelSize(m_config.titlePixelSize);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // A colour on the label's own palette: it must be set again on every switch.
    ui::followAppearance(m_title, [title = m_title] {
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, ui::Color::brandNavy.current());
        title->setPalette(p);
    });
    if (m_config.titleElides) {
        // Ignored width: the title gives way, "Start Over" stays.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_title->setMinimumWidth(20);
    }
    m_title->setText(m_config.title);
    header->addWidget(m_title, 1);
    m_startOver = new QPushButton(QStringLiteral("Start Over"), this);
    m_startOver->setObjectName(QStringLiteral("startOverButton"));
    header->addWidget(m_startOver);
    column->addLayout(header);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setBackgroundRole(QPalette::Mid);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    // Said once, for as long as the store cannot keep the conversation.
    m_historyNote = new QLabel(QStringLiteral("Chat history can't be saved in your home folder, so this "
                                              "conversation will not be kept after you quit."),
                               this);
    m_historyNote->setObjectName(QStringLiteral("historyNotKeptNote"));
    m_historyNote->setTextFormat(Qt::PlainText);
    m_historyNote->setWordWrap(true);
    m_historyNote->setContentsMargins(padding, 8, padding, 0);
    QFont noteFont = font();
    noteFont.setPixelSize(12);
    m_historyNote->setFont(noteFont);
    ui::followAppearance(m_historyNote, [note = m_historyNote] {
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, ChatFooter::colorOf(ChatFooter::Tone::orange, p));
        note->setPalette(p);
    });
    m_historyNote->hide();
    column->addWidget(m_historyNote);

    // Messages.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("messageList"));
    // The list sizes its content itself, so that heights far from view
    // can stay estimates.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(padding, padding, padding, padding);
    m_list->setSpacing(12);
    m_suggestions = new ChatSuggestions(m_config.suggestions, m_content);
    // The order in this layout matters: syncMessages() inserts the bubbles directly after the
    // suggestions, which keeps the typing bubble, the anchor and the stretch below them.
    m_list->addWidget(m_suggestions);
    m_typing = new TypingIndicatorBubble(m_content);
    m_typing->setObjectName(QStringLiteral("typingIndicator"));
    m_typing->hide();
    m_list->addWidget(m_typing, 0, Qt::AlignLeft);
    m_anchor = new QWidget(m_content);
    m_anchor->setObjectName(m_config.anchorName);
    m_anchor->setFixedHeight(1);
    m_list->addWidget(m_anchor);
    // Takes up the spare height when the content is stretched to fill the viewport, so a short
    // conversation stays at the top.
    m_list->addStretch(1);
    m_scroll->setWidget(m_content);
    // Two filters feed refreshList(): the content reports layout requests, the viewport reports
    // its own size changes.
    m_content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // Scrolling brings bubbles into range that still have an estimated height; they get their
    // exact one here.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshList(false); });
    column->addWidget(m_scroll, 1);

    // Composer.
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(padding, 8, padding, 0);
    auto *frame = new ComposerFrame(this);
    auto *inside = new QHBoxLayout(frame);
    inside->setContentsMargins(12, 10, 12, 10);
    inside->setSpacing(8);
    m_composer = new QPlainTextEdit(frame);
    m_composer->setObjectName(QStringLiteral("composer"));
    m_composer->setPlaceholderText(m_config.placeholder);
    m_composer->setFrameShape(QFrame::NoFrame);
    m_composer->setTabChangesFocus(true);
    // Without a document margin the height of the text is just its lines, which fitComposer()
    // relies on.
    m_composer->document()->setDocumentMargin(0);
    m_composer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette composerPalette = m_composer->palette();
    composerPalette.setColor(QPalette::Base, Qt::transparent);
    m_composer->setPalette(composerPalette);
    m_composer->installEventFilter(this);
    inside->addWidget(m_composer, 1, Qt::AlignVCenter);
    m_sendButton = new QToolButton(frame);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setAutoRaise(true);
    m_sendButton->setIconSize(QSize(22, 22));
    m_sendButton->setCursor(Qt::PointingHandCursor);
    inside->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    composerRow->addWidget(frame);
    column->addLayout(composerRow);

    m_footer = new ChatFooter(store, this);
    column->addWidget(m_footer);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(250);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });

    connect(m_startOver, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->reset(); // the draft and the error line stay
    });
    // A picked question is sent at once and never becomes the draft, but send() still clears
    // whatever was typed.
    connect(m_suggestions, &ChatSuggestions::picked, this, [this](const QString &text) { send(text); });
    connect(m_sendButton, &QToolButton::clicked, this, [this] { send(draft()); });
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        m_footer->setError(std::nullopt); // any change of the draft clears the error
        refreshSendButton();
        fitComposer();
    });
    if (m_store) {
        connect(m_store, &ChatStore::messagesChanged, this, &ChatConversationView::syncMessages);
        connect(m_store, &ChatStore::isSendingChanged, this, &ChatConversationView::syncSending);
        // The store is checked again at each signal because m_store is a QPointer and turns null
        // when the store is deleted.
        connect(m_store, &ChatStore::historyKeptChanged, this,
                [this] { m_historyNote->setVisible(m_store && !m_store->isHistoryKept()); });
        m_historyNote->setVisible(!m_store->isHistoryKept());
    }
    // These come last because they touch the list, the composer, the footer and the send button,
    // which must all exist by then. They also show a conversation the store had already read from
    // its file.
    syncMessages();
    syncSending();
    fitComposer();
}

ChatConversationView::~ChatConversationView() = default;

QString ChatConversationView::draft() const { return m_composer->toPlainText(); }

// Replacing the text emits textChanged, so this also clears the error line, updates the send
// button and refits the composer.
void ChatConversationView::setDraft(const QString &text) { m_composer->setPlainText(text); }

// A draft of nothing but white space counts as empty, and a question in flight or a deleted store
// blocks sending as well.
bool ChatConversationView::canSend() const
{
    return !draft().trimmed().isEmpty() && m_store && !m_store->isSending();
}

QString ChatConversationView::titleText() const { return m_title->text(); }

// Follows m_order, since the hash that holds the bubbles has no order of its own.
QList<ChatMessageBubble *> ChatConversationView::bubbles() const
{
    QList<ChatMessageBubble *> out;
    for (const QUuid &id : m_order)
        out.append(m_bubbles.value(id));
    return out;
}

ChatFooter::ErrorLine ChatConversationView::errorLineFor(const std::exception_ptr &error)
{
    using Tone = ChatFooter::Tone;
    const ChatFooter::ErrorLine network{QStringLiteral("Network error — please check your connection."),
                                        Tone::orange};
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr; the handlers below
        // turn it into a line, so nothing leaves this function.
        std::rethrow_exception(error);
    } catch (const ChatAPI::SendError &e) {
        switch (e.kind()) {
        case ChatAPI::SendError::Kind::quotaExhausted:
            return {QStringLiteral("Daily chat limit reached (%1 tokens). Resets at midnight UTC.")
                        .arg(QLocale().toString(e.limit())),
                    Tone::red};
        case ChatAPI::SendError::Kind::upstreamFailure: {
            QString text = QStringLiteral("Chat request failed. Please try again.");
            // The server's words are isolated, so a direction override in them
            // cannot pull our own ")" into its run.
            if (e.detail())
                text += QStringLiteral(" (") + core::isolatedName(*e.detail()) + u')';
            return {text, Tone::orange};
        }
        case ChatAPI::SendError::Kind::transport:
            return network;
        case ChatAPI::SendError::Kind::notConfigured:
            return {QStringLiteral("Chat is not available — please contact your admin."), Tone::red};
        }
    } catch (...) {
    }
    // Reached by an exception that is not a SendError: an unknown failure reads as a network
    // error.
    return network;
}

// The text is taken by value because the coroutine outlives the call, and a reference could dangle
// once it is suspended.
QCoro::Task<void> ChatConversationView::send(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_store)
        co_return;
    // This happens before the wait, so the composer is already empty while the answer is pending.
    // It also has to come before a failure is shown: clearing emits textChanged, which removes the
    // error line. After a failure the text is not put back.
    m_composer->clear();
    m_footer->setError(std::nullopt);
    // The view or the store may be deleted during the wait. The members must not be touched
    // afterwards until this pointer has been checked.
    QPointer<ChatConversationView> self(this);
    QPointer<ChatStore> store = m_store;
    std::exception_ptr failure;
    try {
        co_await store->send(trimmed);
    } catch (const core::Cancelled &) {
        co_return; // the store was released: nothing to show
    } catch (...) {
        // Only kept here; whether there is still a view to show it in is checked below, for
        // success and failure alike.
        failure = std::current_exception();
    }
    // A view gone meanwhile touches nothing; the store kept the reply.
    if (!self || !failure)
        co_return;
    m_footer->setError(errorLineFor(failure));
}

// Brings the bubbles in line with the store, comparing ids only. With A and B on screen and A, B,
// C in the store, just C is built; if the store holds A, X instead, or nothing after a reset, all
// bubbles go and the list is rebuilt.
void ChatConversationView::syncMessages()
{
    const QList<ChatMessage> messages = m_store ? m_store->messages() : QList<ChatMessage>();
    // The usual change appends: the bubbles so far stay as they are.
    bool prefix = m_order.size() <= messages.size();
    for (qsizetype i = 0; prefix && i < m_order.size(); ++i)
        prefix = m_order[i] == messages[i].id;
    if (!prefix) {
        // Deletion waits for the event loop, so the old bubbles stay in the layout for a moment;
        // the new ones are inserted ahead of them. They leave m_bubbles and m_order at once, and
        // nothing looks them up again.
        for (ChatMessageBubble *b : std::as_const(m_bubbles))
            b->deleteLater();
        m_bubbles.clear();
        m_order.clear();
    }
    const int firstIndex = m_list->indexOf(m_suggestions) + 1;
    for (qsizetype i = m_order.size(); i < messages.size(); ++i) {
        auto *bubble = new ChatMessageBubble(messages[i], m_content);
        // Starts with the cheap estimate; refreshList() below replaces it if the bubble is in or
        // near view.
        bubble->setFixedHeight(bubble->estimatedHeightForWidth(rowWidth()));
        m_list->insertWidget(firstIndex + int(i), bubble);
        m_bubbles.insert(messages[i].id, bubble);
        m_order.append(messages[i].id);
    }
    m_startOver->setEnabled(!messages.isEmpty());
    // The starter questions need both an empty conversation and nothing pending. syncSending()
    // applies the same rule, because either signal may come first.
    m_suggestions->setVisible(messages.isEmpty() && !(m_store && m_store->isSending()));
    refreshList(false);
    // Only a changed count scrolls, so an update that leaves the number of messages alone does not
    // move the reader. The count starts at -1, which makes the first call scroll even for an empty
    // conversation.
    if (messages.size() != m_lastCount) {
        m_lastCount = messages.size();
        scrollToBottom();
    }
}

void ChatConversationView::syncSending()
{
    const bool sending = m_store && m_store->isSending();
    m_typing->setVisible(sending);
    m_suggestions->setVisible(!sending && m_order.isEmpty());
    // Read before the state is changed: focus returns only when an answer has just ended a
    // disabled spell. The call from the constructor finds the composer enabled and takes no focus.
    const bool wasDisabled = !m_composer->isEnabled();
    m_composer->setEnabled(!sending);
    if (!sending && wasDisabled && isVisible())
        m_composer->setFocus(); // back to typing once the answer is in
    refreshSendButton();
    // The typing bubble has appeared or gone, which changes where the bottom is.
    scrollToBottom();
}

void ChatConversationView::refreshSendButton()
{
    const bool enabled = canSend();
    m_sendButton->setEnabled(enabled);
    const QColor color = enabled ? ui::Color::brandNavy.resolved(palette())
                                 : ChatFooter::colorOf(ChatFooter::Tone::secondary, palette());
    const QPixmap symbol =
        ui::Symbols::pixmap(QStringLiteral("arrow.up.circle.fill"), 22, color, devicePixelRatioF());
    // The grey is already the disabled look: the style must not fade it again.
    QIcon icon(symbol);
    icon.addPixmap(symbol, QIcon::Disabled);
    m_sendButton->setIcon(icon);
}

void ChatConversationView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbol's colour is baked for one appearance.
    if (event->type() == QEvent::PaletteChange)
        refreshSendButton();
}

void ChatConversationView::fitComposer()
{
    // 1 to 5 lines, then it scrolls.
    const int lines = std::clamp(int(m_composer->document()->documentLayout()->documentSize().height()), 1, 5);
    // With a line spacing of 16 and no frame, three lines give 52 pixels, and nine lines are held
    // to five and give 84.
    const int height = lines * m_composer->fontMetrics().lineSpacing() + 2 * m_composer->frameWidth() + 4;
    // Left alone when nothing changes, since every new fixed height asks the surrounding layout
    // for another pass.
    if (m_composer->height() != height || m_composer->minimumHeight() != height)
        m_composer->setFixedHeight(height);
}

void ChatConversationView::scrollToBottom()
{
    // Queued, so it runs after the list has laid out its new items.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // A scroll still running is stopped first, so the new one starts from where the list is
        // now and heads for the current bottom.
        m_scrollAnimation->stop();
        if (bar->value() == bar->maximum())
            return;
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(bar->maximum());
        m_scrollAnimation->start();
    });
}

void ChatConversationView::elideTitle()
{
    if (!m_config.titleElides)
        return;
    // Cuts the configured title, not the label's present text; otherwise letters lost in a narrow
    // window would not come back when it widens.
    const QString shown = m_title->fontMetrics().elidedText(m_config.title, Qt::ElideRight,
                                                            std::max(m_title->width(), 0));
    if (shown != m_title->text())
        m_title->setText(shown);
}

void ChatConversationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While hidden, refreshList() stops after the estimates, so the exact heights are worked out
    // now.
    refreshList(false);
    // Only the first showing jumps to the latest message; later ones keep the position the reader
    // left.
    if (!m_shownOnce) {
        m_shownOnce = true;
        scrollToBottom();
        refreshSendButton();
    }
    QTimer::singleShot(0, this, [this] { elideTitle(); });
}

void ChatConversationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Queued, so the label has its new width from the layout before the title is measured against
    // it.
    QTimer::singleShot(0, this, [this] { elideTitle(); });
}

int ChatConversationView::rowWidth() const
{
    // The width between the list's side margins: a viewport of 400 leaves 368. Never below 1, so
    // the height calculations get a positive width even before the first layout.
    return std::max(m_scroll->viewport()->width() - 2 * padding, 1);
}

// Notes what must stay put while heights change. With the scroll bar at 300 and the first visible
// bubble at y 280, the offset is -20; if bubbles above it grow by 50, it moves to 330 and
// restore() scrolls to 350, leaving it at the same place on screen.
ChatConversationView::ScrollAnchor ChatConversationView::scrollAnchor() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    ScrollAnchor anchor;
    // Also true when everything fits and the maximum is 0, so such a list goes to its bottom as
    // soon as it grows past the viewport.
    anchor.bottom = bar->value() >= bar->maximum();
    for (const QUuid &id : m_order) {
        ChatMessageBubble *b = m_bubbles.value(id);
        if (b->geometry().bottom() >= bar->value()) {
            anchor.bubble = b;
            anchor.offset = b->y() - bar->value();
            break;
        }
    }
    return anchor;
}

void ChatConversationView::restore(const ScrollAnchor &anchor)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A running animation comes first: setting the scroll bar directly would be overwritten by its
    // next step, so only its target is moved.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running)
        m_scrollAnimation->setEndValue(bar->maximum()); // it runs on to the new bottom
    else if (anchor.bottom)
        bar->setValue(bar->maximum());
    else if (anchor.bubble)
        bar->setValue(anchor.bubble->y() - anchor.offset);
}

void ChatConversationView::relayoutContent()
{
    const QSize viewport = m_scroll->viewport()->size();
    // Wrapped text makes the height depend on the width, so the layout is asked for the height at
    // the viewport's width; the plain size hint serves when no item has such a dependency.
    const int needed = m_content->hasHeightForWidth() ? m_content->heightForWidth(viewport.width())
                                                       : m_content->sizeHint().height();
    // At least as tall as the viewport, so the content fills it and the stretch at the end has
    // room to work.
    const QSize size(viewport.width(), std::max(viewport.height(), needed));
    if (m_content->size() != size)
        m_content->resize(size);
    // Places the items now instead of at the next event, because restore() and the height loop
    // read the bubbles' positions straight afterwards.
    m_list->activate();
}

void ChatConversationView::refreshList(bool widthChanged)
{
    // restore() moves the scroll bar, whose valueChanged calls this method again; without the
    // guard the calls would nest.
    if (m_refreshing)
        return;
    const QScopedValueRollback guard(m_refreshing, true);
    // Must be taken before any height changes, as it records the positions to return to.
    const ScrollAnchor anchor = scrollAnchor();
    const int width = rowWidth();
    // At a new width the old heights are void, exact ones included. All fall back to estimates,
    // and the loop below measures those near view again.
    if (widthChanged) {
        for (ChatMessageBubble *b : std::as_const(m_bubbles))
            b->setFixedHeight(b->estimatedHeightForWidth(width));
    }
    relayoutContent();
    restore(anchor);
    if (!isVisible())
        return;
    // Exact heights can move further bubbles into view: a few rounds.
    for (int round = 0; round < 8; ++round) {
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // Half a viewport is added on both sides, so short scrolls meet finished bubbles. At
        // position 1000 with a viewport of 600, bubbles between 700 and 1900 are measured.
        const int margin = m_scroll->viewport()->height() / 2;
        const int top = bar->value() - margin;
        const int bottom = bar->value() + m_scroll->viewport()->height() + margin;
        bool changed = false;
        for (const QUuid &id : std::as_const(m_order)) {
            ChatMessageBubble *b = m_bubbles.value(id);
            const QRect g = b->geometry();
            if (g.bottom() < top)
                continue;
            // Bubbles stand in order from top to bottom, so all after this one are out of range
            // too.
            if (g.top() > bottom)
                break;
            const int exact = b->heightForWidth(width);
            if (b->height() != exact) {
                b->setFixedHeight(exact);
                changed = true;
            }
        }
        // Nothing was corrected, so the positions used in this round were right and the work is
        // done. After a correction the bubbles below have moved, and the next round checks the
        // range again.
        if (!changed)
            break;
        relayoutContent();
        restore(anchor);
    }
}

bool ChatConversationView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        auto *resize = static_cast<QResizeEvent *>(event);
        // A change of height alone keeps the heights already measured; only a new width makes them
        // invalid.
        refreshList(resize->size().width() != resize->oldSize().width());
    }
    // The typing indicator, the starter questions or a font changed size.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        refreshList(false);
    if (watched == m_composer && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                m_composer->textCursor().insertText(QStringLiteral("\n"));
            else
                send(draft()); // the draft as it is now
            // The key is consumed in both cases, so the editor does not add a line break of its
            // own. Without Shift, Return sends; the keypad's Enter behaves the same.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
