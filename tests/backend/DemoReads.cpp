// The demo genome data service's ChIP-seq signal and sequencing reads, for any
// chromosome and window:
// - track/bigwig: a signal of peaks whose spacing, width and height follow
//   from the source name, over a low background, with no data in a 50 kb gap
//   at every 10 Mb;
// - reads: a synthetic reference (bases hashed from the position) and 100 bp
//   reads every 5 bp on average, some soft-clipped, some carrying mismatches,
//   insertions or deletions, and a shared variant at about one base in a
//   thousand.
// Everything is deterministic: the same request gives the same reply.

#include "Demo.h"
#include "DemoFaults.h"
#include "DemoReplies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace backend {

namespace {

quint64 mix(quint64 x)
{
    // splitmix64's finaliser
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

quint64 hashText(const QString &text)
{
    quint64 h = 1469598103934665603ULL; // FNV-1a
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

double unit(quint64 h) { return double(h >> 11) / double(1ULL << 53); }

using demo::detail;
using demo::intParam;
using demo::jsonReply;

struct Window {
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
};

std::optional<Window> windowOf(const Request &r)
{
    const QString chrom = r.queryValue("chrom").value_or(QString());
    const auto start = intParam(r, "start");
    const auto end = intParam(r, "end");
    if (chrom.isEmpty() || !start || !end || *start < 0 || *end < *start)
        return std::nullopt;
    return Window{chrom, *start, *end};
}

// --- ChIP-seq signal ---------------------------------------------------------------------

constexpr qint64 gapEvery = 10'000'000;
constexpr qint64 gapLength = 50'000;
constexpr qint64 maxBins = 10'000;

// The signal at one position: the nearest peaks of the source's ladder over a
// background that wanders slowly along the chromosome.
double signalAt(quint64 seed, qint64 pos)
{
    const qint64 spacing = 20'000 + qint64(seed % 40'000);
    const double width = 800.0 + double((seed >> 16) % 3'000);
    const qint64 k = pos / spacing;
    double value = 0.4 + 0.3 * std::sin(double(pos) / 750'000.0);
    for (qint64 j = k - 1; j <= k + 1; ++j) {
        const quint64 h = mix(seed ^ quint64(j));
        if (h % 3 == 0)
            continue; // not every rung has a peak
        const double centre = double(j * spacing) + unit(h) * double(spacing);
        const double height = 2.0 + 40.0 * unit(mix(h));
        const double d = (double(pos) - centre) / width;
        value += height * std::exp(-d * d);
    }
    return value;
}

QJsonValue binValue(quint64 seed, qint64 from, qint64 to)
{
    const qint64 mid = from + (to - from) / 2;
    if (mid % gapEvery < gapLength)
        return QJsonValue::Null;
    return std::round(signalAt(seed, mid) * 1000.0) / 1000.0;
}

Reply bigWig(const Request &r)
{
    const QString src = r.queryValue("src").value_or(QString());
    if (src.isEmpty())
        return detail(400, "src is required");
    const auto window = windowOf(r);
    if (!window)
        return detail(400, "chrom, start and end are required");
    const auto bins = intParam(r, "bins");
    if (!bins || *bins < 1 || *bins > maxBins)
        return detail(400, QStringLiteral("bins must lie between 1 and %1").arg(maxBins));
    const quint64 seed = mix(hashText(src));
    const double step = double(window->end - window->start) / double(*bins);
    QJsonArray values;
    for (qint64 i = 0; i < *bins; ++i) {
        const qint64 from = window->start + qint64(double(i) * step);
        const qint64 to = std::max(from + 1, window->start + qint64(double(i + 1) * step));
        values.append(binValue(seed, from, to));
    }
    return jsonReply({{"values", values}, {"chrom", window->chrom}, {"start", window->start}, {"end", window->end}});
}

// --- Sequencing reads --------------------------------------------------------------------

constexpr qint64 maxReadsWindow = 100'000;
constexpr qint64 readStep = 5;      // one read every 5 bp on average: 20x coverage
constexpr qint64 readLength = 100;
constexpr int maxReadsReturned = 1'500;
const char bases[] = "ACGT";

// The synthetic reference: one hashed base per position.
char referenceBase(quint64 chromSeed, qint64 pos) { return bases[mix(chromSeed ^ quint64(pos)) % 4]; }

// A base that differs from the reference, chosen by h.
char otherBase(char ref, quint64 h)
{
    const int r = int(std::string_view("ACGT").find(ref));
    return bases[(r + 1 + int(h % 3)) % 4];
}

// Positions of the shared variant: about one in a thousand, carried by half
// of the reads over them.
bool isVariantSite(quint64 chromSeed, qint64 pos) { return mix(chromSeed ^ quint64(pos) ^ 0x5eed) % 1000 == 0; }

QJsonObject event(qint64 pos, qint64 length) { return {{"pos", pos}, {"length", length}}; }

QJsonObject readJson(quint64 chromSeed, qint64 k)
{
    const quint64 h = mix(chromSeed ^ quint64(k) * 0x9e3779b97f4a7c15ULL);
    const qint64 start = k * readStep + qint64(h % readStep);
    const qint64 clipLeft = h % 9 == 0 ? 3 + qint64((h >> 8) % 15) : 0;
    const qint64 clipRight = h % 11 == 0 ? 3 + qint64((h >> 12) % 15) : 0;
    qint64 end = start + readLength - clipLeft - clipRight;

    std::map<qint64, char> altByPos;
    // Sequencing errors on about one read in four.
    if ((h >> 20) % 4 == 0) {
        const int n = 1 + int((h >> 24) % 3);
        for (int i = 0; i < n; ++i) {
            const quint64 e = mix(h + quint64(i));
            const qint64 pos = start + qint64(e % quint64(end - start));
            altByPos[pos] = otherBase(referenceBase(chromSeed, pos), e >> 8);
        }
    }
    // The shared variants under the read.
    if ((h >> 30) % 2 == 0)
        for (qint64 pos = start; pos < end; ++pos)
            if (isVariantSite(chromSeed, pos))
                altByPos[pos] = otherBase(referenceBase(chromSeed, pos), mix(quint64(pos)));
    QJsonArray mismatches, insertions, deletions;
    for (const auto &[pos, alt] : altByPos)
        mismatches.append(QJsonObject{{"pos", pos},
                                      {"ref", QString(QLatin1Char(referenceBase(chromSeed, pos)))},
                                      {"alt", QString(QLatin1Char(alt))}});
    if ((h >> 34) % 12 == 0)
        insertions.append(event(start + 20 + qint64((h >> 38) % 50), 1 + qint64((h >> 44) % 4)));
    if ((h >> 48) % 12 == 0) {
        const qint64 length = 1 + qint64((h >> 52) % 6);
        deletions.append(event(start + 20 + qint64((h >> 56) % 50), length));
        end += length; // the deleted bases lie under the read on the reference
    }

    QJsonObject read{{"start", start},
                     {"end", end},
                     {"strand", (h >> 60) % 2 ? "+" : "-"},
                     {"mapq", (h >> 4) % 17 == 0 ? qint64((h >> 40) % 30) : 60},
                     {"soft_clip_left", clipLeft},
                     {"soft_clip_right", clipRight},
                     {"mismatches", mismatches}};
    // Older services leave out the empty event lists.
    if (!insertions.isEmpty() || (h >> 62) % 2)
        read.insert("insertions", insertions);
    if (!deletions.isEmpty() || (h >> 61) % 2)
        read.insert("deletions", deletions);
    return read;
}

Reply reads(const Request &r)
{
    if (r.queryValue("bam").value_or(QString()).isEmpty() || r.queryValue("fasta").value_or(QString()).isEmpty())
        return detail(400, "bam and fasta are required");
    const auto window = windowOf(r);
    if (!window)
        return detail(400, "chrom, start and end are required");
    if (window->end - window->start > maxReadsWindow)
        return detail(400, QStringLiteral("Window too large for reads (at most %1 bp)").arg(maxReadsWindow));

    const quint64 chromSeed = mix(hashText(window->chrom));
    QString reference;
    reference.reserve(window->end - window->start);
    for (qint64 pos = window->start; pos < window->end; ++pos)
        reference += QLatin1Char(referenceBase(chromSeed, pos));

    QJsonArray list;
    qint64 total = 0;
    // Reads start within readStep of k × readStep and reach at most
    // 2 × readLength past their start (with a deletion).
    for (qint64 k = std::max<qint64>(0, (window->start - 2 * readLength) / readStep); k * readStep < window->end;
         ++k) {
        const QJsonObject read = readJson(chromSeed, k);
        if (read["end"].toInteger() <= window->start || read["start"].toInteger() >= window->end)
            continue;
        ++total;
        if (list.size() < maxReadsReturned)
            list.append(read);
    }
    return jsonReply({{"chrom", window->chrom},
                      {"start", window->start},
                      {"end", window->end},
                      {"total_reads", total},
                      {"reference_seq", reference},
                      {"reads", list}});
}

} // namespace

Handler guarded(std::shared_ptr<DemoFaults> faults, Handler answer)
{
    if (!faults)
        return answer;
    return [faults, answer = std::move(answer)](const Request &r) {
        if (auto reply = faults->replyFor(r))
            return *reply;
        Reply reply = answer(r);
        reply.after(faults->delayFor(r));
        return reply;
    };
}

void DemoFaults::fail(const QString &path, std::function<bool(const Request &)> when, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back({path, std::move(when), std::move(reply)});
}

void DemoFaults::delay(const QString &path, std::function<bool(const Request &)> when, std::chrono::milliseconds by)
{
    std::lock_guard lock(m_mutex);
    m_delays.push_back({path, std::move(when), by});
}

void DemoFaults::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_delays.clear();
}

std::chrono::milliseconds DemoFaults::delayFor(const Request &request) const
{
    std::lock_guard lock(m_mutex);
    std::chrono::milliseconds total{0};
    for (const Delay &d : m_delays)
        if (d.path == request.path && (!d.when || d.when(request)))
            total += d.by;
    return total;
}

std::optional<Reply> DemoFaults::replyFor(const Request &request) const
{
    std::lock_guard lock(m_mutex);
    for (const Fault &f : m_faults)
        if (f.path == request.path && (!f.when || f.when(request)))
            return f.reply;
    return std::nullopt;
}

void installBigWigAndReadsRoutes(Server &server, const DemoAuth *auth, std::shared_ptr<DemoFaults> faults)
{
    std::shared_ptr<DemoAuth> gate = auth ? std::make_shared<DemoAuth>(*auth) : nullptr;
    auto serve = [gate, faults](Reply (*answer)(const Request &)) {
        return [gate, faults, answer](const Request &r) {
            if (gate && !gate->userFor(r))
                return detail(401, "Not authenticated");
            if (faults)
                if (auto reply = faults->replyFor(r))
                    return *reply;
            Reply reply = answer(r);
            if (faults)
                reply.after(faults->delayFor(r));
            return reply;
        };
    };
    server.route("GET", "/track/bigwig", serve(&bigWig));
    server.route("GET", "/reads", serve(&reads));
}

} // namespace backend
