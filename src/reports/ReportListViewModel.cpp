/*
 * Holds the reports fetched from the cloud with their scope, sorting and search, and counts the
 * unread ones. Every list fetch runs through loadWith(), which notes the parameters it sent and
 * drops the answer if they have changed when it arrives. Visible loads drive the loading flag and
 * the error message; silent ones, used by refresh() and pollLoop(), touch only the rows and the
 * total. The model may be destroyed while a coroutine waits, so those that use it afterwards check
 * a QPointer first.
 */
#include "reports/ReportListViewModel.h"

#include "reports/ReportsAPI.h"

#include "samples/SharingAPI.h"

#include "core/Errors.h"
#include "core/Settings.h"

namespace {

const QString sessionExpired = QStringLiteral("Session expired. Please log in again.");

// Digits of text at [at, at + n) as a number, or -1.
int digits(QStringView text, qsizetype at, int n)
{
    // Tested before any character is read, so a caller may pass a position past the end and gets
    // -1.
    if (at + n > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year 306, so doe is
    // 135080 and 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

std::optional<double> reportTimestamp(QStringView t)
{
    // yyyy-MM-ddTHH:mm:ss
    if (t.size() < 20 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' ||
        t[16] != u':')
        return std::nullopt;
    // A field that is not all digits comes back as -1 and fails the range tests below.
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 here, so the index holds. 29 February passes for 2000 and
    // 2024 but not for 1900.
    if (day > monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0))
        return std::nullopt;

    qsizetype i = 19;
    double fraction = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        double scale = 0.1;
        const qsizetype start = i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            fraction += (t[i].unicode() - u'0') * scale;
            scale /= 10;
            ++i;
        }
        // A point must be followed by at least one digit.
        if (i == start)
            return std::nullopt;
    }
    if (i >= t.size())
        return std::nullopt; // no zone: local time is not an instant here
    int offsetSeconds = 0;
    if (t[i] == u'Z') {
        ++i;
    } else if (t[i] == u'+' || t[i] == u'-') {
        const int sign = t[i] == u'-' ? -1 : 1;
        // digits() copes with positions past the end, and the length is tested before t[i + 3] is
        // read.
        const int oh = digits(t, i + 1, 2), om = digits(t, i + 4, 2);
        if (oh < 0 || om < 0 || t.size() < i + 6 || t[i + 3] != u':' || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    // The offset is subtracted to reach UTC: 1970-01-01T02:00:00.5+02:00 gives 7200 − 7200 seconds
    // plus the fraction, 0.5.
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return double(seconds) + fraction;
}

QString wireValue(ReportScope scope)
{
    switch (scope) {
    case ReportScope::owned: return QStringLiteral("owned");
    case ReportScope::shared: return QStringLiteral("shared");
    case ReportScope::all: return QStringLiteral("all");
    }
    // Reached only by a value that is none of the enumerators.
    return QString();
}

QString wireValue(ReportSortColumn column)
{
    return column == ReportSortColumn::sampleName ? QStringLiteral("sample_name")
                                                  : QStringLiteral("created_at");
}

ReportListViewModel::ReportListViewModel(CloudClient &client, QObject *parent)
    : QObject(parent), m_client(client)
{
    // The unread count is computed from this setting on each call, so a change of it has to be
    // announced even though no report changed.
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String(lastVisitedKey))
            emit unreadCountChanged();
    });
}

ReportListViewModel::~ReportListViewModel() = default;

double ReportListViewModel::lastVisitedTs() const
{
    return core::Settings::instance().doubleValue(QLatin1String(lastVisitedKey), 0);
}

int ReportListViewModel::unreadCount() const { return countUnread(m_reports, lastVisitedTs()); }

int countUnread(const QList<Report> &reports, double lastVisitedTs)
{
    int count = 0;
    for (const Report &r : reports) {
        // Reports still being produced do not count, nor do those whose creation time cannot be
        // parsed. One created exactly at the last visit counts as read.
        if (r.status != u"READY" && r.status != u"FAILED")
            continue;
        const std::optional<double> created = reportTimestamp(r.createdAt);
        if (created && *created > lastVisitedTs)
            ++count;
    }
    return count;
}

