// The public catalogue as the picker sheet receives it at every showing:
// decoding a catalogue of 2,000 tracks (100 cell lines × 20), which the store
// does on a worker thread, and building the sheet's grouped tree model on the
// GUI thread (budget 16 ms together); and applying 500 picks to a view model
// (budget 5 ms), with and without the track fetch it starts.

#include "cloud/CloudClient.h"
#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"
#include "viewer/tracks/ReferenceTrackPicker.h"
#include "viewer/tracks/ReferenceTracks.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Times the two stages a catalogue goes through, JSON to PublicCatalog and PublicCatalog to
// grouped model rows, together and apart, then the turning of a pick set into tracks.
// catalogueJson supplies the input for all four benchmarks and runs before their timed loops. The
// two apply benchmarks use the same 500 picks; one goes through a MultiRegionViewModel and a
// network client, the other repeats the steps by hand without either. Both install a local
// Settings object as the process-wide instance and must clear it again before that object goes out
// of scope.
const char *categories[] = {"histone_chip", "tf_chip", "atac", "wgbs", "dnase"};

// Track ids repeat in each cell line (track0, track1, ...), so a track is only identified by the
// pair "cell3/track7". The source_id stays distinct while a line has at most 100 tracks: c = 3, t
// = 7 gives ENCFF307.
QByteArray catalogueJson(int cellLines, int tracksPerCellLine)
{
    QJsonArray lines;
    for (int c = 0; c < cellLines; ++c) {
        QJsonArray tracks;
        // The categories repeat every five tracks: t = 7 takes index 2, "atac". With 20 tracks,
        // each cell line has four tracks in each category.
        for (int t = 0; t < tracksPerCellLine; ++t)
            tracks.append(QJsonObject{{"id", QStringLiteral("track%1").arg(t)},
                                      {"display_name", QStringLiteral("Track %1 of cell line %2").arg(t).arg(c)},
                                      {"short_label", QStringLiteral("T%1").arg(t)},
                                      {"category", categories[t % 5]},
                                      {"description", "A reference signal track with a description of some length"},
                                      {"source_id", QStringLiteral("ENCFF%1").arg(c * 100 + t)},
                                      {"file", QStringLiteral("s3://catalog/hg38/c%1_t%2.bw").arg(c).arg(t)},
                                      {"color_hint", "chipteal"}});
        lines.append(QJsonObject{{"id", QStringLiteral("cell%1").arg(c)},
                                 {"display_name", QStringLiteral("Cell line %1").arg(c)},
                                 {"description", "A cell line"},
                                 {"source", c % 2 ? "ENCODE" : "Roadmap"},
                                 {"tracks", tracks}});
    }
    return QJsonDocument(QJsonObject{{"version", "1"}, {"assembly", "hg38"}, {"cell_lines", lines}})
        .toJson(QJsonDocument::Compact);
}

void DecodeAndGroup(benchmark::State &state)
{
    const QByteArray body = catalogueJson(100, 20);
    ReferenceTrackPickerModel model;
    for (auto _ : state) {
        // The catalogue lives for one pass, so freeing its 2,000 tracks is timed along with
        // decoding and grouping them.
        const PublicCatalog catalog = json::decode<PublicCatalog>(body);
        model.setCatalog(&catalog);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(DecodeAndGroup)->Unit(benchmark::kMillisecond);

void Apply500Picks(benchmark::State &state)
{
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    // Code reached from applyReferenceTrackPicks can then find settings through the global
    // instance, held in memory so that no disk write enters the timing.
    core::Settings::setInstance(&settings);
    CloudClient client(QUrl("http://127.0.0.1:9"));
    TileClient::setClient(&client);
    const PublicCatalog catalog = json::decode<PublicCatalog>(catalogueJson(100, 20));
    QSet<QString> picks;
    // Five consecutive picks go to each cell line, and the track number wraps at 20: i = 23 gives
    // cell4/track3. All 500 ids are distinct and present in the catalogue.
    for (int i = 0; i < 500; ++i)
        picks.insert(QStringLiteral("cell%1/track%2").arg(i / 5).arg(i % 20));
    MultiRegionViewModel vm("/data/sample.mcool", {1'000, 10'000}, ChromSizes{{"chr1", 1'000'000}}, {"chr1"}, {},
                            std::nullopt, std::nullopt);
    for (auto _ : state) {
        applyReferenceTrackPicks(catalog, picks, vm);
        state.PauseTiming();
        // Emptying the list off the clock makes each pass apply the picks to a view model without
        // user tracks, not to the result of the pass before.
        vm.setUserBigWigTracks({});
        vm.fetchTracks(); // cancels the fetches started above
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The global pointers refer to locals of this function, so they are cleared before those are
    // destroyed.
    TileClient::setClient(nullptr);
    core::Settings::setInstance(nullptr);
}
BENCHMARK(Apply500Picks)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
// The store's worker-thread part.
void DecodeOnly(benchmark::State &state)
{
    const QByteArray body = catalogueJson(100, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode<PublicCatalog>(body));
}
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
// What the GUI thread does when the catalogue arrives (decoding runs on a worker).
void GroupedModel(benchmark::State &state)
{
    // Decoded once and declared before the model, so it outlives the model that is given its
    // address.
    const PublicCatalog catalog = json::decode<PublicCatalog>(catalogueJson(100, 20));
    ReferenceTrackPickerModel model;
    for (auto _ : state) {
        model.setCatalog(&catalog);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(GroupedModel)->Unit(benchmark::kMillisecond);
}

namespace {
// apply without the view model's track fetch: resolve, make, sort, store.
void Apply500NoFetch(benchmark::State &state)
{
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    core::Settings::setInstance(&settings);
    const PublicCatalog catalog = json::decode<PublicCatalog>(catalogueJson(100, 20));
    QSet<QString> picks;
    for (int i = 0; i < 500; ++i)
        picks.insert(QStringLiteral("cell%1/track%2").arg(i / 5).arg(i % 20));
    for (auto _ : state) {
        QStringList ids(picks.cbegin(), picks.cend());
        // A QSet has no defined order, so sorting fixes the order of the stored ids. It compares
        // text, not numbers: cell10/track10 comes before cell2/track10.
        ids.sort();
        std::vector<ChipTrackDef> tracks;
        for (const QString &id : ids)
            if (const auto found = catalog.lookup(id))
                tracks.push_back(makeReferenceTrack(*found->first, *found->second, id));
        sortReferenceTracks(tracks);
        settings.setValue("x", referenceTrackIDsJSON(ids));
        benchmark::DoNotOptimize(tracks);
    }
    core::Settings::setInstance(nullptr);
}
BENCHMARK(Apply500NoFetch)->Unit(benchmark::kMillisecond);
}

// The library's ready-made main is not used because the Qt application object has to exist before
// the benchmarks run.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
