/*
 * Draws three row controls and turns their events into view model changes or an opened link.
 * Hover, press and swap looks are held in AnimatedValue objects that call update() as they move,
 * and the paint code reads their current values. Pointer events pick new targets for these values
 * through setHovering() or refresh(). A rotate click changes the view model at once through
 * window::cycleOrientations(), but leaves the refetch to a RotateBurst, a child of the view model
 * that is found again by its object name and whose single-shot timer restarts with each click.
 */
#include "window/RegionActionButtons.h"

#include "core/Http.h"
#include "ui/OptionKeyTracker.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/UrlRouter.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/AnimatedValue.h"
#include "window/MainWindowHelpers.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

constexpr AnimationHint hoverHint = AnimationHint::easeInOut(0.15);

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Straight-line blend of the four channels, alpha included: t = 0 gives a, t = 1 gives b, and a
// red going from 0.2 to 0.6 stands at 0.3 for t = 0.25.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The symbol centred in the widget, scaled and turned about the centre. The
// icons come in one weight: bold is drawn as two copies a fraction apart.
void paintSymbol(QWidget *w, const QString &name, const QColor &color, double scale, double rotation, bool bold)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    constexpr int size = 12;
    // Rendered at the largest size shown, so the hover scale stays sharp.
    const QPixmap pixmap = ui::Symbols::pixmap(name, 15, color, w->devicePixelRatioF());
    // The origin moves to the centre first, so the rotation and scale that follow act on the icon
    // in place instead of swinging it around the top-left corner.
    p.translate(QRectF(w->rect()).center());
    p.rotate(rotation);
    p.scale(scale, scale);
    const QRectF target(-size / 2.0, -size / 2.0, size, size);
    if (!bold) {
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        return;
    }
    // The 0.3 offsets apply in the turned and scaled space, so an icon rotated by 90 degrees is
    // thickened vertically on screen.
    p.drawPixmap(target.translated(-0.3, 0), pixmap, QRectF(pixmap.rect()));
    p.drawPixmap(target.translated(0.3, 0), pixmap, QRectF(pixmap.rect()));
}

// Screen angles run clockwise from +x; QPainterPath's run counter-clockwise.
QPointF onCircle(QPointF c, double r, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

void arrowHead(QPainter &p, QPointF tip, QPointF c1, QPointF c2, const QColor &color)
{
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(c1);
    path.lineTo(c2);
    path.closeSubpath();
    p.fillPath(path, color);
}

QRectF squareIn(const QRectF &rect)
{
    const double s = std::min(rect.width(), rect.height());
    return {rect.center().x() - s / 2, rect.center().y() - s / 2, s, s};
}

} // namespace

QString ucscDatabase(const QString &assembly)
{
    const QString a = assembly.toLower();
    if (a == u"hg19" || a == u"grch37")
        return QStringLiteral("hg19");
    if (a == u"mm10" || a == u"grcm38")
        return QStringLiteral("mm10");
    if (a == u"mm39" || a == u"grcm39")
        return QStringLiteral("mm39");
    return QStringLiteral("hg38");
}

QUrl ucscRegionUrl(const RegionSpec &region, const QString &assembly)
{
    // Adding 1 to the start only turns a zero-based, end-exclusive range into the one-based,
    // inclusive form the browser expects: 0 to 1000 on chr1 becomes chr1:1-1000.
    const QString position =
        region.chrom + u':' + QString::number(region.startBp + 1) + u'-' + QString::number(region.endBp);
    return core::withQueryItems(QUrl(QStringLiteral("https://genome.ucsc.edu/cgi-bin/hgTracks")),
                                {{QStringLiteral("db"), ucscDatabase(assembly)}, {QStringLiteral("position"), position}});
}

void paintRotateIcon(QPainter &p, const QRectF &rect, const QColor &upperColor, const QColor &lowerColor)
{
    const QRectF sq = squareIn(rect);
    const double s = sq.width();
    const double lw = 0.112 * s, r = 0.38 * s, l = 2.6 * lw;
    const QPointF c = sq.center();
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);

    // Strokes the arc clockwise and puts a head at its end. t is the unit tangent there, in the
    // direction of travel, and n the unit normal. The tip lies 0.55 l ahead of the arc's end and
    // the base 0.25 l behind it, which hides the pen's round cap under the head.
    auto arcAndHead = [&](double from, double to, QPointF t, QPointF n, const QColor &color) {
        QPainterPath arc;
        arc.arcMoveTo(circle, -from);
        arc.arcTo(circle, -from, -(to - from));
        QPen pen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.strokePath(arc, pen);
        const QPointF end = onCircle(c, r, to);
        arrowHead(p, end + 0.55 * l * t, end - 0.25 * l * t + 0.55 * l * n, end - 0.25 * l * t - 0.55 * l * n, color);
    };
    // From 210 to 330 degrees the arc passes 270, the top of the circle on screen. The vectors
    // belong to the end angle: the tangent at 330 is (-sin, cos) = (0.5, 0.866) and the normal
    // (cos, sin) = (0.866, -0.5), so a new end angle needs new vectors.
    arcAndHead(210, 330, {0.5, 0.866}, {0.866, -0.5}, upperColor);
    arcAndHead(30, 150, {-0.5, -0.866}, {-0.866, 0.5}, lowerColor);
}

