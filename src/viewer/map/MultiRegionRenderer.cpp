/*
 * Renders tile textures as one shader-drawn quad, either into the framebuffer the caller has bound
 * or into an offscreen image. The constructor builds the program, uniform buffer, samplers and a
 * 1×1 placeholder; setTiles then fills the textures and colour range that hasData and uniforms
 * read, and both draw and snapshotImage end in drawQuad. GL work outside draw goes through
 * ContextScope, which does nothing when the context is already current, so these functions can
 * nest. draw also steps the flip clock, while snapshotImage renders a copy of the uniforms with
 * the flips cleared.
 */
#include "viewer/map/MultiRegionRenderer.h"

#include "viewer/map/ContactMapShader.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <chrono>

namespace {

constexpr GLuint uniformsBinding = 0;
// A sampler's index here is its texture unit. drawQuad fills its texture array in the same order
// and gives the first three units the nearest filter, so reordering one list means reordering the
// other.
constexpr const char *samplerNames[6] = {"texAA", "texAB", "texBB", "overlayAA", "overlayAB", "overlayBB"};

// Makes `context` current for the scope when it is not already, on a throw-away
// offscreen surface, and gives the previous context back afterwards.
class ContextScope {
public:
    explicit ContextScope(QOpenGLContext *context)
        : m_context(context)
    {
        if (!context)
            return;
        QOpenGLContext *current = QOpenGLContext::currentContext();
        if (current == context) {
            m_ready = true;
            return;
        }
        m_previous = current;
        m_previousSurface = current ? current->surface() : nullptr;
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->setFormat(context->format());
        m_surface->create();
        m_ready = context->makeCurrent(m_surface.get());
    }

    ~ContextScope()
    {
        // No surface means the constructor switched nothing, so a nested scope must leave the
        // context current for the outer one.
        if (!m_surface)
            return;
        // The context is released before the members are destroyed, since m_surface must outlive
        // its use as the current surface.
        if (m_ready)
            m_context->doneCurrent();
        if (m_previous && m_previousSurface)
            m_previous->makeCurrent(m_previousSurface);
    }

    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

