/*
 * Builds two widgets for the time data is loading: a placeholder with the load phase, the elapsed
 * time and a restart button, and an overlay with a refresh bird, the threshold control and an
 * optional O/E slider. The placeholder's state signals and its timer both end in refresh, which
 * works from the app state and the stored time m_now. In the overlay, the loading signal drives
 * the bird and its hover look, while a setting and the matrix mode decide on the slider. An event
 * filter on the bird turns a left click into tile and track fetches.
 */
#include "window/LoadingOverlays.h"

#include "app/BirdLoadingView.h"
#include "viewer/map/ThresholdControlView.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/HybridOverlaySliderView.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// resizeEvent and paintEvent both count from this height, so the row and the triangle keep the
// same top.
constexpr int stripHeight = 45;
// The change handler and refreshSlider share this key; if they differed, switching the setting
// would not update the slider.
const QString oeKey = QStringLiteral("showOEOverlay");

QLabel *plainLabel(int pixels, bool secondary, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Matters for the phase line, which can show a load error: markup characters in it appear as
    // typed.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    if (secondary) {
        QPalette pal = l->palette();
        QColor c = pal.color(QPalette::WindowText);
        c.setAlphaF(0.6f);
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
    }
    return l;
}

// A bird as a flat button's only content.
QPushButton *makeBirdButton(BirdLoadingView *bird, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    button->setFixedSize(bird->birdSize(), bird->birdSize());
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    // Lets clicks fall through to the button, whose clicked signal does the work. Adding the bird
    // to the layout then makes it the button's child, so it can be created without a parent.
    bird->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(bird);
    return button;
}

} // namespace

// --- Placeholder ---

GenomeViewerLoadingPlaceholder::GenomeViewerLoadingPlaceholder(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("loadingPlaceholder"));
    // Read before the first refresh, which computes the elapsed time from it. The timer is only
    // set up here; showEvent starts it.
    m_now = m_clock();
    m_tick.setInterval(tickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_now = m_clock();
        refresh();
    });

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto *bird = new BirdLoadingView(45, true, nullptr, {}, state ? &state->settings() : nullptr);
    m_birdButton = makeBirdButton(bird, m_row);
    m_birdButton->setObjectName(QStringLiteral("restartLoadingButton"));
    m_birdButton->setAccessibleName(QStringLiteral("Restart loading"));
    m_birdButton->setToolTip(QStringLiteral("Click to restart loading (clears the sidecar's cache for this file)"));
    connect(m_birdButton, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->restartLoading();
    });
    row->addWidget(m_birdButton, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 2, 0, 0);
    texts->setSpacing(2);
    m_phase = plainLabel(11, false, m_row);
    m_phase->setObjectName(QStringLiteral("loadPhase"));
    m_elapsed = plainLabel(10, true, m_row);
    m_elapsed->setObjectName(QStringLiteral("loadElapsed"));
    m_hint = plainLabel(9, true, m_row);
    m_hint->setObjectName(QStringLiteral("coldStartHint"));
    m_hint->setText(QStringLiteral("Cold starts usually take 10–20s.\nClick the bird to retry."));
    m_hint->setContentsMargins(0, 2, 0, 0);
    texts->addWidget(m_phase);
    texts->addWidget(m_elapsed);
    texts->addWidget(m_hint);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    if (m_state) {
        // These signals refresh with the m_now already stored, so a load that has just started may
        // lie slightly after it; elapsedSeconds turns that into 0.
        for (auto signal : {&AppState::genomeLoadPhaseChanged, &AppState::genomeLoadStartedAtChanged,
                            &AppState::loadErrorChanged})
            connect(m_state, signal, this, &GenomeViewerLoadingPlaceholder::refresh);
    }
    refresh();
}

// Whole seconds, rounded down: 12,900 ms gives 12. A missing or invalid start gives 0, and so does
// a start later than now, for instance after the system clock is set back.
qint64 GenomeViewerLoadingPlaceholder::elapsedSeconds(const std::optional<QDateTime> &start, const QDateTime &now)
{
    if (!start || !start->isValid())
        return 0;
    return std::max<qint64>(0, start->msecsTo(now) / 1000);
}

QString GenomeViewerLoadingPlaceholder::elapsedText(qint64 s)
{
    // 75 gives 1:15 and 9 gives 0:09. Minutes are not split into hours, so 3600 gives 60:00.
    if (s > 59)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("0:%1").arg(s, 2, 10, QLatin1Char('0'));
}

