#pragma once
// What the genome viewer shows below the region axis bar: the data panel (the
// contact map with its controls and overlays, the tick bar, the track column
// and the user's BED/VCF rows) and, while a BED or VCF source is set, the
// source fields. Built once per view model; rows are shown and hidden as the
// view model changes, never rebuilt. The map is W wide and W / 2 high, W the
// width the window measured (0 until then: the map has no height).
//
// It also installs the map and its captures into AppState, reports the data
// panel's size, and presents the popover of a clicked SV marker with its
// "Go to" and "Edit" actions.

#include "app/AppState.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ChromosomeMiniMapView;
class ContactLoadingOverlay;
class GenomicTickBar;
class MultiModeTrackDivider;
class MultiRegionContactView;
class PerfHUDOverlay;
class QGraphicsOpacityEffect;
class QLineEdit;
class QPainter;
class QPushButton;
class ReferenceTracksHeader;
class ResolutionTierSelector;
class ScaleAndZoomRow;
class SingleTransitionMask;
class SplitTransitionOverlay;
#include "viewer/map/SVMarkerInfoPopover.h"
class TrackDisplayArea;

// The four source fields' texts: they belong to the window and outlive a
// workspace (a new view model keeps what was typed).
struct SourceFieldTexts {
    QString bedA, bedB, vcfA, vcfB;
};

class SampleWorkspace final : public QWidget {
    Q_OBJECT
public:
    enum class SourceField { bedA, bedB, vcfA, vcfB };

    SampleWorkspace(AppState *state, MultiRegionViewModel *vm, SourceFieldTexts *texts, QWidget *parent = nullptr);
    ~SampleWorkspace() override;

    // W: the map's width (and every row's); 0 leaves the map without height.
    void setMapWidth(int width);
    int mapWidth() const { return m_mapWidth; }

    // The unit point of the popover's anchor on a map of this size.
    static QPointF popoverAnchorUnit(double anchorX, double anchorY, QSizeF mapSize);
    // The SV table row a marker's variant key names ("svs:3" → 3), if any.
    static std::optional<qint64> svRowIndexForKey(const QString &variantKey, qint64 rowCount);
    // Whether any of the four BED/VCF sources is set.
    static bool showsSourcePanels(const MultiRegionViewModel &vm);
    // "Add BED/VCF Track…": the source panels also without a source, the
    // fields of unset sources empty, the first of them focused. Once a source
    // is set they follow the sources again.
    void showSourcePanels();

    // The actions of the marker popover (run queued by the popover).
    void goToMarkerSV(const SVMarkersState::SVMarker &marker);
    void editMarkerSV(const SVMarkersState::SVMarker &marker);

    // Source fields: Return stores the text as typed (empty: none) and
    // refetches; Clear empties source, loaded rows and text.
    void submitSource(SourceField field);
    void clearSource(SourceField field);
    QLineEdit *sourceEdit(SourceField field) const;
    QPushButton *clearButton(SourceField field) const;

    MultiRegionContactView *map() const { return m_map; }
    QWidget *dataPanel() const { return m_dataPanel; }
    QWidget *mapStack() const { return m_mapStack; }
    QWidget *trackColumn() const { return m_trackColumn; }
    QWidget *cytobandRow() const { return m_cytobandRow; }
    QWidget *readsRow() const { return m_readsRow; }
    QWidget *userTrackRows() const { return m_userRows; }
    QWidget *sourcePanels() const { return m_sourcePanels; }
    QWidget *mapControls() const { return m_mapControls; }
    ContactLoadingOverlay *loadingOverlay() const { return m_loadingOverlay; }
    PerfHUDOverlay *perfHUD() const { return m_hud; }
    ScaleAndZoomRow *scaleAndZoom() const { return m_scaleAndZoom; }
    ResolutionTierSelector *tierSelector() const { return m_tiers; }
    SplitTransitionOverlay *splitOverlay() const { return m_splitOverlay; }
    MultiModeTrackDivider *divider() const { return m_divider; }
    SVMarkerInfoPopover *markerPopover() const { return m_popover; }
    double refTracksBoundaryY() const { return m_refTracksBoundaryY; }
    // The track fade applied to the tick bar and the rows (1: no effect).
    double trackFade() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeMapStack();
    QWidget *makeSourcePanels();
    QWidget *makeSourceField(SourceField field);
    void placeMapOverlays();
    void placePanelOverlays();
    void paintBirdBackdrop(QPainter &p);
    void updateHitAreas();
    void refreshTrackColumn();
    void refreshUserRows();
    void refreshTrackFade();
    void refreshDivider();
    void refreshSvMarkers();
    void refreshPopover();
    void reportPanelSize();
    void installMapIntoState();
    std::optional<QString> source(SourceField field) const;
    QString &text(SourceField field);

    QPointer<AppState> m_state;
    QPointer<MultiRegionViewModel> m_vm;
    SourceFieldTexts *m_texts;
    int m_mapWidth = 0;
    double m_refTracksBoundaryY = 0;
    bool m_sizeReportQueued = false;
    bool m_sourcePanelsRequested = false;

    QWidget *m_dataPanel;
    QWidget *m_mapStack = nullptr;
    MultiRegionContactView *m_map = nullptr;
    SingleTransitionMask *m_mask = nullptr;
    QWidget *m_mapControls = nullptr;
    ChromosomeMiniMapView *m_miniMap = nullptr;
    ScaleAndZoomRow *m_scaleAndZoom = nullptr;
    ResolutionTierSelector *m_tiers = nullptr;
    ContactLoadingOverlay *m_loadingOverlay = nullptr;
    PerfHUDOverlay *m_hud = nullptr;
    QWidget *m_tracks = nullptr; // tick bar, track column and user rows: the track fade
    QGraphicsOpacityEffect *m_fadeEffect = nullptr;
    GenomicTickBar *m_tickBar = nullptr;
    QWidget *m_trackColumn = nullptr;
    QWidget *m_cytobandRow = nullptr;
    QWidget *m_readsRow = nullptr;
    ReferenceTracksHeader *m_refHeader = nullptr;
    QWidget *m_userRows = nullptr;
    QWidget *m_userRowsTop = nullptr; // divider and display area, only with loaded rows
    TrackDisplayArea *m_trackDisplay = nullptr;
    QWidget *m_sourcePanels = nullptr;
    QWidget *m_sourceDivider = nullptr;
    QLineEdit *m_edits[4] = {};
    QPushButton *m_clears[4] = {};
    SplitTransitionOverlay *m_splitOverlay = nullptr;
    MultiModeTrackDivider *m_divider = nullptr;
    QPointer<SVMarkerInfoPopover> m_popover;
    std::optional<SVMarkerPopoverState> m_popoverState;
};
