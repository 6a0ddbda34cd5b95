#pragma once
// The 26-pixel ruler under the contact map: one tick axis in the single view,
// two in the two-region view (A on exactly the left half, B on the rest), laid
// out like the map, where the shorter region is padded on its outer side. It
// is also an input surface: hovering places the view model's point of
// interest, dragging pans the region under the press point, and the drag's end
// commits the navigation.
//
// The layout of the bar and of each axis are pure functions, so tests and
// benchmarks read ticks, labels and lines without pixels; paintEvent draws
// their result.

#include "viewer/model/PanState.h"
#include "viewer/model/ViewerTypes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class MultiRegionViewModel;

// What one axis draws (the fields its creator hands it).
struct TickAxisSpec {
    RegionSpec region;
    bool suppressLeadingEdge = false;
    bool suppressTrailingEdge = false;
    std::optional<QString> junctionLabelStr;
    bool innerEdgeIsDivider = false;
    double padFrac = 0;
    bool padLeft = true;
    std::vector<qint64> guideBps;
    std::optional<double> poiFrac;
};

// The state the bar lays itself out from.
struct TickBarInput {
    bool multi = false;
    RegionSpec regionA, regionB;
    std::optional<GuidePositions> guides;
    std::optional<double> poiA, poiB;
    std::optional<RegionSpec> loadedB;
    double width = 0;
};

// One layout pass of the bar.
struct TickBarLayout {
    bool multi = false;
    double padFracA = 0, padFracB = 0;
    // The loaded extent of B as a fraction of the map's width (absent when not
    // known), the padding of the B axis that follows from it, and the B region
    // the axis shows.
    std::optional<double> loadedExtentB;
    double effectivePadB = 0;
    RegionSpec shownB;
    bool regionsMeet = false;
    // Widths of the axes: A alone over the width, or W/2 and the rest.
    double widthA = 0, widthB = 0;
    TickAxisSpec axisA, axisB;
};

TickBarLayout layoutTickBar(const TickBarInput &in);

// The step between ticks: the first of 1 kb, 2 kb, 5 kb, 10 kb, … whose bound
// (5 steps + 5) the span is below; 2 Gb from there on.
qint64 tickStep(qint64 span);

// The fonts of every axis: one family, size and baseline, so the junction
// text's halves drawn by the two axes meet.
struct TickAxisFonts {
    TickAxisFonts(const QFont &regular, const QFont &bold);
    QFont regular, bold;
    QFontMetricsF regularMetrics, boldMetrics;
    // The width of a text: digits, separators and chromosome names are
    // measured once per character (the axis font has no kerning), anything
    // else by the metrics.
    double width(QStringView text, bool bold = false) const;
    static const TickAxisFonts &standard();

private:
    std::array<double, 128> m_regularAscii{};
    std::array<double, 128> m_boldAscii{};
};

// What one axis of width w draws. Texts have their top at y 9; tick and edge
// lines run from y 0 to 7; guides and the POI run the full height.
struct TickAxisLayout {
    struct Tick {
        double x = 0;
        QString label;
        bool labelShown = false;
    };
    bool drawn = false; // nothing at all for an empty span or width
    std::vector<Tick> ticks;
    std::optional<double> leadingEdgeX;
    // The leading label: the chromosome (bold), then ":" and the value.
    QString leftChrom, leftValue;
    double leftLabelX = 0;
    bool leftLabelShown = false;
    std::optional<double> trailingEdgeX;
    QString rightLabel;
    double rightLabelRight = 0; // its top-right corner's x
    bool rightLabelShown = false;
    QString junctionText;
    std::optional<double> junctionX; // centre of the junction text
    std::vector<double> guideXs;
    std::optional<double> poiX;
};

TickAxisLayout layoutTickAxis(const TickAxisSpec &spec, double width, const TickAxisFonts &fonts = TickAxisFonts::standard());

// Both axes of a bar laid out (B's only in the two-region view), their texts
// kept apart in screen order, across the join too: a text that would come
// closer than labelGap to the one before it (joinGap when that one belongs to
// the other region) is left out, unless it is a region's leading label, which
// moves right past it while its axis has room.
struct TickBarAxes {
    static constexpr double labelGap = 4;
    static constexpr double joinGap = 12;
    TickAxisLayout a, b;
};
TickBarAxes layoutTickAxes(const TickBarLayout &layout, const TickAxisFonts &fonts = TickAxisFonts::standard());

// Draws an axis laid out for `size` with the painter's origin at its top-left
// corner; the caller clips it to its own rectangle.
void paintRegionTickAxis(QPainter &p, const TickAxisLayout &layout, QSizeF size, const QColor &color,
                         const QColor &guideColor, const QColor &poiColor,
                         const TickAxisFonts &fonts = TickAxisFonts::standard());

class GenomicTickBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 26;
    static constexpr double dragThreshold = 3;

    GenomicTickBar(MultiRegionViewModel *viewModel, PanState *panState, QWidget *parent = nullptr);

    // The layout for the current state at the bar's width.
    TickBarLayout currentLayout() const;
    static TickBarInput input(const MultiRegionViewModel &vm, double width);

    // The hover's fraction for a pointer at x over a bar of width w: side A
    // (true) or B and the fraction, absent off the data or when not finite.
    static std::pair<bool, std::optional<double>> hoverFraction(const TickBarLayout &layout, double x, double w);

    // Paints the whole bar for width w (the widget and the benchmark).
    static void paintBar(QPainter &p, const TickBarLayout &layout, double w, const QPalette &palette);

    QSize sizeHint() const override { return {400, barHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void hoverAt(double x);
    void dragChanged(double x, double translation);
    void dragEnded(double x);
    // The drag's POI fraction for side A or B at x.
    std::optional<double> dragFraction(bool sideA, double x) const;

    QPointer<MultiRegionViewModel> m_vm;
    QPointer<PanState> m_pan;
    std::optional<QPointF> m_pressPos;
    bool m_pressSideA = true;
    bool m_dragging = false;
    double m_lastDragTranslation = 0;
};