    explicit operator bool() const { return m_ready; }
    QOpenGLExtraFunctions *gl() const { return m_context->extraFunctions(); }

private:
    QOpenGLContext *m_context;
    QPointer<QOpenGLContext> m_previous;
    QSurface *m_previousSurface = nullptr;
    std::unique_ptr<QOffscreenSurface> m_surface;
    bool m_ready = false;
};

// Clears errors left by earlier GL code, so that the next glGetError reports only what follows.
// The limit of 16 ends the loop where glGetError keeps returning an error, as it can without a
// usable context.
void drainErrors(QOpenGLExtraFunctions *gl)
{
    for (int i = 0; i < 16 && gl->glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Texel j of the thinned axis shows source bin floor((j + 0.5)·n / m): the bin
// a fragment at that texel's centre would have shown.
std::vector<float> thinNearest(std::span<const float> values, int width, int height, int newWidth,
                               int newHeight)
{
    std::vector<int> columns(static_cast<size_t>(newWidth));
    // For example, 10 source columns thinned to 4 give 1.25, 3.75, 6.25 and 8.75, so columns 1, 3,
    // 6 and 8 are kept. The double arithmetic avoids int overflow in the product. An axis that
    // keeps its length maps each index to itself.
    for (int x = 0; x < newWidth; ++x)
        columns[size_t(x)] = std::min(width - 1, int((double(x) + 0.5) * width / newWidth));
    std::vector<float> thinned(size_t(newWidth) * size_t(newHeight));
    for (int y = 0; y < newHeight; ++y) {
        const int row = std::min(height - 1, int((double(y) + 0.5) * height / newHeight));
        const float *source = values.data() + size_t(row) * size_t(width);
        float *target = thinned.data() + size_t(y) * size_t(newWidth);
        for (int x = 0; x < newWidth; ++x)
            target[x] = source[columns[size_t(x)]];
    }
    return thinned;
}

// Shape is {rows, columns}; entries past the second are ignored and surplus values are accepted.
// The product is taken in size_t because 50000 × 50000 already exceeds a 32-bit int.
bool isValidTile(std::span<const float> values, std::span<const int> shape)
{
    return shape.size() >= 2 && shape[0] > 0 && shape[1] > 0 &&
           values.size() >= size_t(shape[0]) * size_t(shape[1]);
}

// The values a tile's shape covers; anything beyond is not part of the tile.
std::span<const float> tileValues(std::span<const float> values, std::span<const int> shape)
{
    // first() requires the span to hold at least this many values, so isValidTile must have
    // accepted the pair before.
    return values.first(size_t(shape[0]) * size_t(shape[1]));
}

} // namespace

// --- RendererError ---

RendererError::RendererError(Kind kind, QString message)
    : std::runtime_error(describe(kind, message).toStdString()), m_kind(kind), m_message(std::move(message))
{
}

RendererError RendererError::shaderCompilationFailed(const QString &message)
{
    return RendererError(Kind::shaderCompilationFailed, message);
}

RendererError RendererError::pipelineCreationFailed(const QString &message)
{
    return RendererError(Kind::pipelineCreationFailed, message);
}

RendererError RendererError::noDefaultDevice()
{
    return RendererError(Kind::noDefaultDevice, QString());
}

QString RendererError::description() const
{
    return describe(m_kind, m_message);
}

// Static because the constructor calls it to build the std::runtime_error text before the object's
// own members exist. The base is initialised first, so message is read here before it is moved
// into m_message.
QString RendererError::describe(Kind kind, const QString &message)
{
    switch (kind) {
    case Kind::shaderCompilationFailed: return QStringLiteral("Shader compilation failed: ") + message;
    case Kind::pipelineCreationFailed: return QStringLiteral("Pipeline state creation failed: ") + message;
    case Kind::noDefaultDevice: return QStringLiteral("No OpenGL 3.3 capable GPU found.");
    }
    return {};
}

// --- ContactTexture ---

ContactTexture::ContactTexture(QOpenGLContext *context, GLuint id, int width, int height)
    : m_context(context), m_id(id), m_width(width), m_height(height)
{
}

ContactTexture::~ContactTexture()
{
    // A texture outlived by nothing of its context went with it.
    if (!m_context)
        return;
    // glDeleteTextures acts on the current context, and a texture may be dropped while another
    // one, or none, is current.
    if (ContextScope scope(m_context); scope)
        scope.gl()->glDeleteTextures(1, &m_id);
}

// --- MultiRegionRenderer ---

QSurfaceFormat MultiRegionRenderer::requiredFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

bool MultiRegionRenderer::isSupported()
{
    QOpenGLContext context;
    context.setFormat(requiredFormat());
    // create() may succeed with a format other than the one requested, so the result is checked.
    // The version pair compares major first, then minor: 4.1 passes and 3.2 does not.
    if (!context.create() || context.isOpenGLES() || context.format().version() < qMakePair(3, 3))
        return false;
    // Declared after context, so it is destroyed first and releases the context before that goes
    // away.
    const ContextScope scope(&context);
    return bool(scope);
}

MultiRegionRenderer::MultiRegionRenderer(QOpenGLContext *context)
    : m_context(context)
{
    if (!context || context->isOpenGLES() || context->format().version() < qMakePair(3, 3))
        throw RendererError::noDefaultDevice();
    ContextScope scope(context);
    if (!scope)
        throw RendererError::noDefaultDevice();
    QOpenGLExtraFunctions *gl = scope.gl();
    try {
        // A core profile refuses to draw without a bound vertex array, even though this one holds
        // no attributes: the shader has to produce the six vertices itself.
        gl->glGenVertexArrays(1, &m_vertexArray);
        if (m_vertexArray == 0)
            throw RendererError::pipelineCreationFailed(QStringLiteral("Could not create vertex array."));

        // Qt keeps the linked program on disk: from the second run on, a new
        // map's set-up skips the GLSL compile (20-30 ms under a software
        // renderer). The sources are compiled at link on a miss, so
        // a compile error shows as a link failure with the compiler's log.
        m_program = std::make_unique<QOpenGLShaderProgram>();
        using contactmap::ShaderStage;
        if (!m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex,
                                                         contactmap::multiRegionStageSource(ShaderStage::vertex)) ||
            !m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment,
                                                         contactmap::multiRegionStageSource(ShaderStage::fragment)))
            throw RendererError::shaderCompilationFailed(m_program->log().trimmed());
        if (!m_program->link())
            throw RendererError::pipelineCreationFailed(m_program->log().trimmed());

        const GLuint program = m_program->programId();
        const GLuint block = gl->glGetUniformBlockIndex(program, "MultiRegionUniforms");
        if (block == GL_INVALID_INDEX)
            throw RendererError::shaderCompilationFailed(QStringLiteral("Could not find multiregion shader functions."));
        // drawQuad attaches the buffer to this same binding point; the two must agree or the
        // shader reads no uniforms from it.
        gl->glUniformBlockBinding(program, block, uniformsBinding);
        GLint blockSize = 0;
        gl->glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
        // setUniformValue writes to the bound program. The program stores its sampler units, so
        // setting them once is enough for later draws.
        m_program->bind();
        for (int unit = 0; unit < 6; ++unit)
            m_program->setUniformValue(samplerNames[unit], unit);
        m_program->release();

        drainErrors(gl);
        gl->glGenBuffers(1, &m_uniformsBuffer);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformsBuffer);
        // The driver may report a block larger than the 84-byte record, for example padded to 96,
        // and the buffer must cover the whole block. Only the size is fixed here; the contents
        // come with each draw.
        gl->glBufferData(GL_UNIFORM_BUFFER, std::max<GLint>(blockSize, sizeof(MultiRegionUniforms)), nullptr,
                         GL_DYNAMIC_DRAW);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
        if (m_uniformsBuffer == 0 || gl->glGetError() != GL_NO_ERROR)
            throw RendererError::pipelineCreationFailed(QStringLiteral("Could not allocate uniforms buffer."));

