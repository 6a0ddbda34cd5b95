// The sample record and list answers: decoding devcloud's 40,000-SNV record
// (SampleInfo::decode's one-pass reader, its parse and record reading apart;
// and, for comparison, the road through Qt's JSON tree, Qt's parse and our tree
// apart), the display text of its cells, and one page of 50 list rows.

#include "DemoSamples.h"

#include "samples/RecordJson.h"
#include "samples/SampleInfo.h"
#include "samples/SampleRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and handed out by reference after that, so each benchmark reads
// identical bytes and the 40,000 variants are generated once per process.
const QByteArray &largeRecord()
{
    static const QByteArray bytes = backend::demo::largeSnvRecord(40000);
    return bytes;
}

void BM_RecordOnePassParse(benchmark::State &state)
{
    // Declared outside the loop so the parsed tree outlives the timed statement; a local inside
    // the loop would be destroyed while the clock runs.
    AnyCodable kept;
    for (auto _ : state) {
        kept = recordjson::parse(largeRecord());
        state.PauseTiming();
        // Assigning an empty value frees the tree with the clock stopped, and leaves the next
        // timed assignment nothing old to release.
        kept = AnyCodable();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordOnePassParse)->Unit(benchmark::kMillisecond);

// The result is a temporary that dies in the same statement, so its release counts towards the
// time, unlike in the benchmarks that keep their result.
void BM_QtRoadParseOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(largeRecord()));
    state.counters["MB"] = double(largeRecord().size()) / 1e6;
}
BENCHMARK(BM_QtRoadParseOnly)->Unit(benchmark::kMillisecond);

void BM_QtRoadTreeOnly(benchmark::State &state)
{
    // Parsed once before the loop, which leaves only the reading of Qt's tree into a SampleInfo to
    // be timed.
    const QJsonValue parsed = json::parse(largeRecord());
    std::optional<SampleInfo> kept;
    for (auto _ : state) {
        kept.emplace(SampleInfo::fromJson(json::Value(parsed, json::Keys::AsIs, QString())));
        // Releasing the record is not part of decoding it.
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QtRoadTreeOnly)->Unit(benchmark::kMillisecond);

void BM_RecordDecode(benchmark::State &state)
{
    std::optional<SampleInfo> kept;
    for (auto _ : state) {
        kept.emplace(SampleInfo::decode(largeRecord()));
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordDecode)->Unit(benchmark::kMillisecond);

void BM_StringValuePerCell(benchmark::State &state)
{
    const SampleInfo info = SampleInfo::decode(largeRecord());
    const QList<TableRow> &rows = info.results.snvIndel->data;
    // Summed over every iteration, because the rate below is taken over the whole run.
    qint64 cells = 0;
    for (auto _ : state) {
        for (const TableRow &row : rows)
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                benchmark::DoNotOptimize(it.value().stringValue());
                ++cells;
            }
    }
    state.SetItemsProcessed(cells);
    // The rate is cells per second, and inverting it gives seconds per cell, which the console
    // prints with a prefix: 2,000,000 cells in 0.1 s give 5e-8, shown as 50n.
    state.counters["ns_per_cell"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_StringValuePerCell)->Unit(benchmark::kMillisecond);

// The metrics hold one number and one string, so both kinds of value are decoded. The ids are
// random on each call, so the page differs between calls and is made once, before the timed loop.
QByteArray listPage()
{
    QJsonArray rows;
    for (int i = 0; i < 50; ++i)
        rows.append(QJsonObject{
            {"sample_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"sample_name", QString("PT-%1").arg(1000 + i)},
            {"tumor_type", "Colorectal adenocarcinoma"},
            {"report_id", QString("RPT-%1").arg(i)},
            {"report_date", "2025-10-21"},
            {"is_public", i == 3},
            {"is_yours", true},
            {"owner_username", "demo"},
            {"findings_summary",
             QJsonObject{{"variant_counts", QJsonObject{{"svs", 12}, {"cnv", 4}, {"snv_indel", 310}}},
                         {"metrics", QJsonObject{{"Mean Coverage", 31.4}, {"Purity", "0.82"}}},
                         {"highlights", QJsonArray{"BCR::ABL1", "TP53 p.R175H"}}}}});
    return QJsonDocument(QJsonObject{{"samples", rows}, {"total", 120}, {"total_in_db", 120},
                                     {"limit", 50}, {"offset", 0}})
        .toJson(QJsonDocument::Compact);
}

void BM_ListPageDecode(benchmark::State &state)
{
    const QByteArray bytes = listPage();
    // The page's keys are in snake case and have to be matched to the fields, whereas the record
    // above is read with its keys as they are.
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode<SamplesResponse>(bytes, json::Decoder{json::Keys::SnakeCase}));
}
BENCHMARK(BM_ListPageDecode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
