// The sample screens on the large demo sample (5,000 SVs beside 40,000 SNVs):
// showing the dashboard (widgets, models and the first paint), scrolling to
// its SNV/indel table, leaving it, a publish that
// changes nothing shown, one changed edit (dashboard and sidebar together), and
// the sample sidebar's keystroke and re-ranking over the 40,000 SNV rows.
// Offscreen; the state is filled directly, without a server.

#include "DemoSamples.h"

#include "app/AppState.h"
#include "cloud/CloudClient.h"
#include "cloud/SecretStore.h"
#include "core/Settings.h"
#include "core/WorkerPool.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleSidebarView.h"
#include "dataservice/LocalFileServer.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "window/ContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

const QUuid sampleId = QUuid::fromString(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"));

const SampleInfo &largeSample()
{
    static const SampleInfo info = SampleInfo::decode(backend::demo::largeRecord(5000, 40000));
    return info;
}

struct BenchState {
    CloudClient client{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    MemorySecretStore secrets;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    LocalFileServer fileServer{0};
    AppState app{&client, &secrets, &settings, &fileServer};

    explicit BenchState(SampleVariantType type = SampleVariantType::sv)
    {
        SampleInfo info = largeSample();
        // No contact map: showing asks for no genome-wide load.
        info.files.mcool.reset();
        app.setSampleInfo(info);
        app.setCurrentCloudSampleId(sampleId);
        app.setIsDashboardMode(true);
        app.setActiveSampleVariantType(type);
        VariantEdits edits;
        for (int i = 0; i < 200; ++i) {
            VariantEdit e;
            e.variantKey = QStringLiteral("svs:%1").arg(i * 20);
            e.isHighlighted = i % 3 == 0;
            e.isHidden = i % 3 == 1;
            e.notes = QStringLiteral("note %1").arg(i);
            edits.insert(e.variantKey, e);
        }
        app.setEdits(edits);
    }
    void settle() { QCoreApplication::sendPostedEvents(); }
};

// The dashboard as the window makes it, with the window's genome views, card
// widgets and chat panel.
SampleDashboardView *makeDashboard(AppState &app, int height = 900)
{
    auto *view = new SampleDashboardView(&app, ContentView::dashboardPanels(&app));
    view->resize(1200, height);
    return view;
}

// Widgets, models and the first paint; the tables below the fold wait.
void showLargeDashboard(benchmark::State &state)
{
    BenchState s;
    for (auto _ : state) {
        std::unique_ptr<SampleDashboardView> view(makeDashboard(s.app));
        view->show();
        s.settle(); // the layout requests the show posted
        benchmark::DoNotOptimize(view->grab());
        QCoreApplication::processEvents(); // the look at what came into view
        state.PauseTiming();
        state.counters["snvPending"] = view->snvRowsPending();
        view.reset();
        s.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(showLargeDashboard)->Unit(benchmark::kMillisecond);

// Waits for the workers while pending() holds and lets the event loop put in
// what they made, then paints: the loop's turns and the paint are added to
// gui, the waits to worker (seconds).
template <typename Pending>
void putInWhatWorkersMade(QWidget &view, const Pending &pending, double &gui, double &worker)
{
    QElapsedTimer clock;
    for (int turn = 0; turn < 1000 && pending(); ++turn) {
        clock.start();
        core::workerPool()->waitForDone();
        worker += double(clock.nsecsElapsed()) / 1e9;
        clock.start();
        QCoreApplication::processEvents();
        gui += double(clock.nsecsElapsed()) / 1e9;
    }
    clock.start();
    benchmark::DoNotOptimize(view.grab());
    gui += double(clock.nsecsElapsed()) / 1e9;
}

// Scrolling to the bottom: the SNV/indel table's 40,000 rows, its model and
// the paint, as time on this (the GUI) thread: the scroll with its paint, and
// the turns of the event loop that put the rows worked out on a worker into
// the table, with the paint that shows them. The wait for the worker is not
// counted ("worker" gives it).
void scrollToSnvTable(benchmark::State &state)
{
    BenchState s;
    QElapsedTimer clock;
    for (auto _ : state) {
        std::unique_ptr<SampleDashboardView> view(makeDashboard(s.app));
        view->show();
        s.settle();
        view->grab();
        QCoreApplication::processEvents();
        state.counters["scrollRange"] = view->scrollArea()->verticalScrollBar()->maximum();
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        clock.start();
        bar->setValue(bar->maximum());
        benchmark::DoNotOptimize(view->grab());
        double gui = double(clock.nsecsElapsed()) / 1e9;
        double worker = 0;
        putInWhatWorkersMade(*view, [&view] { return view->snvRowsPending(); }, gui, worker);
        state.SetIterationTime(gui);
        state.counters["workerMs"] = worker * 1e3;
        state.counters["snvPending"] = view->snvRowsPending();
        view.reset();
        s.settle();
    }
}
BENCHMARK(scrollToSnvTable)->UseManualTime()->Unit(benchmark::kMillisecond);

// Installing a freshly decoded 40,000-SNV record over another one, as the
// window does when the next sample's record arrives: what the GUI thread
// spends in applyCloudSample (no screen shows; the loads it starts go to a
// closed port).
void applyLargeRecord(benchmark::State &state)
{
    BenchState s;
    const QByteArray record = backend::demo::largeRecord(5000, 40000);
    for (auto _ : state) {
        state.PauseTiming();
        SampleInfo first = SampleInfo::decode(record);
        SampleInfo second = SampleInfo::decode(record);
        first.files.mcool.reset(); // no contact map to warm up
        second.files.mcool.reset();
        s.app.applyCloudSample(std::move(first), sampleId);
        s.settle();
        core::workerPool()->waitForDone();
        state.ResumeTiming();
        s.app.applyCloudSample(std::move(second), sampleId);
        state.PauseTiming();
        s.settle();
        core::workerPool()->waitForDone();
        state.ResumeTiming();
    }
}
BENCHMARK(applyLargeRecord)->Unit(benchmark::kMillisecond);

// The K562-deep record (5,000 SVs beside 40,000 SNVs) installed while the
// dashboard shows another sample, with the window's genome views, as when
// the user opens it: the time on this (the GUI) thread from the install
// through the dashboard's build, the turns of the event loop that put in
// what workers worked out (the SV table's rows, the ideogram's SV layers)
// and the paints. "applyMs" is the install's own turn, the dashboard's build
// included; the waits for the workers are not counted ("workerMs").
void applyLargeRecordShown(benchmark::State &state)
{
    BenchState s;
    const QByteArray record = backend::demo::largeRecord(5000, 40000);
    std::unique_ptr<SampleDashboardView> view(makeDashboard(s.app));
    view->show();
    s.settle();
    view->grab();
    QCoreApplication::processEvents();
    const auto pending = [&view] {
        const auto *ideogram = qobject_cast<const KestrineIdeogramView *>(view->genomeView());
        return view->svRowsPending() || (ideogram && ideogram->svLayersPending());
    };
    const QUuid ids[2] = {QUuid::createUuid(), sampleId};
    QElapsedTimer clock;
    double apply = 0, worker = 0;
    int n = 0;
    for (auto _ : state) {
        SampleInfo info = SampleInfo::decode(record);
        info.files.mcool.reset(); // no contact map to warm up
        // Another sample each time: the dashboard builds afresh.
        clock.start();
        s.app.applyCloudSample(std::move(info), ids[n++ % 2]);
        double gui = double(clock.nsecsElapsed()) / 1e9;
        apply += gui;
        clock.start();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
        gui += double(clock.nsecsElapsed()) / 1e9;
        putInWhatWorkersMade(*view, pending, gui, worker);
        state.SetIterationTime(gui);
        state.counters["pending"] = pending();
        s.settle();
        core::workerPool()->waitForDone();
    }
    state.counters["applyMs"] = apply * 1e3 / double(state.iterations());
    state.counters["workerMs"] = worker * 1e3 / double(state.iterations());
}
BENCHMARK(applyLargeRecordShown)->UseManualTime()->Unit(benchmark::kMillisecond);

// Leaving the dashboard with all three tables filled: what the next screen
// waits for on this thread.
void leaveLargeDashboard(benchmark::State &state)
{
    BenchState s;
    for (auto _ : state) {
        state.PauseTiming();
        SampleDashboardView *view = makeDashboard(s.app, 6000);
        view->show();
        s.settle();
        view->grab();
        QCoreApplication::processEvents();
        state.counters["snvPending"] = view->snvRowsPending();
        state.ResumeTiming();
        delete view;
        state.PauseTiming();
        core::workerPool()->waitForDone();
        s.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(leaveLargeDashboard)->Unit(benchmark::kMillisecond);

struct Screens {
    SampleDashboardView dashboard;
    SampleSidebarView sidebar;
    explicit Screens(AppState &app) : dashboard(&app), sidebar(&app)
    {
        dashboard.resize(1200, 900);
        dashboard.show();
        sidebar.resize(286, 700);
        sidebar.show();
        QCoreApplication::processEvents();
    }
};

// The annotation poll republishes equal values.
void publishNothingShown(benchmark::State &state)
{
    BenchState s;
    Screens screens(s.app);
    for (auto _ : state) {
        state.PauseTiming();
        VariantEdits edits = s.app.edits();
        edits.detach();
        SVAnnotations annotations = s.app.annotations();
        annotations.detach();
        state.ResumeTiming();
        s.app.setAnnotations(std::move(annotations));
        s.app.setEdits(std::move(edits));
        s.app.setSampleInfo(s.app.sampleInfo());
    }
}
BENCHMARK(publishNothingShown)->Unit(benchmark::kMicrosecond);

// A saved edit of one SV row: the dashboard's row and the sidebar's order.
void oneChangedEdit(benchmark::State &state)
{
    BenchState s;
    Screens screens(s.app);
    bool on = false;
    for (auto _ : state) {
        state.PauseTiming();
        VariantEdits edits = s.app.edits();
        VariantEdit e;
        e.variantKey = QStringLiteral("svs:7");
        e.isHighlighted = (on = !on);
        edits.insert(e.variantKey, e);
        state.ResumeTiming();
        s.app.setEdits(std::move(edits));
    }
}
BENCHMARK(oneChangedEdit)->Unit(benchmark::kMicrosecond);

// A keystroke in the sidebar's search over 40,000 SNV rows, the list's layout included.
void sidebarKeystroke(benchmark::State &state)
{
    BenchState s(SampleVariantType::snvIndel);
    SampleSidebarView sidebar(&s.app);
    sidebar.resize(286, 700);
    sidebar.show();
    QCoreApplication::processEvents();
    const QString queries[] = {QStringLiteral("chr1"), QStringLiteral("chr"), QStringLiteral("tp53"),
                               QString()};
    int n = 0;
    for (auto _ : state) {
        sidebar.setSearchText(queries[n++ % 4]);
        sidebar.list()->doItemsLayout();
    }
    state.counters["rows"] = double(sidebar.visibleOffsets().size());
}
BENCHMARK(sidebarKeystroke)->Unit(benchmark::kMillisecond);

// Re-ranking the 40,000 SNV rows after a saved highlight.
void sidebarReRank(benchmark::State &state)
{
    BenchState s(SampleVariantType::snvIndel);
    SampleSidebarView sidebar(&s.app);
    sidebar.resize(286, 700);
    sidebar.show();
    QCoreApplication::processEvents();
    bool on = false;
    for (auto _ : state) {
        state.PauseTiming();
        VariantEdits edits = s.app.edits();
        VariantEdit e;
        e.variantKey = QStringLiteral("snv_indel:39000");
        e.isHighlighted = (on = !on);
        edits.insert(e.variantKey, e);
        state.ResumeTiming();
        s.app.setEdits(std::move(edits));
        sidebar.list()->doItemsLayout();
    }
}
BENCHMARK(sidebarReRank)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
