// The dashboard's pure row work on a large sample: the ISCN notation of 10,000
// SV rows against the hg38 bands (budget 15 ms), the curated SV display rows
// of 50,000 rows with 1,000 edits, half of them with corrected breakpoints
// (60 ms), and the BEDPE export of 50,000 display rows with 5,000 edits and
// 5,000 annotations: the text (80 ms) and the text written through QSaveFile
// to a local disk (120 ms).

#include "dashboard/BedpeExport.h"
#include "dashboard/Iscn.h"
#include "dashboard/VariantRows.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const char *chromosomes[] = {"chr1", "chr2", "chr3", "chr7", "chr9", "chr17", "chr22", "chrX"};
const char *strands[] = {"+", "-"};

QList<TableRow> svRows(int n)
{
    QList<TableRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qint64 p = 1'000'000 + qint64(i) * 2'357 % 100'000'000;
        const bool trans = i % 5 == 0;
        rows << TableRow{{"chrom1", chromosomes[i % 8]},
                         {"start1", p},
                         {"end1", p + 100},
                         {"strand1", strands[i % 2]},
                         {"chrom2", chromosomes[(i + (trans ? 3 : 0)) % 8]},
                         {"start2", p + 50'000 + i % 977},
                         {"end2", p + 50'100 + i % 977},
                         {"strand2", strands[(i / 2) % 2]},
                         {"SVTYPE", trans ? "BND" : "DEL"},
                         {"PE_SUPPORT", qint64(i % 90)},
                         {"SR_SUPPORT", qint64(i % 13)},
                         {"VAF", 0.25},
                         {"gene1", "GENE" + QString::number(i % 400)},
                         {"FILTER", "PASS"}};
    }
    return rows;
}

VariantEdits edits(int n, int step)
{
    VariantEdits out;
    for (int i = 0; i < n; ++i) {
        VariantEdit e;
        e.variantKey = "svs:" + QString::number(i * step);
        e.isHighlighted = i % 3 == 0;
        e.isHidden = i % 3 == 1;
        e.notes = "checked against the \"reads\"";
        e.editedByUsername = "curator";
        e.editedAt = "2026-01-02T03:04:05Z";
        if (i % 2 == 0) {
            e.chrom1Override = "chr1";
            e.pos1Override = 5'000 + i;
            e.orientation1Override = "+";
            e.chrom2Override = "chr1";
            e.pos2Override = 9'000 + i;
            e.orientation2Override = "-";
        }
        out.insert(e.variantKey, e);
    }
    return out;
}

SVAnnotations annotations(int n, int step)
{
    SVAnnotations out;
    for (int i = 0; i < n; ++i) {
        SVAnnotation a;
        a.variantKey = "svs:" + QString::number(i * step + 1);
        a.chosen = ChosenKnownSV{QUuid(), "fusion", "BCR", "ABL1", {}, "COSMIC", "exact", "+"};
        out.insert(a.variantKey, a);
    }
    return out;
}

void IscnText10k(benchmark::State &state)
{
    const Cytoband::Table bands = Cytoband::loadBands("hg38");
    const QList<TableRow> rows = curatedSvRows(svRows(10'000), {});
    for (auto _ : state)
        for (const TableRow &row : rows)
            benchmark::DoNotOptimize(iscnText(row, bands));
}
BENCHMARK(IscnText10k)->Unit(benchmark::kMillisecond);

void CuratedSvRows50k(benchmark::State &state)
{
    const QList<TableRow> data = svRows(50'000);
    const VariantEdits e = edits(1'000, 50);
    for (auto _ : state) {
        QList<TableRow> rows = curatedSvRows(data, e);
        benchmark::DoNotOptimize(rows);
        // Freeing 50,000 rows is the previous table's cost, measured apart.
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
}
BENCHMARK(CuratedSvRows50k)->Unit(benchmark::kMillisecond);

void BedpeText50k(benchmark::State &state)
{
    const VariantEdits e = edits(5'000, 10);
    const QList<TableRow> rows = curatedSvRows(svRows(50'000), e);
    const SVAnnotations a = annotations(5'000, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(BedpeExport::bedpeText(rows, a, e));
}
BENCHMARK(BedpeText50k)->Unit(benchmark::kMillisecond);

void BedpeTextAndWrite50k(benchmark::State &state)
{
    const VariantEdits e = edits(5'000, 10);
    const QList<TableRow> rows = curatedSvRows(svRows(50'000), e);
    const SVAnnotations a = annotations(5'000, 10);
    QTemporaryDir dir;
    for (auto _ : state) {
        const QByteArray bytes = BedpeExport::bedpeText(rows, a, e).toUtf8();
        QSaveFile file(dir.filePath("out.bedpe"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BedpeTextAndWrite50k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
