/*
 * Builds a popup that shows one gene's description, fetches it when first shown and switches its
 * widgets by state. popUp sizes, places and shows it; the show event starts load, a coroutine that
 * answers from the cache or awaits the service. Changes of state end in showState, which sets
 * visibility, texts and link buttons and places the popup again when its height may have changed.
 * Hiding or destroying the popover cancels the load's token, which load checks after the await
 * before it touches a member. The link buttons animate their own hover state and open their URL
 * when clicked.
 */
#include "viewer/tracks/GeneDescriptionPopover.h"

#include "dataservice/TileClient.h"
#include "ui/Palette.h"
#include "ui/PopupPlacement.h"
#include "ui/Symbols.h"
#include "ui/UrlRouter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tracks {

namespace {

std::optional<QUrl> geneLink(const QString &symbol, const QString &prefix, const QString &suffix = {})
{
    const QString s = symbol.trimmed().toUpper();
    if (s.isEmpty())
        return std::nullopt;
    // Encoding keeps a character such as & or # in the symbol from ending the query value, and its
    // output is ASCII, so fromLatin1 loses nothing. Prefix and suffix go in as they are and must
    // already be encoded.
    const QString text = prefix + QString::fromLatin1(QUrl::toPercentEncoding(s)) + suffix;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QFont mono(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QColor secondaryText(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

} // namespace

std::optional<QUrl> geneLinkNCBI(const QString &symbol)
{
    // The suffix decodes to "[sym] AND human[orgn]", which narrows the search to the symbol field
    // and to human genes.
    return geneLink(symbol, QStringLiteral("https://www.ncbi.nlm.nih.gov/gene/?term="),
                    QStringLiteral("%5Bsym%5D+AND+human%5Borgn%5D"));
}

std::optional<QUrl> geneLinkEnsembl(const QString &symbol)
{
    return geneLink(symbol, QStringLiteral("https://www.ensembl.org/Human/Search/Results?q="));
}

std::optional<QUrl> ucscLink(const QString &symbol)
{
    return geneLink(symbol, QStringLiteral("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position="));
}

// --- cache ---

std::optional<GeneDescription> GeneDescriptionCache::description(const QString &name) const
{
    // Upper-cased here as in insert, so a lookup finds the entry whatever the case of the name.
    const auto it = m_entries.constFind(name.toUpper());
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

void GeneDescriptionCache::insert(const GeneDescription &description)
{
    // The key comes from the description itself, not from the name that was asked for; a second
    // insert under the same name replaces the first.
    m_entries.insert(description.name.toUpper(), description);
    emit entriesChanged();
}

// --- link button ---

ExternalLinkButton::ExternalLinkButton(QString label, QString geneName, std::optional<QUrl> url, QWidget *parent)
    : QAbstractButton(parent), m_label(std::move(label)), m_geneName(std::move(geneName)), m_url(std::move(url))
{
    setObjectName(QStringLiteral("link") + m_label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The leading tag makes Qt read the tooltip as rich text, which is why the plain text has to
    // be escaped first.
    setToolTip(QStringLiteral("<qt>") + toolTipText().toHtmlEscaped());
    setVisible(m_url.has_value());
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // m_progress is the one value the animation drives; paintEvent derives both the colour and the
    // scale from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // A hidden button can still be clicked from code, so the URL is tested again here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_url)
            ui::UrlRouter::open(*m_url);
    });
}

QString ExternalLinkButton::toolTipText() const
{
    return QStringLiteral("Open ") + m_label + QStringLiteral(" for ") + m_geneName.toUpper();
}

// The content is the label, a gap of 3 and the arrow of 9, the same sum as contentW in paintEvent;
// change them together. A label 24 wide gives 36 * 1.05 = 37.8, rounded up to 38, plus 2 is 40.
QSize ExternalLinkButton::sizeHint() const
{
    const QFontMetrics fm(mono(10, QFont::DemiBold));
    // Room for the 1.05 scale.
    return QSize(int(std::ceil((fm.horizontalAdvance(m_label) + 3 + 9) * 1.05)) + 2, fm.height() + 2);
}

void ExternalLinkButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    // Starts from the current progress rather than from an end point, so a pointer that leaves at
    // 0.4 fades from 0.4 to 0 without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void ExternalLinkButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void ExternalLinkButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

void ExternalLinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor from = ui::Color::slateBlue.resolved(this);
    const QColor to = ui::Color::brandNavy.resolved(this);
    const double k = m_progress;
    // Blends the three colour channels linearly by progress; the alpha is left at fully opaque.
    const QColor color = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * k,
                                          from.greenF() + (to.greenF() - from.greenF()) * k,
                                          from.blueF() + (to.blueF() - from.blueF()) * k);
    const QFont font = mono(10, QFont::DemiBold);
    const QFontMetricsF fm(font);
    const double textW = fm.horizontalAdvance(m_label);
    const double contentW = textW + 3 + 9;
    const QPointF centre = QRectF(rect()).center();
    const double scale = 1.0 + 0.05 * k;
    // Moving the centre to the origin and back makes the label grow about its middle instead of
    // away from the top left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const double x0 = centre.x() - contentW / 2;
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(x0, 0, textW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    const QPixmap arrow = ui::Symbols::pixmap(QStringLiteral("arrow.up.right.square"), 9, color, devicePixelRatioF());
    p.drawPixmap(QPointF(x0 + textW + 3, centre.y() - 4.5), arrow);
}

// --- popover ---

GeneDescriptionPopover::GeneDescriptionPopover(QString geneName, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_geneName(std::move(geneName)), m_cache(new GeneDescriptionCache(this))
{
    setObjectName(QStringLiteral("geneDescriptionPopover"));
    // Closing destroys the popover, and a Qt::Popup also closes on a click outside it, so whoever
    // keeps a pointer to it needs a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popoverWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *title = new QLabel(m_geneName.toUpper());
    title->setObjectName(QStringLiteral("geneTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ui::Color::brandNavy.resolved(this));
    title->setPalette(titlePalette);
    m_badge = new QLabel(QStringLiteral("Cancer-relevant"));
    m_badge->setObjectName(QStringLiteral("cancerBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(mono(10, QFont::Bold));
    const QColor purple = ui::Color::svPurple();
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38); "
                                          "border-radius: 3px; padding: 2px 5px; }")
                               .arg(purple.name())
                               .arg(purple.red())
                               .arg(purple.green())
                               .arg(purple.blue()));
    m_badge->hide();
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    m_busy = new QWidget;
    m_busy->setObjectName(QStringLiteral("busy"));
    m_busy->setMinimumHeight(40);
    auto *busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar;
    // An empty range turns the bar into Qt's busy indicator, with no percentage to keep up to
    // date.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 6);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Highlight, ui::Color::brandNavy.resolved(this));
    bar->setPalette(barPalette);
    busyRow->addStretch(1);
    busyRow->addWidget(bar);
    busyRow->addStretch(1);
    column->addWidget(m_busy);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(mono(11));
    m_error->setMaximumHeight(QFontMetrics(m_error->font()).lineSpacing() * 3);
    column->addWidget(m_error);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summaryText"));
    // The text comes from the service; without this the label would guess the format and could
    // take parts of it for markup.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setFont(mono(11));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("summaryScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width and wraps there, so with the horizontal bar switched
    // off long text scrolls vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_summary);
    column->addWidget(m_scroll);

    m_links = new QWidget;
    m_links->setObjectName(QStringLiteral("linkRow"));
    auto *linkRow = new QHBoxLayout(m_links);
    linkRow->setContentsMargins(0, 6, 0, 0);
    linkRow->setSpacing(12);
    // showState inserts the buttons ahead of this stretch, which keeps them packed to the left.
    linkRow->addStretch(1);
    column->addWidget(m_links);

    // The state starts as loading, so this shows the busy row and hides the rest. The popover is
    // not visible yet, so no placing happens.
    showState();
}

GeneDescriptionPopover::~GeneDescriptionPopover()
{
    // A load still waiting finds its token cancelled when it resumes and returns without using
    // this object.
    m_loadTask.cancel();
}

void GeneDescriptionPopover::popUp(const QRect &anchor)
{
    m_anchor = anchor;
    // The size must be settled first: place uses width and height to centre the popover and to
    // decide whether it fits below.
    adjustSize();
    place();
    show();
}

void GeneDescriptionPopover::place()
{
    // Below the gene's label, or above it where the room below runs out;
    // either way inside the window it belongs to and on its screen.
    QRect bounds;
    if (parentWidget())
        bounds = ui::popupBounds(parentWidget());
    else if (const QScreen *screen = QGuiApplication::screenAt(m_anchor.center()))
        bounds = screen->availableGeometry();
    // Centred on the label: a label centre at x 500 and a width of 280 give x 360. QRect::bottom
    // is the last row inside, so one more is the first row under the label.
    QPoint wanted(m_anchor.center().x() - width() / 2, m_anchor.bottom() + 1);
    // Ending flush with the edge still fits: with bounds whose last row is 799 and a height of
    // 150, y 650 stays below the label and 651 goes above. Without valid bounds the popover stays
    // below.
    if (bounds.isValid() && wanted.y() + height() > bounds.bottom() + 1)
        wanted.setY(m_anchor.top() - height() - 1);
    move(ui::keptInside(wanted, size(), bounds));
}

void GeneDescriptionPopover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Show events can come more than once in a widget's life; the first one alone starts the load.
    if (m_started)
        return;
    m_started = true;
    load(m_loadTask.renew());
}

void GeneDescriptionPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Gone from the screen: the load publishes nothing more.
    m_loadTask.cancel();
    emit dismissed();
}

// A QCoro task runs at once up to its first suspension, so a cache hit is on display before
// showEvent returns. Otherwise the busy state is shown, and the part after the await runs when the
// reply arrives, by which time the popover may be gone.
QCoro::Task<void> GeneDescriptionPopover::load(core::CancelToken token)
{
    QPointer<GeneDescriptionPopover> self(this);
    const QString key = m_geneName.toUpper();
    if (auto cached = m_cache->description(key)) {
        m_description = std::move(cached);
        m_state = State::loaded;
        showState();
        co_return;
    }
    m_state = State::loading;
    m_fetchError.reset();
    m_description.reset();
    showState();
    std::optional<GeneDescription> reply;
    bool failed = false;
    // The failure is only noted here, so that the single check below covers success and exception
    // alike and a cancelled fetch that throws shows no error.
    try {
        reply = co_await TileClient::fetchGeneDescription(key, token);
    } catch (...) {
        failed = true;
    }
    // Must come before any member is used: after a deletion self is null and the members no longer
    // exist.
    if (token.isCancelled() || !self)
        co_return;
    if (failed) {
        m_fetchError = QStringLiteral("Could not load description.");
        m_state = State::failed;
    } else if (!reply) {
        // A reply without a description counts as failed too, with its own text, and does not
        // enter the cache.
        m_fetchError = QStringLiteral("Description unavailable.");
        m_state = State::failed;
    } else {
        // The cache takes its entry before the reply is moved from.
        m_cache->insert(*reply);
        m_description = std::move(reply);
        m_state = State::loaded;
    }
    showState();
}

// Never less than one line, so blank text keeps a visible area. Text of 150 px gives 154; text of
// 300 px gives 304, cut to 240, and the rest scrolls.
int GeneDescriptionPopover::summaryHeight(const QLabel &summary, int width)
{
    // Laid out in the label's own font: how many characters fit a line and
    // how tall a line is depend on the font, not on a fixed count.
    return std::min(std::max(summary.heightForWidth(width), summary.fontMetrics().height()) + 4, maxSummaryHeight);
}

// Worked out from the fixed width rather than read from the scroll area, which has no settled
// width before the layout has run. With a frame of 1 and margins of 12 it is 280 - 2 - 24 = 254.
int GeneDescriptionPopover::summaryWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    return popoverWidth - 2 * frameWidth() - margins.left() - margins.right();
}

QString GeneDescriptionPopover::summaryText() const
{
    // Asks whether the area would show along with the popover, so the answer is right even while
    // the popover itself is off screen.
    return m_scroll->isVisibleTo(this) ? m_summary->text() : QString();
}

QList<ExternalLinkButton *> GeneDescriptionPopover::linkButtons() const
{
    return m_links->findChildren<ExternalLinkButton *>();
}

// Brings the widgets into line with m_state, m_description and m_fetchError; callers set those
// first. It may run repeatedly, as it replaces whatever an earlier call put in place.
void GeneDescriptionPopover::showState()
{
    m_busy->setVisible(m_state == State::loading);
    m_error->setVisible(m_state == State::failed);
    m_scroll->setVisible(m_state == State::loaded);
    m_links->setVisible(m_state == State::loaded);
    m_badge->setVisible(m_state == State::loaded && m_description && m_description->cancerRelevant);

    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    if (m_state == State::failed) {
        m_error->setText(m_fetchError.value_or(QString()));
        m_error->setPalette(secondary);
    }
    if (m_state == State::loaded && m_description) {
        // An empty summary is still the loaded state: a fallback text appears in the dimmer colour
        // and the links stay available.
        const bool empty = m_description->summary.isEmpty();
        const QString text = empty ? QStringLiteral("Description unavailable.") : m_description->summary;
        m_summary->setText(text);
        m_summary->setPalette(empty ? secondary : palette());
        // Measured from the label, so it has to follow setText.
        m_scroll->setFixedHeight(summaryHeight(*m_summary, summaryWidth()));

        // Deleted at once, not later, so that the old buttons have left the layout and the child
        // list before the new ones go in at index 0.
        for (ExternalLinkButton *old : linkButtons())
            delete old;
        auto *row = static_cast<QHBoxLayout *>(m_links->layout());
        const QString &name = m_description->name;
        const std::pair<QString, std::optional<QUrl>> links[] = {{QStringLiteral("NCBI"), geneLinkNCBI(name)},
                                                                 {QStringLiteral("Ensembl"), geneLinkEnsembl(name)},
                                                                 {QStringLiteral("UCSC"), ucscLink(name)}};
        // Counts the buttons inserted, not the links tried, so a missing URL leaves no gap in the
        // row.
        int at = 0;
        for (const auto &[label, url] : links)
            if (url)
                row->insertWidget(at++, new ExternalLinkButton(label, m_geneName, url, m_links));
    }
    if (isVisible()) {
        // Grown or shrunk with its text: placed anew against the label.
        adjustSize();
        place();
    }
    emit stateChanged();
}

} // namespace tracks
