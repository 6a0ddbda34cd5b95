/*
 * Builds the window's actions and menus, keeps their states in step with the application, and
 * takes the viewer's screenshot. The constructor creates the actions, and populate merely places
 * them in menus. Changes of navigation, settings, view model or matrix mode all end in
 * refreshStates, which works the states out afresh. A screenshot passes through stages:
 * captureLayers collects images from the live widgets, encodeAndOffer composes and encodes them on
 * a worker, and offerScreenshot then asks for a path and writes the file. A missing required layer
 * or a cancelled run ends that chain without a message; a failed write shows a warning.
 */
#include "app/AppCommands.h"

#include "app/AppState.h"
#include "app/BirdLoadingView.h"
#include "app/SaveDialog.h"
#include "app/Updater.h"
#include "core/Files.h"
#include "core/OffThread.h"
#include "core/Settings.h"
#include "ui/Appearance.h"
#include "viewer/map/ChromosomeMiniMapView.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "ui/PlainMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>

namespace shortcuts {

QString text(QKeyCombination key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace shortcuts

namespace {

// Logical pixels: the painter scales them by the canvas's device pixel ratio.
constexpr double logoSide = 45;
constexpr double inset = 10;

// For chr1 from 1000 to 2000 this gives "chr1_1000-2000". The chromosome name goes in unchanged;
// defaultScreenshotName cleans the whole name afterwards.
QString regionText(const RegionSpec &r)
{
    return QStringLiteral("%1_%2-%3").arg(r.chrom).arg(r.startBp).arg(r.endBp);
}

} // namespace

// Paints on a QImage and touches no widget, which is what lets encodeAndOffer run it on a worker
// thread.
QImage composeScreenshot(const ScreenshotLayers &in)
{
    const double W = in.size.width();
    const double H = in.size.height();
    const double ratio = in.pixelRatio > 0 ? in.pixelRatio : 1.0;
    // At least 1 × 1, because a painter can't begin on an empty image. A size of 800.5 × 600 at
    // ratio 2 gives 1601 × 1200 device pixels.
    QImage canvas(qMax(1, qRound(W * ratio)), qMax(1, qRound(H * ratio)), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, and the layers need not cover all of it.
    canvas.fill(Qt::transparent);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!in.panel.isNull())
        p.drawImage(QRectF(0, 0, W, H), in.panel);

    // The map's frame at its pixels ÷ the scale; its bottom edge `below`
    // above the panel's, so the map is on top when the panel is taller.
    const double below = std::max(0.0, H - in.mapHeight);
    const double scale = in.mapScale > 0 ? in.mapScale : 1.0;
    const double mw = in.map.width() / scale;
    const double mh = in.map.height() / scale;
    // With H 700 and a map 600 high, below is 100 and mapTop 0. With H 500, below is 0 and mapTop
    // −100: the map keeps its bottom edge and its top is cut off.
    const double mapTop = H - below - mh;
    const QRectF mapRect(0, mapTop, mw, mh);
    if (!in.map.isNull())
        p.drawImage(mapRect, in.map);
    // Drawn into the map's rectangle whatever its own resolution, so the guide lines stay aligned
    // with the map.
    if (!in.overlay.isNull())
        p.drawImage(mapRect, in.overlay);
    if (!in.logo.isNull())
        p.drawImage(QRectF(inset, mapTop + inset, logoSide, logoSide), in.logo);
    if (!in.miniMap.isNull()) {
        // Pixels divided by the image's own ratio: 400 pixels at ratio 2 take up 200, and the left
        // edge lies at mw − 10 − 200.
        const QSizeF size = in.miniMap.deviceIndependentSize();
        p.drawImage(QRectF(QPointF(mw - inset - size.width(), mapTop + inset), size), in.miniMap);
    }
    p.end();
    return canvas;
}

QString defaultScreenshotName(const RegionSpec &a, const RegionSpec &b)
{
    return core::safeFileName(QStringLiteral("Kestrine_UI_") + regionText(a) + QStringLiteral("_x_") + regionText(b),
                              u"png");
}

std::optional<QString> writeScreenshot(const QString &path, const QByteArray &png)
{
    return core::writeFileAtomically(path, png);
}

// The state, updater and window may be null or be destroyed earlier, so the handlers test their
// pointers at each use.
AppCommands::AppCommands(AppState *state, Updater *updater, QWidget *window, QObject *parent)
    : QObject(parent), m_state(state), m_updater(updater), m_window(window)
{
    m_saveScreenshot = new QAction(tr("Save Screenshot…"), this);
    m_saveScreenshot->setObjectName(QStringLiteral("saveScreenshotAction"));
    m_saveScreenshot->setShortcut(shortcuts::saveScreenshot);
    connect(m_saveScreenshot, &QAction::triggered, this, &AppCommands::saveScreenshot);

    m_closeWindow = new QAction(tr("Close Window"), this);
    m_closeWindow->setShortcut(shortcuts::closeWindow);
    connect(m_closeWindow, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->close();
    });

    m_quit = new QAction(tr("Quit"), this);
    m_quit->setShortcut(shortcuts::quit);
    m_quit->setMenuRole(QAction::QuitRole);
    // Queued, so that quitting starts from the event loop after the menu or shortcut handling that
    // triggered it has returned.
    connect(m_quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    m_help = new QAction(tr("Kestrine UI Help"), this);
    m_help->setObjectName(QStringLiteral("helpAction"));
    m_help->setShortcut(shortcuts::help);
    connect(m_help, &QAction::triggered, this, [this] {
        if (m_state)
            m_state->setIsHelpShowing(true);
    });

    m_checkForUpdates = new QAction(tr("Check for Updates…"), this);
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        if (m_updater)
            m_updater->checkForUpdates();
    });
    if (m_updater)
        connect(m_updater, &Updater::canCheckForUpdatesChanged, this, &AppCommands::refreshStates);

