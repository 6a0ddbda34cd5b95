#include "genomewide/views/LinkageMatrixImage.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double monotonicSeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

namespace {

// The byte of t, which is clamped here: NaN and anything from 1 up count as 1.
inline unsigned char greyByte(float t, double slope, double offset)
{
    t = t < 1 ? t : 1.0f;
    t = t < 0 ? 0.0f : t;
    return static_cast<unsigned char>((double(t) * slope + offset) * 255.0);
}

// Dark: 30/255 + t × 225/255; light: 1 − t.
constexpr double darkSlope = 0.8823529411764706, darkOffset = 0.11764705882352941;

} // namespace

unsigned char linkageMatrixByte(float v, bool linear, bool dark, float lo, float span)
{
    const float x = linear ? v : (v >= 0 ? std::log1p(v) : 0.0f); // a NaN fails v >= 0 too
    return greyByte((x - lo) / span, dark ? darkSlope : -1.0, dark ? darkOffset : 1.0);
}

QImage linkageMatrixImage(const std::vector<float> &values, qint64 n, bool linear, bool dark, float lo, float hi)
{
    if (n <= 0 || n > 65'535 || qint64(values.size()) != n * n)
        return {};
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
    for (int i = 0; i < int(n); ++i) {
        uchar *row = image.scanLine(i);
        const float *in = src + qint64(i) * n;
        if (linear) {
            for (int j = 0; j < int(n); ++j)
                row[j] = greyByte((in[j] - lo) / span, slope, offset);
        } else {
            for (int j = 0; j < int(n); ++j) {
                const float v = in[j];
                row[j] = greyByte(((v >= 0 ? std::log1p(v) : 0.0f) - lo) / span, slope, offset);
            }
        }
    }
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
    m_clock = clock ? std::move(clock) : Clock(&monotonicSeconds);
}

LinkageMatrixImageState::Request LinkageMatrixImageState::request(const QString &key, bool complete)
{
    if (!complete) {
        if (m_key.isEmpty())
            return Request::none;
        m_current = QImage();
        m_key.clear();
        return Request::clear;
    }
    if (key == m_key)
        return Request::none;
    m_key = key;
    return Request::build;
}

bool LinkageMatrixImageState::apply(QImage image, const QString &key)
{
    if (key != m_key)
        return false;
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
