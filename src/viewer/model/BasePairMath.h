#pragma once
// Base-pair arithmetic that never overflows: saturating 64-bit sums, and a
// 128-bit type for intermediates. A chromosome missing from the size table has
// no upper bound (the largest 64-bit integer stands in for its size), so sums
// near it must not wrap.

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace bp {

// Wide enough for any sum or difference of two 64-bit coordinates.
using Wide = __int128;

inline constexpr qint64 noUpperBound = std::numeric_limits<qint64>::max();

inline qint64 add(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

inline qint64 sub(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

// (a + b) / 2 truncated toward zero, without the intermediate sum overflowing.
inline qint64 midpoint(qint64 a, qint64 b) { return qint64((Wide(a) + b) / 2); }

// A double truncated toward zero; out-of-range values saturate and NaN gives 0.
inline qint64 truncate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (v < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

} // namespace bp
