/*
 * Shows the reports of a ReportListViewModel and turns clicks and scrolling into calls on it. Data
 * flows one way: the model's signals run syncRows, which matches row widgets to reports by id, and
 * syncState, which refreshes the count, banner, tabs, sort menu and body. User actions change the
 * model and come back through those signals. Showing the view starts fast polling and a first
 * load, and leaving it returns the model to slow polling. Scrolling, resizing and new rows queue a
 * paging check that may ask for the next page.
 */
#include "reports/views/ReportListView.h"

#include "reports/views/ReportPreviewSheet.h"
#include "reports/views/ReportRow.h"
#include "reports/views/ReportSearchBar.h"
#include "reports/views/ReportStyle.h"

#include "app/AppState.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/CapsuleTabBar.h"
#include "ui/EmptyStateView.h"
#include "ui/ErrorBanner.h"
#include "ui/HeaderRule.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/SortMenuButton.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The sort menu's options, in order.
constexpr ReportSortColumn sortColumns[] = {ReportSortColumn::createdAt, ReportSortColumn::sampleName};

QLabel *label(const QString &text, int px, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so a string with markup in it is shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setFont(ui::TextStyle::sized(px, weight));
    return l;
}

void setTextColor(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

} // namespace

ReportListView::ReportListView(ReportListViewModel *model, AppState *state, QWidget *parent)
    : QWidget(parent), m_model(model), m_state(state)
{
    setObjectName(QStringLiteral("reportListView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, count, rule.
    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 8, 16, 4);
    headerColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    auto *title = label(QStringLiteral("Available Reports"), 17, QFont::Bold, header);
    auto *number = label(QStringLiteral("0"), 16, QFont::Bold, header);
    number->setObjectName(QStringLiteral("countNumber"));
    m_count = label(QString(), 13, QFont::Normal, header);
    m_count->setObjectName(QStringLiteral("countWord"));
    titleRow->addWidget(title, 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    titleRow->addWidget(number, 0, Qt::AlignBaseline);
    titleRow->addSpacing(4);
    titleRow->addWidget(m_count, 0, Qt::AlignBaseline);
    headerColumn->addLayout(titleRow);
    headerColumn->addWidget(new ui::HeaderRule(header));
    column->addWidget(header);
    // Colours are resolved against the application's palette, not the labels' own, which
    // setTextColor has already altered.
    ui::followAppearance(header, [title, number, this] {
        const QPalette app = QApplication::palette();
        setTextColor(title, ui::Color::brandNavy.resolved(app));
        setTextColor(number, ui::Color::brandNavy.resolved(app));
        setTextColor(m_count, ui::secondaryLabel(app));
    });

    // Control bar.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(12);
    m_search = new ReportSearchBar(model, this);
    m_tabs = new ui::CapsuleTabBar({QStringLiteral("Yours"), QStringLiteral("Shared with you")}, this);
    m_tabs->setObjectName(QStringLiteral("scopeTabs"));
    m_sort = new ui::SortMenuButton({QStringLiteral("Report Date"), QStringLiteral("Sample Name")}, this);
    m_sort->setObjectName(QStringLiteral("sortMenu"));
    // The search bar gives up width first; the gap never closes below the spacing.
    bar->addWidget(m_search);
    bar->addStretch(1);
    bar->addWidget(m_tabs);
    bar->addWidget(m_sort);
    column->addLayout(bar);

    m_banner = new ui::ErrorBanner(this);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    column->addWidget(m_banner);

    // Body: the empty state or the list.
    m_body = new QStackedWidget(this);
    m_empty = new ui::EmptyStateView(QStringLiteral("doc.text.magnifyingglass"), QString(), m_body);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("reportList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the column to the viewport's width and at least to the layout's
    // minimum height; checkPaging relies on the latter.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("reportColumn"));
    auto *list = new QVBoxLayout(m_column);
    list->setContentsMargins(8, 4, 8, 8);
    list->setSpacing(0);
    m_spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, m_column);
    m_spinner->setObjectName(QStringLiteral("listSpinner"));
    auto *spinnerRow = new QWidget(m_column);
    auto *spinnerLayout = new QHBoxLayout(spinnerRow);
    spinnerLayout->setContentsMargins(0, 12, 0, 12);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_spinner->setParent(spinnerRow);
    list->addWidget(spinnerRow);
    // Takes up spare height, so a few rows stay at the top instead of spreading out.
    list->addStretch(1);
    m_scroll->setWidget(m_column);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);

    // A new viewport height or column height changes which rows are in view without any scrolling,
    // so both are watched.
    m_scroll->viewport()->installEventFilter(this);
    m_column->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportListView::schedulePagingCheck);

    if (model) {
        // The model is the context object, so the connection ends with the model as well as with
        // the tab bar.
        connect(m_tabs, &ui::CapsuleTabBar::tabClicked, model, [this](int index) {
            if (m_model)
                m_model->setScope(index == 0 ? ReportScope::owned : ReportScope::shared);
        });
        connect(m_sort, &ui::SortMenuButton::optionChosen, model, [this](int index) {
            // The index is a position in the menu's labels, so sortColumns must keep the labels'
            // order; syncState maps the column back to the same positions.
            if (m_model && index >= 0 && index < int(std::size(sortColumns)))
                m_model->selectSort(sortColumns[index]);
        });
        connect(model, &ReportListViewModel::reportsChanged, this, &ReportListView::syncRows);
        // Rows are filled with the scope, so a scope change must refill them even while the
        // reports are still the old ones.
        connect(model, &ReportListViewModel::scopeChanged, this, &ReportListView::syncRows);
        for (auto signal : {&ReportListViewModel::totalChanged, &ReportListViewModel::isLoadingChanged,
                            &ReportListViewModel::errorMessageChanged, &ReportListViewModel::scopeChanged,
                            &ReportListViewModel::searchQueryChanged, &ReportListViewModel::sortChanged})
            connect(model, signal, this, &ReportListView::syncState);
    }
    // The model may already hold reports whose signals fired before this view existed. Without a
    // model both calls return at once and the count stays at 0.
    syncRows();
    syncState();
}

