#pragma once
// The application's one state object: the session phase, the top-level
// navigation, the open contact-map source with its load progress, the open
// cloud sample with its curation and annotation state, the assistant stores
// and the list models. It creates and replaces every shared model; screens read
// it and call its operations, and never create those models themselves.
//
// Lives on the GUI thread. Every published setter notifies, also when the value
// is unchanged, and then runs the property's observer. A replaced model is
// released with deleteLater() after its change was announced, so a slot of the
// change signal may still read the old one; tasks hold models through QPointer.
//
// Every task the state object starts runs under a child of the session's
// cancellation token; sign-out cancels that token, so nothing of the ended
// session publishes into the next one.
//
// One class over several files by concern: AppState.cpp (construction,
// setters, observers), Session.cpp (start-up restore and sign-out),
// SourceLoading.cpp (contact-map sources), SampleContext.cpp (the open cloud
// sample), Curation.cpp (its edits and annotations).

#include "app/Jumps.h"
#include "assistant/ChatStore.h"
#include "cloud/UserProfile.h"
#include "core/Async.h"
#include "curation/AnnotationJobs.h"
#include "curation/VariantEdit.h"
#include "dataservice/SvAnnotation.h"
#include "dataservice/SvCall.h"
#include "genomewide/IdeogramViewModel.h"
#include "reports/ReportListViewModel.h"
#include "samples/SampleListViewModel.h"
#include "samples/SampleInfo.h"
#include "core/Animation.h"
#include "viewer/map/SVMarkersState.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"
#include "viewer/model/ViewerTypes.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CloudClient;
class LocalFileServer;
class SecretStore;
namespace core {
class Settings;
}

// The session phase.
struct AuthPhase {
    enum class Kind { authenticated, bootstrapping, unauthenticated };

    Kind kind = Kind::bootstrapping;
    QUuid userID;     // authenticated only
    QString username; // authenticated only

    static AuthPhase authenticated(QUuid userID, QString username)
    {
        return {Kind::authenticated, userID, std::move(username)};
    }
    static AuthPhase bootstrapping() { return {}; }
    static AuthPhase unauthenticated() { return {Kind::unauthenticated, {}, {}}; }

    bool isAuthenticated() const { return kind == Kind::authenticated; }
    friend bool operator==(const AuthPhase &, const AuthPhase &) = default;
};

// The top-level screen of the main window.
enum class AppNavigation { database, sample, reports, chat };

// Which variant table of the open sample is active.
enum class SampleVariantType { sv, cnv, snvIndel };

// One assistant conversation per sample, by sample id.
using SampleChatStores = QHash<QUuid, ChatStore *>;

inline size_t qHash(AppNavigation n, size_t seed = 0) { return ::qHash(int(n), seed); }
inline size_t qHash(SampleVariantType t, size_t seed = 0) { return ::qHash(int(t), seed); }

class AppState final : public QObject, public SampleListHost {
    Q_OBJECT

