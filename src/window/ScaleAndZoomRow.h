#pragma once
// The length scale of the visible span beside the zoom pill, in the map's
// top-right corner. The pill zooms in and out by two through the view model;
// while it loads or a transition runs the pill is dimmed and lets clicks
// through to the map.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class MultiRegionViewModel;
class QVariantAnimation;

// The scale bar's numbers: the largest of 1, 2, 2.5 and 5 times a power of
// ten that 100 points cover, and its inner divisions.
struct ScaleBarLayout {
    double barBp = 0;
    double barPoints = 0;
    int parts = 5;
};
// None when there is nothing to show (no span or no width).
std::optional<ScaleBarLayout> scaleBarLayout(qint64 totalVisibleBp, double mapWidth);

class ScaleBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScaleBar(QWidget *parent = nullptr);
    void setInputs(qint64 totalVisibleBp, double mapWidth);
    const std::optional<ScaleBarLayout> &layout() const { return m_layout; }
    QString lengthText() const;
    double shownPoints() const { return m_shownPoints; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qint64 m_total = -1;
    double m_mapWidth = -1;
    std::optional<ScaleBarLayout> m_layout;
    double m_shownPoints = 0;
    QVariantAnimation *m_animation;
};

class ZoomPill final : public QWidget {
    Q_OBJECT
public:
    explicit ZoomPill(QWidget *parent = nullptr);
    void setDisabled(bool disabled);
    bool isPillDisabled() const { return m_disabled; }
    QAbstractButton *zoomInButton() const { return m_in; }
    QAbstractButton *zoomOutButton() const { return m_out; }

signals:
    void zoomIn();
    void zoomOut();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QAbstractButton *m_in;
    QAbstractButton *m_out;
    bool m_disabled = false;
};

class ScaleAndZoomRow final : public QWidget {
    Q_OBJECT
public:
    ScaleAndZoomRow(MultiRegionViewModel *viewModel, QWidget *parent = nullptr);
    void setMapWidth(double width);

    // Region A's span, plus B's in multi mode; at least 1.
    static qint64 totalVisibleBp(const MultiRegionViewModel &vm);
    static bool zoomDisabled(const MultiRegionViewModel &vm);

    ScaleBar *scaleBar() const { return m_scale; }
    ZoomPill *pill() const { return m_pill; }
    void refresh();

private:
    QPointer<MultiRegionViewModel> m_vm;
    ScaleBar *m_scale;
    ZoomPill *m_pill;
    double m_mapWidth = 0;
};