ReportListView::~ReportListView()
{
    leave();
    // The sheet's parent is the window, not this view, so it would otherwise outlive the view.
    if (m_preview)
        m_preview->deleteLater();
}

// The singular is for exactly 1: "1 match", but "0 matches" and "0 reports".
QString ReportListView::countWord(qint64 total, bool filtered)
{
    if (filtered)
        return total == 1 ? QStringLiteral("match") : QStringLiteral("matches");
    return total == 1 ? QStringLiteral("report") : QStringLiteral("reports");
}

QString ReportListView::emptyMessage(ReportScope scope)
{
    return scope == ReportScope::owned ? QStringLiteral("No reports yet. Generate one from a sample view.")
                                       : QStringLiteral("No reports have been shared with you");
}

QString ReportListView::openSampleFailure(const std::exception &error)
{
    if (dynamic_cast<const CloudClient::Unauthorized *>(&error))
        return QStringLiteral("Session expired. Please log in again.");
    // Only a 404 means the sample is not available; other statuses get the general text with the
    // error's description.
    if (const auto *http = dynamic_cast<const CloudClient::HTTPError *>(&error); http && http->status == 404)
        return QStringLiteral("Sample not available.");
    return QStringLiteral("Couldn't open sample: ") + core::errorDescription(error);
}

bool ReportListView::showsEmptyState() const { return m_body->currentWidget() == m_empty; }

QString ReportListView::countText() const
{
    return findChild<QLabel *>(QStringLiteral("countNumber"))->text() + u' ' + m_count->text();
}

// Follows m_order, since the hash m_rows has no order of its own.
QList<ReportRow *> ReportListView::rows() const
{
    QList<ReportRow *> out;
    out.reserve(m_order.size());
    for (const QUuid &id : m_order)
        out << m_rows.value(id);
    return out;
}

// --- Visits ---

void ReportListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // does not count as a visit.
    if (event->spontaneous() || !m_model)
        return;
    // Seconds with a fraction, the unit lastVisitedTs reads: 1500 ms is stored as 1.5. Reports
    // created up to now stop counting as unread.
    core::Settings::instance().setValue(QLatin1String(ReportListViewModel::lastVisitedKey),
                                        double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // The fast loop first asks after a whole period, so the load below fills the list at once.
    // That load is not silent, so the spinner and any error show.
    m_model->startPolling(true);
    m_fastPolling = true;
    m_model->setErrorMessage(std::nullopt);
    m_model->load(0, false, false);
}

void ReportListView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        leave();
}

void ReportListView::leave()
{
    // Makes leaving idempotent: hiding and then destroying the view would otherwise replace the
    // slow loop a second time, and each start sends a request at once.
    if (!m_fastPolling)
        return;
    m_fastPolling = false;
    if (m_model)
        m_model->startPolling(false);
}

// --- Publishing ---

