/*
 * Shows the current bin-size tier and lets the user change it on a small icon of nested squares.
 * Mouse events on the icon arrive through eventFilter; a move goes to updateHover, which finds the
 * tier with tierAt and calls refresh, and a click goes to select, which stores the scale and
 * fetches tiles. While a tier is hovered it takes the place of the stored one in both labels and
 * in the icon, without the setting being touched. Changes of the setting or of the model's
 * resolution also end in refresh.
 */
#include "window/ResolutionTierSelector.h"

#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString scaleKey = QStringLiteral("perfRemoteResScale");
// The same value as the moderate tier's, so an unset setting shows as Moderate.
constexpr double defaultScale = 4;

} // namespace

QString formatBinSize(qint64 n)
{
    if (n < 1)
        return QStringLiteral("—");
    if (n < 1000)
        return QString::number(n) + QStringLiteral(" bp");
    // The division cuts rather than rounds, so 999,999 reads "999 kb" and not "1 Mb".
    if (n < 1000000)
        return QString::number(n / 1000) + QStringLiteral(" kb");
    return QString::number(n / 1000000) + QStringLiteral(" Mb");
}

// These are the values written to the setting. Each must fall in its own tier in tierOfScale (2 up
// to 2.5, 4 up to 6, 8 above), or a click would store one tier and show another.
double ResolutionTierSelector::rawValue(Tier tier)
{
    switch (tier) {
    case Tier::fine:
        return 2;
    case Tier::moderate:
        return 4;
    case Tier::coarse:
        break;
    }
    return 8;
}

QString ResolutionTierSelector::label(Tier tier)
{
    switch (tier) {
    case Tier::fine:
        return QStringLiteral("Fine");
    case Tier::moderate:
        return QStringLiteral("Moderate");
    case Tier::coarse:
        break;
    }
    return QStringLiteral("Coarse");
}

// Matches exactly, unlike tierOfScale: 3 gives none here but moderate there.
std::optional<ResolutionTierSelector::Tier> ResolutionTierSelector::tierForRaw(double value)
{
    for (Tier t : {Tier::fine, Tier::moderate, Tier::coarse})
        if (rawValue(t) == value)
            return t;
    return std::nullopt;
}

ResolutionTierSelector::Tier ResolutionTierSelector::tierOfScale(double scale)
{
    if (scale <= 2.5)
        return Tier::fine;
    if (scale <= 6)
        return Tier::moderate;
    return Tier::coarse;
}

std::optional<ResolutionTierSelector::Tier> ResolutionTierSelector::tierAt(double x, double y)
{
    const double s = iconSide;
    // The squares share the bottom-left corner, so the smallest is tested first. With a side of 22
    // the limits are about 7.3 and 14.7: the point (5, 18) is 4 above the bottom and gives fine,
    // (10, 12) is 10 above it and gives moderate, and (20, 3) gives coarse.
    const double up = s - y; // height above the bottom edge
    if (x <= s / 3 && up <= s / 3)
        return Tier::fine;
    if (x <= 2 * s / 3 && up <= 2 * s / 3)
        return Tier::moderate;
    if (x >= 0 && x <= s && up >= 0 && up <= s)
        return Tier::coarse;
    return std::nullopt;
}

