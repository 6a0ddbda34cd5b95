/*
 * Routes the line that joins the two breakpoints of an SV across a grid of eight columns and three
 * rows. computeLanes() places each SV's ends in the grid, groups the SVs that share a channel,
 * sorts each group and numbers its lanes; it also measures the channels from the frames.
 * routePoints() then turns one SV's lanes and channels into corner points, so it needs lanes
 * computed from the same frames and sizes, and both must pick the same channel for an SV.
 * lanesKey() hashes those inputs, and LanesCache recomputes the lanes when the hash differs from
 * the held one.
 */
#include "genomewide/views/IdeogramLanes.h"

#include "core/Text.h"
#include "genomewide/GenomeTile.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ideogram {

const QStringList &gridOrder() { return primaryChromosomeNames(); }

int gridIndex(const QString &name)
{
    // Built on the first call and kept, so later calls cost one hash lookup.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < gridOrder().size(); ++i)
            h.insert(gridOrder()[i], i);
        return h;
    }();
    // The fallback 0 is also the index of the first chromosome, so a caller can't tell an unknown
    // name from that one by the result.
    return index.value(name, 0);
}

bool breakpointsOnChromosomes(const SvCall &call, const ChromSizes &sizes)
{
    auto onChromosome = [&](const QString &chrom, qint64 bp) {
        // Stays empty when neither table knows the name; then any breakpoint from 0 up passes. A
        // handed-in size wins even where the reference length differs.
        std::optional<qint64> length;
        if (auto it = sizes.find(chrom); it != sizes.end())
            length = it->second;
        else if (auto ref = grch38ChromosomeLengths().find(chrom); ref != grch38ChromosomeLengths().end())
            length = ref->second;
        if (bp >= 0 && (!length || bp <= *length))
            return true;
        core::logUnknownNumber(u"SV breakpoint past its chromosome's end", chrom + u':' + QString::number(bp));
        return false;
    };
    // The second end is not looked at once the first has failed, so an SV with two bad ends logs
    // the first one.
    return onChromosome(call.chrom1, call.breakpoint1) && onChromosome(call.chrom2, call.breakpoint2);
}

qint64 routeChromSize(const ChromSizes &sizes, const QString &chrom)
{
    // A handed-in size is returned as it stands, even zero or negative, which is why callers check
    // it before dividing.
    if (auto it = sizes.find(chrom); it != sizes.end())
        return it->second;
    const auto &reference = grch38ChromosomeLengths();
    if (auto it = reference.find(chrom); it != reference.end())
        return it->second;
    // Keeps the division by size defined for a chromosome that neither table lists.
    return 1;
}

std::optional<double> breakpointY(const ChromFrames &frames, const ChromSizes &sizes, const QString &chrom, qint64 bp)
{
    const auto frame = frames.constFind(chrom);
    if (frame == frames.cend())
        return std::nullopt;
    const qint64 size = routeChromSize(sizes, chrom);
    if (size <= 0)
        return std::nullopt;
    // Not clamped: a breakpoint beyond the size lands below the frame. With top 100, height 200
    // and breakpoint 25 of 100, y is 150.
    return frame->top() + frame->height() * (double(bp) / double(size));
}

double anchorX(const QRectF &frame) { return frame.left() + 28 + 12 + 5; }

RouteKind routeKind(const SvCall &call)
{
    const int i1 = gridIndex(call.chrom1), i2 = gridIndex(call.chrom2);
    // Columns are compared before rows, so two breakpoints on one chromosome, which share both,
    // count as sameColumn. Indices 1 and 9 also do: both lie in column 1.
    if (i1 % 8 == i2 % 8)
        return RouteKind::sameColumn;
    if (i1 / 8 == i2 / 8)
        return RouteKind::sameRow;
    // Told from the first breakpoint's side: index 0 to index 9 goes from row 0 to row 1, so it is
    // down, and the same SV with its ends swapped is up.
    return i1 / 8 < i2 / 8 ? RouteKind::down : RouteKind::up;
}

std::optional<QRectF> columnFrame(const ChromFrames &frames, int k)
{
    // Tries the rows from the top, so a column whose upper cells have no frame still gets its
    // horizontal extent from a lower one.
    for (int i : {k, k + 8, k + 16}) {
        if (i < 0 || i >= gridOrder().size())
            continue;
        const auto it = frames.constFind(gridOrder()[i]);
        if (it != frames.cend())
            return *it;
    }
    return std::nullopt;
}

