#pragma once
// The lower half of the application sidebar while a sample is open: a search
// capsule over the rows of the sample's active variant table (SVs, CNVs or
// SNVs/indels). A click selects a row and moves the viewer to it (in dashboard
// mode through the state's focus operations, in the viewer through its go-to
// operations); the selected row of a cloud sample offers "Edit", which opens
// the curation editor panel as its own entry under the row, so row and panel
// scroll together. It takes the row to highlight and the row whose editor to
// open that other screens leave in the state.
//
// Reads AppState; changes only the two pending keys, and everything else
// through the state's operations. The editor panel comes from the window
// through a factory; the sidebar talks to it through an EditorPanelLink.
//
// Its view state (search, selection, editor) starts afresh each time it is
// shown anew and whenever another sample is opened.

#include "app/AppState.h"
#include "curation/EditorPanelLink.h"
#include "dashboard/SidebarRows.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QToolButton;
class QVariantAnimation;

#include "ui/HoverActionButton.h"

namespace ui {
class CapsuleSearchField;
class TightLabel;
} // namespace ui

namespace sidebar {
class SidebarListView;
class SidebarModel;
class SidebarDelegate;
} // namespace sidebar

class SampleSidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchWidth = 258;

    // What the editor panel of one row is built from.
    struct EditorPanelRequest {
        AppState *state = nullptr;
        MultiRegionViewModel *vm = nullptr;
        QUuid sampleId;
        TableRow row; // as in the table, no override applied
        QString variantKey;
        QString resultType; // "svs", "cnv" or "snv_indel"
        SampleVariantType variantType = SampleVariantType::sv;
    };
    // Builds the panel (a child of parent) for a request and the link it
    // reports through; nothing leaves the panel's place empty.
    using EditorPanelFactory = std::function<QWidget *(const EditorPanelRequest &, EditorPanelLink *, QWidget *parent)>;

    explicit SampleSidebarView(AppState *state, EditorPanelFactory editorPanel = {}, QWidget *parent = nullptr);
    ~SampleSidebarView() override;

    // The search field's focus, for the host's focus binding.
    QLineEdit *searchField() const;
    bool isSearchFocused() const;
    void setSearchFocused(bool focused);

    // Read-outs of the view state (for tests and the host).
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    std::optional<qint64> selectedRowIndex() const { return m_selectedRowIndex; }
    const std::optional<QString> &editingKey() const { return m_editingKey; }
    // The offsets of the visible rows, in their order.
    const std::vector<qint64> &visibleOffsets() const { return m_visible; }
    QListView *list() const;
    // The open editor panel and its link (none while no panel shows).
    QWidget *editorPanel() const { return m_panel; }
    EditorPanelLink *editorLink() const { return m_link; }
    // The unsaved-note dialog while it shows.
    QMessageBox *unsavedWarning() const { return m_warning; }
    // The edit button of the selected row while it shows.
    ui::HoverActionButton *editButton() const { return m_editButton; }
    // What a visible row shows.
    sidebar::RowTexts rowTexts(qint64 offset) const;
    // The list entry (model row) of a table row, or -1.
    int entryOf(qint64 offset) const;
    // A scroll of the list is queued or under way.
    bool isScrolling() const;
    // The loading state over the list: shown while the list has rows but none
    // laid out where it shows (a large table's rows come in batches).
    QWidget *loadingState() const { return m_loading; }

    // The sidebar's mapping of the state's variant type.
    static SidebarTable tableOf(SampleVariantType type);

signals:
    void searchFocusChanged(bool focused);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // One list entry: a row, or the editor panel under its row.
    struct Entry {
        qint64 offset = -1;
        bool panel = false;
    };

private:
    friend class sidebar::SidebarDelegate;
    friend class sidebar::SidebarListView;

    // The table of the active type, or none.
    const VariantTable *activeTable() const;
    std::optional<SidebarTable> activeSidebarTable() const;
    void rebuildIndex();
    void recomputeVisible();
    void rebuildEntries();
    void resetViewState();
    void sampleInfoChanged();
    void editsChanged();
    void annotationsChanged();
    void bandsChanged();

    void handleRowTap(qint64 offset);
    void focusRow(qint64 offset, const TableRow &row);
    void startEditing(qint64 offset);
    void setEditingKey(std::optional<QString> key);
    // Where a scroll puts its row: at the top of the list, or (for a row the
    // user clicked, which is in view already) only as far as it takes to show
    // it whole, so the rows stay under the pointer.
    enum class ScrollTarget { top, intoView };
    void setSelectedRowIndex(std::optional<qint64> index, ScrollTarget target = ScrollTarget::top);
    void consumePendingEdit();
    void consumePendingHighlight();
    void requestScroll(const QString &key, ScrollTarget target = ScrollTarget::top);
    void scrollTo(const QString &key, int attempt, ScrollTarget target);
    void keepInView(int entry, int top);
    void showUnsavedWarning();
    void closeEditor();

    bool panelWanted() const;
    bool rowsPending() const;
    bool hasAnnotationLine(qint64 offset) const;
    bool showsEditButton(qint64 offset) const;
    bool hasBottomLine(qint64 offset) const;
    int editButtonHeight() const;
    void syncPanel();
    void placeOverlays();
    void updateEditButton();
    const VariantEdit *editFor(qint64 offset) const;

    QPointer<AppState> m_state;
    EditorPanelFactory m_panelFactory;

    // View state.
    QString m_searchText;
    std::optional<qint64> m_selectedRowIndex;
    std::optional<QString> m_editingKey;
    std::optional<std::pair<qint64, TableRow>> m_pendingSwitch;
    QPointer<EditorPanelLink> m_link;
    QPointer<QWidget> m_panel;
    QPointer<QMessageBox> m_warning;

    // Derived from the state.
    std::optional<QUuid> m_lastSampleId;
    std::optional<SidebarTable> m_indexTable;
    QList<TableRow> m_indexRows; // the indexed table's rows (shared, for identity)
    sidebar::SidebarIndex m_index;
    VariantEdits m_edits; // the edits the order was worked out with
    SVAnnotations m_annotations;
    Cytoband::Table m_bands;
    std::vector<qint64> m_visible;
    std::vector<Entry> m_entries;
    mutable QHash<qint64, sidebar::RowTexts> m_texts;
    bool m_hiddenByParent = false;

    ui::CapsuleSearchField *m_capsule;
    sidebar::SidebarListView *m_list;
    sidebar::SidebarModel *m_model;
    sidebar::SidebarDelegate *m_delegate;
    QPointer<ui::HoverActionButton> m_editButton;
    ui::TightLabel *m_editLabel = nullptr;
    QWidget *m_loading = nullptr;
    QVariantAnimation *m_scroll;
    int m_queuedScrolls = 0;
};