    const struct {
        const QString &key;
        // Handed to boolValue as the default, and used directly when there is no AppState.
        bool fallback;
        // True where the setting means the opposite of the title: a stored hideStructuralVariants
        // of true shows "Show Structural Variants" unchecked.
        bool inverted;
        const char *title;
        const char *tip;
    } toggles[] = {
        {reverseCoordDisplay, true, false, "Reverse Coordinate Display",
         "When on, a reverse-state region shows as chr:end-start and the location bar accepts end-first coord "
         "input (auto-setting the Forward/Reverse state)."},
        {showOEOverlay, false, false, "Show O/E Overlay",
         "Overlay red hotspots on the base contact map wherever log₂(observed/expected) exceeds the hybrid "
         "threshold (~11× enrichment). Useful for spotting SV breakpoints without giving up the raw contact-map "
         "colormap. Disabled while the base map is already in O/E mode."},
        {hideStructuralVariants, false, true, "Show Structural Variants",
         "Show orange SV markers on the Genome Viewer contact map, Linkage Map, and Ideogram. Uncheck to hide them "
         "across all three views."},
        {avgLinkageInLogScale, true, false, "Average Linkage in Log Scale",
         "Apply log1p to average-linkage curves in the Genome Viewer linkage track and the Ideogram / Linkage Map "
         "header strip. Log is the default because contact counts span 3+ orders of magnitude; turn off to view "
         "raw counts on a linear axis."},
        {opacityByLinkage, false, false, "Opacity × Linkage",
         "In the Kestrine Ideogram, modulate each cytoband's opacity by the POI (v4C) contact strength at that "
         "locus. Hover a chromosome: regions in frequent contact with that locus stay opaque; regions rarely in "
         "contact fade back. Visual complement to the orange POI line."},
    };
    for (const auto &t : toggles) {
        auto *action = new QAction(tr(t.title), this);
        action->setObjectName(t.key + QStringLiteral("Toggle"));
        action->setCheckable(true);
        action->setToolTip(tr(t.tip));
        // The handler keeps copies, since `t` refers to an element of a local array that ends with
        // the constructor.
        const QString key = t.key;
        const bool inverted = t.inverted;
        // Connected to triggered, not toggled: setChecked in refreshStates doesn't emit triggered,
        // so showing a stored value never writes it back.
        connect(action, &QAction::triggered, this, [this, key, inverted](bool checked) {
            // Checking "Show Structural Variants" stores hideStructuralVariants as false.
            if (m_state)
                m_state->settings().setValue(key, inverted ? !checked : checked);
        });
        m_toggles.push_back({t.key, t.fallback, t.inverted, action});
    }

    m_addUserTrack = new QAction(tr("Add BED/VCF Track…"), this);
    m_addUserTrack->setObjectName(QStringLiteral("addUserTrackAction"));
    connect(m_addUserTrack, &QAction::triggered, this, &AppCommands::addUserTrackRequested);

    if (m_window) {
        // Shortcuts of the window, whether or not a menu bar shows them. They
        // reach the application wherever its keyboard is, a popover included:
        // a popover is a window of its own, which a window's shortcut never
        // reaches. A modal sheet still holds them back.
        m_window->addActions({m_saveScreenshot, m_closeWindow, m_quit, m_help});
        for (QAction *action : {m_saveScreenshot, m_closeWindow, m_quit, m_help})
            action->setShortcutContext(Qt::ApplicationShortcut);
    }
    if (m_state) {
        connect(m_state, &AppState::vmChanged, this, &AppCommands::watchViewModel);
        // The listed signals must share one signature, or the braces would have no common type to
        // loop over.
        for (auto signal : {&AppState::navigationChanged, &AppState::isDashboardModeChanged,
                            &AppState::sampleInfoChanged})
            connect(m_state, signal, this, &AppCommands::refreshStates);
        connect(&m_state->settings(), &core::Settings::changed, this, &AppCommands::refreshStates);
    }
    // Sets the first states; vmChanged reports later changes, not a view model that is already
    // there.
    watchViewModel();
}

