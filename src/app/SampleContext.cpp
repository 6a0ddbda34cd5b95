// The open cloud sample: opening and installing its record, closing it,
// renaming and deleting samples, the warm-up of its contact-map file and the
// per-sample assistant stores.

#include "app/AppState.h"
#include "app/Jumps.h"

#include "cloud/CloudClient.h"
#include "core/DecodeAnswer.h"
#include "core/Errors.h"
#include "core/StallMonitor.h"
#include "dataservice/TileClient.h"
#include "samples/CloudRequests.h"
#include "samples/SamplesAPI.h"
#include "samples/SvCallRow.h"

#include <algorithm>

namespace {

// The row as the list shows it after an edit of name and tumour type.
SampleRow editedRow(SampleRow row, const std::optional<QString> &name,
                    const std::optional<ExplicitOptional<QString>> &tumorType)
{
    if (name)
        row.sampleName = *name;
    // The outer optional says whether the tumour type is edited at all; whatever its value holds,
    // even nothing, is then written.
    if (tumorType)
        row.tumorType = tumorType->value;
    return row;
}

// updateSample asks this before a rollback: a row whose name or tumour type has moved on since the
// optimistic edit is no longer equal and keeps its newer values.
bool sameRowValues(const SampleRow &a, const SampleRow &b)
{
    return a.sampleId == b.sampleId && a.sampleName == b.sampleName && a.tumorType == b.tumorType;
}

// The SV calls of a record's SV rows, by row index.
std::vector<SvCall> svCallsOf(const SampleInfo &info)
{
    std::vector<SvCall> calls;
    if (!info.results.svs)
        return calls;
    const QList<TableRow> &rows = info.results.svs->data;
    calls.reserve(size_t(rows.size()));
    // A row that gives no call is skipped without renumbering: if row 1 of three fails, the two
    // calls are made with indices 0 and 2.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (std::optional<SvCall> call = svCallFromRow(rows[i], qint64(i)))
            calls.push_back(std::move(*call));
    return calls;
}

struct DecodedSample {
    SampleInfo info;
    std::vector<SvCall> calls;
};

// Thousands of SV rows take milliseconds to read as calls: a large record's
// are read on the worker that decodes it.
DecodedSample decodeSample(const QByteArray &bytes)
{
    DecodedSample out{SampleInfo::decode(bytes), {}};
    out.calls = svCallsOf(out.info);
    return out;
}

} // namespace

// Leaves failures to its caller as exceptions: openSampleTask turns them into a sign-out, a
// message or silence. The open sample's state is not touched until the new record is fully
// decoded, so a failed open leaves that sample in place.
QCoro::Task<void> AppState::openCloudSample(QUuid sampleId, core::CancelToken token)
{
    QPointer<AppState> self(this);
    const QString path = QStringLiteral("/db/sample/") + sampleId.toString(QUuid::WithoutBraces).toLower();
    // A 40,000-SNV record is 18 MB: unpacked and read on the session's
    // thread, decoded in one pass on a worker.
    const core::HttpReply reply = co_await m_client->send(cloudrequests::make(*m_client, "GET", path),
                                                          &m_client->largeAnswerSession(), false, token);
    cloudrequests::requireSuccess(reply);
    DecodedSample decoded = co_await json::decodeAnswerWith(reply.body, &decodeSample, token);
    // Superseded or torn down while the record was on its way: change nothing.
    if (!self || token.isCancelled())
        throw core::Cancelled();
    applyCloudSample(std::move(decoded.info), std::move(decoded.calls), sampleId);
}

void AppState::applyCloudSample(SampleInfo info, QUuid sampleId)
{
    // The calls have to be read before info is moved from.
    std::vector<SvCall> calls = svCallsOf(info);
    applyCloudSample(std::move(info), std::move(calls), sampleId);
}

