// Regions of the jumps into the viewer, and the SV calls with their curation
// applied.

#include "app/Jumps.h"

#include "app/AppState.h"

#include "core/Text.h"
#include "curation/BreakpointFields.h"
#include "viewer/model/BasePairMath.h"

#include <algorithm>

namespace jumps {

namespace {

// A region within [0, size] that is never empty or inverted: a breakend at 0
// or beyond the size the file reports would otherwise give one.
RegionSpec boundedRegion(const QString &chrom, qint64 start, qint64 end, qint64 size, bool reversed)
{
    // A negative size counts as 0, which keeps the lower bound of each clamp at or below its upper
    // one; std::clamp is undefined otherwise.
    size = std::max<qint64>(size, 0);
    start = std::clamp<qint64>(start, 0, size);
    end = std::clamp<qint64>(end, 0, size);
    // An empty or inverted span becomes one base at start, or the last base when start sits at the
    // end: with size 1000, 500 to 200 gives [500, 501) and 1000 to 1000 gives [999, 1000). With
    // size 0 both ends stay 0.
    if (end <= start) {
        if (start < size)
            end = start + 1;
        else
            start = std::max<qint64>(end - 1, 0);
    }
    return {chrom, start, end, reversed};
}

qint64 clampWindow(qint64 d) { return std::clamp(d, svWindowMin, svWindowMax); }

} // namespace

// Each region lies on one side of its breakpoint and has it as an edge. A is [p1 - w, p1], or [p1,
// p1 + w] reversed when its strand is "-"; B is [p2, p2 + w], or [p2 - w, p2] reversed when its
// strand is "+". Read in the marked direction, A ends at its breakpoint and B begins at its own,
// so the two meet at the junction.
RegionPair svWindowRegions(const Breakend &e1, qint64 size1, const Breakend &e2, qint64 size2)
{
    // The tests are not mirror images: a strand that is neither "+" nor "-" turns neither side.
    const bool turnA = e1.strand == QLatin1String("-");
    const bool turnB = e2.strand == QLatin1String("+");
    const qint64 p1 = e1.pos;
    const qint64 p2 = e2.pos;

    // Breakends on different chromosomes cannot overlap, so they keep the full window.
    qint64 w = svWindowMax;
    if (e1.chrom == e2.chrom) {
        // Subtracted in the wider type because two extreme positions could overflow 64 bits; the
        // distance is capped before it is narrowed again.
        const bp::Wide diff = bp::Wide(p2) - p1;
        const bp::Wide absDiff = diff < 0 ? -diff : diff;
        const qint64 d = absDiff > bp::Wide(bp::noUpperBound) ? bp::noUpperBound : qint64(absDiff);
        // Regions that face away from each other take the full window; regions that face each
        // other get half the distance each. With both turned, p1 = 1,000,000 and p2 = 1,400,000, w
        // is 200,000 before clamping, and they meet at 1,200,000. When only one is turned, both
        // extend the same way, so the whole distance fits before one reaches the other breakpoint.
        // The lower limit still applies to close breakends, whose regions may then overlap.
        if (turnA && turnB)
            w = p1 >= p2 ? svWindowMax : clampWindow(d / 2);
        else if (!turnA && !turnB)
            w = p2 >= p1 ? svWindowMax : clampWindow(d / 2);
        else
            w = clampWindow(d);
    }

    RegionPair out;
    out.a = turnA ? boundedRegion(e1.chrom, p1, std::min(bp::add(p1, w), size1), size1, true)
                  : boundedRegion(e1.chrom, std::max<qint64>(bp::sub(p1, w), 0), p1, size1, false);
    out.b = turnB ? boundedRegion(e2.chrom, std::max<qint64>(bp::sub(p2, w), 0), p2, size2, true)
                  : boundedRegion(e2.chrom, p2, std::min(bp::add(p2, w), size2), size2, false);
    return out;
}

// Empty only when the row lacks the key, so a caller's value_or default replaces a missing column
// and not a blank cell.
std::optional<QString> cellText(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    if (it == row.constEnd())
        return std::nullopt;
    return it->stringValue();
}

// A missing column and text that the strict parse rejects both come back empty, so callers apply
// the same default to either.
std::optional<qint64> cellInt(const TableRow &row, const QString &key)
{
    const std::optional<QString> text = cellText(row, key);
    return text ? core::parseStrictInt64(*text) : std::nullopt;
}

// Missing cells fall back in turn: an end to its start, chrom2 to chrom1, a strand to "+". The
// result is empty only when chrom1 is not among the sizes.
std::optional<RegionPair> svRowRegions(const TableRow &row, const ChromSizes &sizes)
{
    const QString chrom1 = cellText(row, QStringLiteral("chrom1")).value_or(QString());
    const qint64 start1 = cellInt(row, QStringLiteral("start1")).value_or(0);
    const qint64 end1 = cellInt(row, QStringLiteral("end1")).value_or(start1);
    const QString strand1 = cellText(row, QStringLiteral("strand1")).value_or(QStringLiteral("+"));
    const QString chrom2 = cellText(row, QStringLiteral("chrom2")).value_or(chrom1);
    const qint64 start2 = cellInt(row, QStringLiteral("start2")).value_or(0);
    const qint64 end2 = cellInt(row, QStringLiteral("end2")).value_or(start2);
    const QString strand2 = cellText(row, QStringLiteral("strand2")).value_or(QStringLiteral("+"));

    const auto size1 = sizes.find(chrom1);
    if (size1 == sizes.end())
        return std::nullopt;
    const auto size2 = sizes.find(chrom2);
    const qint64 l1 = size1->second;
    // An unknown second chromosome does not stop the jump; its region is bounded by the first
    // one's length. svCallRegions is stricter and needs both.
    const qint64 l2 = size2 == sizes.end() ? l1 : size2->second;
    // The strand picks which edge of the interval is the breakpoint: for 100 to 200, "+" gives 200
    // and any other strand gives 100.
    const qint64 p1 = strand1 == QLatin1String("+") ? end1 : start1;
    const qint64 p2 = strand2 == QLatin1String("+") ? end2 : start2;
    return svWindowRegions({chrom1, p1, strand1}, l1, {chrom2, p2, strand2}, l2);
}

// The flanks are cut at the chromosome's ends: 500 to 900 with a flank of 200 and a size of 1000
// gives [300, 1000). Start and end may be equal, as for a single position.
RegionSpec flankedRegion(const QString &chrom, qint64 start, qint64 end, qint64 flank, qint64 size)
{
    return boundedRegion(chrom, std::max<qint64>(bp::sub(start, flank), 0), std::min(bp::add(end, flank), size),
                         size, false);
}

std::optional<RegionPair> svCallRegions(const SvCall &call, const ChromSizes &sizes)
{
    const auto size1 = sizes.find(call.chrom1);
    const auto size2 = sizes.find(call.chrom2);
    if (size1 == sizes.end() || size2 == sizes.end())
        return std::nullopt;
    return svWindowRegions({call.chrom1, call.breakpoint1, call.strand1}, size1->second,
                           {call.chrom2, call.breakpoint2, call.strand2}, size2->second);
}

// B stays unset when the second chromosome is absent, the same as the first or unknown; focusJump
// then shows A alone. Only an unknown first chromosome gives no result.
std::optional<RegionPair> chromosomePairRegions(const QString &chrom1, const std::optional<QString> &chrom2,
                                                const ChromSizes &sizes)
{
    const auto size1 = sizes.find(chrom1);
    if (size1 == sizes.end())
        return std::nullopt;
    RegionPair out;
    out.a = boundedRegion(chrom1, 0, size1->second, size1->second, false);
    if (chrom2 && *chrom2 != chrom1) {
        const auto size2 = sizes.find(*chrom2);
        if (size2 != sizes.end())
            out.b = boundedRegion(*chrom2, 0, size2->second, size2->second, false);
    }
    return out;
}

QString chromosomeMissing(const QString &chrom)
{
    return QStringLiteral("Chromosome '") + chrom + QStringLiteral("' not found in loaded assembly");
}

// An empty path counts as no file, so callers need to test only the optional.
std::optional<QString> mcoolPath(const SampleInfo &info)
{
    if (!info.files.mcool || info.files.mcool->path.isEmpty())
        return std::nullopt;
    return info.files.mcool->path;
}

} // namespace jumps