    Q_PROPERTY(MultiRegionViewModel *vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError WRITE setLoadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> mcoolSrc READ mcoolSrc WRITE setMcoolSrc NOTIFY mcoolSrcChanged)
    Q_PROPERTY(QStringList recentSources READ recentSources WRITE setRecentSources NOTIFY recentSourcesChanged)
    Q_PROPERTY(GenomeLoadPhase genomeLoadPhase READ genomeLoadPhase WRITE setGenomeLoadPhase NOTIFY
                   genomeLoadPhaseChanged)
    Q_PROPERTY(std::optional<QDateTime> genomeLoadStartedAt READ genomeLoadStartedAt WRITE setGenomeLoadStartedAt
                   NOTIFY genomeLoadStartedAtChanged)
    Q_PROPERTY(std::optional<QString> genomeLoadLastSrc READ genomeLoadLastSrc WRITE setGenomeLoadLastSrc NOTIFY
                   genomeLoadLastSrcChanged)
    Q_PROPERTY(std::optional<SampleInfo> sampleInfo READ sampleInfo WRITE setSampleInfo NOTIFY sampleInfoChanged)
    Q_PROPERTY(std::optional<QString> sampleInfoSrc READ sampleInfoSrc WRITE setSampleInfoSrc NOTIFY
                   sampleInfoSrcChanged)
    Q_PROPERTY(std::optional<QUuid> currentCloudSampleId READ currentCloudSampleId WRITE setCurrentCloudSampleId
                   NOTIFY currentCloudSampleIdChanged)
    Q_PROPERTY(bool isDashboardMode READ isDashboardMode WRITE setIsDashboardMode NOTIFY isDashboardModeChanged)
    Q_PROPERTY(std::optional<SampleVariantType> activeSampleVariantType READ activeSampleVariantType WRITE
                   setActiveSampleVariantType NOTIFY activeSampleVariantTypeChanged)
    Q_PROPERTY(bool hasBamTrack READ hasBamTrack WRITE setHasBamTrack NOTIFY hasBamTrackChanged)
    Q_PROPERTY(VariantEdits edits READ edits WRITE setEdits NOTIFY editsChanged)
    Q_PROPERTY(QSet<QString> savingKeys READ savingKeys WRITE setSavingKeys NOTIFY savingKeysChanged)
    Q_PROPERTY(SVAnnotations annotations READ annotations WRITE setAnnotations NOTIFY annotationsChanged)
    Q_PROPERTY(std::optional<AnnotationJobStatus> annotationJobStatus READ annotationJobStatus WRITE
                   setAnnotationJobStatus NOTIFY annotationJobStatusChanged)
    Q_PROPERTY(bool isPollingAnnotation READ isPollingAnnotation WRITE setIsPollingAnnotation NOTIFY
                   isPollingAnnotationChanged)
    Q_PROPERTY(std::optional<QString> annotationError READ annotationError WRITE setAnnotationError NOTIFY
                   annotationErrorChanged)
    Q_PROPERTY(std::optional<QString> pendingEditVariantKey READ pendingEditVariantKey WRITE
                   setPendingEditVariantKey NOTIFY pendingEditVariantKeyChanged)
    Q_PROPERTY(std::optional<QString> pendingHighlightVariantKey READ pendingHighlightVariantKey WRITE
                   setPendingHighlightVariantKey NOTIFY pendingHighlightVariantKeyChanged)
    Q_PROPERTY(std::optional<SVMarkerPopoverState> svMarkerPopover READ svMarkerPopover WRITE setSvMarkerPopover
                   NOTIFY svMarkerPopoverChanged)
    Q_PROPERTY(std::vector<SvCall> svCalls READ svCalls WRITE setSvCalls NOTIFY svCallsChanged)
    Q_PROPERTY(QStringList extraKeys READ extraKeys WRITE setExtraKeys NOTIFY extraKeysChanged)
    Q_PROPERTY(std::optional<QString> defaultSortKey READ defaultSortKey WRITE setDefaultSortKey NOTIFY
                   defaultSortKeyChanged)
    Q_PROPERTY(std::optional<QString> bedpeSrc READ bedpeSrc WRITE setBedpeSrc NOTIFY bedpeSrcChanged)
    Q_PROPERTY(std::optional<QString> bedpeError READ bedpeError WRITE setBedpeError NOTIFY bedpeErrorChanged)
    Q_PROPERTY(bool isBedpeLoading READ isBedpeLoading WRITE setIsBedpeLoading NOTIFY isBedpeLoadingChanged)
    Q_PROPERTY(bool isHelpShowing READ isHelpShowing WRITE setIsHelpShowing NOTIFY isHelpShowingChanged)
    Q_PROPERTY(IdeogramViewModel *ideogramVM READ ideogramVM WRITE setIdeogramVM NOTIFY ideogramVMChanged)
    Q_PROPERTY(PublicCatalogStore *publicCatalog READ publicCatalog CONSTANT)
    Q_PROPERTY(SampleListViewModel *sampleListVM READ sampleListVM WRITE setSampleListVM NOTIFY sampleListVMChanged)
    Q_PROPERTY(ReportListViewModel *reportListVM READ reportListVM WRITE setReportListVM NOTIFY reportListVMChanged)
    Q_PROPERTY(AuthPhase authPhase READ authPhase WRITE setAuthPhase NOTIFY authPhaseChanged)
    Q_PROPERTY(AppNavigation navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    Q_PROPERTY(std::optional<UserProfile> userProfile READ userProfile WRITE setUserProfile NOTIFY
                   userProfileChanged)
    Q_PROPERTY(ChatStore *chatStore READ chatStore WRITE setChatStore NOTIFY chatStoreChanged)
    Q_PROPERTY(SampleChatStores sampleChatStores READ sampleChatStores WRITE setSampleChatStores NOTIFY
                   sampleChatStoresChanged)
    Q_PROPERTY(bool sampleChatPanelOpen READ sampleChatPanelOpen WRITE setSampleChatPanelOpen NOTIFY
                   sampleChatPanelOpenChanged)
    Q_PROPERTY(std::optional<QString> bootstrapDisplayName READ bootstrapDisplayName NOTIFY
                   bootstrapDisplayNameChanged)
    Q_PROPERTY(std::optional<BootstrapStall> bootstrapStall READ bootstrapStall WRITE setBootstrapStall NOTIFY
                   bootstrapStallChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY userProfileChanged)

public:
    enum class GenomeLoadPhase { idle, connecting, fetchingMetadata, initializing };
    // Why the start-up restore ended without an answer about the stored
    // session: the back end was not reached (no connection, no answer within
    // the limit) or failed itself (a server error).
    enum class BootstrapStall { unreachable, serverError };
    Q_ENUM(GenomeLoadPhase)

    // What the panel that asks the user to locate a local file shows.
    struct OpenPanelRequest {
        QString title;
        QString message;
        QString prompt;
        QString directory;     // the folder it opens in
        QStringList nameFilters; // empty: any file
    };
    // Shows the panel and gives the picked file, or nothing when cancelled.
    using OpenPanel = std::function<QCoro::Task<std::optional<QUrl>>(OpenPanelRequest)>;
    // A capture of the contact map (or of its guide lines) for the screenshot.
    using Capture = std::function<std::optional<QImage>()>;

    static constexpr int recentSourcesMax = 10;
    static constexpr double phaseAnimationSeconds = 0.35;

    // Reads the stored session once (for the launch cover's name) and starts
    // nothing. The defaults are the application's shared instances.
    explicit AppState(CloudClient *client = nullptr, SecretStore *secrets = nullptr,
                      core::Settings *settings = nullptr, LocalFileServer *fileServer = nullptr,
                      QObject *parent = nullptr);
    ~AppState() override;

    CloudClient &client() const { return *m_client; }
    SecretStore &secrets() const { return *m_secrets; }
    core::Settings &settings() const { return *m_settings; }
    LocalFileServer &fileServer() const { return *m_fileServer; }

    // The animation of the change being notified: read it in a slot of a change
    // signal (the session gate fades with it).
    const AnimationHint &animation() const { return m_animation; }

    // --- Published state ---
    MultiRegionViewModel *vm() const { return m_vm; }
    void setVm(MultiRegionViewModel *value);
    const std::optional<QString> &loadError() const { return m_loadError; }
    void setLoadError(std::optional<QString> value);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool value);
    const std::optional<QString> &mcoolSrc() const { return m_mcoolSrc; }
    void setMcoolSrc(std::optional<QString> value);
    const QStringList &recentSources() const { return m_recentSources; }
    void setRecentSources(QStringList value);
    GenomeLoadPhase genomeLoadPhase() const { return m_genomeLoadPhase; }
    void setGenomeLoadPhase(GenomeLoadPhase value);
    const std::optional<QDateTime> &genomeLoadStartedAt() const { return m_genomeLoadStartedAt; }
    void setGenomeLoadStartedAt(std::optional<QDateTime> value);
    const std::optional<QString> &genomeLoadLastSrc() const { return m_genomeLoadLastSrc; }
    void setGenomeLoadLastSrc(std::optional<QString> value);
    const std::optional<SampleInfo> &sampleInfo() const { return m_sampleInfo; }
    void setSampleInfo(std::optional<SampleInfo> value);
    const std::optional<QString> &sampleInfoSrc() const { return m_sampleInfoSrc; }
    void setSampleInfoSrc(std::optional<QString> value);
    const std::optional<QUuid> &currentCloudSampleId() const { return m_currentCloudSampleId; }
    // A real change (none and an id count as values) closes the sample's
    // assistant drawer.
    void setCurrentCloudSampleId(std::optional<QUuid> value);
    bool isDashboardMode() const { return m_isDashboardMode; }
    void setIsDashboardMode(bool value);
    const std::optional<SampleVariantType> &activeSampleVariantType() const { return m_activeSampleVariantType; }
    void setActiveSampleVariantType(std::optional<SampleVariantType> value);
    bool hasBamTrack() const { return m_hasBamTrack; }
    void setHasBamTrack(bool value);
    const VariantEdits &edits() const { return m_edits; }
    void setEdits(VariantEdits value);
    const QSet<QString> &savingKeys() const { return m_savingKeys; }
    void setSavingKeys(QSet<QString> value);
    const SVAnnotations &annotations() const { return m_annotations; }
    void setAnnotations(SVAnnotations value);
    const std::optional<AnnotationJobStatus> &annotationJobStatus() const { return m_annotationJobStatus; }
    void setAnnotationJobStatus(std::optional<AnnotationJobStatus> value);
    bool isPollingAnnotation() const { return m_isPollingAnnotation; }
    void setIsPollingAnnotation(bool value);
    const std::optional<QString> &annotationError() const { return m_annotationError; }
    void setAnnotationError(std::optional<QString> value);
    const std::optional<QString> &pendingEditVariantKey() const { return m_pendingEditVariantKey; }
    void setPendingEditVariantKey(std::optional<QString> value);
    const std::optional<QString> &pendingHighlightVariantKey() const { return m_pendingHighlightVariantKey; }
    void setPendingHighlightVariantKey(std::optional<QString> value);
    const std::optional<SVMarkerPopoverState> &svMarkerPopover() const { return m_svMarkerPopover; }
    void setSvMarkerPopover(std::optional<SVMarkerPopoverState> value);
    const std::vector<SvCall> &svCalls() const { return m_svCalls; }
    void setSvCalls(std::vector<SvCall> value);
    const QStringList &extraKeys() const { return m_extraKeys; }
    void setExtraKeys(QStringList value);
    const std::optional<QString> &defaultSortKey() const { return m_defaultSortKey; }
    void setDefaultSortKey(std::optional<QString> value);
    const std::optional<QString> &bedpeSrc() const { return m_bedpeSrc; }
    void setBedpeSrc(std::optional<QString> value);
    const std::optional<QString> &bedpeError() const { return m_bedpeError; }
    void setBedpeError(std::optional<QString> value);
    bool isBedpeLoading() const { return m_isBedpeLoading; }
    void setIsBedpeLoading(bool value);
    bool isHelpShowing() const { return m_isHelpShowing; }
    void setIsHelpShowing(bool value);
    // The open sample's genome-wide model; replaced with the sample and at sign-out.
    IdeogramViewModel *ideogramVM() const { return m_ideogramVM; }
    void setIdeogramVM(IdeogramViewModel *value);
    // The public reference-track catalogue, kept for the life of the process.
    PublicCatalogStore *publicCatalog() const { return m_publicCatalog; }
    // The list models, created here and replaced at sign-out.
    SampleListViewModel *sampleListVM() const { return m_sampleListVM; }
    void setSampleListVM(SampleListViewModel *value);
    ReportListViewModel *reportListVM() const { return m_reportListVM; }
    void setReportListVM(ReportListViewModel *value);
    const AuthPhase &authPhase() const { return m_authPhase; }
    void setAuthPhase(AuthPhase value);
    // Sets the phase with the session gate's fade (ease in-out, 0.35 s).
    void setAuthPhaseAnimated(AuthPhase value);
    AppNavigation navigation() const { return m_navigation; }
    // Leaving the sample screen closes the sample's assistant drawer.
    void setNavigation(AppNavigation value);
    const std::optional<UserProfile> &userProfile() const { return m_userProfile; }
    void setUserProfile(std::optional<UserProfile> value);
    // The signed-in user's cohort conversation.
    ChatStore *chatStore() const { return m_chatStore; }
    void setChatStore(ChatStore *value);
    // The stores become children of the state object; one left out of a new
    // map is released after the change was announced.
    const SampleChatStores &sampleChatStores() const { return m_sampleChatStores; }
    void setSampleChatStores(SampleChatStores value);
    // What every chat store made here works with (tests point it elsewhere).
    ChatStore::Environment chatEnvironment;
    bool sampleChatPanelOpen() const { return m_sampleChatPanelOpen; }
    void setSampleChatPanelOpen(bool value);
    // The launch cover's name: the stored session's display name, read once.
    const std::optional<QString> &bootstrapDisplayName() const { return m_bootstrapDisplayName; }
    // Set when the restore stalled: the stored session is kept, the phase
    // stays bootstrapping and the launch cover offers to try again; cleared
    // as the next attempt starts.
    const std::optional<BootstrapStall> &bootstrapStall() const { return m_bootstrapStall; }
    void setBootstrapStall(std::optional<BootstrapStall> value);

