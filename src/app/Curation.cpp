// The open sample's curation edits and SV annotations: their loads, the
// annotation job with its poll loop, the user's pick among the catalogue
// matches and the retraction of a community annotation. Every answer is
// written only while the sample it was asked for is still the open one.

#include "app/AppState.h"

#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "curation/AnnotationAPI.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/VariantEditsAPI.h"

#include <algorithm>
#include <chrono>

// Fetches the sample's edits and replaces the whole map in one call of setEdits, so no half-filled
// map is ever set. A failure is logged and leaves the present edits as they are.
QCoro::Task<void> AppState::loadEdits(QUuid sampleId)
{
    // The object may be destroyed while the request is in flight. The pointer then reads null, so
    // it is tested before a member is touched after the co_await.
    QPointer<AppState> self(this);
    // Read before the coroutine suspends, so that the check after the answer compares against the
    // sample state at the time of the call.
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    try {
        std::vector<VariantEdit> list = co_await VariantEditsAPI::list(sampleId, *m_client, token);
        if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId))
            co_return;
        VariantEdits edits;
        for (VariantEdit &edit : list) {
            // The key is copied out first because the edit that holds it is moved from in the next
            // statement.
            const QString key = edit.variantKey;
            edits.insert(key, std::move(edit)); // a later key wins
        }
        setEdits(std::move(edits));
    } catch (const std::exception &e) {
        if (!self || token.isCancelled() || core::isCancellation(e))
            co_return;
        core::log(core::tag::curation, QStringLiteral("loadEdits failed: ") + core::errorDescription(e));
    }
}

// Works like loadEdits for the annotation map. It is also awaited by the poll loop once a job is
// done and by a retraction made while a job is being polled.
QCoro::Task<void> AppState::loadAnnotations(QUuid sampleId)
{
    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    try {
        std::vector<SVAnnotation> list = co_await AnnotationAPI::annotations(sampleId, *m_client, token);
        if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId))
            co_return;
        SVAnnotations annotations;
        for (SVAnnotation &annotation : list) {
            const QString key = annotation.variantKey;
            annotations.insert(key, std::move(annotation));
        }
        setAnnotations(std::move(annotations));
    } catch (const std::exception &e) {
        // A cancelled load ends in silence; other failures reach the log.
        if (!self || token.isCancelled() || core::isCancellation(e))
            co_return;
        core::log(core::tag::annotation, QStringLiteral("loadAnnotations failed: ") + core::errorDescription(e));
    }
}

// --- Annotation jobs ---

namespace {

// The pause between one answer and the next request, not a fixed rate: with an answer that takes
// 300 ms, requests start about 2.3 s apart.
constexpr std::chrono::milliseconds pollInterval{2000};

// Whether error is an E that passes test.
template <class E, class F> bool errorIs(const std::exception_ptr &error, F &&test)
{
    // Rethrowing a null exception_ptr is undefined, so "no error" answers false here. Callers can
    // therefore ask about an error without first testing that there is one.
    if (!error)
        return false;
    try {
        // Rethrowing is how the type behind an exception_ptr is found: the first handler matches E
        // and its subclasses, the second takes the rest.
        std::rethrow_exception(error);
    } catch (const E &e) {
        return test(e);
    } catch (...) {
        return false;
    }
}

bool isHttpStatus(const std::exception_ptr &error, qint64 status)
{
    return errorIs<CloudClient::HTTPError>(error, [&](const CloudClient::HTTPError &e) { return e.status == status; });
}

bool isUnauthorized(const std::exception_ptr &error)
{
    return errorIs<CloudClient::Unauthorized>(error, [](const CloudClient::Unauthorized &) { return true; });
}

// Applies the core test to a stored exception. One that does not derive from std::exception counts
// as an ordinary failure.
bool isCancellation(const std::exception_ptr &error)
{
    return errorIs<std::exception>(error, [](const std::exception &e) { return core::isCancellation(e); });
}

} // namespace

// Does nothing while a job is being polled. Otherwise the old error message goes first, so that it
// does not stand beside the new attempt.
void AppState::requestAnnotation(QUuid sampleId, bool force)
{
    if (m_isPollingAnnotation)
        return;
    setAnnotationError(std::nullopt);
    // The task is not awaited: a QCoro task starts at once and runs on after the returned object
    // is dropped. Its failures are therefore handled inside startAnnotation.
    startAnnotation(sampleId, force);
}

QCoro::Task<void> AppState::startAnnotation(QUuid sampleId, bool force)
{
    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    std::optional<AnnotationJobHandle> handle;
    std::exception_ptr error;
    try {
        handle = co_await AnnotationAPI::startJob(sampleId, force, *m_client, token);
    } catch (...) {
        error = std::current_exception();
    }
    // A job started for a sample that is no longer open is not shown.
    if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId) || isCancellation(error))
        co_return;
    // The two messages differ because an expired session needs a new sign-in, while other failures
    // may pass on a second try.
    if (error) {
        setAnnotationError(isUnauthorized(error) ? QStringLiteral("Session expired. Retry")
                                                 : QStringLiteral("Failed to start annotation. Retry"));
        co_return;
    }
    // The job has to be stored before polling begins. The loop compares its job id with
    // m_annotationJobStatus and would leave at the first answer if no status were there.
    AnnotationJobStatus status;
    status.jobId = handle->jobId;
    status.sampleId = handle->sampleId;
    status.status = handle->status;
    status.force = force;
    setAnnotationJobStatus(status);
    co_await pollAnnotationJob(sampleId, *handle);
}