namespace {

// The largest maxY or smallest minY among the frames of a grid row.
std::optional<double> rowEdge(const ChromFrames &frames, int row, bool bottom)
{
    // Stays empty when no cell of the row has a frame, which the callers take as no channel.
    std::optional<double> edge;
    for (int i = 8 * row; i < 8 * row + 8 && i < gridOrder().size(); ++i) {
        const auto it = frames.constFind(gridOrder()[i]);
        if (it == frames.cend())
            continue;
        const double v = bottom ? it->bottom() : it->top();
        edge = !edge ? v : bottom ? std::max(*edge, v) : std::min(*edge, v);
    }
    return edge;
}

double lanePosition(double base, double end, int lane, int n)
{
    // The middle of the lane's slice when base to end is cut into n equal parts: from 100 to 120
    // with n = 4, lanes 0 to 3 lie at 102.5, 107.5, 112.5 and 117.5. n must be at least 1;
    // routePoints() checks that before it calls.
    return base + (double(lane) + 0.5) * (end - base) / double(n);
}

} // namespace

std::optional<HChannel> rowGapChannel(const ChromFrames &frames, int a)
{
    const std::optional<double> upper = rowEdge(frames, a, true), lower = rowEdge(frames, a + 1, false);
    // The 14 px directly above the lower row are kept out of the channel, so a gap of 14 px or
    // less has none.
    if (!upper || !lower || !(*lower > *upper) || !(*lower - 14 > *upper))
        return std::nullopt;
    // With the upper row ending at 200 and the lower starting at 240, the middle is (226 + 200) /
    // 2 = 213 and the channel runs from 205.5 to 220.5.
    const double mid = (*lower - 14 + *upper) / 2;
    return HChannel{mid - 7.5, mid, mid + 7.5};
}

std::optional<HChannel> bottomChannel(const ChromFrames &frames)
{
    const std::optional<double> bottom = rowEdge(frames, 2, true);
    if (!bottom)
        return std::nullopt;
    // Measured from the lowest frame of row 2 alone; if that row has no frames there is no
    // channel, whatever the rows above hold.
    const double mid = *bottom + 32;
    return HChannel{mid - 12.8, mid, mid + 12.8};
}

namespace {

// A chromosome name's grid index and breakpoint scale, looked up once per
// name rather than per SV end.
class ChromPlaces {
public:
    // Keeps references to both maps, so they must outlive this object and stay unchanged while it
    // is used, as found places are not looked up again.
    ChromPlaces(const ChromFrames &frames, const ChromSizes &sizes) : m_frames(frames), m_sizes(sizes) {}

    struct Place {
        int index = 0;
        std::optional<QRectF> frame;
        qint64 size = 1;

        // breakpointY() of the name, 0 without a frame or size.
        double y(qint64 bp) const
        {
            // The 0 gives SVs without a drawable end a defined sort key; routePoints() later
            // returns no route for them.
            if (!frame || size <= 0)
                return 0;
            return frame->top() + frame->height() * (double(bp) / double(size));
        }
    };
    // Returns a copy, so a place already handed out stays valid when the next name's insertion
    // makes the hash grow.
    Place operator()(const QString &name)
    {
        auto it = m_places.constFind(name);
        if (it == m_places.cend()) {
            Place p;
            p.index = gridIndex(name);
            if (const auto f = m_frames.constFind(name); f != m_frames.cend())
                p.frame = *f;
            p.size = routeChromSize(m_sizes, name);
            it = m_places.insert(name, p);
        }
        return *it;
    }

private:
    const ChromFrames &m_frames;
    const ChromSizes &m_sizes;
    QHash<QString, Place> m_places;
};

} // namespace