AppCommands::~AppCommands() = default;

// The menus belong to the bar, while the actions stay owned by this object and work without any
// bar.
void AppCommands::populate(QMenuBar *bar)
{
    QMenu *file = bar->addMenu(tr("&File"));
    file->addAction(m_saveScreenshot);
    file->addSeparator();
    file->addAction(m_closeWindow);
    file->addAction(m_quit);

    QMenu *view = bar->addMenu(tr("&View"));
    // QMenu doesn't show its actions' tooltips by default.
    view->setToolTipsVisible(true);
    for (const Toggle &t : m_toggles)
        view->addAction(t.action);
    view->addSeparator();
    view->addAction(m_addUserTrack);

    QMenu *help = bar->addMenu(tr("&Help"));
    help->addAction(m_help);
    help->addSeparator();
    help->addAction(m_checkForUpdates);
}

// Gives null for a key that has no toggle, so callers must test the result.
QAction *AppCommands::toggle(const QString &key) const
{
    for (const Toggle &t : m_toggles) {
        if (t.key == key)
            return t.action;
    }
    return nullptr;
}

// Runs at construction and whenever the view model is replaced. The old connection goes first, so
// a former view model that lives on no longer causes refreshes. Disconnecting the initial empty
// connection does nothing.
void AppCommands::watchViewModel()
{
    disconnect(m_matrixModeConnection);
    m_vm = m_state ? m_state->vm() : nullptr;
    if (m_vm)
        m_matrixModeConnection =
            connect(m_vm, &MultiRegionViewModel::matrixModeChanged, this, &AppCommands::refreshStates);
    refreshStates();
}

// Derives every state from current values and keeps none of its own, so signals may arrive in any
// order or more than once.
void AppCommands::refreshStates()
{
    m_saveScreenshot->setEnabled(m_vm != nullptr);
    // The viewer is on screen: the sample's own screen, not its dashboard.
    const bool viewerShown = m_vm && m_state->navigation() == AppNavigation::sample &&
                             !(m_state->sampleInfo() && m_state->isDashboardMode());
    // Without sample info the dashboard flag is ignored; with it, dashboard mode turns the action
    // off.
    m_addUserTrack->setEnabled(viewerShown);
    m_checkForUpdates->setEnabled(m_updater && m_updater->canCheckForUpdates());
    for (const Toggle &t : m_toggles) {
        const bool stored = m_state ? m_state->settings().boolValue(t.key, t.fallback) : t.fallback;
        t.action->setChecked(t.inverted ? !stored : stored);
    }
    // Changes just the enabled state: the check mark and the stored setting stay, ready for when
    // the base map leaves O/E mode.
    if (QAction *oe = toggle(showOEOverlay))
        oe->setEnabled(!(m_vm && m_vm->matrixMode() == MatrixMode::oeSnr));
}