    // True exactly when a profile is held and its role is admin.
    bool isAdmin() const;

    // --- Unpublished state ---
    MatrixMode preferredMatrixMode = MatrixMode::raw;
    // The running annotation poll; renewing it cancels the previous one.
    core::TaskSlot annotationPollTask;
    QPointer<QWidget> contactMapView;
    QSizeF dataPanelSize;
    Capture captureContactMap;
    Capture captureGuidelineOverlay;
    // Local paths granted in this run: the path asked for, then the picked one.
    QHash<QString, QString> resolvedAccessPaths;

    qint64 genomeLoadEpoch() const { return m_genomeLoadEpoch; }

    // --- Session (Session.cpp) ---
    // Restores the stored session at launch: no stored session (or one that no
    // longer decodes) gives unauthenticated without a request; otherwise a
    // refresh under a 5 s limit and the user record, then authenticated. A
    // refusal (a 4xx answer) or an unreadable answer forgets the session; a
    // back end that cannot be reached, does not answer in time or fails
    // itself keeps it and sets bootstrapStall, and the phase stays. Cancelling
    // `cancel` (the window closing) ends it without touching the stored
    // session or the phase.
    QCoro::Task<void> bootstrapSession(core::CancelToken cancel = core::CancelToken());
    // Ends the session on the server (at most 5 s, outcome ignored) and here:
    // tokens, stored session, every task of the session, and the state.
    QCoro::Task<void> signOut() override;
    // Stops the annotation poll and clears the annotations and the job state.
    void resetAnnotationState();

