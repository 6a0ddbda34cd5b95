/*
 * Loads a paged sample list, opens samples from it and removes shares the user leaves. Each page
 * request is built from the current search, sort and scope; offset 0 replaces the rows, a higher
 * offset appends to them. Opening a sample runs as its own cancellable task, which ends in the
 * sample screen, a row error or a sign-out. Coroutines that touch members after a suspension check
 * a QPointer first, because the object can be destroyed while a request is pending.
 */
#include "samples/SampleListViewModel.h"

#include "samples/CloudRequests.h"
#include "samples/SharingAPI.h"

#include "core/Errors.h"

namespace {

const QString sessionExpired = QStringLiteral("Session expired. Please log in again.");

} // namespace

SampleListViewModel::SampleListViewModel(CloudClient &client, QObject *parent)
    : QObject(parent), m_client(client)
{
}

SampleListViewModel::~SampleListViewModel() = default;

// The value is stored before the signal goes out, so a slot reading the property sees the new one.
// An equal value is signalled too, here and in the other setters.
void SampleListViewModel::setSamples(QList<SampleRow> samples)
{
    m_samples = std::move(samples);
    emit samplesChanged();
}

void SampleListViewModel::setLoadErrorBySampleId(LoadErrors errors)
{
    m_loadErrorBySampleId = std::move(errors);
    emit loadErrorBySampleIdChanged();
}

void SampleListViewModel::setSearchQuery(QString query)
{
    m_searchQuery = std::move(query);
    emit searchQueryChanged();
}

void SampleListViewModel::setScope(SampleScope scope)
{
    const SampleScope old = m_scope;
    m_scope = scope;
    emit scopeChanged();
    if (scope != old)
        refresh();
}

void SampleListViewModel::setTotal(qint64 total)
{
    m_total = total;
    emit totalChanged();
}

void SampleListViewModel::setTotalInDb(qint64 total)
{
    m_totalInDb = total;
    emit totalInDbChanged();
}

void SampleListViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void SampleListViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void SampleListViewModel::setLoadingSampleId(std::optional<QUuid> id)
{
    m_loadingSampleId = id;
    emit loadingSampleIdChanged();
}

QCoro::Task<void> SampleListViewModel::fetchPage(int offset, core::CancelToken token)
{
    QPointer<SampleListViewModel> self(this);
    if (offset == 0)
        ++m_generation;
    // Both numbers are copied before the request suspends, since the members may move on. Say the
    // first load holds generation 1 and request 1, and a sort change starts generation 2 and
    // request 2: the late first reply fails the generation test and is dropped, and isLoading
    // stays on because request 2 is the latest.
    const quint64 generation = m_generation;
    const quint64 request = ++m_lastRequest;
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    core::QueryItems query{{QStringLiteral("limit"), QString::number(pageSize)},
                           {QStringLiteral("offset"), QString::number(offset)},
                           {QStringLiteral("sort"), wireValue(m_sort.column)},
                           {QStringLiteral("order"), wireValue(m_sort.direction)},
                           {QStringLiteral("scope"), wireValue(m_scope)}};
    if (!m_searchQuery.isEmpty())
        query.append({QStringLiteral("q"), m_searchQuery});
    const QUrl url = core::withQueryItems(m_client.urlFor(QStringLiteral("/db/samples")), query);

    std::optional<QString> failure;
    if (!url.isValid()) {
        failure = QStringLiteral("Internal error building request URL.");
    } else {
        core::HttpRequest httpRequest = cloudrequests::make(m_client, "GET", QString());
        httpRequest.url = url;
        try {
            const core::HttpReply reply =
                co_await m_client.send(std::move(httpRequest), nullptr, false, token);
            if (!self)
                co_return;
            cloudrequests::requireSuccess(reply);
            SamplesResponse page = json::decode<SamplesResponse>(reply.body, m_client.decoder);
            if (generation == m_generation) {
                if (offset != 0)
                    setSamples(m_samples + page.samples);
                else
                    setSamples(std::move(page.samples));
                setTotal(page.total);
                setTotalInDb(page.totalInDb.value_or(page.total));
            }
        } catch (const CloudClient::Unauthorized &) {
            failure = sessionExpired;
        } catch (const CloudClient::HTTPError &e) {
            failure = QStringLiteral("Server error %1.").arg(e.status);
        } catch (const std::exception &e) {
            // A cancelled load shows nothing.
            if (!core::isCancellation(e))
                failure = core::errorDescription(e);
        }
        // Needed again after the handlers: a send that throws skips the check after the await, and
        // the object may be gone by then.
        if (!self)
            co_return;
    }
    // A load cancelled meanwhile (its screen went, the session ended) shows
    // nothing, whatever its request ran into.
    if (failure && generation == m_generation && !token.isCancelled())
        setErrorMessage(failure);
    if (request == m_lastRequest)
        setIsLoading(false);
}

