#pragma once
// Reference tracks: ChIP-seq tracks made from the public catalogue, their
// order, the stored choice ("preferredReferenceTrackIDs", a JSON array of
// reference-track ids) and its restoration on a freshly loaded view model.
// The picker sheet and the application state share these rules.

#include "viewer/model/ChipTrackDef.h"
#include "viewer/tracks/PublicCatalog.h"

#include <QCoroTask>
#include <QStringList>

#include <vector>

class MultiRegionViewModel;
class PublicCatalogStore;
namespace core {
class Settings;
}

// The setting that holds the chosen reference-track ids.
inline const QString preferredReferenceTrackIDsKey = QStringLiteral("preferredReferenceTrackIDs");

// The cell line whose tracks are chosen when nothing has been stored yet.
inline const QString defaultReferenceCellLine = QStringLiteral("huvec");

// Histone marks in the order the tracks are stacked within one cell line.
const QStringList &referenceTrackOrder();

// The ChIP-seq track of one catalogue track: named by its label and the cell
// line's name, coloured by its hint, its file as the source.
ChipTrackDef makeReferenceTrack(const PublicCellLine &cellLine, const PublicTrack &track, const QString &id);

// Sorts by cell line, histone mark and name; tracks without a catalogue id last.
void sortReferenceTracks(std::vector<ChipTrackDef> &tracks);

// ids as a compact JSON array of strings.
QString referenceTrackIDsJSON(const QStringList &ids);

// Starts the catalogue load, then a task that adds the preferred tracks to vm
// once the catalogue is there. Returns at once. settings: where the choice is
// kept (nullptr: the process-wide instance).
void refreshReferenceTracks(PublicCatalogStore &store, MultiRegionViewModel *vm, core::Settings *settings = nullptr);

// Waits for the catalogue (100 ms steps while idle or loading; a failed load
// ends it), then adds the stored tracks to vm, or the default set, which it
// stores first when nothing readable is stored. Tracks vm already holds are
// not added again. Ends without writing anything once vm or the store is gone.
QCoro::Task<void> applyPreferredReferenceTracks(PublicCatalogStore *store, MultiRegionViewModel *vm,
                                                core::Settings *settings = nullptr);
