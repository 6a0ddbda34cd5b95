/*
 * Decides what the signed-in window shows, on two levels. The authentication phase picks the gate:
 * launch cover, login, or main layout. Inside the main layout, the navigation, sample and view
 * model held by AppState pick the screen in the content area. Its signals lead to updateGate and
 * updateContent, which work out the wanted screen afresh and return early if it is already up, so
 * extra signals cost little. Screens are built on demand and deleted when left, except the viewer
 * column, which stays until its view model changes. Steps that need a finished layout, or could
 * re-enter the code that starts them, are put off by one turn of the event loop.
 */
#include "window/ContentView.h"

#include "app/AppSidebar.h"
#include "app/HelpSheet.h"
#include "assistant/views/ChatView.h"
#include "assistant/views/SampleChatPanel.h"
#include "cloud/CloudClient.h"
#include "core/Settings.h"
#include "curation/views/AnnotateSampleWidget.h"
#include "curation/views/EditorPanelView.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleNavSidebarView.h"
#include "dashboard/SampleSidebarView.h"
#include "dataservice/SidecarStatusBar.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "genomewide/views/KestrineLinkageMapView.h"
#include "reports/views/ReportListView.h"
#include "reports/views/SampleReportWidget.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/ShareSampleSheet.h"
#include "signin/LoginLoadingView.h"
#include "signin/LoginView.h"
#include "signin/ProfileEditSheet.h"
#include "ui/Appearance.h"
#include "ui/UrlRouter.h"
#include "window/AppTitleBar.h"
#include "window/LoadingOverlays.h"
#include "window/RegionAxisBar.h"
#include "window/SampleWorkspace.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

namespace {

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Hidden, a screen hands its focus to the next field in the chain: for a
// viewer entered, its location field, whose blinking caret redraws the
// GL-composed window twice a second though nothing is typed there. The focus
// of a screen left goes nowhere instead.
void releaseFocusIn(QWidget *screen)
{
    QWidget *focus = QApplication::focusWidget();
    if (screen && focus && screen->isAncestorOf(focus))
        focus->clearFocus();
}

// The old screen's picture at an opacity, drawn as it is: an opacity effect
// would first copy it into a new picture of the whole window on every frame.
class FadeSnapshot final : public QWidget {
public:
    FadeSnapshot(QPixmap picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture)) {}
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

QWidget *emptyArea(const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// A box framed to at least a size that still asks for all its parts need
// (a fixed minimum would hide that from the window, which then cuts them).
class FloorBox final : public QWidget {
public:
    FloorBox(const QString &name, QSize floor, QWidget *parent) : QWidget(parent), m_floor(floor)
    {
        setObjectName(name);
    }
    // The larger value wins in each direction: with a floor of 600 x 400 and parts that need 700 x
    // 300, the hint is 700 x 400.
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo(m_floor); }

private:
    QSize m_floor;
};

// The activation refresh: its result and any failure are ignored.
QCoro::Task<void> refreshToken(QPointer<AppState> state, core::CancelToken token)
{
    // The task is started and not awaited by its caller, so an exception has to end here. The
    // state is not used after the await, which is why one check is enough.
    if (!state)
        co_return;
    try {
        co_await state->client().ensureFreshToken(token);
    } catch (...) {
    }
}

// Success or failure is not returned: the view learns of it from AppState, through
// authPhaseChanged or bootstrapStallChanged.
QCoro::Task<void> runBootstrap(QPointer<AppState> state, core::CancelToken token)
{
    if (!state)
        co_return;
    try {
        co_await state->bootstrapSession(token);
    } catch (...) {
    }
}

} // namespace