QCoro::Task<void> SampleListViewModel::refresh(core::CancelToken token)
{
    setSamples({});
    setTotal(0);
    setLoadErrorBySampleId({});
    co_await fetchPage(0, token);
}

QCoro::Task<void> SampleListViewModel::reload(core::CancelToken token)
{
    setLoadErrorBySampleId({});
    co_await fetchPage(0, token);
}

void SampleListViewModel::setSort(SortColumn column)
{
    m_sort = {column, column == SortColumn::reportDate ? SortDirection::desc : SortDirection::asc};
    emit sortChanged();
    // Not awaited: a QCoro task starts at once and keeps running when its handle is dropped.
    // m_sort must already be set, because fetchPage reads it before its first suspension.
    refresh();
}

QCoro::Task<void> SampleListViewModel::loadMoreIfNeeded(SampleRow row)
{
    if (m_isLoading)
        co_return;
    if (m_samples.size() >= m_total)
        co_return;
    const auto it = std::find_if(m_samples.cbegin(), m_samples.cend(), [&](const SampleRow &r) {
        return r.sampleId == row.sampleId;
    });
    if (it == m_samples.cend())
        co_return;
    // With 50 rows held and a total of 120, index 39 is below 40 and returns, while index 40
    // fetches from offset 50. With ten rows or fewer the limit is zero or negative, so any listed
    // row qualifies.
    if (it - m_samples.cbegin() < m_samples.size() - 10)
        co_return;
    co_await fetchPage(int(m_samples.size()));
}

void SampleListViewModel::openSample(const SampleRow &row, SampleListHost &host)
{
    if (m_loadingSampleId == row.sampleId)
        return;
    const core::CancelToken token = m_loadTask.renew();
    if (m_loadErrorBySampleId.contains(row.sampleId)) {
        m_loadErrorBySampleId.remove(row.sampleId);
        emit loadErrorBySampleIdChanged();
    }
    // Set before runOpen, which runs at once up to its first suspension and may already clear the
    // id. The row is passed by value because the open can outlast the caller's reference; host is
    // a plain pointer and must outlive the open.
    setLoadingSampleId(row.sampleId);
    runOpen(row, &host, token);
}

QCoro::Task<void> SampleListViewModel::runOpen(SampleRow row, SampleListHost *host,
                                               core::CancelToken token)
{
    QPointer<SampleListViewModel> self(this);
    std::optional<QString> rowError;
    bool signOut = false;
    try {
        co_await host->openCloudSample(row.sampleId, token);
        if (self && !token.isCancelled())
            host->showSampleScreen();
    } catch (const CloudClient::Unauthorized &) {
        // Only noted here, because C++ does not allow co_await inside a catch handler. The
        // sign-out follows below, unless the open was cancelled.
        signOut = true;
    } catch (const CloudClient::HTTPError &e) {
        rowError = e.status == 404 ? QStringLiteral("Sample not available")
                                   : core::errorDescription(e);
    } catch (const std::exception &e) {
        rowError = core::errorDescription(e);
        if (core::isCancellation(e))
            rowError.reset();
    }
    if (!self)
        co_return;
    // A cancelled open (another row was clicked) reports nothing.
    if (token.isCancelled()) {
        signOut = false;
        rowError.reset();
    }
    if (signOut) {
        co_await host->signOut();
        // The host replaces this view model at sign-out, so it may no longer exist when the await
        // returns.
        if (!self)
            co_return;
    }
    if (rowError) {
        m_loadErrorBySampleId.insert(row.sampleId, *rowError);
        emit loadErrorBySampleIdChanged();
    }
    if (m_loadingSampleId == row.sampleId)
        setLoadingSampleId(std::nullopt);
    // Only this open's own slot is cleared: a newer open keeps its task.
    if (m_loadTask.isCurrent(token))
        m_loadTask.cancel();
}

QCoro::Task<void> SampleListViewModel::leaveShare(QUuid sampleId, QUuid userId)
{
    QPointer<SampleListViewModel> self(this);
    const std::optional<QString> failure = co_await SharingAPI::leave(sampleId, userId, m_client);
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(failure);
        co_return;
    }
    // leave reports failures as text, so reaching this point means the share was revoked. The
    // filtered copy goes through setSamples so that samplesChanged is sent; the reload then brings
    // the totals up to date.
    QList<SampleRow> kept = m_samples;
    kept.removeIf([&](const SampleRow &r) { return r.sampleId == sampleId; });
    setSamples(std::move(kept));
    reload();
}
