// Decoding the curation answers and the per-row annotation texts the dashboard
// computes on every annotations publish.

#include "curation/AnnotationAPI.h"
#include "curation/VariantEditsAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Times JSON decoding of two synthetic 5,000-row answers, and three static SVAnnotation helpers on
// a single decoded row. Two builders produce compact JSON bytes before the timing loops start, so
// generating data is not measured. The annotations answer is timed as a bare parse, as record
// building from a parsed tree, and as one decode call, which lets a slowdown be placed in a stage.
// This constant decoder setting is shared by the decoding benchmarks, so they read keys in the
// same way.
const json::Decoder snake{json::Keys::SnakeCase};

// The ids are random, so the bytes differ between runs, but each id has 36 characters and the
// payload size stays the same.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// 5,000 SV rows, each with three catalogue candidates, two community
// candidates and four aggregation entries (about 3 MB).
QByteArray annotationsAnswer()
{
    QJsonArray rows;
    for (int i = 0; i < 5000; ++i) {
        QJsonArray candidates;
        // Deltas depend on both row and candidate: row 10 gets 10, 1010 and 2010.
        for (int c = 0; c < 3; ++c)
            candidates.append(QJsonObject{{"known_sv_id", uuid()},
                                          {"delta", 1000 * c + i},
                                          {"description", "BCR::ABL1"},
                                          {"gene1", "BCR"},
                                          {"gene2", "ABL1"},
                                          {"tumor_type", "CML"},
                                          {"source", "Mitelman"}});
        QJsonArray community;
        // Only the second community candidate (c == 1) is marked as the user's own.
        for (int c = 0; c < 2; ++c)
            community.append(QJsonObject{{"community_sv_id", uuid()},
                                         {"delta", 200 + c},
                                         {"sv_class", "BND"},
                                         {"description", "Ph+"},
                                         {"tumor_type", "ALL"},
                                         {"submitted_at", "2025-11-06T12:30:00Z"},
                                         {"share_consent", false},
                                         {"is_mine", c == 1}});
        rows.append(QJsonObject{
            {"variant_key", "svs:" + QString::number(i)},
            {"annotation_source", "auto"},
            {"annotated_at", "2025-11-06T12:30:00Z"},
            {"chosen", QJsonObject{{"known_sv_id", uuid()},
                                   {"description", "BCR::ABL1"},
                                   {"gene1", "BCR"},
                                   {"gene2", "ABL1"},
                                   {"source", "Mitelman"},
                                   {"precision", "exact"},
                                   {"strand_source", "call"}}},
            {"candidates", candidates},
            {"community_candidates", community},
            {"aggregation", QJsonObject{{"CML", 3}, {"ALL", 2}, {"MPAL", 1}, {"AML", 1}}}});
    }
    return QJsonDocument(QJsonObject{{"annotations", rows}}).toJson(QJsonDocument::Compact);
}

QByteArray editsAnswer()
{
    QJsonArray edits;
    for (int i = 0; i < 5000; ++i) {
        // The flags overlap at multiples of 21, row 0 included. Even rows carry an explicit JSON
        // null for the notes, so decoding meets both null and text; both branches are QJsonValue
        // to give the conditional one type.
        QJsonObject e{{"result_type", "svs"},
                      {"variant_key", "svs:" + QString::number(i)},
                      {"is_highlighted", i % 3 == 0},
                      {"is_hidden", i % 7 == 0},
                      {"notes", i % 2 ? QJsonValue("Checked on the map.") : QJsonValue()},
                      {"edited_by", uuid()},
                      {"edited_by_username", "demo"},
                      {"edited_at", "2025-11-06T12:30:00.123456+00:00"}};
        // Rows 0, 4, 8 and so on, 1,250 in all, get the six override keys; in the others the keys
        // are absent, not null. Row 4 gets pos1 130713950. These rows are even, so no row has both
        // overrides and a note.
        if (i % 4 == 0) {
            e.insert("chrom1_override", "chr9");
            e.insert("pos1_override", 130713946 + i);
            e.insert("orientation1_override", "+");
            e.insert("chrom2_override", "chr22");
            e.insert("pos2_override", 23290555 + i);
            e.insert("orientation2_override", "-");
        }
        edits.append(e);
    }
    return QJsonDocument(QJsonObject{{"edits", edits}}).toJson(QJsonDocument::Compact);
}

void BM_AnnotationsParseOnly(benchmark::State &state)
{
    const QByteArray bytes = annotationsAnswer();
    // Each parsed result is a temporary, so freeing it is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(bytes));
    // A plain counter, neither a rate nor an average: it reports the payload size as it is.
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_AnnotationsParseOnly)->Unit(benchmark::kMillisecond);

void BM_AnnotationsRecordsOnly(benchmark::State &state)
{
    // Parsed once up front, leaving only the step from JSON tree to records in the loop.
    const QJsonValue parsed = json::parse(annotationsAnswer());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            json::Value(parsed, snake.keys, QString()).as<AnnotationAPI::AnnotationsResponse>());
}
BENCHMARK(BM_AnnotationsRecordsOnly)->Unit(benchmark::kMillisecond);

void BM_AnnotationsDecode(benchmark::State &state)
{
    const QByteArray bytes = annotationsAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode<AnnotationAPI::AnnotationsResponse>(bytes, snake));
}
BENCHMARK(BM_AnnotationsDecode)->Unit(benchmark::kMillisecond);

// As the edits list is read: in one pass, without Qt's JSON tree.
void BM_EditsDecode(benchmark::State &state)
{
    const QByteArray bytes = editsAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(VariantEditsAPI::decodeList(bytes, snake));
}
BENCHMARK(BM_EditsDecode)->Unit(benchmark::kMillisecond);

SVAnnotation sampleAnnotation()
{
    const QByteArray bytes = annotationsAnswer();
    // Calling front() needs a non-empty list, which the 5,000 generated rows provide. The row is
    // returned by value because the decoded response is a temporary that ends with this statement.
    return json::decode<AnnotationAPI::AnnotationsResponse>(bytes, snake).annotations.front();
}

void BM_AggregationSummary(benchmark::State &state)
{
    std::optional<SVAnnotation> a = sampleAnnotation();
    // Replaces the decoded short codes with long names and uneven counts, 1,204 in total,
    // including a tie at 1.
    a->aggregation = {{"Chronic myeloid leukemia", 1200}, {"Acute lymphoblastic leukemia", 2},
                      {"Mixed phenotype acute leukemia", 1}, {"Acute myeloid leukemia", 1}};
    for (auto _ : state)
        benchmark::DoNotOptimize(SVAnnotation::aggregationSummary(a));
}
BENCHMARK(BM_AggregationSummary)->Unit(benchmark::kMicrosecond);

void BM_DisplayLabel(benchmark::State &state)
{
    const std::optional<SVAnnotation> a = sampleAnnotation();
    for (auto _ : state)
        benchmark::DoNotOptimize(SVAnnotation::displayLabel(a));
}
// With no unit given, the library reports nanoseconds.
BENCHMARK(BM_DisplayLabel);

void BM_IsUnannotated(benchmark::State &state)
{
    std::optional<SVAnnotation> a = sampleAnnotation();
    a->chosen.reset(); // walks the community list
    for (auto _ : state)
        benchmark::DoNotOptimize(SVAnnotation::isUnannotated(a));
}
BENCHMARK(BM_IsUnannotated);

} // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
