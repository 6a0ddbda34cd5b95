#include "app/BirdLoadingView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

// The logos live in the static resources library, which registers nothing by
// itself. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initBirdResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Qt's quit closes every visible top-level widget and gives up at the first
// that refuses, and a window inside another window always refuses
// (QWindow::close): the birds with windows of their own are hidden first.
class QuitWatcher final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *bird = qobject_cast<BirdLoadingView *>(w))
                    bird->hide();
        }
        return false;
    }
};

void hideBirdsOnQuit()
{
    static QPointer<QuitWatcher> watcher;
    if (!qApp)
        return;
    if (!watcher)
        watcher = new QuitWatcher(qApp);
    // Again for every bird: first in line, ahead of later filters.
    qApp->installEventFilter(watcher);
}

const QString darkModeKey = QStringLiteral("isDarkMode");

double monotonicSeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e9;
}

// The still logo's fit into the square, keeping its aspect ratio.
QRectF fitted(const QRectF &square, const QImage &logo)
{
    const QSizeF size = logo.deviceIndependentSize().scaled(square.size(), Qt::KeepAspectRatio);
    return QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

BirdLoadingView::BirdLoadingView(int size, bool isLoading, QWidget *parent, Parameters parameters,
                                 core::Settings *settings)
    : QWidget(parent), m_size(size), m_parameters(parameters),
      m_settings(settings ? settings : &core::Settings::instance()), m_clock(&monotonicSeconds),
      m_isLoading(isLoading)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    m_startDate = m_clock();
    m_frameTimer.setObjectName(QStringLiteral("birdFrameTimer"));
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, &BirdLoadingView::advance);
    connect(m_settings, &core::Settings::changed, this, [this](const QString &key) {
        if (key != darkModeKey)
            return;
        reloadLogo();
        if (m_isLoading)
            restartBeat();
        syncTimer();
        update();
    });
}

BirdLoadingView::~BirdLoadingView() = default;

void BirdLoadingView::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&monotonicSeconds);
    m_startDate = m_clock();
}

void BirdLoadingView::setBackdrop(Backdrop backdrop)
{
    m_backdrop = std::move(backdrop);
    if (!m_backdrop || m_place)
        return;
    m_place = parentWidget();
    if (!m_place)
        return;
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A window has a backing store of its own, flushed without OpenGL. A tool
    // window with a parent counts as active while its parent's window is (its
    // tooltip), and it takes no focus from that window when clicked.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    hideBirdsOnQuit();
    m_place->installEventFilter(this);
    if (m_place->isVisible())
        attachToPlace();
}

// Shown as a child of the native window that holds the place, over it.
void BirdLoadingView::attachToPlace()
{
    QWidget *native = m_place ? m_place->nativeParentWidget() : nullptr;
    if (!native)
        return;
    native->winId();
    winId();
    QWindow *window = windowHandle();
    if (window->parent() != native->windowHandle())
        window->setParent(native->windowHandle());
    // The ancestors as they are now that the place is shown in them.
    for (QWidget *w = m_place->parentWidget(); w && w != native; w = w->parentWidget())
        w->installEventFilter(this);
    followPlace();
    show();
    window->raise();
}

// A child window is placed relative to its native parent and clipped by it
// alone: follow the place's moves and clip by its ancestors.
void BirdLoadingView::followPlace()
{
    QWidget *native = m_place ? m_place->nativeParentWidget() : nullptr;
    if (!native || !windowHandle())
        return;
    // The window's own position: the widget's is kept in global coordinates.
    const QPoint at = m_place->mapTo(native, QPoint());
    if (windowHandle()->position() != at)
        windowHandle()->setPosition(at);
    QRect visible = rect();
    for (QWidget *w = m_place; w && w != native; w = w->parentWidget())
        visible &= QRect(m_place->mapFrom(w, QPoint()), w->size());
    if (visible == rect())
        clearMask();
    else // an empty mask would be none
        setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(visible));
}

bool BirdLoadingView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        followPlace();
        break;
    case QEvent::Show:
        if (watched == m_place)
            attachToPlace();
        break;
    case QEvent::Hide:
        if (watched == m_place)
            hide();
        break;
    case QEvent::WindowStateChange:
        syncTimer();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BirdLoadingView::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    if (loading) {
        restartBeat();
    } else if (!m_settleDate) {
        computeSettleDate();
    }
    syncTimer();
    update();
}

void BirdLoadingView::restartBeat()
{
    m_startDate = m_clock();
    m_settleDate.reset();
    m_showStatic = false;
}

void BirdLoadingView::computeSettleDate()
{
    const double t = m_clock();
    const double k = (t - m_startDate) * m_parameters.flapHz;
    const double done = k - std::trunc(k);
    const double remaining = done < 0.001 ? 0.0 : 1.0 - done;
    m_settleDate = t + remaining / m_parameters.flapHz;
}

std::optional<double> BirdLoadingView::fadeStartDate() const
{
    if (m_isLoading || !m_settleDate)
        return std::nullopt;
    return *m_settleDate + m_parameters.settleDuration;
}

double BirdLoadingView::flapPhase(double t) const
{
    const Parameters &q = m_parameters;
    const double elapsed = t - m_startDate;
    if (!m_settleDate || t < *m_settleDate)
        return elapsed * q.flapHz + q.phaseOffset;
    const double d = *m_settleDate - m_startDate;
    const double g = t - *m_settleDate;
    const double u = std::min(q.settleDuration, g) / q.settleDuration;
    return d * q.flapHz + q.phaseOffset + (u - u * u + u * u * u / 3.0) * q.flapHz * q.settleDuration;
}

