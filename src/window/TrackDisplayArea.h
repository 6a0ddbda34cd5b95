#pragma once
// The BED and VCF tracks of regions A and B side by side, in line with the map
// above them: column A over the left half, a divider, and column B in the
// rest; the shorter region is drawn at the longer one's scale, its column
// padded on its outer side. In the single view region A alone takes the whole
// width. A column holds a BED track and then a VCF track, each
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
