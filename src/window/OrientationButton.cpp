/*
 * Draws an arrow for a region's direction, reports a click as a copy of the region with its flag
 * flipped, and flashes a word when the stored flag changes. A click does not alter the button's
 * own region: the arrow turns only when setRegion delivers the new one. The flash is a label
 * outside the button's own widget tree, so the button places it again whenever it moves or
 * resizes. One animation serves both fade directions, and a single-shot timer begins the fade out.
 */
#include "window/OrientationButton.h"

#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "window/MainWindowHelpers.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

OrientationButton::OrientationButton(RegionSpec region, std::function<void(const RegionSpec &)> onCommit,
                                     QWidget *flashHost, QWidget *parent)
    : QAbstractButton(parent), m_region(std::move(region)), m_onCommit(std::move(onCommit)),
      m_hoverAnimation(new QVariantAnimation(this)), m_flashAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("orientationButton"));
    setToolTip(QStringLiteral("Change orientation of region"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont arrow = font();
    arrow.setPixelSize(15);
    arrow.setBold(true);
    setFont(arrow);

    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        RegionSpec turned = m_region;
        turned.reversed = !turned.reversed;
        if (m_onCommit)
            m_onCommit(turned);
    });

    QWidget *host = flashHost ? flashHost : parent;
    auto *label = new QLabel(host);
    label->setObjectName(QStringLiteral("orientationFlash"));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(ui::TextStyle::monospaced(9, QFont::Bold));
    m_flashEffect = new QGraphicsOpacityEffect(label);
    m_flashEffect->setOpacity(0);
    label->setGraphicsEffect(m_flashEffect);
    // Hidden until the first flash; between later flashes the label stays shown at opacity 0.
    label->hide();
    m_flashLabel = label;

    m_fadeWork.setSingleShot(true);
    m_fadeWork.setInterval(flashHoldMs);
    connect(&m_fadeWork, &QTimer::timeout, this,
            [this] { animateFlash(0.0, flashOutMs, QEasingCurve::OutQuad); });
    connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_flashOpacity = v.toDouble();
        // The label peaks at an opacity of 0.75, while m_flashOpacity itself runs from 0 to 1.
        if (m_flashEffect)
            m_flashEffect->setOpacity(m_flashOpacity * 0.75);
    });
}

OrientationButton::~OrientationButton()
{
    // The label is not a child of this button and could outlive it. If its host has already
    // deleted it, the QPointer is null and the delete does nothing.
    delete m_flashLabel;
}

QSize OrientationButton::sizeHint() const
{
    return QSize(buttonWidth, QFontMetrics(font()).height() + 6);
}

QColor OrientationButton::tint() const
{
    return m_region.reversed ? ui::Color::accentOrange() : ui::Color::brandNavy.resolved(this);
}

void OrientationButton::setRegion(const RegionSpec &region)
{
    const bool flagChanged = region.reversed != m_region.reversed;
    m_region = region;
    // Only the flag affects the drawing, so new coordinates alone need neither a repaint nor a
    // flash.
    if (!flagChanged)
        return;
    update();
    window::orientationChangeFlashAction(m_region.reversed, [this](const QString &text) { flash(text); });
}

void OrientationButton::flash(const QString &text)
{
    m_fadeWork.stop();
    m_flashText = text;
    if (m_flashLabel) {
        QPalette pal = m_flashLabel->palette();
        pal.setColor(QPalette::WindowText, tint());
        m_flashLabel->setPalette(pal);
        m_flashLabel->setText(text);
        // The label must take the size of the new text before placeFlash, which centers it by its
        // width.
        m_flashLabel->adjustSize();
        placeFlash();
        m_flashLabel->show();
        m_flashLabel->raise();
    }
    animateFlash(1.0, flashInMs, QEasingCurve::InQuad);
    // The hold counts from the start of the fade in: an undisturbed flash is at full strength from
    // 100 ms to 550 ms and gone at 900 ms.
    m_fadeWork.start();
}

void OrientationButton::animateFlash(double to, int ms, QEasingCurve curve)
{
    m_flashAnimation->stop();
    // Starting from the current opacity avoids a jump: a flash that interrupts a fade out at 0.4
    // rises from 0.4 to 1.
    m_flashAnimation->setStartValue(m_flashOpacity);
    m_flashAnimation->setEndValue(to);
    m_flashAnimation->setDuration(ms);
    m_flashAnimation->setEasingCurve(curve);
    m_flashAnimation->start();
}

void OrientationButton::placeFlash()
{
    if (!m_flashLabel || !m_flashLabel->parentWidget())
        return;
    QWidget *host = m_flashLabel->parentWidget();
    // mapTo accepts only an ancestor, and the host need not be one, so the point goes through the
    // window that both share.
    const QPoint topCenter = mapTo(host->window(), QPoint(width() / 2, 0));
    const QPoint inHost = host->mapFrom(host->window(), topCenter);
    m_flashLabel->move(inHost.x() - m_flashLabel->width() / 2, inHost.y() - 12);
}

void OrientationButton::moveEvent(QMoveEvent *event)
{
    QAbstractButton::moveEvent(event);
    placeFlash();
}

void OrientationButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeFlash();
}

void OrientationButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF c = QRectF(rect()).center();
    // Moving the center to the origin, scaling and moving back keeps the center fixed, so the
    // arrow grows evenly without changing the layout.
    p.translate(c);
    p.scale(m_scale, m_scale);
    p.translate(-c);
    p.setFont(font());
    p.setPen(tint());
    p.drawText(QRectF(rect()), Qt::AlignCenter, m_region.reversed ? QStringLiteral("←") : QStringLiteral("→"));
}

void OrientationButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_hoverAnimation->stop();
    // Starts from the scale reached so far, so a quick leave and re-enter does not make the arrow
    // jump.
    m_hoverAnimation->setStartValue(m_scale);
    m_hoverAnimation->setEndValue(hoverScale);
    m_hoverAnimation->start();
    QAbstractButton::enterEvent(event);
}

void OrientationButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_scale);
    m_hoverAnimation->setEndValue(1.0);
    m_hoverAnimation->start();
    QAbstractButton::leaveEvent(event);
}
