#pragma once
// The input every strip track under the map shares: hovering sets the point
// of interest of the region under the pointer (at most one region holds one),
// and a horizontal drag of 3 points or more pans the region it started on,
// lets the point of interest follow the pointer, and commits like a map pan.
// The tracks that draw a strip per region derive from it and paint.

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/TrackLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tracks {

// Writes a region's POI fraction (the view model then redoes the profiles
// unless a drag or a refetch holds them).
void setPoiFraction(MultiRegionViewModel &vm, MultiRegionViewModel::Side side, std::optional<double> frac);

class RegionStripArea : public QWidget {
    Q_OBJECT
public:
    using Side = MultiRegionViewModel::Side;

    explicit RegionStripArea(QWidget *parent = nullptr);
    ~RegionStripArea() override;

    void setViewModel(MultiRegionViewModel *vm);
    MultiRegionViewModel *viewModel() const { return m_vm; }

    bool isMulti() const;
    TrackPads pads() const;
    // The region a drag starting at x pans: A in single mode or left of W/2.
    Side dragSide(double startX) const;
    // The POI fraction of a pointer at x over the area while hovering, and
    // while dragging on a side (region B's drag frame is a point narrower).
    std::optional<double> hoverFraction(Side side, double x) const;
    std::optional<double> dragFraction(Side side, double x) const;

protected:
    // Called when the model changes: connect what the subclass draws, each
    // connection added to `connections` (dropped with the next model).
    virtual void connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections);
    // Called for every change the area follows.
    virtual void modelChanged() { update(); }
    // Whether hovering and dragging write the POI.
    void setPoiFollowsPointer(bool follows) { m_poiFollows = follows; }
    // The width counted for the pan (the whole area).
    virtual double panWidth() const { return width(); }
    // Whether a press at pos may start a pan.
    virtual bool panStartsAt(QPointF) const { return true; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    void hoverAt(double x);
    void hoverEnded();

private:
    void setPoi(Side side, std::optional<double> frac);

    QPointer<MultiRegionViewModel> m_vm;
    QList<QMetaObject::Connection> m_connections;
    bool m_poiFollows = true;
    std::optional<QPointF> m_pressPos;
    bool m_panning = false;
    double m_lastDragTranslation = 0;
};

} // namespace tracks
