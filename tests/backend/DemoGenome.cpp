// The demo genome data service: a synthetic Hi-C contact map on GRCh38 computed
// on the fly for any window, resolution, normalization and O/E flag, a handful
// of genes with transcripts, and BED and VCF features derived from the source
// name. Everything is deterministic: the same request gives the same bytes.
//
// The map: contacts fall off with distance (exponent -1.08), are enriched
// inside topological domains and along an A/B checkerboard, and carry a
// per-bin coverage bias in "raw" (absent in "weight"). Contacts between
// chromosomes are as rare as in a good library (under a fifth of all
// contacts at 1 Mb, fewer per bin pair than the far ends of a chromosome make
// with each other), so each chromosome stands out dark on the genome-wide map. A
// balanced t(9;22) joins chr22 (BCR) to chr9 (ABL1), and the demo sample's
// other fusions join their partners, so each pair shows contacts fanning out
// from the breakpoints.
//
// Like a real balanced map, "weight" masks bins of low coverage: each
// chromosome's centromere and about 1 % of the other bins are NaN in their
// whole row and column, the same bins whatever the window. Raw counts and O/E
// values are never NaN. O/E values come as log2(observed / expected), as the
// viewer draws them: 0 where a contact is as expected. Between chromosomes the
// expected value is the genome's mean inter-chromosomal contact, so a trans
// block reads about 0 away from a junction and far above it near one.

#include "Demo.h"
#include "DemoContactModel.h"
#include "DemoFaults.h"
#include "DemoGenes.h"
#include "DemoReplies.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <variant>