// Also runs when the open sample is installed again: the map view and its load are then kept,
// while the record, SV calls, edits and annotations are still replaced or reset.
void AppState::applyCloudSample(SampleInfo info, std::vector<SvCall> calls, QUuid sampleId)
{
    core::StallLabel label("AppState.applyCloudSample");
    const std::optional<QUuid> previousId = m_currentCloudSampleId;
    // Raised on each install, so that loadCurrentSampleMcool and updateSample, resuming from a
    // wait, notice that the record they began with was replaced, even by the same id.
    ++m_sampleEpoch;
    // Another sample's map must not stay on screen (or arrive late) while this
    // one loads.
    if (previousId && *previousId != sampleId) {
        endLoadInFlight();
        setVm(nullptr);
    }

    // Taken now because info is moved from below, while the warm-up starts only at the end.
    const std::optional<QString> prewarmPath = jumps::mcoolPath(info);
    setLoadError(std::nullopt);
    setHasBamTrack(false);
    setSampleInfo(std::move(info));
    setSampleInfoSrc(std::nullopt);
    setCurrentCloudSampleId(sampleId);
    setIsDashboardMode(true);
    if (m_ideogramVM)
        m_ideogramVM->cancel();
    setIdeogramVM(new IdeogramViewModel(this));
    // Has to follow the setters above: it runs at once up to its first wait, reads the record, id
    // and ideogram model they installed, and may set the no-mcool message, which a later reset of
    // the load error would wipe.
    loadCurrentSampleMcool();
    setSvCalls(std::move(calls));
    setExtraKeys({});
    setDefaultSortKey(std::nullopt);
    setBedpeSrc(std::nullopt);
    setEdits({});
    loadEdits(sampleId);
    // The reset goes before the load: it cancels annotation polling and empties the annotations,
    // so the other order could undo what loadAnnotations had begun.
    resetAnnotationState();
    loadAnnotations(sampleId);
    if (prewarmPath)
        prewarmSourceTask(*prewarmPath, sessionToken());
}

QCoro::Task<void> AppState::loadCurrentSampleMcool()
{
    const std::optional<QString> path = m_sampleInfo ? jumps::mcoolPath(*m_sampleInfo) : std::nullopt;
    if (!path) {
        setLoadError(jumps::noMcoolMessage);
        co_return;
    }
    QPointer<AppState> self(this);
    // Epoch, id and ideogram model together identify this install; all three are compared again
    // after the wait.
    const quint64 epoch = m_sampleEpoch;
    const std::optional<QUuid> sampleId = m_currentCloudSampleId;
    const QPointer<IdeogramViewModel> ideogram = m_ideogramVM;
    const QString src = *path;
    const std::optional<QString> resolved = co_await resolveSource(src);
    // No result means that the file panel gave no usable file, in which case resolveLocalAccess
    // has set the message, or that the session ended meanwhile.
    if (!self || !resolved)
        co_return;
    // Another sample was installed (or this one closed) while the user was
    // asked for access.
    if (epoch != m_sampleEpoch || sampleId != m_currentCloudSampleId || !ideogram || ideogram != m_ideogramVM)
        co_return;
    // For a local file this may differ from the record's path, when the user located the file
    // elsewhere.
    setMcoolSrc(*resolved);
    ideogram->load(*resolved);
}

QCoro::Task<void> AppState::prewarmSourceTask(QString path, core::CancelToken token)
{
    // Only to have the data service open the file ahead of the first jump.
    try {
        co_await TileClient::fetchInfo(path, false, token);
    } catch (const std::exception &) {
    }
}

void AppState::openSample(QUuid sampleId)
{
    setSampleChatPanelOpen(false);
    // A newer open supersedes one still on its way.
    if (m_openSampleToken)
        m_openSampleToken->cancel();
    const core::CancelToken token = sessionToken();
    // Kept so that the next openSample can cancel this one. The task is not awaited; it reports
    // through the navigation or the load error.
    m_openSampleToken = token;
    openSampleTask(sampleId, token);
}