CachedLanes computeLanes(const std::vector<const SvCall *> &svs, const ChromFrames &frames, const ChromSizes &sizes)
{
    CachedLanes out;
    out.vLaneSrc.reserve(qsizetype(svs.size()));
    out.vLaneDst.reserve(qsizetype(svs.size()));
    out.hLane.reserve(qsizetype(svs.size()));
    // Every SV's grid place and sort keys, worked out once.
    struct Place {
        const SvCall *sv;
        int col1, col2, row1, row2;
        double y1, y2; // breakpoint y, 0 without one
        int srcLane = 0;
    };
    ChromPlaces chroms(frames, sizes);
    // The groups below hold pointers into this vector and break ties by comparing them, so it must
    // not grow or be reordered once filled.
    std::vector<Place> places;
    places.reserve(svs.size());
    for (const SvCall *sv : svs) {
        const ChromPlaces::Place a = chroms(sv->chrom1), b = chroms(sv->chrom2);
        places.push_back({sv, a.index % 8, b.index % 8, a.index / 8, b.index / 8, a.y(sv->breakpoint1),
                          b.y(sv->breakpoint2)});
    }
    // The places of each group (bucket) in list order, stably sorted by key
    // (equal keys keep the list order: the places lie in it), then numbered.
    std::vector<std::vector<Place *>> groups;
    // bucket names the group of a place, or a negative number to leave it out of this pass; write
    // receives the place, its group, its lane and the group's size. The size is stored with each
    // lane because routePoints() divides the channel by it.
    auto assign = [&](int count, auto bucket, auto key, auto write) {
        // Empties what the previous pass left, as all passes share this vector.
        groups.assign(size_t(count), {});
        for (Place &p : places)
            if (const int b = bucket(p); b >= 0)
                groups[size_t(b)].push_back(&p);
        for (int b = 0; b < count; ++b) {
            std::vector<Place *> &group = groups[size_t(b)];
            std::sort(group.begin(), group.end(), [&](const Place *x, const Place *y) {
                const auto kx = key(*x), ky = key(*y);
                return kx < ky || (!(ky < kx) && x < y);
            });
            const int n = int(group.size());
            for (int k = 0; k < n; ++k)
                write(*group[size_t(k)], b, k, n);
        }
    };
    // SVs within one column, ordered by the grid index of their second end. They get a source lane
    // but no destination or horizontal lane, since their route uses a single channel.
    assign(
        8, [](const Place &p) { return p.col1 == p.col2 ? p.col1 : -1; },
        [](const Place &p) { return p.row2 * 8 + p.col2; },
        [&](Place &p, int, int k, int n) { out.vLaneSrc.insert(p.sv->id, {k, n, false}); });
    // SVs that leave their column, ordered by the height of the first breakpoint. They are
    // numbered apart from the same-column ones because routePoints() puts them in the right half
    // of the channel and the others in the left half.
    assign(
        8, [](const Place &p) { return p.col1 != p.col2 ? p.col1 : -1; }, [](const Place &p) { return p.y1; },
        [&](Place &p, int, int k, int n) { out.vLaneSrc.insert(p.sv->id, {k, n, true}); });
    // The same SVs again, now in the channel beside their second end and ordered by that end's
    // height.
    assign(
        8, [](const Place &p) { return p.col1 != p.col2 ? p.col2 : -1; }, [](const Place &p) { return p.y2; },
        [&](Place &p, int, int k, int n) { out.vLaneDst.insert(p.sv->id, {k, n}); });
    // A later same id takes the lane entry, as the lookups by id would.
    for (Place &p : places)
        p.srcLane = out.vLaneSrc.value(p.sv->id).lane;
    // SVs between two columns of one row. The source lane is part of the key, so this pass must
    // follow the ones that set srcLane. Row 0 uses gap 0 and row 1 gap 1, each below its row; row
    // 2 uses gap 1 as well, which lies above it.
    assign(
        3, [](const Place &p) { return p.col1 != p.col2 && p.row1 == p.row2 ? p.row1 : -1; },
        [](const Place &p) { return std::pair(p.col1, p.srcLane); },
        [&](Place &p, int r, int k, int n) { out.hLane.insert(p.sv->id, {k, n, r < 2 ? r : 1, r < 2}); });
    assign(
        3,
        [](const Place &p) {
            // What remains changes both column and row, and runs in the gap next to the second
            // end's row on the side it arrives from. Going down from row 0 to row 2 that is gap 1,
            // above row 2; going up from row 2 to row 0 it is gap 0, below row 0.
            if (p.col1 == p.col2 || p.row1 == p.row2)
                return -1;
            return p.row1 > p.row2 ? p.row2 : p.row2 - 1;
        },
        [](const Place &p) { return std::tuple(p.row1, p.col1, p.srcLane); },
        [&](Place &p, int g, int k, int n) { out.hLane.insert(p.sv->id, {k, n, g, false}); });

    // A column without a frame, or without a neighbour to measure against, gets no channel, and
    // routePoints() then finds no route for SVs that need it.
    for (int k = 0; k < 8; ++k) {
        const std::optional<QRectF> here = columnFrame(frames, k);
        if (!here)
            continue;
        const double right = here->right();
        double left;
        if (k < 7) {
            const std::optional<QRectF> next = columnFrame(frames, k + 1);
            if (!next)
                continue;
            left = next->left();
        } else {
            // The last column has no right neighbour, so the gap between columns 6 and 7 is
            // repeated on its right side.
            const std::optional<QRectF> six = columnFrame(frames, 6);
            if (!six)
                continue;
            left = here->right() + (here->left() - six->right());
        }
        const double gap = left - right - 4;
        if (gap <= 0)
            continue;
        // The middle lies halfway between 18 px inside this column's right edge and the next
        // column's left edge. With edges at 100 and 130, gap is 26, mid is 106 and half is capped
        // at 10, so the channel runs from 96 to 116.
        const double mid = (right - 18 + left) / 2, half = std::min(20.0, gap) / 2;
        out.vChannels[k] = {mid - half, mid, mid + half};
    }
    for (int a : {0, 1})
        if (const auto h = rowGapChannel(frames, a))
            out.hChannels[a] = *h;
    if (const auto h = bottomChannel(frames))
        out.hChannels[2] = *h;
    return out;
}

