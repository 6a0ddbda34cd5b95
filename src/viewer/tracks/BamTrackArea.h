#pragma once
// The "Sequencing Reads" track: while region A spans fewer than 10,000 bp, the
// aligned reads of region A (and of region B beside it) packed into rows, with
// soft clips, mismatching bases, insertions and deletions over the reference
// letters, guide and POI lines and the read count. The strip is as tall as
// its rows (at most 650 points) and scrolls with a thin scroll bar of its own;
// a horizontal drag pans the region it starts on and commits. The view
// model's reads error shows over it as plain text.

#include "viewer/tracks/LinkageRegionTrack.h"
#include "viewer/tracks/RegionStripArea.h"

#include "dataservice/ReadRecords.h"

class QVariantAnimation;

namespace tracks {

// The row of each read: greedy, in order, by clipped extent; a read may start
// where the last one of a row ends. Rows are not capped here.
std::vector<int> packRows(const std::vector<ReadAlignment> &reads);

// What the reads canvas draws for one region.
struct ReadsRegion {
    RegionSpec region;
    const std::vector<ReadAlignment> *reads = nullptr;
    QString reference;
    qint64 referenceStart = 0;
    std::vector<qint64> guideBps;
    std::optional<double> poiFrac;
    double padLeft = 0;  // L
    double padRight = 0; // R
    bool title = false;

    static constexpr int maxRows = 150;
    qint64 span() const { return region.endBp - region.startBp; }
    // Points per base on a panel of width w.
    double pointsPerBase(double w) const;
    double pitch(double w) const { return pointsPerBase(w) >= 7 ? 13 : 10; }
    double rowHeight(double w) const { return pointsPerBase(w) >= 7 ? 9 : 7; }
    bool drawsReference(double w) const { return pointsPerBase(w) >= 7 && !reference.isEmpty(); }
    double rowsTop(double w) const { return drawsReference(w) ? 34 : 18; }
    // The x of a base-pair boundary on a panel [x0, x0 + w].
    double x(qint64 bp, double x0, double w) const;
};

// The colour of a mismatching base, by its upper-cased text.
QColor baseColor(const QString &alt);

class BamTrackArea : public RegionStripArea {
    Q_OBJECT
public:
    static constexpr qint64 maxSpan = 9'999;
    static constexpr int maxVisibleHeight = 650;
    static constexpr int collapsedHeight = 17;
    static constexpr int scrollBarWidth = 10;

    explicit BamTrackArea(MultiRegionViewModel *vm, QWidget *parent = nullptr);

    bool readsShown() const;
    int rowCount() const;
    double contentHeight() const;
    double visibleHeight() const;
    double maxScroll() const;
    double thumbHeight() const;
    double thumbOffset() const;
    double scrollOffset() const { return m_scrollOffset; }
    bool scrollBarShown() const { return readsShown() && maxScroll() > 0; }
    QRectF thumbRect() const;
    // "500 of 1,234 reads", "37 reads", or nothing.
    QString countText() const;
    bool isHeightAnimating() const;

    ReadsRegion regionInput(Side side) const;
    void paintCanvas(QPainter &p, QSizeF canvas);

protected:
    void connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections) override;
    void modelChanged() override;
    bool panStartsAt(QPointF pos) const override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void regionChanged();
    void drawRegion(QPainter &p, const ReadsRegion &r, double x0, double w, double h, const StripColors &c) const;

    double m_scrollOffset = 0;
    std::optional<double> m_thumbDragStart; // pointer y when the thumb drag began
    double m_lastThumbDrag = 0;
    QVariantAnimation *m_heightAnimation;
    std::optional<int> m_heightTarget;
    bool m_shownOnce = false;
    // Rows packed once per reads array, dropped when the reads change.
    mutable std::optional<std::vector<int>> m_rowsA, m_rowsB;
    const std::vector<int> &rowsOf(Side side) const;
    int rowsIn(Side side) const;
};

} // namespace tracks