// Connections come before the first updateGate, so a phase change that follows is not missed. That
// call also builds the first screen.
ContentView::ContentView(AppState *state, SidecarManager *sidecar, QWidget *parent)
    : QWidget(parent), m_state(state), m_sidecar(sidecar)
{
    setObjectName(QStringLiteral("contentView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(m_state, &AppState::authPhaseChanged, this, &ContentView::updateGate);
    connect(this, &ContentView::openSampleRequested, m_state, &AppState::openSample);
    // Between them these signals cover the inputs of contentFor. They may fire while the cover or
    // login is up; updateContent then finds no content stack and returns.
    for (auto signal : {&AppState::navigationChanged, &AppState::userProfileChanged, &AppState::chatStoreChanged,
                        &AppState::sampleInfoChanged, &AppState::isDashboardModeChanged, &AppState::vmChanged})
        connect(m_state, signal, this, &ContentView::updateContent);
    connect(&m_state->settings(), &core::Settings::changed, this, &ContentView::settingChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            refreshOnActivation();
    });
    updateGate();
}

// The sample handler is installed only with the main layout, so it is cleared only from there.
// Removing an event filter that is not installed does nothing.
ContentView::~ContentView()
{
    // The handler captures this view.
    if (m_gate == Gate::main)
        ui::UrlRouter::setSampleHandler({});
    qApp->removeEventFilter(this);
}

ContentView::Gate ContentView::gateFor(const AuthPhase &phase)
{
    switch (phase.kind) {
    case AuthPhase::Kind::bootstrapping:
        return Gate::cover;
    case AuthPhase::Kind::unauthenticated:
        return Gate::login;
    case AuthPhase::Kind::authenticated:
        break;
    }
    return Gate::main;
}

// The order of the tests matters. Dashboard mode wins over an open view model, so a sample with
// both shows the dashboard while the viewer waits hidden. Sample info without a view model counts
// as still loading. Chat needs an admin and a chat store; missing either gives chatEmpty.
ContentView::Content ContentView::contentFor(const AppState &state)
{
    switch (state.navigation()) {
    case AppNavigation::database:
        return Content::database;
    case AppNavigation::reports:
        return Content::reports;
    case AppNavigation::chat:
        return state.isAdmin() && state.chatStore() ? Content::chat : Content::chatEmpty;
    case AppNavigation::sample:
        break;
    }
    if (state.sampleInfo() && state.isDashboardMode())
        return Content::dashboard;
    if (state.vm())
        return Content::viewer;
    if (state.sampleInfo())
        return Content::loadingPlaceholder;
    return Content::empty;
}

// --- The gate ---

void ContentView::updateGate()
{
    const Gate next = gateFor(m_state->authPhase());
    // m_gate holds a value before any screen exists, so m_hasGate is what lets the first call
    // through.
    if (m_hasGate && next == m_gate)
        return;
    const AnimationHint hint = m_state->animation();

    // The picture must be taken while the old screen still exists. The first gate has no old
    // screen, and a hidden view has nothing to fade.
    QPixmap snapshot;
    if (m_gateScreen && hint.isAnimated() && isVisible())
        snapshot = m_gateScreen->grab();

    // The cover's task belongs to the cover.
    if (m_hasGate && m_gate == Gate::cover)
        m_coverTask.cancel();
    // Pointers and hooks into the main layout are let go before the delete below destroys its
    // widgets.
    if (m_hasGate && m_gate == Gate::main)
        dropMainLayout();
    delete m_gateScreen;

    m_gate = next;
    m_hasGate = true;
    m_gateScreen = makeGateScreen(next);
    layout()->addWidget(m_gateScreen);
    m_gateScreen->show();
    if (!snapshot.isNull())
        crossFade(snapshot, hint);
    // A coroutine runs at once up to its first suspension. Deferring it keeps a phase change made
    // there from re-entering this method before gateChanged is emitted.
    if (next == Gate::cover)
        QTimer::singleShot(0, this, [this] { startBootstrap(); });
    emit gateChanged();
}

QWidget *ContentView::makeGateScreen(Gate gate)
{
    switch (gate) {
    case Gate::cover: {
        // Both connections below end with the cover: one has it as the context object, the other
        // as the sender. A later stall change therefore cannot reach a deleted cover.
        auto *cover = new signin::LoginLoadingView(m_state ? m_state->bootstrapDisplayName() : std::nullopt, this);
        cover->setObjectName(QStringLiteral("launchCover"));
        // A restore that could not reach the back end waits on the cover
        // for the user to try again.
        connect(m_state, &AppState::bootstrapStallChanged, cover,
                [this, cover] { cover->setStall(m_state->bootstrapStall()); });
        connect(cover, &signin::LoginLoadingView::retryRequested, this, &ContentView::startBootstrap);
        return cover;
    }
    case Gate::login: {
        auto *login = new signin::LoginView(m_state, QStringLiteral("v0.1-placeholder"), this);
        login->setObjectName(QStringLiteral("loginView"));
        return login;
    }
    case Gate::main:
        break;
    }
    return makeMainLayout();
}

// Called by the deferred start and by the cover's retry button. The gate may have changed before
// the timer fires, hence the check. Each run gets a fresh token from m_coverTask, which updateGate
// cancels when the cover goes.
void ContentView::startBootstrap()
{
    if (m_gate != Gate::cover || !m_gateScreen || !m_state)
        return;
    runBootstrap(m_state, m_coverTask.renew());
}

// A snapshot of the old screen fades out over the live new one: a GL widget
// cannot be faded itself, but a picture of it can.
void ContentView::crossFade(const QPixmap &from, const AnimationHint &hint)
{
    // A gate change during a fade discards the unfinished one, so two snapshots are never stacked.
    delete m_fadeSnapshot;
    delete m_fade;
    auto *shot = new FadeSnapshot(from, this);
    shot->setObjectName(QStringLiteral("fadeSnapshot"));
    shot->setGeometry(m_gateScreen->geometry());
    // The new screen is usable from the first frame: clicks go through the fading picture.
    shot->setAttribute(Qt::WA_TransparentForMouseEvents);
    shot->show();
    shot->raise();
    m_fadeSnapshot = shot;

    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(hint.durationMs());
    fade->setEasingCurve(hint.easingCurve());
    // The snapshot is the context of this connection, so deleting it early cuts the animation off
    // from it.
    connect(fade, &QVariantAnimation::valueChanged, shot,
            [shot](const QVariant &v) { shot->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, shot, &QObject::deleteLater);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- The main layout ---

QWidget *ContentView::makeMainLayout()
{
    // Builds the title bar over a row of sidebar and content area, then hooks up what reaches
    // outside the layout: the URL handler and the application-wide event filter. Those two do not
    // vanish with the widgets, and dropMainLayout has to undo them.
    auto *main = new FloorBox(QStringLiteral("mainLayout"), mainLayoutMinimum, this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppTitleBar(m_state, main));
    column->addWidget(divider(Qt::Horizontal, main));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    AppSidebar::Panels panels;
    // The factories hold the state through a guarded pointer and capture nothing of this view.
    QPointer<AppState> state = m_state;
    panels.variantNavigation = [state]() -> QWidget * { return new SampleNavSidebarView(state); };
    panels.variantList = [state]() -> QWidget * { return new SampleSidebarView(state, editorPanelFactory()); };
    auto *sidebar = new AppSidebar(m_state, panels, main);
    // Sidebar requests go to AppState rather than to the content area. The screen changes only
    // when the state's own signals come back to updateContent.
    connect(sidebar, &AppSidebar::closeSampleRequested, m_state, &AppState::closeCurrentSample);
    connect(sidebar, &AppSidebar::showDashboardRequested, m_state, &AppState::showDashboard);
    connect(sidebar, &AppSidebar::editProfileRequested, this, &ContentView::showProfileSheet);
    m_sidebar = sidebar;
    row->addWidget(sidebar);

    m_contentArea = new FloorBox(QStringLiteral("contentArea"), contentMinimum, main);
    m_contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_contentStack = new QStackedLayout(m_contentArea);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_contentArea, 1);

    ui::applyAppearance(m_state->settings().boolValue(QStringLiteral("isDarkMode"), false));
    // The help sheet, while isHelpShowing, on the window; it goes with the layout.
    new HelpSheetPresenter(m_state, main);
    // The handler captures this view, so it must be cleared before the view goes; both
    // dropMainLayout and the destructor see to that.
    ui::UrlRouter::setSampleHandler([this](const QUuid &id) { emit openSampleRequested(id); });
    // A press anywhere clears the sidebar's search focus; it is watched, not
    // consumed.
    qApp->installEventFilter(this);

    // With no content screen recorded, the first updateContent builds one even if the answer is
    // Content::empty. It is deferred until updateGate has stored and shown this layout.
    m_content = Content::empty;
    m_contentScreen = nullptr;
    QTimer::singleShot(0, this, [this] { updateContent(); });
    return main;
}

// Must run before the main layout is deleted. Afterwards the null m_contentStack makes
// updateContent ignore state changes until a new main layout exists.
void ContentView::dropMainLayout()
{
    qApp->removeEventFilter(this);
    ui::UrlRouter::setSampleHandler({});
    // This only posts the column's deletion. If the layout is deleted first, the column goes with
    // it and Qt discards the posted event.
    dropViewerColumn();
    m_contentScreen = nullptr;
    m_contentStack = nullptr;
    m_contentArea = nullptr;
    m_sidebar = nullptr;
    m_content = Content::empty;
}

// Returns false for a link that yields no sample id, leaving it to the caller. True means only
// that opening was requested, not that the sample opened.
bool ContentView::handleOpenURL(const QString &link)
{
    const QUuid id = ui::UrlRouter::sampleId(link);
    if (id.isNull())
        return false;
    emit openSampleRequested(id);
    return true;
}

// One filter serves three objects: the enclosing window, the viewer's viewport and the whole
// application. The application filter also sees the events of the other two, so one event can come
// through twice. The queue flag and the width comparison absorb the repeat. Events are passed on,
// not consumed.
bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched == m_followedWindow)
        queueKeepLayoutInWindow();
    if (event->type() == QEvent::Resize && m_viewerScroll && watched == m_viewerScroll->viewport())
        measureMapWidth();
    // The application filter also receives events for objects that are not widgets, such as native
    // window handles, so the cast needs the isWidgetType test.
    if (event->type() == QEvent::MouseButtonPress && m_sidebar && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        const QWidget *main = mainLayout();
        // Only a line edit inside the sidebar loses its focus, and only to a press on another
        // widget of the main layout. isAncestorOf does not cross window boundaries, so presses in
        // dialogs and popups leave the search field alone.
        if (focus && main && qobject_cast<QLineEdit *>(focus) && m_sidebar->isAncestorOf(focus) &&
            target != focus && main->isAncestorOf(target))
            focus->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// --- The content area ---

void ContentView::updateContent()
{
    if (!m_contentStack || !m_state)
        return;
    const Content next = contentFor(*m_state);
    // A new view model rebuilds the viewer column; another screen of the same
    // kind is the same screen.
    if (m_viewer && m_viewerVm != m_state->vm())
        dropViewerColumn();
    if (next == m_content && m_contentScreen)
        return;

    releaseFocusIn(m_contentScreen);
    // Deletion is deferred because a signal from the screen itself may have led here. The viewer
    // column is left in the stack, merely hidden.
    if (m_contentScreen && m_contentScreen != m_viewer)
        m_contentScreen->deleteLater();
    m_contentScreen = nullptr;
    m_content = next;

    QWidget *screen = next == Content::viewer ? viewerColumn() : makeContentScreen(next);
    // A viewer column that is being shown again is already in the stack and must not be added
    // twice.
    if (m_contentStack->indexOf(screen) < 0)
        m_contentStack->addWidget(screen);
    m_contentStack->setCurrentWidget(screen);
    m_contentScreen = screen;
    // Only now are the members consistent, and that matters: setNavigation can signal back into
    // this method, which then replaces the empty chat area with the database. An admin whose chat
    // store is not there yet stays on the empty area.
    if (next == Content::chatEmpty && !m_state->isAdmin())
        m_state->setNavigation(AppNavigation::database);
    emit contentChanged();
}

// Makes a fresh screen on each call. Content::viewer is handled by viewerColumn, so updateContent
// does not ask for it here.
QWidget *ContentView::makeContentScreen(Content content)
{
    switch (content) {
    case Content::database: {
        return new DatabaseView(m_state, m_state->sampleListVM(), m_contentArea);
    }
    case Content::reports: {
        auto *screen = new ReportListView(m_state->reportListVM(), m_state, m_contentArea);
        connect(screen, &ReportListView::shareRequested, this, &ContentView::showShareSheet);
        return screen;
    }
    case Content::chat:
        return new ChatView(m_state->chatStore(), m_contentArea);
    case Content::dashboard:
        return new SampleDashboardView(m_state, dashboardPanels(m_state), m_contentArea);
    case Content::chatEmpty:
        return emptyArea(QStringLiteral("chatEmpty"), m_contentArea);
    case Content::loadingPlaceholder:
        return new GenomeViewerLoadingPlaceholder(m_state, m_contentArea);
    case Content::viewer:
    case Content::empty:
        break;
    }
    return emptyArea(QStringLiteral("emptyContent"), m_contentArea);
}

// The screens of the same floor that the dashboard embeds.
SampleDashboardView::Panels ContentView::dashboardPanels(AppState *state)
{
    SampleDashboardView::Panels panels;
    // Both views follow the state's current genome-wide model themselves.
    panels.ideogram = [](AppState *s, IdeogramViewModel *, QWidget *parent) -> QWidget * {
        return new KestrineIdeogramView(s, parent);
    };
    panels.linkageMap = [](AppState *s, IdeogramViewModel *, QWidget *parent) -> QWidget * {
        return new KestrineLinkageMapView(s, parent);
    };
    panels.chatPanel = [](ChatStore *store, const QString &sampleName, QWidget *parent) -> QWidget * {
        return new SampleChatPanel(store, sampleName, parent);
    };
    // The card's factories are not handed the state as the ones above are, so these two capture
    // it.
    panels.card.annotate = [state](QUuid sampleId, QWidget *parent) -> QWidget * {
        return new AnnotateSampleWidget(sampleId, state, parent);
    };
    panels.card.report = [state](QUuid sampleId, const QString &sampleName, QWidget *parent) -> QWidget * {
        return new SampleReportWidget(sampleId, sampleName, state, parent);
    };
    return panels;
}

// The curation editor panel of the sample sidebar.
SampleSidebarView::EditorPanelFactory ContentView::editorPanelFactory()
{
    // The request carries everything the editor needs, so the factory captures nothing and does
    // not depend on this view's lifetime.
    return [](const SampleSidebarView::EditorPanelRequest &r, EditorPanelLink *link, QWidget *parent) -> QWidget * {
        return new EditorPanelView(r.state, r.vm, r.sampleId, r.row, r.variantKey, r.resultType, r.variantType, link,
                                   parent);
    };
}

// The viewer column lives as long as its view model: the GL map is costly to
// rebuild, so another screen only hides it.
QWidget *ContentView::viewerColumn()
{
    // A column of another view model cannot be returned here, since updateContent drops it before
    // asking.
    if (m_viewer)
        return m_viewer;
    // Not null: contentFor answers Content::viewer only when there is a view model.
    MultiRegionViewModel *vm = m_state->vm();
    auto *column = new QWidget(m_contentArea);
    column->setObjectName(QStringLiteral("viewerColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *axisBar = new RegionAxisBar(vm, &m_state->settings(), column);
    layout->addWidget(axisBar);
    layout->addWidget(divider(Qt::Horizontal, column));

    auto *scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("viewerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar: one appearing would narrow the viewport, hence the map, and back.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the workspace's size alone. Its map width comes from measureMapWidth,
    // which follows the viewport.
    scroll->setWidgetResizable(false);
    // Made without a parent, as setWidget takes ownership. The source texts live in this view, so
    // they outlast a rebuild of the column.
    auto *workspace = new SampleWorkspace(m_state, vm, &m_sourceTexts);
    scroll->setWidget(workspace);
    // Resizes of the viewport, not of the scroll area, are what eventFilter turns into a new map
    // width.
    scroll->viewport()->installEventFilter(this);
    layout->addWidget(scroll, 1);

    auto *status = new SidecarStatusBar(m_sidecar, column);
    status->setObjectName(QStringLiteral("sidecarStatusBar"));
    status->setViewModel(vm);
    layout->addWidget(status);

    m_viewer = column;
    m_viewerVm = vm;
    m_viewerScroll = scroll;
    m_workspace = workspace;
    // The viewport has its real width only once the column has been laid out.
    QTimer::singleShot(0, this, [this] { measureMapWidth(); });
    return column;
}

// Forgets the column at once but deletes it later, so viewerColumn can build a replacement in the
// same call. m_mapWidth keeps its value, which measureMapWidth allows for.
void ContentView::dropViewerColumn()
{
    if (!m_viewer)
        return;
    releaseFocusIn(m_viewer);
    if (m_contentScreen == m_viewer)
        m_contentScreen = nullptr;
    m_viewer->deleteLater();
    m_viewer = nullptr;
    m_viewerVm = nullptr;
    m_viewerScroll = nullptr;
    m_workspace = nullptr;
}

// Does nothing unless the viewer is the current screen.
void ContentView::showUserTrackSources()
{
    if (m_content != Content::viewer || !m_workspace)
        return;
    m_workspace->showSourcePanels();
    // Once the workspace has refitted its height to the panels.
    QTimer::singleShot(0, this, [this] {
        // The column may have been dropped in the meantime, so both pointers are checked again.
        if (m_viewerScroll && m_workspace)
            m_viewerScroll->ensureWidgetVisible(m_workspace->sourcePanels(), 0, 0);
    });
}

void ContentView::measureMapWidth()
{
    if (!m_viewerScroll)
        return;
    const int width = m_viewerScroll->viewport()->width();
    // Comparing with m_mapWidth alone would not do. After a rebuild in a viewport still 1000 wide,
    // m_mapWidth is already 1000, but the new workspace has not been given that width.
    if (width == m_mapWidth && m_workspace && m_workspace->mapWidth() == width)
        return;
    m_mapWidth = width;
    if (m_workspace)
        m_workspace->setMapWidth(width);
}

// --- Window and application ---

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's least size follows what its layout needs, as the screens
    // come and go.
    if (QWidget *w = window(); w != this && w != m_followedWindow) {
        if (m_followedWindow)
            m_followedWindow->removeEventFilter(this);
        m_followedWindow = w;
        w->installEventFilter(this);
        queueKeepLayoutInWindow();
    }
    // The flag is not reset, so the minimum is applied once for this view, however often it is
    // shown again.
    if (!m_windowMinimumQueued) {
        m_windowMinimumQueued = true;
        QTimer::singleShot(0, this, [this] { applyWindowMinimum(); });
    }
}

// Picks the active window, then the first visible one that is not a popup, then any top-level
// widget. With none at all it only logs.
void ContentView::applyWindowMinimum()
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup) {
                window = w;
                break;
            }
    }
    if (!window) {
        const QWidgetList all = QApplication::topLevelWidgets();
        window = all.isEmpty() ? nullptr : all.first();
    }
    if (!window) {
        qInfo().noquote() << "[WindowMin] onAppear fired but no window found";
        return;
    }
    QString description;
    QDebug(&description).nospace() << window;
    QString frame;
    QDebug(&frame).nospace() << window->frameGeometry();
    qInfo().noquote() << "[WindowMin] setting contentMinSize on" << description << "— current frame:" << frame;
    // This raises the minimum and never lowers one that is already larger. With a minimum of 900 x
    // 600, a window of 1000 x 500 would grow to 1000 x 600, keeping its greater width.
    window->setMinimumSize(window->minimumSize().expandedTo(windowMinimum));
    const QSize size = window->size();
    if (size.width() < windowMinimum.width() || size.height() < windowMinimum.height())
        window->resize(size.expandedTo(windowMinimum));
}

// A burst of layout requests leads to a single pass. The flag is cleared before the work starts,
// so a request caused by that work is queued again and not lost.
void ContentView::queueKeepLayoutInWindow()
{
    if (m_keepLayoutQueued)
        return;
    m_keepLayoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_keepLayoutQueued = false;
        keepLayoutInWindow();
    });
}

