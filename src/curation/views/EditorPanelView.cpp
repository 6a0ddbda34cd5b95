// The editor panel's frame: layout, header, banner, in-place updates, the exit
// protocol with the sidebar, and the dialogs.

#include "curation/views/EditorPanelView.h"

#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"
#include "ui/HoverActionButton.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/model/PanState.h"
#include "ui/PlainMessageBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Writes a colour for a style sheet with its alpha as a fraction of one. These placeholders ignore
// the locale, so the alpha gets a decimal point, not a comma that would read as another argument.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The read-only banner: a navy-tinted rounded box.
class Banner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor navy = ui::Color::brandNavy.resolved(this);
        // The pen is one pixel wide and centred on the path, so half a pixel of inset keeps the
        // outline inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(navy, 0.2), 1));
        p.setBrush(withAlpha(navy, 0.08));
        p.drawRoundedRect(r, 4, 4);
    }
};

QLabel *iconLabel(const QString &symbol, int size, editorpanel::Tone tone, QWidget *parent)
{
    auto *l = new QLabel(parent);
    editorpanel::setSymbol(l, symbol, size, tone);
    // The fixed width gives icons of different sizes the same column, so the texts beside them
    // line up.
    l->setFixedWidth(16);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

} // namespace

// Builds all widgets first, then connects the state, then fills in values. That order matters:
// setViewModel and the refresh methods dereference widgets without checking that they exist. State
// and link may be null; the panel then misses only what they would provide.
EditorPanelView::EditorPanelView(AppState *state, MultiRegionViewModel *vm, QUuid sampleId, TableRow row,
                                 QString variantKey, QString resultType, SampleVariantType variantType,
                                 EditorPanelLink *link, QWidget *parent)
    : QWidget(parent), m_state(state), m_sampleId(sampleId), m_row(std::move(row)),
      m_variantKey(std::move(variantKey)), m_resultType(std::move(resultType)), m_variantType(variantType),
      m_link(link), m_notes(std::make_shared<editorpanel::NotesState>())
{
    setObjectName(QStringLiteral("editorPanelView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    buildHeader(column);
    buildBanner(column);
    buildCuration(column);
    if (m_variantType == SampleVariantType::sv)
        buildCommunity(column);
    buildNotes(column);
    m_editedBy = new QLabel(this);
    m_editedBy->setObjectName(QStringLiteral("editedByLabel"));
    m_editedBy->setTextFormat(Qt::PlainText);
    m_editedBy->setWordWrap(true);
    QFont f = font();
    f.setPixelSize(11);
    m_editedBy->setFont(f);
    editorpanel::setTone(m_editedBy, editorpanel::Tone::secondary);
    column->addWidget(m_editedBy);

    if (m_state) {
        connect(m_state, &AppState::editsChanged, this, &EditorPanelView::refresh);
        connect(m_state, &AppState::annotationsChanged, this, &EditorPanelView::refresh);
        // A run that ends (or fails to start) brings what it brings: the
        // pending submissions give way to the annotations as they are.
        m_wasPolling = m_state->isPollingAnnotation();
        // Only the change from polling to not polling counts as the end of a run, hence the
        // remembered previous value. The signal alone would not tell a start from an end.
        connect(m_state, &AppState::isPollingAnnotationChanged, this, [this] {
            const bool polling = m_state->isPollingAnnotation();
            if (m_wasPolling && !polling && !m_pendingCommunity.empty()) {
                m_pendingCommunity.clear();
                refreshCommunity();
            }
            m_wasPolling = polling;
        });
        connect(m_state, &AppState::annotationErrorChanged, this, [this] {
            if (m_state->annotationError() && !m_pendingCommunity.empty()) {
                m_pendingCommunity.clear();
                refreshCommunity();
            }
        });
        connect(m_state, &AppState::sampleInfoChanged, this, &EditorPanelView::refresh);
        // The set of saving keys covers all rows, so this also fires for other rows' saves; the
        // two methods look up this row's key themselves.
        connect(m_state, &AppState::savingKeysChanged, this, [this] {
            refreshHeader();
            refreshDirtyOrSaving();
        });
        connect(m_state, &AppState::vmChanged, this, [this] {
            if (m_state && m_state->vm())
                setViewModel(m_state->vm());
        });
    }
    if (m_link)
        connect(m_link, &EditorPanelLink::exitRequestChanged, this, &EditorPanelView::exitRequestChanged);
    // Compares against breakpoints that have not been read yet, so it finds no match; the refresh
    // further down reads them and checks again.
    setViewModel(vm);

    // The stored notes fill the editor; that schedules no save.
    const std::optional<VariantEdit> edit = currentEdit();
    m_notes->draft = edit ? edit->notes.value_or(QString()) : QString();
    // Setting the text still runs notesDraftChanged, which updates the draft and the counter. The
    // flag makes it stop before it compares the draft with the stored notes.
    m_settingDraft = true;
    m_notesEdit->setPlainText(m_notes->draft);
    m_settingDraft = false;
    refresh();
    // refresh returns at once without a state, so the header and the sidebar's flag are set here
    // explicitly.
    refreshHeader();
    refreshDirtyOrSaving();
}

EditorPanelView::~EditorPanelView()
{
    // The sidebar must not wait on a panel that no longer exists; a save still
    // under way finishes on its own.
    if (m_link)
        m_link->setDirtyOrSaving(false);
}

// Switches the panel to another view model: drops the connections to the old one, follows both
// regions of the new one and compares the breakpoints again.
void EditorPanelView::setViewModel(MultiRegionViewModel *vm)
{
    // The same model needs no second set of connections. The list is tested too, so that a first
    // call with null still reaches the check at the end.
    if (vm == m_vm && !m_vmConnections.isEmpty())
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_vmConnections))
        disconnect(c);
    m_vmConnections.clear();
    m_vm = vm;
    if (vm) {
        PanState *pan = vm->panState();
        m_vmConnections << connect(pan, &PanState::regionAChanged, this, &EditorPanelView::scheduleViewCheck)
                        << connect(pan, &PanState::regionBChanged, this, &EditorPanelView::scheduleViewCheck);
    }
    // A cached match belongs to the previous view and must not suppress the update of the buttons.
    m_matchValid = false;
    refreshViewCheck();
}