std::optional<std::vector<QPointF>> routePoints(const SvCall &call, const ChromFrames &frames,
                                                const CachedLanes &lanes, const ChromSizes &sizes)
{
    const auto f1 = frames.constFind(call.chrom1), f2 = frames.constFind(call.chrom2);
    if (f1 == frames.cend() || f2 == frames.cend())
        return std::nullopt;
    const qint64 s1 = routeChromSize(sizes, call.chrom1), s2 = routeChromSize(sizes, call.chrom2);
    if (s1 < 1 || s2 < 1)
        return std::nullopt;
    const QPointF p1(anchorX(*f1), f1->top() + f1->height() * (double(call.breakpoint1) / double(s1)));
    const QPointF p2(anchorX(*f2), f2->top() + f2->height() * (double(call.breakpoint2) / double(s2)));
    const int col1 = gridColumn(call.chrom1), col2 = gridColumn(call.chrom2);
    const RouteKind kind = routeKind(call);
    const auto src = lanes.vLaneSrc.constFind(call.id);
    // An SV that was not in the list given to computeLanes() ends here, as its id has no lane.
    if (src == lanes.vLaneSrc.cend() || src->n < 1)
        return std::nullopt;
    const auto c1 = lanes.vChannels.find(col1);
    if (c1 == lanes.vChannels.end())
        return std::nullopt;
    // Returned before the destination and horizontal lanes are looked up, because same-column SVs
    // have none. The line goes sideways to its lane, along it to the other breakpoint's height,
    // and back.
    if (kind == RouteKind::sameColumn) {
        const double x = lanePosition(c1->second.left, c1->second.mid, src->lane, src->n);
        return std::vector<QPointF>{p1, {x, p1.y()}, {x, p2.y()}, p2};
    }
    const auto dst = lanes.vLaneDst.constFind(call.id);
    const auto h = lanes.hLane.constFind(call.id);
    const auto c2 = lanes.vChannels.find(col2);
    if (dst == lanes.vLaneDst.cend() || dst->n < 1 || h == lanes.hLane.cend() || h->n < 1
        || c2 == lanes.vChannels.end())
        return std::nullopt;
    const double xs = lanePosition(c1->second.mid, c1->second.right, src->lane, src->n);
    const double xd = lanePosition(c2->second.mid, c2->second.right, dst->lane, dst->n);
    double yh;
    // Rows 0 and 1 use the upper half of the gap below them, row 2 the lower half of the gap above
    // it, so each keeps to the half nearer its own cells.
    if (kind == RouteKind::sameRow) {
        const auto ch = lanes.hChannels.find(h->hRow);
        if (ch == lanes.hChannels.end())
            return std::nullopt;
        yh = gridRow(call.chrom1) == 2 ? lanePosition(ch->second.mid, ch->second.bottom, h->lane, h->n)
                                       : lanePosition(ch->second.top, ch->second.mid, h->lane, h->n);
    } else {
        // Must name the gap that computeLanes() grouped this SV under, or the lane and its count
        // would belong to another channel. For a first end in row 0 and a second in row 2, both
        // give 1.
        const int f = kind == RouteKind::down ? std::max(gridRow(call.chrom2) - 1, 0) : gridRow(call.chrom2);
        const auto ch = lanes.hChannels.find(f);
        if (ch == lanes.hChannels.end())
            return std::nullopt;
        yh = lanePosition(ch->second.mid, ch->second.bottom, h->lane, h->n);
    }
    // Each point shares its x or its y with the one before, so every segment is horizontal or
    // vertical: out to the source lane, along it, across the row gap, along the destination lane,
    // and in to the second breakpoint.
    return std::vector<QPointF>{p1, {xs, p1.y()}, {xs, yh}, {xd, yh}, {xd, p2.y()}, p2};
}

