#pragma once
// The 36-point average-linkage track under the map: one strip for region A,
// or A and B side by side on one shared scale, with the virtual-4C profile of
// the point of interest. Hovering sets the POI, dragging pans and commits.
// Reads the view model's linkage arrays, POI profiles and loaded windows, and
// the settings "avgLinkageInLogScale" and "isDarkMode".

#include "viewer/tracks/LinkageRegionTrack.h"
#include "viewer/tracks/RegionStripArea.h"

namespace tracks {

class LinkageTrackArea : public RegionStripArea {
    Q_OBJECT
public:
    static constexpr int trackHeight = 36;

    explicit LinkageTrackArea(MultiRegionViewModel *vm, QWidget *parent = nullptr);

    // The strips as they are drawn now (B only in multi mode).
    LinkageRegionTrack strip(Side side);
    StripColors colors() const;
    void paintStrips(QPainter &p, QSizeF size);

protected:
    void connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections) override;
    void paintEvent(QPaintEvent *) override;
};

} // namespace tracks