namespace backend {

namespace {

struct Chromosome {
    const char *name;
    qint64 size;
};

// GRCh38 primary assembly.
constexpr Chromosome grch38[] = {
    {"chr1", 248956422},  {"chr2", 242193529},  {"chr3", 198295559},  {"chr4", 190214555},
    {"chr5", 181538259},  {"chr6", 170805979},  {"chr7", 159345973},  {"chr8", 145138636},
    {"chr9", 138394717},  {"chr10", 133797422}, {"chr11", 135086622}, {"chr12", 133275309},
    {"chr13", 114364328}, {"chr14", 107043718}, {"chr15", 101991189}, {"chr16", 90338345},
    {"chr17", 83257441},  {"chr18", 80373285},  {"chr19", 58617616},  {"chr20", 64444167},
    {"chr21", 46709983},  {"chr22", 50818468},  {"chrX", 156040895},  {"chrY", 57227415}};

// Centromeres (the acen bands of GRCh38), in the order of grch38.
constexpr std::pair<qint64, qint64> centromeres[] = {
    {121700000, 125100000}, {91800000, 96000000}, {87800000, 94000000}, {48200000, 51800000},
    {46100000, 51400000},   {58500000, 62600000}, {58100000, 62100000}, {43200000, 47200000},
    {42200000, 45500000},   {38000000, 41600000}, {51000000, 55800000}, {33200000, 37800000},
    {16500000, 18900000},   {16100000, 18200000}, {17500000, 20500000}, {35300000, 38400000},
    {22700000, 27400000},   {15400000, 21500000}, {24200000, 28100000}, {25700000, 30400000},
    {10900000, 13000000},   {13700000, 17400000}, {58100000, 63800000}, {10300000, 10600000}};
static_assert(std::size(centromeres) == 24);

constexpr qint64 resolutions[] = {1000,    2000,    5000,     10000,    25000,   50000,   100000,
                                  250000,  500000,  1000000,  2500000,  5000000, 10000000, 25000000,
                                  50000000};

// Largest tile served: 4096 × 4096 values (64 MiB).
constexpr qint64 maxTileValues = qint64(4096) * 4096;

constexpr double cisScale = 0.1;     // contacts per bp² at distance 1 bp
constexpr double decayExponent = 1.08;
constexpr double transScale = 3e-11; // contacts per bp² between chromosomes

// A rearranged chromosome joining one side of a breakpoint on chromosome a to
// one side of a breakpoint on b: bins on the joined sides meet as if they lay
// the distance through the junction apart on one chromosome, times `weight`
// (the share of cells and copies that carry it).
struct Junction {
    const char *a;
    qint64 breakA;
    bool leftA; // the part of a before the breakpoint, else the part after it
    const char *b;
    qint64 breakB;
    bool leftB;
    double weight;
};

// The t(9;22) at BCR and ABL1, both derivatives in every cell, and the
// further fusions of the demo sample K562-HiC, one derivative each in half
// the cells ("+" keeps the part before a breakpoint, "-" the part after).
constexpr Junction junctions[] = {
    {"chr22", 23290000, true, "chr9", 130714000, false, 1.0},  // der(22), BCR-ABL1
    {"chr9", 130714000, true, "chr22", 23290000, false, 1.0},  // der(9), ABL1-BCR
    {"chr11", 118436000, true, "chr19", 6210000, false, 0.5},  // KMT2A-MLLT1
    {"chr5", 171387000, true, "chr2", 29220000, false, 0.5},   // NPM1-ALK
    {"chr12", 11900000, true, "chr15", 87900000, false, 0.5},  // ETV6-NTRK3
    {"chr18", 26030000, true, "chrX", 48255000, false, 0.5},   // SS18-SSX1
    {"chr14", 105586000, true, "chr8", 127735000, false, 0.5}, // der(14), IGH-MYC
    {"chr4", 87000000, true, "chr11", 118440000, false, 0.5},  // AFF1-KMT2A
};

std::optional<int> chromIndex(const QString &name)
{
    for (int i = 0; i < int(std::size(grch38)); ++i)
        if (name == QLatin1String(grch38[i].name))
            return i;
    return std::nullopt;
}

quint64 mix(quint64 x)
{
    // splitmix64's finaliser
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double unit(quint64 h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }

quint64 hashText(const QString &text)
{
    quint64 h = 1469598103934665603ull;
    for (QChar c : text)
        h = (h ^ c.unicode()) * 1099511628211ull;
    return mix(h);
}

// Domain boundaries of each chromosome: lengths drawn between 300 kb and 2 Mb.
const std::vector<std::vector<qint64>> &domainBounds()
{
    static const std::vector<std::vector<qint64>> bounds = [] {
        std::vector<std::vector<qint64>> all;
        for (int c = 0; c < int(std::size(grch38)); ++c) {
            std::vector<qint64> b{0};
            quint64 h = mix(quint64(c) + 17);
            while (b.back() < grch38[c].size) {
                h = mix(h);
                b.push_back(b.back() + 300000 + qint64(unit(h) * 1700000));
            }
            all.push_back(std::move(b));
        }
        return all;
    }();
    return bounds;
}

int domainOf(int chrom, qint64 pos)
{
    const auto &b = domainBounds()[size_t(chrom)];
    return int(std::upper_bound(b.begin(), b.end(), pos) - b.begin());
}

// The A/B compartment track, -1 to 1, with a period of a few Mb.
double compartment(int chrom, qint64 pos)
{
    const double period = 4.5e6 + 0.7e6 * (chrom % 5);
    return std::tanh(3.0 * std::sin(2 * M_PI * double(pos) / period + chrom));
}

// Coverage bias of a bin, 0.6 to 1.4 (mean 1).
double bias(int chrom, qint64 bin, qint64 resolution)
{
    return 0.6 + 0.8 * unit(mix(quint64(chrom) << 56 ^ quint64(bin) << 8 ^ quint64(resolution)));
}

// Whether the balanced map masks a bin: its centre lies in the centromere, or
// it is one of the scattered ~1 % of low coverage.
bool masked(int chrom, qint64 bin, qint64 resolution)
{
    const qint64 centre = bin * resolution + resolution / 2;
    const auto [start, end] = centromeres[chrom];
    if (centre >= start && centre < end)
        return true;
    return unit(mix(0x6d61736bull ^ quint64(chrom) << 56 ^ quint64(bin) << 8 ^ quint64(resolution))) < 0.01;
}

double decay(double distance, qint64 resolution)
{
    const double r = double(resolution);
    return cisScale * r * r * std::pow(distance + r, -decayExponent);
}

// One junction as seen from a pair of chromosomes: `first` is the pair's
// first chromosome's side of it.
struct PairJunction {
    qint64 breakFirst;
    bool leftFirst;
    qint64 breakSecond;
    bool leftSecond;
    double weight;
};

// The junctions between chromosomes first and second, in that order.
std::vector<PairJunction> junctionsBetween(int first, int second)
{
    std::vector<PairJunction> out;
    for (const Junction &j : junctions) {
        const int a = *chromIndex(QLatin1String(j.a)), b = *chromIndex(QLatin1String(j.b));
        if (a == first && b == second)
            out.push_back({j.breakA, j.leftA, j.breakB, j.leftB, j.weight});
        else if (b == first && a == second)
            out.push_back({j.breakB, j.leftB, j.breakA, j.leftA, j.weight});
    }
    return out;
}

// The junctions' contacts between a position on the first chromosome and one
// on the second.
double translocation(const std::vector<PairJunction> &between, qint64 posFirst, qint64 posSecond,
                     qint64 resolution)
{
    double sum = 0;
    for (const PairJunction &j : between) {
        const bool onFirst = j.leftFirst ? posFirst < j.breakFirst : posFirst >= j.breakFirst;
        const bool onSecond = j.leftSecond ? posSecond < j.breakSecond : posSecond >= j.breakSecond;
        if (onFirst && onSecond)
            sum += j.weight * decay(double(std::abs(posFirst - j.breakFirst) + std::abs(posSecond - j.breakSecond)),
                                    resolution);
    }
    return sum;
}

// The junctions' contacts summed over every bin pair of chromosomes first and
// second (noise and bias average out to 1).
double junctionContacts(int first, int second, qint64 r)
{
    auto ceilDiv = [](qint64 x, qint64 d) { return x >= 0 ? (x + d - 1) / d : -(-x / d); };
    auto binsOf = [r](int chrom) { return (grch38[chrom].size + r - 1) / r; };
    // One joined side of a breakpoint: its bin count and the distance of its
    // nearest bin centre; the others follow r apart.
    auto side = [&](int chrom, qint64 breakAt, bool left) {
        const qint64 bins = binsOf(chrom);
        const qint64 before = std::clamp<qint64>(ceilDiv(breakAt - r / 2, r), 0, bins); // centres < breakAt
        if (left)
            return std::pair(before, breakAt - ((before - 1) * r + r / 2));
        return std::pair(bins - before, before * r + r / 2 - breakAt);
    };
    // Pairs whose distances sum to d0 + n·r: min(n + 1, both counts, ...).
    double sum = 0;
    for (const PairJunction &j : junctionsBetween(first, second)) {
        const auto [countA, nearA] = side(first, j.breakFirst, j.leftFirst);
        const auto [countB, nearB] = side(second, j.breakSecond, j.leftSecond);
        if (countA == 0 || countB == 0)
            continue;
        for (qint64 n = 0; n <= countA + countB - 2; ++n) {
            const qint64 pairs = std::min({n + 1, countA, countB, countA + countB - 1 - n});
            sum += j.weight * double(pairs) * decay(double(nearA + nearB + n * r), r);
        }
    }
    return sum;
}

// What an O/E normalisation expects between two chromosomes: the mean contact
// over every inter-chromosomal bin pair of the genome, junction contacts
// included. Taken per pair instead, a pair's own junction would lift its
// expected value and sink the rest of its block below 0.
double transExpected(qint64 r)
{
    static std::mutex mutex;
    static std::map<qint64, double> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(r); it != cache.end())
            return it->second;
    }
    auto binsOf = [r](int chrom) { return double((grch38[chrom].size + r - 1) / r); };
    double pairs = 0, junctionSum = 0;
    const int count = int(std::size(grch38));
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b) {
            pairs += binsOf(a) * binsOf(b);
            junctionSum += junctionContacts(a, b, r);
        }
    const double value = transScale * double(r) * double(r) + junctionSum / pairs;
    std::lock_guard lock(mutex);
    cache.emplace(r, value);
    return value;
}

