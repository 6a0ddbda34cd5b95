/*
 * Draws a two-thumb colour range slider and turns drags into new ranges on the view model. The
 * free functions convert between log values, track fractions and label texts, and the widget adds
 * painting and mouse handling. A press picks a thumb, which stays in m_dragging until the left
 * button is released; moves in between write the range to the model. The model's change signals
 * then trigger the repaint, so the widget keeps no copy of the range. Hovering or dragging also
 * drives an eased emphasis value that sets the opacity.
 */
#include "viewer/map/ThresholdControlView.h"

#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace contactmap {

ThresholdGeometry thresholdGeometry(float globalLogMin, float globalLogMax, float userLogMin, float userLogMax)
{
    ThresholdGeometry g;
    const float span = globalLogMax - globalLogMin;
    // An empty or inverted range falls back to 1, so the divisions below never divide by zero.
    g.range = span > 0 ? double(span) : 1.0;
    // With a full range of 0 to 8 and a chosen one of 2 to 6, the fractions are 0.25 and 0.75.
    // They are not clamped: a chosen value outside the full range gives a fraction below 0 or
    // above 1.
    g.fracLo = double(userLogMin - globalLogMin) / g.range;
    g.fracHi = double(userLogMax - globalLogMin) / g.range;
    return g;
}

QString thresholdLabel(float x, float globalLogMin, MatrixMode loadedMatrixMode)
{
    if (globalLogMin < 0)
        return QString::asprintf("%.1f", double(x));
    // Undoes a log(1 + value) scale, so a log value of 0 reads as 0.
    const float v = std::exp(x) - 1;
    if (loadedMatrixMode == MatrixMode::ice)
        return QString::asprintf("%.3f", double(v));
    // Truncated before formatting, as "%.0f" alone would round 999.7 up to "1000"; here it gives
    // "999".
    if (v < 1000)
        return QString::asprintf("%.0f", std::trunc(double(v)));
    if (v < 1'000'000)
        return QString::asprintf("%.1fK", double(v) / 1000);
    return QString::asprintf("%.1fM", double(v) / 1'000'000);
}

std::pair<float, float> thumbDragRange(double y, double h, Thumb thumb, float globalLogMin, float globalLogMax,
                                       float userLogMin, float userLogMax)
{
    const float span = globalLogMax - globalLogMin;
    const float r = span > 0 ? span : 1.0f;
    // y grows downwards while values grow upwards: on a track 80 high, y = 20 gives t = 0.75.
    double t = 1 - y / h;
    if (!(t < 1)) // 1 and beyond, and NaN
        t = 1;
    else if (t < 0)
        t = 0;
    const float candidate = float(t) * r + globalLogMin;
    const float gap = 0.05f * r;
    if (thumb == Thumb::upper) {
        // With a full range of 0 to 10 the gap is 0.5: a lower value of 4 stops the upper thumb at
        // 4.5. The limit of the full range is applied last and so wins over the gap: with the
        // lower value at 9.8 the result is 10, not 10.3.
        const float hi = std::min(std::max(candidate, userLogMin + gap), globalLogMin + r);
        return {userLogMin, hi};
    }
    // The mirror case: the gap below the upper value first, then the bottom of the full range,
    // which wins.
    const float lo = std::max(std::min(candidate, userLogMax - gap), globalLogMin);
    return {lo, userLogMax};
}

QString thresholdTitle(MatrixMode loadedMatrixMode)
{
    switch (loadedMatrixMode) {
    case MatrixMode::raw: return QStringLiteral("Contacts");
    case MatrixMode::ice: return QStringLiteral("ICE");
    case MatrixMode::oeSnr: return QStringLiteral("O/E");
    }
    return {};
}

} // namespace contactmap

using namespace contactmap;