void ReportListView::syncState()
{
    if (!m_model)
        return;
    const bool filtered = !m_model->searchQuery().isEmpty();
    findChild<QLabel *>(QStringLiteral("countNumber"))->setText(QString::number(m_model->total()));
    m_count->setText(countWord(m_model->total(), filtered));
    m_banner->setMessage(m_model->errorMessage());
    const ReportScope scope = m_model->scope();
    // The all scope belongs to neither tab, hence -1.
    m_tabs->setCurrentIndex(scope == ReportScope::owned ? 0 : scope == ReportScope::shared ? 1 : -1);
    const ReportSortColumn column = m_model->sort().column;
    m_sort->setCurrentIndex(column == ReportSortColumn::sampleName ? 1 : 0);
    m_empty->setMessage(emptyMessage(scope));
    // An empty list alone is not enough: while loading, the list page must show its spinner, and
    // after an error the banner explains the lack of rows, not the "no reports" text.
    const bool empty = m_model->reports().isEmpty() && !m_model->isLoading() && !m_model->errorMessage();
    m_body->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_scroll);
    // Hides the spinner's whole row, so its 12-pixel margins above and below go too.
    m_spinner->parentWidget()->setVisible(m_model->isLoading());
}

ReportRow *ReportListView::makeRow(const Report &report, ReportScope scope, const QDateTime &now)
{
    // A spare row keeps the connections made when it was created. They must not be made again on
    // reuse, or one click would act twice.
    if (!m_spare.isEmpty()) {
        ReportRow *row = m_spare.takeLast();
        row->reuse(report, scope, now);
        return row;
    }
    auto *row = new ReportRow(report, scope, m_state ? m_state->client() : CloudClient::shared(), m_column, now);
    // The row's report at the time of the click (rows are re-filled).
    connect(row, &ReportRow::previewRequested, this, [this, row] { preview(row->report()); });
    connect(row, &ReportRow::deleteRequested, this, [this, row] {
        if (m_model)
            m_model->deleteReport(row->report());
    });
    connect(row, &ReportRow::shareRequested, this, [this, row] {
        const Report &r = row->report();
        emit shareRequested(r.sampleId, r.sampleName.value_or(QStringLiteral("Sample")));
    });
    connect(row, &ReportRow::leaveRequested, this, [this, row] { leaveShare(row->report()); });
    connect(row, &ReportRow::goToSampleRequested, this, [this, row] { goToSample(row->report()); });
    return row;
}

// Splits the reports into known and new ids, and what remains in m_rows is gone. With rows A, B, C
// and reports B, D, B, the order becomes B, D: B's row is refilled, D is new, A and C are gone.
// Gone rows are handled before new ones are made, so D can take over the row of A or C.
void ReportListView::syncRows()
{
    if (!m_model)
        return;
    const QList<Report> &reports = m_model->reports();
    const ReportScope scope = m_model->scope();
    // One instant for the whole publish, so every row is filled against the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto *list = static_cast<QVBoxLayout *>(m_column->layout());
    // Showing or hiding a child activates its parent's layout at once; with
    // the layout off, the column is laid out once, after the whole publish.
    list->setEnabled(false);

    QVector<QUuid> order;
    order.reserve(reports.size());
    QHash<QUuid, ReportRow *> kept;
    kept.reserve(reports.size());
    QVector<const Report *> fresh;
    for (const Report &report : reports) {
        if (kept.contains(report.reportId))
            continue; // a repeated id keeps its first place
        order << report.reportId;
        // take removes the row from m_rows, which is how the leftovers end up being the gone ones;
        // for an unknown id it returns null.
        if (ReportRow *row = m_rows.take(report.reportId)) {
            row->setReport(report, scope, now);
            kept.insert(report.reportId, row);
        } else {
            // The null entry holds the id's place, so a repeat of a new id is also caught by the
            // contains test above.
            kept.insert(report.reportId, nullptr);
            // Points into the model's own list, so nothing before the last use of fresh may make
            // the model replace that list.
            fresh << &report;
        }
    }
    // Gone ids lose their rows: a busy row goes (its download finishes
    // without it), an idle one waits for a new id.
    for (ReportRow *gone : std::as_const(m_rows)) {
        list->removeWidget(gone);
        // At most 100 spares are kept, two pages' worth. A row taken out of the layout stays
        // visible where it was, so it has to be hidden.
        if (gone->isIdle() && m_spare.size() < 2 * ReportListViewModel::pageSize) {
            gone->hide();
            m_spare << gone;
        } else {
            delete gone;
        }
    }
    for (const Report *report : std::as_const(fresh))
        kept[report->reportId] = makeRow(*report, scope, now);
    // Must precede the ordering below, which looks up new rows in m_rows as well.
    m_rows = std::move(kept);

    if (order != m_order) {
        // True when the old order is a prefix of the new one, as after loading a page: from A, B
        // to A, B, C only C is inserted, at index 2. From A, B to C, A, B every row is taken out
        // and put back from index 0. The size test comes first because std::equal would otherwise
        // read past the end of a shorter order.
        const bool appended =
            order.size() >= m_order.size() && std::equal(m_order.begin(), m_order.end(), order.begin());
        if (!appended) {
            for (const QUuid &id : std::as_const(order))
                list->removeWidget(m_rows[id]);
        }
        // Rows go before the spinner and the closing stretch.
        int at = appended ? int(m_order.size()) : 0;
        for (qsizetype i = appended ? m_order.size() : 0; i < order.size(); ++i) {
            ReportRow *row = m_rows[order[i]];
            list->insertWidget(at++, row);
            // Needed for both kinds of row: spares were hidden, and a new child of a visible
            // parent starts hidden.
            row->show();
        }
        m_order = std::move(order);
    }
    list->setEnabled(true);
    // Enabling the layout does not lay it out again; invalidate drops the cached sizes and
    // requests the one pass.
    list->invalidate();
    syncState();
    // Rows that do not fill the viewport can never be scrolled, so without this check the next
    // page would not be asked for.
    schedulePagingCheck();
}

