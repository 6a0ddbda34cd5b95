// The genome-wide model's work on the GUI thread: a matrix tier from reply body
// to publication, the colour range, and an ideogram point-of-interest reply.

#include "dataservice/TileClient.h"
#include "genomewide/IdeogramViewModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// The demo layout at a resolution: 24 primary chromosomes, chrM and a contig.
std::vector<ChromBinInfo> layoutAt(qint64 resolution, qint64 *total)
{
    std::map<QString, qint64> sizes = grch38ChromosomeLengths();
    std::vector<ChromBinInfo> layout = IdeogramViewModel::chromBinLayout(sizes, resolution);
    // The last primary chromosome's end is the first free bin, so the two extras follow without a
    // gap. Were it to start at bin 600 with 12 bins, n is 612, chrM takes bin 612, the contig 613,
    // and the total is 614.
    qint64 n = layout.back().startBin + layout.back().nBins;
    layout.push_back({"chrM", n, 1});
    layout.push_back({"chrUn_KI270742v1", n + 1, 1});
    *total = n + 2;
    return layout;
}

// Encodes the floats' raw memory, four bytes each in the host's byte order, with no count or
// header; the reply carries the length separately as n_bins.
QString base64(const std::vector<float> &v)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size() * sizeof(float))).toBase64());
}

// A tier reply; with n given, a layout padded or cut to n bins.
QByteArray tierBody(qint64 resolution, qint64 forceBins = 0)
{
    qint64 n = 0;
    std::vector<ChromBinInfo> layout = layoutAt(resolution, &n);
    // The pad begins at the first free bin, so the bins stay contiguous: 633 bins forced to 2048
    // give a contig at 633 with 1415 bins. n must change before the matrix and row sums are sized
    // from it.
    if (forceBins > 0) {
        // One extra contig holds the difference.
        layout.push_back({"chrUn_pad", n, forceBins - n});
        n = forceBins;
    }
    // A fixed seed gives the same matrix in every run, which keeps timings comparable.
    QRandomGenerator rng(7);
    std::vector<float> m(static_cast<size_t>(n * n));
    for (float &v : m)
        v = float(rng.bounded(1000.0));
    QJsonArray chroms;
    for (const ChromBinInfo &c : layout)
        chroms.append(c.toJson());
    return QJsonDocument(QJsonObject{{"n_bins", n},
                                     {"resolution", resolution},
                                     {"chromosomes", chroms},
                                     {"row_sums", base64(std::vector<float>(size_t(n), 1.0f))},
                                     {"matrix", base64(m)}})
        .toJson(QJsonDocument::Compact);
}

void BM_TargetTierToPublication(benchmark::State &state)
{
    // Built once, outside the timing. At 2048 bins the matrix alone is 4,194,304 floats, 16 MiB,
    // or about 22.4 million base64 characters.
    const QByteArray body = state.range(0) == 0 ? tierBody(5'000'000) : tierBody(5'000'000, state.range(0));
    for (auto _ : state) {
        IdeogramViewModel vm;
        auto payload = IdeogramViewModel::decodeMatrixTier(body);
        // The payload is given away here, so each pass has to decode its own; the time covers
        // decoding, applying and the model's own lifetime.
        vm.applyMatrixPayload(std::move(*payload));
        benchmark::DoNotOptimize(vm.matrixTotalBins());
    }
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_TargetTierToPublication)->Arg(0)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_ComputeLinkageRange(benchmark::State &state)
{
    IdeogramViewModel vm;
    // Applied before the loop, so decoding stays out of the measured time.
    vm.applyMatrixPayload(std::move(*IdeogramViewModel::decodeMatrixTier(tierBody(5'000'000))));
    for (auto _ : state)
        vm.computeLinkageRange();
    state.counters["bins"] = double(vm.matrixTotalBins());
}
BENCHMARK(BM_ComputeLinkageRange)->Unit(benchmark::kMillisecond);

void BM_IdeogramPoiReply(benchmark::State &state)
{
    qint64 n = 0;
    const std::vector<ChromBinInfo> layout = layoutAt(2'000'000, &n);
    // One value per bin, chrM and the contig included, to match the layout that slices it.
    std::vector<float> row(static_cast<size_t>(n), 3.5f);
    const QByteArray body =
        QJsonDocument(QJsonObject{{"n_bins", n}, {"bin", 5}, {"row", base64(row)}}).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        const auto reply = json::decode<PoiRowResponse>(body);
        const auto values = TileClient::floatsFromBase64(reply.row);
        benchmark::DoNotOptimize(IdeogramViewModel::sliceByLayout(*values, layout));
    }
    state.counters["values"] = double(n);
}
BENCHMARK(BM_IdeogramPoiReply)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags it recognises out of argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