        // Tiles keep every bin's exact colour; the overlay blends into soft patches.
        gl->glGenSamplers(1, &m_nearestSampler);
        gl->glGenSamplers(1, &m_linearSampler);
        // A bound sampler object overrides the texture's own filter and wrap settings, so
        // makeTexture need not set them. Clamping stops the linear filter from blending a border
        // texel with the opposite edge.
        const std::pair<GLuint, GLint> samplers[] = {{m_nearestSampler, GL_NEAREST}, {m_linearSampler, GL_LINEAR}};
        for (auto [sampler, filter] : samplers) {
            gl->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
            gl->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
            gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }

        // Must run before makeTexture, which returns null while this limit is 0.
        gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
        const float zero = 0;
        // Stands in for an absent texture in drawQuad; an overlay that is not loaded then samples
        // as 0 everywhere.
        m_zeroPlaceholder = makeTexture(std::span(&zero, 1), 1, 1);
        if (!m_zeroPlaceholder)
            throw RendererError::pipelineCreationFailed(QStringLiteral("Could not allocate overlay placeholder texture."));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // created so far is freed here.
        releaseGl();
        throw;
    }
}

MultiRegionRenderer::~MultiRegionRenderer()
{
    // Held for the whole body, so the textures and releaseGl share one context switch instead of
    // each making its own surface.
    ContextScope scope(m_context);
    texAA.reset();
    texAB.reset();
    texBB.reset();
    overlayTexAA.reset();
    overlayTexAB.reset();
    overlayTexBB.reset();
    releaseGl();
}

