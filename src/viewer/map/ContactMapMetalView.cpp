#include "viewer/map/ContactMapMetalView.h"

#include "viewer/map/ContactMapGeometry.h"
#include "viewer/map/MultiRegionRenderer.h"

#include <QCursor>
#include <QLineF>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWheelEvent>

ContactMapMetalView::ContactMapMetalView(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setObjectName(QStringLiteral("contactMapMetalView"));
    setFormat(requiredFormat());
    setMouseTracking(true);
}

ContactMapMetalView::~ContactMapMetalView()
{
    // The base class destroys the context after our members are gone: hand the
    // renderer back now, and hear nothing from the context afterwards.
    if (QOpenGLContext *c = context()) {
        disconnect(c, nullptr, this, nullptr);
        if (onContextLost) {
            makeCurrent();
            onContextLost();
            doneCurrent();
        }
    }
}

QSurfaceFormat ContactMapMetalView::requiredFormat()
{
    return MultiRegionRenderer::requiredFormat();
}

void ContactMapMetalView::prepareWindow(QWidget *window)
{
    // Qt makes the window's surface and its backing store's GL device only
    // when the window is created, and only for a tree that holds a GL widget.
    QOpenGLWidget keeper(window);
    // A resize event to a non-empty size would make it a context and a frame.
    keeper.resize(0, 0);
    keeper.hide();
    window->winId();
}

int ContactMapMetalView::drawableWidth() const
{
    return qRound(width() * devicePixelRatioF());
}

QSize ContactMapMetalView::drawableSize() const
{
    const qreal ratio = devicePixelRatioF();
    return {qRound(width() * ratio), qRound(height() * ratio)};
}

bool ContactMapMetalView::isOnMap(QPointF point) const
{
    const std::optional<contactmap::MatrixPoint> m = contactmap::matrixPointAt(point, QSizeF(size()));
    return m && contactmap::isInsideTriangle(*m);
}

void ContactMapMetalView::initializeGL()
{
    // Moving to another top-level window destroys the context; the renderer
    // and its textures go with it and are made again in the next one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (!onContextLost)
            return;
        makeCurrent();
        onContextLost();
        doneCurrent();
    });
    if (onInitialize)
        onInitialize();
}

void ContactMapMetalView::paintGL()
{
    if (onPaint) {
        onPaint(drawableSize());
    } else {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(1, 1, 1, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!m_readBackRect.isEmpty()) {
        // Read when asked for: by then the window has put the frame on screen
        // and the renderer has finished it, so the read waits for nothing.
        m_readBackStale = true;
        if (onReadBack)
            onReadBack();
    }
}

const QImage &ContactMapMetalView::readBackImage()
{
    if (m_readBackStale && context()) {
        m_readBackStale = false;
        makeCurrent();
        readBack();
        doneCurrent();
    }
    return m_readBack;
}

void ContactMapMetalView::setReadBackRect(const QRect &rect)
{
    if (rect == m_readBackRect)
        return;
    m_readBackRect = rect;
    m_readBack = QImage();
    m_readBackStale = false;
    if (!rect.isEmpty())
        update(); // read from the next frame
}

void ContactMapMetalView::readBack()
{
    const qreal ratio = devicePixelRatioF();
    const QSize drawable = drawableSize();
    const QRect device = QRect(qRound(m_readBackRect.x() * ratio), qRound(m_readBackRect.y() * ratio),
                               qRound(m_readBackRect.width() * ratio), qRound(m_readBackRect.height() * ratio))
                             .intersected(QRect(QPoint(), drawable));
    if (device.isEmpty())
        return;
    QOpenGLFunctions *gl = context()->functions();
    QImage image(device.size(), QImage::Format_RGBA8888);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4); // rows of RGBA8888 are whole words
    // GL counts rows from the bottom.
    gl->glReadPixels(device.x(), drawable.height() - device.bottom() - 1, device.width(), device.height(), GL_RGBA,
                     GL_UNSIGNED_BYTE, image.bits());
    // Every frame is opaque: premultiplied, the pixels are the same.
    m_readBack = image.mirrored().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_readBack.setDevicePixelRatio(ratio);
}

void ContactMapMetalView::wheelEvent(QWheelEvent *event)
{
    const bool onMap = isOnMap(event->position());
    const Qt::ScrollPhase phase = event->phase();
    if (phase == Qt::ScrollBegin)
        scrollRouteLock = onMap;
    // A wheel without phases (every mouse, and touchpads under X11) is routed
    // event by event; a gesture keeps the route it began with.
    const bool route = phase == Qt::NoScrollPhase ? onMap : scrollRouteLock.value_or(onMap);
    if (phase == Qt::ScrollEnd)
        scrollRouteLock.reset();

    if (!route) {
        event->ignore(); // the enclosing scroll area scrolls
        return;
    }
    event->accept();
    if (onScrollWheel)
        onScrollWheel(event);
}

void ContactMapMetalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (onPressMarker && onPressMarker(event->position())) {
        m_press.reset();
        event->accept();
        return;
    }
    m_press = Press{event->position(), event->modifiers(), event->position(), false};
    event->accept();
}

void ContactMapMetalView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    if (event->buttons() == Qt::NoButton) {
        if (onMouseMoved && window()->isActiveWindow())
            onMouseMoved(p);
        return;
    }
    // Moves with a button held belong to the drag only.
    if (!m_press || !(event->buttons() & Qt::LeftButton))
        return;
    if (!m_press->dragging) {
        if (QLineF(m_press->point, p).length() < dragThreshold)
            return;
        m_press->dragging = true;
        if (onPan)
            onPan(PanPhase::began, m_press->point, QPointF(), m_press->modifiers);
    }
    const QPointF translation = p - m_press->last;
    m_press->last = p;
    if (onPan)
        onPan(PanPhase::changed, p, translation, m_press->modifiers);
}

void ContactMapMetalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press) {
        event->ignore();
        return;
    }
    const bool dragged = m_press->dragging;
    const Qt::KeyboardModifiers modifiers = m_press->modifiers;
    m_press.reset();
    // A press and release without the drag's movement is a click: no commit.
    if (dragged && onPan)
        onPan(PanPhase::ended, event->position(), QPointF(), modifiers);
}

void ContactMapMetalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The second press of a double click on a marker is the marker's too.
    if (onPressMarker && onPressMarker(event->position())) {
        event->accept();
        return;
    }
    if (onDoubleClick)
        onDoubleClick(event->position(), event->modifiers());
}

void ContactMapMetalView::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    if (onResized)
        onResized(size());
}

void ContactMapMetalView::leaveEvent(QEvent *event)
{
    QOpenGLWidget::leaveEvent(event);
    // A leave towards a child while the pointer is still over the map is no exit.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    if (onMouseExited)
        onMouseExited();
}
