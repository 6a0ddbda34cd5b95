/*
 * Draws a labelled genomic scale bar beside a two-button zoom pill and keeps both in step with the
 * view model. The row pushes the visible base-pair span and the map width into the bar, which
 * picks a round length and glides to its new size. Clicks travel the other way: a pill half emits
 * clicked, the pill relays it as zoomIn or zoomOut, and the row calls the view model's
 * toolbarZoom. View model and pan state signals all lead to one refresh, which may run redundantly
 * because both children return early on unchanged input.
 */
#include "window/ScaleAndZoomRow.h"

#include "core/Text.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The given alpha replaces the palette colour's own, so callers pass absolute opacities.
QColor navy(const QWidget *w, double alpha = 1.0)
{
    QColor c = ui::Color::brandNavy.resolved(w);
    c.setAlphaF(float(alpha));
    return c;
}

// Shared by the bar's size hint and its painting; both must use the same numbers or the stack no
// longer fits the height it asked for.
constexpr int barHeight = 6;
constexpr int stackSpacing = 1;

// One half of the pill: hover fill and its symbol.
class PillSegment final : public QAbstractButton {
public:
    PillSegment(bool plus, QWidget *parent) : QAbstractButton(parent), m_plus(plus)
    {
        setObjectName(plus ? QStringLiteral("zoomInButton") : QStringLiteral("zoomOutButton"));
        setToolTip(plus ? QStringLiteral("Zoom in (2×)") : QStringLiteral("Zoom out (2×)"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(120);
        m_anim->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_hover = v.toDouble();
            update();
        });
    }
    double hover() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent *e) override
    {
        animate(1);
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        animate(0);
        QAbstractButton::leaveEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The halves are child widgets with their own painters, so the opacity the pill sets for
        // itself does not reach them and is applied again here.
        if (auto *pill = qobject_cast<const ZoomPill *>(parentWidget()); pill && pill->isPillDisabled())
            p.setOpacity(0.4);
        if (m_hover > 0)
            p.fillRect(rect(), navy(this, 0.15 * m_hover));
        const QPointF c = QRectF(rect()).center();
        p.setPen(QPen(navy(this), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
        if (m_plus)
            p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
    }

private:
    // Starts from the current hover value rather than 0 or 1, so a pointer that leaves halfway
    // through the fade reverses it without a jump.
    void animate(double to)
    {
        m_anim->stop();
        m_anim->setStartValue(m_hover);
        m_anim->setEndValue(to);
        m_anim->start();
    }
    bool m_plus;
    double m_hover = 0;
    QVariantAnimation *m_anim;
};

} // namespace

// Picks the largest of 1, 2, 2.5 or 5 times a power of ten that fits in 100 points, so the bar is
// over 50 and at most about 100 points long. Example: 3,000,000 bp on 1,000 points is 3,000 bp per
// point, target 300,000, m = 3, nice = 2.5, giving a 250,000 bp bar about 83 points long. A span
// or width of zero or less gives no layout.
std::optional<ScaleBarLayout> scaleBarLayout(qint64 totalVisibleBp, double mapWidth)
{
    if (totalVisibleBp <= 0 || mapWidth <= 0)
        return std::nullopt;
    const double bpPerPoint = double(totalVisibleBp) / mapWidth;
    const double target = 100 * bpPerPoint;
    const double magnitude = std::pow(10.0, std::floor(std::log10(target)));
    const double m = target / magnitude;
    const double nice = m >= 5 ? 5 : m >= 2.5 ? 2.5 : m >= 2 ? 2 : 1;
    ScaleBarLayout out;
    out.barBp = nice * magnitude;
    out.barPoints = out.barBp / bpPerPoint;
    if (out.barPoints <= 0)
        return std::nullopt;
    // Rounding the mantissa to one decimal removes floating-point noise, so the exact comparisons
    // with 2 and 2.5 hold. Those lengths split into 4 parts and 1 or 5 into 5, which keeps each
    // part a round number: 250,000 / 4 = 62,500 and 100,000 / 5 = 20,000.
    const double mant = std::round(10 * out.barBp / std::pow(10.0, std::floor(std::log10(out.barBp)))) / 10;
    out.parts = (mant == 2 || mant == 2.5) ? 4 : 5;
    return out;
}

