// One live pan step and one live zoom step of the view model, with the change
// notifications they emit delivered to connected observers, as the contact map
// and the tracks receive them. Budget: 20 µs per step.

#include "core/Settings.h"
#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double viewWidth = 1200;

// Settings over QSettings in an ini file (as in the application) for
// state.range(0) == 1, in memory otherwise.
struct BenchSettings {
    explicit BenchSettings(bool onDisk)
    {
        std::unique_ptr<core::SettingsStorage> storage;
        if (onDisk)
            storage = std::make_unique<core::QSettingsStorage>(
                std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat));
        else
            storage = std::make_unique<core::MemoryStorage>();
        settings = std::make_unique<core::Settings>(std::move(storage));
        settings->setValue("perfLocalResScale", 0.5);
        core::Settings::setInstance(settings.get());
    }
    ~BenchSettings() { core::Settings::setInstance(nullptr); }
    QTemporaryDir dir;
    std::unique_ptr<core::Settings> settings;
};

std::unique_ptr<MultiRegionViewModel> makeViewModel(ViewMode mode)
{
    std::vector<qint64> resolutions = {1'000,   2'000,   5'000,     10'000,    25'000,     50'000,    100'000,
                                       250'000, 500'000, 1'000'000, 2'500'000, 10'000'000, 25'000'000};
    ChromSizes sizes;
    QStringList chromosomes;
    for (int i = 1; i <= 22; ++i) {
        const QString name = QStringLiteral("chr%1").arg(i);
        sizes[name] = 250'000'000 - i * 5'000'000;
        chromosomes << name;
    }
    auto vm = std::make_unique<MultiRegionViewModel>(QStringLiteral("/data/sample.mcool"), resolutions, sizes,
                                                     chromosomes, QString(), std::nullopt, std::nullopt);
    vm->setViewMode(mode);
    vm->setRegionA(RegionSpec{"chr3", 40'000'000, 42'000'000, false});
    vm->setRegionB(RegionSpec{"chr3", 60'000'000, 62'000'000, true});
    return vm;
}

// Observers standing in for the map and track views: each reads what changed.
void observe(MultiRegionViewModel &vm, qint64 &sink)
{
    PanState *pan = vm.panState();
    for (int i = 0; i < 3; ++i) {
        QObject::connect(pan, &PanState::regionAChanged, &vm, [&sink, pan] { sink += pan->regionA().startBp; });
        QObject::connect(pan, &PanState::regionBChanged, &vm, [&sink, pan] { sink += pan->regionB().endBp; });
        QObject::connect(&vm, &MultiRegionViewModel::currentResolutionChanged, &vm,
                         [&sink, &vm] { sink += vm.currentResolution(); });
    }
}

// What a drag of dx pixels in the AA block does to region A.
void panStep(MultiRegionViewModel &vm, double dx)
{
    const double bpPerPixel = double(vm.viewSpanBp()) / viewWidth;
    qint64 delta = bp::truncate(-dx * bpPerPixel);
    if (vm.regionA().reversed)
        delta = -delta;
    vm.setRegionA(vm.shiftedRegion(vm.regionA(), vm.clampShiftA(delta)));
}

// What one scroll-wheel event does: zoom about the centre (single) or about
// the inner edges (multi), then choose the bin size for the new span.
void zoomStep(MultiRegionViewModel &vm, double factor)
{
    if (vm.viewMode() == ViewMode::single) {
        const RegionSpec a = vm.regionA();
        const qint64 span = a.endBp - a.startBp;
        const double ratio = std::max(100.0, factor * double(span)) / double(span);
        vm.setRegionA(vm.zoomedRegion(a, bp::midpoint(a.startBp, a.endBp), ratio));
    } else {
        vm.resolveOverlap();
        const RegionSpec a = vm.regionA();
        const RegionSpec b = vm.regionB();
        const qint64 total = (a.endBp - a.startBp) + (b.endBp - b.startBp);
        const double ratio = std::max(200.0, factor * double(total)) / double(total);
        vm.setRegionA(vm.zoomedRegion(a, a.reversed ? a.startBp : a.endBp, ratio));
        vm.setRegionB(vm.zoomedRegion(b, b.reversed ? b.endBp : b.startBp, ratio));
        vm.resolveOverlap();
    }
    vm.setCurrentResolution(vm.chooseResolution(std::nullopt, viewWidth));
}

void BM_PanStep(benchmark::State &state)
{
    BenchSettings settings(state.range(1) == 1);
    auto vm = makeViewModel(state.range(0) == 0 ? ViewMode::single : ViewMode::multi);
    qint64 sink = 0;
    observe(*vm, sink);
    double dx = 3;
    int step = 0;
    for (auto _ : state) {
        panStep(*vm, dx);
        if (++step % 50 == 0)
            dx = -dx; // back and forth, staying clear of the other region
    }
    benchmark::DoNotOptimize(sink);
}

void BM_ZoomStep(benchmark::State &state)
{
    BenchSettings settings(state.range(1) == 1);
    auto vm = makeViewModel(state.range(0) == 0 ? ViewMode::single : ViewMode::multi);
    qint64 sink = 0;
    observe(*vm, sink);
    double factor = 0.97;
    int step = 0;
    for (auto _ : state) {
        zoomStep(*vm, factor);
        if (++step % 40 == 0)
            factor = 1 / factor; // in, then out again
    }
    benchmark::DoNotOptimize(sink);
}

} // namespace

// Args: {0 single / 1 multi, 0 settings in memory / 1 settings in an ini file}
BENCHMARK(BM_PanStep)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStep)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
