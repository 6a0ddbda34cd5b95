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

#include <algorithm>
#include <cmath>

namespace {

// A masked (NaN) or otherwise non-finite cell adds nothing.
inline float cell(float v) { return std::isfinite(v) ? v : 0.0f; }

// rows × cols values exactly, and cols of at least 1.
bool isUsable(const ContactTile &tile)
{
    return tile.shape.size() == 2 && tile.shape[1] >= 1 &&
           qint64(tile.floats.size()) == qint64(tile.shape[0]) * qint64(tile.shape[1]);
}

// Per column, the sum over all rows; each column accumulates its rows in order.
std::vector<float> columnSums(const ContactTile &tile)
{
    const size_t cols = size_t(tile.shape[1]);
    const size_t rows = size_t(std::max(tile.shape[0], 0));
    std::vector<float> sums(cols, 0.0f);
    const float *row = tile.floats.data();
    for (size_t r = 0; r < rows; ++r, row += cols)
        for (size_t c = 0; c < cols; ++c)
            sums[c] += cell(row[c]);
    return sums;
}

// Per row and per column, the sums of one pass over the tile; each sum adds
// its values in index order. Eight rows run side by side so that their row
// sums do not wait on each other.
struct RowAndColumnSums {
    std::vector<float> rows, columns;
};

RowAndColumnSums rowAndColumnSums(const ContactTile &tile)
{
    const size_t cols = size_t(tile.shape[1]);
    const size_t rows = size_t(std::max(tile.shape[0], 0));
    RowAndColumnSums sums{std::vector<float>(rows, 0.0f), std::vector<float>(cols, 0.0f)};
    float *columns = sums.columns.data();
    const float *data = tile.floats.data();
    constexpr size_t lanes = 8;
    size_t r = 0;
    for (; r + lanes <= rows; r += lanes) {
        float s[lanes] = {};
        const float *base = data + r * cols;
        for (size_t c = 0; c < cols; ++c) {
            float column = columns[c];
            for (size_t k = 0; k < lanes; ++k) {
                const float v = cell(base[k * cols + c]);
                s[k] += v;
                column += v;
            }
            columns[c] = column;
        }
        std::copy(s, s + lanes, sums.rows.begin() + qsizetype(r));
    }
    for (; r < rows; ++r) {
        float s = 0.0f;
        const float *row = data + r * cols;
        for (size_t c = 0; c < cols; ++c) {
            const float v = cell(row[c]);
            s += v;
            columns[c] += v;
        }
        sums.rows[r] = s;
    }
    return sums;
}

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
    std::vector<float> sums = columnSums(*m_tileAA);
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
    std::vector<float> a = columnSums(aa);
    RowAndColumnSums abSums = rowAndColumnSums(ab);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = (a[i] + abSums.columns[i]) / d;
    std::vector<float> b = std::move(abSums.rows);
    const std::vector<float> bbColumns = columnSums(bb);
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
