// The editor panel's curation block (highlight, recenter, breakpoints from the
// view and their revert, hide) and every save of the row's edit.

#include "curation/views/EditorPanelView.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "ui/HoverActionButton.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/TightLabel.h"

#include "viewer/model/MultiRegionViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A HoverActionButton with an icon and a title in one colour.
ui::HoverActionButton *actionButton(const QString &name, ui::TightLabel **labelOut, QWidget *parent)
{
    // The label starts with no icon and no title; setAction fills both on each refreshCuration, so
    // a button has nothing to show until the first refresh.
    auto *label = new ui::TightLabel(QIcon(), QString(), 4);
    QFont f = label->font();
    f.setPixelSize(12);
    label->titleLabel()->setFont(f);
    label->setIconSize(QSize(12, 12));
    auto *button = new ui::HoverActionButton(label, 4, 3, 0.35, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The out-parameter is optional: callers that need no handle on the label pass nullptr, as the
    // recenter button does.
    if (labelOut)
        *labelOut = label;
    return button;
}

// Gives a button its current look. It is called again whenever the stored edit changes, so it must
// cope with a button that already has an icon, a title and a colour.
void setAction(ui::HoverActionButton *button, const QString &symbol, const QString &title, const QColor &color)
{
    // The unchecked cast holds because the buttons passed here come from actionButton, which puts
    // a TightLabel inside. The header's close button wraps a plain QLabel and must not be passed.
    auto *label = static_cast<ui::TightLabel *>(button->label());
    label->setIcon(ui::Symbols::icon(symbol, color));
    label->setTitle(title);
    QPalette pal = label->titleLabel()->palette();
    pal.setColor(QPalette::WindowText, color);
    label->titleLabel()->setPalette(pal);
    button->setAccessibleName(title);
    // A new title can be wider or narrower, for example "Highlight" against "Remove highlight", so
    // the layout has to ask for the size again.
    button->updateGeometry();
}

} // namespace

// Creates the widgets without titles or states; refreshCuration and refreshViewCheck supply those.
// Both dereference the buttons made here, so this has to run before the constructor reaches
// setViewModel and refresh.
void EditorPanelView::buildCuration(QVBoxLayout *column)
{
    m_curation = new QWidget(this);
    m_curation->setObjectName(QStringLiteral("curationBlock"));
    auto *block = new QVBoxLayout(m_curation);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    m_highlightButton = actionButton(QStringLiteral("highlightButton"), &m_highlightLabel, m_curation);
    m_recenterButton = actionButton(QStringLiteral("recenterButton"), nullptr, m_curation);
    actions->addWidget(m_highlightButton);
    actions->addStretch(1);
    actions->addWidget(m_recenterButton);
    block->addLayout(actions);
    connect(m_highlightButton, &QAbstractButton::clicked, this, [this] {
        // The edit is looked up at the click, not when the button was built. A row without an edit
        // counts as not highlighted, so its first click turns the highlight on.
        const std::optional<VariantEdit> edit = currentEdit();
        toggleHighlight(edit && edit->isHighlighted);
    });
    connect(m_recenterButton, &QAbstractButton::clicked, this, &EditorPanelView::recenter);

    // Only structural variants have breakpoints to take from the view, so the other types get
    // neither button. Code that uses them must check for that, as refreshCuration does, or return
    // early by type, as refreshViewCheck does.
    if (m_variantType == SampleVariantType::sv) {
        m_updateButton = actionButton(QStringLiteral("updateFromViewButton"), nullptr, m_curation);
        m_revertButton = actionButton(QStringLiteral("revertButton"), nullptr, m_curation);
        block->addWidget(m_updateButton, 0, Qt::AlignLeft);
        block->addWidget(m_revertButton, 0, Qt::AlignLeft);
        connect(m_updateButton, &QAbstractButton::clicked, this, &EditorPanelView::updateFromView);
        connect(m_revertButton, &QAbstractButton::clicked, this, &EditorPanelView::confirmRevert);
    }
    m_hideButton = actionButton(QStringLiteral("hideButton"), &m_hideLabel, m_curation);
    block->addWidget(m_hideButton, 0, Qt::AlignLeft);
    connect(m_hideButton, &QAbstractButton::clicked, this, [this] {
        // As with the highlight, a row without an edit counts as shown, and the first click hides
        // it.
        const std::optional<VariantEdit> edit = currentEdit();
        toggleHidden(edit && edit->isHidden);
    });
    if (m_variantType == SampleVariantType::sv)
        buildPublished(block);
    column->addWidget(m_curation);
}

