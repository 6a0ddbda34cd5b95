#pragma once
// The transparent widgets over the contact map's GL frame: the guide lines
// (triangle outline, AB boundaries, cursor guides, POI lines), the hatched
// cover of a view too narrow to show, and the hover and POI badges. None takes
// a mouse event; Qt composites them over the frame, so a repaint never runs
// the GL pass again. Geometry is pure data, shared with the tests.

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace contactmap {

enum class GuideKind { outline, abBoundary, cursor, poi };

struct GuideLine {
    QLineF line; // Qt coordinates
    GuideKind kind = GuideKind::outline;
    bool halo = true;
    friend bool operator==(const GuideLine &, const GuideLine &) = default;
};

// The lines of the guide overlay in drawing order; none for an empty size.
std::vector<GuideLine> guideLines(QSizeF size, std::optional<QPointF> cursorPoint, std::optional<double> poiFrac,
                                  bool isSingleMode);

// The pixels the lines cover, halo and antialiasing included, as a chain of
// small rectangles along each line: a diagonal line's bounding box would be
// most of the map.
QRegion lineBands(const std::vector<GuideLine> &lines);

void paintGuideOverlay(QPainter &p, QSizeF size, const std::vector<GuideLine> &lines, bool dark);

// The hatched cover of the triangle with its notice.
void paintDeactivatedCover(QPainter &p, QSizeF size, const QPalette &palette);

inline const QString deactivatedNotice = QStringLiteral("Zoom out for long-range linkage");

// A badge's text as runs: per line, a label up to and including the first ":"
// when a space follows it, and the value.
struct BadgeRun {
    int start = 0;
    int length = 0;
    bool isLabel = false;
};
struct BadgeText {
    QString text; // the lines joined by line separators
    std::vector<BadgeRun> runs;
};
BadgeText badgeText(const QString &infoText);

} // namespace contactmap

class ContactGuidelineOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ContactGuidelineOverlay(QWidget *parent = nullptr);

    // The pointer (none hides the cursor guides) and the POI along the
    // diagonal as a fraction of the width (none hides its lines). A change
    // repaints only where those lines leave and enter; the same value nothing.
    const std::optional<QPointF> &cursorPoint() const { return m_cursorPoint; }
    void setCursorPoint(std::optional<QPointF> point);
    const std::optional<double> &poiFrac() const { return m_poiFrac; }
    void setPoiFrac(std::optional<double> frac);
    // False draws the AB boundaries; a change repaints the whole overlay.
    bool isSingleMode() const { return m_isSingleMode; }
    void setSingleMode(bool single);

    // The region the last cursor or POI change asked to repaint.
    const QRegion &lastDirtyRegion() const { return m_lastDirty; }

    // The overlay in a transparent image of its size × device pixel ratio.
    QImage image() const;
    // What paintEvent draws within `region` (empty: everywhere): the outline
    // and AB boundaries from a cached layer (they change only with the size,
    // mode and appearance), the cursor and POI lines over it.
    void paint(QPainter &p, const QRegion &region = QRegion());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The cursor and POI lines, the ones that move.
    std::vector<contactmap::GuideLine> movingLines() const;
    void repaintMoved(const std::vector<contactmap::GuideLine> &before);
    // Sets a cursor or POI field and repaints what its lines leave and enter.
    template <typename T>
    void moveLines(std::optional<T> &field, std::optional<T> value);

    std::optional<QPointF> m_cursorPoint;
    std::optional<double> m_poiFrac;
    bool m_isSingleMode = false;
    QRegion m_lastDirty;
    QImage m_staticLayer;
    struct LayerKey {
        QSize size;
        qreal ratio = 0;
        bool dark = false;
        bool single = false;
        friend bool operator==(const LayerKey &, const LayerKey &) = default;
    } m_layerKey;
};

class DeactivatedContactMapView final : public QWidget {
    Q_OBJECT
public:
    explicit DeactivatedContactMapView(QWidget *parent = nullptr);

    bool isActive() const { return m_isActive; }
    // Shown or hidden only when the value changes.
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_isActive = false;
};

// The hover and POI badges: the same badge, differing in colour and in their
// distance from the top.
class ContactBadgeOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double hPad = 8;
    static constexpr double vPad = 5;
    static constexpr double birdPad = 10;
    static constexpr double birdSize = 45;
    // Between two badges stacked one under the other.
    static constexpr double stackGap = 5;

    const QString &infoText() const { return m_infoText; }
    // The same text does nothing; an empty one hides the badge; any other
    // sizes, places and shows it.
    void setInfoText(const QString &text);
    // How often the badge laid itself out (a new text).
    int layoutCount() const { return m_layoutCount; }
    // The distance of the badge's top edge from the map's.
    void setTopMargin(double margin);

protected:
    ContactBadgeOverlay(double topMargin, QWidget *parent);
    virtual QColor textColor() const = 0;
    void paintEvent(QPaintEvent *) override;

private:
    void prepareLayout(QTextLayout &layout) const;

    double m_topMargin;
    QString m_infoText;
    int m_layoutCount = 0;
};

class ContactHoverOverlay final : public ContactBadgeOverlay {
    Q_OBJECT
public:
    explicit ContactHoverOverlay(QWidget *parent = nullptr);

protected:
    QColor textColor() const override;
};

class ContactPoiOverlay final : public ContactBadgeOverlay {
    Q_OBJECT
public:
    static constexpr double topMargin = 10;
    explicit ContactPoiOverlay(QWidget *parent = nullptr);

protected:
    QColor textColor() const override;
};
