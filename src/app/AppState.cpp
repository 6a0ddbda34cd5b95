/*
 * Builds the application's shared state and changes it through setters that store the new value
 * and then emit its signal within the same call, even when the value is equal. Plain values go
 * through one macro, while replaced models also change ownership. Some setters do extra work whose
 * place around the announcement matters: the cached call list is dropped before it, the assistant
 * drawer is closed after it, and large replaced data is freed later. Recent sources live in the
 * settings under one key, read at construction and rewritten by a free function.
 */
#include "app/AppState.h"

#include "cloud/CloudClient.h"
#include "cloud/KeychainSession.h"
#include "cloud/SecretStore.h"
#include "core/Parallel.h"
#include "core/Settings.h"
#include "core/StallMonitor.h"
#include "dataservice/LocalFileServer.h"

#include <algorithm>

namespace {

const QString recentSourcesKey = QStringLiteral("recentSources");

} // namespace

// Each null argument falls back to the shared instance, so the four service pointers are set
// before the body hands *m_client to the models. The body writes fields directly instead of
// calling setters, as nothing can be connected to the signals yet.
AppState::AppState(CloudClient *client, SecretStore *secrets, core::Settings *settings,
                   LocalFileServer *fileServer, QObject *parent)
    : QObject(parent), m_client(client ? client : &CloudClient::shared()),
      m_secrets(secrets ? secrets : &SecretStore::instance()),
      m_settings(settings ? settings : &core::Settings::instance()),
      m_fileServer(fileServer ? fileServer : &LocalFileServer::shared()),
      m_openPanel(&AppState::showOpenPanel)
{
    chatEnvironment.client = m_client;
    m_recentSources = m_settings->stringListValue(recentSourcesKey);
    m_ideogramVM = new IdeogramViewModel(this);
    m_publicCatalog = new PublicCatalogStore(*m_client, this);
    m_sampleListVM = new SampleListViewModel(*m_client, this);
    m_reportListVM = new ReportListViewModel(*m_client, this);
    // Only for the launch cover's name; restoring the session is bootstrapSession's job.
    if (const auto stored = KeychainSession::read(*m_secrets))
        m_bootstrapDisplayName = stored->displayName();
}

AppState::~AppState()
{
    // Tasks of this object end with it.
    m_session.cancel();
}

// Pastes the name into both the field and its signal, so a property foo needs m_foo and
// fooChanged, and the setter's parameter must be called value. That parameter is moved from:
// anything that depends on it has to be worked out before this line.
#define PUBLISH(name) publish(m_##name, std::move(value), &AppState::name##Changed)

// A model without a parent is adopted by this object; one that has a parent keeps it. Passing the
// model already held announces again but releases nothing, and null clears the field and releases
// the old model.
void AppState::setVm(MultiRegionViewModel *value) { replaceModel(m_vm, value, &AppState::vmChanged); }
void AppState::setLoadError(std::optional<QString> value) { PUBLISH(loadError); }
void AppState::setIsLoading(bool value) { PUBLISH(isLoading); }
void AppState::setMcoolSrc(std::optional<QString> value) { PUBLISH(mcoolSrc); }
void AppState::setRecentSources(QStringList value) { PUBLISH(recentSources); }
void AppState::setGenomeLoadPhase(GenomeLoadPhase value) { PUBLISH(genomeLoadPhase); }
void AppState::setGenomeLoadStartedAt(std::optional<QDateTime> value) { PUBLISH(genomeLoadStartedAt); }
void AppState::setGenomeLoadLastSrc(std::optional<QString> value) { PUBLISH(genomeLoadLastSrc); }
void AppState::setSampleInfo(std::optional<SampleInfo> value)
{
    // A 40,000-SNV record takes over 100 ms to free: once the screens have let
    // go of the old one, its last reference goes to a worker.
    std::optional<SampleInfo> previous = m_sampleInfo;
    PUBLISH(sampleInfo);
    if (previous)
        core::releaseLater(std::move(previous));
}
void AppState::setSampleInfoSrc(std::optional<QString> value) { PUBLISH(sampleInfoSrc); }

void AppState::setCurrentCloudSampleId(std::optional<QUuid> value)
{
    // Compared before publishing, which overwrites the field and empties value. Setting the same
    // id again still notifies but leaves the drawer as it is.
    const bool changed = value != m_currentCloudSampleId;
    PUBLISH(currentCloudSampleId);
    if (changed)
        setSampleChatPanelOpen(false);
}