    // A child of the current session's token, for a task of this session.
    core::CancelToken sessionToken() const { return m_session.child(); }

    // --- Contact-map sources (SourceLoading.cpp) ---
    // A remote source unchanged; a local path (a leading "~" expanded) as the
    // path of a readable file, or nothing when the user refused access (the
    // reason is then in loadError).
    QCoro::Task<std::optional<QString>> resolveSource(QString src);
    // The file to read for a local path: the remembered grant or the path when
    // it opens, else the file the user picks in the panel.
    QCoro::Task<std::optional<QUrl>> resolveLocalAccess(QString path);
    // Loads a source's metadata into a new view model. Never throws; a newer
    // load supersedes it silently.
    QCoro::Task<void> loadSource(QString src, bool asURL = false, bool refresh = false);
    // Runs the last load again with refreshed metadata; nothing without one.
    void restartLoading();
    // The panel shown by resolveLocalAccess; a test installs its own.
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    // The application's panel: a non-native file dialog with the request's texts.
    static QCoro::Task<std::optional<QUrl>> showOpenPanel(OpenPanelRequest request);

    // --- Reference tracks (ReferenceTrackPreferences.cpp) ---
    // Starts the catalogue load and a task that adds the preferred reference
    // tracks to vm once the catalogue is loaded; returns at once.
    void refreshReferenceTracks(MultiRegionViewModel *vm);
    // Adds the stored reference tracks (or the default set, stored first) to
    // vm; ends without a change when the catalogue fails or vm goes away.
    QCoro::Task<void> applyPreferredReferenceTracks(MultiRegionViewModel *vm);

