/*
 * Draws the split icon and works out the diamond's look from hover, press, the pulse phase and the
 * view model's state. iconScale() and iconOpacity() give the target look, and retarget() moves the
 * shown values there, at once or by animation. applyShown() passes them to the caption and
 * repaints the diamond, which reads them back from its owner. During a split the looping pulse
 * drives the phase; afterwards the look moves back to rest or hover.
 */
#include "window/SplitRegionButton.h"

#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/MainWindowHelpers.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

// Vertical sizes and stroke widths come from the frame's height, horizontal places from its width.
// For a height of 15 the line is 1.95 wide and k is 8.19, which makes a head about 4.5 long and
// 7.4 high.
void paintSplitArrowsIcon(QPainter &p, const QRectF &frame, const QColor &color)
{
    const double w = frame.width();
    const double h = frame.height();
    const double lw = 0.13 * h;
    const double k = 4.2 * lw;
    const double y = 0.5 * h;
    // The saved state covers the render hint, pen and brush as well as the shift, so the caller's
    // painter comes back as it was.
    p.save();
    p.translate(frame.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    auto head = [&](double tipX) {
        QPainterPath path;
        path.moveTo(tipX, y);
        path.lineTo(tipX - 0.55 * k, y - 0.45 * k);
        path.lineTo(tipX - 0.55 * k, y + 0.45 * k);
        path.closeSubpath();
        p.fillPath(path, color);
    };
    auto stroke = [&](const QPainterPath &path) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    // Both arrows point right. In a frame 26 wide their tips lie at 10.92 and 24.96, with the bar
    // between them at 13.
    QPainterPath left;
    window::arrowShaftPath(left, 0.08 * w, y, 0.42 * w, k);
    stroke(left);
    head(0.42 * w);
    QPainterPath right;
    window::arrowShaftPath(right, 0.62 * w, y, 0.96 * w, k);
    stroke(right);
    head(0.96 * w);
    QPainterPath bar;
    window::centeredVerticalStrokePath(bar, 0.5 * w, y, 0.84 * h);
    stroke(bar);
    p.restore();
}

SplitArrowsIcon::SplitArrowsIcon(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    // Clicks and hover go to the widget underneath, so the icon can lie on a control without
    // blocking it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SplitArrowsIcon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SplitArrowsIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSplitArrowsIcon(p, QRectF(rect()), m_color);
}

// The diamond; it reports hover and press to its row.
class SplitDiamondButton final : public QAbstractButton {
public:
    explicit SplitDiamondButton(SplitRegionButton *owner) : QAbstractButton(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("splitButton"));
        setToolTip(QStringLiteral("Split current view into Regions A and B"));
        setAttribute(Qt::WA_Hover);
        setFixedSize(SplitRegionButton::buttonSide, SplitRegionButton::buttonSide);
    }

protected:
    void enterEvent(QEnterEvent *e) override
    {
        m_owner->setHovering(true);
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        m_owner->setHovering(false);
        QAbstractButton::leaveEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_owner->shownOpacity());
        // The origin moves to the centre before scaling, so the diamond grows about its middle and
        // not from a corner.
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(m_owner->shownScale(), m_owner->shownScale());
        const QColor navy = ui::Color::brandNavy.resolved(this);
        // The rotation is undone before the arrows are drawn, so they stay level; the scale was
        // set earlier and still applies to them.
        p.save();
        p.rotate(45);
        QPainterPath square;
        // Turned by 45 degrees, a side of 30 spans about 42.4, which fits the 44 of the button
        // even at full scale.
        square.addRoundedRect(QRectF(-15, -15, 30, 30), 3, 3);
        // The fill comes before the outline, or it would cover the inner half of the line.
        p.fillPath(square, palette().color(QPalette::Window));
        p.setPen(QPen(navy, 1));
        p.drawPath(square);
        p.restore();
        paintSplitArrowsIcon(p, QRectF(-13, -7.5, 26, 15), navy);
    }

private:
    SplitRegionButton *m_owner;
};