struct Window {
    int chrom = 0;
    qint64 firstBin = 0;
    qint64 bins = 0;
    bool clipped = false;
};

std::optional<Window> makeWindow(int chrom, qint64 start, qint64 end, qint64 resolution)
{
    const qint64 size = grch38[chrom].size;
    const qint64 s = std::clamp<qint64>(start, 0, size);
    const qint64 e = std::clamp<qint64>(end, 0, size);
    if (e <= s)
        return std::nullopt;
    Window w;
    w.chrom = chrom;
    w.firstBin = s / resolution;
    w.bins = (e + resolution - 1) / resolution - w.firstBin;
    w.clipped = s != start || e != end;
    return w;
}

// The tile of window `cols` (first in the request) against window `rows`:
// rows × cols values, row-major.
std::vector<float> contactTile(const Window &cols, const Window &rows, qint64 r, bool balanced,
                               bool oe)
{
    const bool cis = cols.chrom == rows.chrom;
    auto centre = [r](qint64 bin) { return bin * r + r / 2; };

    // Per-bin terms of each axis.
    const bool masking = balanced && !oe;
    auto axis = [&](const Window &w, std::vector<int> &domain, std::vector<double> &comp,
                    std::vector<double> &b, std::vector<bool> &mask) {
        for (qint64 i = 0; i < w.bins; ++i) {
            const qint64 bin = w.firstBin + i;
            domain.push_back(domainOf(w.chrom, centre(bin)));
            comp.push_back(compartment(w.chrom, centre(bin)));
            b.push_back(balanced ? 1.0 : bias(w.chrom, bin, r));
            mask.push_back(masking && masked(w.chrom, bin, r));
        }
    };
    std::vector<int> domC, domR;
    std::vector<double> compC, compR, biasC, biasR;
    std::vector<bool> maskC, maskR;
    axis(cols, domC, compC, biasC, maskC);
    axis(rows, domR, compR, biasR, maskR);

    // Expected contacts by bin offset (cis), or the flat trans level.
    const qint64 minOffset = rows.firstBin - (cols.firstBin + cols.bins - 1);
    const qint64 maxOffset = rows.firstBin + rows.bins - 1 - cols.firstBin;
    std::vector<double> expectedByOffset;
    if (cis)
        for (qint64 k = minOffset; k <= maxOffset; ++k)
            expectedByOffset.push_back(decay(double(std::abs(k) * r), r));
    const double transLevel = transScale * double(r) * double(r);
    const double transExpectedValue = cis ? 0.0 : transExpected(r);
    const std::vector<PairJunction> between = cis ? std::vector<PairJunction>{}
                                                  : junctionsBetween(cols.chrom, rows.chrom);
    // Balanced values are scaled to sum to roughly one per row.
    const double scale = balanced ? 1.0 / (cisScale * double(r) * 40.0) : 1.0;

    std::vector<float> out(size_t(rows.bins * cols.bins));
    const quint64 pairSeed = mix(quint64(std::min(cols.chrom, rows.chrom)) * 131 +
                                 quint64(std::max(cols.chrom, rows.chrom)) + quint64(r) * 7919);
    for (qint64 i = 0; i < rows.bins; ++i) {
        const qint64 binR = rows.firstBin + i;
        float *row = out.data() + i * cols.bins;
        for (qint64 j = 0; j < cols.bins; ++j) {
            const qint64 binC = cols.firstBin + j;
            double expected;
            double observed;
            if (cis) {
                expected = expectedByOffset[size_t(binR - binC - minOffset)];
                const double domain = domR[size_t(i)] == domC[size_t(j)] ? 2.5 : 1.0;
                observed = expected * domain * std::exp(0.35 * compR[size_t(i)] * compC[size_t(j)]);
            } else {
                expected = transExpectedValue;
                observed = transLevel + translocation(between, centre(binC), centre(binR), r);
            }
            // Symmetric noise, so a window against itself gives a symmetric tile.
            const quint64 a = quint64(cols.chrom < rows.chrom || (cis && binC < binR) ? binC : binR);
            const quint64 b = quint64(a == quint64(binC) ? binR : binC);
            const double noise = 0.75 + 0.5 * unit(mix(pairSeed ^ (a << 32) ^ b));
            observed *= noise * biasR[size_t(i)] * biasC[size_t(j)];
            if (!balanced && !oe)
                observed = std::floor(observed + 0.5); // raw counts are whole
            row[j] = maskR[size_t(i)] || maskC[size_t(j)]
                         ? std::numeric_limits<float>::quiet_NaN()
                         : float(oe ? std::log2(observed / expected) : observed * scale);
        }
    }
    return out;
}

