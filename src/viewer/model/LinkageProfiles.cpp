// Linkage profiles: the average contact of every loaded bin with all loaded
// bins, the point of interest's contacts relative to that average, and the
// transformed, smoothed arrays the linkage track draws.
//
// The AB tile has region B's bins along its rows and region A's along its
// columns: element (j, i) lies at j·n + i. Sums run in float, in index order.
//
// Balanced maps mask bins of low coverage: their whole row and column are NaN.
// Such cells count as 0 in every sum and profile, so one masked bin does not
// blank the profile of every other bin; the divisors still count every bin.

#include "viewer/model/MultiRegionViewModel.h"

#include "core/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A masked (NaN) or otherwise non-finite cell adds nothing.
inline float cell(float v) { return std::isfinite(v) ? v : 0.0f; }

// rows × cols values exactly, and cols of at least 1.
bool isUsable(const ContactTile &tile)
{
    return tile.shape.size() == 2 && tile.shape[1] >= 1 &&
           qint64(tile.floats.size()) == qint64(tile.shape[0]) * qint64(tile.shape[1]);
}

// Per column, the sum over all rows; each column accumulates its rows in
// order. Columns [from, to) only: the callers share a tile's columns out
// among threads.
void addColumnSums(const ContactTile &tile, float *sums, size_t from, size_t to)
{
    const size_t cols = size_t(tile.shape[1]);
    const size_t rows = size_t(std::max(tile.shape[0], 0));
    const float *row = tile.floats.data();
    for (size_t r = 0; r < rows; ++r, row += cols) {
        size_t c = from;
#if defined(__SSE2__)
        // Four columns at a time; a non-finite cell is masked to 0 as cell() does.
        const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
        const __m128 sign = _mm_set1_ps(-0.0f);
        for (; c + 4 <= to; c += 4) {
            const __m128 v = _mm_loadu_ps(row + c);
            const __m128 finite = _mm_cmple_ps(_mm_andnot_ps(sign, v), largest);
            _mm_storeu_ps(sums + c, _mm_add_ps(_mm_loadu_ps(sums + c), _mm_and_ps(v, finite)));
        }
#endif
        for (; c < to; ++c)
            sums[c] += cell(row[c]);
    }
}

// Per row, the sum of rows [from, to) of the tile; each adds its values in
// column order. Eight rows run side by side so that their sums do not wait
// on each other.
void rowSums(const ContactTile &tile, float *sums, size_t from, size_t to)
{
    const size_t cols = size_t(tile.shape[1]);
    const float *data = tile.floats.data();
    constexpr size_t lanes = 8;
    size_t r = from;
    for (; r + lanes <= to; r += lanes) {
        float s[lanes] = {};
        const float *base = data + r * cols;
        for (size_t c = 0; c < cols; ++c)
            for (size_t k = 0; k < lanes; ++k)
                s[k] += cell(base[k * cols + c]);
        std::copy(s, s + lanes, sums + r);
    }
    for (; r < to; ++r) {
        float s = 0.0f;
        const float *row = data + r * cols;
        for (size_t c = 0; c < cols; ++c)
            s += cell(row[c]);
        sums[r] = s;
    }
}

// The sums of several tiles at once: each job one stretch of one tile's
// columns or rows, the jobs shared out among threads. A 2,000-bin pair of
// regions reads 48 MB; one thread alone keeps the GUI thread waiting.
class SumJobs {
public:
    void columns(const ContactTile &tile, std::vector<float> &sums)
    {
        sums.assign(size_t(tile.shape[1]), 0.0f);
        for (size_t c = 0; c < sums.size(); c += columnStretch)
            m_jobs.push_back({&tile, sums.data(), c, std::min(sums.size(), c + columnStretch), false});
    }
    void rows(const ContactTile &tile, std::vector<float> &sums)
    {
        sums.assign(size_t(std::max(tile.shape[0], 0)), 0.0f);
        for (size_t r = 0; r < sums.size(); r += rowStretch)
            m_jobs.push_back({&tile, sums.data(), r, std::min(sums.size(), r + rowStretch), true});
    }
    void run() const
    {
        // Small tiles are not worth a thread.
        size_t cells = 0;
        for (const Job &j : m_jobs)
            cells += (j.to - j.from) * (j.byRow ? size_t(j.tile->shape[1]) : size_t(std::max(j.tile->shape[0], 0)));
        const auto work = [this](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const Job &j = m_jobs[size_t(i)];
                if (j.byRow)
                    rowSums(*j.tile, j.sums, j.from, j.to);
                else
                    addColumnSums(*j.tile, j.sums, j.from, j.to);
            }
        };
        if (cells < (size_t(1) << 20))
            work(0, qsizetype(m_jobs.size()));
        else
            core::forBlocks(qsizetype(m_jobs.size()), 1, work);
    }

