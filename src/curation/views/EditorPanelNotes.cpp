// The editor panel's notes editor with its counter and debounced save, and the
// "Edited by" line.

#include "curation/views/EditorPanelView.h"

#include "core/DateTime.h"
#include "core/Graphemes.h"
#include "core/Text.h"
#include "ui/LabelColors.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

namespace {

// A plain-text editor from one to four lines high, then scrolling.
class NotesEdit final : public QPlainTextEdit {
public:
    explicit NotesEdit(QWidget *parent) : QPlainTextEdit(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        // The text area lies inside the box's straight edges: filled with the
        // box's own colour it is opaque, so a keystroke repaints only the
        // text, not the box and the panel beneath it.
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
        setContentsMargins(0, 0, 0, 0);
        setViewportMargins(6, 6, 6, 6);
    }

    // The height that shows `lines` lines of text (clamped to 1...4). The
    // extra pixel: the editor scrolls unless its lines fit with one to spare.
    int heightFor(int lines) const
    {
        const int line = fontMetrics().lineSpacing();
        return std::clamp(lines, 1, 4) * line + 12 + 1 + 2 * frameWidth();
    }
    int visualLines() const
    {
        int lines = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        return lines;
    }

    // Called once the text has been wrapped anew at a new width: notes set
    // before the editor had its width were wrapped at none.
    std::function<void()> onRewrapped;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        if (event->size().width() != event->oldSize().width() && onRewrapped)
            onRewrapped();
    }
};

// The editor's rounded box with its hairline outline.
class NotesBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.15f);
        p.setPen(QPen(line, 0.5));
        p.setBrush(palette().color(QPalette::Base));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    }
};

} // namespace

void EditorPanelView::buildNotes(QVBoxLayout *column)
{
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("notesSection"));
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *box = new NotesBox(section);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto *edit = new NotesEdit(box);
    edit->setObjectName(QStringLiteral("notesEdit"));
    edit->setPlaceholderText(QStringLiteral("Notes"));
    QFont f = font();
    f.setPixelSize(12);
    edit->setFont(f);
    edit->setFixedHeight(edit->heightFor(1));
    boxLayout->addWidget(edit);
    m_notesEdit = edit;
    v->addWidget(box);
    m_counter = new QLabel(section);
    m_counter->setObjectName(QStringLiteral("notesCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    QFont cf = font();
    cf.setPixelSize(9);
    m_counter->setFont(cf);
    editorpanel::setTone(m_counter, editorpanel::Tone::secondary);
    m_counter->setText(QStringLiteral("0/500"));
    // Sized once for the longest count: a keystroke then changes no geometry,
    // and the panel is not laid out anew for every character.
    const QFontMetrics counterMetrics(cf);
    m_counter->setFixedSize(counterMetrics.horizontalAdvance(QStringLiteral("500/500")) + 2, counterMetrics.height());
    v->addWidget(m_counter);
    column->addWidget(section);
    m_notesSection = section;
    connect(edit, &QPlainTextEdit::textChanged, this, &EditorPanelView::notesDraftChanged);
    connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &EditorPanelView::fitNotesHeight);
    edit->onRewrapped = [this] { fitNotesHeight(); };
}

QString EditorPanelView::notesDraft() const { return m_notes->draft; }

QString EditorPanelView::counterText() const { return m_counter->text(); }

void EditorPanelView::fitNotesHeight()
{
    auto *edit = static_cast<NotesEdit *>(m_notesEdit);
    const int lines = edit->visualLines();
    const int h = edit->heightFor(lines);
    // Up to four lines the editor grows; beyond them it scrolls.
    edit->setVerticalScrollBarPolicy(lines > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (edit->height() != h) {
        edit->setFixedHeight(h);
        updateGeometry();
    }
}

void EditorPanelView::notesDraftChanged()
{
    QString text = m_notesEdit->toPlainText();
    const qsizetype count = core::graphemeCount(text);
    if (count > editorpanel::notesLimit) {
        // Cut to the limit, keeping the cursor where it was (within the text).
        // The tail is removed in place, so a keystroke into a full note stays
        // cheap; it joins the edit that overran, so one undo takes back both.
        const int at = m_notesEdit->textCursor().position();
        text = core::leadingGraphemes(text, editorpanel::notesLimit);
        const QSignalBlocker block(m_notesEdit);
        QTextCursor tail(m_notesEdit->document());
        tail.joinPreviousEditBlock();
        tail.setPosition(int(text.size()));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
        tail.endEditBlock();
        QTextCursor cursor = m_notesEdit->textCursor();
        cursor.setPosition(std::min<int>(at, int(text.size())));
        m_notesEdit->setTextCursor(cursor);
    }
    m_notes->draft = text;
    m_counter->setText(QString::number(std::min<qsizetype>(count, editorpanel::notesLimit)) + QStringLiteral("/500"));
    if (m_settingDraft)
        return;
    const std::optional<VariantEdit> edit = currentEdit();
    const QString saved = edit ? edit->notes.value_or(QString()) : QString();
    m_notesDirty = m_notes->draft != saved;
    refreshHeader();
    refreshDirtyOrSaving();
    if (m_notesDirty)
        scheduleNotesSave();
    else
        cancelNotesSave();
}

void EditorPanelView::cancelNotesSave()
{
    if (m_notes->waiting) {
        m_notes->waiting->cancel();
        m_notes->waiting.reset();
    }
}

void EditorPanelView::scheduleNotesSave()
{
    cancelNotesSave();
    if (!m_state)
        return;
    // A child of the session: a sign-out drops a save still waiting.
    const core::CancelToken token = m_state->sessionToken();
    m_notes->waiting = token;
    runDebouncedSave(m_state, this, m_notes, token, m_sampleId, m_resultType, m_variantKey);
}

QCoro::Task<void> EditorPanelView::runDebouncedSave(QPointer<AppState> state, QPointer<EditorPanelView> panel,
                                                    std::shared_ptr<editorpanel::NotesState> notes,
                                                    core::CancelToken token, QUuid sampleId, QString resultType,
                                                    QString variantKey)
{
    try {
        co_await core::sleepFor(std::chrono::milliseconds(editorpanel::notesDebounceMs), token);
    } catch (const core::Cancelled &) {
        co_return;
    }
    if (token.isCancelled() || !state)
        co_return;
    // The save is under way now: later typing schedules its own, and no
    // longer cancels this one.
    if (notes->waiting && notes->waiting->sameAs(token))
        notes->waiting.reset();
    co_await saveNotes(state, panel, sampleId, resultType, variantKey, notes->draft);
}

void EditorPanelView::refreshEditedBy()
{
    const std::optional<VariantEdit> &edit = m_shownEdit;
    const bool show = edit && edit->editedByUsername;
    if (show) {
        // With no usable time the trailing space stays.
        const QString text =
            "Edited by " + core::isolatedName(*edit->editedByUsername) + ' ' +
            core::abbreviatedRelativeTime(edit->editedAt);
        if (m_editedBy->text() != text)
            m_editedBy->setText(text);
    }
    m_editedBy->setVisible(show);
}