struct TileQuery {
    QString src;
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
    qint64 resolution = 0;
    QString normalization;
    std::optional<QString> chrom2;
    std::optional<qint64> start2;
    std::optional<qint64> end2;
    bool oe = false;
};

struct TileError {
    int status;
    QString detail;
};

struct TileResult {
    std::vector<float> floats;
    qint64 rows = 0;
    qint64 cols = 0;
    std::optional<QString> warning;
    qint64 ms = 0;
};

std::variant<TileResult, TileError> computeTile(const TileQuery &q)
{
    QElapsedTimer clock;
    clock.start();
    if (q.src.isEmpty())
        return TileError{400, "src is required"};
    if (std::find(std::begin(resolutions), std::end(resolutions), q.resolution) ==
        std::end(resolutions))
        return TileError{400, QStringLiteral("Resolution %1 is not available").arg(q.resolution)};
    if (q.normalization != u"raw" && q.normalization != u"weight")
        return TileError{400, QStringLiteral("Unknown normalization: %1").arg(q.normalization)};
    const auto c1 = chromIndex(q.chrom);
    const QString name2 = q.chrom2.value_or(q.chrom);
    const auto c2 = chromIndex(name2);
    if (!c1 || !c2)
        return TileError{404, QStringLiteral("Unknown chromosome: %1").arg(c1 ? name2 : q.chrom)};
    const auto w1 = makeWindow(*c1, q.start, q.end, q.resolution);
    const auto w2 = makeWindow(*c2, q.start2.value_or(q.start), q.end2.value_or(q.end), q.resolution);
    if (!w1 || !w2)
        return TileError{400, "Empty window"};
    if (w1->bins * w2->bins > maxTileValues)
        return TileError{413, "Tile too large; choose a coarser resolution"};

    TileResult t;
    t.rows = w2->bins;
    t.cols = w1->bins;
    t.floats = contactTile(*w1, *w2, q.resolution, q.normalization == u"weight", q.oe);
    if (w1->clipped || w2->clipped)
        t.warning = QStringLiteral("Window clipped to chromosome bounds");
    t.ms = clock.elapsed();
    return t;
}