QCoro::Task<void> AppState::openSampleTask(QUuid sampleId, core::CancelToken token)
{
    QPointer<AppState> self(this);
    // A catch handler cannot contain co_await, so the handlers only set flags and signOut is
    // awaited after them.
    bool unauthorized = false;
    bool failed = false;
    try {
        co_await openCloudSample(sampleId, token);
    } catch (const CloudClient::Unauthorized &) {
        unauthorized = true;
    } catch (const std::exception &e) {
        failed = !core::isCancellation(e);
    }
    // A superseded open may neither report an error nor navigate, since the newer one decides what
    // is shown.
    if (!self || token.isCancelled())
        co_return;
    if (unauthorized)
        co_await signOut();
    else if (failed)
        setLoadError(QStringLiteral("Sample not available"));
    else
        setNavigation(AppNavigation::sample);
}

// Runs without waiting for anything. deleteSample calls it before its request is answered, and a
// failed delete brings back the list row but does not reopen the sample.
void AppState::closeCurrentSample()
{
    // Makes a loadCurrentSampleMcool that is still waiting for the user drop its result, and keeps
    // a failing updateSample from putting the old record back.
    ++m_sampleEpoch;
    if (m_ideogramVM)
        m_ideogramVM->cancel();
    setIdeogramVM(new IdeogramViewModel(this));
    setSampleInfo(std::nullopt);
    setSampleInfoSrc(std::nullopt);
    setCurrentCloudSampleId(std::nullopt);
    setIsDashboardMode(false);
    setActiveSampleVariantType(std::nullopt);
    // The closed sample's map load in flight ends with it.
    endLoadInFlight();
    setVm(nullptr);
    setLoadError(std::nullopt);
    setMcoolSrc(std::nullopt);
    setSvCalls({});
    setExtraKeys({});
    setDefaultSortKey(std::nullopt);
    setBedpeSrc(std::nullopt);
    setHasBamTrack(false);
    setEdits({});
    setSavingKeys({});
    resetAnnotationState();
    setNavigation(AppNavigation::database);
}

// Shows the edit at once in the open record and in the list, then sends it. After a failure the
// two are rolled back independently, each only if it still holds the optimistic values.
QCoro::Task<void> AppState::updateSample(QUuid sampleId, std::optional<QString> name,
                                         std::optional<ExplicitOptional<QString>> tumorType)
{
    QPointer<AppState> self(this);
    const std::optional<SampleInfo> recordSnapshot = m_sampleInfo;
    const QPointer<SampleListViewModel> list = m_sampleListVM;
    const QList<SampleRow> rowsSnapshot = list ? list->samples() : QList<SampleRow>();
    const quint64 epoch = m_sampleEpoch;

    std::optional<SampleInfo> optimisticRecord;
    if (m_currentCloudSampleId == sampleId && m_sampleInfo) {
        optimisticRecord = m_sampleInfo->withTumorType(name, tumorType);
        setSampleInfo(optimisticRecord);
    }
    std::optional<SampleRow> optimisticRow;
    qsizetype rowIndex = -1;
    if (list) {
        // The index found here is valid for rowsSnapshot alone, from which the rollback takes the
        // old row.
        for (qsizetype i = 0; i < rowsSnapshot.size(); ++i)
            if (rowsSnapshot[i].sampleId == sampleId) {
                rowIndex = i;
                break;
            }
        if (rowIndex >= 0) {
            optimisticRow = editedRow(rowsSnapshot[rowIndex], name, tumorType);
            QList<SampleRow> rows = rowsSnapshot;
            rows[rowIndex] = *optimisticRow;
            list->setSamples(std::move(rows));
        }
    }

    bool unauthorized = false;
    try {
        const core::CancelToken token = sessionToken();
        co_await SamplesAPI::update(sampleId, name, tumorType, *m_client, token);
        // On success the optimistic values simply stay; nothing is fetched again.
        co_return;
    } catch (const CloudClient::Unauthorized &) {
        unauthorized = true;
    } catch (const std::exception &e) {
        // Cancellation does not count as a failed update: no rollback and no message.
        if (core::isCancellation(e))
            co_return;
    }
    if (!self)
        co_return;

    // Put back only what this call changed and nobody has changed since.
    if (optimisticRecord && epoch == m_sampleEpoch && m_currentCloudSampleId == sampleId &&
        m_sampleInfo == optimisticRecord)
        setSampleInfo(recordSnapshot);
    // A list model that was replaced during the wait, as signOut does, is left alone.
    if (optimisticRow && list && list == m_sampleListVM) {
        QList<SampleRow> rows = list->samples();
        // The row is searched by id again, because the list may have been reloaded or reordered
        // during the wait.
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const SampleRow &r) { return r.sampleId == sampleId; });
        if (it != rows.end() && sameRowValues(*it, *optimisticRow)) {
            *it = rowsSnapshot[rowIndex];
            list->setSamples(std::move(rows));
        }
    }
    if (unauthorized)
        co_await signOut();
    else
        setLoadError(QStringLiteral("Failed to update sample."));
}