namespace {

constexpr int margin = 4;
constexpr int columnWidth = 30;
constexpr int trackWidth = 20;
constexpr int valueWidth = 40;
constexpr int titleSpacing = 9;
// Room below the track for the lower thumb at its end.
constexpr int thumbOverhang = 7;

QFont monospaced(QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sized in pixels, as the widget's layout is fixed in pixels too.
    f.setPixelSize(9);
    f.setWeight(weight);
    return f;
}

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

ThresholdControlView::ThresholdControlView(MultiRegionViewModel *viewModel, bool invertColors, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_invertColors(invertColors)
{
    setObjectName(QStringLiteral("thresholdControlView"));
    setAttribute(Qt::WA_Hover);
    // trackRect() measures up from the bottom edge, so this sum must keep the same parts; a change
    // in one needs the same change in the other.
    setFixedSize(margin + columnWidth + margin + valueWidth + margin,
                 margin + titleHeight() + titleSpacing + trackHeight + thumbOverhang + margin);
    constexpr AnimationHint ease = AnimationHint::easeInOut(0.15);
    m_emphasisAnimation.setDuration(ease.durationMs());
    m_emphasisAnimation.setEasingCurve(ease.easingCurve());
    // Each animation step stores its value and repaints, so painting reads only m_emphasis and not
    // the animation.
    connect(&m_emphasisAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_emphasis = value.toDouble();
        update();
    });
    if (viewModel) {
        using VM = MultiRegionViewModel;
        // The title follows the loaded tiles' mode: new tiles repaint too.
        for (auto signal : {&VM::globalLogMinChanged, &VM::globalLogMaxChanged, &VM::userLogMinChanged,
                            &VM::userLogMaxChanged, &VM::tileAAChanged})
            connect(viewModel, signal, this, qOverload<>(&QWidget::update));
    }
}

void ThresholdControlView::setInvertColors(bool invert)
{
    m_invertColors = invert;
    update();
}

int ThresholdControlView::titleHeight() const
{
    // Rounded up to whole pixels so that the fixed height never cuts the title's line.
    return int(std::ceil(QFontMetricsF(monospaced(QFont::DemiBold)).height()));
}

QRectF ThresholdControlView::trackRect() const
{
    const double bottom = height() - margin - thumbOverhang;
    return {margin + (columnWidth - trackWidth) / 2.0, bottom - trackHeight, double(trackWidth), double(trackHeight)};
}

QRectF ThresholdControlView::thumbBox(Thumb thumb) const
{
    // An empty rectangle contains no point, so without a model no thumb can be hit.
    if (!m_viewModel)
        return {};
    const ThresholdGeometry g = thresholdGeometry(m_viewModel->globalLogMin(), m_viewModel->globalLogMax(),
                                                  m_viewModel->userLogMin(), m_viewModel->userLogMax());
    const QRectF track = trackRect();
    const double y = (1 - (thumb == Thumb::upper ? g.fracHi : g.fracLo)) * track.height();
    // The 20 by 20 box is larger than the drawn circle of radius 7, which makes the thumb easier
    // to grab.
    return {track.center().x() - 10, track.top() + y - 10, 20, 20};
}

void ThresholdControlView::paintEvent(QPaintEvent *)
{
    MultiRegionViewModel *vm = m_viewModel;
    if (!vm)
        return;
    // Drawn as one group, then dimmed: the track never shows through a thumb.
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels to stay sharp on dense screens; setting the ratio lets the
    // drawing below use widget coordinates.
    QPixmap group(size() * ratio);
    group.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it must be cleared before drawing.
    group.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it has finished with the pixmap before the
        // pixmap is drawn on the widget.
        QPainter p(&group);
        p.setRenderHint(QPainter::Antialiasing);
        const ThresholdGeometry g =
            thresholdGeometry(vm->globalLogMin(), vm->globalLogMax(), vm->userLogMin(), vm->userLogMax());
        const QRectF track = trackRect();
        const double h = track.height();
        const QColor text = ui::Color::slateBlue.resolved(this);

        // The title at its natural width, centred over the track, kept inside.
        const QFont titleFont = monospaced(QFont::DemiBold);
        const QString title = thresholdTitle(vm->loadedMatrixMode());
        const double tw = QFontMetricsF(titleFont).horizontalAdvance(title);
        p.setFont(titleFont);
        p.setPen(text);
        p.drawText(QRectF(std::max(0.0, track.center().x() - tw / 2), margin, tw + 1,
                          track.top() - titleSpacing - margin),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, title);

        const QColor upper = grey(m_invertColors ? 0.95 : 0.2);
        const QColor lower = grey(m_invertColors ? 0.18 : 0.92);
        QLinearGradient gradient(0, track.top(), 0, track.bottom());
        gradient.setColorAt(0, upper);
        // QGradient ignores stops outside 0 to 1, hence the clamps. The colour is flat beyond each
        // thumb and blends between them: fractions of 0.25 and 0.75 put the stops at 0.75 and 0.25
        // from the top.
        gradient.setColorAt(std::clamp(1 - g.fracHi, 0.0, 1.0), upper);
        gradient.setColorAt(std::clamp(1 - g.fracLo, 0.0, 1.0), lower);
        gradient.setColorAt(1, lower);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(track.center().x() - 4, track.top(), 8, h), 4, 4);
        p.fillPath(capsule, gradient);

