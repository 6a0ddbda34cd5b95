// Publishing freshly fetched tiles with their linkage profiles (applyTiles,
// which also frees the tiles it replaces), and one point-of-interest move, for
// 2,000-bin regions. Budgets: 10 ms per publication, 1 ms per POI move.

#include "core/Settings.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int bins = 2'000;

struct BenchSettings {
    BenchSettings() { core::Settings::setInstance(&settings); }
    ~BenchSettings() { core::Settings::setInstance(nullptr); }
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
};

// A contact block of bins × bins: counts that fall off with distance, some
// NaN bins as in balanced matrices.
ContactTile contactTile(unsigned seed)
{
    std::mt19937 rng(seed);
    std::exponential_distribution<float> noise(1.0f);
    ContactTile tile{std::vector<float>(size_t(bins) * bins), {bins, bins}};
    for (int r = 0; r < bins; ++r)
        for (int c = 0; c < bins; ++c)
            tile.floats[size_t(r) * bins + size_t(c)] =
                (r % 97 == 0) ? std::numeric_limits<float>::quiet_NaN() : 100.0f / float(1 + std::abs(r - c)) * noise(rng);
    return tile;
}

std::unique_ptr<MultiRegionViewModel> makeViewModel(ViewMode mode)
{
    auto vm = std::make_unique<MultiRegionViewModel>(
        QStringLiteral("/data/sample.mcool"), std::vector<qint64>{1'000, 5'000, 25'000},
        ChromSizes{{"chr1", 248'956'422}, {"chr2", 242'193'529}}, QStringList{"chr1", "chr2"}, QString(),
        std::nullopt, std::nullopt);
    vm->setViewMode(mode);
    vm->setRegionA(RegionSpec{"chr1", 10'000'000, 20'000'000, false});
    if (mode == ViewMode::multi)
        vm->setRegionB(RegionSpec{"chr2", 30'000'000, 40'000'000, true});
    vm->setCurrentResolution(5'000);
    vm->setPoiRegionAFrac(0.37); // the POI profiles are rebuilt with the tiles
    return vm;
}

MultiRegionViewModel::TileSet tileSet(ViewMode mode)
{
    if (mode == ViewMode::single)
        return {contactTile(1), std::nullopt, std::nullopt, true};
    return {contactTile(1), contactTile(2), contactTile(3), false};
}

// range(0): 0 single (AA), 1 multi (AA, AB and BB).
void BM_ApplyTiles(benchmark::State &state)
{
    BenchSettings settings;
    const ViewMode mode = state.range(0) ? ViewMode::multi : ViewMode::single;
    auto vm = makeViewModel(mode);
    const MultiRegionViewModel::TileSet tiles = tileSet(mode);
    const RegionSpec a = vm->regionA(), b = vm->regionB();
    for (auto _ : state) {
        state.PauseTiming();
        MultiRegionViewModel::TileSet copy = tiles; // the fetch hands over its own tiles
        state.ResumeTiming();
        vm->applyTiles(std::move(copy), a, b, 5'000, false);
        benchmark::DoNotOptimize(vm->poiLinkageA().data());
    }
    if (vm->linkageA().size() != size_t(bins))
        state.SkipWithError("no linkage profile");
}

// The average profiles alone, without publication or freeing the replaced
// tiles. range(0): 0 single, 1 multi.
void BM_LinkageProfiles(benchmark::State &state)
{
    BenchSettings settings;
    const ViewMode mode = state.range(0) ? ViewMode::multi : ViewMode::single;
    auto vm = makeViewModel(mode);
    vm->applyTiles(tileSet(mode), vm->regionA(), vm->regionB(), 5'000, false);
    for (auto _ : state) {
        if (mode == ViewMode::multi)
            benchmark::DoNotOptimize(vm->linkageFromTiles());
        else
            benchmark::DoNotOptimize(vm->linkageFromTile());
    }
}

// range(0): 0 single, 1 multi POI in region A, 2 multi POI in region B.
void BM_PoiMove(benchmark::State &state)
{
    BenchSettings settings;
    const ViewMode mode = state.range(0) ? ViewMode::multi : ViewMode::single;
    auto vm = makeViewModel(mode);
    vm->applyTiles(tileSet(mode), vm->regionA(), vm->regionB(), 5'000, false);
    const bool inB = state.range(0) == 2;
    if (inB)
        vm->setPoiRegionAFrac(std::nullopt);
    double frac = 0.1;
    for (auto _ : state) {
        frac = frac > 0.9 ? 0.1 : frac + 0.001;
        if (inB)
            vm->setPoiRegionBFrac(frac);
        else
            vm->setPoiRegionAFrac(frac);
        benchmark::DoNotOptimize(vm->poiLinkageA().data());
    }
    if (vm->poiLinkageA().size() != size_t(bins))
        state.SkipWithError("no POI profile");
}

} // namespace

BENCHMARK(BM_ApplyTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkageProfiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoiMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
