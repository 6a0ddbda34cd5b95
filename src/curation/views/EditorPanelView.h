#pragma once
// The curation panel of one variant row of the open cloud sample, shown by the
// sample sidebar beneath the row being edited: a header with the save state
// and the close control, the read-only banner, the curation buttons
// (highlight, recenter, breakpoints from the view and their revert, hide), for
// SV rows the published (catalogue) and community annotations, the notes
// editor and the "Edited by" line.
//
// Reads AppState's edits, annotations, saving keys and sample record, and the
// view model's regions; changes them only through AppState's operations and
// the edits API. One panel lives for one editing session: a publish updates it
// in place, so draft, cursor, dialogs and sheet survive. It talks to the
// sidebar only through an EditorPanelLink.
//
// The saves it starts (the debounced notes save included) outlive it: they hold
// their values and reach the panel only through a QPointer.

#include "app/AppState.h"
#include "curation/EditorPanelLink.h"
#include "curation/VariantEdit.h"
#include "curation/VariantEditsAPI.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"
#include "dataservice/SvAnnotation.h"
#include "samples/AnyCodable.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class MultiRegionViewModel;
class QLabel;

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class HoverActionButton;
class TightLabel;
} // namespace ui

namespace editorpanel {

// The breakpoints of an SV row as the panel reads them; a position that is
// absent, no exact integer within 0 … 2^53 or past its chromosome's known end
// is unknown, never 0.
struct RowBreakpoints {
    QString chrom1;
    std::optional<qint64> pos1;
    QString strand1;
    QString chrom2;
    std::optional<qint64> pos2;
    QString strand2;

    // Texts equal exactly and both positions known and equal.
    bool matches(const SVCoordOverride &view) const;
    friend bool operator==(const RowBreakpoints &, const RowBreakpoints &) = default;
};

// The row with its stored corrected breakpoints merged in (only when the edit
// carries all six), read as text; an absent strand is `missingStrand`, which
// also picks end ("+") or start for the position. `chromSizes` (when known)
// bounds the positions.
RowBreakpoints readBreakpoints(const TableRow &row, const std::optional<VariantEdit> &edit,
                               const QString &missingStrand, const std::map<QString, qint64> &chromSizes = {});
// "chr9:133,589,268 (+) → chr22:23,290,413 (-)", grouped by the current
// locale; an unknown position reads "—".
QString breakpointText(const RowBreakpoints &b);
// The SV class in words, from "SVTYPE" (or "svtype" when that key is missing).
QString svClassLabel(const TableRow &row);

// A catalogue candidate's label (trimmed genes joined by "::", else the
// description) and detail line ("S, Δbp = 1,234 bp").
QString candidateLabel(const KnownSVCandidate &c);
QString candidateDetail(const KnownSVCandidate &c);
// A community candidate's submitter line and row tooltip.
QString submitterLine(const CommunityCandidate &c);
QString submitterTooltip(const CommunityCandidate &c);
// The retract dialog's message.
QString retractMessage(const CommunityCandidate &c);

// The notes limit, in user-perceived characters, and the save's delay.
inline constexpr int notesLimit = 500;
inline constexpr int notesDebounceMs = 800;

// What the debounced notes save shares with the panel: the draft it reads when
// it fires and the token that cancels it while it waits. The save keeps it
// alive after the panel is gone.
struct NotesState {
    QString draft;
    std::optional<core::CancelToken> waiting; // the pending save's token
};

// Colours that follow the appearance: a widget's text colour or a label's
// symbol is remembered with its tone and drawn again by restyle().
enum class Tone { navy, secondary, orange, faintNavy };
QColor toneColor(Tone tone, const QWidget *widget);
void setTone(QWidget *widget, Tone tone);
void setSymbol(QLabel *label, const QString &symbol, int size, Tone tone);
void restyle(QWidget *root);

} // namespace editorpanel

class EditorPanelView final : public QWidget {
    Q_OBJECT
public:
    using ExitRequest = EditorExitRequest;

    enum class HeaderTone { saving, editing, saved };
    struct HeaderStatus {
        QString text;
        HeaderTone tone = HeaderTone::editing;
        friend bool operator==(const HeaderStatus &, const HeaderStatus &) = default;
    };

    EditorPanelView(AppState *state, MultiRegionViewModel *vm, QUuid sampleId, TableRow row, QString variantKey,
                    QString resultType, SampleVariantType variantType, EditorPanelLink *link,
                    QWidget *parent = nullptr);
    ~EditorPanelView() override;

    // A new view model (the old one's connections are dropped).
    void setViewModel(MultiRegionViewModel *vm);

    // Read-outs.
    QUuid sampleId() const { return m_sampleId; }
    const QString &variantKey() const { return m_variantKey; }
    SampleVariantType variantType() const { return m_variantType; }
    std::optional<VariantEdit> currentEdit() const;
    const SVAnnotation *annotation() const;
    bool isEditable() const;
    HeaderStatus headerStatus() const;
    bool coordinatesMatchView() const;
    QString breakpointDescription() const;
    QString svClassLabel() const;
    QString notesDraft() const;
    bool notesDirty() const { return m_notesDirty; }
    QString counterText() const;
    // The dialog that shows now (save-note, revert or retract), if any.
    QMessageBox *openDialog() const { return m_dialog; }
    // The submission sheet while it shows.
    QWidget *submitSheet() const { return m_sheet; }