    // --- The open cloud sample (SampleContext.cpp) ---
    // Fetches the sample's record and installs it; errors come through
    // unchanged and leave the state as it was. The navigation is the caller's.
    QCoro::Task<void> openCloudSample(QUuid sampleId, core::CancelToken token = core::CancelToken()) override;
    // Installs a fetched record as the open sample, in one turn; starts the
    // edits and annotations loads and the contact-map warm-up.
    void applyCloudSample(SampleInfo info, QUuid sampleId);
    // The same with the SV calls of the record's SV rows already read.
    void applyCloudSample(SampleInfo info, std::vector<SvCall> calls, QUuid sampleId);
    // Closes the assistant drawer and opens the sample by id (deep links):
    // the sample screen on success, "Sample not available" on failure.
    void openSample(QUuid sampleId);
    // Clears the open sample and returns to the database screen.
    void closeCurrentSample();
    // Changes the record and the list row at once, then sends the change;
    // a failure puts back what this call changed.
    QCoro::Task<void> updateSample(QUuid sampleId, std::optional<QString> name,
                                   std::optional<ExplicitOptional<QString>> tumorType);
    // Removes the list rows at once (closing the sample when open), then sends
    // the deletion; a 404 counts as done.
    QCoro::Task<void> deleteSample(QUuid sampleId);
    // The sample's assistant store, created on first use; none without a user.
    ChatStore *chatStore(QUuid sampleId);
    // Resolves the open record's contact-map file into mcoolSrc and starts the
    // genome-wide load, or says that the record names none.
    QCoro::Task<void> loadCurrentSampleMcool();
    // The list shows the sample screen after an open (SampleListHost).
    void showSampleScreen() override { setNavigation(AppNavigation::sample); }

