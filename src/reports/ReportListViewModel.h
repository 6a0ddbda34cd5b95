#pragma once
// The reports screen's list and the sidebar's unread badge: one page-wise
// growing list of reports for the current scope, search text and sort; paging,
// the status polls, deleting, leaving a share, and the count of reports
// finished since the user last looked. One per signed-in session: the
// application state creates it and replaces it at sign-out.
//
// Each load remembers the scope, sort and search text it sent; an answer whose
// parameters no longer hold is dropped whole, so a poll turn or a page sent
// before a change never puts the old rows back.

#include "reports/Report.h"

#include "samples/SampleRow.h"

#include "cloud/CloudClient.h"
#include "core/Async.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <optional>

enum class ReportScope { owned, shared, all };
enum class ReportSortColumn { createdAt, sampleName };

QString wireValue(ReportScope scope);
QString wireValue(ReportSortColumn column);

struct ReportSortState {
    ReportSortColumn column = ReportSortColumn::createdAt;
    SortDirection direction = SortDirection::desc;
    bool operator==(const ReportSortState &) const = default;
};

class ReportListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Report> reports READ reports NOTIFY reportsChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(ReportScope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(ReportSortState sort READ sort NOTIFY sortChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)

public:
    static constexpr int pageSize = 50;
    // The setting the reports screen writes when it comes on screen.
    static constexpr char lastVisitedKey[] = "reports_last_visited_ts";

    struct PollPeriods {
        std::chrono::milliseconds fast{5000};
        std::chrono::milliseconds slow{30000};
    };

    explicit ReportListViewModel(CloudClient &client = CloudClient::shared(),
                                 QObject *parent = nullptr);
    ~ReportListViewModel() override; // cancels the poll

    const QList<Report> &reports() const { return m_reports; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    ReportScope scope() const { return m_scope; }
    const QString &searchQuery() const { return m_searchQuery; }
    ReportSortState sort() const { return m_sort; }

    // Seconds since 1970 of the last visit, read from the settings at each use
    // (0 when never set). The model never writes it.
    double lastVisitedTs() const;
    // READY or FAILED rows created strictly after lastVisitedTs; computed at
    // each call.
    int unreadCount() const;

    // The screen may clear the error line.
    void setErrorMessage(std::optional<QString> message);
    // A different scope starts a fresh reload; the same one does nothing.
    void setScope(ReportScope scope);
    // Loads nothing by itself (the search bar calls refresh()).
    void setSearchQuery(QString query);

    // One page: offset, silent (no loading flag, no error line, a failure
    // changes nothing), appended or replacing.
    QCoro::Task<void> load(int offset, bool silent, bool append);
    // The first page, silent, replacing.
    QCoro::Task<void> refresh();
    // Sets the column's sort (created_at desc, sample_name asc) and starts a
    // fresh reload, the current column again included.
    void selectSort(ReportSortColumn column);
    // The next page when report is one of the last 10 rows.
    QCoro::Task<void> loadMoreIfNeeded(Report report);
    // Replaces the poll loop. Fast: every fast period, the first after one
    // period. Slow: at once, then every slow period while the first page holds
    // a report that is neither READY nor FAILED.
    void startPolling(bool fast);
    // Ends the poll loop (sign-out).
    void cancelPolling();
    // True while a poll loop runs (a settled slow loop has ended).
    bool isPolling() const { return m_pollTask.isActive(); }
    void setPollPeriods(PollPeriods periods) { m_periods = periods; }
    PollPeriods pollPeriods() const { return m_periods; }

    QCoro::Task<void> deleteReport(Report report);
    // Revokes the user's own access; every row of the sample goes, then a
    // fresh reload.
    QCoro::Task<void> leaveShare(QUuid sampleId, QUuid userId);

signals:
    void reportsChanged();
    void totalChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void scopeChanged();
    void searchQueryChanged();
    void sortChanged();
    void unreadCountChanged();

private:
    struct Parameters {
        ReportScope scope;
        ReportSortState sort;
        QString searchQuery;
        bool operator==(const Parameters &) const = default;
    };
    Parameters parameters() const { return {m_scope, m_sort, m_searchQuery}; }
    QCoro::Task<void> loadWith(int offset, bool silent, bool append, core::CancelToken token);
    QCoro::Task<void> freshReload();
    QCoro::Task<void> pollLoop(bool fast, core::CancelToken token);
    void setReports(QList<Report> reports);
    void setTotal(qint64 total);
    void setIsLoading(bool loading);
    void removeRows(const std::function<bool(const Report &)> &match);

    CloudClient &m_client;
    QList<Report> m_reports;
    qint64 m_total = 0;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    ReportScope m_scope = ReportScope::owned;
    QString m_searchQuery;
    ReportSortState m_sort;
    PollPeriods m_periods;
    core::TaskSlot m_pollTask;
    quint64 m_lastVisibleLoad = 0; // the most recent non-silent load started
};

// The instant of a report time in seconds since 1970, when the text is an
// internet date-time: date, "T", time with seconds, an optional fraction of
// one or more digits, then "Z" or ±hh:mm. A date alone or no zone is none.
std::optional<double> reportTimestamp(QStringView text);

// READY or FAILED reports created strictly after lastVisitedTs.
int countUnread(const QList<Report> &reports, double lastVisitedTs);