    // Actions (the controls call them; tests may too).
    void requestClose();
    void recenter();
    void updateFromView();
    void requestRetract(const CommunityCandidate &candidate);
    void openSubmitSheet();
    void pickKnownSV(const KnownSVCandidate &candidate);
    void clearKnownSVPick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Frame.
    void buildHeader(QVBoxLayout *column);
    void buildBanner(QVBoxLayout *column);
    void scheduleRefresh();
    void scheduleViewCheck();
    void refresh();
    void refreshHeader();
    void refreshViewCheck();
    void refreshDirtyOrSaving();
    void exitRequestChanged();
    void handleExitRequest(ExitRequest request);
    void saveNotesAndClose();
    void close();
    QMessageBox *makeDialog(const QString &title, const QString &text);
    void confirmRetract(const CommunityCandidate &candidate);
    static void afterCommunitySubmit(QPointer<AppState> state, QUuid sampleId);

    // Curation block.
    void buildCuration(QVBoxLayout *column);
    void refreshCuration();
    void toggleHighlight(bool current);
    void toggleHidden(bool current);
    void applyCoordinates(const SVCoordOverride &coordinates);
    void confirmRevert();
    void revertCoordinates();
    // The save-an-edit pattern: the key in savingKeys while it runs, the answer
    // stored while the sample is still open; failures are logged. Runs on when
    // the panel is gone.
    static QCoro::Task<bool> saveEdit(QPointer<AppState> state, QUuid sampleId, QString resultType,
                                      QString variantKey, VariantEditsAPI::UpsertBody body);
    // The notes save of the draft as it is now; reports to the panel if alive.
    static QCoro::Task<bool> saveNotes(QPointer<AppState> state, QPointer<EditorPanelView> panel, QUuid sampleId,
                                       QString resultType, QString variantKey, QString text);
    void notesSaveEnded(const QString &sent, bool ok);
    static QCoro::Task<void> runDebouncedSave(QPointer<AppState> state, QPointer<EditorPanelView> panel,
                                              std::shared_ptr<editorpanel::NotesState> notes, core::CancelToken token,
                                              QUuid sampleId, QString resultType, QString variantKey);

    // Published and community annotations.
    void buildPublished(QVBoxLayout *column);
    void buildCommunity(QVBoxLayout *column);
    void refreshPublished();
    void restylePublished();
    void refreshCommunity();
    void addPendingCommunity(const SubmitCommunityAnnotationModal::Submitted &submitted);
    void dropArrivedPending();

    // Notes.
    void buildNotes(QVBoxLayout *column);
    void notesDraftChanged();
    void scheduleNotesSave();
    void cancelNotesSave();
    void refreshEditedBy();
    void fitNotesHeight();

    // Values.
    QPointer<AppState> m_state;
    QPointer<MultiRegionViewModel> m_vm;
    QUuid m_sampleId;
    TableRow m_row;
    QString m_variantKey;
    QString m_resultType;
    SampleVariantType m_variantType;
    QPointer<EditorPanelLink> m_link;
    QList<QMetaObject::Connection> m_vmConnections;

    // View state.
    std::shared_ptr<editorpanel::NotesState> m_notes;
    bool m_notesDirty = false;
    bool m_refreshQueued = false;
    bool m_viewCheckQueued = false;
    bool m_restyleQueued = false;
    QPointer<QMessageBox> m_dialog;
    QPointer<QWidget> m_sheet;

    // What the widgets show now, to skip unchanged publishes.
    std::optional<VariantEdit> m_shownEdit;
    bool m_shownEditValid = false;
    std::optional<SVAnnotation> m_shownAnnotation;
    bool m_shownAnnotationValid = false;
    std::optional<bool> m_shownEditable;
    editorpanel::RowBreakpoints m_breakpoints; // the row's, for the view check
    bool m_shownMatch = false;
    bool m_matchValid = false;

    // Widgets.
    QLabel *m_pill = nullptr;
    ui::HoverActionButton *m_closeButton = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_curation = nullptr;
    ui::HoverActionButton *m_highlightButton = nullptr;
    ui::TightLabel *m_highlightLabel = nullptr;
    ui::HoverActionButton *m_recenterButton = nullptr;
    ui::HoverActionButton *m_updateButton = nullptr;
    ui::HoverActionButton *m_revertButton = nullptr;
    ui::HoverActionButton *m_hideButton = nullptr;
    ui::TightLabel *m_hideLabel = nullptr;
    QWidget *m_published = nullptr;
    QLabel *m_notAnnotated = nullptr;
    QScrollArea *m_publishedScroll = nullptr;
    QWidget *m_publishedList = nullptr;
    std::vector<QWidget *> m_candidateRows; // the last is "None"
    std::vector<QUuid> m_candidateIds;
    QWidget *m_community = nullptr;
    QPushButton *m_submitButton = nullptr;
    QLabel *m_noCommunity = nullptr;
    QWidget *m_communityList = nullptr;
    std::vector<CommunityCandidate> m_shownCommunity;
    // Submissions stored by the back end that the annotations do not list
    // yet (the run that brings them takes a few seconds): shown as pending
    // until they arrive or the run ends.
    std::vector<SubmitCommunityAnnotationModal::Submitted> m_pendingCommunity;
    std::vector<QUuid> m_shownPending;
    bool m_wasPolling = false;
    QWidget *m_notesSection = nullptr;
    QPlainTextEdit *m_notesEdit = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_editedBy = nullptr;
    bool m_settingDraft = false;
};