void paintSwapArrowsIcon(QPainter &p, const QRectF &rect, const QColor &upperColor, const QColor &lowerColor)
{
    const QRectF sq = squareIn(rect);
    const double w = sq.width(), h = sq.height();
    const double lw = 0.11 * std::min(w, h);
    const double x1 = sq.left() + 0.08 * w, x2 = sq.left() + 0.92 * w;
    const double y1 = sq.top() + 0.3 * h, y2 = sq.top() + 0.7 * h;
    const double H = 4.2 * lw;

    QPainterPath upper;
    window::arrowShaftPath(upper, x1, y1, x2, H);
    p.strokePath(upper, QPen(upperColor, lw, Qt::SolidLine, Qt::RoundCap));
    arrowHead(p, {x2, y1}, {x2 - 0.55 * H, y1 - 0.45 * H}, {x2 - 0.55 * H, y1 + 0.45 * H}, upperColor);

    QPainterPath lower;
    lower.moveTo(x2, y2);
    // The shaft ends 0.35 H from the tip, inside the 0.55 H long head; drawn right up to x1, its
    // round cap would stick out past the point.
    lower.lineTo(x1 + 0.35 * H, y2);
    p.strokePath(lower, QPen(lowerColor, lw, Qt::SolidLine, Qt::RoundCap));
    arrowHead(p, {x1, y2}, {x1 + 0.55 * H, y2 - 0.45 * H}, {x1 + 0.55 * H, y2 + 0.45 * H}, lowerColor);
}

// --- RegionLinkButton ---

RegionLinkButton::RegionLinkButton(RegionSpec region, QString assembly, QWidget *parent)
    : QAbstractButton(parent), m_hover(new window::AnimatedValue(0, [this] { update(); }, this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        const QUrl link = url();
        if (link.isValid())
            ui::UrlRouter::open(link);
    });
    // Going through setRegion() also sets the enabled state and the tool tip. m_hover has to exist
    // by now, since refresh() animates it.
    setRegion(std::move(region), std::move(assembly));
}

void RegionLinkButton::setRegion(RegionSpec region, QString assembly)
{
    m_region = std::move(region);
    m_assembly = std::move(assembly);
    refresh();
}

void RegionLinkButton::refresh()
{
    // maxSpanBp is the largest span still allowed: 4,999,999 bp keeps the link enabled, 5,000,000
    // disables it.
    const bool tooLarge = m_region.endBp - m_region.startBp > maxSpanBp;
    setEnabled(!tooLarge);
    setToolTip(tooLarge ? QStringLiteral("Region too large for UCSC (≥ %1 Mb)").arg(5)
                        : QStringLiteral("Open region in UCSC Genome Browser"));
    // m_hovering is kept while the button is disabled, so only the shown effect fades; it returns
    // if a later region is small enough and the pointer is still there.
    m_hover->animateTo(m_hovering && isEnabled() ? 1 : 0, hoverHint);
    update();
}

void RegionLinkButton::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_hover->animateTo(m_hovering && isEnabled() ? 1 : 0, hoverHint);
}

void RegionLinkButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void RegionLinkButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void RegionLinkButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Qt also sends this event when a parent is disabled or enabled, which does not pass through
    // refresh().
    if (event->type() == QEvent::EnabledChange)
        m_hover->animateTo(m_hovering && isEnabled() ? 1 : 0, hoverHint);
}

void RegionLinkButton::paintEvent(QPaintEvent *)
{
    const double t = m_hover->value();
    const QColor slate = ui::Color::slateBlue.resolved(this);
    const QColor color = isEnabled() ? mix(slate, ui::Color::brandNavy.resolved(this), t) : withOpacity(slate, 0.4);
    paintSymbol(this, QStringLiteral("arrow.up.right.square"), color, 1 + 0.25 * t, 0, m_hovering && isEnabled());
}

// --- ExpandButton ---

ExpandButton::ExpandButton(std::function<void()> action, const QString &helpText, double rotation, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_rotation(rotation),
      m_hover(new window::AnimatedValue(0, [this] { update(); }, this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setToolTip(helpText);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw std::bad_function_call, so a button without
        // an action ignores its clicks.
        if (m_action)
            m_action();
    });
}

