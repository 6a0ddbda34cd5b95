#pragma once
// The colour threshold slider beside the contact map: two thumbs on a short
// vertical track that set the view model's colour range, committing at every
// movement and keeping the two values 5% of the full range apart. Reads the
// range and the loaded matrix mode from the view model; dimmed while idle.

#include "viewer/model/MultiRegionViewModel.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <utility>

namespace contactmap {

struct ThresholdGeometry {
    double range = 1;  // the full range, 1 when not positive
    double fracLo = 0; // the chosen range as fractions of it
    double fracHi = 1;
};
ThresholdGeometry thresholdGeometry(float globalLogMin, float globalLogMax, float userLogMin, float userLogMax);

// A value as the slider writes it: the log value itself over a negative range,
// else the contact value exp(x) − 1 ("%.3f" balanced, whole below 1,000, then K
// and M with one decimal).
QString thresholdLabel(float x, float globalLogMin, MatrixMode loadedMatrixMode);

enum class Thumb { upper, lower };
// The range to commit for a drag of a thumb to y (from the track's top) on a
// track of height h.
std::pair<float, float> thumbDragRange(double y, double h, Thumb thumb, float globalLogMin, float globalLogMax,
                                       float userLogMin, float userLogMax);

QString thresholdTitle(MatrixMode loadedMatrixMode);

} // namespace contactmap

class ThresholdControlView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackHeight = 80;

    ThresholdControlView(MultiRegionViewModel *viewModel, bool invertColors, QWidget *parent = nullptr);

    void setInvertColors(bool invert);
    bool isHovering() const { return m_isHovering; }
    bool isDragging() const { return m_dragging.has_value(); }
    // 0 idle, 1 hovered or dragged (eased): the group opacity is 0.5 + 0.5·e,
    // the value texts' opacity e.
    double emphasis() const { return m_emphasis; }

    // The track's rectangle and a thumb's hit box, in widget coordinates.
    QRectF trackRect() const;
    QRectF thumbBox(contactmap::Thumb thumb) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void drag(double yInWidget);
    void updateEmphasis();
    int titleHeight() const;

    QPointer<MultiRegionViewModel> m_viewModel;
    bool m_invertColors = false;
    bool m_isHovering = false;
    std::optional<contactmap::Thumb> m_dragging;
    double m_emphasis = 0;
    QVariantAnimation m_emphasisAnimation;
};