// --- Scale bar ---

ScaleBar::ScaleBar(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("scaleBar"));
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownPoints = v.toDouble();
        update();
    });
}

void ScaleBar::setInputs(qint64 totalVisibleBp, double mapWidth)
{
    if (totalVisibleBp == m_total && mapWidth == m_mapWidth)
        return;
    m_total = totalVisibleBp;
    m_mapWidth = mapWidth;
    const auto next = scaleBarLayout(totalVisibleBp, mapWidth);
    const bool sizeChanged = next.has_value() != m_layout.has_value();
    m_layout = next;
    const double target = next ? next->barPoints : 0;
    // An animation already running towards this same target is left alone; restarting it on every
    // refresh would keep stretching the glide.
    if (target != m_animation->endValue().toDouble() || m_animation->state() != QAbstractAnimation::Running) {
        // With nothing drawn yet, or while hidden, the bar takes its length at once instead of
        // growing from zero.
        if (m_shownPoints <= 0 || !isVisible()) {
            m_animation->stop();
            m_shownPoints = target;
        } else if (target != m_shownPoints) {
            m_animation->stop();
            m_animation->setStartValue(m_shownPoints);
            m_animation->setEndValue(target);
            m_animation->start();
        }
    }
    if (sizeChanged)
        updateGeometry();
    update();
}

// Reads the layout, not the animated length, so the text switches to the new value at once while
// the bar is still gliding.
QString ScaleBar::lengthText() const
{
    return m_layout ? core::formatBasePairs(m_layout->barBp) : QString();
}

QSize ScaleBar::sizeHint() const
{
    const QFontMetrics small(ui::TextStyle::monospaced(10, QFont::Normal));
    return QSize(110, small.height() * 2 + barHeight + 2 * stackSpacing);
}

void ScaleBar::paintEvent(QPaintEvent *)
{
    if (!m_layout || m_shownPoints <= 0)
        return;
    QPainter p(this);
    const QFont title = ui::TextStyle::monospaced(10, QFont::Normal);
    const QFont label = ui::TextStyle::monospaced(10, QFont::Medium);
    const QFontMetricsF fm(title);
    const double w = m_shownPoints;
    // The stack is centred on its widest line and right-aligned in the widget.
    const double stackWidth = std::max({w, fm.horizontalAdvance(QStringLiteral("Scale")),
                                        QFontMetricsF(label).horizontalAdvance(lengthText())});
    const double cx = width() - stackWidth / 2;
    const double lineH = fm.height();
    const double totalH = 2 * lineH + barHeight + 2 * stackSpacing;
    double y = (height() - totalH) / 2;
    p.setFont(title);
    p.setPen(navy(this, 0.75));
    p.drawText(QRectF(cx - stackWidth / 2, y, stackWidth, lineH), Qt::AlignCenter, QStringLiteral("Scale"));
    y += lineH + stackSpacing;
    const double x0 = cx - w / 2;
    p.fillRect(QRectF(x0, y + 2.5, w, 1), navy(this, 0.55));
    p.fillRect(QRectF(x0, y, 1, barHeight), navy(this, 0.55));
    p.fillRect(QRectF(x0 + w - 1, y, 1, barHeight), navy(this, 0.55));
    // Inner ticks only, since the end caps are drawn above: 5 parts give 4 ticks. Positions follow
    // the animated width, so they move with the bar.
    for (int i = 1; i < m_layout->parts; ++i)
        p.fillRect(QRectF(x0 + w / m_layout->parts * i - 0.5, y + 1.5, 1, 3), navy(this, 0.4));
    y += barHeight + stackSpacing;
    p.setFont(label);
    p.setPen(navy(this));
    p.drawText(QRectF(cx - stackWidth / 2, y, stackWidth, lineH), Qt::AlignCenter, lengthText());
}