// --- Derived values ---

std::optional<VariantEdit> EditorPanelView::currentEdit() const
{
    if (!m_state)
        return std::nullopt;
    const auto it = m_state->edits().constFind(m_variantKey);
    if (it == m_state->edits().constEnd())
        return std::nullopt;
    // Returns a copy, so callers can keep it across a save that replaces the entry in the state.
    return *it;
}

// Unlike currentEdit this points into the state's own map. Use it right away and do not keep it
// across anything that may change the annotations.
const SVAnnotation *EditorPanelView::annotation() const
{
    if (!m_state)
        return nullptr;
    const auto it = m_state->annotations().constFind(m_variantKey);
    return it == m_state->annotations().constEnd() ? nullptr : &*it;
}

// Without a state, without sample info or with the permission unknown, the sample counts as
// read-only.
bool EditorPanelView::isEditable() const
{
    return m_state && m_state->sampleInfo() && m_state->sampleInfo()->isEditableRaw.value_or(false);
}

// The order of the tests is the priority: a running save hides the fact that the notes have
// changed again. A row with no edit at all reads "Editing", because nothing has been stored for it
// yet.
EditorPanelView::HeaderStatus EditorPanelView::headerStatus() const
{
    if (m_state && m_state->savingKeys().contains(m_variantKey))
        return {QStringLiteral("Saving\u2026"), HeaderTone::saving};
    if (m_notesDirty || !currentEdit())
        return {QStringLiteral("Editing"), HeaderTone::editing};
    return {QStringLiteral("Saved"), HeaderTone::saved};
}

// --- Layout ---

void EditorPanelView::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    m_pill = new QLabel(this);
    m_pill->setObjectName(QStringLiteral("statusPill"));
    m_pill->setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    m_pill->setFont(f);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    header->addStretch(1);

    auto *icon = new QLabel;
    editorpanel::setSymbol(icon, QStringLiteral("xmark.circle.fill"), 13, editorpanel::Tone::secondary);
    m_closeButton = new ui::HoverActionButton(icon, 4, 3, 0.35, this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    // The button goes through requestClose, which asks about unsaved notes first; close itself
    // asks nothing.
    connect(m_closeButton, &QAbstractButton::clicked, this, &EditorPanelView::requestClose);
    header->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    column->addLayout(header);
}

