#pragma once
// The OpenGL surface of the contact map. It draws through the closures its
// contact view sets, decides for every wheel event whether it zooms the map or
// scrolls the page around it, recognises the pan drag (left button, 3 px) and
// the double click, and reports pointer movement and exits. The overlays are
// its transparent child widgets.

#include <QImage>
#include <QOpenGLWidget>
#include <QPointF>
#include <QSurfaceFormat>

#include <functional>
#include <optional>

class QWheelEvent;

class ContactMapMetalView final : public QOpenGLWidget {
    Q_OBJECT

public:
    enum class PanPhase { began, changed, ended };

    explicit ContactMapMetalView(QWidget *parent = nullptr);
    ~ContactMapMetalView() override;

    // OpenGL 3.3 core. The program sets it as the default format before the
    // QApplication exists, so that contexts can share with Qt's own.
    static QSurfaceFormat requiredFormat();

    // The first GL widget added to a shown window makes Qt re-create that
    // window for GL composition: a new native window and a black frame. Called
    // before the window is first shown, this creates its native window with a
    // GL surface and GL device from the start (with a passing GL widget that
    // makes no context). The window still flushes through GL until the caller
    // creates it again over the same native window (QWidget::destroy(false,
    // false) and create()): then only the map's arrival turns that on.
    static void prepareWindow(QWidget *window);

    // The width in device pixels: what fetches and the zoom are sized for.
    int drawableWidth() const;
    QSize drawableSize() const;

    // Whether a point (Qt view coordinates) lies on the map triangle.
    bool isOnMap(QPointF point) const;

    // The map's zoom handler; an event off the map never reaches it.
    std::function<void(QWheelEvent *)> onScrollWheel;
    // Pointer moved with no button held, while the window is active.
    std::function<void(QPointF)> onMouseMoved;
    // Pointer left the view.
    std::function<void()> onMouseExited;
    // The drag: began at the press point with the press's modifiers, changed
    // with the movement since the previous event, ended at the release point.
    std::function<void(PanPhase, QPointF location, QPointF translation, Qt::KeyboardModifiers)> onPan;
    std::function<void(QPointF, Qt::KeyboardModifiers)> onDoubleClick;
    // Asked first at every press: true when an SV marker took it (then it is
    // no drag and no double click).
    std::function<bool(QPointF)> onPressMarker;
    // The view's new size, for the overlays that fill it.
    std::function<void(QSize)> onResized;

    // Drawing: after the context is made, for each frame (with its pixel
    // size), and before the context goes (the context is current then).
    std::function<void()> onInitialize;
    std::function<void(QSize)> onPaint;
    std::function<void()> onContextLost;

    // A part of the frames to read back (view coordinates; empty: none), for
    // a window over the map that draws what lies beneath it itself.
    // onReadBack follows each frame: readBackImage() has something new.
    void setReadBackRect(const QRect &rect);
    QRect readBackRect() const { return m_readBackRect; }
    // The last frame's pixels under that rect (device pixel ratio set), read
    // on the first call after a frame; null before the first frame.
    const QImage &readBackImage();
    std::function<void()> onReadBack;

    // Routing decision held for the scroll gesture in progress.
    std::optional<bool> scrollRouteLock;

    // Movement with the button held before a press becomes a drag.
    static constexpr double dragThreshold = 3.0;

protected:
    void initializeGL() override;
    void paintGL() override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void readBack();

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