void ReportListViewModel::setReports(QList<Report> reports)
{
    m_reports = std::move(reports);
    emit reportsChanged();
    // The unread count derives from the rows, so it is announced whenever they are replaced.
    emit unreadCountChanged();
}

void ReportListViewModel::setTotal(qint64 total)
{
    m_total = total;
    emit totalChanged();
}

void ReportListViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ReportListViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void ReportListViewModel::setScope(ReportScope scope)
{
    const ReportScope old = m_scope;
    m_scope = scope;
    emit scopeChanged();
    // The signal goes out even for the same scope, but only a real change costs a reload. m_scope
    // is set first because the load reads it as it starts.
    if (scope != old)
        freshReload();
}

void ReportListViewModel::setSearchQuery(QString query)
{
    // Starts no load by itself; the new text goes out with the next one.
    m_searchQuery = std::move(query);
    emit searchQueryChanged();
}

QCoro::Task<void> ReportListViewModel::load(int offset, bool silent, bool append)
{
    // The load gets a token of its own, so cancelling the poll does not stop it.
    co_await loadWith(offset, silent, append, core::CancelToken());
}

QCoro::Task<void> ReportListViewModel::loadWith(int offset, bool silent, bool append,
                                               core::CancelToken token)
{
    QPointer<ReportListViewModel> self(this);
    // Kept in the coroutine to build the request and to recognise an answer that has been
    // overtaken by a new scope, sorting or search.
    const Parameters sent = parameters();
    // Visible loads are numbered so that the newest can be told from earlier ones still waiting.
    const quint64 loadNumber = silent ? 0 : ++m_lastVisibleLoad;
    if (!silent)
        setIsLoading(true);
    std::optional<QString> failure;
    try {
        // Arguments as named values: GCC 12 mishandles temporaries of a
        // conditional expression inside a co_await.
        std::optional<QString> q;
        if (!sent.searchQuery.isEmpty())
            q = sent.searchQuery;
        std::optional<QString> scope = wireValue(sent.scope);
        ReportsAPI::ListResult page =
            co_await ReportsAPI::list(pageSize, offset, std::nullopt, wireValue(sent.sort.column),
                                      wireValue(sent.sort.direction), scope, q, m_client, token);
        // Nothing of the model may be touched before this check, since it can be gone after the
        // wait.
        if (!self || token.isCancelled())
            co_return;
        if (sent == parameters()) {
            if (append)
                setReports(m_reports + page.reports);
            else
                setReports(std::move(page.reports));
            setTotal(page.total);
            // A silent success leaves an existing message standing, as it may come from another
            // action such as a failed delete.
            if (!silent)
                setErrorMessage(std::nullopt);
        }
    } catch (const CloudClient::Unauthorized &) {
        failure = sessionExpired;
    } catch (const CloudClient::HTTPError &e) {
        failure = QStringLiteral("Server error %1.").arg(e.status);
    } catch (const std::exception &e) {
        // A cancellation is no error to show, so it leaves failure empty.
        failure = core::isCancellation(e) ? std::nullopt
                                          : std::optional<QString>(core::errorDescription(e));
    }
    // Silent loads end here, so a failed poll goes unmentioned and the old rows stay.
    if (!self || silent)
        co_return;
    if (failure && sent == parameters())
        setErrorMessage(failure);
    // If loads 1 and 2 overlap, the end of load 1 leaves the flag set and load 2 clears it,
    // whichever answer comes first.
    if (loadNumber == m_lastVisibleLoad)
        setIsLoading(false);
}

QCoro::Task<void> ReportListViewModel::refresh() { co_await load(0, true, false); }

QCoro::Task<void> ReportListViewModel::freshReload()
{
    setErrorMessage(std::nullopt);
    co_await load(0, false, false);
}

void ReportListViewModel::selectSort(ReportSortColumn column)
{
    // Names start at A and dates with the newest. Choosing the same column again does not reverse
    // the direction, but it does reload.
    m_sort = {column, column == ReportSortColumn::sampleName ? SortDirection::asc
                                                             : SortDirection::desc};
    emit sortChanged();
    freshReload();
}