// The banner is always built, and refresh shows or hides it, because the permission may arrive or
// change while the panel is open.
void EditorPanelView::buildBanner(QVBoxLayout *column)
{
    m_banner = new Banner(this);
    m_banner->setObjectName(QStringLiteral("readOnlyBanner"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("lock.fill"), 12, editorpanel::Tone::navy, m_banner), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(tr("Read-only sample"), m_banner);
    title->setObjectName(QStringLiteral("bannerTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont tf = font();
    tf.setPixelSize(11);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    editorpanel::setTone(title, editorpanel::Tone::navy);
    auto *text = new QLabel(QStringLiteral("You're viewing a public sample you don't own. Edits \u2014 including "
                                           "community annotations \u2014 require explicit access from the sample "
                                           "owner."),
                            m_banner);
    text->setObjectName(QStringLiteral("bannerText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    QFont bf = font();
    bf.setPixelSize(10);
    text->setFont(bf);
    editorpanel::setTone(text, editorpanel::Tone::secondary);
    texts->addWidget(title);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    column->addWidget(m_banner);
}

void EditorPanelView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // A repaint inside the border (a label's new text) needs only the fill:
    // the rounded outline is not drawn again for it.
    if (rect().adjusted(7, 7, -7, -7).contains(event->rect())) {
        // The same two layers as in the full painting below, the window colour and then a 5% tint.
        // They must stay alike, or partly repainted areas would show as patches.
        p.fillRect(event->rect(), palette().color(QPalette::Window));
        p.fillRect(event->rect(), withAlpha(palette().color(QPalette::WindowText), 0.05));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, palette().color(QPalette::Window));
    p.fillPath(path, withAlpha(palette().color(QPalette::WindowText), 0.05));
    p.setPen(QPen(withAlpha(ui::Color::brandNavy.resolved(this), 0.25), 1));
    p.drawPath(path);
}

// Colours in pixmaps, style sheets and toned palettes do not follow a palette change by
// themselves, so they are applied again. The flag folds several changes in one event-loop turn
// into a single restyle.
void EditorPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_restyleQueued) {
        // Children learn the new palette after this event: restyle once they have.
        m_restyleQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_restyleQueued = false;
                editorpanel::restyle(this);
                if (m_submitButton)
                    m_submitButton->setIcon(ui::Symbols::icon(QStringLiteral("square.and.arrow.up"),
                                                              palette().color(QPalette::ButtonText)));
                // What carries colours of its own is drawn anew.
                m_shownEditValid = false;
                // Clearing what was shown last makes refresh treat everything as changed;
                // otherwise its comparisons would find the same data and skip the redraw.
                m_shownAnnotationValid = false;
                m_shownCommunity.clear();
                if (m_communityList)
                    m_communityList->setProperty("built", false);
                refresh();
                // The pill's colours come from the palette, and refresh reaches the header only if
                // there is a state.
                refreshHeader();
            },
            Qt::QueuedConnection);
    }
}

// --- Updates ---

void EditorPanelView::refresh()
{
    // Without a state the rest is skipped, and the widgets keep what they were built with.
    if (!m_state)
        return;
    const bool editable = isEditable();
    // Permission changes rarely while refresh runs often, so these widgets are touched only on a
    // real change.
    if (m_shownEditable != editable) {
        m_shownEditable = editable;
        m_banner->setVisible(!editable);
        // Disabling the container disables every control in it, while the buttons keep their own
        // states for when it is enabled again.
        m_curation->setEnabled(editable);
        m_notesSection->setEnabled(editable);
        if (m_submitButton) {
            m_submitButton->setEnabled(editable);
            // Qt wraps a tooltip only if it is rich text, so the plain sentence is converted to
            // keep it from becoming one long line.
            m_submitButton->setToolTip(Qt::convertFromPlainText(
                editable ? QStringLiteral("Contribute an annotation for this SV to the shared community database")
                         : QStringLiteral("You don't have edit permission on this sample \u2014 ask the owner for "
                                          "access to contribute new annotations. You can still retract "
                                          "submissions you already made.")));
        }
    }
    std::optional<VariantEdit> edit = currentEdit();
    // Signals about other rows lead here as well; comparing with the edit shown last keeps them
    // from rebuilding this part.
    if (!m_shownEditValid || edit != m_shownEdit) {
        // The row's own breakpoints change only with its edit.
        m_breakpoints = editorpanel::readBreakpoints(m_row, edit, QString());
        m_shownEdit = std::move(edit);
        m_shownEditValid = true;
        m_matchValid = false;
        refreshCuration();
        refreshEditedBy();
        refreshHeader();
        // Comes after m_breakpoints has been read again and the cached match dropped, since it
        // relies on both.
        refreshViewCheck();
    }
    // Outside the edit comparison, because annotations and pending submissions change without the
    // edit changing.
    if (m_variantType == SampleVariantType::sv) {
        refreshPublished();
        refreshCommunity();
    }
}

