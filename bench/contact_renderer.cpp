// The contact-map renderer on the machine's OpenGL: uploading a 2,048 x 2,048
// tile and drawing one 1,600 x 800 frame. Needs a display (run it under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's llvmpipe).

#include "viewer/map/MultiRegionRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Times texture upload, the installation of tiles and the drawing of a frame directly on
// MultiRegionRenderer, with no widget between. A context on an offscreen surface is created and
// made current in main, which lends both to these globals; the benchmarks rely on it staying
// current on their thread. Timed passes end in finish(), since OpenGL calls may return before
// their work is done.
QOpenGLContext *context = nullptr;
QOffscreenSurface *surface = nullptr;

std::vector<float> contactTile(int n)
{
    // The fixed seed gives the same tile in every run, so timings can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(0.5f, 1.5f);
    std::vector<float> values(size_t(n) * size_t(n));
    // Values fall with distance from the diagonal: 1,000 to 3,000 on it, 100 to 300 nine bins
    // away.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            values[size_t(r) * size_t(n) + size_t(c)] = 2000.0f / float(1 + std::abs(r - c)) * noise(random);
    return values;
}

void finish()
{
    context->functions()->glFinish();
}

void uploadTexture2048(benchmark::State &state)
{
    MultiRegionRenderer renderer(context);
    const std::vector<float> tile = contactTile(2048);
    for (auto _ : state) {
        ContactTexturePtr texture = renderer.makeTexture(tile, 2048, 2048);
        finish();
        benchmark::DoNotOptimize(texture);
    }
}
BENCHMARK(uploadTexture2048)->Unit(benchmark::kMillisecond);

// The whole upload as the view makes it: texture, colour range and histogram.
void setTiles2048(benchmark::State &state)
{
    MultiRegionRenderer renderer(context);
    // Only the first of the three tiles is passed below; the other two and their shapes are empty.
    renderer.isSingleMode = true;
    const std::vector<float> tile = contactTile(2048);
    const std::vector<int> shape{2048, 2048};
    for (auto _ : state) {
        renderer.setTiles(tile, shape, {}, {}, {}, {});
        finish();
    }
}
BENCHMARK(setTiles2048)->Unit(benchmark::kMillisecond);

// One frame of the two-region view with the overlay, finished on the GPU.
void frame1600x800(benchmark::State &state)
{
    MultiRegionRenderer renderer(context);
    const std::vector<float> tile = contactTile(1024);
    const std::vector<int> shape{1024, 1024};
    // Installed once before the loop, so the passes time drawing alone. One tile serves all three
    // places.
    renderer.setTiles(tile, shape, tile, shape, tile, shape);
    const std::vector<float> overlay(256 * 256, 1.0f);
    renderer.overlayTexAA = renderer.makeTexture(overlay, 256, 256);
    renderer.overlayTexAB = renderer.makeTexture(overlay, 256, 256);
    renderer.overlayTexBB = renderer.makeTexture(overlay, 256, 256);
    renderer.padB = 0.1f;
    QOpenGLFramebufferObject target(1600, 800, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    // Sends the drawing into the 1,600 x 800 target, whose size must match the one given to
    // draw().
    target.bind();
    for (auto _ : state) {
        renderer.draw(QSize(1600, 800));
        finish();
    }
    // Unbound before the target is destroyed at the end of the scope.
    target.release();
}
BENCHMARK(frame1600x800)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (!MultiRegionRenderer::isSupported()) {
        std::fprintf(stderr, "%s\n", qPrintable(RendererError::noDefaultDevice().description()));
        return 1;
    }
    QOpenGLContext glContext;
    glContext.setFormat(MultiRegionRenderer::requiredFormat());
    QOffscreenSurface offscreen;
    if (!glContext.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(RendererError::noDefaultDevice().description()));
        return 1;
    }
    // The context may get a format other than the one requested, so the surface takes the actual
    // one, after create().
    offscreen.setFormat(glContext.format());
    offscreen.create();
    if (!glContext.makeCurrent(&offscreen)) {
        std::fprintf(stderr, "Could not make the OpenGL context current.\n");
        return 1;
    }
    // Both point to locals of main, which outlive the benchmark run below.
    context = &glContext;
    surface = &offscreen;
    std::printf("GL renderer: %s\n", reinterpret_cast<const char *>(glContext.functions()->glGetString(GL_RENDERER)));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
