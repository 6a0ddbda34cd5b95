#include "viewer/map/ContactStatistics.h"

#include "core/Parallel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <optional>

// Positive finite floats order as their bit patterns. One pass counts the values
// by their top 18 bits (exponent and 9 mantissa bits) into 130,560 ascending
// buckets; the percentile is then found inside one bucket, and the histogram
// takes whole buckets except the few that straddle a bin edge, so the second
// pass does little more than read the values again. A large upload is cut
// into stretches counted side by side, each into tables of its own;
// counts add up the same in any order.

namespace contactmap {

namespace {

using Bits = std::uint32_t;
constexpr Bits largestFiniteBits = 0x7F7FFFFF;
constexpr int keyShift = 14;
constexpr Bits lowMask = (Bits(1) << keyShift) - 1;
constexpr size_t keyCount = (largestFiniteBits >> keyShift) + 1;

// The bucket of a positive finite value; every other value (NaN, infinities,
// zeros, negatives) goes to the extra bucket `skipped`, without a branch the
// processor could mispredict on scattered empty bins.
constexpr Bits skipped = keyCount;

// All ones for a positive finite value, else 0.
Bits countedMask(Bits bits)
{
    return Bits(0) - Bits(bits - 1u < largestFiniteBits);
}

Bits keyOf(Bits bits)
{
    const Bits mask = countedMask(bits);
    return ((bits >> keyShift) & mask) | (skipped & ~mask);
}

// Zeroed memory whose untouched pages cost nothing: a table of every
// bucket is mostly left alone.
template <class T> class ZeroedTable {
public:
    explicit ZeroedTable(size_t n) : m_data(static_cast<T *>(std::calloc(n, sizeof(T))))
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    T *data() const { return m_data.get(); }
    T &operator[](size_t i) const { return m_data.get()[i]; }

private:
    struct Free {
        void operator()(T *p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
};

struct Buckets {
    ZeroedTable<std::uint64_t> counts{keyCount + 1};
    std::uint64_t total = 0;
    Bits largest = 0; // 0: no value
    // Every counted value's key lies in [lowKey, highKey].
    Bits lowKey = 0, highKey = 0;
};

// A stretch of the values, part by part.
using Stretch = std::vector<std::span<const float>>;

// The values cut into stretches of about `size` values each.
std::vector<Stretch> stretches(ValueParts parts, size_t size)
{
    std::vector<Stretch> out(1);
    size_t filled = 0;
    for (std::span<const float> part : parts) {
        while (!part.empty()) {
            if (filled == size) {
                out.emplace_back();
                filled = 0;
            }
            const size_t take = std::min(part.size(), size - filled);
            out.back().push_back(part.first(take));
            part = part.subspan(take);
            filled += take;
        }
    }
    return out;
}

// A million values and up are counted by a few threads, each over a
// stretch of its own.
constexpr size_t sharedFrom = size_t(1) << 20;

size_t valueCount(ValueParts parts)
{
    size_t n = 0;
    for (auto part : parts)
        n += part.size();
    return n;
}

std::vector<Stretch> stretchesOf(ValueParts parts)
{
    const size_t n = valueCount(parts);
    const size_t pieces = n < sharedFrom ? 1 : size_t(core::blockThreads());
    return stretches(parts, std::max<size_t>((n + pieces - 1) / pieces, 1));
}

template <class Work> void forStretches(const std::vector<Stretch> &pieces, const Work &work)
{
    core::forBlocks(
        qsizetype(pieces.size()), 1,
        [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i)
                work(size_t(i));
        },
        8, 1);
}

// One stretch's counts (32-bit: a stretch holds fewer than 2^32 values).
struct StretchCounts {
    // Four interleaved tables, so runs of one bucket (common in contact maps)
    // do not wait on each other's increments.
    static constexpr int ways = 4;
    static constexpr size_t stride = keyCount + 1;
    std::vector<std::uint32_t> table;
    Bits largest = 0; // 0: no value counted
    Bits smallest = ~Bits(0);
};

void countStretch(const Stretch &stretch, StretchCounts &out)
{
    constexpr int ways = StretchCounts::ways;
    constexpr size_t stride = StretchCounts::stride;
    out.table.assign(ways * stride, 0); // on the stretch's own thread
    std::uint32_t *table = out.table.data();
    Bits largest = 0, smallest = ~Bits(0);
    for (std::span<const float> piece : stretch) {
        const float *values = piece.data();
        const size_t n = piece.size();
        size_t i = 0;
        for (; i + ways <= n; i += ways) {
            for (int w = 0; w < ways; ++w) {
                const Bits bits = std::bit_cast<Bits>(values[i + w]);
                const Bits mask = countedMask(bits);
                ++table[w * stride + keyOf(bits)];
                largest = std::max(largest, bits & mask);
                smallest = std::min(smallest, bits | ~mask);
            }
        }
        for (; i < n; ++i) {
            const Bits bits = std::bit_cast<Bits>(values[i]);
            const Bits mask = countedMask(bits);
            ++table[keyOf(bits)];
            largest = std::max(largest, bits & mask);
            smallest = std::min(smallest, bits | ~mask);
        }
    }
    out.largest = largest;
    out.smallest = smallest;
}

Buckets countBuckets(ValueParts parts)
{
    const std::vector<Stretch> pieces = stretchesOf(parts);
    std::vector<StretchCounts> counts(pieces.size());
    forStretches(pieces, [&](size_t i) { countStretch(pieces[i], counts[i]); });
    Buckets b;
    Bits smallest = ~Bits(0);
    for (const StretchCounts &c : counts) {
        b.largest = std::max(b.largest, c.largest);
        smallest = std::min(smallest, c.smallest);
    }
    if (b.largest == 0)
        return b; // nothing counted
    b.lowKey = smallest >> keyShift;
    b.highKey = b.largest >> keyShift;
    for (const StretchCounts &c : counts) {
        if (c.largest == 0)
            continue;
        const Bits lowKey = c.smallest >> keyShift, highKey = c.largest >> keyShift;
        for (int w = 0; w < StretchCounts::ways; ++w) {
            const std::uint32_t *t = c.table.data() + w * StretchCounts::stride;
            for (Bits key = lowKey; key <= highKey; ++key)
                b.counts[key] += t[key];
        }
    }
    for (Bits key = b.lowKey; key <= b.highKey; ++key)
        b.total += b.counts[key];
    return b;
}

// The bucket holding the value of rank `index`, and that value's rank inside it.
struct RankedBucket {
    Bits key = 0;
    std::uint64_t rank = 0;
};

RankedBucket bucketOfRank(const Buckets &b, std::uint64_t index)
{
    for (Bits key = b.lowKey; key <= b.highKey && key < keyCount; ++key) {
        if (index < b.counts[key])
            return {key, index};
        index -= b.counts[key];
    }
    return {};
}

float valueOfRank(const std::vector<std::uint64_t> &lowCounts, RankedBucket bucket)
{
    std::uint64_t rank = bucket.rank;
    for (Bits low = 0; low <= lowMask; ++low) {
        if (rank < lowCounts[low])
            return std::bit_cast<float>((bucket.key << keyShift) | low);
        rank -= lowCounts[low];
    }
    return 0;
}

class LogBinning {
public:
    LogBinning(int bins, float maxLog)
        : m_bins(bins), m_maxLog(maxLog)
    {
    }

    // floor(ln(1 + v) / maxLog · bins), the last bin for everything beyond it;
    // compared as a float first, so a huge quotient is never converted to int.
    int binOf(float v) const
    {
        const float position = std::floor(std::log(1.0f + v) / m_maxLog * float(m_bins));
        return position < float(m_bins - 1) ? int(position) : m_bins - 1;
    }

    // The bin every value of a bucket falls in, when that is certain. The ends
    // are placed in double precision with a margin well above the error of
    // binOf's float sums (one rounding of 1 + v, an ulp of the logarithm).
    std::optional<int> binOfBucket(Bits key) const
    {
        const Bits lo = std::max<Bits>(key << keyShift, 1);
        const Bits hi = std::min<Bits>((key << keyShift) | lowMask, largestFiniteBits);
        const double scale = double(m_bins) / double(m_maxLog);
        auto position = [&](Bits bits) { return std::log1p(double(std::bit_cast<float>(bits))) * scale; };
        auto margin = [&](double p) { return 1e-6 * (scale + p) + 1e-9; };
        auto clampedBin = [&](double p) {
            return p >= double(m_bins - 1) ? m_bins - 1 : int(std::floor(std::max(p, 0.0)));
        };
        const double pLo = position(lo);
        const double pHi = position(hi);
        const int first = clampedBin(pLo - margin(pLo));
        const int last = clampedBin(pHi + margin(pHi));
        if (first != last)
            return std::nullopt;
        return first;
    }

private:
    int m_bins;
    float m_maxLog;
};

std::vector<float> normalised(const std::vector<std::uint64_t> &counts)
{
    std::vector<float> result(counts.size(), 0.0f);
    const std::uint64_t largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    if (largest == 0)
        return result;
    for (size_t i = 0; i < counts.size(); ++i)
        result[i] = float(double(counts[i]) / double(largest));
    return result;
}

// The statistics of one upload from its buckets: the percentile (when asked
// for) and the histogram share the second pass.
struct Summary {
    std::optional<float> percentile;
    std::vector<float> histogram;
};

Summary summarise(ValueParts parts, const Buckets &b, std::optional<double> q, int bins, float maxLog)
{
    Summary summary;
    std::optional<RankedBucket> ranked;
    if (q && b.total > 0) {
        const double share = *q > 0 ? std::min(*q, 1.0) : 0.0; // NaN too
        const std::uint64_t index = std::min<std::uint64_t>(b.total - 1, std::uint64_t(std::floor(double(b.total) * share)));
        ranked = bucketOfRank(b, index);
    }

    std::vector<std::uint64_t> counts;
    std::vector<std::uint8_t> perValue; // buckets whose values are binned one by one
    bool anyPerValue = false;
    const bool histogram = bins >= 1 && maxLog > 0;
    if (histogram) {
        const LogBinning binning(bins, maxLog);
        counts.assign(size_t(bins), 0);
        perValue.assign(keyCount + 1, 0);
        for (Bits key = b.lowKey; b.total > 0 && key <= b.highKey; ++key) {
            if (b.counts[key] == 0)
                continue;
            if (const auto bin = binning.binOfBucket(key)) {
                counts[size_t(*bin)] += b.counts[key];
            } else {
                perValue[key] = 1;
                anyPerValue = true;
            }
        }
    }

    std::vector<std::uint64_t> lowCounts;
    if (ranked)
        lowCounts.assign(size_t(lowMask) + 1, 0);
    if (ranked || anyPerValue) {
        const LogBinning binning(std::max(bins, 1), maxLog);
        const Bits rankedKey = ranked ? ranked->key : skipped + 1; // + 1: matches nothing
        const std::uint8_t *binOneByOne = anyPerValue ? perValue.data() : nullptr;
        // Each stretch counts into its own tables; the sums are the same in
        // any order.
        const std::vector<Stretch> pieces = stretchesOf(parts);
        std::vector<std::vector<std::uint64_t>> lows(pieces.size()), binned(pieces.size());
        forStretches(pieces, [&](size_t i) {
            lows[i].assign(lowCounts.size(), 0);
            binned[i].assign(counts.size(), 0);
            std::uint64_t *low = lows[i].data();
            std::uint64_t *binCounts = binned[i].data();
            for (std::span<const float> part : pieces[i]) {
                for (float v : part) {
                    const Bits bits = std::bit_cast<Bits>(v);
                    const Bits key = keyOf(bits);
                    if (key == rankedKey)
                        ++low[bits & lowMask];
                    if (binOneByOne && binOneByOne[key])
                        ++binCounts[size_t(binning.binOf(v))];
                }
            }
        });
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (size_t k = 0; k < lowCounts.size(); ++k)
                lowCounts[k] += lows[i][k];
            for (size_t k = 0; k < counts.size(); ++k)
                counts[k] += binned[i][k];
        }
    }

    if (ranked)
        summary.percentile = valueOfRank(lowCounts, *ranked);
    if (bins >= 1)
        summary.histogram = histogram ? normalised(counts) : std::vector<float>(size_t(bins), 0.0f);
    return summary;
}

} // namespace

float positivePercentile(ValueParts parts, double q)
{
    const Buckets b = countBuckets(parts);
    return summarise(parts, b, q, 0, 0).percentile.value_or(0.0f);
}

std::vector<float> logHistogram(ValueParts parts, int bins, float maxLog)
{
    if (bins < 1)
        return {};
    if (!(maxLog > 0))
        return std::vector<float>(size_t(bins), 0.0f);
    const Buckets b = countBuckets(parts);
    return summarise(parts, b, std::nullopt, bins, maxLog).histogram;
}

std::vector<float> logHistogram(std::span<const float> values, int bins, float maxLog)
{
    const std::span<const float> parts[] = {values};
    return logHistogram(ValueParts(parts), bins, maxLog);
}

ColorRange colorRangeOf(ValueParts parts, bool isDifferential, bool useTightDefault)
{
    const Buckets b = countBuckets(parts);
    ColorRange range;
    std::optional<double> q;
    if (isDifferential) {
        // log2(O/E) values: a fixed symmetric range.
        range.globalLogMin = -4;
        range.globalLogMax = 4;
        range.defaultLogMax = 4;
    } else if (useTightDefault) {
        range.globalLogMin = 0;
        range.globalLogMax = tightGlobalLogMax;
        range.defaultLogMax = tightDefaultLogMax;
    } else {
        // Largest below 0 or none: the range keeps its floor of 1.
        const float largest = std::bit_cast<float>(b.largest);
        range.globalLogMin = 0;
        range.globalLogMax = std::max(1.0f, std::log(1.0f + largest));
        q = 0.99;
    }
    Summary summary = summarise(parts, b, q, histogramBinCount, range.globalLogMax);
    if (q) {
        const float pLog = std::max(1.0f, std::log(1.0f + summary.percentile.value_or(0.0f)));
        range.defaultLogMax = std::min(range.globalLogMax, pLog);
    }
    range.histogramBins = std::move(summary.histogram);
    return range;
}

} // namespace contactmap
