#pragma once
// The first track under the contact map: for each region on screen a cartoon
// of its chromosome with the cytobands and, when the view model has
// transcripts, the gene models inside it. Hovering sets the region's point of
// interest, dragging pans the region and commits like a map pan, and a tap on
// a gene label opens its description popover. The area decides its own height
// (16 points, 120 with transcripts) and springs between the two.
//
// Reads the view model and its PanState; writes the POI fractions, the track
// pan offsets and isDragging, and commits navigation.

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/CytobandRegionTrack.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tracks {

class GeneDescriptionPopover;

class CytobandTrackArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedHeight = 16;
    static constexpr int expandedHeight = 120;
    // The spring of the height change.
    static constexpr double springResponse = 0.38;
    static constexpr double springDamping = 0.76;

    explicit CytobandTrackArea(MultiRegionViewModel *vm, QWidget *parent = nullptr);
    ~CytobandTrackArea() override;

    // Follows another view model (or none).
    void setViewModel(MultiRegionViewModel *vm);
    MultiRegionViewModel *viewModel() const { return m_vm; }

    // The gene whose popover is shown.
    struct ActiveGene {
        QString name;
        QRectF anchor; // the label rectangle, in area coordinates
        QUuid id;
    };
    const std::optional<ActiveGene> &activeGene() const { return m_activeGene; }
    GeneDescriptionPopover *popover() const { return m_popover; }

    bool hasGenes() const;
    // The strips as laid out now: A, and B in multi mode.
    const CytobandRegionTrack &trackA() const { return m_trackA; }
    const CytobandRegionTrack &trackB() const { return m_trackB; }
    QRectF stripRect(MultiRegionViewModel::Side side) const;
    const std::vector<GeneHitRect> &hitRects(MultiRegionViewModel::Side side) const;
    bool isHeightAnimating() const;

    // The damped spring from 0 to 1 at time seconds.
    static double springValue(double seconds);

    // Paints the strips as the widget would, for an image of that size.
    void paintStrips(QPainter &p, QSizeF size);

signals:
    void activeGeneChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    using Side = MultiRegionViewModel::Side;
    struct Strip {
        Side side;
        QRectF rect;
        CytobandRegionTrack *track;
    };

    void sync();
    void refreshHitRects();
    void updateHeight();
    std::optional<Strip> stripAt(QPointF pos);
    Strip strip(Side side);
    void setPoi(Side side, std::optional<double> frac);
    void applyTrackPan(Side side, double dx);
    void endTrackPan();
    void openPopover(const GeneHitRect &hit, const QRectF &stripRect);
    TrackColors colors() const;

    QPointer<MultiRegionViewModel> m_vm;
    QList<QMetaObject::Connection> m_connections;
    CytobandRegionTrack m_trackA;
    CytobandRegionTrack m_trackB;

    // The label rectangles of each strip and what they were computed for.
    struct HitRects {
        std::vector<GeneHitRect> rects;
        QSizeF size;
        RegionSpec region;
        double padFrac = -1;
        quint64 genesVersion = 0;
    };
    HitRects m_hitA, m_hitB;
    quint64 m_genesVersion = 1;

    QVariantAnimation *m_heightAnimation;
    bool m_shownOnce = false;
    std::optional<int> m_heightTarget;

    // The gesture under way.
    std::optional<Side> m_hoverSide;
    std::optional<Side> m_pressSide;
    QPointF m_pressPos;
    bool m_panning = false;
    double m_lastDragTranslation = 0;

    std::optional<ActiveGene> m_activeGene;
    QPointer<GeneDescriptionPopover> m_popover;
};

} // namespace tracks
