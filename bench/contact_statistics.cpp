// The colour range of one two-region upload: three 1,024 x 1,024 tiles.

#include "viewer/map/ContactStatistics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Contact counts falling off with distance from the diagonal, with empty bins
// and the NaN rows of filtered bins, like a balanced or raw Hi-C tile.
std::vector<float> contactTile(int n, unsigned seed)
{
    // The seed alone decides the content, so equal seeds give equal tiles and the three parts
    // differ.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(0.5f, 1.5f);
    // Makes about 15 in 100 bins empty.
    std::bernoulli_distribution empty(0.15);
    std::vector<float> values(size_t(n) * size_t(n));
    for (int r = 0; r < n; ++r) {
        // Rows 0, 97, 194 and so on to 970 are filtered: 11 of 1,024. Only rows are marked, not
        // the matching columns.
        const bool filtered = r % 97 == 0;
        for (int c = 0; c < n; ++c) {
            float v = 2000.0f / float(1 + std::abs(r - c)) * noise(random);
            if (empty(random))
                v = 0;
            // Tested last, so NaN also replaces a zero. Both random draws are made even for
            // filtered bins, which keeps the sequence independent of the filter.
            if (filtered)
                v = std::numeric_limits<float>::quiet_NaN();
            values[size_t(r) * size_t(n) + size_t(c)] = v;
        }
    }
    return values;
}

void colorRangeOfThreeTiles(benchmark::State &state)
{
    const std::vector<float> aa = contactTile(1024, 1);
    const std::vector<float> ab = contactTile(1024, 2);
    const std::vector<float> bb = contactTile(1024, 3);
    // The spans only borrow the vectors above, which must stay alive and unresized through the
    // loop.
    const std::span<const float> parts[] = {aa, ab, bb};
    for (auto _ : state) {
        contactmap::ColorRange range = contactmap::colorRangeOf(parts, false, false);
        benchmark::DoNotOptimize(range);
    }
    // One pass covers 3,145,728 bins, so the reported rate is bins per second, with zeros and NaN
    // counted.
    state.SetItemsProcessed(state.iterations() * 3 * 1024 * 1024);
}
BENCHMARK(colorRangeOfThreeTiles)->Unit(benchmark::kMillisecond);

void logHistogramOfThreeTiles(benchmark::State &state)
{
    const std::vector<float> aa = contactTile(1024, 1);
    const std::vector<float> ab = contactTile(1024, 2);
    const std::vector<float> bb = contactTile(1024, 3);
    const std::span<const float> parts[] = {aa, ab, bb};
    for (auto _ : state) {
        // The bins come back as a new vector, so its allocation is part of the time.
        std::vector<float> bins = contactmap::logHistogram(parts, 64, 7.6f);
        benchmark::DoNotOptimize(bins);
    }
}
BENCHMARK(logHistogramOfThreeTiles)->Unit(benchmark::kMillisecond);

void percentileOfThreeTiles(benchmark::State &state)
{
    const std::vector<float> aa = contactTile(1024, 1);
    const std::vector<float> ab = contactTile(1024, 2);
    const std::vector<float> bb = contactTile(1024, 3);
    const std::span<const float> parts[] = {aa, ab, bb};
    for (auto _ : state)
        benchmark::DoNotOptimize(contactmap::positivePercentile(parts, 0.99));
}
BENCHMARK(percentileOfThreeTiles)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main is enough, as nothing here needs a Qt application or OpenGL.
BENCHMARK_MAIN();
