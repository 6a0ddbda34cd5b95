// The reports screen on the local back end: a poll turn that changes nothing
// and one that changes one status (50 rows), a tab switch replacing 50 rows
// and a page of 50 appended to 150, each from the model's publish to the
// painted viewport; a pointer moving over a row and entering one; and QtPdf's time from the demo
// PDF's bytes to its first painted page. Run with QT_QPA_PLATFORM=offscreen.

#include "Backend.h"
#include "DemoReports.h"

#include "reports/ReportListViewModel.h"
#include "reports/views/ReportListView.h"
#include "reports/views/ReportRow.h"

#include "cloud/CloudClient.h"
#include "core/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

// Drives a real ReportListView and its model against a local server and times what the GUI thread
// does once new data is published. Screen stamps a clock before and after the view's own
// reportsChanged handler, then forces the pending layout and paint and stamps again. The list
// benchmarks start a load, pump events through run() until it ends, and report only the gap
// between stamps, which leaves the request out. The pointer benchmarks time event delivery and
// flush() directly, and the PDF one keeps its own timer. In the test data, rows whose index leaves
// 3 when divided by 7 (3, 10, 17, ...) are FAILED whatever status was asked for.
QJsonObject reportJson(int i, const QString &status)
{
    // The index is padded to 12 digits, so row 5 ends in 000000000005. Being derived from the
    // index, the id is the same at each refresh.
    const QString id = QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
    return {{"report_id", id},
            {"sample_id", id},
            {"sample_name", QString("PT-%1").arg(1000 + i)},
            {"tumor_type", "Colorectal adenocarcinoma"},
            {"status", i % 7 == 3 ? "FAILED" : status},
            {"error_message", "Template rendering failed"},
            {"template_version", "3.2.0"},
            {"created_at", "2025-11-03T10:00:00.123456Z"},
            {"owner_username", "ana"}};
}