// Unlike applyWindowMinimum, this can also lower the minimum: when a large screen goes away, the
// limit falls back with the layout's needs, though not below windowMinimum.
void ContentView::keepLayoutInWindow()
{
    QWidget *w = window();
    if (w == this)
        return;
    const QSize least = windowMinimum.expandedTo(w->minimumSizeHint());
    if (least != w->minimumSize())
        w->setMinimumSize(least);
    // Only a window that is too small is resized, and a direction that is large enough keeps its
    // size.
    if (w->width() < least.width() || w->height() < least.height())
        w->resize(w->size().expandedTo(least));
}

// Runs each time the application becomes active, but only for a signed-in user. A new run takes a
// fresh token from m_activationTask.
void ContentView::refreshOnActivation()
{
    if (!m_state || !m_state->authPhase().isAuthenticated())
        return;
    refreshToken(m_state, m_activationTask.renew());
}

// Of the settings, only the overlay switch needs a push to the view model from here; changes to
// other keys are ignored.
void ContentView::settingChanged(const QString &key)
{
    if (key == QLatin1String("showOEOverlay") && m_state && m_state->vm())
        m_state->vm()->refreshOEOverlay();
}

void ContentView::showShareSheet(const QUuid &sampleId, const QString &sampleName)
{
    // A request made while a share sheet is open is ignored. This relies on m_shareSheet reading
    // null once the closed sheet has deleted itself.
    if (m_shareSheet || !m_state)
        return;
    auto *sheet = new ShareSampleSheet(ShareTarget{sampleId, sampleName}, m_state->client(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_shareSheet = sheet;
    // open returns at once and the sheet lives on by itself, so nothing after this call may count
    // on its result.
    sheet->open();
}

void ContentView::showProfileSheet()
{
    if (!m_state)
        return;
    auto *sheet = new signin::ProfileEditSheet(m_state, window());
    sheet->setObjectName(QStringLiteral("profileEditSheet"));
    // The sheet deletes itself when closed; no pointer to it is kept here.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
