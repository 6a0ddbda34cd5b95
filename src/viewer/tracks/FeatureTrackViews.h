#pragma once
// The BED and VCF tracks of one region: boxes for the features of an attached
// BED source (named when wide enough) and a line for each variant of an
// attached VCF source, mirrored in a reversed region like the other tracks.
// They take no input.

#include "dataservice/TrackRecords.h"
#include "viewer/model/ViewerTypes.h"

#include <QWidget>

#include <vector>

namespace tracks {

class BedTrackView : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackHeight = 60;

    explicit BedTrackView(QWidget *parent = nullptr);
    void setFeatures(std::vector<BedFeature> features, RegionSpec region);

    struct Box {
        QRectF rect;
        QString name; // empty when not drawn
    };
    // The boxes of the overlapping features for a canvas of that size.
    static std::vector<Box> boxes(const std::vector<BedFeature> &features, const RegionSpec &region, QSizeF size);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<BedFeature> m_features;
    RegionSpec m_region;
};

class VcfTrackView : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackHeight = 40;

    explicit VcfTrackView(QWidget *parent = nullptr);
    void setVariants(std::vector<VcfVariant> variants, RegionSpec region);

    // The x of each drawn variant for a canvas of width w.
    static std::vector<double> lineXs(const std::vector<VcfVariant> &variants, const RegionSpec &region, double w);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<VcfVariant> m_variants;
    RegionSpec m_region;
};

} // namespace tracks
