#include "dashboard/SampleDashboardView.h"

#include "core/Errors.h"
#include "core/OffThread.h"
#include "core/Parallel.h"
#include "core/Settings.h"
#include "dashboard/AnnotatedSVSection.h"
#include "dashboard/DashboardTables.h"
#include "dashboard/Infographics.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/SectionCard.h"
#include "dashboard/VariantRows.h"
#include "ui/Appearance.h"
#include "ui/HoverableTextButton.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace {

// The drawer: the divider and the chat panel side by side at their full
// width, clipped by the drawer's animated width, so the panel enters from the
// trailing edge.
class Drawer final : public QWidget {
public:
    using QWidget::QWidget;
    QWidget *panel = nullptr;

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        place();
    }

public:
    void place()
    {
        if (panel)
            panel->setGeometry(1, 0, SampleDashboardView::drawerWidth, height());
    }
    void paintEvent(QPaintEvent *) override;
};

void Drawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    p.fillRect(QRect(0, 0, 1, height()), line);
}

// The scrolling column. It also holds the display rows its tables show, and
// frees them on a worker thread once its tables are gone: tens of thousands
// of rows take long to free, and the next screen should not wait for it.
class DashboardColumn final : public QWidget {
public:
    using QWidget::QWidget;
    // The SV, CNV and SNV/indel display rows.
    std::array<QList<TableRow>, 3> heldRows;
    // Called once the layout has placed the sections anew.
    std::function<void()> laidOut;

    bool event(QEvent *e) override
    {
        // The layout has handled the event before the widget sees it.
        const bool done = QWidget::event(e);
        if ((e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) && laidOut)
            laidOut();
        return done;
    }

    ~DashboardColumn() override
    {
        // The tables first, so the rows' last references are the held ones.
        while (!children().isEmpty())
            delete children().constLast();
        if (std::any_of(heldRows.cbegin(), heldRows.cend(), [](const auto &rows) { return !rows.isEmpty(); }))
            core::releaseLater(std::move(heldRows));
    }
};

enum HeldTable { heldSv, heldCnv, heldSnv };

// Tables from this many rows on are worked out on a worker thread.
constexpr qsizetype fillOffThreadRows = 2000;

QString tableFailure(const QString &reason)
{
    return QStringLiteral("The rows of this table could not be shown: %1").arg(reason);
}

void holdRows(QWidget *column, HeldTable table, const QList<TableRow> &rows)
{
    static_cast<DashboardColumn *>(column)->heldRows[table] = rows;
}

QFont pixelFont(int px, QFont::Weight weight = QFont::Normal)
{
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

} // namespace

SampleDashboardView::SampleDashboardView(AppState *state, Panels panels, QWidget *parent)
    : QWidget(parent), m_state(state), m_panels(std::move(panels)), m_scroll(new QScrollArea(this)),
      m_drawer(new Drawer(this)), m_drawerAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sampleDashboard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Narrower than its least width (a small window with the chat drawer
    // open) the body scrolls sideways rather than cut off the card's buttons.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(m_scroll, 1);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SampleDashboardView::fillTablesInView);
    m_drawer->setObjectName(QStringLiteral("chatDrawer"));
    m_drawer->setFixedWidth(0);
    m_drawer->hide();
    row->addWidget(m_drawer);

    const AnimationHint hint = AnimationHint::easeInOut(drawerSeconds);
    m_drawerAnimation->setDuration(hint.durationMs());
    m_drawerAnimation->setEasingCurve(hint.easingCurve());
    connect(m_drawerAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_drawer->setFixedWidth(v.toInt()); });
    connect(m_drawerAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_drawerOpen)
            return;
        m_drawer->hide();
        delete m_chatPanel;
        static_cast<Drawer *>(m_drawer)->panel = nullptr;
    });

    if (m_state) {
        connect(m_state, &AppState::sampleInfoChanged, this, &SampleDashboardView::recordChanged);
        connect(m_state, &AppState::currentCloudSampleIdChanged, this, &SampleDashboardView::sampleChanged);
        connect(m_state, &AppState::editsChanged, this, &SampleDashboardView::editsChanged);
        connect(m_state, &AppState::annotationsChanged, this, &SampleDashboardView::annotationsChanged);
        connect(m_state, &AppState::loadErrorChanged, this, &SampleDashboardView::updateError);
        connect(m_state, &AppState::ideogramVMChanged, this, &SampleDashboardView::rebindIdeogram);
        connect(m_state, &AppState::vmChanged, this, &SampleDashboardView::updateBands);
        for (auto signal : {&AppState::sampleChatPanelOpenChanged, &AppState::sampleChatStoresChanged,
                            &AppState::currentCloudSampleIdChanged, &AppState::sampleInfoChanged})
            connect(m_state, signal, this, &SampleDashboardView::updateDrawer);
        connect(&m_state->settings(), &core::Settings::changed, this, &SampleDashboardView::settingChanged);
    }
    recordChanged();
    updateDrawer();
}

