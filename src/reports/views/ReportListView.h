#pragma once
// The reports screen: the "Available Reports" header with its count, the
// search bar, the "Yours" / "Shared with you" tabs and the sort menu, the
// error banner, and either the empty state or the list of report rows. It
// reads the report list model (AppState::reportListVM), writes its scope and
// error line and calls its operations; the model outlives the screen.
//
// Showing the screen stores the visit time, switches the model to its fast
// poll and reloads the first page; leaving it (hidden or deleted, whichever
// comes first) switches back to the slow poll. Rows are updated in place on
// each publish, keyed by report id; a row whose id goes is deleted when it is
// busy, else kept aside for the next new id. The share action is a signal: the window
// opens the share sheet.

#include "reports/Report.h"
#include "reports/ReportListViewModel.h"
#include "reports/views/ReportPreviewSheet.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

class AppState;
class QLabel;
class QScrollArea;
class QStackedWidget;
class ReportRow;
class ReportSearchBar;

namespace ui {
class ActivitySpinner;
class CapsuleTabBar;
class EmptyStateView;
class ErrorBanner;
class SortMenuButton;
} // namespace ui

class ReportListView final : public QWidget {
    Q_OBJECT
public:
    ReportListView(ReportListViewModel *model, AppState *state, QWidget *parent = nullptr);
    ~ReportListView() override;

    // The count's word: "report(s)", or "match(es)" while filtered.
    static QString countWord(qint64 total, bool filtered);
    static QString emptyMessage(ReportScope scope);
    // The banner's text for a failed opening of a sample.
    static QString openSampleFailure(const std::exception &error);

    // What the screen shows now.
    bool showsEmptyState() const;
    QString countText() const;
    QList<ReportRow *> rows() const;
    ReportRow *row(const QUuid &reportId) const { return m_rows.value(reportId); }
    QScrollArea *scrollArea() const { return m_scroll; }
    ReportSearchBar *searchBar() const { return m_search; }
    ui::CapsuleTabBar *tabBar() const { return m_tabs; }
    ui::SortMenuButton *sortMenu() const { return m_sort; }
    ui::ErrorBanner *errorBanner() const { return m_banner; }
    ui::EmptyStateView *emptyState() const { return m_empty; }
    ui::ActivitySpinner *listSpinner() const { return m_spinner; }
    ReportPreviewSheet *previewSheet() const { return m_preview; }

    // Row actions (also reached from the rows' signals).
    void preview(const Report &report);
    void goToSample(const Report &report);
    void leaveShare(const Report &report);

signals:
    // The share sheet for this sample ("Sample" when the report has no name).
    void shareRequested(const QUuid &sampleId, const QString &sampleName);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leave();
    void syncRows();
    void syncState();
    void syncControls();
    ReportRow *makeRow(const Report &report, ReportScope scope, const QDateTime &now);
    void schedulePagingCheck();
    void checkPaging();
    QCoro::Task<void> openSample(Report report);

    QPointer<ReportListViewModel> m_model;
    QPointer<AppState> m_state;
    bool m_fastPolling = false;
    bool m_pagingQueued = false;

    QLabel *m_count;
    ReportSearchBar *m_search;
    ui::CapsuleTabBar *m_tabs;
    ui::SortMenuButton *m_sort;
    ui::ErrorBanner *m_banner;
    QStackedWidget *m_body;
    ui::EmptyStateView *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_column;
    ui::ActivitySpinner *m_spinner;
    QHash<QUuid, ReportRow *> m_rows;
    QVector<QUuid> m_order; // the ids in list order
    // Idle rows of gone ids, hidden, kept for the next new ids: a tab switch
    // then re-fills rows instead of building them.
    QVector<ReportRow *> m_spare;
    QPointer<ReportPreviewSheet> m_preview;
};