// Removes the row and closes the sample before the service has answered, then reloads the first
// page on success or restores the rows on failure.
QCoro::Task<void> AppState::deleteSample(QUuid sampleId)
{
    QPointer<AppState> self(this);
    const QPointer<SampleListViewModel> list = m_sampleListVM;
    const QList<SampleRow> rowsSnapshot = list ? list->samples() : QList<SampleRow>();

    QList<SampleRow> remaining;
    for (const SampleRow &row : rowsSnapshot)
        if (row.sampleId != sampleId)
            remaining.append(row);
    // Equal sizes mean that the sample was not among the loaded rows, so the list is not set
    // again.
    if (list && remaining.size() != rowsSnapshot.size())
        list->setSamples(remaining);
    if (m_currentCloudSampleId == sampleId)
        closeCurrentSample();

    bool unauthorized = false;
    bool failed = false;
    try {
        const core::CancelToken token = sessionToken();
        co_await SamplesAPI::deleteSample(sampleId, *m_client, token);
    } catch (const CloudClient::HTTPError &e) {
        failed = e.status != 404; // already gone: done as far as the user is concerned
    } catch (const CloudClient::Unauthorized &) {
        unauthorized = true;
    } catch (const std::exception &e) {
        if (core::isCancellation(e))
            co_return;
        failed = true;
    }
    if (!self)
        co_return;

    if (!unauthorized && !failed) {
        // The list model in use now, which may have replaced the one captured before the wait.
        const QPointer<SampleListViewModel> current = m_sampleListVM;
        reloadSampleListTask(current, sessionToken());
        co_return;
    }
    // The rows come back only while the list is as this call left it.
    if (list && list == m_sampleListVM && list->samples() == remaining)
        list->setSamples(rowsSnapshot);
    if (unauthorized)
        co_await signOut();
    else
        setLoadError(QStringLiteral("Failed to delete sample."));
}

// Pointer and token are taken by value: deleteSample does not await this task and returns right
// after starting it, so references to its locals would dangle.
QCoro::Task<void> AppState::reloadSampleListTask(QPointer<SampleListViewModel> list, core::CancelToken token)
{
    if (!list)
        co_return;
    list->setLoadErrorBySampleId({});
    co_await list->fetchPage(0, token);
}

// Creates a sample's store on first request and returns the same one afterwards. The result is
// null when there is no store yet and no user profile to create one for, so callers must test it.
ChatStore *AppState::chatStore(QUuid sampleId)
{
    if (ChatStore *store = m_sampleChatStores.value(sampleId))
        return store;
    if (!m_userProfile)
        return nullptr;
    auto *store = new ChatStore(m_userProfile->userID, sampleId, chatEnvironment, this);
    // A copy is extended and put back through the setter, instead of changing the member in place.
    SampleChatStores stores = m_sampleChatStores;
    stores.insert(sampleId, store);
    setSampleChatStores(std::move(stores));
    return store;
}