void ExpandButton::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_hover->animateTo(hovering ? 1 : 0, hoverHint);
}

void ExpandButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ExpandButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void ExpandButton::paintEvent(QPaintEvent *)
{
    const double t = m_hover->value();
    const QColor color = mix(ui::Color::slateBlue.resolved(this), ui::Color::brandNavy.resolved(this), t);
    paintSymbol(this, QStringLiteral("arrow.up.left.and.arrow.down.right"), color, 1 + 0.25 * t, m_rotation,
                m_hovering);
}

// --- The rotate burst, owned by the view model ---

namespace {

// The pending refetch of a burst of rotate clicks and the regions at its start.
class RotateBurst final : public QObject {
public:
    explicit RotateBurst(MultiRegionViewModel *vm) : QObject(vm), m_vm(vm)
    {
        setObjectName(QStringLiteral("rotateBurst"));
        m_work.setSingleShot(true);
        m_work.setInterval(RotateButton::burstMs);
        connect(&m_work, &QTimer::timeout, this, [this] { finish(); });
    }

    static RotateBurst *of(const MultiRegionViewModel *vm)
    {
        // The class has no Q_OBJECT, so findChild cannot tell it from other QObject children by
        // type. The object name alone identifies it, and no other direct child of the view model
        // may carry that name.
        return vm ? vm->findChild<RotateBurst *>(QStringLiteral("rotateBurst"), Qt::FindDirectChildrenOnly) : nullptr;
    }

    bool isPending() const { return m_work.isActive(); }

    void step()
    {
        const RegionSpec a = m_vm->regionA(), b = m_vm->regionB();
        // An inactive timer marks the first click of a burst. Later clicks leave m_start alone, so
        // finish() compares with the state before the first one.
        if (!m_work.isActive())
            m_start = {a, b};
        // One snapshot is pushed before the change and one after equalizeSpans(), so the second
        // has the final spans as well as the new flags.
        m_vm->pushNavSnapshot();
        RegionSpec newA = a, newB = b;
        // A takes the opposite of B's flag and B takes A's old flag. From forward/forward, A
        // becomes reversed and B stays forward; the next click reverses B as well, and the fourth
        // is back at the start.
        newA.reversed = !b.reversed;
        newB.reversed = a.reversed;
        m_vm->setRegionA(newA);
        m_vm->setRegionB(newB);
        m_vm->equalizeSpans();
        m_vm->pushNavSnapshot();
        m_vm->setChipDataA({});
        m_vm->setChipDataB({});
        m_work.start(); // restarts a pending one: only the last click counts
    }

private:
    void finish()
    {
        // Every click cleared the ChIP-seq data, and equalizeSpans may have
        // widened a region, so a burst that comes back to its starting flags
        // still needs its tracks, and its tiles when a region moved.
        const bool changed =
            !m_start || m_start->first != m_vm->regionA() || m_start->second != m_vm->regionB();
        // Cleared only after the comparison. The single-shot timer is already inactive here, so
        // the next click opens a new burst and records its own start.
        m_start.reset();
        if (changed)
            m_vm->fetchTiles(0);
        m_vm->fetchTracks();
    }

    MultiRegionViewModel *m_vm; // the parent: outlives this object
    QTimer m_work;
    std::optional<std::pair<RegionSpec, RegionSpec>> m_start;
};

} // namespace

void window::cycleOrientations(MultiRegionViewModel *vm)
{
    if (!vm)
        return;
    RotateBurst *burst = RotateBurst::of(vm);
    // Made on the first click and then kept, so later clicks restart the same timer instead of
    // queuing a second refetch.
    if (!burst)
        burst = new RotateBurst(vm);
    burst->step();
}

bool window::rotateBurstPending(const MultiRegionViewModel *vm)
{
    const RotateBurst *burst = RotateBurst::of(vm);
    return burst && burst->isPending();
}

// --- RotateButton ---

RotateButton::RotateButton(MultiRegionViewModel *viewModel, QWidget *parent)
    : QAbstractButton(parent), m_vm(viewModel), m_option(new ui::OptionKeyTracker(this)),
      m_scale(new window::AnimatedValue(0.74, [this] { update(); }, this)),
      m_angle(new window::AnimatedValue(45, [this] { update(); }, this)),
      m_swapOpacity(new window::AnimatedValue(0, [this] { update(); }, this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &RotateButton::onClicked);
    connect(m_option, &ui::OptionKeyTracker::heldChanged, this, &RotateButton::refresh);
    connect(this, &QAbstractButton::pressed, this, &RotateButton::refresh);
    connect(this, &QAbstractButton::released, this, &RotateButton::refresh);
    if (m_vm) {
        for (auto signal : {&MultiRegionViewModel::isLoadingChanged, &MultiRegionViewModel::isInSplitTransitionChanged,
                            &MultiRegionViewModel::isInSingleTransitionChanged})
            connect(m_vm, signal, this, &RotateButton::refresh);
    }
    refresh();
}