double BirdLoadingView::wingScale(double t) const
{
    const double p = flapPhase(t);
    return 1.0 - (std::sin(2.0 * std::numbers::pi * p) * 0.5 + 0.5) * m_parameters.amplitude;
}

double BirdLoadingView::staticOpacity(double t) const
{
    if (!m_showStatic)
        return 0.0;
    const std::optional<double> from = fadeStartDate();
    if (!from || m_parameters.fadeDuration <= 0)
        return 1.0;
    const double u = std::clamp((t - *from) / m_parameters.fadeDuration, 0.0, 1.0);
    return 1.0 - (1.0 - u) * (1.0 - u); // ease out
}

void BirdLoadingView::advance()
{
    const double t = m_clock();
    if (const std::optional<double> from = fadeStartDate(); from && !m_showStatic && t >= *from)
        m_showStatic = true;
    syncTimer();
    update();
}

// The window the bird is seen in, also while it is a window of its own.
QWidget *BirdLoadingView::hostWindow() const
{
    return m_place ? m_place->window() : window();
}

void BirdLoadingView::syncTimer()
{
    bool moving = !m_showStatic;
    if (m_showStatic) {
        const std::optional<double> from = fadeStartDate();
        moving = from && m_clock() < *from + m_parameters.fadeDuration;
    }
    // A minimised window keeps its children visible, but nobody sees them flap.
    if (moving && isVisible() && !hostWindow()->isMinimized()) {
        if (!m_frameTimer.isActive())
            m_frameTimer.start();
    } else {
        m_frameTimer.stop();
    }
}

void BirdLoadingView::showEvent(QShowEvent *)
{
    // Its window's minimising and restoring.
    if (QWidget *top = hostWindow(); top != this)
        top->installEventFilter(this);
    reloadLogo();
    if (!m_isLoading) {
        // Nothing loads: the still logo at once, without a settle or a fade.
        m_settleDate.reset();
        m_showStatic = true;
    }
    syncTimer();
}

void BirdLoadingView::hideEvent(QHideEvent *)
{
    m_frameTimer.stop();
}

void BirdLoadingView::reloadLogo()
{
    const QImage logo = loadLogo(m_settings && m_settings->boolValue(darkModeKey, false));
    if (logo.isNull()) {
        m_cachedImage = QImage();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const int side = qRound(m_size * ratio);
    // Premultiplied once, so no frame converts it.
    m_cachedImage = logo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_cachedImage.setDevicePixelRatio(ratio);
}

QImage BirdLoadingView::logoResource(bool darkMode)
{
    initBirdResources();
    return QImage(QStringLiteral(":/%1.png").arg(QLatin1String(darkMode ? darkLogo : lightLogo)));
}

QImage BirdLoadingView::loadLogo(bool darkMode)
{
    const QImage image = logoResource(darkMode);
    if (image.isNull() || !darkMode)
        return image;
    std::optional<QImage> cleared = makeBlackTransparent(image);
    return cleared ? *cleared : image;
}

std::optional<QImage> BirdLoadingView::makeBlackTransparent(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    QImage out = image.convertToFormat(QImage::Format_RGBA8888);
    if (out.isNull())
        return std::nullopt;
    const int w = out.width();
    for (int y = 0; y < out.height(); ++y) {
        uchar *px = out.scanLine(y);
        for (int x = 0; x < w; ++x, px += 4) {
            if (px[0] <= blackThreshold && px[1] <= blackThreshold && px[2] <= blackThreshold)
                px[3] = 0;
        }
    }
    return out;
}

void BirdLoadingView::paintBird(QPainter &p, const QRectF &square, const QImage &logo, double wingScale,
                                double wingRatio)
{
    if (logo.isNull())
        return;
    // Each part drawn from its own source rows: no clip, no transform.
    const QRectF target = fitted(square, logo);
    const double split = square.top() + wingRatio * square.height();
    const double sy = logo.height() / target.height(); // source pixels per target unit
    const double sourceSplit = std::clamp((split - target.top()) * sy, 0.0, double(logo.height()));

    if (target.bottom() > split) {
        const QRectF body(target.left(), split, target.width(), target.bottom() - split);
        p.drawImage(body, logo, QRectF(0, sourceSplit, logo.width(), logo.height() - sourceSplit));
    }
    if (split > target.top() && sourceSplit >= 1) {
        // The wings scaled once per frame into device pixels and then blitted:
        // far cheaper than a smooth transform in the painter.
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const double wingHeight = (split - target.top()) * wingScale;
        const int widthPx = std::max(1, qRound(target.width() * ratio));
        const int heightPx = std::max(1, qRound(wingHeight * ratio));
        const QImage source(logo.constBits(), logo.width(), int(sourceSplit), logo.bytesPerLine(), logo.format());
        QImage wings = source.scaled(widthPx, heightPx, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        wings.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(target.left(), split - heightPx / ratio), wings);
    }
}

void BirdLoadingView::setDrawScale(double scale)
{
    if (scale == m_drawScale)
        return;
    m_drawScale = scale;
    update();
}

void BirdLoadingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_backdrop) {
        p.save();
        m_backdrop(p);
        p.restore();
    }
    if (m_cachedImage.isNull())
        return; // a clear square
    const QRectF square(0, 0, m_size, m_size);
    if (m_drawScale != 1.0) {
        p.translate(square.center());
        p.scale(m_drawScale, m_drawScale);
        p.translate(-square.center());
    }
    const double t = m_clock();
    const double still = staticOpacity(t);
    if (still < 1.0) {
        p.setOpacity(1.0 - still);
        paintBird(p, square, m_cachedImage, wingScale(t), m_parameters.wingRatio);
    }
    if (still > 0.0) {
        p.setOpacity(still);
        p.drawImage(fitted(square, m_cachedImage), m_cachedImage);
    }
}
