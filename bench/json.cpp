// Decoding and re-encoding sample-like records with the strict JSON layer.

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Stands for a sample record in these benchmarks. fromJson asks for camelCase keys while
// makeRecords writes snake_case ones, so decoding relies on json::Keys::SnakeCase, which both
// decoding benchmarks pass.
struct SampleLike {
    QUuid id;
    QString name;
    std::optional<QString> diseaseType;
    qint64 createdAt = 0;
    double purity = 0;
    bool isOwner = false;
    std::vector<QString> files;
    std::map<QString, QJsonValue> metadata;

    static SampleLike fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        SampleLike s;
        s.id = o.get<QUuid>(u"id");
        s.name = o.get<QString>(u"name");
        // Read with opt because makeRecords leaves this key out of some records; the fields read
        // with get are present in each one.
        s.diseaseType = o.opt<QString>(u"diseaseType");
        s.createdAt = o.get<qint64>(u"createdAt");
        s.purity = o.get<double>(u"purity");
        s.isOwner = o.get<bool>(u"isOwner");
        s.files = o.get<std::vector<QString>>(u"files");
        s.metadata = o.get<std::map<QString, QJsonValue>>(u"metadata");
        return s;
    }

    QJsonValue toJson() const
    {
        // The keys are spelled in snake_case here because json::encode is called without a key
        // mode. They match the names makeRecords writes.
        return json::ObjectWriter()
            .put("id", id)
            .put("name", name)
            .put("disease_type", diseaseType)
            .put("created_at", createdAt)
            .put("purity", purity)
            .put("is_owner", isOwner)
            .put("files", files)
            .put("metadata", metadata);
    }
};

// Builds a compact JSON array of n records. The ids are random, but their text has a fixed length,
// so the byte count for a given n is the same on every run.
QByteArray makeRecords(int n)
{
    QJsonArray array;
    for (int i = 0; i < n; ++i) {
        QJsonObject o{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"name", QStringLiteral("Sample %1").arg(i)},
                      {"created_at", qint64(1700000000000) + i},
                      {"purity", 0.5 + (i % 50) / 100.0},
                      {"is_owner", i % 2 == 0},
                      {"files", QJsonArray{"sample.mcool", "svs.bedpe", "cnv.tsv"}},
                      {"metadata", QJsonObject{{"tissue", "blood"}, {"batch", i % 7}}}};
        // Records 0, 3, 6 and so on get no disease type, so both the present and the absent case
        // of the optional field are decoded.
        if (i % 3)
            o.insert("disease_type", "AML");
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Times the full round trip: bytes to records and back to bytes. The input is built once, outside
// the timed loop.
void BM_DecodeEncodeRecords(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QByteArray bytes = makeRecords(n);
    for (auto _ : state) {
        auto records = json::decode<std::vector<SampleLike>>(bytes, {json::Keys::SnakeCase});
        QByteArray out = json::encode(records);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Counts the input bytes alone; the encoded output is not added.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_DecodeEncodeRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

namespace {
void BM_ParseOnly(benchmark::State &state)
{
    const QByteArray bytes = makeRecords(int(state.range(0)));
    for (auto _ : state) {
        auto v = json::parse(bytes);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray bytes = makeRecords(int(state.range(0)));
    // Parsed once before the loop, so the timing covers just the step from parsed JSON to structs,
    // which BM_ParseOnly leaves out.
    const QJsonValue parsed = json::parse(bytes);
    for (auto _ : state) {
        auto records = json::Value(parsed, json::Keys::SnakeCase, {}).as<std::vector<SampleLike>>();
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace
BENCHMARK(BM_ParseOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