SampleDashboardView::~SampleDashboardView()
{
    // Our references to the display rows go before the column, which frees
    // the rows' last ones away from this thread.
    m_svRows.clear();
    if (auto *column = static_cast<DashboardColumn *>(m_scroll->takeWidget())) {
        column->laidOut = nullptr;
        delete column;
    }
}

bool SampleDashboardView::showsLinkage(const QString &setting) { return setting == QLatin1String("linkage"); }

Cytoband::Table SampleDashboardView::bandTables(const IdeogramViewModel *ideogram, const MultiRegionViewModel *vm)
{
    if (ideogram && !ideogram->allCytobands().isEmpty())
        return ideogram->allCytobands();
    if (vm)
        return vm->allCytobands();
    return {};
}

QString SampleDashboardView::genomeTitle() const { return m_genomeHeader ? m_genomeHeader->title() : QString(); }

QStringList SampleDashboardView::sections() const
{
    QStringList out;
    if (!m_columnLayout)
        return out;
    for (int i = 0; i < m_columnLayout->count(); ++i)
        if (QWidget *w = m_columnLayout->itemAt(i)->widget(); w && !w->isHidden())
            out << w->objectName();
    return out;
}

// --- Content ---

void SampleDashboardView::buildContent()
{
    ++m_builds;
    m_hasContent = true;
    m_builtFor = m_state->currentCloudSampleId();
    const SampleInfo &info = *m_state->sampleInfo();

    auto *column = new DashboardColumn;
    column->laidOut = [this] { fillTablesInViewLater(); };
    m_column = column;
    m_column->setObjectName(QStringLiteral("dashboardColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 16, 0, 0);
    m_columnLayout->setSpacing(16);

    // The application's load error (a failed jump, rename or delete) as one
    // plain line above the cards.
    m_error = new QLabel(m_column);
    m_error->setObjectName(QStringLiteral("dashboardError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 0, 16, 0);
    ui::followAppearance(m_error, [this] {
        QPalette pal = m_error->palette();
        pal.setColor(QPalette::WindowText, ui::Color::alertRed.current());
        m_error->setPalette(pal);
    });
    m_columnLayout->addWidget(m_error);

    m_card = new SampleInfoCard(m_state, info, m_panels.card, m_column);
    m_columnLayout->addWidget(m_card);

    auto *genome = new QWidget(m_column);
    genome->setObjectName(QStringLiteral("genomePanel"));
    auto *genomeColumn = new QVBoxLayout(genome);
    genomeColumn->setContentsMargins(0, 0, 0, 0);
    genomeColumn->setSpacing(0);
    m_toggle = new ui::HoverableTextButton(QString(), pixelFont(13), ui::Color::slateBlue, ui::Color::brandNavy,
                                           [this] { toggleGenomeView(); }, genome);
    m_toggle->setObjectName(QStringLiteral("genomeToggle"));
    m_genomeHeader = new SectionHeader(QString(), m_toggle, genome);
    genomeColumn->addWidget(m_genomeHeader);
    m_genomeSlot = new QWidget(genome);
    m_genomeSlot->setObjectName(QStringLiteral("genomeSlot"));
    auto *slotLayout = new QVBoxLayout(m_genomeSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    genomeColumn->addWidget(m_genomeSlot);
    m_columnLayout->addWidget(genome);

    // The table sections; their cards join as they are built.
    for (const QString &name : {QStringLiteral("annotatedSection"), QStringLiteral("svSection"),
                                QStringLiteral("cnvSection"), QStringLiteral("snvSection")}) {
        auto *section = new QWidget(m_column);
        section->setObjectName(name);
        auto *l = new QVBoxLayout(section);
        l->setContentsMargins(0, 0, 0, 0);
        m_columnLayout->addWidget(section);
    }
    m_columnLayout->addSpacing(20);
    m_columnLayout->addStretch(1);

    m_scroll->setWidget(m_column);
    m_edits = m_state->edits();
    m_annotations = m_state->annotations();
    updateError();
    m_ideogram = nullptr;
    rebindIdeogram();
    recordChanged();
}

void SampleDashboardView::dropContent()
{
    if (!m_hasContent)
        return;
    m_hasContent = false;
    disconnect(m_ideogramConnection);
    if (auto *old = static_cast<DashboardColumn *>(m_scroll->takeWidget())) {
        old->laidOut = nullptr; // it may outlive this view until deleted
        old->deleteLater();
    }
    m_column = nullptr;
    m_columnLayout = nullptr;
    m_error = nullptr;
    m_card = nullptr;
    m_genomeHeader = nullptr;
    m_toggle = nullptr;
    m_genomeSlot = nullptr;
    m_genomeView = nullptr;
    m_genomeBuiltWith = nullptr;
    m_svRows.clear();
    m_svData.clear();
    m_svShownData.clear();
    m_cnvData.clear();
    m_snvData.clear();
    m_cnvPending = m_snvPending = false;
    m_svFill.cancel();
    m_cnvFill.cancel();
    m_snvFill.cancel();
}

// Another sample while the dashboard shows: its content starts afresh, so no
// draft or selection of the old sample reaches the new one.
void SampleDashboardView::sampleChanged()
{
    if (!m_state)
        return;
    const std::optional<QUuid> id = m_state->currentCloudSampleId();
    if (m_hasContent && id && m_builtFor && *id != *m_builtFor) {
        dropContent();
        if (m_state->sampleInfo())
            buildContent();
    }
}

void SampleDashboardView::recordChanged()
{
    if (!m_state)
        return;
    const std::optional<SampleInfo> &info = m_state->sampleInfo();
    if (!info) {
        dropContent();
        return;
    }
    if (!m_hasContent) {
        buildContent();
        return;
    }
    if (m_state->currentCloudSampleId() && m_builtFor && *m_state->currentCloudSampleId() != *m_builtFor)
        return; // sampleChanged builds afresh
    m_card->setInfo(*info);
    syncTables(*info);
}

QWidget *SampleDashboardView::section(const QString &name) const
{
    return m_column ? m_column->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

VariantTable SampleDashboardView::svDisplayTable() const
{
    const std::optional<SampleInfo> &info = m_state->sampleInfo();
    return VariantTable{info && info->results.svs ? info->results.svs->header : QList<QString>(), m_svRows};
}

namespace {

bool sameRows(const QList<TableRow> &a, const QList<TableRow> &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// The card of a table: made once, in its section.
void placeCard(QWidget *section, const QString &title, QWidget *infographic, QWidget *table)
{
    auto *card = new SectionCard(title, infographic, table, section);
    section->layout()->addWidget(card);
}

} // namespace

// A table present (even empty) gets its card, an absent one none. A record
// republished with the same rows keeps every card as it is; new rows go into
// the existing tables.
void SampleDashboardView::syncTables(const SampleInfo &info)
{
    const QList<TableRow> none;
    const QList<TableRow> &svData = info.results.svs ? info.results.svs->data : none;
    const QList<TableRow> &cnvData = info.results.cnv ? info.results.cnv->data : none;
    const QList<TableRow> &snvData = info.results.snvIndel ? info.results.snvIndel->data : none;

    for (const QString &name : {QStringLiteral("annotatedSection"), QStringLiteral("svSection")})
        section(name)->setVisible(info.results.svs.has_value());
    section(QStringLiteral("cnvSection"))->setVisible(info.results.cnv.has_value());
    section(QStringLiteral("snvSection"))->setVisible(info.results.snvIndel.has_value());

    if (info.results.svs && (!m_svTable || !sameRows(m_svData, svData))) {
        m_svData = svData;
        if (!m_svTable) {
            // Made empty; fillSvTable gives them their rows.
            const VariantTable empty{info.results.svs->header, {}};
            m_annotated = new AnnotatedSVSection(m_state, info, empty, m_bands, m_annotations,
                                                 section(QStringLiteral("annotatedSection")));
            section(QStringLiteral("annotatedSection"))->layout()->addWidget(m_annotated);
            m_svGraphic = new SVInfographic(svData);
            m_svTable = DashboardTables::svTable(m_state, info, empty, m_bands);
            placeCard(section(QStringLiteral("svSection")), QStringLiteral("Structural Variants"), m_svGraphic,
                      m_svTable);
        } else {
            m_svGraphic->setData(svData);
        }
        fillSvTable();
    } else if (!info.results.svs) {
        m_svFill.cancel();
        m_svData.clear();
        m_svShownData.clear();
        m_svRows.clear();
    }
    // The CNV and SNV/indel cards stand at once; their tables get their rows
    // when the section first comes into view, so a large table below the
    // fold costs nothing until the user scrolls to it.
    if (info.results.cnv && (!m_cnvTable || !sameRows(m_cnvData, cnvData))) {
        m_cnvData = cnvData;
        m_cnvHeader = info.results.cnv->header;
        if (!m_cnvTable) {
            m_cnvGraphic = new CNVInfographic(cnvData);
            m_cnvTable = DashboardTables::cnvTable(m_state, info, VariantTable{m_cnvHeader, {}});
            m_cnvPending = true;
            placeCard(section(QStringLiteral("cnvSection")), QStringLiteral("Copy Number Variants"), m_cnvGraphic,
                      m_cnvTable);
        } else {
            m_cnvGraphic->setData(cnvData);
            if (!m_cnvPending)
                fillTable(false);
        }
    }
    if (info.results.snvIndel && (!m_snvTable || !sameRows(m_snvData, snvData))) {
        m_snvData = snvData;
        m_snvHeader = info.results.snvIndel->header;
        if (!m_snvTable) {
            m_snvGraphic = new SNVInfographic(snvData);
            m_snvTable = DashboardTables::snvTable(m_state, info, VariantTable{m_snvHeader, {}});
            m_snvPending = true;
            placeCard(section(QStringLiteral("snvSection")), QStringLiteral("SNVs / Indels"), m_snvGraphic,
                      m_snvTable);
        } else {
            m_snvGraphic->setData(snvData);
            if (!m_snvPending)
                fillTable(true);
        }
    }
    fillTablesInViewLater();
}

void SampleDashboardView::fillSvTable()
{
    if (!m_svTable)
        return;
    if (m_svData.size() >= fillOffThreadRows) {
        fillSvTableOffThread();
        return;
    }
    m_svFill.cancel();
    m_svShownData = m_svData;
    m_svRows = curatedSvRows(m_svData, m_edits);
    holdRows(m_column, heldSv, m_svRows);
    showSvRows();
}

void SampleDashboardView::showSvRows()
{
    const VariantTable display = svDisplayTable();
    if (m_annotated && m_state && m_state->sampleInfo())
        m_annotated->update(*m_state->sampleInfo(), display, m_bands, m_annotations);
    m_svTable->setTableAndColumns(display, svColumns(m_bands, m_annotations, m_edits));
}

template <class Work>
QCoro::Task<std::optional<VariantTableModel::Contents>>
SampleDashboardView::contentsOffThread(Work work, core::CancelToken token, core::TaskSlot &fill,
                                       QPointer<VariantTableView> table, bool *pending)
{
    QPointer<SampleDashboardView> self(this);
    VariantTableModel::Contents contents;
    std::optional<QString> failure;
    try {
        contents = co_await core::offThread(std::move(work), token);
    } catch (const std::exception &e) {
        // Cancelled: another sample, new rows or bands, or the view gone.
        if (core::isCancellation(e))
            co_return std::nullopt;
        failure = core::errorDescription(e);
    }
    if (failure) {
        if (self && !token.isCancelled() && table) {
            fill.cancel();
            if (pending)
                *pending = false;
            table->showError(tableFailure(*failure));
        }
        co_return std::nullopt;
    }
    if (!self || token.isCancelled() || !table) {
        core::releaseLater(std::move(contents));
        co_return std::nullopt;
    }
    fill.cancel();
    co_return std::move(contents);
}

// Thousands of SVs take tens of milliseconds to curate and work out. The
// table shows the rows it has meanwhile (none at first), and the window
// goes on answering.
QCoro::Task<void> SampleDashboardView::fillSvTableOffThread()
{
    const core::CancelToken token = m_svFill.renew();
    const QPointer<VariantTableView> table(m_svTable);
    QList<TableRow> data = m_svData;
    // Another sample's install drops every other copy of these rows while
    // this waits: the last one goes on a worker, not with this frame.
    const auto releaseRows = qScopeGuard([&data] { core::releaseLater(std::move(data)); });
    const VariantEdits edits = m_edits;
    const SVAnnotations annotations = m_annotations;
    auto work = [prepare = m_prepareTable, data, edits, header = svDisplayTable().header,
                 columns = svColumns(m_bands, annotations, edits)] {
        return prepare(header, curatedSvRows(data, edits), columns);
    };
    std::optional<VariantTableModel::Contents> contents =
        co_await contentsOffThread(std::move(work), token, m_svFill, table);
    if (!contents)
        co_return;
    if (!sameRows(data, m_svData)) {
        core::releaseLater(std::move(*contents));
        fillSvTable();
        co_return;
    }
    m_svShownData = data;
    m_svRows = contents->rows;
    holdRows(m_column, heldSv, m_svRows);
    table->setContents(std::move(*contents));
    // Edits saved and annotations come meanwhile reach their rows.
    const QList<int> changed =
        DashboardTables::changedRows(VariantRowKeys::svPrefix, edits, m_edits, &annotations, &m_annotations);
    QList<int> rows;
    QList<TableRow> fresh;
    for (int i : changed)
        if (i < m_svRows.size()) {
            m_svRows[i] = curatedSvRow(i, data[i], m_edits);
            rows << i;
            fresh << m_svRows[i];
        }
    if (!rows.isEmpty())
        table->refreshRows(svColumns(m_bands, m_annotations, m_edits), rows, fresh);
    if (m_annotated && m_state && m_state->sampleInfo())
        m_annotated->update(*m_state->sampleInfo(), svDisplayTable(), m_bands, m_annotations);
}

void SampleDashboardView::fillTablesInView()
{
    if (!m_column || !isVisible() || (!m_cnvPending && !m_snvPending))
        return;
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height();
    const auto inView = [&](const QString &name) {
        const QWidget *s = section(name);
        return s && !s->isHidden() && s->y() < bottom;
    };
    // A table whose rows are being worked out is not started again.
    if (m_cnvPending && !m_cnvFill.isActive() && inView(QStringLiteral("cnvSection")))
        fillTable(false);
    if (m_snvPending && !m_snvFill.isActive() && inView(QStringLiteral("snvSection")))
        fillTable(true);
}

// The rows as the edits stand now: the columns the table was made with may
// read older ones.
void SampleDashboardView::fillTable(bool snv)
{
    VariantTableView *table = snv ? m_snvTable : m_cnvTable;
    if (!table)
        return;
    if ((snv ? m_snvData : m_cnvData).size() >= fillOffThreadRows) {
        fillTableOffThread(snv);
        return;
    }
    (snv ? m_snvFill : m_cnvFill).cancel();
    (snv ? m_snvPending : m_cnvPending) = false;
    const QList<TableRow> rows =
        keyedRows(snv ? m_snvData : m_cnvData, snv ? VariantRowKeys::snvIndelPrefix : VariantRowKeys::cnvPrefix);
    holdRows(m_column, snv ? heldSnv : heldCnv, rows);
    table->setTableAndColumns(VariantTable{snv ? m_snvHeader : m_cnvHeader, rows},
                              snv ? snvColumns(m_edits) : cnvColumns(m_edits));
}

// Tens of thousands of rows take a few hundred milliseconds to key and work
// out; the window goes on answering meanwhile and the table stays empty.
QCoro::Task<void> SampleDashboardView::fillTableOffThread(bool snv)
{
    const core::CancelToken token = (snv ? m_snvFill : m_cnvFill).renew();
    const QPointer<VariantTableView> table(snv ? m_snvTable : m_cnvTable);
    QList<TableRow> data = snv ? m_snvData : m_cnvData;
    const auto releaseRows = qScopeGuard([&data] { core::releaseLater(std::move(data)); });
    const QString prefix = snv ? VariantRowKeys::snvIndelPrefix : VariantRowKeys::cnvPrefix;
    const VariantEdits edits = m_edits;
    auto work = [prepare = m_prepareTable, data, prefix, header = snv ? m_snvHeader : m_cnvHeader,
                 columns = snv ? snvColumns(edits) : cnvColumns(edits)] {
        return prepare(header, keyedRows(data, prefix), columns);
    };
    // A failure is not tried again on every scroll: new rows try again.
    std::optional<VariantTableModel::Contents> contents = co_await contentsOffThread(
        std::move(work), token, snv ? m_snvFill : m_cnvFill, table, snv ? &m_snvPending : &m_cnvPending);
    if (!contents)
        co_return;
    // New rows arrived meanwhile: they are worked out instead.
    if (!sameRows(data, snv ? m_snvData : m_cnvData)) {
        core::releaseLater(std::move(*contents));
        fillTable(snv);
        co_return;
    }
    (snv ? m_snvPending : m_cnvPending) = false;
    holdRows(m_column, snv ? heldSnv : heldCnv, contents->rows);
    table->setContents(std::move(*contents));
    // Edits saved meanwhile reach their rows.
    const QList<int> changed = DashboardTables::changedRows(prefix, edits, m_edits);
    if (!changed.isEmpty())
        table->refreshRows(snv ? snvColumns(m_edits) : cnvColumns(m_edits), changed);
}

// A new layout settles over a few passes (a genome view learns its height
// late), so the sections' places are read once the passes are done.
void SampleDashboardView::fillTablesInViewLater()
{
    if (m_fillQueued || (!m_cnvPending && !m_snvPending))
        return;
    m_fillQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fillQueued = false;
        fillTablesInView();
    });
}

bool SampleDashboardView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fillTablesInViewLater();
    return QWidget::eventFilter(watched, event);
}

// One changed edit rebuilds one display row.
void SampleDashboardView::editsChanged()
{
    if (!m_state || !m_hasContent)
        return;
    const VariantEdits &edits = m_state->edits();
    if (m_edits.isSharedWith(edits))
        return;
    const QList<int> sv = DashboardTables::changedRows(VariantRowKeys::svPrefix, m_edits, edits);
    const QList<int> cnv = DashboardTables::changedRows(VariantRowKeys::cnvPrefix, m_edits, edits);
    const QList<int> snv = DashboardTables::changedRows(VariantRowKeys::snvIndelPrefix, m_edits, edits);
    m_edits = edits;
    if (!sv.isEmpty() && m_svTable) {
        QList<int> rows;
        QList<TableRow> fresh;
        for (int i : sv)
            if (i < m_svRows.size() && i < m_svShownData.size()) {
                m_svRows[i] = curatedSvRow(i, m_svShownData[i], edits);
                rows << i;
                fresh << m_svRows[i];
            }
        m_svTable->refreshRows(svColumns(m_bands, m_annotations, edits), rows, fresh);
        if (m_annotated && m_state->sampleInfo())
            m_annotated->update(*m_state->sampleInfo(), svDisplayTable(), m_bands, m_annotations);
    }
    // A table still waiting for its rows takes the edits when it gets them.
    if (!cnv.isEmpty() && m_cnvTable && !m_cnvPending)
        m_cnvTable->refreshRows(cnvColumns(edits), cnv);
    if (!snv.isEmpty() && m_snvTable && !m_snvPending)
        m_snvTable->refreshRows(snvColumns(edits), snv);
}

void SampleDashboardView::annotationsChanged()
{
    if (!m_state || !m_hasContent)
        return;
    const SVAnnotations &annotations = m_state->annotations();
    if (m_annotations.isSharedWith(annotations))
        return;
    const QList<int> rows =
        DashboardTables::changedRows(VariantRowKeys::svPrefix, {}, {}, &m_annotations, &annotations);
    m_annotations = annotations;
    if (rows.isEmpty() || !m_svTable)
        return;
    m_svTable->refreshRows(svColumns(m_bands, m_annotations, m_edits), rows);
    if (m_annotated && m_state->sampleInfo())
        m_annotated->update(*m_state->sampleInfo(), svDisplayTable(), m_bands, m_annotations);
}

void SampleDashboardView::updateError()
{
    if (!m_error || !m_state)
        return;
    const std::optional<QString> &error = m_state->loadError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value() && !error->isEmpty());
}

// --- Genome panel ---

void SampleDashboardView::rebindIdeogram()
{
    if (!m_state)
        return;
    IdeogramViewModel *current = m_state->ideogramVM();
    if (m_ideogram == current && m_genomeView)
        return;
    disconnect(m_ideogramConnection);
    m_ideogram = current;
    if (m_ideogram)
        m_ideogramConnection =
            connect(m_ideogram, &IdeogramViewModel::loadStateChanged, this, &SampleDashboardView::updateBands);
    updateGenome();
    updateBands();
}

void SampleDashboardView::updateGenome()
{
    if (!m_genomeSlot || !m_state)
        return;
    const bool linkage = showsLinkage(m_state->settings().stringValue(genomeViewKey, QStringLiteral("ideogram")));
    m_genomeHeader->setTitle(linkage ? QStringLiteral("Kestrine Linkage Map") : QStringLiteral("Kestrine Ideogram"));
    m_toggle->setTitle(linkage ? QStringLiteral("Switch to Kestrine Ideogram")
                               : QStringLiteral("Switch to Kestrine Linkage Map"));
    if (m_genomeView && m_genomeIsLinkage == linkage && m_genomeBuiltWith == m_ideogram)
        return;
    delete m_genomeView;
    m_genomeIsLinkage = linkage;
    m_genomeBuiltWith = m_ideogram;
    const auto &factory = linkage ? m_panels.linkageMap : m_panels.ideogram;
    if (factory && m_ideogram) {
        m_genomeView = factory(m_state, m_ideogram, m_genomeSlot);
        if (m_genomeView)
            m_genomeSlot->layout()->addWidget(m_genomeView);
    }
}

void SampleDashboardView::updateBands()
{
    if (!m_state)
        return;
    const Cytoband::Table bands = bandTables(m_ideogram, m_state->vm());
    if (bands.isSharedWith(m_bands))
        return;
    m_bands = bands;
    // Only the ISCN texts depend on the bands: a large table works them out
    // on a worker, showing its rows as they are meanwhile.
    if (m_svTable && m_svData.size() >= fillOffThreadRows)
        fillSvTable();
    else if (m_svTable)
        m_svTable->setColumns(svColumns(m_bands, m_annotations, m_edits));
    if (m_annotated && m_state->sampleInfo())
        m_annotated->update(*m_state->sampleInfo(), svDisplayTable(), m_bands, m_annotations);
}

void SampleDashboardView::toggleGenomeView()
{
    if (!m_state)
        return;
    core::Settings &settings = m_state->settings();
    const bool linkage = showsLinkage(settings.stringValue(genomeViewKey, QStringLiteral("ideogram")));
    settings.setValue(genomeViewKey, linkage ? QStringLiteral("ideogram") : QStringLiteral("linkage"));
}

void SampleDashboardView::settingChanged(const QString &key)
{
    if (key == genomeViewKey)
        updateGenome();
}

void SampleDashboardView::loadGenomeIfNeeded()
{
    if (!m_state || !m_state->sampleInfo())
        return;
    IdeogramViewModel *ideogram = m_state->ideogramVM();
    if (!ideogram)
        return;
    using Case = IdeogramViewModel::LoadState::Case;
    const Case c = ideogram->loadState().state;
    if (c == Case::idle || c == Case::failed)
        m_state->loadCurrentSampleMcool();
}

void SampleDashboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    QTimer::singleShot(0, this, &SampleDashboardView::loadGenomeIfNeeded);
}

// --- Drawer ---

void SampleDashboardView::updateDrawer()
{
    if (!m_state)
        return;
    const std::optional<QUuid> id = m_state->currentCloudSampleId();
    ChatStore *store = id ? m_state->sampleChatStores().value(*id) : nullptr;
    const bool open = m_state->sampleChatPanelOpen() && id && store && m_state->sampleInfo();
    if (open == m_drawerOpen)
        return;
    m_drawerOpen = open;
    auto *drawer = static_cast<Drawer *>(m_drawer);
    const int full = drawerWidth + 1;
    if (open) {
        // A new panel at each opening: its draft and error start empty.
        delete m_chatPanel;
        if (m_panels.chatPanel)
            m_chatPanel = m_panels.chatPanel(store, m_state->sampleInfo()->sampleName, m_drawer);
        drawer->panel = m_chatPanel;
        drawer->place();
        if (m_chatPanel)
            m_chatPanel->show();
        m_drawer->show();
    }
    const int from = m_drawer->width();
    m_drawerAnimation->stop();
    m_drawerAnimation->setStartValue(from);
    m_drawerAnimation->setEndValue(open ? full : 0);
    if (isVisible())
        m_drawerAnimation->start();
    else {
        m_drawer->setFixedWidth(open ? full : 0);
        emit m_drawerAnimation->finished();
    }
}