namespace {

// The pointer refers into edits and must not be kept past a change to that map. A call without a
// source index has no key to look up, so it never matches an edit.
const VariantEdit *editOf(const VariantEdits &edits, const SvCall &call)
{
    if (!call.sourceIndex)
        return nullptr;
    const auto it = edits.constFind(QStringLiteral("svs:") + QString::number(*call.sourceIndex));
    return it == edits.constEnd() ? nullptr : &*it;
}

} // namespace

namespace {

// The calls with a complete override applied, those an edit hides left out
// when asked to.
std::vector<SvCall> curatedCalls(const std::vector<SvCall> &calls, const VariantEdits &edits, bool dropHidden)
{
    std::vector<SvCall> out;
    out.reserve(calls.size());
    for (const SvCall &call : calls) {
        const VariantEdit *edit = editOf(edits, call);
        if (dropHidden && edit && edit->isHidden)
            continue;
        const std::optional<SVCoordOverride> o = edit ? edit->coordOverride() : std::nullopt;
        if (!o) {
            out.push_back(call);
            continue;
        }
        SvCall copy = call; // keeps id, name, score, extra and sourceIndex
        copy.chrom1 = o->chrom1;
        // The override is a single position, so the interval collapses onto it; start, end and
        // breakpoint must agree, whichever of them a reader uses.
        copy.start1 = copy.end1 = copy.breakpoint1 = o->pos1;
        copy.strand1 = o->strand1;
        copy.chrom2 = o->chrom2;
        copy.start2 = copy.end2 = copy.breakpoint2 = o->pos2;
        copy.strand2 = o->strand2;
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace

// Keeps hidden calls, with their overrides applied, and builds a new list on every call.
std::vector<SvCall> AppState::effectiveSvCalls() const { return curatedCalls(m_svCalls, m_edits, false); }

// The reference lives only as long as the cached list. Code that must keep the list across a
// change should hold the pointer from sharedVisibleSvCalls instead.
const std::vector<SvCall> &AppState::visibleSvCalls() const { return *sharedVisibleSvCalls(); }

std::shared_ptr<const std::vector<SvCall>> AppState::sharedVisibleSvCalls() const
{
    // Built on first use and then reused, so a change to m_svCalls or m_edits shows up only after
    // this pointer has been reset. Holders of the old pointer keep their list intact.
    if (!m_visibleSvCalls)
        m_visibleSvCalls = std::make_shared<const std::vector<SvCall>>(curatedCalls(m_svCalls, m_edits, true));
    return m_visibleSvCalls;
}

bool AppState::isSvHidden(const SvCall &call) const
{
    const VariantEdit *edit = editOf(m_edits, call);
    return edit && edit->isHidden;
}

void AppState::showDashboard()
{
    setIsDashboardMode(true);
    setVm(nullptr);
    setActiveSampleVariantType(std::nullopt);
}

namespace {

// Shows the regions on vm and fetches them, B only when given. Every jump
// fetches progressively: the tiles on screen rarely cover the new regions, so
// a coarse preview is what fills the map until the target arrives.
void placeRegions(MultiRegionViewModel &vm, ViewMode mode, const RegionSpec &a, const std::optional<RegionSpec> &b)
{
    vm.setViewMode(mode);
    vm.setRegionA(a);
    // Without b the model's region B is left as it was; the view mode set above decides whether it
    // matters.
    if (b)
        vm.setRegionB(*b);
    vm.setChipDataA({});
    vm.setChipDataB({});
    // The fetches come after the mode and regions are set, so that they work on the new place.
    vm.fetchTilesProgressive(0);
    vm.fetchTracks();
    vm.resetNavigation();
}

// The index must hold a value, since it is dereferenced unchecked; callers test it first. Prefix
// "svs:" with index 12 gives "svs:12", the form editOf looks up.
QString variantKey(const char *prefix, std::optional<qint64> index)
{
    return QLatin1String(prefix) + QString::number(*index);
}

// A placement carries either regions or the message that explains their absence, never both.
jumps::Placement placed(std::optional<jumps::RegionPair> regions, QString missing)
{
    if (regions)
        return {std::move(regions), {}};
    return {std::nullopt, std::move(missing)};
}

// A single-region jump: the chromosome with a flank on each side.
jumps::Placer flankedPlacer(QString chrom, qint64 start, qint64 end, qint64 flank)
{
    // Captures by value, because focusJump runs the placer only after the map has loaded, when the
    // arguments here are long gone.
    return [=](const ChromSizes &sizes) {
        const auto size = sizes.find(chrom);
        if (size == sizes.end())
            return placed(std::nullopt, jumps::chromosomeMissing(chrom));
        return placed(jumps::RegionPair{jumps::flankedRegion(chrom, start, end, flank, size->second), std::nullopt},
                      {});
    };
}

} // namespace

// Takes over from any focus jump still under way. The load in flight is ended only if the latest
// genome load is the focus jump's own; a load begun since then has another epoch and goes on.
void AppState::beginGoTo()
{
    // A focusJump waiting at a co_await compares its own number with this one when it resumes, and
    // stops.
    ++m_jumpSeq;
    // A focus jump's map still loading would replace the one placed here.
    if (m_focusLoadEpoch && *m_focusLoadEpoch == m_genomeLoadEpoch && m_isLoading)
        endLoadInFlight();
}

void AppState::goToSvBreakpoints(const TableRow &row)
{
    // Comes before the model check, so even a jump that finds no model cancels a pending focus
    // jump.
    beginGoTo();
    if (!m_vm)
        return;
    const std::optional<jumps::RegionPair> regions = jumps::svRowRegions(row, m_vm->chromSizes());
    // An unknown chromosome leaves the view as it is and sets no error, unlike a focus jump.
    if (!regions)
        return;
    placeRegions(*m_vm, ViewMode::multi, regions->a, regions->b);
}

// A complete override replaces the row's breakpoint fields before the regions are worked out;
// otherwise the row is used unchanged.
void AppState::goToSvRow(const TableRow &row, const QString &variantKey)
{
    const auto it = m_edits.constFind(variantKey);
    const std::optional<SVCoordOverride> o = it == m_edits.constEnd() ? std::nullopt : it->coordOverride();
    goToSvBreakpoints(o ? mergeBreakpointFields(row, o) : row);
}

void AppState::goToCnvRow(const TableRow &row)
{
    beginGoTo();
    if (!m_vm)
        return;
    const QString chrom = jumps::cellText(row, QStringLiteral("chrom")).value_or(QString());
    const qint64 start = jumps::cellInt(row, QStringLiteral("start")).value_or(0);
    const qint64 end = jumps::cellInt(row, QStringLiteral("end")).value_or(start);
    const auto size = m_vm->chromSizes().find(chrom);
    if (size == m_vm->chromSizes().end())
        return;
    placeRegions(*m_vm, ViewMode::single, jumps::flankedRegion(chrom, start, end, jumps::cnvFlank, size->second),
                 std::nullopt);
}

void AppState::goToSnvIndelRow(const TableRow &row)
{
    beginGoTo();
    if (!m_vm)
        return;
    const QString chrom = jumps::cellText(row, QStringLiteral("chrom")).value_or(QString());
    const qint64 pos = jumps::cellInt(row, QStringLiteral("pos")).value_or(0);
    const auto size = m_vm->chromSizes().find(chrom);
    if (size == m_vm->chromSizes().end())
        return;
    // The position serves as both start and end, so the region reaches one flank to each side of
    // it.
    placeRegions(*m_vm, ViewMode::single,
                 jumps::flankedRegion(chrom, pos, pos, jumps::snvIndelFlank, size->second), std::nullopt);
}

// --- Focus jumps ---

QCoro::Task<void> AppState::focusSv(const SvCall &call, const SampleInfo &info)
{
    std::optional<QString> key;
    if (call.sourceIndex)
        key = variantKey("svs:", call.sourceIndex);
    return focusJump(info, SampleVariantType::sv, key, [call](const ChromSizes &sizes) {
        return placed(jumps::svCallRegions(call, sizes), jumps::svChromosomeMissing);
    });
}

// The row's cells are used as given; no override is looked up here, as goToSvRow does.
QCoro::Task<void> AppState::focusSvByKey(const TableRow &row, const SampleInfo &info, std::optional<qint64> index)
{
    std::optional<QString> key;
    if (index)
        key = variantKey("svs:", index);
    return focusJump(info, SampleVariantType::sv, key, [row](const ChromSizes &sizes) {
        return placed(jumps::svRowRegions(row, sizes), jumps::svChromosomeMissing);
    });
}

QCoro::Task<void> AppState::focusCnv(const TableRow &row, const SampleInfo &info, std::optional<qint64> index)
{
    std::optional<QString> key;
    if (index)
        key = variantKey("cnv:", index);
    // The cells are read now, so the placer holds only plain values and no copy of the row.
    const QString chrom = jumps::cellText(row, QStringLiteral("chrom")).value_or(QString());
    const qint64 start = jumps::cellInt(row, QStringLiteral("start")).value_or(0);
    const qint64 end = jumps::cellInt(row, QStringLiteral("end")).value_or(start);
    return focusJump(info, SampleVariantType::cnv, key, flankedPlacer(chrom, start, end, jumps::cnvFlank));
}

QCoro::Task<void> AppState::focusSnvIndel(const TableRow &row, const SampleInfo &info, std::optional<qint64> index)
{
    std::optional<QString> key;
    if (index)
        key = variantKey("snv_indel:", index);
    const QString chrom = jumps::cellText(row, QStringLiteral("chrom")).value_or(QString());
    const qint64 pos = jumps::cellInt(row, QStringLiteral("pos")).value_or(0);
    return focusJump(info, SampleVariantType::snvIndel, key, flankedPlacer(chrom, pos, pos, jumps::snvIndelFlank));
}

QCoro::Task<void> AppState::focusChromosomePair(const QString &chrom1, const std::optional<QString> &chrom2,
                                                const SampleInfo &info)
{
    // The message names only chrom1, as only that one can make the placement fail. No highlight
    // key is passed, since a pair is not a single variant.
    return focusJump(info, SampleVariantType::sv, std::nullopt, [chrom1, chrom2](const ChromSizes &sizes) {
        return placed(jumps::chromosomePairRegions(chrom1, chrom2, sizes), jumps::chromosomeMissing(chrom1));
    });
}

// Resolves the source, loads the map, sets the track sources and only then places the regions,
// since the placer needs the loaded model's chromosome sizes. Each wait can outlast the sample,
// the session or this object, so each is followed by a check before any state is touched.
QCoro::Task<void> AppState::focusJump(SampleInfo info, SampleVariantType type, std::optional<QString> highlightKey,
                                      jumps::Placer place)
{
    const std::optional<QString> path = jumps::mcoolPath(info);
    // Counted before the path is checked, so a jump to a sample without a map also ends the
    // earlier one.
    const quint64 jump = ++m_jumpSeq;
    if (!path) {
        setLoadError(jumps::noMcoolMessage);
        co_return;
    }
    QPointer<AppState> self(this);
    const core::CancelToken token = sessionToken();
    const quint64 epoch = m_sampleEpoch;
    const std::optional<QUuid> sampleId = m_currentCloudSampleId;
    // Only the newest jump, for the sample it was made in, goes on.
    auto current = [&] {
        // self is tested first, because the members read after it exist only while the object
        // does.
        return self && !token.isCancelled() && jump == m_jumpSeq && epoch == m_sampleEpoch &&
               sampleId == m_currentCloudSampleId;
    };

    const QString mcool = *path;
    const std::optional<QString> src = co_await resolveSource(mcool);
    if (!src || !current())
        co_return;
    // Reached only once the source is resolved, so a failed resolve leaves the dashboard and the
    // variant type alone.
    setIsDashboardMode(false);
    setActiveSampleVariantType(type);
    if (highlightKey)
        setPendingHighlightVariantKey(highlightKey);

    // A QCoro task runs at once up to its first suspension, so the epoch is read after the load
    // has begun and before it is awaited. Recorded here, it lets beginGoTo recognise this load
    // while it is running; after the await it would be too late.
    QCoro::Task<void> load = loadSource(*src, false, false);
    m_focusLoadEpoch = m_genomeLoadEpoch;
    co_await std::move(load);
    if (!current())
        co_return;
    // The new model, or the one open before when the load failed.
    const QPointer<MultiRegionViewModel> vm = m_vm;
    if (!vm)
        co_return;
    // Done before placing, so the track fetch in placeRegions already sees this sample's sources.
    co_await applySampleTrackSources(vm);
    if (!current() || !vm)
        co_return;

    const jumps::Placement placement = place(vm->chromSizes());
    if (!placement.regions) {
        setLoadError(placement.missing);
        showDashboard();
        co_return;
    }
    const jumps::RegionPair &r = *placement.regions;
    placeRegions(*vm, r.b ? ViewMode::multi : ViewMode::single, r.a, r.b);
}

// Resolves the files one after another and sets the three sources together at the end, so an early
// return during those waits leaves the model's sources untouched. A file that is absent or does
// not resolve clears its source.
QCoro::Task<void> AppState::applySampleTrackSources(QPointer<MultiRegionViewModel> vm)
{
    if (!m_sampleInfo || !vm)
        co_return;
    QPointer<AppState> self(this);
    // A copy, since m_sampleInfo may change while a resolve is awaited.
    const SampleFiles files = m_sampleInfo->files;
    std::optional<QString> resolved[3];
    // The order here fixes the meaning of resolved[0] to resolved[2] below.
    const std::optional<SampleFileRef> refs[3] = {files.bam, files.bai, files.fa};
    for (int i = 0; i < 3; ++i) {
        if (!refs[i] || refs[i]->path.isEmpty())
            continue;
        const QString path = refs[i]->path;
        resolved[i] = co_await resolveSource(path);
        if (!self || !vm)
            co_return;
    }
    vm->setBamSrc(resolved[0]);
    vm->setBaiSrc(resolved[1]);
    vm->setFastaSrc(resolved[2]);
    // The index only has to be reachable (a local one may need the user's
    // grant); the data service finds it beside the FASTA.
    if (files.fai && !files.fai->path.isEmpty()) {
        const QString path = files.fai->path;
        co_await resolveSource(path);
        if (!self || !vm)
            co_return;
    }
    // The track needs both the reads and the reference; the two index files do not count here.
    setHasBamTrack(vm->bamSrc().has_value() && vm->fastaSrc().has_value());
    refreshReferenceTracks(vm);
}
