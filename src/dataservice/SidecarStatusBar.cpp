/*
 * Builds the row once, in the constructor, from a dot, a status label, a fixed pool of labels for
 * the statistics and an error label; later calls only change or hide these widgets. The setters
 * and the manager's stateChanged signal all lead to refresh, which reads state and mode afresh,
 * turns them into texts and a dot colour through the static functions, and ends in applyColors.
 * text() reads the labels back, so it reflects the last refresh rather than the stored values.
 */
#include "dataservice/SidecarStatusBar.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

using Kind = SidecarManager::State::Kind;

bool isCloud(const SidecarManager::Mode &mode) { return mode.kind == SidecarManager::Mode::Kind::cloud; }

// The most items a fetch adds: separator and value for resolution, two for
// the cloud timing, size and rate.
constexpr int maxItems = 10;

// Foreground alphas of the secondary and tertiary label styles.
constexpr double secondaryAlpha = 0.55;
constexpr double tertiaryAlpha = 0.3;

} // namespace

// A filled circle of 6 by 6 pixels. Its colour is unset until the bar's constructor runs refresh,
// which happens before the first paint.
class SidecarStatusBar::Dot : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }
    void setColor(QColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The default pen would draw a dark outline around the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

SidecarStatusBar::SidecarStatusBar(SidecarManager *sidecar, QWidget *parent)
    : QWidget(parent), m_sidecar(sidecar), m_dotWidget(new Dot(this)), m_status(new QLabel(this)),
      m_error(new QLabel(this))
{
    // Set on the bar itself, so the child labels inherit it.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    setFont(font);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_dotWidget, 0, Qt::AlignVCenter);
    // By default QLabel guesses the format, so a failure message that contains tags would be
    // rendered as markup.
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    // Hidden labels take neither width nor spacing in the layout, so the unused part of the pool
    // leaves no gaps.
    for (int i = 0; i < maxItems; ++i) {
        auto *item = new QLabel(this);
        item->setTextFormat(Qt::PlainText);
        item->hide();
        row->addWidget(item, 0, Qt::AlignVCenter);
        m_items << item;
    }
    m_error->setObjectName(QStringLiteral("fetchError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    row->addWidget(m_error, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Multiplies with the label alphas: secondary text ends at 0.55 * 0.6 = 0.33, separators at
    // 0.3 * 0.6 = 0.18. The widget takes ownership of the effect.
    auto *opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(0.6);
    setGraphicsEffect(opacity);

    if (m_sidecar)
        connect(m_sidecar, &SidecarManager::stateChanged, this, &SidecarStatusBar::refresh);
    applyColors();
    refresh();
}

SidecarStatusBar::~SidecarStatusBar() = default;

// The statistics are stored even while an error hides them, and reappear once the error is
// cleared.
void SidecarStatusBar::setTileStats(std::optional<TileFetchStats> stats)
{
    m_stats = std::move(stats);
    refresh();
}

// An empty text still counts as an error; only nullopt clears it.
void SidecarStatusBar::setFetchError(std::optional<QString> error)
{
    m_fetchError = std::move(error);
    refresh();
}

QString SidecarStatusBar::fetchErrorText(const QString &error)
{
    return QStringLiteral("contact map could not be loaded: ") + error;
}

SidecarStatusBar::DotColor SidecarStatusBar::dotColor(const SidecarManager::State &state,
                                                      const SidecarManager::Mode &mode)
{
    switch (state.kind) {
    case Kind::starting: return DotColor::yellow;
    case Kind::ready: return isCloud(mode) ? DotColor::blue : DotColor::green;
    case Kind::failed: return DotColor::red;
    }
    // Reached only by a value outside the enumerators.
    return DotColor::red;
}

QColor SidecarStatusBar::color(DotColor dot)
{
    switch (dot) {
    case DotColor::yellow: return QColor(0xFF, 0xCC, 0x00);
    case DotColor::blue: return QColor(0x00, 0x7A, 0xFF);
    case DotColor::green: return QColor(0x34, 0xC7, 0x59);
    case DotColor::red: return QColor(0xFF, 0x3B, 0x30);
    }
    return {};
}

QString SidecarStatusBar::statusText(const SidecarManager::State &state, const SidecarManager::Mode &mode)
{
    switch (state.kind) {
    case Kind::starting:
        return isCloud(mode) ? QStringLiteral("connecting to cloud\u2026") : QStringLiteral("sidecar starting\u2026");
    case Kind::ready: return isCloud(mode) ? QStringLiteral("cloud sidecar ready") : QStringLiteral("sidecar ready");
    case Kind::failed: return QStringLiteral("sidecar failed: ") + state.message;
    }
    return {};
}

// Items alternate between separator and value. The longest case, cloud timing plus rate, gives 2 +
// 4 + 2 + 2 = 10 items, which is maxItems; a further pair needs a larger pool, because refresh
// drops what does not fit.
QStringList SidecarStatusBar::statsItems(const TileFetchStats &stats, const SidecarManager::Mode &mode)
{
    const QString sep(QChar{separator});
    QStringList items{sep, stats.resolutionLabel()};
    // With 180 ms measured and 150 ms reported by the server, the row shows "srvr 150ms" and "net
    // 30ms". A cloud fetch without a server time falls back to the single total.
    if (isCloud(mode) && stats.serverMs) {
        // Unclamped: the server may report more than the client measured.
        items << sep << QStringLiteral("srvr %1ms").arg(*stats.serverMs) << sep
              << QStringLiteral("net %1ms").arg(stats.fetchMs - *stats.serverMs);
    } else {
        items << sep << QStringLiteral("%1 ms").arg(stats.fetchMs);
    }
    items << sep << stats.sizeLabel();
    // The threshold also keeps a zero duration out of the division below; at exactly 50 ms no rate
    // is shown.
    if (stats.isRemote && stats.fetchMs > 50) {
        // Bytes per millisecond divided by 1000 are decimal megabytes per second: 2,400,000 bytes
        // in 120 ms give 20.0 MB/s.
        const double megabytesPerSecond = double(stats.totalBytes) / double(stats.fetchMs) / 1000.0;
        items << sep << QString::asprintf("%.1f MB/s", megabytesPerSecond);
    }
    return items;
}

QString SidecarStatusBar::text() const
{
    QStringList shown{m_status->text()};
    // isHidden tests the label's own flag; isVisible would be false for every label while the
    // window is not shown.
    for (const QLabel *item : m_items)
        if (!item->isHidden())
            shown << item->text();
    if (!m_error->isHidden())
        shown << m_error->text();
    return shown.join(u' ');
}

void SidecarStatusBar::refresh()
{
    // Without a manager, whether none was given or it has been destroyed, the row reads as a
    // starting local sidecar with a yellow dot.
    const SidecarManager::State state = m_sidecar ? m_sidecar->state() : SidecarManager::State::starting();
    const SidecarManager::Mode mode = m_sidecar ? m_sidecar->mode() : SidecarManager::Mode();
    m_dot = dotColor(state, mode);
    m_dotWidget->setColor(color(m_dot));
    m_status->setText(statusText(state, mode));

    // A failed fetch replaces the statistics of the one before it.
    QStringList items;
    // The lone separator stands between the status and m_error, which follows the pool in the
    // layout.
    if (m_fetchError)
        items << QString(QChar{separator});
    else if (m_stats)
        items = statsItems(*m_stats, mode);
    // Runs over the whole pool, not just the new items, so labels left from a longer row are
    // hidden: going from 8 items to 1 hides seven.
    for (int i = 0; i < m_items.size(); ++i) {
        QLabel *label = m_items[i];
        const bool used = i < items.size();
        if (used) {
            label->setText(items[i]);
            // Separators take the tertiary style, the rest the secondary.
            label->setProperty("separator", items[i] == QString(QChar{separator}));
        }
        label->setVisible(used);
    }
    m_error->setText(m_fetchError ? fetchErrorText(*m_fetchError) : QString());
    m_error->setVisible(bool(m_fetchError));
    // Must follow the loop, since the tints depend on the separator property set there.
    applyColors();
}

void SidecarStatusBar::applyColors()
{
    // Taken from the bar, whose palette follows the theme; a label's own text colour is fixed once
    // it has been set below.
    const QColor base = palette().color(QPalette::WindowText);
    const auto styled = [&](QLabel *label, double alpha) {
        QColor c = base;
        c.setAlphaF(float(alpha));
        QPalette p = label->palette();
        if (p.color(QPalette::WindowText) == c)
            return;
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    styled(m_status, secondaryAlpha);
    for (QLabel *item : m_items)
        styled(item, item->property("separator").toBool() ? tertiaryAlpha : secondaryAlpha);
    // In the failed dot's red: it is no statistic.
    QPalette p = m_error->palette();
    p.setColor(QPalette::WindowText, color(DotColor::red));
    m_error->setPalette(p);
}

void SidecarStatusBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels carry explicit colours, so a change of theme does not reach them by inheritance.
    // Restyling them leaves the bar's own palette alone and so does not trigger this event again.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}
