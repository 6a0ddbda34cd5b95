/*
 * Turns catalogue entries into viewer tracks, orders them, and restores the stored choice on a
 * view model. refreshReferenceTracks starts the catalogue load and then a coroutine that polls the
 * store's state, reads the chosen ids or falls back to a default set, and merges the tracks not
 * yet present into the view model before fetching. The choice travels as JSON text in the
 * settings, written by referenceTrackIDsJSON and read back by storedIDs. The coroutine holds its
 * objects weakly and checks them again after waiting.
 */
#include "viewer/tracks/ReferenceTracks.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Settings.h"
#include "ui/Palette.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"

#include <QJsonArray>

#include <algorithm>
#include <chrono>
#include <set>

using namespace std::chrono_literals;

const QStringList &referenceTrackOrder()
{
    static const QStringList order{QStringLiteral("h3k4me3"), QStringLiteral("h3k4me1"), QStringLiteral("h3k27ac"),
                                   QStringLiteral("h3k27me3")};
    return order;
}

ChipTrackDef makeReferenceTrack(const PublicCellLine &cellLine, const PublicTrack &track, const QString &id)
{
    const QString label = track.label();
    ChipTrackDef def;
    def.name = label + u' ' + cellLine.displayName;
    def.color = ui::Color::chip(track.colorHint);
    // Sent only as the src query item of track/bigwig; never opened as a path.
    def.src = track.file;
    // This id marks the track as a catalogue track: applying picks replaces it, and restoring uses
    // it to avoid adding the track again.
    def.catalogID = id;
    def.shortLabel = label;
    def.cellLineDisplayName = cellLine.displayName;
    return def;
}

void sortReferenceTracks(std::vector<ChipTrackDef> &tracks)
{
    // The same order as a stable sort with ChipTrackDef::referenceOrder, with
    // each key built once rather than at every comparison.
    const QStringList &order = referenceTrackOrder();
    std::vector<std::pair<ChipTrackDef::SortKey, size_t>> keys;
    keys.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i)
        keys.emplace_back(tracks[i].referenceSortKey(order), i);
    // Only the keys are compared, so equal keys keep their input order: keys b, a, a at positions
    // 0, 1, 2 come out as positions 1, 2, 0.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<ChipTrackDef> sorted;
    sorted.reserve(tracks.size());
    // Each position occurs once, so no track is moved from twice.
    for (const auto &[key, i] : keys)
        sorted.push_back(std::move(tracks[i]));
    tracks = std::move(sorted);
}

QString referenceTrackIDsJSON(const QStringList &ids)
{
    // An empty list still becomes an array, which storedIDs reads as a choice of nothing rather
    // than as no choice.
    return QString::fromUtf8(json::serialize(QJsonArray::fromStringList(ids)));
}

void refreshReferenceTracks(PublicCatalogStore &store, MultiRegionViewModel *vm, core::Settings *settings)
{
    store.load();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    applyPreferredReferenceTracks(&store, vm, settings);
}

namespace {

// The stored ids, when the setting holds a JSON array of strings.
std::optional<QStringList> storedIDs(const core::Settings &settings)
{
    // Every nullopt below makes the caller store the default set over the old value; an empty list
    // does not.
    const std::optional<QVariant> value = settings.value(preferredReferenceTrackIDsKey);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonValue parsed;
    try {
        parsed = json::parse(value->toString().toUtf8());
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
    if (!parsed.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &element : parsed.toArray()) {
        // One element of another type rejects the whole array instead of giving a partial choice.
        if (!element.isString())
            return std::nullopt;
        ids << element.toString();
    }
    return ids;
}

} // namespace

QCoro::Task<void> applyPreferredReferenceTracks(PublicCatalogStore *storePointer, MultiRegionViewModel *vmPointer,
                                                core::Settings *settingsPointer)
{
    // Held weakly: another sample may be opened, and the view model dropped,
    // while the catalogue loads.
    const QPointer<PublicCatalogStore> store(storePointer);
    const QPointer<MultiRegionViewModel> vm(vmPointer);
    const QPointer<core::Settings> settings(settingsPointer ? settingsPointer : &core::Settings::instance());
    if (!store || !vm)
        co_return;
    // Opening another sample drops this view model: the wait then ends at once.
    const core::CancelToken token;
    const QMetaObject::Connection gone =
        QObject::connect(vm.data(), &QObject::destroyed, store.data(), [token] { token.cancel(); });
    // Runs at every co_return, so a view model that lives on does not keep a connection for each
    // finished restore.
    struct Disconnect {
        QMetaObject::Connection c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnectOnExit{gone};

    using Kind = PublicCatalogStore::State::Kind;
    try {
        // Idle counts as waiting because a reload passes through it. Both pointers are tested
        // again after each sleep, before the state is read.
        while (store && vm && (store->state().kind == Kind::idle || store->state().kind == Kind::loading))
            co_await core::sleepFor(100ms, token);
    } catch (const core::Cancelled &) {
        co_return;
    }
    if (!store || !vm || !settings || store->state().kind != Kind::loaded)
        co_return;
    // A reference into the store's state; the coroutine does not suspend again while it is in use.
    const PublicCatalog &catalog = *store->state().catalog;

    QStringList ids;
    if (const auto stored = storedIDs(*settings)) {
        ids = *stored;
    } else {
        const auto huvec = std::find_if(catalog.cellLines.begin(), catalog.cellLines.end(),
                                        [](const PublicCellLine &c) { return c.id == defaultReferenceCellLine; });
        // Nothing is stored in this case, so a later restore can still choose the default.
        if (huvec == catalog.cellLines.end())
            co_return;
        for (const PublicTrack &t : huvec->tracks)
            ids << huvec->id + u'/' + t.id;
        settings->setValue(preferredReferenceTrackIDsKey, referenceTrackIDsJSON(ids));
    }
    // A stored empty array means no reference tracks are wanted, and the view model stays
    // untouched.
    if (ids.isEmpty())
        co_return;

    std::set<QString> present;
    for (const ChipTrackDef &t : vm->userBigWigTracks())
        if (t.catalogID)
            present.insert(*t.catalogID);
    std::vector<ChipTrackDef> added;
    for (const QString &id : ids) {
        const auto found = catalog.lookup(id);
        // Ids the catalogue does not know are passed over here but remain in the settings.
        if (found && !present.count(id))
            added.push_back(makeReferenceTrack(*found->first, *found->second, id));
    }
    // Without this a restore that adds nothing would still set the list and fetch again.
    if (added.empty())
        co_return;

    // Starts from the full current list, so tracks already shown are kept, and sorts old and new
    // together.
    std::vector<ChipTrackDef> tracks = vm->userBigWigTracks();
    tracks.insert(tracks.end(), added.begin(), added.end());
    sortReferenceTracks(tracks);
    vm->setUserBigWigTracks(std::move(tracks));
    vm->fetchTracks();
}