QCoro::Task<void> AppState::pollAnnotationJob(QUuid sampleId, AnnotationJobHandle handle)
{
    // This token identifies the loop. runAnnotationPoll passes it to isCurrent at its end, so that
    // a replaced loop does not clear the flag set on the next line.
    const core::CancelToken loop = annotationPollTask.renew();
    setIsPollingAnnotation(true);
    co_await runAnnotationPoll(handle.jobId, sampleId, loop);
}

// Asks for the job's status until it is done, failed or lost (404), until the wait is cancelled,
// or until another job or sample takes its place. Other errors are logged and the next round tries
// again, with no limit on the number of rounds.
QCoro::Task<void> AppState::runAnnotationPoll(QUuid jobId, QUuid sampleId, core::CancelToken loop)
{
    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    // Ends with the loop's slot and with the session.
    const core::CancelToken token = sessionToken();
    // Passes a cancel of the loop on to the token that the request and the sleep use, so both wake
    // up at once.
    const core::CancelRegistration link(loop, [token] { token.cancel(); });
    // Reads members, so it may be called only after self has been tested in the same round.
    auto isCurrentJob = [&] { return m_annotationJobStatus && m_annotationJobStatus->jobId == jobId; };

    while (!token.isCancelled()) {
        std::optional<AnnotationJobStatus> answer;
        std::exception_ptr error;
        try {
            answer = co_await AnnotationAPI::jobStatus(jobId, *m_client, token);
        } catch (...) {
            error = std::current_exception();
        }
        // Leaves by break, not co_return, so that the block after the loop can still reset the
        // polling flag.
        if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId))
            break;
        if (answer) {
            // If another job's status is stored by now, this answer would overwrite it.
            if (!isCurrentJob())
                break;
            setAnnotationJobStatus(*answer);
            if (answer->status == u"done") {
                // Awaited while the polling flag is still set, so requestAnnotation starts no new
                // job until the finished one's results have been fetched.
                co_await loadAnnotations(sampleId);
                break;
            }
            if (answer->status == u"failed")
                break;
        } else if (isHttpStatus(error, 404)) {
            // A 404 means the server no longer knows the job, so asking again cannot help. The
            // message appears only if this job is still the one stored.
            if (isCurrentJob())
                setAnnotationError(QStringLiteral("Annotation job was lost (sidecar restarted). Please retry."));
            break;
        } else if (isCancellation(error)) {
            break;
        } else {
            // One failed request does not end the job: the loop sleeps and asks again.
            core::log(core::tag::annotation,
                      QStringLiteral("poll tick failed: ") + core::errorDescription(error));
        }
        // The sleep throws when the token is cancelled. Catching it here keeps the exit on the
        // path that resets the flag.
        try {
            co_await core::sleepFor(pollInterval, token);
        } catch (const core::Cancelled &) {
            break;
        }
    }
    // A loop replaced by a newer one leaves the flag to that one.
    if (self && annotationPollTask.isCurrent(loop)) {
        // self is tested again before this point because the load and the sleep are further
        // suspensions in which the object may go.
        annotationPollTask.cancel();
        setIsPollingAnnotation(false);
    }
}

// --- The user's pick and community annotations ---