// Works on a partly built renderer: each handle is 0 until created and is checked before deletion.
// Zeroing them at the end makes a second call harmless.
void MultiRegionRenderer::releaseGl()
{
    m_zeroPlaceholder.reset();
    // Without the context its objects are gone already.
    ContextScope scope(m_context);
    if (scope) {
        QOpenGLExtraFunctions *gl = scope.gl();
        if (m_nearestSampler)
            gl->glDeleteSamplers(1, &m_nearestSampler);
        if (m_linearSampler)
            gl->glDeleteSamplers(1, &m_linearSampler);
        if (m_uniformsBuffer)
            gl->glDeleteBuffers(1, &m_uniformsBuffer);
        if (m_vertexArray)
            gl->glDeleteVertexArrays(1, &m_vertexArray);
    }
    m_program.reset();
    m_nearestSampler = m_linearSampler = m_uniformsBuffer = m_vertexArray = 0;
}

ContactTexturePtr MultiRegionRenderer::makeTexture(std::span<const float> values, int width, int height)
{
    if (width <= 0 || height <= 0 || values.size() < size_t(width) * size_t(height))
        return nullptr;
    ContextScope scope(m_context);
    if (!scope || m_maxTextureSize <= 0)
        return nullptr;
    QOpenGLExtraFunctions *gl = scope.gl();

    std::vector<float> thinned;
    const float *pixels = values.data();
    // Each side is limited on its own: with a limit of 16384, a tile 20000 wide and 500 high
    // becomes 16384 × 500. The texture then reports the reduced size.
    if (width > m_maxTextureSize || height > m_maxTextureSize) {
        const int fitWidth = std::min(width, int(m_maxTextureSize));
        const int fitHeight = std::min(height, int(m_maxTextureSize));
        thinned = thinNearest(values, width, height, fitWidth, fitHeight);
        pixels = thinned.data();
        width = fitWidth;
        height = fitHeight;
    }

    drainErrors(gl);
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    if (id == 0)
        return nullptr;
    GLint previous = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    // With an unpack buffer bound, glTexImage2D would read pixels as an offset into that buffer.
    // The settings below undo whatever other code in this context left, so that rows are read as
    // tightly packed 4-byte floats.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Only level 0 is uploaded; limiting the range to it keeps the texture complete without
    // mipmaps.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, pixels);
    // Catches a failed upload, such as running out of texture memory.
    const bool failed = gl->glGetError() != GL_NO_ERROR;
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (failed) {
        gl->glDeleteTextures(1, &id);
        return nullptr;
    }
    // Plain new, because the private constructor is open to this friend class but not to
    // std::make_unique.
    return ContactTexturePtr(new ContactTexture(m_context, id, width, height));
}

void MultiRegionRenderer::setTiles(std::span<const float> aaValues, std::span<const int> aaShape,
                                   std::span<const float> abValues, std::span<const int> abShape,
                                   std::span<const float> bbValues, std::span<const int> bbShape)
{
    if (!isValidTile(aaValues, aaShape))
        return;
    if (!isSingleMode && (!isValidTile(abValues, abShape) || !isValidTile(bbValues, bbShape)))
        return;

    // The old textures go first, so two generations never share the memory.
    texAA.reset();
    texAB.reset();
    texBB.reset();
    // Shape is {rows, columns} while makeTexture takes the width first, hence the swapped indices.
    // A failed upload leaves the texture null, and hasData then makes draw clear instead of
    // drawing.
    texAA = makeTexture(aaValues, aaShape[1], aaShape[0]);
    // The statistics use the full tiles, not the thinned textures, so the range does not depend on
    // the GPU's size limit.
    std::vector<std::span<const float>> statistics{tileValues(aaValues, aaShape)};
    if (!isSingleMode) {
        texAB = makeTexture(abValues, abShape[1], abShape[0]);
        texBB = makeTexture(bbValues, bbShape[1], bbShape[0]);
        statistics.push_back(tileValues(abValues, abShape));
        statistics.push_back(tileValues(bbValues, bbShape));
    }

    contactmap::ColorRange range = contactmap::colorRangeOf(statistics, isDifferential, useTightDefault);
    globalLogMin = range.globalLogMin;
    globalLogMax = range.globalLogMax;
    defaultLogMax = range.defaultLogMax;
    histogramBins = std::move(range.histogramBins);
    // New tiles discard the user's range. The upper bound starts at defaultLogMax, not at
    // globalLogMax.
    userLogMin = globalLogMin;
    userLogMax = defaultLogMax;
    // The view recomputes these for its regions right after.
    panOffsetA = panOffsetB = 0;
    zoomA = zoomB = 1;
}

