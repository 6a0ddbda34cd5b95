// The annotation tracks' own paint code into a QImage, and the work they do
// outside painting. Run with QT_QPA_PLATFORM=offscreen (ONE=1 keeps Qt's
// raster helpers on one thread, for steadier figures on a busy machine).

#include "core/Settings.h"
#include "dataservice/Cytoband.h"
#include "viewer/tracks/BamTrackArea.h"
#include "viewer/tracks/ChipTrackArea.h"
#include "viewer/tracks/CytobandRegionTrack.h"
#include "viewer/tracks/LinkageTrackArea.h"

#include <QApplication>
#include <QMouseEvent>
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
    // The fixed seed gives the same transcripts on each run, which keeps timings comparable.
    std::mt19937 random(11);
    // Holding back 60,000, the longest length drawn below, keeps each end within start + span. The
    // span must therefore be at least 60,000, or the range would be inverted.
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
        // The shortest transcript is 5,000 long, so trimming 1,000 from both ends still leaves at
        // least 3,000 between cdsStart and cdsEnd.
        t.cdsStart = t.start + 1000;
        t.cdsEnd = t.end - 1000;
        std::vector<std::optional<qint64>> phases;
        for (int e = 0; e < 8; ++e) {
            // Spaces the exons evenly so that the first begins at t.start and the last ends
            // exactly at t.end. For a length of 5,000 the offsets are 0, 671, 1342 and so on up to
            // 4,700, far enough apart that the 300-long exons never overlap.
            const qint64 s = t.start + (t.end - t.start - 300) * e / 7;
            t.exons.push_back({s, s + 300});
            // The first exon has no phase; the other seven get 1, 2, 0, 1, 2, 0, 1.
            phases.push_back(e == 0 ? std::nullopt : std::optional<qint64>(e % 3));
        }
        t.exonPhases = phases;
        t.cancerRelevant = i % 7 == 0;
        out.push_back(std::move(t));
    }
    return out;
}

// Both variants carry the same 500 transcripts, all inside the visible region, and differ only in
// skipExons, so the gap between their timings is the cost of that switch. At 2,000,000 bp over
// 1600 pixels, one pixel covers 1,250 bp and an exon is about a quarter of a pixel wide.
CytobandRegionTrack geneTrack(bool dragging)
{
    CytobandRegionTrack t;
    t.region = RegionSpec{"chr1", 50'000'000, 52'000'000, false};
    t.bands = Cytoband::loadBands("hg38").value("chr1");
    t.setGenes(transcripts(50'000'000, 2'000'000));
    // Has to match the width of the QSize that the callers pass to the paint and hit-test
    // functions.
    t.viewWidth = 1600;
    t.guideBps = {50'600'000, 51'200'000};
    t.poiFrac = 0.5;
    t.skipExons = dragging;
    return t;
}