quint64 lanesKey(const std::vector<const SvCall *> &svs, const ChromFrames &frames, const ChromSizes &sizes,
                 QSizeF overlaySize)
{
    // FNV-1a over 64-bit words; each SV's fields are first folded into one
    // word by independent multiplications, so that they need not wait on one
    // another.
    quint64 h = 14695981039346656037ull;
    auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // A name four UTF-16 units per word, with its length.
    auto nameWord = [](const QString &name) {
        // Read through memcpy below, which needs no 8-byte alignment of the name's data. A
        // five-unit name such as chr10 gives one full word and a tail of one unit; a tail has at
        // most three units, so it fits in 64 bits.
        const auto *u = reinterpret_cast<const char16_t *>(name.constData());
        const qsizetype n = name.size();
        quint64 w = quint64(n) * 0x9e3779b97f4a7c15ull;
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            quint64 units;
            std::memcpy(&units, u + i, sizeof units);
            w = (w ^ units) * 0xff51afd7ed558ccdull;
        }
        quint64 tail = 0;
        for (; i < n; ++i)
            tail = tail << 16 | u[i];
        return (w ^ tail) * 0xc4ceb9fe1a85ec53ull;
    };
    // Folds the high half of the product into the low half, so that the sum of several folded
    // words depends on all their bits.
    auto fold = [](quint64 a, quint64 k) {
        a *= k;
        return a ^ a >> 32;
    };
    mix(quint64(svs.size()));
    for (const SvCall *sv : svs) {
        const QUuid &id = sv->id;
        quint64 tail = 0;
        for (uchar b : id.data4)
            tail = tail << 8 | b;
        // The sum alone would not notice exchanged terms, so each field has its own multiplier,
        // and the second end is also altered before folding. Swapping the two ends of an SV
        // therefore changes the terms.
        const quint64 w = fold(quint64(id.data1) << 32 | quint64(id.data2) << 16 | id.data3, 0x87c37b91114253d5ull)
                          + fold(tail, 0x4cf5ad432745937full) + fold(nameWord(sv->chrom1), 0x52dce729ull | 1ull << 40)
                          + fold(nameWord(sv->chrom2) + 1, 0x38495ab5ull | 1ull << 50)
                          + fold(quint64(sv->breakpoint1), 0x9e3779b97f4a7c15ull)
                          + fold(quint64(sv->breakpoint2) ^ 0x5555555555555555ull, 0xbf58476d1ce4e5b9ull);
        // Mixed one SV after another, so the list's order counts, as it must: it decides the lanes
        // of SVs with equal sort keys.
        mix(w);
    }
    // Walks the fixed grid order, because the iteration order of the frames' hash may differ
    // between equal hashes.
    for (const QString &name : gridOrder()) {
        const auto it = frames.constFind(name);
        if (it == frames.cend()) {
            mix(0x9e3779b97f4a7c15ull);
        } else {
            // Rounded to whole pixels, so a shift that leaves the rounded rectangle the same keeps
            // the held lanes.
            const QRect r = it->toRect();
            mix(quint64(quint32(r.x())) << 32 | quint32(r.y()));
            mix(quint64(quint32(r.width())) << 32 | quint32(r.height()));
        }
        const auto size = sizes.find(name);
        mix(size == sizes.end() ? quint64(-1) : quint64(size->second));
    }
    mix(quint64(std::llround(overlaySize.width())) << 32 | quint64(std::llround(overlaySize.height())));
    return h;
}

const CachedLanes &LanesCache::lanes(const std::vector<const SvCall *> &svs, QSizeF overlaySize,
                                     const ChromSizes &sizes, const ChromFrames &frames)
{
    const quint64 key = lanesKey(svs, frames, sizes, overlaySize);
    // An empty key equals no number, so the first call and the one after clear() compute. The
    // returned reference holds until the next recomputation or clear().
    if (m_key == key && m_lanes)
        return *m_lanes;
    m_lanes = computeLanes(svs, frames, sizes);
    // Set after the lanes are in place, so the key does not describe lanes that were not finished.
    m_key = key;
    ++m_computations;
    return *m_lanes;
}

} // namespace ideogram
