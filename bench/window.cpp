// The window's ruler and overlay slider: a tick-bar frame into a QImage, its
// layout functions alone, a hover's way to the POI write, and one drag step
// of the O/E slider with its repaint; a pan step's signals through the sample
// workspace, the region axis bar and the map controls (built offscreen, never
// shown, so neither GL nor the tracks paint), the axis text rewrite, the
// location field's work per keystroke before its debounce, and showing eight
// suggestions. Run with QT_QPA_PLATFORM=offscreen (ONE=1
// keeps Qt's raster helpers on one thread, for steadier figures).

#include "core/Settings.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/AutocompleteLocationField.h"
#include "window/GenomicTickBar.h"
#include "window/HybridOverlaySliderView.h"
#include "window/RegionAxisBar.h"
#include "window/SampleWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The two regions differ in chromosome, length (2 Mb against 1 Mb) and direction, so code that
// treats both sides alike still has unequal work to do. Each benchmark gets its own model, and no
// state carries over from one to the next.
std::unique_ptr<MultiRegionViewModel> viewModel()
{
    auto vm = std::make_unique<MultiRegionViewModel>(
        QStringLiteral("/data/sample.mcool"), std::vector<qint64>{1'000, 10'000, 100'000},
        ChromSizes{{"chr2", 242'193'529}, {"chr5", 181'538'259}}, QStringList{"chr2", "chr5"}, QStringLiteral("hg38"),
        std::nullopt, std::nullopt);
    vm->setViewMode(ViewMode::multi);
    vm->setRegionA({"chr2", 48'000'000, 50'000'000, false});
    vm->setRegionB({"chr5", 20'000'000, 21'000'000, true});
    vm->panState()->setGuidePositions(GuidePositions{0.3, 0.8});
    // Comes before the POI write below, so the freeze already holds for that first write.
    vm->setPoiLinkageFrozen(true); // our part only: no profile recomputation
    vm->setPoiRegionAFrac(0.4);
    return vm;
}

// A frame here is the whole chain: reading the input from the view model, laying out the bar, then
// painting it.
void BM_TickBarFrame(benchmark::State &state)
{
    auto vm = viewModel();
    QImage image(1600, GenomicTickBar::barHeight, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    for (auto _ : state) {
        QPainter p(&image);
        GenomicTickBar::paintBar(p, layoutTickBar(GenomicTickBar::input(*vm, 1600)), 1600, palette);
        // Finishes the drawing before the pixels are handed to DoNotOptimize.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Layout has two stages: the bar is split first, and each axis is then laid out with the width
// that the split gave it.
void BM_TickBarLayout(benchmark::State &state)
{
    auto vm = viewModel();
    for (auto _ : state) {
        const TickBarLayout bar = layoutTickBar(GenomicTickBar::input(*vm, 1600));
        const TickAxisLayout a = layoutTickAxis(bar.axisA, bar.widthA);
        const TickAxisLayout b = layoutTickAxis(bar.axisB, bar.widthB);
        benchmark::DoNotOptimize(a.ticks.data());
        benchmark::DoNotOptimize(b.ticks.data());
    }
}

void BM_TickBarHoverToPoi(benchmark::State &state)
{
    auto vm = viewModel();
    GenomicTickBar bar(vm.get(), vm->panState());
    bar.resize(1600, GenomicTickBar::barHeight);
    double x = 100;
    for (auto _ : state) {
        // The pointer runs from 100 in steps of 7 up to 1507 and then jumps back to 100, so each
        // event lands on a new position within the 1600-wide bar.
        x = x > 1500 ? 100 : x + 7;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), QPointF(x, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        benchmark::DoNotOptimize(vm->poiRegionAFrac());
    }
}

void BM_OverlaySliderDragStep(benchmark::State &state)
{
    auto vm = viewModel();
    HybridOverlaySliderView slider(vm.get(), false);
    // Takes the slider's own size, so paintTo has the same room as in the widget.
    QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
    const double top = slider.trackArea().top();
    double y = 0;
    for (auto _ : state) {
        // Runs down the track in steps of 1.3 to about 80.6 and then restarts at the top, so each
        // drag goes to a different position from the one before.
        y = y > 80 ? 0 : y + 1.3;
        slider.dragTo(top + y);
        image.fill(Qt::transparent);
        QPainter p(&image);
        slider.paintTo(p, 1.0, 1.0);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 100 pan steps back and forth; the counter reports widgets created or gone.
void BM_PanStepFanOut(benchmark::State &state)
{
    auto vm = viewModel();
    SourceFieldTexts texts;
    // The workspace is given pointers to vm and texts; both are declared earlier and so outlive
    // it.
    auto workspace = std::make_unique<SampleWorkspace>(nullptr, vm.get(), &texts);
    workspace->setMapWidth(1200);
    RegionAxisBar bar(vm.get());
    bar.resize(1200, RegionAxisBar::barHeight);
    // Counted once everything is built, so the difference reported at the end covers only what the
    // pan steps create or destroy.
    const qsizetype widgets = QApplication::allWidgets().size();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            vm->panRegionA(i % 2 ? -3.0 : 3.0, 1200);
    }
    // A rate that is then inverted gives seconds per step: 10 iterations are 1,000 steps, and 0.2
    // s for them reads as 200 µs. The benchmark's own time is for 100 steps.
    state.counters["steps"] = benchmark::Counter(double(state.iterations()) * 100, benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
    state.counters["widgetsDelta"] = double(QApplication::allWidgets().size() - widgets);
}

void BM_AxisTextRewrite(benchmark::State &state)
{
    // Set before the bar is built, so its first text and the rewrites use the same number format.
    // The default is global, so it is set to the C locale at the end for the benchmarks that
    // follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto vm = viewModel();
    RegionAxisBar bar(vm.get());
    for (auto _ : state)
        bar.rewriteText(MultiRegionViewModel::Side::A);
    QLocale::setDefault(QLocale::c());
}

void BM_FieldKeystroke(benchmark::State &state)
{
    AutocompleteLocationField field(QStringLiteral("chr1"), Qt::AlignLeft);
    // The parity alternates between two texts, so no call repeats the previous one. Control never
    // returns to the event loop while timing, so no timer can fire and the search itself stays out
    // of the figure.
    int i = 0;
    for (auto _ : state)
        field.scheduleSearch(i++ % 2 ? QStringLiteral("KRA") : QStringLiteral("KRAS"));
    // Clean-up after the timed loop, not part of the measured cost.
    field.dismissList();
}

void BM_ShowEightSuggestions(benchmark::State &state)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AutocompleteLocationField field(QStringLiteral("chr1"), Qt::AlignLeft);
    field.resize(320, 24);
    field.setText(QStringLiteral("KR"));
    std::vector<GeneMatch> matches;
    // Names and coordinates change with i, from KRAS0 to KRAS7, so the eight rows hold different
    // texts.
    for (int i = 0; i < 8; ++i)
        matches.push_back({QStringLiteral("KRAS%1").arg(i), QStringLiteral("chr12"), 25'205'246 + i,
                           25'250'936 + i, QStringLiteral("-")});
    QImage image(330, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        field.setSuggestions(matches);
        // Asked for directly, because no event loop runs here to deliver a pending layout before
        // the render.
        field.list()->relayout();
        // render draws a widget into the image without it being shown on screen.
        field.list()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace

BENCHMARK(BM_TickBarFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickBarLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickBarHoverToPoi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlaySliderDragStep)->Unit(benchmark::kMicrosecond);

// In milliseconds, since one iteration is 100 pan steps.
BENCHMARK(BM_PanStepFanOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AxisTextRewrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowEightSuggestions)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ONE"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Shared by all benchmarks in this program. It is installed before they run and cleared before
    // the local object is destroyed, so the global pointer never outlives it.
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    core::Settings::setInstance(&settings);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    core::Settings::setInstance(nullptr);
    return 0;
}
