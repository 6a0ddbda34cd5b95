// The database list with 5,000 rows loaded: appending a page of 50 with the
// view's layout (budget 8 ms), replacing every row by a first page (8 ms),
// painting a full 1,100 × 800 viewport (8 ms, and within 10 % of the same with
// 50 rows), a search answer of 50 rows replacing the 5,000 from the reply's
// bytes to the painted viewport (16 ms), a pointer move over the rows (hit
// test and update of the rows concerned, 0.2 ms) and a keystroke in the search
// field (0.1 ms). Run with QT_QPA_PLATFORM=offscreen.

#include "samples/SampleListViewModel.h"
#include "samples/views/DatabaseSearchBar.h"
#include "samples/views/SampleListAdapter.h"
#include "samples/views/SampleListView.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QJsonObject rowJson(int i)
{
    static const char *const tumours[] = {"AML", "CML", "Breast carcinoma", "Glioblastoma", "DLBCL"};
    QJsonObject metrics{{"Mean Coverage", 20.0 + i % 30}, {"Purity", (40 + i % 60) / 100.0}};
    QJsonObject counts{{"svs", i % 40}, {"cnv", i % 17}, {"snv_indel", i % 500}};
    return {{"sample_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"sample_name", QStringLiteral("PT-%1").arg(1000 + i)},
            {"tumor_type", tumours[i % 5]},
            {"report_id", QStringLiteral("R%1").arg(i)},
            {"report_date", QDate(2023, 1, 1).addDays(i % 900).toString(Qt::ISODate)},
            {"is_public", i % 50 == 0},
            {"is_yours", true},
            {"owner_username", "demo"},
            {"findings_summary", QJsonObject{{"variant_counts", counts}, {"metrics", metrics},
                                             {"highlights", QJsonArray{"BCR::ABL1"}}}}};
}

QByteArray pageBytes(int first, int count, int total)
{
    QJsonArray rows;
    for (int i = first; i < first + count; ++i)
        rows.append(rowJson(i));
    return QJsonDocument(QJsonObject{{"samples", rows}, {"total", total}, {"total_in_db", total},
                                     {"limit", count}, {"offset", first}})
        .toJson(QJsonDocument::Compact);
}

QList<SampleRow> rows(CloudClient &client, int first, int count)
{
    return json::decode<SamplesResponse>(pageBytes(first, count, 0), client.decoder).samples;
}

// A list view of the screen's size over a model holding `count` rows.
struct Screen {
    CloudClient client{QUrl("http://127.0.0.1:9")};
    SampleListViewModel model{client};
    SampleListAdapter adapter{&model};
    SampleListView view{&adapter};
    QImage image{QSize(1100, 800), QImage::Format_ARGB32_Premultiplied};

    explicit Screen(int count)
    {
        model.setSamples(rows(client, 0, count));
        view.resize(1100, 800);
        view.show();
        QCoreApplication::processEvents();
        view.checkPaging();
    }
    void paint()
    {
        image.fill(Qt::transparent);
        QPainter p(&image);
        view.viewport()->render(&p);
    }
};

void BM_AppendPage(benchmark::State &state)
{
    Screen s(5000);
    const QList<SampleRow> base = s.model.samples();
    const QList<SampleRow> page = rows(s.client, 5000, 50);
    QList<SampleRow> appended = base + page;
    for (auto _ : state) {
        state.PauseTiming();
        s.model.setSamples(base);
        s.view.checkPaging();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s.model.setSamples(appended);
        s.view.checkPaging(); // lays the rows out
    }
}

void BM_ReplaceWithFirstPage(benchmark::State &state)
{
    Screen s(5000);
    const QList<SampleRow> all = s.model.samples();
    const QList<SampleRow> first = rows(s.client, 0, 50);
    for (auto _ : state) {
        state.PauseTiming();
        s.model.setSamples(all);
        s.view.checkPaging();
        QCoreApplication::processEvents(); // the rows replaced before go after their frame
        state.ResumeTiming();
        s.model.setSamples(first);
        s.view.checkPaging();
    }
}

void BM_PaintViewport(benchmark::State &state)
{
    // The same rows in view either way: only the number loaded differs.
    Screen s(int(state.range(0)));
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

void BM_SearchAnswerToPixels(benchmark::State &state)
{
    Screen s(5000);
    const QList<SampleRow> all = s.model.samples();
    const QByteArray answer = pageBytes(9000, 50, 50);
    for (auto _ : state) {
        state.PauseTiming();
        s.model.setSamples(all);
        s.view.checkPaging();
        QCoreApplication::processEvents(); // the rows replaced before go after their frame
        state.ResumeTiming();
        s.model.setSamples(json::decode<SamplesResponse>(answer, s.client.decoder).samples);
        s.view.checkPaging();
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

void BM_PointerMove(benchmark::State &state)
{
    Screen s(5000);
    s.view.scrollTo(s.adapter.index(2500));
    int i = 0;
    for (auto _ : state) {
        // Across rows and onto their controls.
        const QPointF at(i % 2 ? 1050 : 300, 20 + (i * 37) % 760);
        QMouseEvent move(QEvent::MouseMove, at, s.view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s.view.viewport(), &move);
        ++i;
    }
}

void BM_SearchKeystroke(benchmark::State &state)
{
    CloudClient client{QUrl("http://127.0.0.1:9")};
    SampleListViewModel model{client};
    DatabaseSearchBar bar(&model);
    bar.show();
    bar.setText(QStringLiteral("tp5"));
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Typing and erasing the last letter: the text stays short and never empty.
        const bool erase = i % 2 == 1;
        QKeyEvent key(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_3, Qt::NoModifier,
                      erase ? QString() : QStringLiteral("3"));
        QApplication::sendEvent(bar.lineEdit(), &key);
        ++i;
    }
}

} // namespace

BENCHMARK(BM_AppendPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceWithFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewport)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAnswerToPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
