#pragma once
// The BED and VCF tracks of regions A and B side by side: column A as wide as
// A's share of the two spans (half each when both are empty), a divider, and
// column B in the rest. In the single view, as under its map, region A alone
// takes the whole width. A column holds a BED track and then a VCF track, each
// only while it has features. The area is as high as its content.

#include <QPointer>
#include <QWidget>

class MultiRegionViewModel;
class QFrame;

namespace tracks {
class BedTrackView;
class VcfTrackView;
} // namespace tracks

class TrackDisplayArea final : public QWidget {
    Q_OBJECT
public:
    explicit TrackDisplayArea(MultiRegionViewModel *viewModel, QWidget *parent = nullptr);

    // The width of column A for the two spans at width w (the divider and
    // column B take the rest).
    static double columnAWidth(qint64 spanA, qint64 spanB, double w);

    QWidget *columnA() const { return m_columnA; }
    QWidget *columnB() const { return m_columnB; }
    tracks::BedTrackView *bedTrack(bool regionA) const { return regionA ? m_bedA : m_bedB; }
    tracks::VcfTrackView *vcfTrack(bool regionA) const { return regionA ? m_vcfA : m_vcfB; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTracks();
    void placeColumns();

    QPointer<MultiRegionViewModel> m_vm;
    QWidget *m_columnA;
    QWidget *m_columnB;
    QFrame *m_divider;
    tracks::BedTrackView *m_bedA, *m_bedB;
    tracks::VcfTrackView *m_vcfA, *m_vcfB;
};