private:
    static constexpr size_t columnStretch = 256, rowStretch = 256;
    struct Job {
        const ContactTile *tile;
        float *sums;
        size_t from, to;
        bool byRow;
    };
    std::vector<Job> m_jobs;
};

// count values at start, start + stride, …; an index past the tile or a
// non-finite cell reads as 0.
std::vector<float> strided(const ContactTile &tile, size_t start, size_t stride, size_t count)
{
    std::vector<float> out(count, 0.0f);
    const size_t size = tile.floats.size();
    for (size_t i = 0, at = start; i < count && at < size; ++i, at += stride)
        out[i] = cell(tile.floats[at]);
    return out;
}

float transformOf(bool oeMode, bool linearScale, float x)
{
    if (oeMode)
        return linearScale ? MultiRegionViewModel::clampOE(x) : MultiRegionViewModel::signedLog1pOE(x);
    return linearScale ? MultiRegionViewModel::clampNonNegative(x) : MultiRegionViewModel::log1pTransform(x);
}

template <class Transform> std::vector<float> mapped(const std::vector<float> &values, Transform transform)
{
    std::vector<float> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), transform);
    return out;
}

} // namespace

// --- Average linkage ---

std::vector<float> MultiRegionViewModel::linkageFromTile() const
{
    if (!m_tileAA || !isUsable(*m_tileAA))
        return {};
    std::vector<float> sums;
    SumJobs jobs;
    jobs.columns(*m_tileAA, sums);
    jobs.run();
    const float n = float(sums.size());
    for (float &s : sums)
        s /= n;
    return sums;
}

std::optional<std::pair<std::vector<float>, std::vector<float>>> MultiRegionViewModel::linkageFromTiles() const
{
    if (!m_tileAA || !m_tileAB || !m_tileBB)
        return std::nullopt;
    const ContactTile &aa = *m_tileAA, &ab = *m_tileAB, &bb = *m_tileBB;
    if (!isUsable(aa) || !isUsable(ab) || !isUsable(bb))
        return std::pair<std::vector<float>, std::vector<float>>{};
    const int n = aa.shape[1], m = bb.shape[1];
    if (ab.shape[0] != m || ab.shape[1] != n)
        return std::pair<std::vector<float>, std::vector<float>>{};

    const float d = float(n + m);
    std::vector<float> a, abColumns, b, bbColumns;
    SumJobs jobs;
    jobs.columns(aa, a);
    jobs.columns(ab, abColumns);
    jobs.rows(ab, b);
    jobs.columns(bb, bbColumns);
    jobs.run();
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = (a[i] + abColumns[i]) / d;
    for (size_t j = 0; j < b.size(); ++j)
        b[j] = (b[j] + bbColumns[j]) / d;
    return std::pair{std::move(a), std::move(b)};
}

// --- Point-of-interest linkage ---

qint64 MultiRegionViewModel::poiBin(double frac, const RegionSpec &region, const RegionSpec &window, qint64 k)
{
    const double f = region.reversed ? 1.0 - frac : frac;
    const double pos = double(region.endBp - region.startBp) * f + double(region.startBp);
    const qint64 width = window.endBp - window.startBp;
    if (width < 1)
        return 0;
    const double b = double(k) * ((pos - double(window.startBp)) / double(width));
    // Clamped before the conversion, which would be undefined out of range.
    if (!(b >= 0))
        return 0;
    if (b > double(k - 1))
        return std::max<qint64>(k - 1, 0);
    return qint64(b);
}

void MultiRegionViewModel::prepareLinkage()
{
    // A fraction that is not a number places no point of interest.
    const auto finite = [](const std::optional<double> &f) { return f && std::isfinite(*f); };
    std::vector<float> rawA, rawB;
    bool found = false;

    if (m_viewMode == ViewMode::multi) {
        const bool usable = m_tileAA && m_tileAB && m_tileBB && isUsable(*m_tileAA) && isUsable(*m_tileAB) &&
                            isUsable(*m_tileBB) && m_tileAB->shape[0] == m_tileBB->shape[1] &&
                            m_tileAB->shape[1] == m_tileAA->shape[1];
        if (usable) {
            const size_t n = size_t(m_tileAA->shape[1]), m = size_t(m_tileBB->shape[1]);
            if (finite(m_poiRegionAFrac) && m_loadedRegionA) {
                const size_t l = size_t(poiBin(*m_poiRegionAFrac, regionA(), *m_loadedRegionA, qint64(n)));
                rawA = strided(*m_tileAA, l, n, n);
                rawB = strided(*m_tileAB, l, n, m);
                found = true;
            } else if (finite(m_poiRegionBFrac) && m_loadedRegionB) {
                const size_t mm = size_t(poiBin(*m_poiRegionBFrac, regionB(), *m_loadedRegionB, qint64(m)));
                rawA = strided(*m_tileAB, mm * n, 1, n);
                rawB = strided(*m_tileBB, mm, m, m);
                found = true;
            }
        }
    } else if (m_tileAA && isUsable(*m_tileAA) && finite(m_poiRegionAFrac) && m_loadedRegionA) {
        const size_t g = size_t(m_tileAA->shape[1]);
        const size_t o = size_t(poiBin(*m_poiRegionAFrac, regionA(), *m_loadedRegionA, qint64(g)));
        rawA = strided(*m_tileAA, o, g, g);
        found = true;
    }

    if (!found) {
        if (m_poiLinkageFrozen)
            return;
        setPoiLinkageA({});
        setPoiLinkageB({});
        return;
    }
    if (!m_loadedOeMode) {
        rawA = divideByExpected(rawA, m_linkageA);
        if (m_viewMode == ViewMode::multi)
            rawB = divideByExpected(rawB, m_linkageB);
    }
    setPoiLinkageA(std::move(rawA));
    setPoiLinkageB(std::move(rawB));
}

