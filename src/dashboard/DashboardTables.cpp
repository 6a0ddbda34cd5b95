/*
 * Builds the three variant tables and connects them to AppState: a tap on a row calls the focus
 * method that fits the table. The SV table also gets an export callback, set or removed whenever
 * the user profile changes, which reads rows, edits and annotations only when it runs. changedRows
 * compares two curation states and returns the indices of the rows that differ. Callbacks hold
 * QPointers, since a table or the state may be destroyed before they run.
 */
#include "dashboard/DashboardTables.h"

#include "app/AppState.h"
#include "core/Text.h"
#include "dashboard/BedpeExport.h"
#include "dashboard/VariantColumnSets.h"

#include <QPointer>

namespace DashboardTables {

namespace {

using Focus = QCoro::Task<void> (AppState::*)(const TableRow &, const SampleInfo &, std::optional<qint64>);

// The tap hands the row and its index in the table's data to the focus jump,
// which leaves the dashboard for the viewer (the table may go away with it).
VariantTableView::RowTap focusRow(AppState *state, const SampleInfo &info, Focus focus)
{
    // The sample info is copied into the callback, so a tap reports the sample the table was built
    // for. After the state has gone, a tap does nothing.
    QPointer<AppState> target(state);
    return [target, info, focus](const TableRow &row, int sourceOffset) {
        if (target)
            (target->*focus)(row, info, qint64(sourceOffset)); // runs on by itself
    };
}

// Works for edits and annotations alike; the map's values only need an equality operator.
template <typename Map>
void collectChanged(const QString &prefix, const Map &before, const Map &after, QSet<int> &rows)
{
    // Takes the index from the key: with the prefix "svs:", "svs:12" adds 12. Keys with another
    // prefix, and indices that are no number, negative or too large for an int, are passed over.
    const auto note = [&](const QString &key) {
        if (!key.startsWith(prefix))
            return;
        if (const auto i = core::parseStrictInt64(QStringView(key).mid(prefix.size())); i && *i >= 0 && *i <= INT_MAX)
            rows.insert(int(*i));
    };
    // This pass finds removed and altered entries; the one after it finds those that are only in
    // the new map. Both are needed to see every difference.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto other = after.constFind(it.key());
        if (other == after.cend() || !(*other == *it))
            note(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            note(it.key());
}

} // namespace

VariantTableView *svTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable,
                          const Cytoband::Table &cytobands, QWidget *parent)
{
    auto *view = new VariantTableView(displayTable, svColumns(cytobands, state->annotations(), state->edits()),
                                      focusRow(state, info, &AppState::focusSvByKey), {}, QStringLiteral("Support"),
                                      false, parent);
    view->setObjectName(QStringLiteral("svTable"));
    QPointer<AppState> target(state);
    QPointer<VariantTableView> table(view);
    const QString builtName = info.sampleName;
    // Remembered at build time so that an export can tell whether the state still shows the same
    // sample.
    const std::optional<QUuid> sampleId = state->currentCloudSampleId();
    // Sets the export callback for an administrator and clears it for anyone else, so a lost role
    // takes the export away from a table already on screen.
    const auto follow = [target, table, builtName, sampleId] {
        if (!target || !table)
            return;
        if (!target->isAdmin()) {
            table->setOnExport({});
            return;
        }
        table->setOnExport([target, table, builtName, sampleId] {
            if (!target || !table)
                return;
            // The name as it stands at the click: a rename keeps the table.
            const auto &current = target->sampleInfo();
            // If another sample has been opened meanwhile, its name must not label these rows, so
            // the name from build time is used.
            const QString name =
                current && target->currentCloudSampleId() == sampleId ? current->sampleName : builtName;
            BedpeExport::saveSVTable(table, name, table->model()->rows(), target->annotations(), target->edits());
        });
    };
    // The signal only reports later changes, so the first state is set by hand.
    follow();
    // With view as the context object, Qt drops the connection when the table is destroyed.
    QObject::connect(state, &AppState::userProfileChanged, view, follow);
    return view;
}

VariantTableView *cnvTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable, QWidget *parent)
{
    // Unlike the SV table, this one and the SNV table get the edits but no annotations, and no
    // export callback.
    auto *view = new VariantTableView(displayTable, cnvColumns(state->edits()), focusRow(state, info, &AppState::focusCnv),
                                      {}, QStringLiteral("Est. Copy Number"), false, parent);
    view->setObjectName(QStringLiteral("cnvTable"));
    return view;
}

VariantTableView *snvTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable, QWidget *parent)
{
    auto *view = new VariantTableView(displayTable, snvColumns(state->edits()),
                                      focusRow(state, info, &AppState::focusSnvIndel), {}, QStringLiteral("Support"),
                                      false, parent);
    view->setObjectName(QStringLiteral("snvTable"));
    return view;
}

QList<int> changedRows(const QString &prefix, const VariantEdits &before, const VariantEdits &after,
                       const SVAnnotations *annotationsBefore, const SVAnnotations *annotationsAfter)
{
    // A set, because a row whose edit and annotation both changed must appear once. Edits changed
    // on 3 and annotations on 1 and 3 give 1, 3.
    QSet<int> rows;
    collectChanged(prefix, before, after, rows);
    if (annotationsBefore && annotationsAfter)
        collectChanged(prefix, *annotationsBefore, *annotationsAfter, rows);
    QList<int> out(rows.cbegin(), rows.cend());
    // QSet has no defined order; sorting makes the result the same for the same input.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace DashboardTables
