// A jump into the viewer as a researcher makes it, timed: the real main window
// on devcloud's demo world (served in this process, on its own threads), signed
// in, K562-HiC's dashboard open; a click on an SV row, then the frames of the
// map until the complete target tier is drawn. Prints, per jump, the time from
// the click to the first frame with contacts and to the first frame of the
// target tier, then the medians. The same row each time, back to the dashboard
// between jumps, so every jump enters a new view as the first one does.
//
// Run under a display (Xvfb with Mesa is fine):  bench_jump [jumps]

#include "Backend.h"
#include "Demo.h"
#include "DemoChat.h"
#include "DemoSamples.h"

#include "app/AppState.h"
#include "app/Updater.h"
#include "cloud/CloudClient.h"
#include "cloud/SecretStore.h"
#include "core/Settings.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/VariantTableView.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/TileClient.h"
#include "viewer/map/MultiRegionContactView.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Runs the event loop until done() holds or the time is up. Objects given to
// deleteLater() go as they would in the program's loop: processEvents() alone
// never deletes them outside a running loop, which kept every jump's map and
// view model alive, hidden, beside the next one.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Jump {
    double firstPictureMs = -1;
    double targetMs = -1;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int jumps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // devcloud's demo world.
    backend::Server server;
    backend::DemoAuth auth;
    const backend::DemoUser demo = auth.addUser("demo@kestrine.io", "demo", "admin");
    QString code;
    auth.setCodeSink([&code](const QString &, const QString &c) { code = c; });
    backend::DemoSamples samples(auth);
    backend::seedDemoSamples(samples, demo, 12);
    backend::DemoChatOptions chat;
    chat.samples = &samples;
    backend::installDemo(server, auth, &chat);
    backend::installSampleRoutes(server, samples);
    QString k562;
    for (const backend::DemoSample &s : samples.all())
        if (s.name == "K562-HiC")
            k562 = s.id;

    CloudClient client(server.baseUrl());
    MemorySecretStore secrets;
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    core::Settings::setInstance(&settings);
    TileClient::setClient(&client);
    LocalFileServer fileServer(0);
    AppState state(&client, &secrets, &settings, &fileServer);
    NoFeedUpdater updater;
    MainWindow window(&state, nullptr, &updater);
    window.resize(1600, 1000);
    window.show();
    ContentView &view = *window.contentView();

    // Signed in as the user does it.
    if (!waitFor([&] { return view.gate() == ContentView::Gate::login; }, 20000)) {
        std::fprintf(stderr, "bench_jump: no login screen\n");
        return 1;
    }
    view.findChild<QLineEdit *>("emailField")->insert("demo@kestrine.io");
    QTest::mouseClick(view.findChild<QPushButton *>("nextButton"), Qt::LeftButton);
    auto *codeField = view.findChild<QLineEdit *>("codeField");
    waitFor([&] { return !code.isEmpty() && codeField && codeField->isVisible(); }, 20000);
    QTest::keyClicks(codeField, code);
    QTest::mouseClick(view.findChild<QPushButton *>("continueButton"), Qt::LeftButton);
    if (!waitFor([&] { return view.gate() == ContentView::Gate::main; }, 20000)) {
        std::fprintf(stderr, "bench_jump: sign-in failed\n");
        return 1;
    }

    std::vector<Jump> results;
    state.openSample(QUuid::fromString(k562));
    for (int i = 0; i < jumps; ++i) {
        SampleDashboardView *dashboard = nullptr;
        const bool ready = waitFor(
            [&] {
                dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
                return view.content() == ContentView::Content::dashboard && dashboard && dashboard->svTable() &&
                       dashboard->svTable()->model() && dashboard->svTable()->body()->model()->rowCount() > 0;
            },
            30000);
        if (!ready) {
            std::fprintf(stderr, "bench_jump: no SV table\n");
            return 1;
        }
        waitFor([] { return false; }, 300); // the dashboard settles

        // The first row: K562-HiC's t(9;22), into the two-region view.
        QTableView *body = dashboard->svTable()->body();
        body->scrollTo(body->model()->index(0, 0));
        const QPoint at = body->visualRect(body->model()->index(0, 0)).center();

        Jump jump;
        QPointer<MultiRegionContactView> map;
        // The map may outlive the jump: its paint hook is put back afterwards,
        // so no later frame reaches this jump's locals.
        QPointer<ContactMapMetalView> hooked;
        std::function<void(QSize)> unhooked;
        int frames = 0;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(body->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        const bool done = waitFor(
            [&] {
                // The map this jump shows, once it is shown (every jump from
                // the dashboard makes a new one).
                auto *current = qobject_cast<MultiRegionContactView *>(state.contactMapView.data());
                if (current && current != map && current->isVisible()) {
                    if (hooked)
                        hooked->onPaint = unhooked;
                    map = current;
                    {
                        // Each frame the map draws, as it is drawn.
                        ContactMapMetalView *metal = map->metalView();
                        auto paint = metal->onPaint;
                        hooked = metal;
                        unhooked = paint;
                        metal->onPaint = [paint, map, &jump, &clock, &frames](QSize size) {
                            paint(size);
                            ++frames;
                            MultiRegionContactView::Coordinator *c = map ? map->coordinator() : nullptr;
                            MultiRegionViewModel *vm = map ? map->viewModel() : nullptr;
                            if (!c || !vm || !c->renderer || !c->renderer->texAA)
                                return;
                            const double now = double(clock.nsecsElapsed()) / 1e6;
                            if (jump.firstPictureMs < 0)
                                jump.firstPictureMs = now;
                            if (jump.targetMs < 0 && vm->loadedResolution() == vm->currentResolution() &&
                                vm->loadedRegionsCover())
                                jump.targetMs = now;
                        };
                    }
                }
                return jump.targetMs >= 0;
            },
            30000);
        if (hooked)
            hooked->onPaint = unhooked;
        if (!done) {
            std::fprintf(stderr, "bench_jump: jump %d drew no target tier within 30 s (%d frames of its map)\n", i + 1,
                         frames);
            return 1;
        }
        std::printf("jump %d: first picture %.0f ms, target tier %.0f ms\n", i + 1, jump.firstPictureMs,
                    jump.targetMs);
        std::fflush(stdout);
        results.push_back(jump);
        waitFor([] { return false; }, 500);
        state.showDashboard();
    }

    std::vector<double> first, target;
    for (const Jump &j : results) {
        first.push_back(j.firstPictureMs);
        target.push_back(j.targetMs);
    }
    std::printf("median of %d jumps: click to first picture %.0f ms, to the complete target tier %.0f ms\n",
                int(results.size()), median(first), median(target));

    for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession(), &client.session()})
        s->clearConnectionCache();
    window.close();
    server.stop();
    TileClient::setClient(nullptr);
    core::Settings::setInstance(nullptr);
    return 0;
}