QCoro::Task<bool> AppState::setAnnotationOverride(QUuid sampleId, QString variantKey, std::optional<QUuid> knownSvId)
{
    // Shows the pick at once and takes it back if the server refuses. The result is true only when
    // the request succeeded; an unknown variant gives false before anything changes.
    const auto it = m_annotations.constFind(variantKey);
    if (it == m_annotations.constEnd())
        co_return false;
    // A copy, since the iterator points into a map that setAnnotations replaces below. It is also
    // the value that a failed request puts back.
    const SVAnnotation previous = *it;
    std::optional<ChosenKnownSV> chosen;
    if (knownSvId) {
        // Only a match listed for this variant can be picked; another id is refused without a
        // request. With no id the pick is cleared and the source becomes "none".
        const auto candidate = std::find_if(previous.candidates.begin(), previous.candidates.end(),
                                            [&](const KnownSVCandidate &c) { return c.knownSvId == *knownSvId; });
        if (candidate == previous.candidates.end())
            co_return false;
        ChosenKnownSV pick;
        pick.knownSvId = candidate->knownSvId;
        pick.description = candidate->description;
        pick.gene1 = candidate->gene1;
        pick.gene2 = candidate->gene2;
        pick.tumorType = candidate->tumorType;
        pick.source = candidate->source;
        // Precision and strand source belong to the match as the server scored it.
        if (previous.chosen && previous.chosen->knownSvId == pick.knownSvId) {
            // Picking the present match again keeps both values. Going from match A to match B
            // leaves them at their defaults, since A's values say nothing about B.
            pick.precision = previous.chosen->precision;
            pick.strandSource = previous.chosen->strandSource;
        }
        chosen = std::move(pick);
    }
    SVAnnotation optimistic = previous;
    optimistic.chosen = chosen;
    optimistic.annotationSource = knownSvId ? QStringLiteral("user") : QStringLiteral("none");
    SVAnnotations annotations = m_annotations;
    annotations.insert(variantKey, optimistic);
    setAnnotations(std::move(annotations));

    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    std::exception_ptr error;
    try {
        co_await AnnotationAPI::setChosen(sampleId, variantKey, knownSvId, *m_client, token);
    } catch (...) {
        error = std::current_exception();
    }
    // Success touches no member, so it returns before self is tested, and it returns true even if
    // another sample has been opened meanwhile.
    if (!error)
        co_return true;
    if (!self || token.isCancelled() || isCancellation(error))
        co_return false;
    core::log(core::tag::annotation, QStringLiteral("setAnnotationOverride failed for ") + variantKey +
                                         QStringLiteral(": ") + core::errorDescription(error));
    if (!isSampleCurrent(epoch, sampleId))
        co_return false;
    // Only the pick's own change goes back: a reload or a later pick stays.
    if (m_annotations.value(variantKey) == optimistic) {
        // Suppose A is picked, then B while A's request is running, and A fails: the entry now
        // holds B and differs from A's optimistic value, so B stays.
        SVAnnotations restored = m_annotations;
        restored.insert(variantKey, previous);
        setAnnotations(std::move(restored));
    }
    setAnnotationError(QStringLiteral("Failed to save annotation pick. Retry"));
    co_return false;
}

// Takes the candidate out of the lists at once, then asks the server. Success leads to fresh
// annotations, failure puts the candidate back. The request is sent even if no entry listed it.
QCoro::Task<void> AppState::retractCommunityAnnotation(QUuid sampleId, QUuid communityId)
{
    // Every entry that listed it, before and after the removal.
    QHash<QString, std::pair<SVAnnotation, SVAnnotation>> changed;
    SVAnnotations annotations = m_annotations;
    for (auto it = annotations.begin(); it != annotations.end(); ++it) {
        SVAnnotation after = *it;
        const auto removed = std::erase_if(after.communityCandidates, [&](const CommunityCandidate &c) {
            return c.communitySvId == communityId;
        });
        if (removed == 0)
            continue;
        // Both versions are stored before the entry is overwritten: "before" is what a rollback
        // writes, "after" shows whether the entry is still untouched.
        changed.insert(it.key(), {*it, after});
        *it = std::move(after);
    }
    if (!changed.isEmpty())
        setAnnotations(std::move(annotations));

    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    std::exception_ptr error;
    try {
        co_await CommunityAnnotationsAPI::retract(communityId, *m_client, token);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a handler, and the 404 case below
        // awaits a load.
        error = std::current_exception();
    }
    if (!self || token.isCancelled() || isCancellation(error) || !isSampleCurrent(epoch, sampleId))
        co_return;
    // A 404 counts as success, since the annotation is already gone. During a poll
    // requestAnnotation would return without effect, so the list is loaded directly instead.
    if (!error || isHttpStatus(error, 404)) {
        if (m_isPollingAnnotation)
            co_await loadAnnotations(sampleId);
        else
            requestAnnotation(sampleId, false);
        co_return;
    }
    // The message asks for a retry, which needs the candidate back in view;
    // an entry changed since (a reload) stays as it is.
    SVAnnotations restored = m_annotations;
    // Stays false when each changed entry has been replaced or removed since, and the map is then
    // not set again.
    bool putBack = false;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        const auto entry = restored.find(it.key());
        if (entry != restored.end() && *entry == it->second) {
            *entry = it->first;
            putBack = true;
        }
    }
    if (putBack)
        setAnnotations(std::move(restored));
    setAnnotationError(isUnauthorized(error) ? QStringLiteral("Session expired. Retry")
                                             : QStringLiteral("Failed to retract community annotation. Retry"));
}

// Edits a copy and hands it to the setter, so m_savingKeys is never altered in place. Keys are not
// counted: one inserted twice is gone after a single removal.
void AppState::insertSavingKey(const QString &key)
{
    QSet<QString> keys = m_savingKeys;
    keys.insert(key);
    setSavingKeys(std::move(keys));
}

void AppState::removeSavingKey(const QString &key)
{
    QSet<QString> keys = m_savingKeys;
    keys.remove(key);
    setSavingKeys(std::move(keys));
}

void AppState::storeEdit(QUuid sampleId, const QString &key, const VariantEdit &edit)
{
    // An answer for a sample opened before the current one (or before a
    // sign-out) would give this sample a curation it never had.
    if (m_currentCloudSampleId != sampleId)
        return;
    // Replaces the edit under this key and keeps the others, unlike loadEdits, which replaces the
    // whole map.
    VariantEdits edits = m_edits;
    edits.insert(key, edit);
    setEdits(std::move(edits));
}