// Grabs widgets, so it must run on the GUI thread. The panel and the map are required and their
// absence gives nullopt; the overlay, logo and mini-map may stay null, and composeScreenshot skips
// them.
std::optional<ScreenshotLayers> AppCommands::captureLayers() const
{
    if (!m_state || !m_state->vm())
        return std::nullopt;
    QWidget *view = m_state->contactMapView.data();
    if (!view)
        return std::nullopt;
    QWidget *content = view->window();
    if (!content)
        return std::nullopt;

    // In the window's coordinates, which is what content->grab expects.
    const QRect mapRect(view->mapTo(content, QPoint(0, 0)), view->size());
    if (mapRect.width() <= 0 || mapRect.height() <= 0)
        return std::nullopt;
    const QSizeF panelSize = m_state->dataPanelSize;
    // Each axis falls back by itself to the map's size when the panel has no measured extent.
    const double W = panelSize.width() > 0 ? panelSize.width() : mapRect.width();
    const double H = panelSize.height() > 0 ? panelSize.height() : mapRect.height();

    ScreenshotLayers layers;
    layers.size = QSizeF(W, H);
    layers.mapHeight = mapRect.height();
    // Starts at the map's top-left corner. Rounding up keeps the last fraction of a pixel: a width
    // of 812.4 grabs 813.
    layers.panel = content->grab(QRect(mapRect.topLeft(), QSize(qCeil(W), qCeil(H)))).toImage();
    if (layers.panel.isNull())
        return std::nullopt;

    if (!m_state->captureContactMap)
        return std::nullopt;
    const std::optional<QImage> map = m_state->captureContactMap();
    if (!map || map->isNull())
        return std::nullopt;
    layers.map = *map;
    layers.mapScale = content->devicePixelRatioF();
    // The same ratio for map and canvas keeps one map pixel on one canvas pixel: 1600 pixels at
    // ratio 2 are shown 800 wide and become 1600 again.
    layers.pixelRatio = layers.mapScale;
    if (m_state->captureGuidelineOverlay) {
        if (const std::optional<QImage> overlay = m_state->captureGuidelineOverlay())
            layers.overlay = *overlay;
    }

    const bool dark = ui::isDarkAppearance();
    layers.logo = BirdLoadingView::logoResource(dark);

    // The viewer's mini-map, drawn off screen in the same scheme; its own
    // palette, so the application's appearance is untouched.
    ChromosomeMiniMapView miniMap(m_state->vm());
    miniMap.setPalette(dark ? ui::darkPalette() : ui::lightPalette());
    const minimap::Config &config = miniMap.config();
    const QSize size(qCeil(config.panelWidth),
                     qCeil(minimap::miniMapHeight(m_state->vm()->viewMode() == ViewMode::single, config)));
    miniMap.resize(size);
    if (!size.isEmpty()) {
        // Sized in device pixels; with the ratio set before rendering, the view still draws in
        // logical coordinates.
        QImage image(size * layers.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(layers.pixelRatio);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves the transparent fill behind the
        // mini-map.
        miniMap.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        layers.miniMap = image;
    }
    return layers;
}

// Layers in hand mean that the state and its view model exist, so both are used below without a
// test. The name is fixed now and matches the captured regions even if the view moves during
// encoding.
void AppCommands::saveScreenshot()
{
    std::optional<ScreenshotLayers> layers = captureLayers();
    if (!layers)
        return;
    PanState *pan = m_state->vm()->panState();
    const QString name = defaultScreenshotName(pan->regionA(), pan->regionB());
    encodeAndOffer(std::move(*layers), name, m_encodeTask.renew());
}

// Layers, name and token are taken by value because the coroutine outlives the caller's arguments.
QCoro::Task<void> AppCommands::encodeAndOffer(ScreenshotLayers layers, QString name, core::CancelToken token)
{
    // This object may be destroyed while the coroutine is suspended.
    QPointer<AppCommands> self(this);
    QByteArray png;
    try {
        // A full-window PNG takes about 0.1 s to encode.
        auto work = [layers = std::move(layers)] {
            // Runs on the worker, so it works on the captured layers and uses no member.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Empty bytes are the sign of failure tested after the await; a partly written PNG
            // must not pass for a result.
            if (!composeScreenshot(layers).save(&buffer, "PNG"))
                bytes.clear();
            return bytes;
        };
        png = co_await core::offThread(std::move(work), token);
    } catch (const core::Cancelled &) {
        co_return;
    }
    // The pointer is tested before any member is used, and the token once more, since cancelling
    // may come after the encoding has finished.
    if (!self || token.isCancelled() || png.isEmpty())
        co_return;
    offerScreenshot(name, png);
}

void AppCommands::offerScreenshot(const QString &name, const QByteArray &png)
{
    QPointer<AppCommands> self(this);
    // Holds the PNG by value, as the panel answers after this function has returned. If this
    // object is gone by then, the file is still written and just the warning is dropped.
    auto write = [self, png](const QString &chosen) {
        if (chosen.isEmpty())
            return;
        const QString path = core::withExtension(chosen, u"png");
        if (const std::optional<QString> reason = writeScreenshot(path, png); reason && self)
            self->showWriteWarning(path, *reason);
    };
    if (m_savePanel) {
        m_savePanel(name, write);
        return;
    }
    // A free-standing panel that does not block; it keeps the bytes until it ends.
    QFileDialog *dialog =
        savedialog::create(nullptr, {tr("Save Screenshot"), name, tr("PNG image (*.png)"), QStringLiteral("png")});
    dialog->setObjectName(QStringLiteral("saveScreenshotPanel"));
    // Cancelling emits no fileSelected, so nothing is written. With the dialog as context, the
    // connection ends together with it.
    connect(dialog, &QFileDialog::fileSelected, dialog, write);
    dialog->open();
}

void AppCommands::showWriteWarning(const QString &path, const QString &reason)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Screenshot Not Saved"), QString(), QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("screenshotWriteWarning"));
    ui::setPlainTexts(box, tr("The screenshot could not be saved to “%1”.").arg(path), reason);
    // open() returns at once, so the box has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