// The half period is given in seconds and kept in milliseconds: 0.8 becomes 800, and a full pulse
// then takes 1600.
SplitRegionButton::SplitRegionButton(MultiRegionViewModel *viewModel, double pulseHalfPeriod, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_halfPeriodMs(pulseHalfPeriod * 1000.0),
      m_pulse(new QVariantAnimation(this)), m_settle(new QVariantAnimation(this)),
      m_shownAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("splitRegionButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QFont mono = ui::TextStyle::monospaced(11, QFont::Medium);

    m_ghost = new QLabel(this);
    m_ghost->setFont(mono);
    m_ghost->setTextFormat(Qt::PlainText);
    // A hidden widget normally gives up its place in a layout. Keeping it preserves the width left
    // of the diamond that balances the caption on the right.
    QSizePolicy keep = m_ghost->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_ghost->setSizePolicy(keep);
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_button = new SplitDiamondButton(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("splitCaption"));
    m_caption->setFont(mono);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Window opacity does not work for a child widget, so the caption fades through an effect,
    // which the label then owns.
    m_captionEffect = new QGraphicsOpacityEffect(m_caption);
    m_caption->setGraphicsEffect(m_captionEffect);
    row->addWidget(m_ghost, 0, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    row->addWidget(m_caption, 0, Qt::AlignVCenter);

    // The button is not disabled in Qt's sense when the viewer is busy, so its clicks still arrive
    // and are dropped here.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (!isDisabled())
            window::splitRegionAction(m_vm);
    });
    // The press state is the button's own isDown().
    connect(m_button, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(m_button, &QAbstractButton::released, this, [this] { setPressed(false); });

    // One swing a half period each way, eased in and out, for ever.
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(int(2 * m_halfPeriodMs));
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The loop value is spread over 0 to 2, and its second half runs the same ease backwards.
        // Values 0.25 and 0.75 both give phase 0.5, and 0.5 gives the peak of 1.
        const double t = v.toDouble() * 2;
        const QEasingCurve ease(QEasingCurve::InOutQuad);
        m_pulsePhase = t <= 1 ? ease.valueForProgress(t) : ease.valueForProgress(2 - t);
        retarget(0, QEasingCurve::Linear);
    });
    m_settle->setDuration(150);
    m_settle->setEasingCurve(QEasingCurve::InOutQuad);
    // This moves the stored phase without a retarget(), since the look does not depend on the
    // phase once the split is over.
    connect(m_settle, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_pulsePhase = v.toDouble(); });
    // Scale and opacity travel together as the x and y of one point, so a single animation keeps
    // them in step.
    connect(m_shownAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const QPointF so = v.toPointF();
        m_shownScale = so.x();
        m_shownOpacity = so.y();
        applyShown();
    });

    if (m_vm) {
        connect(m_vm, &MultiRegionViewModel::isInSplitTransitionChanged, this,
                &SplitRegionButton::splitTransitionChanged);
        connect(m_vm, &MultiRegionViewModel::isLoadingChanged, this, &SplitRegionButton::refresh);
        connect(m_vm, &MultiRegionViewModel::isInSingleTransitionChanged, this, &SplitRegionButton::refresh);
    }
    // Set before the first update so that refresh() sees no change and starts no animation; the
    // last call then puts the look in place at once. A view model already splitting starts the
    // pulse here.
    m_wasDisabled = isDisabled();
    splitTransitionChanged();
    retarget(0, QEasingCurve::Linear);
}

bool SplitRegionButton::isDisabled() const
{
    return !m_vm || window::isViewerBusy(*m_vm);
}

bool SplitRegionButton::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

// The split is tested before the disabled state, so the pulse shows even while clicks are refused.
// Phase 0.5 gives 0.74 + 0.16 * 0.5 = 0.82. A press takes a hovered diamond back to the rest
// scale.
double SplitRegionButton::iconScale() const
{
    if (m_vm && m_vm->isInSplitTransition())
        return restScale + (raisedScale - restScale) * m_pulsePhase;
    if (isDisabled())
        return restScale;
    return m_hovering && !m_pressed ? raisedScale : restScale;
}