        QColor outline = m_invertColors ? QColor(255, 255, 255) : QColor(0, 0, 0);
        outline.setAlphaF(0.35f);
        auto thumb = [&](double y, const QColor &fill) {
            const QPointF centre(track.center().x(), track.top() + y);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 40)); // the shadow
            p.drawEllipse(centre, 8, 8);
            p.setBrush(fill);
            p.setPen(QPen(outline, 0.5));
            p.drawEllipse(centre, 7, 7);
        };
        const double yHi = (1 - g.fracHi) * h;
        const double yLo = (1 - g.fracLo) * h;
        thumb(yHi, m_invertColors ? QColor(255, 255, 255) : QColor(0, 0, 0));
        // Drawn after the upper thumb and so on top of it, which mousePressEvent relies on when it
        // tests the lower thumb first.
        thumb(yLo, m_invertColors ? QColor(30, 30, 30) : QColor(255, 255, 255));

        if (m_emphasis > 0) {
            // Multiplies with the group's opacity below: at an emphasis of 0.5 the texts show at
            // 0.5 × 0.75 = 0.375.
            p.setOpacity(m_emphasis);
            p.setFont(monospaced(QFont::Normal));
            p.setPen(text);
            const double x = margin + columnWidth + margin;
            for (const auto &[y, value] : {std::pair{yHi, vm->userLogMax()}, std::pair{yLo, vm->userLogMin()}})
                p.drawText(QRectF(x, track.top() + y - 10, valueWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                           thresholdLabel(value, vm->globalLogMin(), vm->loadedMatrixMode()));
        }
    }
    QPainter p(this);
    p.setOpacity(0.5 + 0.5 * m_emphasis);
    p.drawPixmap(0, 0, group);
}

void ThresholdControlView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_viewModel) {
        event->ignore();
        return;
    }
    // The lower thumb lies on top: it wins where the boxes overlap.
    const QPointF p = event->position();
    if (thumbBox(Thumb::lower).contains(p))
        m_dragging = Thumb::lower;
    else if (thumbBox(Thumb::upper).contains(p))
        m_dragging = Thumb::upper;
    else {
        // A press beside both thumbs is left to the parent widget, and no drag starts.
        event->ignore();
        return;
    }
    updateEmphasis();
    // No offset between pointer and thumb centre is kept, so a press off the centre moves the
    // thumb to the pointer at once.
    drag(p.y()); // no minimum distance: the press commits
}

void ThresholdControlView::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer may leave the track during a drag; thumbDragRange clamps its position.
    if (m_dragging)
        drag(event->position().y());
}

void ThresholdControlView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // Cleared before updateEmphasis(), which reads it: the control fades only if the pointer is no
    // longer over it.
    m_dragging.reset();
    updateEmphasis();
}

void ThresholdControlView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    updateEmphasis();
}

void ThresholdControlView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    updateEmphasis();
}

void ThresholdControlView::drag(double yInWidget)
{
    MultiRegionViewModel *vm = m_viewModel;
    if (!vm || !m_dragging)
        return;
    const QRectF track = trackRect();
    // The track's top is subtracted because thumbDragRange counts from there. The value of the
    // other thumb comes back unchanged.
    const auto [lo, hi] = thumbDragRange(yInWidget - track.top(), track.height(), *m_dragging, vm->globalLogMin(),
                                         vm->globalLogMax(), vm->userLogMin(), vm->userLogMax());
    vm->setColorRange(lo, hi);
}

void ThresholdControlView::updateEmphasis()
{
    const double target = m_isHovering || m_dragging ? 1.0 : 0.0;
    // Already on the way to this target: a restart would begin the full duration again and stretch
    // the fade.
    if (m_emphasisAnimation.endValue().toDouble() == target && m_emphasisAnimation.state() == QAbstractAnimation::Running)
        return;
    m_emphasisAnimation.stop();
    // Starts from the current value, so a change of direction midway doesn't jump: leaving at 0.6
    // fades from 0.6 to 0.
    m_emphasisAnimation.setStartValue(m_emphasis);
    m_emphasisAnimation.setEndValue(target);
    m_emphasisAnimation.start();
}
