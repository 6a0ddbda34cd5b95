#pragma once
// The drawings over the data panel that follow the view model's transitions,
// all transparent for the mouse:
// - SplitTransitionOverlay: the split animation, veils over the blocks A-A,
//   A-B and B-B and guide lines growing from the base middle of the map.
// - MultiModeTrackDivider: the line between the A and B halves of the track
//   column in multi-region mode.
// - SingleTransitionMask: while one region of two expands to the whole view,
//   the window background everywhere outside that region's block (the block
//   grows with the map's zoom).
// The map is the triangle standing on its base, W wide and W / 2 high.

#include "viewer/model/ViewerTypes.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class MultiRegionViewModel;
class QPainter;

namespace overlays {

// The split overlay's shapes for a map W wide and a panel H high.
struct SplitShapes {
    QPainterPath veilAA, veilAB, veilBB;
    QPainterPath lines; // trimmed to the progress
};
SplitShapes splitShapes(double w, double dataPanelHeight, double linesProgress);

// Regions meet when A's inner edge equals B's (orientation taken into account).
bool regionsMeet(ViewMode mode, const RegionSpec &a, const RegionSpec &b);
// The divider's segment (top, bottom); none when it has no length.
std::optional<std::pair<double, double>> dividerSpan(double w, bool meet, double refTracksBoundaryY,
                                                     double dataPanelHeight);
// The anchor's block of a w × h map scaled by `scale` about the bottom corner
// on the anchor's side.
QPainterPath singleTransitionBlock(double w, double h, SingleTransitionAnchor anchor, double scale = 1.0);

} // namespace overlays

class SplitTransitionOverlay final : public QWidget {
    Q_OBJECT
public:
    SplitTransitionOverlay(MultiRegionViewModel *vm, QWidget *parent = nullptr);
    void setDataPanelHeight(double height);
    void setMapWidth(double width);
    // Whether anything is drawn at the view model's current values.
    bool drawsAnything() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<MultiRegionViewModel> m_vm;
    double m_panelHeight = 0;
    double m_mapWidth = 0;
};

class MultiModeTrackDivider final : public QWidget {
    Q_OBJECT
public:
    MultiModeTrackDivider(MultiRegionViewModel *vm, QWidget *parent = nullptr);
    void setInputs(double dataPanelHeight, double refTracksBoundaryY);
    std::optional<std::pair<double, double>> span() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<MultiRegionViewModel> m_vm;
    double m_panelHeight = 0;
    double m_boundary = 0;
};

class SingleTransitionMask final : public QWidget {
    Q_OBJECT
public:
    SingleTransitionMask(MultiRegionViewModel *vm, QWidget *parent = nullptr);
    bool isMasking() const;
    // What it draws, in its own coordinates (also for a native window above
    // it that draws what lies beneath itself).
    void paint(QPainter &p) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    QPointer<MultiRegionViewModel> m_vm;
};