void EditorPanelView::refreshCuration()
{
    // Titles and enabled states follow the stored edit only.
    const std::optional<VariantEdit> &edit = m_shownEdit;
    const bool highlighted = edit && edit->isHighlighted;
    const bool hidden = edit && edit->isHidden;
    const QColor orange = ui::Color::accentOrange();
    const QColor navy = ui::Color::brandNavy.resolved(this);
    const QColor primary = palette().color(QPalette::WindowText);
    setAction(m_highlightButton, highlighted ? QStringLiteral("star.fill") : QStringLiteral("star"),
              highlighted ? QStringLiteral("Remove highlight") : QStringLiteral("Highlight"), orange);
    // Highlight and hide exclude each other. Each button is disabled while the other flag is set,
    // so a hidden row has to be shown again before it can be highlighted. The two toggles keep the
    // same rule in what they save.
    m_highlightButton->setEnabled(!hidden);
    setAction(m_recenterButton, QStringLiteral("scope"), QStringLiteral("Recenter"), navy);
    setAction(m_hideButton, hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash.fill"),
              hidden ? QStringLiteral("Show on report") : QStringLiteral("Hide from report"), primary);
    m_hideButton->setEnabled(!highlighted);
    // The update and revert buttons are created together, so testing one covers both.
    if (m_updateButton) {
        setAction(m_updateButton, QStringLiteral("arrow.triangle.2.circlepath"),
                  QStringLiteral("Update with coordinates in view"), ui::Color::chipBlue());
        setAction(m_revertButton, QStringLiteral("arrow.uturn.backward"),
                  QStringLiteral("Revert to original coordinates"), ui::Color::chipRed());
        // The first chromosome's override stands for the whole set of overridden coordinates:
        // without it there is nothing to revert and the button disappears.
        m_revertButton->setVisible(edit && edit->chrom1Override.has_value());
    }
}

// Compares the cached m_breakpoints, which refresh reads anew when the edit changes, with the
// junction the view shows now. Without a view model the answer is false, which leaves Recenter
// enabled.
bool EditorPanelView::coordinatesMatchView() const
{
    if (m_variantType != SampleVariantType::sv || !m_vm)
        return false;
    // Texts compared exactly, positions as integers: a missing strand or an
    // unknown position never matches.
    return m_breakpoints.matches(m_vm->junctionBreakpoints());
}

// Recenter and Update are useful only while the view differs from the stored breakpoints, so both
// are disabled on a match. The last result is cached because this runs again and again during a
// pan.
void EditorPanelView::refreshViewCheck()
{
    // The other variant types have no breakpoints to compare and no update button, so Recenter
    // simply stays enabled.
    if (m_variantType != SampleVariantType::sv) {
        m_recenterButton->setEnabled(true);
        return;
    }
    const bool match = coordinatesMatchView();
    // The cached result counts only while m_matchValid is set. Whoever changes the edit or the
    // view model clears that flag first, which forces the buttons to be set again.
    if (m_matchValid && match == m_shownMatch)
        return;
    m_matchValid = true;
    m_shownMatch = match;
    m_recenterButton->setEnabled(!match);
    m_updateButton->setEnabled(!match);
}

// Unlike m_breakpoints, this reading puts "+" where the strand is missing and checks positions
// against the chromosome sizes when a view model is there. The text can therefore show a strand
// that coordinatesMatchView treats as missing.
QString EditorPanelView::breakpointDescription() const
{
    return editorpanel::breakpointText(editorpanel::readBreakpoints(
        m_row, currentEdit(), QStringLiteral("+"), m_vm ? m_vm->chromSizes() : ChromSizes()));
}

QString EditorPanelView::svClassLabel() const { return editorpanel::svClassLabel(m_row); }

// Moves the viewer to the row without saving anything. Only the structural variant case passes the
// variant key along with the row.
void EditorPanelView::recenter()
{
    if (!m_state)
        return;
    switch (m_variantType) {
    case SampleVariantType::sv:
        m_state->goToSvRow(m_row, m_variantKey);
        break;
    case SampleVariantType::cnv:
        m_state->goToCnvRow(m_row);
        break;
    case SampleVariantType::snvIndel:
        m_state->goToSnvIndelRow(m_row);
        break;
    }
}

void EditorPanelView::updateFromView()
{
    if (!m_vm)
        return;
    applyCoordinates(m_vm->junctionBreakpoints());
}

