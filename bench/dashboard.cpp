// The dashboard's row work on a large sample: the ISCN notation of 10,000
// SV rows against the hg38 bands (budget 15 ms), the curated SV display rows
// of 50,000 rows with 1,000 edits, half of them with corrected breakpoints
// (60 ms), and the BEDPE export of 50,000 display rows with 5,000 edits and
// 5,000 annotations: the text (80 ms) and the text written through QSaveFile
// to a local disk (120 ms); and the SV variant table over 50,000 rows: its
// model (150 ms), a search keystroke (16 ms), a first header click (numeric
// 30 ms, text 60 ms), one refreshed row (5 ms) and a painted body (2 ms).
// The 40,000-row SNV table: its fill, its free, and the GUI thread's share
// of putting worked-out rows into a shown table (16 ms) and of deleting it.

#include "core/WorkerPool.h"
#include "dashboard/BedpeExport.h"
#include "dashboard/Iscn.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/VariantRows.h"
#include "dashboard/VariantTableView.h"
#include "samples/RecordJson.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

const char *chromosomes[] = {"chr1", "chr2", "chr3", "chr7", "chr9", "chr17", "chr22", "chrX"};
const char *strands[] = {"+", "-"};

// Rows as the record reader delivers them: every row's map holds the shared
// key strings, one per column name.
QList<TableRow> svRows(int n)
{
    static const QString chrom1 = sharedKey(u"chrom1"), start1 = sharedKey(u"start1"),
                         end1 = sharedKey(u"end1"), strand1 = sharedKey(u"strand1"),
                         chrom2 = sharedKey(u"chrom2"), start2 = sharedKey(u"start2"),
                         end2 = sharedKey(u"end2"), strand2 = sharedKey(u"strand2"),
                         svType = sharedKey(u"SVTYPE"), pe = sharedKey(u"PE_SUPPORT"),
                         sr = sharedKey(u"SR_SUPPORT"), vaf = sharedKey(u"VAF"),
                         gene1 = sharedKey(u"gene1"), filter = sharedKey(u"FILTER");
    QList<TableRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qint64 p = 1'000'000 + qint64(i) * 2'357 % 100'000'000;
        const bool trans = i % 5 == 0;
        rows << TableRow{{chrom1, chromosomes[i % 8]},
                         {start1, p},
                         {end1, p + 100},
                         {strand1, strands[i % 2]},
                         {chrom2, chromosomes[(i + (trans ? 3 : 0)) % 8]},
                         {start2, p + 50'000 + i % 977},
                         {end2, p + 50'100 + i % 977},
                         {strand2, strands[(i / 2) % 2]},
                         {svType, trans ? "BND" : "DEL"},
                         {pe, qint64(i % 90)},
                         {sr, qint64(i % 13)},
                         {vaf, 0.25},
                         {gene1, "GENE" + QString::number(i % 400)},
                         {filter, "PASS"}};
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

// The SV table of 50,000 display rows with the SV column set, the hg38 bands,
// 1,000 edits and 1,000 annotations.
struct SvTableFixture {
    Cytoband::Table bands = Cytoband::loadBands("hg38");
    VariantEdits e = edits(1'000, 50);
    SVAnnotations a = annotations(1'000, 50);
    VariantTable table{{"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2", "strand2", "SVTYPE",
                        "PE_SUPPORT", "VAF"},
                       curatedSvRows(svRows(50'000), e)};
    QList<VariantColumnDef> columns() const { return svColumns(bands, a, e); }
};

// Every cell's text, styled text, search text and sort key (budget 150 ms),
// worked out again over the previous table. A large table is built on a few
// threads: Time is the wall time, CPU that of all threads.
void TableModelBuild50k(benchmark::State &state)
{
    const SvTableFixture f;
    VariantTableModel model;
    for (auto _ : state)
        model.setTableAndColumns(f.table.header, f.table.data, f.columns());
}
BENCHMARK(TableModelBuild50k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same into a new model, as for a sample just opened; freeing the model
// is measured apart.
void TableModelFirstBuild50k(benchmark::State &state)
{
    const SvTableFixture f;
    for (auto _ : state) {
        auto model = std::make_unique<VariantTableModel>();
        model->setTableAndColumns(f.table.header, f.table.data, f.columns());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(TableModelFirstBuild50k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One keystroke, narrowing ("chr1" to "chr17") and widening back, on a shown
// table sorted by support (budget 16 ms each).
void TableSearchKeystroke50k(benchmark::State &state)
{
    const SvTableFixture f;
    VariantTableView view(f.table, f.columns(), {}, {}, QStringLiteral("Support"), false);
    view.resize(1000, 400);
    view.show();
    view.setSearchText("chr1");
    bool narrow = true;
    for (auto _ : state) {
        view.setSearchText(narrow ? "chr17" : "chr1");
        narrow = !narrow;
    }
}
BENCHMARK(TableSearchKeystroke50k)->Unit(benchmark::kMillisecond);

// A header click that sorts a column for the first time (its order not yet
// cached): numeric (budget 30 ms) and text (60 ms).
void TableHeaderClick50k(benchmark::State &state, const char *label)
{
    const SvTableFixture f;
    VariantTableModel model;
    model.setTableAndColumns(f.table.header, f.table.data, f.columns());
    for (auto _ : state) {
        state.PauseTiming();
        auto proxy = std::make_unique<VariantTableProxy>(&model);
        state.ResumeTiming();
        proxy->setSort(QString::fromLatin1(label), true);
        state.PauseTiming();
        proxy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(TableHeaderClick50k, numeric_support, "Support")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableHeaderClick50k, text_type, "Type")->Unit(benchmark::kMillisecond);

// A new annotation on one row: the new column set, that row worked out again,
// search, sort, selection and scroll kept (budget 5 ms).
void TableRefreshOneAnnotation50k(benchmark::State &state)
{
    const SvTableFixture f;
    VariantTableView view(f.table, f.columns(), {}, {}, QStringLiteral("Support"), false);
    view.resize(1000, 400);
    view.show();
    view.setSearchText("chr");
    SVAnnotations changed = f.a;
    int i = 0;
    for (auto _ : state) {
        const QString key = "svs:" + QString::number(7 + 50 * (i++ % 900));
        SVAnnotation a;
        a.variantKey = key;
        changed.insert(key, a);
        view.refreshRows(svColumns(f.bands, changed, f.e), {key.mid(4).toInt()});
    }
}
BENCHMARK(TableRefreshOneAnnotation50k)->Unit(benchmark::kMillisecond);

// Painting a full 240 px body (budget 2 ms).
void TablePaintBody50k(benchmark::State &state)
{
    const SvTableFixture f;
    VariantTableView view(f.table, f.columns(), {}, {}, QStringLiteral("Support"), false);
    view.resize(1000, 400);
    view.show();
    QWidget *body = view.body()->viewport();
    QImage image(body->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        body->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(TablePaintBody50k)->Unit(benchmark::kMillisecond);

// The SNV/indel table of a large sample as the dashboard fills it at the
// first scroll to it: 40,000 delivered rows keyed, then the model worked out
// with the SNV column set (the known pause of the dashboard). Freeing the
// model and the keyed rows, as on leaving the sample, is measured apart.
QList<TableRow> snvRows(int n)
{
    const char *consequences[] = {"missense_variant p.G12D", "frame_shift_del", "splice_site", "synonymous"};
    QList<TableRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows << TableRow{{sharedKey(u"gene"), "GENE" + QString::number(i % 700)},
                         {sharedKey(u"chrom"), chromosomes[i % 8]},
                         {sharedKey(u"pos"), qint64(1'000'000 + qint64(i) * 1'733 % 90'000'000)},
                         {sharedKey(u"ref"), "C"},
                         {sharedKey(u"alt"), "T"},
                         {sharedKey(u"consequence"), consequences[i % 4]},
                         {sharedKey(u"depth"), qint64(20 + i % 300)},
                         {sharedKey(u"vaf"), 0.05 + (i % 90) / 100.0},
                         {sharedKey(u"FILTER"), "PASS"}};
    return rows;
}

void SnvTableFill40k(benchmark::State &state)
{
    const QList<TableRow> data = snvRows(40'000);
    const VariantEdits e = edits(400, 100);
    for (auto _ : state) {
        auto rows = std::make_unique<QList<TableRow>>(keyedRows(data, VariantRowKeys::snvIndelPrefix));
        auto model = std::make_unique<VariantTableModel>();
        model->setTableAndColumns({}, *rows, snvColumns(e));
        state.PauseTiming();
        model.reset();
        rows.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SnvTableFill40k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Leaving the sample: the filled SNV model and its keyed rows freed.
void SnvTableFree40k(benchmark::State &state)
{
    const QList<TableRow> data = snvRows(40'000);
    const VariantEdits e = edits(400, 100);
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = std::make_unique<QList<TableRow>>(keyedRows(data, VariantRowKeys::snvIndelPrefix));
        auto model = std::make_unique<VariantTableModel>();
        model->setTableAndColumns({}, *rows, snvColumns(e));
        state.ResumeTiming();
        model.reset();
        rows.reset();
    }
}
BENCHMARK(SnvTableFree40k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// An empty SNV table shown at 1,000 x 400, sorted by support.
std::unique_ptr<VariantTableView> shownSnvTable(const VariantEdits &e)
{
    auto view = std::make_unique<VariantTableView>(VariantTable{}, snvColumns(e), VariantTableView::RowTap{},
                                                   std::function<void()>{}, QStringLiteral("Support"), false);
    view->resize(1000, 400);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// The GUI thread's share of that fill: rows and cells worked out on a worker
// beforehand, put into the shown empty table sorted by support (budget
// 16 ms). The contents it replaces are freed on a worker.
void SnvTableInstall40k(benchmark::State &state)
{
    const QList<TableRow> data = snvRows(40'000);
    const VariantEdits e = edits(400, 100);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownSnvTable(e);
        VariantTableModel::Contents contents =
            VariantTableModel::prepare({}, keyedRows(data, VariantRowKeys::snvIndelPrefix), snvColumns(e));
        state.ResumeTiming();
        view->setContents(std::move(contents));
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SnvTableInstall40k)->Unit(benchmark::kMillisecond);

// Leaving the sample with that table shown: the GUI thread's share of
// deleting the filled table (its contents go to a worker to be freed).
void SnvTableClose40k(benchmark::State &state)
{
    const QList<TableRow> data = snvRows(40'000);
    const VariantEdits e = edits(400, 100);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownSnvTable(e);
        view->setContents(
            VariantTableModel::prepare({}, keyedRows(data, VariantRowKeys::snvIndelPrefix), snvColumns(e)));
        QCoreApplication::processEvents();
        core::workerPool()->waitForDone();
        state.ResumeTiming();
        view.reset();
        state.PauseTiming();
        core::workerPool()->waitForDone();
        state.ResumeTiming();
    }
}
BENCHMARK(SnvTableClose40k)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The table benchmarks need widgets, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
