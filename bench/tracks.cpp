// The annotation tracks' own paint code into a QImage, and the work they do
// outside painting. Run with QT_QPA_PLATFORM=offscreen.

#include "dataservice/Cytoband.h"
#include "viewer/tracks/CytobandRegionTrack.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <random>

using namespace tracks;

namespace {

tracks::TrackColors colors()
{
    return {QColor(13, 54, 81), QColor(232, 100, 57), QColor(236, 236, 236), QColor(199, 148, 242),
            QColor(140, 76, 217)};
}

// 500 coding transcripts with 8 exons each, spread over [start, start + span].
std::vector<GenomicTranscript> transcripts(qint64 start, qint64 span)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<qint64> pos(start, start + span - 60'000);
    std::uniform_int_distribution<qint64> len(5'000, 60'000);
    std::vector<GenomicTranscript> out;
    for (int i = 0; i < 500; ++i) {
        GenomicTranscript t;
        t.chrom = "chr1";
        t.start = pos(random);
        t.end = t.start + len(random);
        t.geneName = QStringLiteral("GENE%1").arg(i);
        t.transcriptId = QStringLiteral("ENST%1").arg(i);
        t.strand = i % 2 ? "+" : "-";
        t.cdsStart = t.start + 1000;
        t.cdsEnd = t.end - 1000;
        std::vector<std::optional<qint64>> phases;
        for (int e = 0; e < 8; ++e) {
            const qint64 s = t.start + (t.end - t.start - 300) * e / 7;
            t.exons.push_back({s, s + 300});
            phases.push_back(e == 0 ? std::nullopt : std::optional<qint64>(e % 3));
        }
        t.exonPhases = phases;
        t.cancerRelevant = i % 7 == 0;
        out.push_back(std::move(t));
    }
    return out;
}

CytobandRegionTrack geneTrack(bool dragging)
{
    CytobandRegionTrack t;
    t.region = RegionSpec{"chr1", 50'000'000, 52'000'000, false};
    t.bands = Cytoband::loadBands("hg38").value("chr1");
    t.setGenes(transcripts(50'000'000, 2'000'000));
    t.viewWidth = 1600;
    t.guideBps = {50'600'000, 51'200'000};
    t.poiFrac = 0.5;
    t.skipExons = dragging;
    return t;
}

void paintCytoband(benchmark::State &state, const CytobandRegionTrack &t, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const TrackColors c = colors();
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        t.draw(p, size, c);
    }
}

void BM_CytobandGenesAtRest(benchmark::State &state)
{
    paintCytoband(state, geneTrack(false), QSize(1600, 120));
}

void BM_CytobandGenesDragging(benchmark::State &state)
{
    paintCytoband(state, geneTrack(true), QSize(1600, 120));
}

// 300 bp inside chr1's 3.4 Mb centromere: the hatching stays on the canvas.
void BM_CytobandInsideCentromere(benchmark::State &state)
{
    CytobandRegionTrack t;
    t.region = RegionSpec{"chr1", 123'000'000, 123'000'300, false};
    t.bands = Cytoband::loadBands("hg38").value("chr1");
    t.viewWidth = 1600;
    paintCytoband(state, t, QSize(1600, 120));
}

void BM_GeneHitRects(benchmark::State &state)
{
    const CytobandRegionTrack t = geneTrack(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.computeGeneHitRects(QSizeF(1600, 120)));
}

} // namespace

BENCHMARK(BM_CytobandGenesAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CytobandGenesDragging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CytobandInsideCentromere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneHitRects)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ONE"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