QString GenomeViewerLoadingPlaceholder::phaseText(AppState::GenomeLoadPhase phase)
{
    switch (phase) {
    case AppState::GenomeLoadPhase::idle:
        return QStringLiteral("Loading region…");
    case AppState::GenomeLoadPhase::connecting:
        return QStringLiteral("Opening file…");
    case AppState::GenomeLoadPhase::fetchingMetadata:
        return QStringLiteral("Reading metadata…");
    case AppState::GenomeLoadPhase::initializing:
        break;
    }
    return QStringLiteral("Initializing viewer…");
}

void GenomeViewerLoadingPlaceholder::setClock(std::function<QDateTime()> clock)
{
    // The time is read again at once, so the lines follow the new clock without waiting for a
    // tick. The function must be callable, since the ticks call it too.
    m_clock = std::move(clock);
    m_now = m_clock();
    refresh();
}

QString GenomeViewerLoadingPlaceholder::phaseLine() const
{
    if (!m_state)
        return phaseText(AppState::GenomeLoadPhase::idle);
    // A failed load leaves the phase idle with its reason in loadError.
    if (m_state->genomeLoadPhase() == AppState::GenomeLoadPhase::idle && m_state->loadError())
        return *m_state->loadError();
    return phaseText(m_state->genomeLoadPhase());
}

QString GenomeViewerLoadingPlaceholder::elapsedLine() const
{
    return elapsedText(elapsedSeconds(m_state ? m_state->genomeLoadStartedAt() : std::nullopt, m_now));
}

bool GenomeViewerLoadingPlaceholder::isHintShown() const
{
    // Asks whether the hint itself was hidden, so the answer holds even while the placeholder is
    // off screen, when isVisible would say no.
    return !m_hint->isHidden();
}

void GenomeViewerLoadingPlaceholder::refresh()
{
    // Runs on every tick, so the labels are set only when their text differs, which spares
    // needless layout and repainting.
    const QString phase = phaseLine();
    if (m_phase->text() != phase)
        m_phase->setText(phase);
    const QString elapsed = elapsedLine();
    if (m_elapsed->text() != elapsed)
        m_elapsed->setText(elapsed);
    // The hint appears as soon as the threshold is reached and hides again once a new start time
    // brings the elapsed time below it.
    const bool hint =
        elapsedSeconds(m_state ? m_state->genomeLoadStartedAt() : std::nullopt, m_now) >= longLoadThresholdSec;
    m_hint->setVisible(hint);
}

void GenomeViewerLoadingPlaceholder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer is stopped while hidden, so m_now may be old by now; refresh would otherwise show
    // a stale time until the first tick.
    m_now = m_clock();
    refresh();
    m_tick.start();
}

void GenomeViewerLoadingPlaceholder::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void GenomeViewerLoadingPlaceholder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed by hand to cover the triangle's box: at width 400 the row is 400 × 200 and starts at
    // y 46.
    const int w = width();
    m_row->setGeometry(0, stripHeight + 1, w, std::max(0, w / 2));
}

void GenomeViewerLoadingPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At width 400 the rules lie at y 45 and 246, and the triangle between them has its apex at
    // (200, 46) and its base along y 246.
    const double w = width();
    QColor rule = palette().color(QPalette::Mid);
    rule.setAlphaF(0.4f);
    p.fillRect(QRectF(0, stripHeight, w, 1), rule);
    p.fillRect(QRectF(0, stripHeight + 1 + w / 2, w, 1), rule);
    const double top = stripHeight + 1;
    QPainterPath outline;
    outline.moveTo(0, top + w / 2);
    outline.lineTo(w, top + w / 2);
    outline.lineTo(w / 2, top);
    outline.closeSubpath();
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.6f * 0.35f);
    QPen pen(stroke, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // The base corners are 45 degrees, where a mitre reaches about 2.6 pen widths, so this limit
    // keeps them pointed.
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(outline);
}

// --- Contact loading overlay ---

