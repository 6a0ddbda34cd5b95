// Decoding tile replies: a raw float32 tile/bytes body against a plain memcpy of
// the same bytes, and a JSON batch of three base64 tiles.

#include "dataservice/TileClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Fills rows * cols floats with a ramp that restarts every 977 entries, running from 0 up to 976 *
// 0.25 = 244 and then back to 0, so the content is the same on each run.
QByteArray tileBytes(int rows, int cols)
{
    // Widening rows first keeps the product out of int arithmetic. The buffer starts
    // uninitialized, so the loop below has to write each element before the array is returned.
    QByteArray bytes(qsizetype(rows) * cols * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *f = reinterpret_cast<float *>(bytes.data());
    for (qsizetype i = 0; i < qsizetype(rows) * cols; ++i)
        f[i] = float(i % 977) * 0.25f;
    return bytes;
}

// Pairs an n by n body with headers that state the same n. For n = 2048 the body is 2048 * 2048 *
// 4 = 16,777,216 bytes; change the shape and the body together.
core::HttpReply tileReply(int n)
{
    core::HttpReply reply;
    reply.status = 200;
    reply.body = tileBytes(n, n);
    reply.headers = {{"X-Shape-Rows", QByteArray::number(n)}, {"X-Shape-Cols", QByteArray::number(n)},
                     {"X-Mode", "observed"}, {"X-Normalization", "weight"},
                     {"X-Server-Ms", "12"}, {"X-Cache-Hit", "1"}};
    return reply;
}

void BM_DecodeTileBytes(benchmark::State &state)
{
    const core::HttpReply reply = tileReply(int(state.range(0)));
    for (auto _ : state) {
        // The tile is local to the iteration, so destroying it is timed along with decoding it.
        BinaryTileResponse tile = TileClient::decodeTileBytes(reply);
        benchmark::DoNotOptimize(tile.floats.data());
    }
    state.SetBytesProcessed(state.iterations() * reply.body.size());
}

// The reference: the same bytes copied into a freshly allocated buffer.
void BM_MemcpyFresh(benchmark::State &state)
{
    const QByteArray bytes = tileBytes(int(state.range(0)), int(state.range(0)));
    for (auto _ : state) {
        // Plain new char[] leaves the memory unset, so no zeroing pass is added to the copy being
        // measured.
        std::unique_ptr<char[]> out(new char[size_t(bytes.size())]);
        std::memcpy(out.get(), bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(out.get());
        // Nothing reads the copy, so this barrier makes the compiler treat the written bytes as
        // observed and keep the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The same into a buffer reused across iterations (no allocation, pages warm).
void BM_MemcpyReused(benchmark::State &state)
{
    const QByteArray bytes = tileBytes(int(state.range(0)), int(state.range(0)));
    std::unique_ptr<char[]> out(new char[size_t(bytes.size())]);
    for (auto _ : state) {
        std::memcpy(out.get(), bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Base64 turns 3 bytes into 4 characters, so with n = 1024 each tile's 4,194,304 bytes become
// 5,592,408 characters, and the reported rate counts that larger text rather than the floats.
core::HttpReply batchReply(int n)
{
    QJsonArray results;
    for (int i = 0; i < 3; ++i) {
        results.append(QJsonObject{{"index", i},
                                   {"data", QString::fromLatin1(tileBytes(n, n).toBase64())},
                                   {"shape", QJsonArray{n, n}},
                                   {"mode", "observed"},
                                   {"normalization", "weight"},
                                   {"server_ms", 40},
                                   {"phase_ms", QJsonObject{{"pixel", 30}, {"cache_hit", 0}}}});
    }
    core::HttpReply reply;
    reply.status = 200;
    reply.body = QJsonDocument(QJsonObject{{"results", results}}).toJson(QJsonDocument::Compact);
    return reply;
}

void BM_DecodeTileBatch(benchmark::State &state)
{
    const core::HttpReply reply = batchReply(int(state.range(0)));
    for (auto _ : state) {
        auto tiles = TileClient::decodeTileBatch(reply);
        benchmark::DoNotOptimize(tiles.data());
    }
    // MB/s of JSON.
    state.SetBytesProcessed(state.iterations() * reply.body.size());
}

} // namespace

BENCHMARK(BM_DecodeTileBytes)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFresh)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReused)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTileBatch)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