// Turns headerStatus into the pill's text and colours; the background is the text colour at 12%
// opacity.
void EditorPanelView::refreshHeader()
{
    const HeaderStatus status = headerStatus();
    QColor color;
    switch (status.tone) {
    case HeaderTone::saving:
        color = ui::Color::accentOrange();
        break;
    case HeaderTone::editing:
        color = ui::secondaryLabel(palette());
        break;
    case HeaderTone::saved:
        color = ui::Color::brandNavy.resolved(this);
        break;
    }
    const QString style = QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
                              .arg(color.name(QColor::HexRgb), rgba(withAlpha(color, 0.12)));
    if (m_pill->text() != status.text)
        m_pill->setText(status.text);
    // Setting a style sheet makes Qt style the label again even if nothing differs, and this
    // method runs on each keystroke in the notes.
    if (m_pill->styleSheet() != style)
        m_pill->setStyleSheet(style);
}

void EditorPanelView::scheduleViewCheck()
{
    // Pans publish region after region; one check per event-loop turn.
    if (m_viewCheckQueued)
        return;
    m_viewCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the check, so that a region change during it can queue another one.
            m_viewCheckQueued = false;
            refreshViewCheck();
        },
        Qt::QueuedConnection);
}

// The sidebar learns from this single flag whether leaving the row could lose something: unsaved
// notes or a save still running for this row.
void EditorPanelView::refreshDirtyOrSaving()
{
    if (m_link)
        m_link->setDirtyOrSaving(m_notesDirty || (m_state && m_state->savingKeys().contains(m_variantKey)));
}

// --- Leaving ---

void EditorPanelView::exitRequestChanged()
{
    // The signal can also mean that a request was withdrawn, as saveNotesAndClose does after a
    // failed save; then there is nothing to handle.
    if (!m_link || !m_link->exitRequest())
        return;
    handleExitRequest(*m_link->exitRequest());
}

// Carries out the sidebar's decision without asking again. Discard closes at once; any other
// request saves the draft first.
void EditorPanelView::handleExitRequest(ExitRequest request)
{
    // Needed on both paths: after a discard the waiting save would still send the note, and after
    // a save it would send it twice.
    cancelNotesSave();
    if (request == ExitRequest::discard) {
        m_notesDirty = false;
        close();
        return;
    }
    saveNotesAndClose();
}

// Closes at once if nothing is unsaved and no save is running for this row; otherwise the user
// decides. A running save asks too, even with unchanged notes, because it may still fail.
void EditorPanelView::requestClose()
{
    const bool saving = m_state && m_state->savingKeys().contains(m_variantKey);
    if (!m_notesDirty && !saving) {
        close();
        return;
    }
    if (m_dialog)
        return;
    QMessageBox *box = makeDialog(QStringLiteral("Save note before exiting Editing Mode?"), QString());
    box->setObjectName(QStringLiteral("saveNoteDialog"));
    QPushButton *yes = box->addButton(QStringLiteral("YES"), QMessageBox::AcceptRole);
    QPushButton *no = box->addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    // Enter saves, while Escape counts as "No" and therefore drops the unsaved note.
    box->setEscapeButton(no);
    connect(yes, &QPushButton::clicked, this, [this] {
        // The waiting save would send the same text again later.
        cancelNotesSave();
        saveNotesAndClose();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        // A declined note must not go out when its delay ends.
        cancelNotesSave();
        m_notesDirty = false;
        close();
    });
    box->open();
}