    // --- Jumps into the viewer (Jumps.cpp) ---
    // Focus jumps, from the dashboard and the genome-wide views: without a
    // contact-map file in info only loadError says so; otherwise, once the
    // file is resolved, the dashboard is left, the variant type selected and
    // the row to highlight remembered (only with an index; for an SV call its
    // sourceIndex, for a pair none). The task then loads the map and places
    // the variant with a progressive fetch; a chromosome the file lacks
    // brings the dashboard back with its message. The newest jump (focus or
    // go-to) wins, and a jump whose sample was closed meanwhile places nothing.
    QCoro::Task<void> focusSv(const SvCall &call, const SampleInfo &info);
    QCoro::Task<void> focusSvByKey(const TableRow &row, const SampleInfo &info, std::optional<qint64> index);
    QCoro::Task<void> focusCnv(const TableRow &row, const SampleInfo &info, std::optional<qint64> index);
    QCoro::Task<void> focusSnvIndel(const TableRow &row, const SampleInfo &info, std::optional<qint64> index);
    QCoro::Task<void> focusChromosomePair(const QString &chrom1, const std::optional<QString> &chrom2,
                                          const SampleInfo &info);
    // The SV calls with a complete coordinate override applied.
    std::vector<SvCall> effectiveSvCalls() const;
    // The effective calls without those an edit hides; kept until svCalls or
    // edits change (the ideogram asks on every repaint).
    const std::vector<SvCall> &visibleSvCalls() const;
    // The same list, shared: a holder keeps it as it is after a change.
    std::shared_ptr<const std::vector<SvCall>> sharedVisibleSvCalls() const;
    bool isSvHidden(const SvCall &call) const;
    // Place a table row on the current view model (nothing without one, or
    // when its chromosome is not in the file): an SV's two breakends in multi
    // mode (goToSvRow with the row's curated breakpoints when complete), a CNV
    // with 1 Mb and an SNV/indel with 50 bp on each side as region A.
    void goToSvBreakpoints(const TableRow &row);
    void goToSvRow(const TableRow &row, const QString &variantKey);
    void goToCnvRow(const TableRow &row);
    void goToSnvIndelRow(const TableRow &row);
    // Hands the open sample's read files (bam, bai, fa; fai only resolved) to
    // vm, sets hasBamTrack and restores the reference tracks.
    QCoro::Task<void> applySampleTrackSources(QPointer<MultiRegionViewModel> vm);
    // Back to the open sample's dashboard without a view model; loadError stays.
    void showDashboard();

