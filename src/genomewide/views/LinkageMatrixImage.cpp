/*
 * Turns an n × n matrix of values into an 8-bit grey picture and tracks which picture a view
 * should show. linkageMatrixImage() and linkageMatrixByte() end in the same grey formula, which
 * has an SSE2 form and a plain one. A caller passes a cache key to request(), builds the picture
 * when told to and hands it to apply(), which drops it if the key has changed or been cleared
 * meanwhile. Replacing a picture starts a cross-fade, which progress() measures and finish() ends.
 */
#include "genomewide/views/LinkageMatrixImage.h"

#include "core/Parallel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

double monotonicSeconds()
{
    // The timer starts on the first call, so only the difference between two results means
    // anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

namespace {

// Dark: 30/255 + t × 225/255; light: 1 − t.
constexpr double darkSlope = 0.8823529411764706, darkOffset = 0.11764705882352941;

#if defined(__SSE2__)
// The bytes of four values, (v − lo) / span clamped to 0…1 (NaN and anything
// from 1 up count as 1: minps hands back its second operand for a NaN), then
// (t × slope + offset) × 255 in double, truncated. The very operations of the
// scalar form, four at a time and without branches, so every byte is the same.
inline __m128i greyWords(__m128 v, __m128 lo, __m128 span, __m128d slope, __m128d offset)
{
    __m128 t = _mm_div_ps(_mm_sub_ps(v, lo), span);
    t = _mm_max_ps(_mm_min_ps(t, _mm_set1_ps(1.0f)), _mm_setzero_ps());
    const __m128d k255 = _mm_set1_pd(255.0);
    const __m128d a = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(t), slope), offset), k255);
    // cvtps_pd widens just the lower two floats, so movehl first brings the upper two down. For t
    // = 0.5 the light formula gives 127.5 and so byte 127, the dark one about 142.5 and so byte
    // 142.
    const __m128d b = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(t, t)), slope), offset), k255);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
}

// One row of linear values.
void greyRow(const float *in, uchar *out, int n, float lo, float span, double slope, double offset)
{
    const __m128 vlo = _mm_set1_ps(lo), vspan = _mm_set1_ps(span);
    const __m128d vslope = _mm_set1_pd(slope), voffset = _mm_set1_pd(offset);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        // The values already lie within 0…255, so the saturating packs merely narrow them to
        // bytes. A row of 20 takes two rounds here and leaves four values for the tail.
        const __m128i words = _mm_packs_epi32(greyWords(_mm_loadu_ps(in + j), vlo, vspan, vslope, voffset),
                                              greyWords(_mm_loadu_ps(in + j + 4), vlo, vspan, vslope, voffset));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(words, words));
    }
    if (j == n)
        return;
    // The remainder goes through padded blocks, because a full load or store would run past the
    // end of the row.
    float tail[8] = {};
    std::memcpy(tail, in + j, sizeof(float) * size_t(n - j));
    const __m128i words = _mm_packs_epi32(greyWords(_mm_loadu_ps(tail), vlo, vspan, vslope, voffset),
                                          greyWords(_mm_loadu_ps(tail + 4), vlo, vspan, vslope, voffset));
    alignas(16) uchar bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(bytes), _mm_packus_epi16(words, words));
    std::memcpy(out + j, bytes, size_t(n - j));
}

// Uses the tail path of greyRow() with n = 1, so a single value and a whole row get the same
// rounding.
inline uchar greyByte(float v, float lo, float span, double slope, double offset)
{
    uchar byte;
    greyRow(&v, &byte, 1, lo, span, slope, offset);
    return byte;
}
#else
// The byte of (v − lo) / span, which is clamped here: NaN and anything from 1
// up count as 1.
inline uchar greyByte(float v, float lo, float span, double slope, double offset)
{
    float t = (v - lo) / span;
    t = t < 1 ? t : 1.0f;
    t = t < 0 ? 0.0f : t;
    return static_cast<uchar>((double(t) * slope + offset) * 255.0);
}

void greyRow(const float *in, uchar *out, int n, float lo, float span, double slope, double offset)
{
    for (int j = 0; j < n; ++j)
        out[j] = greyByte(in[j], lo, span, slope, offset);
}
#endif

} // namespace

unsigned char linkageMatrixByte(float v, bool linear, bool dark, float lo, float span)
{
    // Only the value is converted here; lo and span must already be in the space that linear
    // selects.
    const float x = linear ? v : (v >= 0 ? std::log1p(v) : 0.0f); // a NaN fails v >= 0 too
    return greyByte(x, lo, span, dark ? darkSlope : -1.0, dark ? darkOffset : 1.0);
}

