#include "signin/SignInBackdrop.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace signin {

namespace {

// The card's shadow: spread over this many px around it, moved this far down.
constexpr int shadowSpread = 20;
constexpr int shadowDrop = 4;

// The card: the window colour in a rounded rectangle (Qt has no blurred
// material). Its shadow is painted by the backdrop: a graphics effect here
// would nest inside the launch cover's fade, which Qt does not draw.
class Card final : public QWidget {
public:
    explicit Card(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("signInCard")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), SignInBackdrop::cardRadius, SignInBackdrop::cardRadius);
        p.fillPath(path, palette().color(QPalette::Window));
    }
};

} // namespace

SignInBackdrop::SignInBackdrop(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(500, 400);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, bandHeight, 0, 0);
    m_card = new Card(this);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    m_cardLayout->setSpacing(0);
    m_cardLayout->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    // The shadow lies outside the card, where Qt repaints nothing when the
    // card grows or moves (a message appearing, the window resized).
    m_card->installEventFilter(this);
}

bool SignInBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QRect now = shadowBounds(m_card->geometry());
        update(m_shadowBounds.united(now));
        m_shadowBounds = now;
    }
    return QWidget::eventFilter(watched, event);
}

QRect SignInBackdrop::shadowBounds(const QRect &card)
{
    // A pixel more for the antialiased edge.
    constexpr int m = shadowSpread + 1;
    return card.adjusted(-m, -m + shadowDrop, m, m + shadowDrop);
}

void SignInBackdrop::setMinimumCardWidth(int width)
{
    // The layout sets the card's minimum size; a strut widens what it asks.
    m_cardLayout->addStrut(width - 2 * cardPadding);
}

void SignInBackdrop::setLogo(const QImage &logo)
{
    m_logo = logo;
    m_watermark = {};
    update();
}

QImage SignInBackdrop::templateImage(const QImage &logo, const QColor &tint)
{
    QImage out = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), tint);
    return out;
}

QRectF SignInBackdrop::watermarkRect(const QRectF &area)
{
    const qreal side = 0.96 * area.width();
    QRectF r(0, 0, side, side);
    r.moveCenter(area.center() - QPointF(0, 0.25 * side));
    return r;
}

void SignInBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = ui::isDarkPalette(palette());
    p.fillRect(QRect(0, 0, width(), bandHeight), ui::Color::brandNavy.resolved(dark));
    const QRectF area(0, bandHeight, width(), height() - bandHeight);
    p.fillRect(area, palette().color(QPalette::Window));
    paintWatermark(p, area, dark);
    paintCardShadow(p, QRectF(m_card->geometry()));
}

void SignInBackdrop::paintCardShadow(QPainter &p, const QRectF &card)
{
    // Black at 0.12 spread over about 20 px, 4 px down: nested rounded rings,
    // each adding a little alpha towards the card.
    constexpr int rings = 10;
    constexpr qreal spread = shadowSpread;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF base = card.translated(0, shadowDrop);
    for (int i = rings; i >= 1; --i) {
        const qreal grow = spread * i / rings;
        QColor c(0, 0, 0);
        c.setAlphaF(float(0.12 * 2.0 / rings * (1.0 - qreal(i) / (rings + 1))));
        p.setBrush(c);
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), cardRadius + grow, cardRadius + grow);
    }
    p.restore();
}

void SignInBackdrop::paintWatermark(QPainter &p, const QRectF &area, bool dark)
{
    if (m_logo.isNull())
        return;
    p.save();
    p.setClipRect(area);
    // Tinted at the logo's own size, made again only when the tint changes,
    // and enlarged as it is drawn: a tinted copy at the window's size took
    // most of the first paint (7 MB of fresh pixels and a smooth scale), for
    // the same look.
    const QRectF square = watermarkRect(area);
    QColor tint = ui::Color::brandNavy.resolved(dark);
    tint.setAlphaF(float(watermarkOpacity));
    if (m_watermark.isNull() || tint.rgba() != m_watermarkTint) {
        m_watermark = templateImage(m_logo, tint);
        m_watermarkTint = tint.rgba();
    }
    QRectF target(QPointF(0, 0), QSizeF(m_logo.size()).scaled(square.size(), Qt::KeepAspectRatio));
    target.moveCenter(square.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_watermark);
    p.restore();
}

} // namespace signin
