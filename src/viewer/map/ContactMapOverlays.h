#pragma once
// The transparent widgets over the contact map's GL frame: the guide lines
// (triangle outline, AB boundaries, cursor guides, POI lines), the hatched
// cover of a view too narrow to show, and the hover and POI badges. None takes
// a mouse event; Qt composites them over the frame, so a repaint never runs
// the GL pass again. Geometry is pure data, shared with the tests.

#include <QColor>
#include <QLineF>
#include <QPointF>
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
};

// The lines of the guide overlay in drawing order; none for an empty size.
std::vector<GuideLine> guideLines(QSizeF size, std::optional<QPointF> cursorPoint, std::optional<double> poiFrac,
                                  bool isSingleMode);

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

    std::optional<QPointF> cursorPoint;
    std::optional<double> poiFrac;
    bool isSingleMode = false;

    // The overlay in a transparent image of its size × device pixel ratio.
    QImage image() const;
    // What paintEvent draws: the outline and AB boundaries from a cached
    // layer (they change only with the size, mode and appearance), the cursor
    // and POI lines over it.
    void paint(QPainter &p);

protected:
    void paintEvent(QPaintEvent *) override;

private:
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

    const QString &infoText() const { return m_infoText; }
    // The same text does nothing; an empty one hides the badge; any other
    // sizes, places and shows it.
    void setInfoText(const QString &text);
    // How often the badge laid itself out (a new text).
    int layoutCount() const { return m_layoutCount; }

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
    explicit ContactPoiOverlay(QWidget *parent = nullptr);

protected:
    QColor textColor() const override;
};