// --- Paging ---

bool ReportListView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_scroll->viewport() || watched == m_column) && event->type() == QEvent::Resize)
        schedulePagingCheck();
    // The events are only observed; the watched widgets still handle them.
    return QWidget::eventFilter(watched, event);
}

void ReportListView::schedulePagingCheck()
{
    // One publish can trigger several resizes and scroll changes; they share a single check, run
    // once control is back in the event loop.
    if (m_pagingQueued)
        return;
    m_pagingQueued = true;
    QTimer::singleShot(0, this, &ReportListView::checkPaging);
}

void ReportListView::checkPaging()
{
    // Cleared before the early returns, or one skipped check would block all later ones.
    m_pagingQueued = false;
    // A hidden view asks for no further pages.
    if (!m_model || m_order.isEmpty() || !isVisible())
        return;
    // Until the scroll area has given the column its new height, the rows sit
    // squeezed; the resize that follows checks again.
    m_column->layout()->activate();
    if (m_column->height() < m_column->layout()->minimumSize().height())
        return;
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    // The last row whose divider (its bottom line) is in view; rows grow
    // downwards.
    const auto below = std::partition_point(m_order.begin(), m_order.end(), [&](const QUuid &id) {
        // The binary search needs bottoms that increase along m_order, which holds because
        // syncRows inserts the rows in that order. With 100-pixel rows below a 4-pixel margin,
        // bottoms are 103, 203, 303 and so on; scrolled to 200 in a 600-pixel viewport, bottom is
        // 800, and the row ending at 703 is the last one in view.
        return m_rows.value(id)->geometry().bottom() < bottom;
    });
    if (below == m_order.begin())
        return;
    ReportRow *last = m_rows.value(*(below - 1));
    // That row may end above the viewport, when a taller row or the spinner fills it; then no
    // divider is in view.
    if (last->geometry().bottom() < top)
        return;
    // The view only reports its lowest visible row; the model decides whether that is near enough
    // to the end to load more.
    m_model->loadMoreIfNeeded(last->report());
}

// --- Row actions ---

void ReportListView::preview(const Report &report)
{
    // One sheet at a time; a further request while it exists is dropped.
    if (m_preview)
        return;
    auto *sheet =
        new ReportPreviewSheet(report, m_state ? m_state->client() : CloudClient::shared(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_preview = sheet;
    sheet->open();
}

void ReportListView::leaveShare(const Report &report)
{
    // The request needs the user's own id, so without a profile nothing is sent.
    if (!m_model || !m_state || !m_state->userProfile())
        return;
    m_model->leaveShare(report.sampleId, m_state->userProfile()->userID);
}

// Nobody awaits the task, so openSample has to deal with failures itself.
void ReportListView::goToSample(const Report &report) { openSample(report); }

// Takes the report by value, because the row it came from may be refilled or deleted during the
// wait.
QCoro::Task<void> ReportListView::openSample(Report report)
{
    // The view, the state or the model may be gone when the wait ends, so the code after it tests
    // these local pointers instead of reading members.
    QPointer<AppState> state = m_state;
    QPointer<ReportListViewModel> model = m_model;
    if (!state)
        co_return;
    try {
        co_await state->openCloudSample(report.sampleId);
        if (state)
            state->setNavigation(AppNavigation::sample);
    } catch (const std::exception &error) {
        // A cancelled opening is not a failure and leaves the banner as it is.
        if (core::isCancellation(error))
            co_return;
        // Goes through the model, whose errorMessageChanged brings the text to the banner by way
        // of syncState.
        if (model)
            model->setErrorMessage(openSampleFailure(error));
    }
}