double MultiRegionRenderer::mediaTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A flip starts when a progress field is set above 0; 0 means idle and is not advanced. With the
// default 0.3 s, a flip set to 0.01 while idle draws its first frame at 0.01, and a frame 0.03 s
// later adds 0.1 to give 0.11.
void MultiRegionRenderer::advanceFlipClock(double now)
{
    if (lastFrameTime) {
        const float step = float((now - *lastFrameTime) / flipDurationSeconds);
        for (float *progress : {&flipProgressA, &flipProgressB}) {
            if (*progress > 0) {
                *progress = std::min(*progress + step, 1.0f);
                if (*progress >= 1)
                    *progress = 0; // the flip is over
            }
        }
    }
    // The view draws on demand, so the clock runs only while a flip does: a flip
    // starting after an idle spell begins at its first frame, not already over.
    if (flipProgressA > 0 || flipProgressB > 0)
        lastFrameTime = now;
    else
        lastFrameTime.reset();
}

bool MultiRegionRenderer::hasData() const
{
    return isSingleMode ? bool(texAA) : (texAA && texAB && texBB);
}

MultiRegionUniforms MultiRegionRenderer::uniforms() const
{
    MultiRegionUniforms u;
    u.padA = padA;
    u.padB = padB;
    u.logMin = userLogMin;
    u.logMax = userLogMax;
    u.reverseA = reverseA;
    u.reverseB = reverseB;
    u.panOffsetA = panOffsetA;
    u.panOffsetB = panOffsetB;
    u.zoomA = zoomA;
    u.zoomB = zoomB;
    u.invertColors = invertColors;
    u.isDifferential = isDifferential;
    u.isSingleMode = isSingleMode;
    u.oeOverlayThreshold = oeOverlayThreshold;
    u.oeOverlayThresholdSoft = oeOverlayThresholdSoft;
    u.flipProgressA = flipProgressA;
    u.flipProgressB = flipProgressB;
    u.wasReverseA = wasReverseA;
    u.wasReverseB = wasReverseB;
    u.chromStartColA = chromStartColA;
    u.chromEndColB = chromEndColB;
    return u;
}

