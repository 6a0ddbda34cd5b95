/*
 * Joins a sample's structural variant calls with the user's edits to give the markers to draw. A
 * first pass reduces the "svs" edits to hidden rows and moved breakpoints, both keyed by row
 * number. A second pass walks the calls in order and looks each row up, so an edit for a row that
 * doesn't exist has no effect.
 */
#include "viewer/map/SVMarkersState.h"

#include "core/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

QList<SVMarkersState::SVMarker> SVMarkersState::markersOf(const std::vector<SvCall> &calls, const VariantEdits &edits,
                                                          const SVAnnotations &annotations,
                                                          const Cytoband::Table &bands)
{
    // The edits in key order, so that two keys naming one row ("svs:3" and
    // "svs:03") always resolve the same way.
    QList<QString> keys = edits.keys();
    std::sort(keys.begin(), keys.end());
    QSet<qint64> hidden;
    QHash<qint64, SVCoordOverride> overrides;
    for (const QString &key : keys) {
        const VariantEdit &edit = edits[key];
        if (edit.resultType != u"svs")
            continue;
        const qsizetype colon = edit.variantKey.indexOf(u':');
        // Rejects a key with no colon, nothing before it or nothing after it: "svs", ":3" and
        // "svs:" are all skipped.
        if (colon <= 0 || colon + 1 >= edit.variantKey.size())
            continue;
        const QStringView rest = QStringView(edit.variantKey).sliced(colon + 1);
        if (rest.contains(u':'))
            continue;
        const std::optional<qint64> index = core::parseStrictInt64(rest);
        if (!index)
            continue;
        if (edit.isHidden)
            hidden.insert(*index);
        // insert replaces, so of "svs:03" and "svs:3" the latter, sorted last, sets the ends.
        // Hiding adds up instead: one hiding key is enough.
        if (auto override = edit.coordOverride())
            overrides.insert(*index, *override);
    }

    QList<SVMarker> markers;
    markers.reserve(qsizetype(calls.size()));
    for (size_t i = 0; i < calls.size(); ++i) {
        const qint64 index = qint64(i);
        if (hidden.contains(index))
            continue;
        const SvCall &call = calls[i];
        SVMarker m;
        m.id = call.id;
        // Built from the row in calls, not the place in markers: with row 0 hidden, the first
        // marker is still "svs:1", the key its edits use.
        m.variantKey = QStringLiteral("svs:") + QString::number(index);
        if (auto it = overrides.constFind(index); it != overrides.cend()) {
            m.chrom1 = it->chrom1;
            m.bp1 = it->pos1;
            m.strand1 = it->strand1;
            m.chrom2 = it->chrom2;
            m.bp2 = it->pos2;
            m.strand2 = it->strand2;
        } else {
            m.chrom1 = call.chrom1;
            m.bp1 = call.breakpoint1;
            m.strand1 = call.strand1;
            m.chrom2 = call.chrom2;
            m.bp2 = call.breakpoint2;
            m.strand2 = call.strand2;
        }
        m.name = call.name;
        m.displayName = call.displayLabel(annotations, bands);
        // A missing column leaves the optional empty, which stays distinct from a column holding
        // an empty text.
        if (auto it = call.extra.find(QStringLiteral("PE_SUPPORT")); it != call.extra.end())
            m.peSupport = *it;
        if (auto it = call.extra.find(QStringLiteral("vaf")); it != call.extra.end())
            m.vaf = *it;
        markers.append(std::move(m));
    }
    return markers;
}
