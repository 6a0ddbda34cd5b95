#pragma once
// Regions A and B with the live pan and guide state that the contact map and
// the track views share. Owned by its MultiRegionViewModel, which writes the
// regions only through its own region setters.

#include "viewer/model/ViewerTypes.h"

#include <QObject>

#include <optional>

// Where the hover guide lines are, as fractions of the map.
struct GuidePositions {
    double rowFrac = 0;
    double colFrac = 0;

    friend bool operator==(const GuidePositions &, const GuidePositions &) = default;
};
Q_DECLARE_METATYPE(GuidePositions)

class PanState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(RegionSpec regionA READ regionA WRITE setRegionA NOTIFY regionAChanged)
    Q_PROPERTY(RegionSpec regionB READ regionB WRITE setRegionB NOTIFY regionBChanged)
    Q_PROPERTY(double trackPanOffsetA READ trackPanOffsetA WRITE setTrackPanOffsetA NOTIFY trackPanOffsetAChanged)
    Q_PROPERTY(double trackPanOffsetB READ trackPanOffsetB WRITE setTrackPanOffsetB NOTIFY trackPanOffsetBChanged)
    Q_PROPERTY(std::optional<GuidePositions> guidePositions READ guidePositions WRITE setGuidePositions NOTIFY
                   guidePositionsChanged)

public:
    PanState(RegionSpec regionA, RegionSpec regionB, QObject *parent = nullptr);
    ~PanState() override;

    const RegionSpec &regionA() const { return m_regionA; }
    const RegionSpec &regionB() const { return m_regionB; }
    // Live offsets of the region's tracks while they are dragged, in pixels.
    double trackPanOffsetA() const { return m_trackPanOffsetA; }
    double trackPanOffsetB() const { return m_trackPanOffsetB; }
    const std::optional<GuidePositions> &guidePositions() const { return m_guidePositions; }

    // Every setter notifies, also when the value is unchanged.
    void setRegionA(RegionSpec region);
    void setRegionB(RegionSpec region);
    void setTrackPanOffsetA(double offset);
    void setTrackPanOffsetB(double offset);
    void setGuidePositions(std::optional<GuidePositions> positions);

signals:
    void regionAChanged();
    void regionBChanged();
    void trackPanOffsetAChanged();
    void trackPanOffsetBChanged();
    void guidePositionsChanged();

private:
    RegionSpec m_regionA;
    RegionSpec m_regionB;
    double m_trackPanOffsetA = 0;
    double m_trackPanOffsetB = 0;
    std::optional<GuidePositions> m_guidePositions;
};