// The image is allocated once, while clearing it and opening and closing the painter are part of
// each timed frame.
void paintCytoband(benchmark::State &state, const CytobandRegionTrack &t, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const TrackColors c = colors();
    for (auto _ : state) {
        // Without the clear, antialiased and translucent pixels would build up over the previous
        // frame, and the frames would no longer be alike.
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
    // 300 bp over 1600 pixels is about 5.3 pixels per bp, so a 3.4 Mb band drawn to scale would be
    // some 18 million pixels wide. This is the case that shows whether drawing cost follows the
    // band or the canvas.
    t.region = RegionSpec{"chr1", 123'000'000, 123'000'300, false};
    t.bands = Cytoband::loadBands("hg38").value("chr1");
    t.viewWidth = 1600;
    paintCytoband(state, t, QSize(1600, 120));
}

// Times only the geometry, with no image or painter; the track is built before the loop.
void BM_GeneHitRects(benchmark::State &state)
{
    const CytobandRegionTrack t = geneTrack(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.computeGeneHitRects(QSizeF(1600, 120)));
}

// --- linkage ---

StripColors stripTestColors()
{
    return {QColor(13, 54, 81), QColor(232, 100, 57), Qt::black, QColor(0, 0, 0, 128), QColor(236, 236, 236)};
}

// Builds one half of the two-region strip. The sides differ in position, in padLeft and in noise
// seed, so the two halves do not draw identical curves.
LinkageRegionTrack linkageStrip(bool regionB, int stride)
{
    std::mt19937 random(regionB ? 5 : 3);
    std::normal_distribution<float> noise(0, 0.6f);
    LinkageRegionTrack t;
    t.oeMode = true;
    t.linearScale = false;
    t.isRegionB = regionB;
    t.padLeft = !regionB;
    t.region = RegionSpec{"chr1", regionB ? 60'000'000 : 10'000'000, regionB ? 62'000'000 : 12'000'000, false};
    // The data reaches 500,000 bp past the view on both sides, giving 3 Mb of data around 2 Mb of
    // visible region, so part of the data lies outside what is shown.
    t.dataRegion = RegionSpec{"chr1", t.region.startBp - 500'000, t.region.endBp + 500'000, false};
    for (int i = 0; i < 2000; ++i) {
        // A sine of amplitude 0.8 that repeats about every 251 entries, plus noise whose standard
        // deviation is 0.6 * 0.2 = 0.12.
        t.linkage.push_back(std::sin(i / 40.0f) * 0.8f + noise(random) * 0.2f);
        t.poiLinkage.push_back(std::cos(i / 25.0f) * 0.6f);
    }
    t.sharedAvgMax = 1.0986123f;
    // The POI curve peaks at 0.6, so it stays below this shared maximum.
    t.sharedPoiMax = 0.8f;
    t.poiFrac = 0.4;
    t.guideBps = {t.region.startBp + 500'000, t.region.startBp + 1'300'000};
    t.strideFactor = stride;
    return t;
}

void paintLinkage(benchmark::State &state, int stride)
{
    // Both halves are built before timing starts, so only clearing and painting are measured.
    const LinkageRegionTrack a = linkageStrip(false, stride), b = linkageStrip(true, stride);
    QImage img(1600, 36, QImage::Format_ARGB32_Premultiplied);
    const StripColors c = stripTestColors();
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        a.paint(p, QSizeF(800, 36), c);
        // Moves the second half to x = 800. The painter is new in each iteration, so the shift
        // does not add up from frame to frame.
        p.translate(800, 0);
        b.paint(p, QSizeF(800, 36), c);
    }
}

// At rest and dragging run the same data and differ only in strideFactor, 1 here and 5 below.
void BM_LinkageAtRest(benchmark::State &state) { paintLinkage(state, 1); }
void BM_LinkageDragging(benchmark::State &state) { paintLinkage(state, 5); }

// --- ChIP-seq ---

ChipRegionTrack chipStrip(bool regionB, int stride)
{
    ChipRegionTrack t;
    t.isRegionB = regionB;
    t.padLeft = !regionB;
    t.region = RegionSpec{"chr1", regionB ? 60'000'000 : 10'000'000, regionB ? 61'000'000 : 11'000'000, false};
    // Unlike the linkage strip there is no margin: the data covers exactly the visible 1 Mb, with
    // 1,000 values per track.
    t.dataRegion = t.region;
    t.strideFactor = stride;
    t.guideBps = {t.region.startBp + 300'000};
    t.poiFrac = 0.6;
    for (int k = 0; k < 10; ++k) {
        ChipTrackDef def;
        def.name = QStringLiteral("track%1").arg(k);
        // Hues step by 36 from 0 to 324, which stays under the limit of 360 that fromHsv accepts.
        def.color = QColor::fromHsv(k * 36, 200, 200);
        t.tracks.push_back(def);
        // Every thirteenth value is missing, 77 of the 1,000, so painting has to deal with gaps.
        // The rest swing between 0.5 and 3.5, and the period grows with k, from about 31 entries
        // to about 88.
        std::vector<std::optional<double>> values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(i % 13 == 0 ? std::nullopt : std::optional<double>(2 + 1.5 * std::sin(i / (5.0 + k))));
        t.chipData.insert(def.name, values);
        // Data and maximum are both keyed by the track name, so names have to be unique or a later
        // track would replace an earlier one. 3.5 is the top of the sine, 2 + 1.5.
        t.sharedMaxByTrack.insert(def.name, 3.5);
    }
    return t;
}

void paintChip(benchmark::State &state, int stride)
{
    const ChipRegionTrack a = chipStrip(false, stride), b = chipStrip(true, stride);
    QImage img(1600, 360, QImage::Format_ARGB32_Premultiplied);
    const StripColors c = stripTestColors();
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        a.paint(p, QSizeF(800, 360), c, 0);
        p.translate(800, 0);
        b.paint(p, QSizeF(800, 360), c, 0);
    }
}

void BM_ChipAtRest(benchmark::State &state) { paintChip(state, 1); }
void BM_ChipDragging(benchmark::State &state) { paintChip(state, 5); }

// --- reads ---

std::vector<ReadAlignment> manyReads(qint64 start)
{
    std::mt19937 random(17);
    // The last possible start is start + 9,849, so a read of 150 ends at start + 9,999 at the
    // latest, the end of the region that the paint benchmark shows. 2,000 such reads cover each
    // base about 30 times on average.
    std::uniform_int_distribution<qint64> pos(start, start + 9'999 - 150);
    std::vector<ReadAlignment> reads;
    for (int i = 0; i < 2000; ++i) {
        ReadAlignment r;
        r.start = pos(random);
        r.end = r.start + 150;
        r.strand = "+";
        // The two clips follow different cycles, so reads occur with a left clip, a right clip,
        // neither, or both, as at i = 0 and i = 99.
        r.softClipLeft = i % 9 == 0 ? 5 : 0;
        r.softClipRight = i % 11 == 0 ? 7 : 0;
        for (int m = 0; m < 4; ++m)
            r.mismatches.push_back({r.start + 10 + m * 30, "A", "G"});
        // Offset 40 is also where the second mismatch sits (10, 40, 70, 100), so each read has two
        // events at one position.
        r.insertions = std::vector<BaseEvent>{{r.start + 40, 2}};
        r.deletions = std::vector<BaseEvent>{{r.start + 90, 3}};
        reads.push_back(std::move(r));
    }
    // Starts are random, so the reads are sorted here, outside the timed loops of both benchmarks
    // that use them.
    sortReadsForDisplay(reads);
    return reads;
}

void BM_ReadsPaint(benchmark::State &state)
{
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    // The instance points at a local object. The inner block destroys the area and the view model
    // while it is still installed, and it is cleared before settings goes out of scope.
    core::Settings::setInstance(&settings);
    {
        MultiRegionViewModel vm("s3://demo/a.mcool", {1000}, ChromSizes{{"chr1", 248'956'422}}, {"chr1"}, QString(),
                                std::nullopt, std::nullopt);
        vm.setRegionA(RegionSpec{"chr1", 1'000'000, 1'009'999, false});
        vm.setReadsA(manyReads(1'000'000));
        // Larger than the 2,000 reads supplied, so the view model reports more reads than it
        // holds.
        vm.setTotalReadsA(2500);
        // Declared after vm, whose pointer it takes, so it is destroyed first.
        BamTrackArea area(&vm);
        area.resize(1600, 650);
        QImage img(1600, 650, QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            img.fill(Qt::transparent);
            QPainter p(&img);
            // Paints straight into the image, so the widget is never shown and no paint event is
            // involved.
            area.paintCanvas(p, QSizeF(1600, 650));
        }
    }
    core::Settings::setInstance(nullptr);
}

void BM_ReadsPacking(benchmark::State &state)
{
    // The reads are const, so each iteration packs the same sorted input.
    const std::vector<ReadAlignment> reads = manyReads(1'000'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(packRows(reads));
}

// One hover step of the linkage area: the fractions and the POI write, with
// no tiles loaded and no repaint.
void BM_HoverStep(benchmark::State &state)
{
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    core::Settings::setInstance(&settings);
    {
        MultiRegionViewModel vm("s3://demo/a.mcool", {1000}, ChromSizes{{"chr1", 248'956'422}}, {"chr1"}, QString(),
                                std::nullopt, std::nullopt);
        vm.setViewMode(ViewMode::multi);
        vm.setRegionA(RegionSpec{"chr1", 1'000'000, 2'000'000, false});
        vm.setRegionB(RegionSpec{"chr1", 5'000'000, 7'000'000, false});
        LinkageTrackArea area(&vm);
        area.resize(1600, 36);
        double x = 0;
        for (auto _ : state) {
            // Moves 7 pixels per step, up to 1596 and then back to 0, so x stays inside the
            // 1600-wide area and no two consecutive events share a position.
            x = x > 1590 ? 0 : x + 7;
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), QPointF(x, 10), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // sendEvent runs the handler before it returns, so the step is fully timed and the
            // event can live on the stack.
            QCoreApplication::sendEvent(&area, &move);
        }
    }
    core::Settings::setInstance(nullptr);
}

} // namespace

BENCHMARK(BM_LinkageAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkageDragging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChipAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChipDragging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadsPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadsPacking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CytobandGenesAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CytobandGenesDragging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CytobandInsideCentromere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneHitRects)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Only the presence of the variable counts, so ONE=0 limits the threads too. The cap is set
    // before any benchmark runs.
    if (qEnvironmentVariableIsSet("ONE"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
