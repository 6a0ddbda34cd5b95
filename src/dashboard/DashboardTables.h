#pragma once
// The dashboard's three result tables set up on the application state: their
// column sets, their initial sort (descending on "Support", "Est. Copy
// Number", "Support"), a row tap that jumps to the variant in the viewer, and
// on the SV table, while the user is an administrator, the BEDPE export.

#include "dashboard/VariantTableView.h"
#include "curation/VariantEdit.h"
#include "dataservice/Cytoband.h"
#include "samples/SampleInfo.h"

class AppState;

namespace DashboardTables {

// The SV table over the SV display rows, with the state's current
// annotations and edits. Its export button follows the user's profile; the
// export writes the rows as the table holds them with the edits and
// annotations as they stand at the click.
VariantTableView *svTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable,
                          const Cytoband::Table &cytobands, QWidget *parent = nullptr);
VariantTableView *cnvTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable,
                           QWidget *parent = nullptr);
VariantTableView *snvTable(AppState *state, const SampleInfo &info, const VariantTable &displayTable,
                           QWidget *parent = nullptr);

// The row indices whose curation differs between two sets of edits (and of
// annotations, when given) for one table prefix ("svs:"): the rows an
// in-place refresh has to work out again.
QList<int> changedRows(const QString &prefix, const VariantEdits &before, const VariantEdits &after,
                       const SVAnnotations *annotationsBefore = nullptr,
                       const SVAnnotations *annotationsAfter = nullptr);

} // namespace DashboardTables