ResolutionTierSelector::ResolutionTierSelector(MultiRegionViewModel *viewModel, core::Settings *settings,
                                               QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_settings(settings ? settings : &core::Settings::instance())
{
    setObjectName(QStringLiteral("resolutionTierSelector"));
    setToolTip(QStringLiteral("Remote resolution — click a tier to switch bin size"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(1);
    m_tierLabel = new QLabel(this);
    m_binLabel = new QLabel(this);
    m_tierLabel->setFont(ui::TextStyle::monospaced(10, QFont::Normal));
    m_binLabel->setFont(ui::TextStyle::monospaced(10, QFont::Medium));
    for (QLabel *l : {m_tierLabel, m_binLabel}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    labels->addWidget(m_tierLabel);
    labels->addWidget(m_binLabel);
    row->addLayout(labels);
    m_icon = new QWidget(this);
    m_icon->setObjectName(QStringLiteral("tierIcon"));
    m_icon->setFixedSize(int(iconSide), int(iconSide));
    // Without tracking, moves would arrive only while a button is held, and hovering would preview
    // nothing.
    m_icon->setMouseTracking(true);
    m_icon->installEventFilter(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    if (m_vm)
        connect(m_vm, &MultiRegionViewModel::currentResolutionChanged, this, &ResolutionTierSelector::refresh);
    if (m_settings)
        connect(m_settings, &core::Settings::changed, this, [this](const QString &key) {
            if (key == scaleKey)
                refresh();
        });
    refresh();
}

double ResolutionTierSelector::storedScale() const
{
    return m_settings ? m_settings->doubleValue(scaleKey, defaultScale) : defaultScale;
}

ResolutionTierSelector::Tier ResolutionTierSelector::displayTier() const
{
    return m_hovered ? *m_hovered : tierOfScale(storedScale());
}

qint64 ResolutionTierSelector::displayedResolution() const
{
    if (!m_vm)
        return 0;
    // Asks the model what bin size the hovered scale would give; nothing is stored for a preview.
    if (m_hovered)
        return m_vm->resolution(rawValue(*m_hovered));
    return m_vm->currentResolution();
}

QString ResolutionTierSelector::tierText() const
{
    return label(displayTier()) + (m_hovered ? QStringLiteral(" Resolution") : QString());
}

QString ResolutionTierSelector::binText() const
{
    return formatBinSize(displayedResolution()) + (m_hovered ? QStringLiteral(" bins") : QString());
}

QRectF ResolutionTierSelector::iconRect() const
{
    return QRectF(m_icon->geometry());
}

void ResolutionTierSelector::refresh()
{
    const QString tier = tierText();
    const QString bins = binText();
    if (m_tierLabel->text() != tier)
        m_tierLabel->setText(tier);
    if (m_binLabel->text() != bins)
        m_binLabel->setText(bins);
    QColor navy = ui::Color::brandNavy.resolved(this);
    QPalette pal = m_binLabel->palette();
    pal.setColor(QPalette::WindowText, navy);
    m_binLabel->setPalette(pal);
    // The same palette serves both labels; the tier's name gets the colour at three quarters of
    // its opacity.
    navy.setAlphaF(0.75f);
    pal.setColor(QPalette::WindowText, navy);
    m_tierLabel->setPalette(pal);
    m_icon->update();
}

void ResolutionTierSelector::updateHover(std::optional<QPointF> pointInIcon)
{
    const std::optional<Tier> next = pointInIcon ? tierAt(pointInIcon->x(), pointInIcon->y()) : std::nullopt;
    // Moves within one square end here, so they cause no repaint.
    if (next == m_hovered)
        return;
    m_hovered = next;
    refresh();
}

void ResolutionTierSelector::select()
{
    if (!m_hovered || !m_settings)
        return;
    // Compares tiers, not numbers: a stored scale of 5 counts as moderate, so a click on moderate
    // leaves the 5 as it is.
    if (*m_hovered == tierOfScale(storedScale()))
        return;
    // Stored before the fetch, so the setting already holds the new scale when the fetch starts.
    m_settings->setValue(scaleKey, rawValue(*m_hovered));
    if (m_vm)
        m_vm->fetchTiles(0);
    refresh();
}

void ResolutionTierSelector::paintIcon()
{
    QPainter p(m_icon);
    p.setRenderHint(QPainter::Antialiasing);
    const Tier shown = displayTier();
    for (Tier t : {Tier::coarse, Tier::moderate, Tier::fine}) {
        // The sides are 22, about 14.7 and about 7.3, the same thirds that tierAt tests; change
        // both together, or the drawn squares and the clickable ones part.
        const double side = t == Tier::fine ? iconSide / 3 : t == Tier::moderate ? 2 * iconSide / 3 : iconSide;
        QColor c = ui::Color::brandNavy.resolved(this);
        if (t != shown)
            c.setAlphaF(0.25f);
        p.setPen(QPen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        // Nested in the icon's bottom-left corner; the stroke inside the frame.
        p.drawRect(QRectF(0.75, iconSide - side + 0.75, side - 1.5, side - 1.5));
    }
}

bool ResolutionTierSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_icon) {
        switch (event->type()) {
        // The icon is a plain widget with no drawing of its own, so its paint event is answered
        // here and goes no further.
        case QEvent::Paint:
            paintIcon();
            return true;
        case QEvent::MouseMove:
            updateHover(static_cast<QMouseEvent *>(event)->position());
            break;
        case QEvent::Leave:
            updateHover(std::nullopt);
            break;
        // The press is consumed so that it does not travel up to the parent widgets. The choice
        // waits for the release, so dragging off the icon before letting go chooses nothing.
        case QEvent::MouseButtonPress:
            return true;
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            // The release point is only checked to be inside the icon; select takes the tier from
            // the last hover.
            if (e->button() == Qt::LeftButton && m_icon->rect().contains(e->position().toPoint()))
                select();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