QImage linkageMatrixImage(const std::vector<float> &values, qint64 n, bool linear, bool dark, float lo, float hi)
{
    // The limit on n is tested before n * n is formed, which keeps the product well inside 64
    // bits.
    if (n <= 0 || n > 65'535 || qint64(values.size()) != n * n)
        return {};
    // The bounds arrive as log1p values, while linear mode compares raw ones: hi = 4.615 becomes
    // about 100, so with lo = 0 a value of 25 has t of about 0.25 and light byte 191.
    if (linear) {
        lo = float(std::expm1(double(lo)));
        hi = float(std::expm1(double(hi)));
    }
    // NaN bounds keep the floor (std::max would pass a NaN through).
    const float diff = hi - lo;
    const float span = diff > 0.000001f ? diff : 0.000001f;
    const int side = static_cast<int>(n);
    QImage image(side, side, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    const float *src = values.data();
    const double slope = dark ? darkSlope : -1.0, offset = dark ? darkOffset : 1.0;
    // Rows are padded to 4 bytes: write each through its own scan line.
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    // A threshold drag waits for each picture: bands of rows on a few threads.
    core::forBlocks(
        side, 128,
        [&](qsizetype from, qsizetype to) {
            // Each band has its own buffer and writes only its own scan lines, so the threads
            // share nothing that changes.
            std::vector<float> logs(linear ? 0 : size_t(n));
            for (qsizetype i = from; i < to; ++i) {
                const float *in = src + i * n;
                if (!linear) {
                    for (int j = 0; j < side; ++j) {
                        const float v = in[j];
                        logs[size_t(j)] = v >= 0 ? std::log1p(v) : 0.0f;
                    }
                    in = logs.data();
                }
                greyRow(in, bits + i * bytesPerLine, side, lo, span, slope, offset);
            }
        },
        4);
    return image;
}

QString linkageMatrixCacheKey(qint64 n, qint64 valueCount, bool linear, bool dark, float lo, float hi)
{
    return QStringLiteral("%1-%2-%3-%4-%5-%6")
        .arg(n)
        .arg(valueCount)
        .arg(linear ? 1 : 0)
        .arg(dark ? 1 : 0)
        .arg(QString::asprintf("%.2f", double(lo)), QString::asprintf("%.2f", double(hi)));
}

LinkageMatrixImageState::LinkageMatrixImageState(Clock clock)
{
    setClock(std::move(clock));
}

void LinkageMatrixImageState::setClock(Clock clock)
{
    // An empty function falls back to the real clock, so now() has something to call.
    m_clock = clock ? std::move(clock) : Clock(&monotonicSeconds);
}

LinkageMatrixImageState::Request LinkageMatrixImageState::request(const QString &key, bool complete)
{
    if (!complete) {
        if (m_key.isEmpty())
            return Request::none;
        // Clearing the key along with the picture makes apply() refuse a build for it that is
        // still under way.
        m_current = QImage();
        m_key.clear();
        return Request::clear;
    }
    if (key == m_key)
        return Request::none;
    // The key is stored before its picture exists, so asking again during the build answers none.
    // The old picture stays current until apply().
    m_key = key;
    return Request::build;
}

bool LinkageMatrixImageState::apply(QImage image, const QString &key)
{
    if (key != m_key)
        return false;
    // A first picture appears without a fade. If a fade is still running, its start is overwritten
    // and the new fade begins from the picture that was current.
    if (!m_current.isNull()) {
        m_previous = m_current;
        m_fadeStart = now();
        m_fading = true;
    }
    m_current = std::move(image);
    return true;
}

bool LinkageMatrixImageState::finish(std::optional<double> started)
{
    // The start time identifies the fade: if one began at 1.00 and another at 1.20, the check for
    // the first finds 1.20 and leaves the second running.
    if (m_fadeStart != started)
        return false;
    m_fading = false;
    m_fadeStart.reset();
    m_previous = QImage();
    return true;
}

double LinkageMatrixImageState::progress(double at) const
{
    if (!m_fadeStart)
        return 1;
    // The factor 4 is 1 / fadeSeconds, so 0.1 s after the start gives 0.4.
    return std::clamp(4 * (at - *m_fadeStart), 0.0, 1.0);
}

void LinkageMatrixImageState::reset()
{
    m_key.clear();
    m_current = QImage();
    m_previous = QImage();
    m_fadeStart.reset();
    m_fading = false;
}
