#pragma once
// The linkage matrix as a one-byte-per-bin grey picture, its cache key, and
// the state of the picture shown: the key it was asked for, the current and
// the previous picture and the running cross-fade (0.25 s, ended 0.30 s after
// its start by a check of that start). The clock is injectable so that the
// state is tested without a screen.

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// n × n grey pixels, row i column j the value of bins i and j: t = 0 is white
// in light mode and grey 30 in dark mode, t = 1 black and white. Null for
// n < 1 or a value count other than n × n.
QImage linkageMatrixImage(const std::vector<float> &values, qint64 n, bool linear, bool dark, float lo, float hi);
// The grey byte of one value (lo, hi and span already taken out of log space).
unsigned char linkageMatrixByte(float v, bool linear, bool dark, float lo, float span);

// "20-400-1-0-0.00-6.35": n, value count, linear, dark, the range to 2 decimals.
QString linkageMatrixCacheKey(qint64 n, qint64 valueCount, bool linear, bool dark, float lo, float hi);

class LinkageMatrixImageState {
public:
    // Seconds on a monotonic time line.
    using Clock = std::function<double()>;
    static constexpr double fadeSeconds = 0.25;
    static constexpr double finishSeconds = 0.30;

    explicit LinkageMatrixImageState(Clock clock = {});
    void setClock(Clock clock);
    double now() const { return m_clock(); }

    enum class Request {
        none,  // nothing to do: the current or pending picture fits
        clear, // the matrix is incomplete: the picture went away at once
        build, // build the picture for the key handed in
    };
    // What a rebuild does for key, given whether the matrix is complete.
    Request request(const QString &key, bool complete);

    // Installs a finished picture; false (and dropped) when its key is no
    // longer the current one. A picture replacing another starts a fade.
    bool apply(QImage image, const QString &key);
    // Ends the fade that started at started; a later fade keeps running.
    bool finish(std::optional<double> started);
    // 0…1 progress of the running fade (1 when none runs).
    double progress(double at) const;
    double progress() const { return progress(now()); }

    void reset();

    const QString &key() const { return m_key; }
    const QImage &current() const { return m_current; }
    const QImage &previous() const { return m_previous; }
    std::optional<double> fadeStart() const { return m_fadeStart; }
    bool isFading() const { return m_fading; }

private:
    Clock m_clock;
    QString m_key;
    QImage m_current;
    QImage m_previous;
    std::optional<double> m_fadeStart;
    bool m_fading = false;
};
