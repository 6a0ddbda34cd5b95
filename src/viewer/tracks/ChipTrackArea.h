#pragma once
// The ChIP-seq tracks under the map: one row per chosen track with its label,
// bars of the binned signal on a scale both regions share, guide and POI lines
// with the value under each, and a loading text while the signal is on its
// way. Regions wider than the "trackChipMaxSpanMb" limit show only the names
// and the limit. Hovering sets the POI, dragging pans and commits.

#include "viewer/tracks/LinkageRegionTrack.h"
#include "viewer/tracks/RegionStripArea.h"

#include <QHash>

class QTimer;

namespace tracks {

// The span limit in base pairs: the setting read as an integer number of Mb,
// 5 Mb when unset or below 1.
qint64 chipSpanLimitBp();
// "Available below 5 Mb" with the limit in force.
QString chipLimitText();

class ChipRegionTrack {
public:
    static constexpr double rowHeight = 36;
    static constexpr double narrowRowHeight = 17;

    std::vector<ChipTrackDef> tracks;
    ChipData chipData;
    bool tooWide = false;
    bool isRegionB = false;
    RegionSpec region;
    double padFrac = 0;
    bool padLeft = true;
    std::vector<qint64> guideBps;
    bool isLoading = false;
    std::optional<double> poiFrac;
    QHash<QString, double> sharedMaxByTrack;
    std::optional<RegionSpec> dataRegion;
    bool showScale = false;
    int strideFactor = 1;

    struct Bar {
        QRectF rect;
        int track;
    };
    // The bars of every track for a strip of width w.
    std::vector<Bar> bars(double w) const;
    // A group's value: the largest non-nil value above 0, if any.
    static std::optional<double> groupValue(const std::vector<std::optional<double>> &values, size_t from, size_t to);

    struct ValueLabel {
        int track;
        double x;
        QString text;
        QColor color;
        GuideLabelSide side;
    };
    std::vector<ValueLabel> valueLabels(double w, const StripColors &colors) const;
    // Whether the loading text shows on this strip.
    bool showsLoading() const { return !isRegionB && isLoading && chipData.isEmpty() && !tooWide; }

    void paint(QPainter &p, QSizeF size, const StripColors &colors, int loadingPhase) const;

private:
    double dataOffset(double w) const { return padLeft ? w * padFrac : 0; }
    double dataWidth(double w) const { return (1 - padFrac) * w; }
    double x(qint64 bp, double w) const { return StripMapping{region, padFrac, padLeft}.xPosition(bp, w); }
};

class ChipTrackArea : public RegionStripArea {
    Q_OBJECT
public:
    explicit ChipTrackArea(MultiRegionViewModel *vm, QWidget *parent = nullptr);

    static bool isTooWide(const RegionSpec &region);
    // 36 points a row, 17 when region A is too wide; 0 without tracks.
    int trackAreaHeight() const;
    QHash<QString, double> computeSharedMaxByTrack() const;
    ChipRegionTrack strip(Side side) const;
    bool isLoadingTextShown() const;
    bool isLoadingTimerActive() const;
    // 0 to 3: which of "-", "\", "|", "/" the loading text ends with.
    static int loadingPhase(qint64 msecsSinceEpoch);

    void paintStrips(QPainter &p, QSizeF size);

protected:
    void connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections) override;
    void modelChanged() override;
    void paintEvent(QPaintEvent *) override;

private:
    QTimer *m_loadingTimer;
};

} // namespace tracks