// --- Zoom pill ---

ZoomPill::ZoomPill(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zoomPill"));
    setFixedSize(22, 40);
    m_in = new PillSegment(true, this);
    m_out = new PillSegment(false, this);
    m_in->setGeometry(0, 0, 22, 20);
    m_out->setGeometry(0, 20, 22, 20);
    connect(m_in, &QAbstractButton::clicked, this, &ZoomPill::zoomIn);
    connect(m_out, &QAbstractButton::clicked, this, &ZoomPill::zoomOut);
}

// Hides QWidget::setDisabled, which is not virtual: a call through a QWidget pointer would skip
// this dimming and click-through handling.
void ZoomPill::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    // Dimmed and out of the pointer's way: clicks reach the map beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    // The halves cover the whole pill and receive the mouse themselves, so each needs the
    // attribute as well as the parent.
    for (QAbstractButton *b : {m_in, m_out}) {
        b->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
        b->setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
        b->setEnabled(!disabled);
    }
    update();
}

void ZoomPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = m_disabled ? 0.4 : 1.0;
    p.setOpacity(opacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 11, 11);
    p.fillPath(shape, navy(this, 0.1));
    // Half a point high and centred on y = 20, where the two halves meet.
    p.fillRect(QRectF(0, 19.75, width(), 0.5), navy(this, 0.18));
    p.setPen(QPen(navy(this, 0.2), 0.5));
    p.drawPath(shape);
}

// --- Row ---

ScaleAndZoomRow::ScaleAndZoomRow(MultiRegionViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_scale(new ScaleBar(this)), m_pill(new ZoomPill(this))
{
    setObjectName(QStringLiteral("scaleAndZoomRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_scale, 1, Qt::AlignVCenter);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    connect(m_pill, &ZoomPill::zoomIn, this, [this] {
        // The argument is below 1 for zooming in: the half labelled 2× passes 0.5, and zooming out
        // passes 2.0.
        if (m_vm)
            m_vm->toolbarZoom(0.5);
    });
    connect(m_pill, &ZoomPill::zoomOut, this, [this] {
        if (m_vm)
            m_vm->toolbarZoom(2.0);
    });
    if (m_vm) {
        // The list deduces a single pointer type, so a signal added here must have the same
        // signature as the others; otherwise connect it separately.
        for (auto signal : {&MultiRegionViewModel::isLoadingChanged, &MultiRegionViewModel::isInSplitTransitionChanged,
                            &MultiRegionViewModel::isInSingleTransitionChanged, &MultiRegionViewModel::viewModeChanged})
            connect(m_vm, signal, this, &ScaleAndZoomRow::refresh);
        connect(m_vm->panState(), &PanState::regionAChanged, this, &ScaleAndZoomRow::refresh);
        connect(m_vm->panState(), &PanState::regionBChanged, this, &ScaleAndZoomRow::refresh);
    }
    refresh();
}

void ScaleAndZoomRow::setMapWidth(double width)
{
    m_mapWidth = width;
    refresh();
}

// Region B counts only in multi mode: A of 2,000,000 bp and B of 1,000,000 bp give 3,000,000 there
// and 2,000,000 otherwise. The floor of 1 keeps an empty or reversed span from being rejected by
// scaleBarLayout.
qint64 ScaleAndZoomRow::totalVisibleBp(const MultiRegionViewModel &vm)
{
    qint64 span = vm.regionA().endBp - vm.regionA().startBp;
    if (vm.viewMode() == ViewMode::multi)
        span += vm.regionB().endBp - vm.regionB().startBp;
    return std::max<qint64>(span, 1);
}

bool ScaleAndZoomRow::zoomDisabled(const MultiRegionViewModel &vm)
{
    return vm.isLoading() || vm.isInSplitTransition() || vm.isInSingleTransition();
}

void ScaleAndZoomRow::refresh()
{
    if (!m_vm)
        return;
    m_scale->setInputs(totalVisibleBp(*m_vm), m_mapWidth);
    m_pill->setDisabled(zoomDisabled(*m_vm));
}