QCoro::Task<void> ReportListViewModel::loadMoreIfNeeded(Report report)
{
    // The loading flag keeps rows that appear together from each requesting the same page, and the
    // total stops requests once everything is listed.
    if (m_isLoading || m_reports.size() >= m_total)
        co_return;
    const auto it = std::find_if(m_reports.cbegin(), m_reports.cend(), [&](const Report &r) {
        return r.reportId == report.reportId;
    });
    if (it == m_reports.cend())
        co_return;
    // Only the last ten rows trigger a load: with 50 rows, those from index 40 on. The number of
    // rows held is the offset of the next page.
    if (it - m_reports.cbegin() >= m_reports.size() - 10)
        co_await load(int(m_reports.size()), false, true);
}

void ReportListViewModel::startPolling(bool fast)
{
    // The token stands for this one loop; pollLoop() uses it at its end to tell whether it is
    // still the current one.
    const core::CancelToken token = m_pollTask.renew();
    pollLoop(fast, token);
}

void ReportListViewModel::cancelPolling() { m_pollTask.cancel(); }

QCoro::Task<void> ReportListViewModel::pollLoop(bool fast, core::CancelToken token)
{
    QPointer<ReportListViewModel> self(this);
    const auto period = fast ? m_periods.fast : m_periods.slow;
    try {
        // The fast loop waits one period before its first load, while the slow one loads at once.
        if (fast)
            co_await core::sleepFor(period, token);
        while (self && !token.isCancelled()) {
            co_await self->loadWith(0, true, false, token);
            if (!self || token.isCancelled())
                break;
            if (!fast) {
                // The slow loop stops once no report is in production. An empty list counts as
                // settled too, so it then ends after one load.
                const bool settled = std::all_of(
                    self->m_reports.cbegin(), self->m_reports.cend(),
                    [](const Report &r) { return r.status == u"READY" || r.status == u"FAILED"; });
                if (settled)
                    break;
            }
            co_await core::sleepFor(period, token);
        }
    } catch (const core::Cancelled &) {
        // replaced, cancelled at sign-out, or the model is gone
    }
    // A loop that ended by itself leaves no poll running.
    if (self && self->m_pollTask.isCurrent(token))
        self->m_pollTask.cancel();
}

void ReportListViewModel::removeRows(const std::function<bool(const Report &)> &match)
{
    // Filtering a copy lets setReports() install the result and send both signals once.
    QList<Report> kept = m_reports;
    kept.removeIf(match);
    setReports(std::move(kept));
}

QCoro::Task<void> ReportListViewModel::deleteReport(Report report)
{
    // The report is taken by value, so it stays valid across the wait whatever becomes of the
    // caller's row.
    QPointer<ReportListViewModel> self(this);
    std::optional<QString> failure;
    bool gone = false;
    try {
        co_await ReportsAPI::deleteReport(report.reportId, m_client);
    } catch (const CloudClient::HTTPError &e) {
        // With a 409 the report still exists, so its row stays and the user is told to retry. A
        // 404 means that the goal is already reached.
        if (e.status == 409)
            failure = QStringLiteral("Report is still being generated \u2014 try deleting again in a moment.");
        else if (e.status == 404)
            gone = true;
        else
            failure = QStringLiteral("Failed to delete report (server error %1).").arg(e.status);
    } catch (const CloudClient::Unauthorized &) {
        failure = sessionExpired;
    } catch (const std::exception &e) {
        failure = core::errorDescription(e);
    }
    if (!self)
        co_return;
    const auto sameId = [id = report.reportId](const Report &r) { return r.reportId == id; };
    if (gone) {
        removeRows(sameId); // already gone: no reload, no message
        co_return;
    }
    if (failure) {
        setErrorMessage(failure);
        co_return;
    }
    // The row goes at once instead of waiting for the reload, which then brings the rows and total
    // in line with the server.
    removeRows(sameId);
    freshReload();
}

QCoro::Task<void> ReportListViewModel::leaveShare(QUuid sampleId, QUuid userId)
{
    QPointer<ReportListViewModel> self(this);
    // Failure arrives as a returned text here; an empty optional means success.
    const std::optional<QString> failure = co_await SharingAPI::leave(sampleId, userId, m_client);
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(failure);
        co_return;
    }
    // A sample can have several reports, so all rows with its id go.
    removeRows([sampleId](const Report &r) { return r.sampleId == sampleId; });
    freshReload();
}