// Needs the context current, the target framebuffer bound and hasData() true, since texAA is used
// without a fallback. framed applies the scale, anchor and fade; snapshots leave it off.
void MultiRegionRenderer::drawQuad(const MultiRegionUniforms &u, QSize pixelSize, bool framed)
{
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    const bool scaled = framed && frameScale != 1;
    const bool faded = framed && frameOpacity < 1;
    if (scaled || faded) {
        // glClear obeys the scissor box, so a leftover one would keep part of the background from
        // being cleared.
        gl->glDisable(GL_SCISSOR_TEST);
        const QColor bg = frameBackground.toRgb();
        gl->glClearColor(bg.redF(), bg.greenF(), bg.blueF(), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (scaled) {
        // The viewport clips the enlarged frame to the view.
        const int w = qRound(pixelSize.width() * frameScale);
        const int h = qRound(pixelSize.height() * frameScale);
        // In a view 800 wide anchored right, a scale of 0.5 gives w = 400 and x = 400; a scale of
        // 1.5 gives w = 1200 and x = -400. The right edge stays at 800 both times. GL counts y
        // from the bottom, so 0 keeps the bottom edge fixed.
        gl->glViewport(frameAnchorRight ? pixelSize.width() - w : 0, 0, w, h);
    } else {
        gl->glViewport(0, 0, pixelSize.width(), pixelSize.height());
    }
    // Other painting in this context may have left these on, and each could alter or hide the
    // quad. Blending comes back below only for a faded frame.
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_CULL_FACE);

    gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformsBuffer);
    gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, uniformsBinding, m_uniformsBuffer);
    if (faded) {
        gl->glEnable(GL_BLEND);
        // The constant alpha mixes frame and background without help from the shader. At opacity
        // 0.25, a channel of 0.2 over white becomes 0.25 × 0.2 + 0.75 × 1 = 0.8.
        gl->glBlendColor(0, 0, 0, std::clamp(frameOpacity, 0.0f, 1.0f));
        gl->glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    }

    const ContactTexture *placeholder = m_zeroPlaceholder.get();
    const ContactTexture *textures[6] = {
        texAA.get(),
        texAB ? texAB.get() : placeholder, // unread in single-region mode
        texBB ? texBB.get() : placeholder,
        overlayTexAA ? overlayTexAA.get() : placeholder,
        overlayTexAB ? overlayTexAB.get() : placeholder,
        overlayTexBB ? overlayTexBB.get() : placeholder,
    };
    for (int unit = 0; unit < 6; ++unit) {
        gl->glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gl->glBindTexture(GL_TEXTURE_2D, textures[unit]->id());
        gl->glBindSampler(GLuint(unit), unit < 3 ? m_nearestSampler : m_linearSampler);
    }

    m_program->bind();
    gl->glBindVertexArray(m_vertexArray);
    gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    gl->glBindVertexArray(0);
    m_program->release();
    if (faded) {
        gl->glDisable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ZERO);
    }

    // Leave the shared context as QPainter and friends expect it.
    for (int unit = 5; unit >= 0; --unit) {
        // Counting down leaves unit 0 active at the end. The samplers are unbound too, because
        // they would override the filtering of whatever texture is bound to these units next.
        gl->glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glBindSampler(GLuint(unit), 0);
    }
}

void MultiRegionRenderer::draw(QSize pixelSize)
{
    // No context switch here: the framebuffer to draw into is the one bound in the caller's
    // current context.
    if (pixelSize.isEmpty() || !m_context || QOpenGLContext::currentContext() != m_context)
        return;
    advanceFlipClock(mediaTime());

    if (!hasData()) {
        QOpenGLExtraFunctions *gl = m_context->extraFunctions();
        const float level = invertColors ? 0.0f : 1.0f;
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glClearColor(level, level, level, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    drawQuad(uniforms(), pixelSize, true);

    // Queued so that the callback runs after the paint has returned. It is copied, so the queued
    // call does not depend on this renderer still existing. Without an application object there is
    // no event loop to deliver it.
    if (onFrameCompleted && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [callback = onFrameCompleted] { callback(); }, Qt::QueuedConnection);
}

QImage MultiRegionRenderer::snapshotImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    ContextScope scope(m_context);
    if (!scope || width > m_maxTextureSize || height > m_maxTextureSize)
        return {};
    QOpenGLExtraFunctions *gl = scope.gl();

    GLint previousDraw = 0;
    GLint previousRead = 0;
    GLint previousViewport[4] = {};
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    gl->glGetIntegerv(GL_VIEWPORT, previousViewport);

    QImage image;
    {
        // The inner block destroys target before the old bindings are restored, because deleting a
        // bound framebuffer resets the binding to 0. No depth attachment is needed: drawQuad
        // disables the depth test.
        QOpenGLFramebufferObject target(width, height, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                        GL_RGBA8);
        if (target.isValid() && target.bind()) {
            const float level = invertColors ? 0.0f : 1.0f;
            gl->glViewport(0, 0, width, height);
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glClearColor(level, level, level, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            if (hasData()) {
                MultiRegionUniforms u = uniforms();
                u.flipProgressA = u.flipProgressB = 0;
                u.wasReverseA = u.wasReverseB = 0;
                drawQuad(u, QSize(width, height));
            }
            image = target.toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        }
    }

    // Runs also when target could not be made or bound, so a failed snapshot still leaves the
    // caller's state in place.
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    gl->glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    return image;
}
