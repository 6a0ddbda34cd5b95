#include "viewer/map/ContactMapMetalView.h"

#include "core/WorkerPool.h"
#include "viewer/map/ContactMapGeometry.h"
#include "viewer/map/MultiRegionRenderer.h"

#include <QLineF>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>

ContactMapMetalView::ContactMapMetalView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contactMapMetalView"));
    setMouseTracking(true);
    // Every paint covers the whole view with the frame or the clear colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_collectTimer.setObjectName(QStringLiteral("mapReadBackTimer"));
    m_collectTimer.setSingleShot(true);
    m_collectTimer.setInterval(1);
    m_collectTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_collectTimer, &QTimer::timeout, this, [this] {
        if (!collectFrame(false))
            m_collectTimer.start();
    });
}

ContactMapMetalView::~ContactMapMetalView()
{
    m_collectTimer.stop();
    if (!makeCurrent())
        return;
    // Hand the renderer back while its context still exists.
    if (onContextLost)
        onContextLost();
    releaseGl();
    doneCurrent();
}

QSurfaceFormat ContactMapMetalView::requiredFormat()
{
    return MultiRegionRenderer::requiredFormat();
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

bool ContactMapMetalView::makeCurrent()
{
    if (!m_context || !m_context->makeCurrent(m_surface.get()))
        return false;
    // Drawing goes to the frames, as in the view's own paint.
    if (m_frameBuffer)
        m_frameBuffer->bind();
    return true;
}

void ContactMapMetalView::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

void ContactMapMetalView::prepareOpenGL()
{
    static bool started = false;
    if (started || !QOpenGLContext::supportsThreadedOpenGL())
        return;
    started = true;
    // The process's first context loads the driver: 150-250 ms under a
    // software renderer, on a worker here, so the map's own takes a few.
    core::startOnWorker([] {
        QOpenGLContext context;
        context.setFormat(requiredFormat());
        context.create();
    });
}

bool ContactMapMetalView::ensureContext(bool atOnce)
{
    // One step a turn: the context, then the renderer built in it.
    if (!m_contextMade) {
        m_contextMade = true;
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requiredFormat());
        // The frames need 3.3 core (fences, mapped buffers) as the renderer does.
        if (context->create() && !context->isOpenGLES() && context->format().version() >= qMakePair(3, 3)) {
            auto surface = std::make_unique<QOffscreenSurface>();
            surface->setFormat(context->format());
            surface->create();
            if (surface->isValid() && context->makeCurrent(surface.get())) {
                context->doneCurrent();
                m_surface = std::move(surface);
                m_context = std::move(context);
            }
        }
        if (!atOnce)
            return false;
    }
    if (!m_initialized) {
        m_initialized = true;
        makeCurrent();
        // Without a context the renderer reports that there is no device.
        if (onInitialize)
            onInitialize();
        doneCurrent();
        if (!atOnce)
            return false;
    }
    return bool(m_context);
}

bool ContactMapMetalView::ensureFrameBuffer(QSize size)
{
    if (m_frameBuffer && m_frameBuffer->size() == size)
        return true;
    m_frameBuffer.reset();
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    GLint maxTexture = 0, maxRenderbuffer = 0;
    GLint maxViewport[2] = {};
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    const int maxWidth = std::min({maxTexture, maxRenderbuffer, maxViewport[0]});
    const int maxHeight = std::min({maxTexture, maxRenderbuffer, maxViewport[1]});
    if (size.width() <= maxWidth && size.height() <= maxHeight) {
        auto frameBuffer = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment,
                                                                      GL_TEXTURE_2D, GL_RGBA8);
        if (frameBuffer->isValid()) {
            m_frameBuffer = std::move(frameBuffer);
            m_failedSize = QSize();
            return true;
        }
    }
    if (size != m_failedSize) {
        m_failedSize = size;
        if (onFailure)
            onFailure(RendererError::pipelineCreationFailed(
                QStringLiteral("Could not create a frame buffer of %1 x %2 pixels (at most %3 x %4).")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(maxWidth)
                    .arg(maxHeight)));
    }
    return false;
}

void ContactMapMetalView::requestFrame()
{
    m_frameDue = true;
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_renderQueued = false;
            renderFrame();
        },
        Qt::QueuedConnection);
}

void ContactMapMetalView::renderFrame(bool atOnce)
{
    const QSize size = drawableSize();
    // A hidden or empty view keeps its frame due until it is shown or sized.
    if (!m_frameDue || !isVisible() || size.isEmpty())
        return;
    if (!ensureContext(atOnce)) {
        // The frame waits for the next step.
        if (!m_initialized)
            requestFrame();
        return;
    }
    m_frameDue = false;
    if (!makeCurrent())
        return;
    if (!ensureFrameBuffer(size)) {
        for (PixelBuffer &buffer : m_pixelBuffers)
            dropFence(buffer); // frames of another size
        doneCurrent();
        m_frame = QImage();
        update();
        return;
    }
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    m_frameBuffer->bind();
    gl->glViewport(0, 0, size.width(), size.height());
    if (onPaint) {
        onPaint(size);
    } else {
        gl->glClearColor(m_clearColor.redF(), m_clearColor.greenF(), m_clearColor.blueF(), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }

    // Read into one of two pixel buffers in turn: the read is queued behind
    // the drawing and the next frame can start while this one is copied out.
    PixelBuffer &buffer = m_pixelBuffers[m_nextBuffer];
    m_nextBuffer = 1 - m_nextBuffer;
    dropFence(buffer); // a frame not yet taken is superseded by this one
    if (!buffer.id)
        gl->glGenBuffers(1, &buffer.id);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.id);
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (buffer.bytes != bytes) {
        gl->glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        buffer.bytes = bytes;
    }
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Blue, green, red, alpha bytes: a little-endian QImage::Format_RGB32 row.
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    buffer.fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    buffer.size = size;
    buffer.frame = ++m_framesDrawn;
    m_frameBuffer->release();
    gl->glFlush();
    doneCurrent();
    m_collectTimer.start();
}