std::vector<float> MultiRegionViewModel::divideByExpected(const std::vector<float> &observed,
                                                          const std::vector<float> &expected)
{
    if (expected.empty() || expected.size() != observed.size())
        return observed;
    float mx = 0;
    for (float e : expected)
        if (e >= 0 && e > mx) // NaN and negative values never raise it
            mx = e;
    if (!(mx > 0))
        return observed;
    const float floor = mx * 0.01f;
    std::vector<float> out(observed.size());
    for (size_t i = 0; i < observed.size(); ++i) {
        const float e = expected[i] >= 0 ? expected[i] : 0.0f;
        out[i] = e > floor ? observed[i] / e : 0.0f;
    }
    return out;
}

// --- Display arrays ---

std::vector<float> MultiRegionViewModel::smoothTriangular(const std::vector<float> &values, int halfWidth)
{
    const qsizetype count = qsizetype(values.size());
    if (halfWidth <= 0 || count < 2)
        return values;
    const qsizetype w = halfWidth;
    std::vector<float> out(values.size());
    for (qsizetype i = 0; i < count; ++i) {
        float sum = 0, weights = 0;
        const qsizetype from = std::max(-w, -i), to = std::min(w, count - 1 - i);
        for (qsizetype j = from; j <= to; ++j) {
            const float weight = float(w + 1 - (j < 0 ? -j : j));
            sum += weight * values[size_t(i + j)];
            weights += weight;
        }
        out[size_t(i)] = weights > 0 ? sum / weights : values[size_t(i)];
    }
    return out;
}

float MultiRegionViewModel::clampOE(float x)
{
    if (std::isnan(x))
        return 2.0f;
    return std::clamp(x, -2.0f, 2.0f);
}

float MultiRegionViewModel::signedLog1pOE(float x)
{
    const float c = clampOE(x);
    return c < 0 ? -std::log1p(-c) : std::log1p(c);
}

float MultiRegionViewModel::clampNonNegative(float x)
{
    return x >= 0 ? x : 0.0f; // NaN fails the test
}

float MultiRegionViewModel::log1pTransform(float x)
{
    return x >= 0 ? std::log1p(x) : 0.0f;
}

const MultiRegionViewModel::PreparedLinkage &MultiRegionViewModel::preparedLinkage(bool oeMode, bool linearScale)
{
    const PreparedLinkageKey key{oeMode, linearScale, m_currentResolution};
    if (m_preparedLinkageCacheKey && *m_preparedLinkageCacheKey == key)
        return m_preparedLinkage;

    // About ±2 kb of smoothing: none at 5 kb bins and coarser.
    const qint64 r = m_currentResolution >= 2 ? m_currentResolution : 1;
    const int halfWidth = r > 2000 ? 0 : int(2000 / r);
    const auto curve = [=](float x) { return transformOf(oeMode, linearScale, x); };
    // Raw POI profiles are ratios to the average: always on a log scale.
    const auto poi = [=](float x) { return oeMode ? transformOf(true, linearScale, x) : log1pTransform(x); };

    m_preparedLinkage.linkageA = smoothTriangular(mapped(m_linkageA, curve), halfWidth);
    m_preparedLinkage.linkageB = smoothTriangular(mapped(m_linkageB, curve), halfWidth);
    m_preparedLinkage.poiLinkageA = smoothTriangular(mapped(m_poiLinkageA, poi), halfWidth);
    m_preparedLinkage.poiLinkageB = smoothTriangular(mapped(m_poiLinkageB, poi), halfWidth);
    m_preparedLinkageCacheKey = key;
    return m_preparedLinkage;
}
