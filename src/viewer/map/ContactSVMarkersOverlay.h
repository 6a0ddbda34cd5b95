#pragma once
// The sample's structural variants as rings on the contact map, at the pixel
// of the contact between their two breakends, with the hovered one's label.
// Ring positions are computed once per state or size change; drawing and hit
// tests read the cache. Transparent for mouse events: the map's press handler
// asks markerHit first and hands a hit to the click path.

#include "viewer/map/SVMarkersState.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace contactmap {

// Where a marker's ring lies (y measured upward from the bottom edge), or
// nothing when the contact is not in view: AA first, then BB, then end 1 in A
// with end 2 in B, then the reverse; single mode ignores region B.
std::optional<QPointF> markerPoint(const SVMarkersState::SVMarker &marker, const SVMarkersState &state, double w,
                                   double h);

QColor markerColor(const SVMarkersState::SVMarker &marker);

// The label's top-left corner (Qt coordinates) for a ring centre, text size
// and overlay width: 15 px above the ring, kept 6 px inside either edge.
QPointF markerLabelOrigin(QPointF ringCentre, QSizeF textSize, double width);

} // namespace contactmap

class ContactSVMarkersOverlay final : public QWidget {
    Q_OBJECT
public:
    // A placed marker: points into the state's markers, which the overlay
    // holds while the cache lives.
    struct CachedMarker {
        const SVMarkersState::SVMarker *marker = nullptr;
        QPointF point; // Qt coordinates
    };

    static constexpr double hitRadius = 9;

    explicit ContactSVMarkersOverlay(QWidget *parent = nullptr);

    const SVMarkersState &state() const { return m_state; }
    // An equal state does nothing; another re-places the rings and redraws.
    void setState(const SVMarkersState &state);

    const std::optional<QUuid> &hoveredSvId() const { return m_hoveredSvId; }
    void setHoveredSvId(std::optional<QUuid> id);

    bool isHiddenForFlip() const { return m_isHiddenForFlip; }
    // Fades the rings out (0.1 s) or back in (0.18 s).
    void setHiddenForFlip(bool hidden);
    double opacity() const { return m_opacity; }

    // The topmost ring within the hit radius of a point.
    std::optional<CachedMarker> markerHit(QPointF point) const;
    // Whether a press there belongs to a ring (not under hideAll or a flip).
    bool takesPress(QPointF point) const;
    // The 14 × 14 click rectangle about a ring centre.
    static QRectF clickRect(QPointF centre);

    const std::vector<CachedMarker> &cachedMarkers() const { return m_cached; }

    std::function<void(const SVMarkersState::SVMarker &, QRectF)> onMarkerClicked;

    // A press on a ring: tells onMarkerClicked. True when a ring took it.
    bool pressAt(QPointF point);

    // The rings and the hovered marker's label, as paintEvent draws them.
    void paint(QPainter &p) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuildMarkerPoints();

    SVMarkersState m_state;
    std::optional<QUuid> m_hoveredSvId;
    bool m_isHiddenForFlip = false;
    double m_opacity = 1;
    QVariantAnimation m_fade;
    std::vector<CachedMarker> m_cached;
    // One drawn ring per colour, size and pixel ratio, blitted for every marker.
    mutable QHash<QString, QImage> m_ringSprites;
};