    // --- Curation and annotations (Curation.cpp) ---
    // Replace edits / annotations with the sample's stored ones; a failure
    // logs and keeps what is held; an answer for a sample no longer open is
    // dropped.
    QCoro::Task<void> loadEdits(QUuid sampleId);
    QCoro::Task<void> loadAnnotations(QUuid sampleId);
    // Starts an annotation job and polls it, unless a job is being polled
    // (then nothing changes, the error line included). Returns at once.
    void requestAnnotation(QUuid sampleId, bool force);
    // Sends the job start; on success shows the job as submitted and polls it
    // to its end. A failure keeps the previous job status and says so in
    // annotationError.
    QCoro::Task<void> startAnnotation(QUuid sampleId, bool force);
    // Replaces the running poll loop with one for handle's job and waits for
    // its end: a request at once, then 2 s after each answer, until "done"
    // (annotations reloaded), "failed", a 404, a job no longer current or
    // cancellation. Other errors are logged and retried.
    QCoro::Task<void> pollAnnotationJob(QUuid sampleId, AnnotationJobHandle handle);
    // Records the user's pick (a candidate's id, or none to clear it) at once
    // and saves it; a failure puts the previous entry back. False without an
    // entry for the key or without that candidate (nothing sent), or on failure.
    QCoro::Task<bool> setAnnotationOverride(QUuid sampleId, QString variantKey, std::optional<QUuid> knownSvId);
    // Removes the community annotation from every entry at once and deletes
    // it; then reloads (while a job is polled) or starts a new job. A failure
    // puts the candidates back and says so in annotationError.
    QCoro::Task<void> retractCommunityAnnotation(QUuid sampleId, QUuid communityId);
    // A save of an edit: its key in savingKeys while it runs; the answer is
    // stored only while that sample is still the open one. Each notifies.
    void insertSavingKey(const QString &key);
    void removeSavingKey(const QString &key);
    void storeEdit(QUuid sampleId, const QString &key, const VariantEdit &edit);

signals:
    void vmChanged();
    void loadErrorChanged();
    void isLoadingChanged();
    void mcoolSrcChanged();
    void recentSourcesChanged();
    void genomeLoadPhaseChanged();
    void genomeLoadStartedAtChanged();
    void genomeLoadLastSrcChanged();
    void sampleInfoChanged();
    void sampleInfoSrcChanged();
    void currentCloudSampleIdChanged();
    void isDashboardModeChanged();
    void activeSampleVariantTypeChanged();
    void hasBamTrackChanged();
    void editsChanged();
    void savingKeysChanged();
    void annotationsChanged();
    void annotationJobStatusChanged();
    void isPollingAnnotationChanged();
    void annotationErrorChanged();
    void pendingEditVariantKeyChanged();
    void pendingHighlightVariantKeyChanged();
    void svMarkerPopoverChanged();
    void svCallsChanged();
    void extraKeysChanged();
    void defaultSortKeyChanged();
    void bedpeSrcChanged();
    void bedpeErrorChanged();
    void isBedpeLoadingChanged();
    void isHelpShowingChanged();
    void ideogramVMChanged();
    void sampleListVMChanged();
    void reportListVMChanged();
    void authPhaseChanged();
    void navigationChanged();
    void userProfileChanged();
    void chatStoreChanged();
    void sampleChatStoresChanged();
    void sampleChatPanelOpenChanged();
    void bootstrapDisplayNameChanged();
    void bootstrapStallChanged();

private:
    template <class T> void publish(T &field, T value, void (AppState::*changed)())
    {
        field = std::move(value);
        emit(this->*changed)();
    }
    // Publishes a new model and releases the old one once its change is out.
    template <class T> void replaceModel(QPointer<T> &field, T *value, void (AppState::*changed)())
    {
        T *old = field.data();
        if (value && !value->parent())
            value->setParent(this);
        field = value;
        emit(this->*changed)();
        if (old && old != value)
            old->deleteLater();
    }
    template <class F> void withAnimation(AnimationHint hint, F &&changes)
    {
        const AnimationHint outer = std::exchange(m_animation, hint);
        changes();
        m_animation = outer;
    }

    // Session.cpp
    void renewSession();
    void endLoadInFlight();

    // SampleContext.cpp
    QCoro::Task<void> openSampleTask(QUuid sampleId, core::CancelToken token);
    QCoro::Task<void> prewarmSourceTask(QString path, core::CancelToken token);
    QCoro::Task<void> reloadSampleListTask(QPointer<SampleListViewModel> list, core::CancelToken token);
    // True while the install numbered epoch is still the open sample.
    bool isSampleCurrent(quint64 epoch, QUuid sampleId) const
    {
        return epoch == m_sampleEpoch && m_currentCloudSampleId == sampleId;
    }