using demo::detail;
using demo::intParam;
using demo::jsonReply;

// --- genes ------------------------------------------------------------------------------

using DemoGene = demo::Gene;

// More transcripts around TP53 for the gene track: four more coding isoforms
// of TP53 (with the main one, more than the track's three rows hold), a gene
// the description service does not know (it answers 404) and a non-coding
// transcript. Only the gene track lists them.
struct DemoTranscript {
    DemoGene gene;
    bool coding;
};

const DemoTranscript extraTranscripts[] = {
    {{"TP53", "chr17", 7668402, 7687538, "-", "ENST00000413465", 7, true, nullptr, 0}, true},
    {{"TP53", "chr17", 7661779, 7676594, "-", "ENST00000359597", 9, true, nullptr, 0}, true},
    {{"TP53", "chr17", 7665000, 7687538, "-", "ENST00000420246", 10, true, nullptr, 0}, true},
    {{"TP53", "chr17", 7670000, 7687490, "-", "ENST00000455263", 8, true, nullptr, 0}, true},
    {{"WRAP53", "chr17", 7686071, 7703502, "+", "ENST00000316024", 10, false, nullptr, 0}, true},
    {{"SNHG29", "chr17", 7732000, 7748000, "-", "ENST00000578981", 3, false, nullptr, 0}, false},
};

QJsonObject geneMatchJson(const DemoGene &g)
{
    return {{"name", g.name}, {"chrom", g.chrom}, {"start", g.start}, {"end", g.end},
            {"strand", g.strand}};
}

// One transcript with evenly spread exons; coding from the middle of the first
// exon to the middle of the last (a non-coding one has an empty coding part).
QJsonObject transcriptJson(const DemoGene &g, bool isCoding = true)
{
    QJsonArray exons;
    QJsonArray phases;
    const qint64 span = g.end - g.start;
    const qint64 exonLength = std::min<qint64>(400, span / (2 * g.exons));
    qint64 coding = 0;
    for (int i = 0; i < g.exons; ++i) {
        const qint64 s = i == g.exons - 1 ? g.end - exonLength
                                          : g.start + span * i / g.exons;
        exons.append(QJsonArray{s, s + exonLength});
        // The first exon starts its coding part half way, in phase 0.
        phases.append(i == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(coding % 3));
        coding += i == 0 ? exonLength / 2 : exonLength;
    }
    return {{"chrom", g.chrom},
            {"start", g.start},
            {"end", g.end},
            {"strand", g.strand},
            {"exons", exons},
            {"exon_phases", phases},
            {"gene_name", g.name},
            {"transcript_id", g.transcript},
            {"cds_start", g.start + exonLength / 2},
            {"cds_end", isCoding ? g.end - exonLength / 2 : g.start + exonLength / 2},
            {"cancer_relevant", g.cancer}};
}

// --- BED and VCF features of a source -------------------------------------------------------

constexpr int maxFeatures = 2000;

// Features sit every `step` bp of the chromosome (with a jitter), so any window
// shows the same features the whole chromosome has there. The walk starts one
// step early for features that reach into the window; `make` returns an empty
// object for one that does not.
template <class Make>
QJsonArray features(const QString &src, int chrom, qint64 start, qint64 end, qint64 step,
                    bool *truncated, Make make)
{
    QJsonArray out;
    *truncated = false;
    const quint64 seed = hashText(src) ^ quint64(chrom) << 40;
    const qint64 from = std::max<qint64>(0, start / step - 1);
    const qint64 size = grch38[chrom].size;
    for (qint64 k = from; k * step < std::min(end, size); ++k) {
        const quint64 h = mix(seed ^ quint64(k));
        const qint64 pos = k * step + qint64(unit(h) * double(step / 2));
        if (pos >= end || pos >= size)
            break;
        QJsonObject f = make(pos, h, k);
        if (f.isEmpty())
            continue;
        if (out.size() == maxFeatures) {
            *truncated = true;
            break;
        }
        out.append(f);
    }
    return out;
}