// Unlike the scale, the opacity ignores a press, so a held diamond shrinks but stays fully opaque.
// Phase 0.5 gives 0.675.
double SplitRegionButton::iconOpacity() const
{
    if (m_vm && m_vm->isInSplitTransition())
        return restOpacity + (1 - restOpacity) * m_pulsePhase;
    if (isDisabled())
        return restOpacity;
    return m_hovering ? 1.0 : restOpacity;
}

QString SplitRegionButton::caption() const
{
    return m_vm && m_vm->isInSplitTransition() ? QStringLiteral("Splitting the current view into two regions")
                                               : QStringLiteral("Split the current view into two regions");
}

// The flag is kept even while disabled, so a pointer that is still over the diamond raises it once
// the viewer is free. An animation starts only if the visible hover changes.
void SplitRegionButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    const bool before = m_hovering && !isDisabled();
    m_hovering = hovering;
    if ((m_hovering && !isDisabled()) != before)
        retarget(150, QEasingCurve::InOutQuad);
}

void SplitRegionButton::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    retarget(120, QEasingCurve::OutQuad);
}

// Acts on the start and end of a split by comparing with m_wasSplitting, so a repeated signal does
// not restart the pulse.
void SplitRegionButton::splitTransitionChanged()
{
    const bool splitting = m_vm && m_vm->isInSplitTransition();
    m_caption->setText(caption());
    // The ghost takes the same words as the caption, because the two texts must be equally wide to
    // keep the diamond centred.
    m_ghost->setText(caption());
    m_ghost->hide();
    if (splitting && !m_wasSplitting) {
        // A settle still running from an earlier split would write the phase against the pulse.
        m_settle->stop();
        m_pulsePhase = 0;
        m_pulse->start();
    } else if (!splitting && m_wasSplitting) {
        m_pulse->stop();
        m_settle->stop();
        m_settle->setStartValue(m_pulsePhase);
        m_settle->setEndValue(m_hovering && !isDisabled() ? 1.0 : 0.0);
        m_settle->start();
        m_wasSplitting = false;
        // Recorded here because this branch returns early; a later refresh() would otherwise take
        // the end of the split for a new change and restart the animation.
        m_wasDisabled = isDisabled();
        // From the pulse's last look to the resting or hovered one.
        retarget(150, QEasingCurve::InOutQuad);
        return;
    }
    m_wasSplitting = splitting;
    refresh();
}

// Several signals lead here, and only a real change of the disabled state starts an animation, so
// one under way is not restarted.
void SplitRegionButton::refresh()
{
    const bool disabled = isDisabled();
    if (disabled != m_wasDisabled) {
        m_wasDisabled = disabled;
        retarget(150, QEasingCurve::InOutQuad);
    }
}

// Starts from the look shown now, not from the old target: a hover left at scale 0.82 goes from
// 0.82 down to 0.74 without a jump.
void SplitRegionButton::retarget(int ms, QEasingCurve curve)
{
    m_shownAnimation->stop();
    const QPointF target(iconScale(), iconOpacity());
    // During a split the pulse already supplies the frames, so the values are set directly
    // whatever duration was asked for.
    if (ms <= 0 || (m_vm && m_vm->isInSplitTransition())) {
        m_shownScale = target.x();
        m_shownOpacity = target.y();
        applyShown();
        return;
    }
    m_shownAnimation->setStartValue(QPointF(m_shownScale, m_shownOpacity));
    m_shownAnimation->setEndValue(target);
    m_shownAnimation->setDuration(ms);
    m_shownAnimation->setEasingCurve(curve);
    m_shownAnimation->start();
}

void SplitRegionButton::applyShown()
{
    // The diamond has no copy of the shown values and needs the update() below to paint them,
    // while the caption gets its opacity through the effect.
    m_captionEffect->setOpacity(m_shownOpacity);
    QPalette pal = m_caption->palette();
    pal.setColor(QPalette::WindowText, ui::Color::brandNavy.resolved(this));
    m_caption->setPalette(pal);
    m_button->update();
}
