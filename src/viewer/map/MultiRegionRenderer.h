#pragma once
// Draws the contact map with OpenGL 3.3 core: one full-view quad, the program of
// ContactMapShader.cpp, the tiles as GL_R32F textures. The contact-map view owns
// one renderer, writes its display fields directly and calls draw() from its
// paint function; the renderer never reads the view model.
//
// Every GL call runs in the context the renderer was built in. draw() expects
// it current (as in QOpenGLWidget::paintGL); the other functions make it
// current on a temporary surface when it is not.

#include "viewer/map/ContactStatistics.h"
#include "viewer/map/MultiRegionUniforms.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QSurfaceFormat>
#include <qopengl.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;

class RendererError : public std::runtime_error {
public:
    enum class Kind { shaderCompilationFailed, pipelineCreationFailed, noDefaultDevice };

    static RendererError shaderCompilationFailed(const QString &message);
    static RendererError pipelineCreationFailed(const QString &message);
    static RendererError noDefaultDevice();

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The text shown and logged: "Shader compilation failed: " and the message, ...
    QString description() const;

private:
    RendererError(Kind kind, QString message);
    static QString describe(Kind kind, const QString &message);

    Kind m_kind;
    QString m_message;
};

// One GL_R32F texture: texel (x, y) is tile column x, row y. It frees itself in
// the context that made it.
class ContactTexture {
public:
    ~ContactTexture();
    ContactTexture(const ContactTexture &) = delete;
    ContactTexture &operator=(const ContactTexture &) = delete;

    GLuint id() const { return m_id; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    friend class MultiRegionRenderer;
    ContactTexture(QOpenGLContext *context, GLuint id, int width, int height);

    QPointer<QOpenGLContext> m_context;
    GLuint m_id;
    int m_width;
    int m_height;
};

using ContactTexturePtr = std::unique_ptr<ContactTexture>;

class MultiRegionRenderer {
public:
    // OpenGL 3.3 core on top of the default format.
    static QSurfaceFormat requiredFormat();
    // Whether this machine gives a desktop OpenGL 3.3 core context, made
    // current on an offscreen surface. Programs that draw the map ask before
    // their first window: without one, Qt's GL paths fail or crash there.
    static bool isSupported();

    // Builds the program and the GL objects in `context` (OpenGL 3.3 core or
    // later). Throws RendererError.
    explicit MultiRegionRenderer(QOpenGLContext *context);
    ~MultiRegionRenderer();
    MultiRegionRenderer(const MultiRegionRenderer &) = delete;
    MultiRegionRenderer &operator=(const MultiRegionRenderer &) = delete;

    // Uploads the tiles (values row-major, shape {rows, columns}) and derives
    // the colour range and histogram from them; in single-region mode only the
    // AA pair is used. A shape without positive rows and columns, or values
    // fewer than it needs, leaves everything as it was.
    void setTiles(std::span<const float> aaValues, std::span<const int> aaShape,
                  std::span<const float> abValues, std::span<const int> abShape,
                  std::span<const float> bbValues, std::span<const int> bbShape);

    // A texture of width × height (columns × rows) from row-major values; none
    // when the values are fewer than that or the texture cannot be made. A tile
    // beyond GL_MAX_TEXTURE_SIZE is thinned to that size by nearest sampling:
    // the map shows one bin per fragment anyway, so it looks the same.
    ContactTexturePtr makeTexture(std::span<const float> values, int width, int height);

    // Renders one frame into the framebuffer bound now, advancing the flip clock.
    // Without the tiles of the current mode it only clears (black when
    // invertColors, else white) and reports nothing; otherwise onFrameCompleted
    // is queued to the event loop.
    void draw(QSize pixelSize);

    // The current state rendered offscreen at this pixel size, a running flip
    // shown in its final orientation; a null image when it cannot be made. The
    // flip clock is not touched.
    QImage snapshotImage(int width, int height);

    // One step of the flip animation at `now` (seconds of a monotonic clock).
    void advanceFlipClock(double now);
    static double mediaTime();

    // Display state, written by the view (initial values as after construction).
    float padA = 0;
    float padB = 0;
    bool reverseA = false;
    bool reverseB = false;
    float panOffsetA = 0;
    float panOffsetB = 0;
    float zoomA = 1;
    float zoomB = 1;
    bool invertColors = false;
    // How a frame sits in the view (not the snapshot): scaled by frameScale
    // about its bottom-left corner (bottom-right with frameAnchorRight) and
    // blended at frameOpacity over frameBackground.
    float frameScale = 1;
    bool frameAnchorRight = false;
    float frameOpacity = 1;
    QColor frameBackground = Qt::white;
    bool isDifferential = false;
    bool isSingleMode = false;
    float chromStartColA = 0;
    float chromEndColB = 1;
    float flipProgressA = 0;
    float flipProgressB = 0;
    bool wasReverseA = false;
    bool wasReverseB = false;
    // Media time of the last frame drawn while a flip ran; none while nothing flips.
    std::optional<double> lastFrameTime;
    float flipDurationSeconds = 0.3f;
    bool useTightDefault = false; // balanced matrices: fixed narrow range
    float userLogMin = 0;
    float userLogMax = 1;
    float oeOverlayThreshold = 3.5f;
    float oeOverlayThresholdSoft = 0.5f;

    // The colour range of the loaded tiles, set by setTiles.
    float globalLogMin = 0;
    float globalLogMax = 1;
    float defaultLogMax = 1;
    std::vector<float> histogramBins;

    ContactTexturePtr texAA;
    ContactTexturePtr texAB;
    ContactTexturePtr texBB;
    // The O/E overlay tiles, made by the view with makeTexture.
    ContactTexturePtr overlayTexAA;
    ContactTexturePtr overlayTexAB;
    ContactTexturePtr overlayTexBB;

    // Called from the event loop after each frame that showed data.
    std::function<void()> onFrameCompleted;

private:
    bool hasData() const;
    MultiRegionUniforms uniforms() const;
    void drawQuad(const MultiRegionUniforms &u, QSize pixelSize, bool framed = false);
    void releaseGl();

    QPointer<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    GLuint m_vertexArray = 0;
    GLuint m_uniformsBuffer = 0;
    GLuint m_nearestSampler = 0;
    GLuint m_linearSampler = 0;
    ContactTexturePtr m_zeroPlaceholder;
    GLint m_maxTextureSize = 0;
};
