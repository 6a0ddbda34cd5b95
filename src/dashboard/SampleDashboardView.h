#pragma once
// The screen of an opened cloud sample: in one scrolling column the load error
// line, the sample card, the genome-wide panel (ideogram or linkage map, by the
// setting "dashboardGenomeView"), the annotated SVs and a card per result table;
// the sample's assistant drawer at the right while it is open.
//
// The window makes it when the dashboard shows and drops it when another
// screen takes over. While it shows it updates in place from AppState: a
// publish of the record, edits, annotations, bands, profile or drawer flag
// never rebuilds its cards or tables. Another sample builds its content afresh.
// The genome views and the drawer's chat panel live on the same floor, so the
// window hands them in as factories; an absent one leaves its place empty.

#include "app/AppState.h"
#include "core/Async.h"
#include "dashboard/AnnotatedSVSection.h"
#include "dashboard/Infographics.h"
#include "dashboard/SampleInfoCard.h"
#include "dashboard/VariantTableView.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class SectionHeader;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace ui {
class HoverableTextButton;
}

class SampleDashboardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int drawerWidth = 380;
    static constexpr double drawerSeconds = 0.2;
    static inline const QString genomeViewKey = QStringLiteral("dashboardGenomeView");

    struct Panels {
        // The genome views over the given genome-wide model.
        std::function<QWidget *(AppState *, IdeogramViewModel *, QWidget *parent)> ideogram;
        std::function<QWidget *(AppState *, IdeogramViewModel *, QWidget *parent)> linkageMap;
        // The assistant drawer's panel for a sample's store.
        std::function<QWidget *(ChatStore *, const QString &sampleName, QWidget *parent)> chatPanel;
        SampleInfoCard::Widgets card;
    };

    explicit SampleDashboardView(AppState *state, Panels panels = {}, QWidget *parent = nullptr);
    ~SampleDashboardView() override;

    // "linkage" when the setting says so, else "ideogram".
    static bool showsLinkage(const QString &setting);
    // The band tables: the genome-wide model's when not empty, else the open
    // contact map's, else none.
    static Cytoband::Table bandTables(const IdeogramViewModel *ideogram, const MultiRegionViewModel *vm);

    // Read-outs (for tests and the window).
    SampleInfoCard *card() const { return m_card; }
    QWidget *genomeView() const { return m_genomeView; }
    QString genomeTitle() const;
    ui::HoverableTextButton *genomeToggle() const { return m_toggle; }
    QLabel *errorLine() const { return m_error; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *chatPanel() const { return m_chatPanel; }
    bool drawerShown() const { return m_drawerOpen; }
    const Cytoband::Table &bands() const { return m_bands; }
    // The SV display rows the section, the table and the export share.
    const QList<TableRow> &svDisplayRows() const { return m_svRows; }
    AnnotatedSVSection *annotatedSection() const { return m_annotated; }
    VariantTableView *svTable() const { return m_svTable; }
    VariantTableView *cnvTable() const { return m_cnvTable; }
    VariantTableView *snvTable() const { return m_snvTable; }
    // The sections shown now, by object name, top to bottom.
    QStringList sections() const;
    // How many times the content was built (1 + each other sample).
    int builds() const { return m_builds; }
    // Whether the CNV or SNV/indel table still waits to be scrolled into view
    // for its rows (its card is in place, its table empty).
    bool cnvRowsPending() const { return m_cnvPending; }
    bool snvRowsPending() const { return m_snvPending; }
    // Whether the SV table's rows are being worked out on a worker (its
    // first rows, or again for new rows or bands).
    bool svRowsPending() const { return m_svFill.isActive(); }

    // What works out a large table's rows on a worker
    // (VariantTableModel::prepare); a test puts a failing one in its place.
    using PrepareTable = std::function<VariantTableModel::Contents(
        QList<QString> header, QList<TableRow> rows, std::optional<QList<VariantColumnDef>> columns)>;
    void setPrepareTable(PrepareTable prepare) { m_prepareTable = std::move(prepare); }

    // Flips the setting between "linkage" and "ideogram".
    void toggleGenomeView();
    // Starts the genome-wide load when it is idle or failed.
    void loadGenomeIfNeeded();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildContent();
    void dropContent();
    void sampleChanged();
    void recordChanged();
    void editsChanged();
    void annotationsChanged();
    // Makes or updates the table cards for the record's tables.
    void syncTables(const SampleInfo &info);
    // Gives the waiting tables whose section has come into view their rows.
    void fillTablesInView();
    void fillTablesInViewLater();
    // Gives the CNV (false) or SNV/indel (true) table its rows: a small
    // table at once, a large one worked out on a worker thread.
    void fillTable(bool snv);
    QCoro::Task<void> fillTableOffThread(bool snv);
    // Gives the SV table and the annotated section their display rows as
    // the edits, annotations and bands stand now: a small table at once, a
    // large one worked out on a worker thread.
    void fillSvTable();
    QCoro::Task<void> fillSvTableOffThread();
    void showSvRows();
    // Works out a large table's contents on a worker thread under fill's
    // token; nothing when there is nothing to show. A cancellation is silent;
    // a failure shows its error in the table once, ends fill and clears
    // pending (when given); contents for a view or table gone meanwhile are
    // freed on a worker.
    template <class Work>
    QCoro::Task<std::optional<VariantTableModel::Contents>>
    contentsOffThread(Work work, core::CancelToken token, core::TaskSlot &fill, QPointer<VariantTableView> table,
                      bool *pending = nullptr);
    QWidget *section(const QString &name) const;
    VariantTable svDisplayTable() const;
    void updateError();
    void updateGenome();
    void rebindIdeogram();
    void updateBands();
    void updateDrawer();
    void settingChanged(const QString &key);

    QPointer<AppState> m_state;
    Panels m_panels;
    PrepareTable m_prepareTable = &VariantTableModel::prepare;
    std::optional<QUuid> m_builtFor;
    bool m_hasContent = false;
    int m_builds = 0;

    QScrollArea *m_scroll;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QLabel *m_error = nullptr;
    SampleInfoCard *m_card = nullptr;
    SectionHeader *m_genomeHeader = nullptr;
    ui::HoverableTextButton *m_toggle = nullptr;
    QWidget *m_genomeSlot = nullptr;
    QPointer<QWidget> m_genomeView;
    bool m_genomeIsLinkage = false;
    QPointer<IdeogramViewModel> m_ideogram;
    QPointer<IdeogramViewModel> m_genomeBuiltWith;
    QMetaObject::Connection m_ideogramConnection;
    Cytoband::Table m_bands;

    QList<TableRow> m_svRows;
    VariantEdits m_edits;
    SVAnnotations m_annotations;
    // The delivered tables the cards were made from (shared, for identity).
    QList<TableRow> m_svData, m_cnvData, m_snvData;
    // The SV rows m_svRows were made from (older than m_svData while new
    // ones are worked out).
    QList<TableRow> m_svShownData;
    QList<QString> m_cnvHeader, m_snvHeader;
    QPointer<AnnotatedSVSection> m_annotated;
    QPointer<VariantTableView> m_svTable, m_cnvTable, m_snvTable;
    QPointer<SVInfographic> m_svGraphic;
    QPointer<CNVInfographic> m_cnvGraphic;
    QPointer<SNVInfographic> m_snvGraphic;
    bool m_cnvPending = false, m_snvPending = false;
    core::TaskSlot m_svFill, m_cnvFill, m_snvFill;
    bool m_fillQueued = false;

    QWidget *m_drawer;
    QPointer<QWidget> m_chatPanel;
    bool m_drawerOpen = false;
    QVariantAnimation *m_drawerAnimation;
};