RotateButton::~RotateButton() = default;

bool RotateButton::isBusy() const { return m_vm && window::isViewerBusy(*m_vm); }
bool RotateButton::isActive() const { return !isBusy() && m_hovering; }
bool RotateButton::isOptionHeld() const { return m_option->isHeld(); }
bool RotateButton::isSwapMode() const { return isActive() && isOptionHeld(); }
double RotateButton::shownScale() const { return m_scale->value(); }
double RotateButton::shownTileAngle() const { return m_angle->value(); }
double RotateButton::shownSwapOpacity() const { return m_swapOpacity->value(); }

QColor RotateButton::upperColor() const
{
    return isActive() ? ui::Color::brandNavy.resolved(this) : ui::Color::slateBlue.resolved(this);
}

void RotateButton::refresh()
{
    const bool swap = isSwapMode();
    const bool swapChanged = swap != m_wasSwapMode;
    m_wasSwapMode = swap;
    setToolTip(swap ? QStringLiteral("Swap Regions A and B")
                    : QStringLiteral("Cycle through orientations of Regions A and B"));

    // A change of the press eases out quickly; one of the hover state eases in
    // and out.
    const bool pressChanged = isDown() != m_wasDown;
    m_wasDown = isDown();
    m_scale->animateTo(isActive() && !isDown() ? 0.9 : 0.74, pressChanged ? AnimationHint::easeOut(0.12) : hoverHint);
    if (swapChanged) {
        // Retargeted only when swap mode flips, so a refresh from a press or a loading signal does
        // not replace the slower quarter turn begun in onClicked(). After two clicks the
        // accumulated 180 gives 225 at rest and 180 in swap mode, which looks upright because the
        // square tile repeats every 90 degrees.
        m_angle->animateTo((swap ? 0 : 45) + m_rotateAccumulated, hoverHint);
        m_swapOpacity->animateTo(swap ? 1 : 0, hoverHint);
    }
    update();
}

void RotateButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    refresh();
}

void RotateButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void RotateButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The click is emitted inside the base handler: it reads these modifiers.
    m_clickModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    // Reset so that a later click not made by the mouse falls back to the modifiers held at that
    // time.
    m_clickModifiers.reset();
}

void RotateButton::onClicked()
{
    const Qt::KeyboardModifiers modifiers = m_clickModifiers.value_or(QGuiApplication::keyboardModifiers());
    if (!m_vm || isBusy())
        return;
    // The modifiers of the release decide here, not the tracked state that isSwapMode() uses for
    // drawing. A swap leaves the accumulated angle as it is.
    if (modifiers.testFlag(Qt::AltModifier)) {
        m_vm->swapRegions();
        return;
    }
    // The sum is never wrapped: after four clicks the resting target is 405, not 45, so the tile
    // goes on turning the same way instead of spinning back.
    m_rotateAccumulated += 90;
    m_angle->animateTo((isSwapMode() ? 0 : 45) + m_rotateAccumulated, AnimationHint::easeInOut(0.4));
    window::cycleOrientations(m_vm);
}

void RotateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const QColor upper = upperColor();
    const QColor lower = active ? ui::Color::accentOrange() : ui::Color::slateBlue.resolved(this);
    const double swap = m_swapOpacity->value();

    p.translate(QRectF(rect()).center());
    // At the largest scale the 30-unit tile is 27 wide and about 38 across its diagonal, which
    // just fits the 40-pixel widget when turned by 45 degrees.
    p.scale(m_scale->value(), m_scale->value());

    p.save();
    p.rotate(m_angle->value());
    QPainterPath tile;
    tile.addRoundedRect(QRectF(-15, -15, 30, 30), 3, 3);
    p.fillPath(tile, palette().color(QPalette::Window));
    p.strokePath(tile, QPen(upper, 1));
    if (swap < 1) {
        p.setOpacity(1 - swap);
        paintRotateIcon(p, QRectF(-8.5, -8.5, 17, 17), upper, lower);
    }
    // Restoring drops the rotation and the opacity, so the swap arrows stay level while the tile
    // under them turns. At a swap value of 0.3 the curved arrows have 0.7 opacity and the straight
    // ones 0.3.
    p.restore();

    if (swap > 0) {
        p.setOpacity(swap);
        paintSwapArrowsIcon(p, QRectF(-8.5, -8.5, 17, 17), upper, lower);
    }
}