struct Window1D {
    int chrom;
    qint64 start;
    qint64 end;
};

std::variant<Window1D, Reply> windowOf(const Request &r, bool needsSource)
{
    if (needsSource && r.queryValue("src").value_or(QString()).isEmpty())
        return detail(400, "src is required");
    const QString chrom = r.queryValue("chrom").value_or(QString());
    const auto start = intParam(r, "start");
    const auto end = intParam(r, "end");
    if (chrom.isEmpty() || !start || !end)
        return detail(400, "chrom, start and end are required");
    const auto c = chromIndex(chrom);
    if (!c)
        return detail(404, QStringLiteral("Unknown chromosome: %1").arg(chrom));
    return Window1D{*c, *start, *end};
}

const char bases[] = "ACGT";

} // namespace

namespace contactmodel {

const std::vector<ChromosomeInfo> &chromosomes()
{
    static const std::vector<ChromosomeInfo> all = [] {
        std::vector<ChromosomeInfo> out;
        for (const Chromosome &c : grch38)
            out.push_back({QLatin1String(c.name), c.size});
        return out;
    }();
    return all;
}

std::vector<float> wholeBlock(int cols, int rows, qint64 resolution, bool balanced)
{
    const auto c = makeWindow(cols, 0, grch38[cols].size, resolution);
    const auto r = makeWindow(rows, 0, grch38[rows].size, resolution);
    return contactTile(*c, *r, resolution, balanced, false);
}

float transLevel(qint64 resolution, bool balanced)
{
    const double level = transScale * double(resolution) * double(resolution);
    return float(balanced ? level / (cisScale * double(resolution) * 40.0) : std::floor(level + 0.5));
}

} // namespace contactmodel