// Sends the current draft and closes the panel once the answer is in. Both the YES button and the
// sidebar's request end here, and both cancel the waiting save beforehand.
void EditorPanelView::saveNotesAndClose()
{
    QPointer<EditorPanelView> self(this);
    // The lambda captures nothing and takes all it needs as parameters. The lambda object is gone
    // when this method returns, while the coroutine is still suspended; parameters are copied into
    // the coroutine, captures are not.
    auto run = [](QPointer<EditorPanelView> panel, QPointer<AppState> state, QUuid sampleId, QString resultType,
                  QString key, QString text) -> QCoro::Task<void> {
        const bool ok = co_await saveNotes(state, panel, sampleId, resultType, key, text);
        // The panel may have been destroyed during the request; then there is nothing left to
        // close.
        if (!panel)
            co_return;
        const std::optional<VariantEdit> edit = panel->currentEdit();
        const QString stored = edit ? edit->notes.value_or(QString()) : QString();
        // A failed save alone does not keep the panel open. If the draft equals the stored notes,
        // nothing would be lost and it closes anyway.
        if (!ok && panel->notesDraft() != stored) {
            // Closing now would lose the note: stay open with it, and tell the
            // sidebar its request is over (it drops the row switch it put off).
            if (panel->m_link && panel->m_link->exitRequest())
                panel->m_link->setExitRequest(std::nullopt);
            co_return;
        }
        panel->close();
    };
    run(self, m_state, m_sampleId, m_resultType, m_variantKey, m_notes->draft);
}

// Only tells the link that the panel is done; the widget is neither hidden nor deleted here. It
// takes the place of QWidget::close for calls in this class.
void EditorPanelView::close()
{
    if (m_link)
        m_link->notifyClosed();
}

// Prepares the frame the panel's dialogs share and records it in m_dialog, which callers test
// first so that two boxes do not stack. The caller adds buttons and opens it; the box deletes
// itself on closing.
QMessageBox *EditorPanelView::makeDialog(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    ui::setPlainTexts(box, title, text);
    m_dialog = box;
    return box;
}

// --- Community actions ---

void EditorPanelView::requestRetract(const CommunityCandidate &candidate)
{
    if (m_dialog)
        return;
    QMessageBox *box =
        makeDialog(QStringLiteral("Retract this community annotation?"), editorpanel::retractMessage(candidate));
    box->setObjectName(QStringLiteral("retractDialog"));
    // Informative text is sniffed for markup like any label; the description
    // comes from another user.
    if (auto *info = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setTextFormat(Qt::PlainText);
    QPushButton *retract = box->addButton(QStringLiteral("Retract"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    // The candidate is captured by value, because the list it came from may be rebuilt while the
    // dialog is open.
    connect(retract, &QPushButton::clicked, this, [this, candidate] { confirmRetract(candidate); });
    box->open();
}

void EditorPanelView::confirmRetract(const CommunityCandidate &candidate)
{
    if (m_state)
        m_state->retractCommunityAnnotation(m_sampleId, candidate.communitySvId);
}

void EditorPanelView::openSubmitSheet()
{
    // The permission is checked again here, not just through the button's enabled state, and a
    // second sheet is not opened over the first.
    if (!m_state || !isEditable() || m_variantType != SampleVariantType::sv || m_sheet)
        return;
    // What runs after a stored submission holds its values: the panel may be
    // gone by then.
    QPointer<AppState> state = m_state;
    // Copied into a local so that the callback captures the value and does not reach through the
    // panel for it.
    const QUuid sampleId = m_sampleId;
    QPointer<EditorPanelView> panel(this);
    auto *sheet = new SubmitCommunityAnnotationModal(
        m_sampleId, m_variantKey, breakpointDescription(), svClassLabel(),
        [state, sampleId, panel](const SubmitCommunityAnnotationModal::Submitted &submitted) {
            // The pending entry needs the panel; the follow-up for the annotations needs only the
            // state and runs either way.
            if (panel)
                panel->addPendingCommunity(submitted);
            afterCommunitySubmit(state, sampleId);
        },
        m_state, m_state->client(), this);
    sheet->setObjectName(QStringLiteral("submitSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void EditorPanelView::afterCommunitySubmit(QPointer<AppState> state, QUuid sampleId)
{
    // Only for the sample still open: another one would get this one's run.
    if (!state || state->currentCloudSampleId() != sampleId)
        return;
    // While a run is under way the stored annotations are just loaded again; otherwise a new run
    // is requested.
    if (state->isPollingAnnotation())
        state->loadAnnotations(sampleId);
    else
        state->requestAnnotation(sampleId, false);
}