ContactLoadingOverlay::ContactLoadingOverlay(MultiRegionViewModel *viewModel, bool invertColors,
                                             core::Settings *settings, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_settings(settings ? settings : &core::Settings::instance()),
      m_invert(invertColors), m_hoverAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("contactLoadingOverlay"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    // The bird's place in the column: the bird may be a window of its own
    // over it (see BirdLoadingView::setBackdrop).
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("contactBirdHolder"));
    m_birdPlace = holder;
    m_bird = new BirdLoadingView(45, viewModel && viewModel->isLoading(), holder, {}, m_settings);
    m_bird->setObjectName(QStringLiteral("contactBird"));
    m_bird->setToolTip(QStringLiteral("Click to refresh the contact map"));
    m_bird->setAttribute(Qt::WA_Hover);
    // Here the bird gets the mouse events itself, and eventFilter supplies the click and hover
    // handling that a button provides in the placeholder.
    m_bird->installEventFilter(this);
    holder->setFixedSize(m_bird->size());
    column->addWidget(holder, 0, Qt::AlignLeft);

    m_controls = new QWidget(this);
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(7);
    m_threshold = new ThresholdControlView(viewModel, invertColors, m_controls);
    controls->addWidget(m_threshold, 0, Qt::AlignHCenter);
    column->addWidget(m_controls, 0, Qt::AlignLeft);

    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_bird->setDrawScale(v.toDouble()); });

    if (m_vm) {
        connect(m_vm, &MultiRegionViewModel::isLoadingChanged, this, &ContactLoadingOverlay::refreshLoading);
        connect(m_vm, &MultiRegionViewModel::matrixModeChanged, this, &ContactLoadingOverlay::refreshSlider);
    }
    if (m_settings)
        connect(m_settings, &core::Settings::changed, this, [this](const QString &key) {
            if (key == oeKey)
                refreshSlider();
        });
    refreshSlider();
}

void ContactLoadingOverlay::setInvertColors(bool invert)
{
    m_invert = invert;
    m_threshold->setInvertColors(invert);
}

bool ContactLoadingOverlay::isSliderShown() const
{
    return m_slider && !m_slider->isHidden();
}

void ContactLoadingOverlay::refreshLoading()
{
    const bool loading = m_vm && m_vm->isLoading();
    if (m_bird->isLoading() != loading)
        m_bird->setLoading(loading);
    // Loading can start or end while the pointer rests on the bird, so the hover look is worked
    // out again.
    applyHover();
}

void ContactLoadingOverlay::applyHover()
{
    // The hover look and the hand only while a click would do something.
    const bool active = m_hovered && !(m_vm && m_vm->isLoading());
    const double target = active ? 1.08 : 1.0;
    // An animation already heading for this target is left to run; restarting it would begin
    // another 150 ms. A new one starts from the scale drawn now, so turning back at 1.04 eases
    // from 1.04 without a jump.
    if (m_hoverAnimation->endValue().toDouble() != target || m_hoverAnimation->state() != QAbstractAnimation::Running) {
        if (m_bird->drawScale() != target) {
            m_hoverAnimation->stop();
            m_hoverAnimation->setStartValue(m_bird->drawScale());
            m_hoverAnimation->setEndValue(target);
            m_hoverAnimation->start();
        }
    }
    if (active)
        m_bird->setCursor(Qt::PointingHandCursor);
    else
        m_bird->unsetCursor();
}

void ContactLoadingOverlay::refreshSlider()
{
    const bool show = m_vm && m_settings && m_settings->boolValue(oeKey, false) &&
                      m_vm->matrixMode() != MatrixMode::oeSnr;
    // Made on first need and afterwards only hidden, so no slider exists until the setting and the
    // mode first call for one.
    if (show && !m_slider) {
        m_slider = new HybridOverlaySliderView(m_vm, m_invert, m_controls);
        m_slider->setObjectName(QStringLiteral("oeOverlaySlider"));
        static_cast<QVBoxLayout *>(m_controls->layout())->addWidget(m_slider, 0, Qt::AlignHCenter);
    }
    // Acts only on a mismatch: hidden when it should show, or shown when it should hide. A slider
    // just made still counts as hidden, so this shows it too.
    if (m_slider && m_slider->isHidden() == show)
        m_slider->setVisible(show);
    // The column needs a different height with and without the slider.
    adjustSize();
}

void ContactLoadingOverlay::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    applyHover();
}

bool ContactLoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bird) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
            setHovered(false);
            break;
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            // The bird keeps receiving the mouse after a press, so the release may lie outside it;
            // sliding off before letting go cancels the click. While the model is loading, a click
            // fetches nothing.
            if (e->button() == Qt::LeftButton && m_bird->rect().contains(e->position().toPoint()) && m_vm &&
                !m_vm->isLoading()) {
                m_vm->fetchTiles(0);
                m_vm->fetchTracks();
            }
            // Releases end here whatever the button, as presses do below, so the bird's own
            // handlers do not see them; enter and leave still reach it.
            return true;
        }
        case QEvent::MouseButtonPress:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
