#pragma once
// The menu bar's commands: File (Save Screenshot…, Close Window, Quit), the
// View menu's five setting toggles and "Add BED/VCF Track…", and Help
// (Kestrine UI Help, Check for Updates…). Enabled and checked states follow the open view model, its
// matrix mode and the settings at once, so shortcuts work with menus closed.
// Also the screenshot of the viewer's data panel: a composition of prepared
// images (a pure function, testable without GL) and its save.

#include "viewer/model/ViewerTypes.h"

#include "core/Async.h"

#include <QImage>
#include <QKeySequence>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class MultiRegionViewModel;
class QAction;
class QMenuBar;
class QWidget;
class Updater;

// The bound keys; the help sheet lists these same constants.
namespace shortcuts {
inline constexpr QKeyCombination saveScreenshot = Qt::CTRL | Qt::SHIFT | Qt::Key_S;
inline constexpr QKeyCombination help = Qt::CTRL | Qt::Key_Slash;
inline constexpr QKeyCombination closeWindow = Qt::CTRL | Qt::Key_W;
inline constexpr QKeyCombination quit = Qt::CTRL | Qt::Key_Q;
// As the help sheet and menus show it ("Ctrl+Shift+S").
QString text(QKeyCombination key);
} // namespace shortcuts

// What the screenshot is composed of, in logical pixels with y growing down.
struct ScreenshotLayers {
    QSizeF size;            // W × H: the data panel, or the map where unmeasured
    double mapHeight = 0;   // the map rectangle's height
    QImage panel;           // the window's drawing of the capture rectangle
    QImage map;             // the contact map's frame, in device pixels
    double mapScale = 1;    // the window's pixel ratio: the map is shown at its pixels ÷ this
    QImage overlay;         // the guide lines, over the map; null: none
    QImage logo;            // 45 × 45, 10 in from the map's top-left; null: none
    QImage miniMap;         // 10 in from the map's top-right, at its own pixel ratio; null: none
    double pixelRatio = 1;  // of the composed image
};

// Draws the layers in order: panel, map at the top-left (its bottom `below`
// above the panel's), overlay, logo, mini-map.
QImage composeScreenshot(const ScreenshotLayers &layers);

// "Kestrine_UI_<A>_x_<B>.png", each region as chrom_start-end; "/", NUL and
// control characters from the chromosome names become "_".
QString defaultScreenshotName(const RegionSpec &a, const RegionSpec &b);

// Writes through a temporary file, so a failed write leaves any replaced
// file as it was. Gives the reason on failure.
std::optional<QString> writeScreenshot(const QString &path, const QByteArray &png);

class AppCommands final : public QObject {
    Q_OBJECT
public:
    // Settings keys of the View menu's toggles.
    static inline const QString reverseCoordDisplay = QStringLiteral("reverseCoordDisplay");
    static inline const QString showOEOverlay = QStringLiteral("showOEOverlay");
    static inline const QString hideStructuralVariants = QStringLiteral("hideStructuralVariants");
    static inline const QString avgLinkageInLogScale = QStringLiteral("avgLinkageInLogScale");
    static inline const QString opacityByLinkage = QStringLiteral("opacityByLinkage");

    // The save panel: offered the default name; calls back with the chosen
    // path, or not at all when cancelled. Never blocks.
    using SavePanel = std::function<void(const QString &defaultName, std::function<void(const QString &)> done)>;

    // window: closed by "Close Window", and the owner of the panels.
    AppCommands(AppState *state, Updater *updater, QWidget *window, QObject *parent = nullptr);
    ~AppCommands() override;

    // Adds the File, View and Help menus.
    void populate(QMenuBar *bar);

    QAction *saveScreenshotAction() const { return m_saveScreenshot; }
    QAction *closeWindowAction() const { return m_closeWindow; }
    QAction *quitAction() const { return m_quit; }
    QAction *helpAction() const { return m_help; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }
    // Enabled while the viewer is on screen; the window shows its BED and VCF
    // source fields, so that a first source can be entered.
    QAction *addUserTrackAction() const { return m_addUserTrack; }
    // The View toggle bound to a settings key.
    QAction *toggle(const QString &key) const;

    // Captures the live viewer, composes and encodes the screenshot on a
    // worker thread and then offers it in the save panel; stops silently when
    // anything it needs is missing. A second press replaces one still encoding.
    void saveScreenshot();
    // The layers from the live viewer; none where the action stops.
    std::optional<ScreenshotLayers> captureLayers() const;

    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }

signals:
    // "Add BED/VCF Track…" was chosen.
    void addUserTrackRequested();

private:
    void refreshStates();
    void watchViewModel();
    void showWriteWarning(const QString &path, const QString &reason);
    QCoro::Task<void> encodeAndOffer(ScreenshotLayers layers, QString name, core::CancelToken token);
    void offerScreenshot(const QString &name, const QByteArray &png);

    QPointer<AppState> m_state;
    QPointer<Updater> m_updater;
    QPointer<QWidget> m_window;
    QPointer<MultiRegionViewModel> m_vm;
    QMetaObject::Connection m_matrixModeConnection;
    SavePanel m_savePanel;
    core::TaskSlot m_encodeTask;

    QAction *m_saveScreenshot;
    QAction *m_closeWindow;
    QAction *m_quit;
    QAction *m_help;
    QAction *m_checkForUpdates;
    QAction *m_addUserTrack;
    struct Toggle {
        QString key;
        bool fallback;
        bool inverted;
        QAction *action;
    };
    std::vector<Toggle> m_toggles;
};