void AppState::setIsDashboardMode(bool value) { PUBLISH(isDashboardMode); }
void AppState::setActiveSampleVariantType(std::optional<SampleVariantType> value)
{
    PUBLISH(activeSampleVariantType);
}
void AppState::setHasBamTrack(bool value) { PUBLISH(hasBamTrack); }
void AppState::setEdits(VariantEdits value)
{
    core::StallLabel label("AppState.setEdits");
    // Dropped before the signal, so a slot of editsChanged that asks for the visible calls gets a
    // list built from the new edits.
    m_visibleSvCalls.reset();
    PUBLISH(edits);
}
void AppState::setSavingKeys(QSet<QString> value) { PUBLISH(savingKeys); }
void AppState::setAnnotations(SVAnnotations value)
{
    core::StallLabel label("AppState.setAnnotations");
    PUBLISH(annotations);
}
void AppState::setAnnotationJobStatus(std::optional<AnnotationJobStatus> value) { PUBLISH(annotationJobStatus); }
void AppState::setIsPollingAnnotation(bool value) { PUBLISH(isPollingAnnotation); }
void AppState::setAnnotationError(std::optional<QString> value) { PUBLISH(annotationError); }
void AppState::setPendingEditVariantKey(std::optional<QString> value) { PUBLISH(pendingEditVariantKey); }
void AppState::setPendingHighlightVariantKey(std::optional<QString> value)
{
    PUBLISH(pendingHighlightVariantKey);
}
void AppState::setSvMarkerPopover(std::optional<SVMarkerPopoverState> value) { PUBLISH(svMarkerPopover); }
void AppState::setSvCalls(std::vector<SvCall> value)
{
    m_visibleSvCalls.reset();
    // The replaced calls (thousands of them for a large sample) are freed
    // after this turn, not inside the install that replaces them.
    auto old = std::make_shared<std::vector<SvCall>>(std::exchange(m_svCalls, {}));
    // The exchange above has already emptied the field, so the assignment in here has no old calls
    // to destroy.
    PUBLISH(svCalls);
    // The empty lambda exists only to hold the shared pointer: the calls are freed when the event
    // loop discards the queued call, after the slots of svCallsChanged have run.
    if (!old->empty())
        QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
}
void AppState::setExtraKeys(QStringList value) { PUBLISH(extraKeys); }
void AppState::setDefaultSortKey(std::optional<QString> value) { PUBLISH(defaultSortKey); }
void AppState::setBedpeSrc(std::optional<QString> value) { PUBLISH(bedpeSrc); }
void AppState::setBedpeError(std::optional<QString> value) { PUBLISH(bedpeError); }
void AppState::setIsBedpeLoading(bool value) { PUBLISH(isBedpeLoading); }
void AppState::setIsHelpShowing(bool value) { PUBLISH(isHelpShowing); }
void AppState::setIdeogramVM(IdeogramViewModel *value)
{
    replaceModel(m_ideogramVM, value, &AppState::ideogramVMChanged);
}
void AppState::setSampleListVM(SampleListViewModel *value)
{
    replaceModel(m_sampleListVM, value, &AppState::sampleListVMChanged);
}
void AppState::setReportListVM(ReportListViewModel *value)
{
    replaceModel(m_reportListVM, value, &AppState::reportListVMChanged);
}
void AppState::setAuthPhase(AuthPhase value) { PUBLISH(authPhase); }
void AppState::setBootstrapStall(std::optional<BootstrapStall> value) { PUBLISH(bootstrapStall); }

void AppState::setAuthPhaseAnimated(AuthPhase value)
{
    // The hint is in place only while the setter runs and the previous one is restored afterwards,
    // so a slot must be connected directly to read it from animation(); a queued slot would come
    // too late.
    withAnimation(AnimationHint::easeInOut(phaseAnimationSeconds),
                  [&] { setAuthPhase(std::move(value)); });
}

void AppState::setNavigation(AppNavigation value)
{
    const AppNavigation old = m_navigation;
    PUBLISH(navigation);
    // Tests the field and not the argument, because a slot of navigationChanged may have navigated
    // again. If it went back to the sample screen, the drawer stays as it is.
    if (old == AppNavigation::sample && m_navigation != AppNavigation::sample)
        setSampleChatPanelOpen(false);
}

void AppState::setUserProfile(std::optional<UserProfile> value) { PUBLISH(userProfile); }
void AppState::setChatStore(ChatStore *value) { replaceModel(m_chatStore, value, &AppState::chatStoreChanged); }

void AppState::setSampleChatStores(SampleChatStores value)
{
    for (ChatStore *store : std::as_const(value))
        if (store && !store->parent())
            store->setParent(this);
    // The new map is in place before the signal, and the old one is kept locally to find the
    // stores that were dropped.
    const SampleChatStores old = std::exchange(m_sampleChatStores, std::move(value));
    emit sampleChatStoresChanged();
    // Stores are matched by pointer, not by sample id, so one that moved to another id survives.
    // With {A: s1, B: s2} replaced by {A: s1}, only s2 is released.
    for (ChatStore *store : old)
        if (store && std::find(m_sampleChatStores.cbegin(), m_sampleChatStores.cend(), store) ==
                         m_sampleChatStores.cend())
            store->deleteLater();
}

void AppState::setSampleChatPanelOpen(bool value) { PUBLISH(sampleChatPanelOpen); }

#undef PUBLISH

bool AppState::isAdmin() const
{
    return m_userProfile && m_userProfile->role == UserProfile::Role::admin;
}

void recordRecentSource(const QString &src, core::Settings &settings)
{
    // Works on the stored list only: the list an AppState publishes stays the same until
    // setRecentSources is called.
    QStringList list = settings.stringListValue(recentSourcesKey);
    // Removing before prepending moves a known source to the front: b recorded into [a, b, c]
    // gives [b, a, c]. The match is exact, including case.
    list.removeAll(src);
    list.prepend(src);
    // A new source on a full list makes 11 entries and drops the oldest. The loop also shortens a
    // stored list that was already longer than the limit.
    while (list.size() > AppState::recentSourcesMax)
        list.removeLast();
    settings.setValue(recentSourcesKey, list);
}
