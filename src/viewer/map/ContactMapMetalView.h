#pragma once
// The surface of the contact map. It draws through the closures its contact
// view sets, in an OpenGL context of its own on an offscreen surface, into a
// frame buffer; each frame is read back and painted as an image, so the
// window it lies in stays a raster window. It decides for every wheel event
// whether it zooms the map or scrolls the page around it, recognises the pan
// drag (left button, 3 px) and the double click, and reports pointer movement
// and exits. The overlays are its transparent child widgets.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QWheelEvent;
class RendererError;

class ContactMapMetalView final : public QWidget {
    Q_OBJECT

public:
    enum class PanPhase { began, changed, ended };

    explicit ContactMapMetalView(QWidget *parent = nullptr);
    ~ContactMapMetalView() override;

    // OpenGL 3.3 core.
    static QSurfaceFormat requiredFormat();
    // Loads the OpenGL driver on a worker, once per process, ahead of the
    // first map (the window it is shown in calls it).
    static void prepareOpenGL();

    // The width in device pixels: what fetches and the zoom are sized for.
    int drawableWidth() const;
    QSize drawableSize() const;

    // Whether a point (Qt view coordinates) lies on the map triangle.
    bool isOnMap(QPointF point) const;

    // The map's zoom handler; an event off the map never reaches it.
    std::function<void(QWheelEvent *)> onScrollWheel;
    // Pointer moved with no button held, while the window is active.
    std::function<void(QPointF)> onMouseMoved;
    // Pointer left the view, perhaps only for a widget over it.
    std::function<void()> onMouseExited;
    // The drag: began at the press point with the press's modifiers, changed
    // with the movement since the previous event, ended at the release point.
    // A press released before it moved is a drag without a change.
    std::function<void(PanPhase, QPointF location, QPointF translation, Qt::KeyboardModifiers)> onPan;
    std::function<void(QPointF, Qt::KeyboardModifiers)> onDoubleClick;
    // Asked first at every press: true when an SV marker took it (then it is
    // no drag and no double click).
    std::function<bool(QPointF)> onPressMarker;
    // The view's new size, for the overlays that fill it.
    std::function<void(QSize)> onResized;

    // Drawing: once, when the view first draws (with its context current, or
    // with no context when none could be made), for each frame (with its
    // pixel size, the frame buffer bound), and before the context goes (the
    // context is current then).
    std::function<void()> onInitialize;
    std::function<void(QSize)> onPaint;
    std::function<void()> onContextLost;
    // A frame could not be drawn at this size (it is larger than the frame
    // buffer may be): the view shows its clear colour until a size fits.
    std::function<void(const RendererError &)> onFailure;

    // The context the map draws in; none before the view first draws, or when
    // it could not be made.
    QOpenGLContext *context() const { return m_context.get(); }
    // Makes the context current on the view's surface with the frame buffer
    // bound; false without a context.
    bool makeCurrent();
    void doneCurrent();

    // Draws a new frame at the next turn of the event loop (requests
    // coalesce); it is shown once read back.
    void requestFrame();
    // Draws a frame that is due now rather than at the next turn.
    void drawDueFrame();
    // Draws a frame now and waits for its pixels: the picture the view shows
    // next (device pixel ratio set); null without a context.
    QImage grabFramebuffer();
    // What the view shows where it has no frame of its size yet.
    void setClearColor(const QColor &color);

    // A part of the frames to read back (view coordinates; empty: none), for
    // a window over the map that draws what lies beneath it itself.
    // onReadBack follows each frame shown: readBackImage() has something new.
    void setReadBackRect(const QRect &rect);
    QRect readBackRect() const { return m_readBackRect; }
    // The last frame's pixels under that rect (device pixel ratio set); null
    // before the first frame.
    const QImage &readBackImage();
    std::function<void()> onReadBack;

    // Routing decision held for the scroll gesture in progress.
    std::optional<bool> scrollRouteLock;

    // Movement with the button held before a press becomes a drag.
    static constexpr double dragThreshold = 3.0;

signals:
    // A frame's pixels reached the view and are painted with the window's next paint.
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A pixel buffer a frame is read into, and the fence that tells when the
    // read has finished.
    struct PixelBuffer {
        unsigned id = 0;
        qsizetype bytes = 0;
        void *fence = nullptr;
        QSize size;
        quint64 frame = 0;
    };

    // Makes the context, then the renderer, a step at a time unless atOnce;
    // true once both are there.
    bool ensureContext(bool atOnce);
    bool ensureFrameBuffer(QSize size);
    void renderFrame(bool atOnce = false);
    // Takes the newest frame whose read has finished; with `wait`, waits for
    // the newest read. Returns whether one was taken.
    bool collectFrame(bool wait);
    void dropFence(PixelBuffer &buffer);
    void releaseGl();

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_frameBuffer;
    PixelBuffer m_pixelBuffers[2];
    // The buffer the next frame is read into.
    int m_nextBuffer = 0;
    quint64 m_framesDrawn = 0;
    bool m_contextMade = false;
    bool m_initialized = false;
    bool m_frameDue = false;
    bool m_renderQueued = false;
    // The size whose frame buffer could not be made (reported once).
    QSize m_failedSize;
    // Looks again for a read that was not finished.
    QTimer m_collectTimer;
    // The frame shown, top row first.
    QImage m_frame;
    QColor m_clearColor = Qt::white;

    QRect m_readBackRect;
    QImage m_readBack;
    bool m_readBackStale = false;
    // The left-button press that may become a drag.
    struct Press {
        QPointF point;
        Qt::KeyboardModifiers modifiers;
        QPointF last;
        bool dragging = false;
    };
    std::optional<Press> m_press;
};