    // Jumps.cpp
    QCoro::Task<void> focusJump(SampleInfo info, SampleVariantType type, std::optional<QString> highlightKey,
                                jumps::Placer place);
    // Curation.cpp
    QCoro::Task<void> runAnnotationPoll(QUuid jobId, QUuid sampleId, core::CancelToken loop);

    // A go-to supersedes every focus jump, and the map load of one in flight.
    void beginGoTo();

    // SourceLoading.cpp
    QCoro::Task<void> connectWatchdog(qint64 epoch, core::CancelToken token);
    void finishLoad(qint64 epoch, const core::CancelToken &token, const core::CancelToken &watchdog);

    CloudClient *m_client;
    SecretStore *m_secrets;
    core::Settings *m_settings;
    LocalFileServer *m_fileServer;
    OpenPanel m_openPanel;
    AnimationHint m_animation;
    core::CancelToken m_session;
    // Counts installs and closes of a cloud sample: work started for one
    // install writes nothing once another sample (or none) is open.
    quint64 m_sampleEpoch = 0;
    std::optional<core::CancelToken> m_openSampleToken;
    // Counts jumps into the viewer: a focus jump places nothing once a newer
    // jump was made.
    quint64 m_jumpSeq = 0;
    // The load of the latest focus jump.
    std::optional<qint64> m_focusLoadEpoch;

    QPointer<MultiRegionViewModel> m_vm;
    std::optional<QString> m_loadError;
    bool m_isLoading = false;
    std::optional<QString> m_mcoolSrc;
    QStringList m_recentSources;
    GenomeLoadPhase m_genomeLoadPhase = GenomeLoadPhase::idle;
    std::optional<QDateTime> m_genomeLoadStartedAt;
    std::optional<QString> m_genomeLoadLastSrc;
    qint64 m_genomeLoadEpoch = 0;
    std::optional<SampleInfo> m_sampleInfo;
    std::optional<QString> m_sampleInfoSrc;
    std::optional<QUuid> m_currentCloudSampleId;
    bool m_isDashboardMode = false;
    std::optional<SampleVariantType> m_activeSampleVariantType;
    bool m_hasBamTrack = false;
    VariantEdits m_edits;
    QSet<QString> m_savingKeys;
    SVAnnotations m_annotations;
    std::optional<AnnotationJobStatus> m_annotationJobStatus;
    bool m_isPollingAnnotation = false;
    std::optional<QString> m_annotationError;
    std::optional<QString> m_pendingEditVariantKey;
    std::optional<QString> m_pendingHighlightVariantKey;
    std::optional<SVMarkerPopoverState> m_svMarkerPopover;
    std::vector<SvCall> m_svCalls;
    mutable std::shared_ptr<const std::vector<SvCall>> m_visibleSvCalls;
    QStringList m_extraKeys;
    std::optional<QString> m_defaultSortKey;
    std::optional<QString> m_bedpeSrc;
    std::optional<QString> m_bedpeError;
    bool m_isBedpeLoading = false;
    bool m_isHelpShowing = false;
    QPointer<IdeogramViewModel> m_ideogramVM;
    PublicCatalogStore *m_publicCatalog;
    QPointer<SampleListViewModel> m_sampleListVM;
    QPointer<ReportListViewModel> m_reportListVM;
    AuthPhase m_authPhase;
    AppNavigation m_navigation = AppNavigation::database;
    std::optional<UserProfile> m_userProfile;
    QPointer<ChatStore> m_chatStore;
    SampleChatStores m_sampleChatStores;
    bool m_sampleChatPanelOpen = false;
    std::optional<QString> m_bootstrapDisplayName;
    std::optional<BootstrapStall> m_bootstrapStall;
};

// Puts src at the front of the stored "recentSources" list (no duplicates, at
// most 10 entries).
void recordRecentSource(const QString &src, core::Settings &settings);

Q_DECLARE_METATYPE(AuthPhase)
Q_DECLARE_METATYPE(AppNavigation)
Q_DECLARE_METATYPE(SampleVariantType)