bool ContactMapMetalView::collectFrame(bool wait)
{
    if (!makeCurrent())
        return true;
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    PixelBuffer *newer = &m_pixelBuffers[0], *older = &m_pixelBuffers[1];
    if (older->frame > newer->frame)
        std::swap(newer, older);
    const auto finished = [&](PixelBuffer *b) {
        if (!b->fence)
            return false;
        const GLuint64 timeout = wait && b == newer ? GLuint64(5'000'000'000) : 0;
        const GLenum state = gl->glClientWaitSync(GLsync(b->fence), GL_SYNC_FLUSH_COMMANDS_BIT, timeout);
        return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
    };
    PixelBuffer *taken = finished(newer) ? newer : finished(older) ? older : nullptr;
    const bool pending = newer->fence || older->fence;
    if (taken) {
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, taken->id);
        const auto *pixels = static_cast<const uchar *>(
            gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, taken->bytes, GL_MAP_READ_BIT));
        if (pixels) {
            const QSize size = taken->size;
            if (m_frame.size() != size || m_frame.format() != QImage::Format_RGB32)
                m_frame = QImage(size, QImage::Format_RGB32);
            // GL counts rows from the bottom.
            const qsizetype row = qsizetype(size.width()) * 4;
            for (int y = 0; y < size.height(); ++y)
                std::memcpy(m_frame.scanLine(y), pixels + (size.height() - 1 - y) * row, size_t(row));
            gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            m_frame.setDevicePixelRatio(devicePixelRatioF());
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // What was read before it is older than what is shown now.
        if (taken == newer)
            dropFence(*older);
        dropFence(*taken);
    }
    doneCurrent();
    if (!taken)
        return !pending;
    update();
    if (!m_readBackRect.isEmpty()) {
        m_readBackStale = true;
        if (onReadBack)
            onReadBack();
    }
    emit frameShown();
    return !(newer->fence || older->fence);
}

void ContactMapMetalView::dropFence(PixelBuffer &buffer)
{
    if (buffer.fence && QOpenGLContext::currentContext() == m_context.get())
        m_context->extraFunctions()->glDeleteSync(GLsync(buffer.fence));
    buffer.fence = nullptr;
}

void ContactMapMetalView::releaseGl()
{
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    for (PixelBuffer &buffer : m_pixelBuffers) {
        dropFence(buffer);
        if (buffer.id)
            gl->glDeleteBuffers(1, &buffer.id);
        buffer = PixelBuffer();
    }
    m_frameBuffer.reset();
}

QImage ContactMapMetalView::grabFramebuffer()
{
    m_frameDue = true;
    renderFrame(true);
    if (!m_context)
        return {};
    collectFrame(true);
    return m_frame;
}

void ContactMapMetalView::drawDueFrame()
{
    if (m_frameDue)
        renderFrame();
}

void ContactMapMetalView::setClearColor(const QColor &color)
{
    if (color == m_clearColor)
        return;
    m_clearColor = color;
    if (m_frame.isNull())
        update();
}

void ContactMapMetalView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool whole = m_frame.size() == drawableSize();
    if (!whole)
        p.fillRect(rect(), m_clearColor);
    if (!m_frame.isNull())
        p.drawImage(QPoint(), m_frame);
}

const QImage &ContactMapMetalView::readBackImage()
{
    if (m_readBackStale) {
        m_readBackStale = false;
        const qreal ratio = devicePixelRatioF();
        const QRect device = QRect(qRound(m_readBackRect.x() * ratio), qRound(m_readBackRect.y() * ratio),
                                   qRound(m_readBackRect.width() * ratio), qRound(m_readBackRect.height() * ratio))
                                 .intersected(m_frame.rect());
        if (!device.isEmpty()) {
            m_readBack = m_frame.copy(device).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            m_readBack.setDevicePixelRatio(ratio);
        }
    }
    return m_readBack;
}

void ContactMapMetalView::setReadBackRect(const QRect &rect)
{
    if (rect == m_readBackRect)
        return;
    m_readBackRect = rect;
    m_readBack = QImage();
    // Taken from the frame shown, when there is one.
    m_readBackStale = !rect.isEmpty() && !m_frame.isNull();
    if (m_readBackStale && onReadBack)
        onReadBack();
}

void ContactMapMetalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frames asked for while hidden, or the first one.
    if (m_frameDue || m_frame.isNull())
        requestFrame();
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
    const Press press = *m_press;
    m_press.reset();
    if (!onPan)
        return;
    // A press and release without the drag's movement is a drag of no
    // distance: the view is committed all the same.
    if (!press.dragging)
        onPan(PanPhase::began, press.point, QPointF(), press.modifiers);
    onPan(PanPhase::ended, event->position(), QPointF(), press.modifiers);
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
    QWidget::resizeEvent(event);
    requestFrame();
    if (onResized)
        onResized(size());
}

void ContactMapMetalView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Also a leave towards a widget over the map: the handler tells a child of
    // the map (no exit) from another widget that took the pointer.
    if (onMouseExited)
        onMouseExited();
}