void installGenomeRoutes(Server &server, const DemoAuth *auth, std::shared_ptr<DemoFaults> faults)
{
    // Every route through the faults, when there are any.
    auto route = [&server, faults](const QByteArray &method, const QString &path, Handler answer) {
        if (!faults)
            return server.route(method, path, std::move(answer));
        server.route(method, path, [faults, answer = std::move(answer)](const Request &r) {
            if (auto reply = faults->replyFor(r))
                return *reply;
            Reply reply = answer(r);
            reply.after(faults->delayFor(r));
            return reply;
        });
    };
    std::shared_ptr<DemoAuth> gate = auth ? std::make_shared<DemoAuth>(*auth) : nullptr;
    auto signedIn = [gate](const Request &r) { return !gate || gate->userFor(r).has_value(); };
    auto denied = [] { return detail(401, "Not authenticated"); };

    auto seen = std::make_shared<std::pair<std::mutex, std::set<QString>>>();
    route("GET", "/info", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const QString src = r.queryValue("src").value_or(QString());
        if (src.isEmpty())
            return detail(400, "src is required");
        QString cache;
        {
            std::lock_guard lock(seen->first);
            const bool refresh = r.queryValue("refresh") == QStringLiteral("1");
            cache = refresh ? QStringLiteral("refreshed")
                            : seen->second.count(src) ? QStringLiteral("hit") : QStringLiteral("miss");
            seen->second.insert(src);
        }
        // Two demo sources show the viewer's load phases and its empty-file error.
        const bool slow = src == QStringLiteral("s3://demo/slow.mcool");
        const bool empty = src == QStringLiteral("s3://demo/empty.mcool");
        QJsonArray res;
        if (!empty)
            for (qint64 v : resolutions)
                res.append(v);
        QJsonArray chroms;
        QJsonObject sizes;
        for (const Chromosome &c : grch38) {
            chroms.append(c.name);
            sizes.insert(c.name, c.size);
        }
        Reply reply = jsonReply({{"resolutions", res},
                                 {"chromosomes", chroms},
                                 {"assembly", "hg38"},
                                 {"chromsizes", sizes},
                                 {"normalizations", QJsonArray{"raw", "weight"}},
                                 {"avg_linkage_mean_at_ref", 0.42},
                                 {"avg_linkage_ref_res", 50000},
                                 {"cache", cache}});
        if (slow)
            reply.after(std::chrono::seconds(3));
        return reply;
    });

    route("GET", "/tile/bytes", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        TileQuery q;
        q.src = r.queryValue("src").value_or(QString());
        q.chrom = r.queryValue("chrom").value_or(QString());
        q.normalization = r.queryValue("normalization").value_or(QString());
        const auto start = intParam(r, "start");
        const auto end = intParam(r, "end");
        const auto resolution = intParam(r, "resolution");
        if (!start || !end || !resolution)
            return detail(400, "start, end and resolution must be integers");
        q.start = *start;
        q.end = *end;
        q.resolution = *resolution;
        q.chrom2 = r.queryValue("chrom2");
        q.start2 = intParam(r, "start2");
        q.end2 = intParam(r, "end2");
        q.oe = r.queryValue("oe") == QStringLiteral("true");
        const auto result = computeTile(q);
        if (const auto *e = std::get_if<TileError>(&result))
            return detail(e->status, e->detail);
        const TileResult &t = std::get<TileResult>(result);
        Reply reply = Reply::empty(200);
        reply.body = QByteArray(reinterpret_cast<const char *>(t.floats.data()),
                                qsizetype(t.floats.size() * sizeof(float)));
        reply.withHeader("Content-Type", "application/octet-stream")
            .withHeader("X-Shape-Rows", QByteArray::number(t.rows))
            .withHeader("X-Shape-Cols", QByteArray::number(t.cols))
            .withHeader("X-Mode", q.oe ? "oe" : "observed")
            .withHeader("X-Normalization", q.normalization.toUtf8())
            .withHeader("X-Server-Ms", QByteArray::number(t.ms))
            .withHeader("X-Pixel-Ms", QByteArray::number(t.ms))
            .withHeader("X-Cache-Hit", "0");
        if (t.warning)
            reply.withHeader("X-Warning", t.warning->toUtf8());
        return reply;
    });

    route("POST", "/tiles", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.object().value("tiles").isArray())
            return detail(400, "Body must be an object with a list of tiles");
        // Written by hand around the base64 text: through QJsonValue the
        // megabytes of tile data took several times longer than the tiles.
        QByteArray body = "{\"results\":[";
        const QJsonArray tiles = doc.object().value("tiles").toArray();
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const QJsonObject o = tiles[i].toObject();
            TileQuery q;
            q.src = o.value("src").toString();
            q.chrom = o.value("chrom").toString();
            q.start = o.value("start").toInteger();
            q.end = o.value("end").toInteger();
            q.resolution = o.value("resolution").toInteger();
            q.normalization = o.value("normalization").toString();
            if (o.contains("chrom2"))
                q.chrom2 = o.value("chrom2").toString();
            if (o.contains("start2"))
                q.start2 = o.value("start2").toInteger();
            if (o.contains("end2"))
                q.end2 = o.value("end2").toInteger();
            q.oe = o.value("oe").toBool();
            if (i > 0)
                body += ',';
            const auto result = computeTile(q);
            if (const auto *e = std::get_if<TileError>(&result)) {
                body += QJsonDocument(QJsonObject{{"index", i}, {"error", e->detail}, {"status_code", e->status}})
                            .toJson(QJsonDocument::Compact);
                continue;
            }
            const TileResult &t = std::get<TileResult>(result);
            QJsonObject entry{{"index", i},
                              {"shape", QJsonArray{t.rows, t.cols}},
                              {"mode", q.oe ? "oe" : "observed"},
                              {"normalization", q.normalization},
                              {"server_ms", t.ms},
                              {"phase_ms", QJsonObject{{"pixel", t.ms}, {"cache_hit", 0}}}};
            if (t.warning)
                entry.insert("warning", *t.warning);
            const QByteArray rest = QJsonDocument(entry).toJson(QJsonDocument::Compact); // "{...}"
            const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(t.floats.data()),
                                                             qsizetype(t.floats.size() * sizeof(float)));
            body += "{\"data\":\"" + bytes.toBase64() + "\"," + rest.mid(1);
        }
        body += "]}";
        return Reply::json(body);
    });

    route("GET", "/genes/lookup", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const auto name = r.queryValue("name");
        if (!name || name->isEmpty())
            return detail(400, "name is required");
        const DemoGene *g = demo::gene(*name);
        return g ? jsonReply(geneMatchJson(*g)) : detail(404, "Gene not found");
    });

    route("GET", "/genes/search", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const auto prefix = r.queryValue("prefix");
        if (!prefix)
            return detail(400, "prefix is required");
        const qint64 limit = std::clamp<qint64>(intParam(r, "limit").value_or(10), 1, 50);
        QJsonArray matches;
        for (const DemoGene &g : demo::genes()) // listed by name
            if (!prefix->isEmpty() && QLatin1String(g.name).startsWith(*prefix, Qt::CaseInsensitive) &&
                matches.size() < limit)
                matches.append(geneMatchJson(g));
        return jsonReply({{"matches", matches}});
    });

    route("GET", "/genes/description", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const DemoGene *g = demo::gene(r.queryValue("name").value_or(QString()));
        if (!g)
            return detail(404, "No description for this gene");
        QJsonArray sources{"NCBI Gene"};
        if (g->cancer)
            sources.append("Cancer Gene Census");
        return jsonReply({{"name", g->name},
                          {"summary", g->summary},
                          {"sources", sources},
                          {"cancer_relevant", g->cancer}});
    });

    route("GET", "/track/genes", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const auto window = windowOf(r, false);
        if (const auto *error = std::get_if<Reply>(&window))
            return *error;
        const Window1D w = std::get<Window1D>(window);
        QJsonArray transcripts;
        for (const DemoGene &g : demo::genes())
            if (QLatin1String(g.chrom) == QLatin1String(grch38[w.chrom].name) && g.start < w.end &&
                g.end > w.start)
                transcripts.append(transcriptJson(g));
        for (const DemoTranscript &t : extraTranscripts)
            if (QLatin1String(t.gene.chrom) == QLatin1String(grch38[w.chrom].name) && t.gene.start < w.end &&
                t.gene.end > w.start)
                transcripts.append(transcriptJson(t.gene, t.coding));
        return jsonReply({{"transcripts", transcripts}, {"truncated", false}});
    });

    route("GET", "/track/bed", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const auto window = windowOf(r, true);
        if (const auto *error = std::get_if<Reply>(&window))
            return *error;
        const Window1D w = std::get<Window1D>(window);
        const QString src = *r.queryValue("src");
        const qint64 step = 20000 + qint64(hashText(src) % 30000);
        bool truncated = false;
        const QString chrom = QLatin1String(grch38[w.chrom].name);
        const QJsonArray list = features(src, w.chrom, w.start, w.end, step, &truncated,
                                         [&](qint64 pos, quint64 h, qint64 k) {
            const qint64 featureEnd = pos + 500 + qint64(h % 2500);
            if (featureEnd <= w.start)
                return QJsonObject(); // ends before the window
            QJsonObject f{{"chrom", chrom}, {"start", pos}, {"end", featureEnd},
                          {"name", QStringLiteral("peak_%1").arg(k)}};
            if (h % 5 != 0)
                f.insert("score", double(h % 1000));
            if (h % 3 != 0)
                f.insert("strand", (h >> 8) % 2 ? "+" : "-");
            return f;
        });
        return jsonReply({{"features", list}, {"truncated", truncated}});
    });

    route("GET", "/track/vcf", [=](const Request &r) {
        if (!signedIn(r))
            return denied();
        const auto window = windowOf(r, true);
        if (const auto *error = std::get_if<Reply>(&window))
            return *error;
        const Window1D w = std::get<Window1D>(window);
        const QString src = *r.queryValue("src");
        const qint64 step = 15000 + qint64(hashText(src) % 20000);
        bool truncated = false;
        const QString chrom = QLatin1String(grch38[w.chrom].name);
        const QJsonArray list = features(src, w.chrom, w.start, w.end, step, &truncated,
                                         [&](qint64 pos, quint64 h, qint64) {
            if (pos < w.start)
                return QJsonObject(); // before the window
            const int ref = int(h % 4);
            const int alt = (ref + 1 + int((h >> 4) % 3)) % 4;
            QJsonObject v{{"chrom", chrom}, {"pos", pos + 1}, // VCF positions are 1-based
                          {"ref", QString(QLatin1Char(bases[ref]))},
                          {"alt", QString(QLatin1Char(bases[alt]))},
                          {"filter", (h >> 12) % 7 == 0 ? "LowQual" : "PASS"}};
            if ((h >> 16) % 6 != 0)
                v.insert("qual", 20.0 + double((h >> 20) % 800) / 10.0);
            return v;
        });
        return jsonReply({{"variants", list}, {"truncated", truncated}});
    });
}

} // namespace backend
