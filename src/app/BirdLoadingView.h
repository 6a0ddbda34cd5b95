#pragma once
// The application's one loading indicator: the bird logo whose wings flap
// while the owner loads. When loading ends the wings finish their beat, slow
// down into the logo's resting pose, and the still logo fades in. Phase, wing
// scale, settle date and fade are functions of the clock, which tests inject.
// A frame timer runs only while the bird moves; once still nothing repaints.

#include "core/Settings.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The animation's parameters; every caller uses these standard values.
struct BirdParameters {
    double flapHz = 2.5;
    double amplitude = 0.3;
    double wingRatio = 0.53;
    double settleDuration = 1.2;
    double fadeDuration = 0.35;
    double phaseOffset = 0.75;
};

class BirdLoadingView final : public QWidget {
    Q_OBJECT
public:
    using Parameters = BirdParameters;
    // Seconds on a monotonic time line.
    using Clock = std::function<double()>;

    static constexpr auto lightLogo = "KTZ_bird_logo_transparent";
    static constexpr auto darkLogo = "KTZ_bird_logo_white_on_black";
    static constexpr int blackThreshold = 29;

    // settings: where "isDarkMode" is read (the shared instance by default).
    explicit BirdLoadingView(int size, bool isLoading = false, QWidget *parent = nullptr, Parameters parameters = {},
                             core::Settings *settings = nullptr);
    ~BirdLoadingView() override;

    void setClock(Clock clock);
    double now() const { return m_clock(); }

    // What lies beneath the bird, painted under each of its frames (bird
    // coordinates). With one set the bird is opaque and a window of its own,
    // stacked inside its parent's window over the parent, which holds its
    // place: a frame flushes its square alone, without OpenGL. Over an OpenGL
    // widget a translucent widget's frame makes Qt compose the whole window
    // again, and a native child of that window is flushed through the same GL
    // context as the window, which then rebuilds the window's buffers at every
    // switch. Set it before the bird is shown; the parent is the bird's size.
    using Backdrop = std::function<void(QPainter &)>;
    void setBackdrop(Backdrop backdrop);
    bool hasBackdrop() const { return bool(m_backdrop); }

    bool isLoading() const { return m_isLoading; }
    // Scale of the drawing about the square's centre (a hover effect); the
    // widget keeps its size.
    void setDrawScale(double scale);
    double drawScale() const { return m_drawScale; }
    void setLoading(bool loading);

    const Parameters &parameters() const { return m_parameters; }
    int birdSize() const { return m_size; }
    double startDate() const { return m_startDate; }
    std::optional<double> settleDate() const { return m_settleDate; }
    // When the still logo starts fading in; none while loading or unsettled.
    std::optional<double> fadeStartDate() const;
    // The still logo is shown (fading in or fully there).
    bool showStatic() const { return m_showStatic; }
    // Still and fully faded in: no frame timer runs.
    bool isStill() const { return m_showStatic && !m_frameTimer.isActive(); }
    bool isAnimating() const { return m_frameTimer.isActive(); }

    // Wing-beat phase in cycles at time t.
    double flapPhase(double t) const;
    // Vertical scale of the wing part at time t, between 1 − amplitude and 1.
    double wingScale(double t) const;
    // Opacity of the still logo at time t (the cross-fade, eased out).
    double staticOpacity(double t) const;

    // The logo as cached (device pixels); null when missing.
    const QImage &cachedImage() const { return m_cachedImage; }

    // Reads the clock and moves the state on (the frame timer's tick).
    void advance();

    // Near-black pixels (R, G and B all ≤ 29) made transparent, colours kept,
    // as non-premultiplied RGBA8888; none for an empty image.
    static std::optional<QImage> makeBlackTransparent(const QImage &image);
    // The logo resource for an appearance, unchanged; null when missing.
    static QImage logoResource(bool darkMode);
    // The logo for an appearance, as loaded from the resources; null when
    // missing or unreadable.
    static QImage loadLogo(bool darkMode);
    // The animated bird: the body (below wingRatio) as is, the wings scaled
    // vertically about the line where they meet the body.
    static void paintBird(QPainter &p, const QRectF &square, const QImage &logo, double wingScale, double wingRatio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    QSize sizeHint() const override { return {m_size, m_size}; }

private:
    void reloadLogo();
    void restartBeat();
    void computeSettleDate();
    void syncTimer();
    QWidget *hostWindow() const;
    void attachToPlace();
    void followPlace();

    int m_size;
    Parameters m_parameters;
    QPointer<core::Settings> m_settings;
    Clock m_clock;
    Backdrop m_backdrop;
    // The widget whose place the bird takes, while it is a window of its own.
    QPointer<QWidget> m_place;
    QTimer m_frameTimer;
    bool m_isLoading;
    double m_drawScale = 1.0;
    double m_startDate = 0;
    std::optional<double> m_settleDate;
    bool m_showStatic = false;
    QImage m_cachedImage;
};
