#pragma once
// The root of the application's window. It shows, by the session phase of
// AppState, the launch cover (which restores the stored session), the login
// screen, or the main layout: title bar, sidebar and a content area whose
// screen follows the navigation. Phase changes made with the state's fade
// cross-fade. It also keeps the window's minimum size, refreshes the access
// token when the application becomes active, applies the appearance, shows
// the help sheet, takes sample links while the main layout is shown, and
// refreshes the O/E overlay when its setting changes.

#include "app/AppState.h"
#include "core/Async.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleSidebarView.h"
#include "window/SampleWorkspace.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QDialog;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;
class SidecarManager;

class ContentView final : public QWidget {
    Q_OBJECT

public:
    // What the gate shows.
    enum class Gate { cover, login, main };
    // What the content area shows, in the order the switch decides it.
    enum class Content { database, reports, chat, chatEmpty, dashboard, viewer, loadingPlaceholder, empty };
    Q_ENUM(Content)

    static constexpr int sidebarWidth = 286;
    static constexpr int titleBarHeight = 44;
    static constexpr QSize windowMinimum{1100, 500};
    static constexpr QSize mainLayoutMinimum{1140, 500};
    static constexpr QSize contentMinimum{840, 500};

    ContentView(AppState *state, SidecarManager *sidecar, QWidget *parent = nullptr);
    ~ContentView() override;

    static Gate gateFor(const AuthPhase &phase);
    // What the dashboard and the sample sidebar embed of the screens beside them.
    static SampleDashboardView::Panels dashboardPanels(AppState *state);
    static SampleSidebarView::EditorPanelFactory editorPanelFactory();
    static Content contentFor(const AppState &state);

    Gate gate() const { return m_gate; }
    Content content() const { return m_content; }
    // The gate's current screen, the main layout (while signed in) and the
    // content area's current screen.
    QWidget *gateScreen() const { return m_gateScreen; }
    QWidget *mainLayout() const { return m_gate == Gate::main ? m_gateScreen.data() : nullptr; }
    QWidget *contentScreen() const { return m_contentScreen; }
    QWidget *sidebar() const { return m_sidebar; }
    // Width of the viewer column, measured on its scroll area's viewport.
    int mapWidth() const { return m_mapWidth; }

    // Sets the window's minimum content size (enlarging a smaller window at
    // once) and prints the "[WindowMin]" lines.
    void applyWindowMinimum();
    // Sets the window's least size to what its layout needs (its menu bar and
    // title bar included), never below the fixed minimum, and enlarges a
    // smaller window. Runs again whenever the window's layout changes.
    void keepLayoutInWindow();

    // The sample-link handler of the main layout: a link whose scheme is
    // exactly "sample" and whose host is a UUID opens that sample; true then.
    bool handleOpenURL(const QString &link);

    // "Add BED/VCF Track…": the shown viewer's source fields, scrolled into view.
    void showUserTrackSources();

signals:
    // A sample link asks to open this sample (the state opens it).
    void openSampleRequested(const QUuid &sampleId);
    void gateChanged();
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queueKeepLayoutInWindow();
    void updateGate();
    QWidget *makeGateScreen(Gate gate);
    QWidget *makeMainLayout();
    void dropMainLayout();
    void crossFade(const QPixmap &from, const AnimationHint &hint);
    void startBootstrap();
    // The sidebar's "Edit Profile…": a new sheet at each request.
    void showProfileSheet();
    // The share sheet of a sample, asked for by the reports screen.
    void showShareSheet(const QUuid &sampleId, const QString &sampleName);

    void updateContent();
    QWidget *makeContentScreen(Content content);
    QWidget *viewerColumn();
    void dropViewerColumn();
    void measureMapWidth();

    void refreshOnActivation();
    void settingChanged(const QString &key);

    QPointer<AppState> m_state;
    QPointer<SidecarManager> m_sidecar;

    Gate m_gate = Gate::cover;
    bool m_hasGate = false;
    QPointer<QWidget> m_gateScreen;
    QPointer<QWidget> m_fadeSnapshot;
    QPointer<QVariantAnimation> m_fade;
    core::TaskSlot m_coverTask;
    core::TaskSlot m_activationTask;
    bool m_windowMinimumQueued = false;
    QPointer<QWidget> m_followedWindow;
    bool m_keepLayoutQueued = false;

    // The main layout's parts; gone with it.
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_contentArea;
    QStackedLayout *m_contentStack = nullptr;
    Content m_content = Content::empty;
    QPointer<QWidget> m_contentScreen;
    QPointer<QDialog> m_shareSheet;
    QPointer<QWidget> m_viewer;
    QPointer<MultiRegionViewModel> m_viewerVm;
    QPointer<QScrollArea> m_viewerScroll;
    QPointer<SampleWorkspace> m_workspace;
    // The source fields' texts outlive the workspace of one view model.
    SourceFieldTexts m_sourceTexts;
    int m_mapWidth = 0;
};
