// The session across launches: the silent restore at start-up and sign-out.

#include "app/AppState.h"

#include "cloud/AuthAPI.h"
#include "cloud/CloudClient.h"
#include "cloud/KeychainSession.h"
#include "core/Errors.h"
#include "core/Http.h"
#include "core/Log.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The silent refresh at start-up and the logout at sign-out: neither may keep
// the user waiting on an unreachable back end.
constexpr auto sessionRequestLimit = 5s;

// A failure that says nothing about the stored session: the back end was not
// reached, did not answer within the limit, or failed itself (a server error,
// or one asking to be tried later). Absent for a refusal or an answer that
// cannot be read, which forget the session.
std::optional<AppState::BootstrapStall> stallOf(const std::exception &e)
{
    if (dynamic_cast<const core::TimedOut *>(&e) || dynamic_cast<const core::TransferError *>(&e))
        return AppState::BootstrapStall::unreachable;
    if (const auto *http = dynamic_cast<const CloudClient::HTTPError *>(&e);
        http && (http->status >= 500 || http->status == 408 || http->status == 429))
        return AppState::BootstrapStall::serverError;
    return std::nullopt;
}

} // namespace

QCoro::Task<void> AppState::bootstrapSession(core::CancelToken cancel)
{
    setBootstrapStall(std::nullopt);
    const std::optional<KeychainSession::Stored> stored = KeychainSession::read(*m_secrets);
    if (!stored) {
        setAuthPhaseAnimated(AuthPhase::unauthenticated());
        co_return;
    }
    core::log(core::tag::bootstrap, QStringLiteral("keychain read ok — starting silent refresh"));

    const core::CancelToken token = sessionToken();
    core::CancelRegistration follow(cancel, [token] { token.cancel(); });
    QPointer<AppState> self(this);
    CloudClient *client = m_client;
    const QString refreshToken = stored->refreshToken;

    client->refreshToken = refreshToken;
    client->accessToken.reset();
    client->accessTokenExpiry.reset();

    QString step = QStringLiteral("/auth/refresh");
    try {
        // A named function, not a lambda temporary inside the co_await: GCC 12
        // destroys such temporaries twice.
        std::function<QCoro::Task<AuthAPI::RefreshResponse>(core::CancelToken)> refresh =
            [client, refreshToken](core::CancelToken t) { return AuthAPI::refresh(refreshToken, *client, t); };
        const AuthAPI::RefreshResponse refreshed =
            co_await core::withTimeout<AuthAPI::RefreshResponse>(sessionRequestLimit, refresh, token);
        if (!self || token.isCancelled())
            co_return;
        core::log(core::tag::bootstrap, QStringLiteral("/auth/refresh ok — got fresh access token"));
        client->setTokens(refreshed.accessToken, refreshToken, refreshed.expiresIn);

        step = QStringLiteral("/auth/cognito/me");
        const AuthAPI::MeResponse me = co_await AuthAPI::me(*client, token);
        if (!self || token.isCancelled())
            co_return;
        core::log(core::tag::bootstrap, QStringLiteral("/auth/cognito/me ok — user=") + me.username);
        setUserProfile(me.profile());
        setChatStore(new ChatStore(me.userId, std::nullopt, chatEnvironment, this));
        setAuthPhaseAnimated(AuthPhase::authenticated(me.userId, me.username));
    } catch (const core::Cancelled &) {
        // The window closed or the application quits: not a failed restore, so
        // the stored session stays and the phase is left alone.
    } catch (const std::exception &e) {
        if (!self || token.isCancelled() || core::isCancellation(e))
            co_return;
        core::log(core::tag::bootstrap, step + QStringLiteral(" FAILED: ") + core::errorDescription(e));
        client->clearTokens();
        // Only the service's refusal ends the stored session; a failure to
        // reach it keeps the session for the next attempt.
        if (const std::optional<BootstrapStall> stall = stallOf(e)) {
            setBootstrapStall(stall);
            co_return;
        }
        KeychainSession::clear(*m_secrets);
        setAuthPhaseAnimated(AuthPhase::unauthenticated());
    }
}

QCoro::Task<void> AppState::signOut()
{
    QPointer<AppState> self(this);
    CloudClient *client = m_client;
    // Not under the session's token: sign-out is what ends it. The outcome
    // does not matter, and an unreachable back end costs at most the limit.
    try {
        std::function<QCoro::Task<void>(core::CancelToken)> logout = [client](core::CancelToken t) {
            return AuthAPI::logout(*client, t);
        };
        co_await core::withTimeout<void>(sessionRequestLimit, logout);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;

    client->clearTokens();
    // The ended session's work stops here, and so does anything the reset
    // below starts (a screen shown on the way out loads nothing): it would
    // only fail for want of a session. The next session's token comes last.
    m_session.cancel();
    KeychainSession::clear(*m_secrets);

    setUserProfile(std::nullopt);
    setChatStore(nullptr);
    setSampleChatStores({});
    setSampleChatPanelOpen(false);
    setNavigation(AppNavigation::database);
    setSampleInfo(std::nullopt);
    setSampleInfoSrc(std::nullopt);
    setCurrentCloudSampleId(std::nullopt);
    setIsDashboardMode(false);
    setActiveSampleVariantType(std::nullopt);
    setHasBamTrack(false);
    setVm(nullptr);
    setMcoolSrc(std::nullopt);
    setLoadError(std::nullopt);
    setIsLoading(false);
    setSvCalls({});
    setExtraKeys({});
    setDefaultSortKey(std::nullopt);
    setBedpeSrc(std::nullopt);
    setBedpeError(std::nullopt);
    setIsBedpeLoading(false);
    setIdeogramVM(new IdeogramViewModel(this));
    setSampleListVM(new SampleListViewModel(*client, this));
    // The old list's poll stops before its model is replaced.
    if (m_reportListVM)
        m_reportListVM->cancelPolling();
    setReportListVM(new ReportListViewModel(*client, this));

    // What the ended session may still hold: its annotation job, its edits in
    // flight, its pending keys and popover, and a load that was under way.
    resetAnnotationState();
    setEdits({});
    setSavingKeys({});
    setPendingEditVariantKey(std::nullopt);
    setPendingHighlightVariantKey(std::nullopt);
    setSvMarkerPopover(std::nullopt);
    endLoadInFlight();

    renewSession();
    setAuthPhaseAnimated(AuthPhase::unauthenticated());
}

void AppState::renewSession()
{
    m_session.cancel();
    m_session = core::CancelToken();
}

void AppState::endLoadInFlight()
{
    ++m_genomeLoadEpoch;
    setIsLoading(false);
    setGenomeLoadPhase(GenomeLoadPhase::idle);
    setGenomeLoadStartedAt(std::nullopt);
}

void AppState::resetAnnotationState()
{
    annotationPollTask.cancel();
    setAnnotations({});
    setAnnotationJobStatus(std::nullopt);
    setIsPollingAnnotation(false);
    setAnnotationError(std::nullopt);
}
