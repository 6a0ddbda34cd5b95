#pragma once
// One region's strip of the average-linkage track: a caption, the scale, the
// average curve (red above and blue below zero for O/E, navy for raw counts),
// the virtual-4C profile of the point of interest in orange, guide and POI
// lines, and the value under each guide. A plain painter: the area fills its
// inputs and paints it.

#include "viewer/model/ViewerTypes.h"
#include "viewer/model/ChipTrackDef.h"
#include "viewer/tracks/TrackLayout.h"

#include <QColor>
#include <QPolygonF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace tracks {

// The colours of a strip drawing, resolved from the palette and the
// "isDarkMode" setting.
struct StripColors {
    QColor navy;
    QColor orange;
    QColor text;       // labels and scales
    QColor secondary;  // secondary labels
    QColor background; // the window background
};

// The strip colours for a widget: the palette's, and text by "isDarkMode".
StripColors stripColors(const QWidget *widget);

struct LinkageMaxima {
    float avg = 0;
    float poi = 0;
};

class LinkageRegionTrack {
public:
    static constexpr double height = 36;

    std::vector<float> linkage;
    std::vector<float> poiLinkage;
    RegionSpec region;
    bool isRegionB = false;
    double padFrac = 0;
    bool padLeft = true;
    std::vector<qint64> guideBps;
    std::optional<double> poiFrac;
    double viewWidth = 0;
    float sharedAvgMax = 0;
    float sharedPoiMax = 0;
    std::optional<RegionSpec> dataRegion;
    bool showScale = false;
    bool linearScale = false;
    bool oeMode = false;
    int strideFactor = 1;

    // The scale both strips share, from the view model's unsmoothed arrays.
    // NaN (a masked bin) never counts.
    static LinkageMaxima sharedMaxima(const std::vector<float> &linkageA, const std::vector<float> &linkageB,
                                      const std::vector<float> &poiA, const std::vector<float> &poiB, bool oeMode,
                                      bool logScale);

    // The scale maxima of this strip: the shared ones, else its own.
    float avgMax() const;
    float poiMax() const;
    // y of a value against a maximum.
    double yFor(double v, double max) const;
    // The scale text and, with a profile scale, its orange POI run.
    std::pair<QString, QString> scaleTexts() const;
    // How strongly the average curve shows (it recedes behind a profile).
    double curveFade() const { return poiLinkage.empty() ? 1.0 : 0.375; }
    bool hasDataWindow() const { return dataRegion && dataRegion->endBp - dataRegion->startBp >= 1; }
    // Whether the virtual-4C profile is drawn.
    bool drawsProfile() const;

    // Screen x of a base pair for a strip of width w.
    double x(qint64 bp, double w) const;
    // The bin centres' x of the data window.
    std::vector<double> binXs(double w) const;

    struct GuideLabel {
        double x;
        QString text;
        GuideLabelSide side;
    };
    // The value labels under the guides (data window only).
    std::vector<GuideLabel> guideLabels(double w) const;

    void paint(QPainter &p, QSizeF size, const StripColors &colors) const;
};

} // namespace tracks