// Blocks the caller until the task has finished while still delivering events, which the network
// replies depend on. A task that never completes would keep it here forever.
void run(QCoro::Task<void> task)
{
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    // The lambda and the task it returns must both stay in scope during the loop: the coroutine
    // reaches its captures through the lambda object.
    auto running = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Layout and paint that the publish left pending (layout requests may post
// further ones up the parent chain).
void flush()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Painting comes after the layout rounds so that widgets are drawn at their final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// Member order matters: the client is built from the server's address and the model from the
// client, and destruction runs the other way.
struct Screen {
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    backend::Server server;
    CloudClient client{server.baseUrl()};
    ReportListViewModel model{client};
    // Selects which answer the server gives. The route handler holds its own share, so the value
    // stays valid for as long as the handler exists.
    std::shared_ptr<std::atomic<int>> variant = std::make_shared<std::atomic<int>>(0);
    QElapsedTimer clock;
    // The three stamps are nanoseconds on the same clock. Each publish overwrites them, so they
    // describe the latest one only.
    qint64 publishedAt = 0;
    qint64 syncedAt = 0;
    qint64 paintedAt = 0;
    std::unique_ptr<ReportListView> view;

    explicit Screen(int total)
    {
        core::Settings::setInstance(&settings);
        client.setTokens("acc", "ref", 3600);
        auto variant = this->variant;
        server.route("GET", "/reports", [variant, total](const backend::Request &r) {
            const int offset = r.queryValue("offset")->toInt();
            const bool shared = r.queryValue("scope") == std::optional<QString>("shared");
            QJsonArray page;
            // A page has at most 50 rows and stops at total: offset 150 of 200 gives rows 150 to
            // 199, and an offset at or past the total gives an empty page.
            for (int i = offset; i < std::min(total, offset + 50); ++i) {
                // Row 5 is not one of the FAILED rows, so its switch to RENDERING reaches the
                // client.
                const bool changed = variant->load() == 1 && i == 5;
                // Shared rows are numbered from 10000, so the two scopes have no id in common and
                // a tab switch replaces every row.
                page.append(reportJson(shared ? 10000 + i : i, changed ? "RENDERING" : "READY"));
            }
            return backend::Reply::json(
                QJsonDocument(QJsonObject{{"reports", page}, {"total", total}}).toJson(QJsonDocument::Compact));
        });
        // Periods of an hour keep the model's own polling from adding publishes during a
        // measurement.
        model.setPollPeriods({std::chrono::hours(1), std::chrono::hours(1)});
        clock.start();
        // Connected before the screen's own handler: the publish starts here.
        QObject::connect(&model, &ReportListViewModel::reportsChanged, &model,
                         [this] { publishedAt = clock.nsecsElapsed(); });
        // Qt calls directly connected slots in connection order, so the view has to be created
        // between the two connections.
        view = std::make_unique<ReportListView>(&model, nullptr);
        // And after it: the layout and paint it left pending, at once.
        QObject::connect(&model, &ReportListViewModel::reportsChanged, &model, [this] {
            syncedAt = clock.nsecsElapsed();
            flush();
            paintedAt = clock.nsecsElapsed();
        });
        view->resize(900, 700);
        view->show();
        run(model.load(0, false, false));
        flush();
    }
    ~Screen()
    {
        // The view goes first because it points to the model. Clearing the global instance comes
        // last, but still before the settings member is destroyed.
        view.reset();
        model.cancelPolling();
        client.session().clearConnectionCache();
        server.stop();
        core::Settings::setInstance(nullptr);
    }
    // Seconds from the last publish to its painted viewport.
    double sincePublish() const { return double(paintedAt - publishedAt) / 1e9; }
};

void BM_PollTurnUnchanged50(benchmark::State &state)
{
    Screen s(50);
    for (auto _ : state) {
        run(s.model.refresh());
        state.SetIterationTime(s.sincePublish());
    }
}

// The variant flips before each refresh, so row 5 alternates between RENDERING and READY and each
// turn brings exactly one changed row.
void BM_PollTurnOneStatusChanged50(benchmark::State &state)
{
    Screen s(50);
    for (auto _ : state) {
        *s.variant = 1 - *s.variant;
        run(s.model.refresh());
        state.SetIterationTime(s.sincePublish());
    }
}

void BM_TabSwitch50(benchmark::State &state)
{
    Screen s(50);
    bool shared = false;
    for (auto _ : state) {
        shared = !shared;
        s.model.setScope(shared ? ReportScope::shared : ReportScope::owned);
        // The scope change empties the list first; wait for the new page.
        while (s.model.isLoading() || s.model.reports().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        state.SetIterationTime(s.sincePublish());
        // The part spent in handlers before the forced layout and paint, in milliseconds.
        // Assignment keeps the value of the last iteration, not an average.
        state.counters["sync_ms"] = double(s.syncedAt - s.publishedAt) / 1e6;
    }
}

void BM_AppendPageTo150(benchmark::State &state)
{
    for (auto _ : state) {
        // Appending lengthens the list, so each iteration needs a fresh screen. The constructor
        // loads rows 0 to 49 and the next two loads bring it to 150; with manual timing none of
        // that is counted.
        Screen s(200);
        run(s.model.load(50, true, true));
        run(s.model.load(100, true, true));
        s.sincePublish();
        run(s.model.load(150, true, true));
        state.SetIterationTime(s.sincePublish());
        state.counters["sync_ms"] = double(s.syncedAt - s.publishedAt) / 1e6;
    }
}

// A move within a row, with any paint it asks for.
void BM_PointerMoveOverRow(benchmark::State &state)
{
    Screen s(50);
    ReportRow *row = s.view->rows().constFirst();
    QPointF at(row->width() / 2.0, 4);
    QEnterEvent enter(at, row->mapToGlobal(at), row->mapToGlobal(at));
    // The row is entered and painted before the loop, so only moves within an already hovered row
    // are timed.
    QApplication::sendEvent(row, &enter);
    flush();
    for (auto _ : state) {
        // Steps to either side of the middle so that each move has a new position: at width 800, x
        // goes 400, 401, 399, 401.
        at.rx() = at.x() > row->width() / 2.0 ? row->width() / 2.0 - 1 : row->width() / 2.0 + 1;
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &move);
        flush();
    }
}

// The pointer entering a row: the hover wash painted.
void BM_PointerEntersRow(benchmark::State &state)
{
    Screen s(50);
    ReportRow *row = s.view->rows().constFirst();
    const QPointF at(row->width() / 2.0, 4);
    for (auto _ : state) {
        QEnterEvent enter(at, row->mapToGlobal(at), row->mapToGlobal(at));
        QApplication::sendEvent(row, &enter);
        flush();
        state.PauseTiming();
        // Leaving is painted off the clock, so each timed entry starts from a row without the
        // hover.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        flush();
        state.ResumeTiming();
    }
}

void BM_PdfBytesToFirstPaintedPage(benchmark::State &state)
{
    const QByteArray bytes = backend::demo::reportPdf("K562", "CML", "3.2.0", "2025-11-03",
                                                      {{"chr9", "130700000", "chr22", "23200000", "BCR-ABL1"}});
    QPdfView view;
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view.resize(672, 744);
    view.show();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Declared before the document, and so destroyed after it, because the document reads from
        // this buffer.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        // Error also ends the wait, so a document that fails to load cannot hang the run here.
        while (document.status() != QPdfDocument::Status::Ready &&
               document.status() != QPdfDocument::Status::Error)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        view.setDocument(&document);
        view.viewport()->repaint();
        // QtPdf renders pages on a worker thread; wait for the first page image.
        QImage shot;
        for (int tries = 0; tries < 2000; ++tries) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            shot = view.viewport()->grab().toImage();
            // The page counts as painted once a point near its top is light, like paper, and
            // differs from the corner pixel, which shows the background. After 2,000 tries the
            // loop gives up and the elapsed time is reported all the same.
            if (shot.pixelColor(shot.width() / 2, 80) != shot.pixelColor(2, 2) &&
                shot.pixelColor(shot.width() / 2, 80).lightness() > 200)
                break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // The view outlives this iteration's document, so it has to let go of it first.
        view.setDocument(nullptr);
    }
}

} // namespace

// Manual time makes the library use the values from SetIterationTime. The fixed count bounds the
// run, since the unreported loading would otherwise be repeated until the small reported times
// added up.
BENCHMARK(BM_PollTurnUnchanged50)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PollTurnOneStatusChanged50)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TabSwitch50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_AppendPageTo150)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PointerMoveOverRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerEntersRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PdfBytesToFirstPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