void EditorPanelView::confirmRevert()
{
    // The panel shows one message box at a time; a second request while one is open is dropped.
    if (m_dialog)
        return;
    QMessageBox *box =
        makeDialog(QStringLiteral("Revert coordinates to original?"), QStringLiteral("This cannot be undone."));
    box->setObjectName(QStringLiteral("revertDialog"));
    QPushButton *revert = box->addButton(QStringLiteral("Revert"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Escape and Enter both land on Cancel, so reverting takes a deliberate click.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    connect(revert, &QPushButton::clicked, this, &EditorPanelView::revertCoordinates);
    // open() returns at once, so the revert happens in the clicked handler and not after this
    // line.
    box->open();
}

// --- Saves ---

QCoro::Task<bool> EditorPanelView::saveEdit(QPointer<AppState> state, QUuid sampleId, QString resultType,
                                            QString variantKey, VariantEditsAPI::UpsertBody body)
{
    // The coroutine works on copies of its arguments and uses no panel, so a save goes on after
    // the panel is gone. The state is a guarded pointer and has to be checked again after every
    // suspension.
    if (!state)
        co_return false;
    state->insertSavingKey(variantKey);
    // Taken before the request, so that afterwards it tells whether this session ended in the
    // meantime.
    const core::CancelToken token = state->sessionToken();
    try {
        const VariantEdit edit = co_await VariantEditsAPI::upsert(sampleId, resultType, variantKey, body,
                                                                  state->client(), token);
        if (!state)
            co_return false;
        // An answer that arrives after the session was cancelled is not stored in the state,
        // though the save still reports success.
        if (!token.isCancelled())
            state->storeEdit(sampleId, variantKey, edit);
        // The key goes only after the edit is stored. In the other order the header of a row saved
        // for the first time would find neither a save nor an edit and fall back to "Editing".
        state->removeSavingKey(variantKey);
        co_return true;
    } catch (const std::exception &e) {
        if (!state)
            co_return false;
        // A cancelled request is an expected end and is not logged; other failures are.
        if (!token.isCancelled() && !core::isCancellation(e))
            core::log(core::tag::curation,
                      QStringLiteral("setEdit failed for ") + variantKey + QStringLiteral(": ")
                          + core::errorDescription(e));
        // The key must go on failure too, or the header would stay on "Saving…" and the panel
        // would keep reporting itself busy to the sidebar.
        state->removeSavingKey(variantKey);
        co_return false;
    }
}

// Takes the flag as it was before the click and saves its opposite. With current false the body
// carries highlighted true and hidden false, so the two flags are not saved as true together.
void EditorPanelView::toggleHighlight(bool current)
{
    VariantEditsAPI::UpsertBody body;
    body.isHighlighted = !current;
    body.isHidden = false;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without being awaited. The result reaches the panel through the state's signals.
    saveEdit(m_state, m_sampleId, m_resultType, m_variantKey, body);
}

// The mirror image of toggleHighlight: with current false it saves hidden true and highlighted
// false.
void EditorPanelView::toggleHidden(bool current)
{
    VariantEditsAPI::UpsertBody body;
    body.isHighlighted = false;
    body.isHidden = !current;
    saveEdit(m_state, m_sampleId, m_resultType, m_variantKey, body);
}

namespace {

// A changed breakpoint asks for a new annotation run, only after success and
// only while that sample is still open.
QCoro::Task<void> saveCoordinates(QCoro::Task<bool> save, QPointer<AppState> state, QUuid sampleId)
{
    // The save is already running when it is passed in; this only waits for its result.
    const bool ok = co_await std::move(save);
    if (ok && state && state->currentCloudSampleId() == sampleId)
        state->requestAnnotation(sampleId, false);
}

} // namespace

void EditorPanelView::applyCoordinates(const SVCoordOverride &coordinates)
{
    VariantEditsAPI::UpsertBody body;
    // Only the coordinate field is set in this body; flags and notes are left out of it.
    body.coordOverride = VariantEditsAPI::CoordOverrideField::set(coordinates);
    saveCoordinates(saveEdit(m_state, m_sampleId, m_resultType, m_variantKey, body), m_state, m_sampleId);
}

void EditorPanelView::revertCoordinates()
{
    VariantEditsAPI::UpsertBody body;
    // clear() is an explicit request to remove the override, as opposed to leaving the field
    // unset, which is what the flag and notes saves do.
    body.coordOverride = VariantEditsAPI::CoordOverrideField::clear();
    saveCoordinates(saveEdit(m_state, m_sampleId, m_resultType, m_variantKey, body), m_state, m_sampleId);
}

// Shared by the debounced save and the save on closing. State and panel are guarded separately,
// because the panel may be destroyed during the request while the save still has to finish.
QCoro::Task<bool> EditorPanelView::saveNotes(QPointer<AppState> state, QPointer<EditorPanelView> panel,
                                             QUuid sampleId, QString resultType, QString variantKey, QString text)
{
    VariantEditsAPI::UpsertBody body;
    body.notes = text;
    const bool ok = co_await saveEdit(state, sampleId, resultType, variantKey, body);
    if (panel)
        panel->notesSaveEnded(text, ok);
    co_return ok;
}

// Clears the dirty mark only if the draft is still the text that was sent. If "ab" was sent and
// the user has typed "abc" since, the note stays dirty. The header and the sidebar are brought up
// to date after a failure as well.
void EditorPanelView::notesSaveEnded(const QString &sent, bool ok)
{
    if (ok && m_notes->draft == sent)
        m_notesDirty = false;
    refreshHeader();
    refreshDirtyOrSaving();
}
