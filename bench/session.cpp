// A researcher's day against devcloud, in the real window, with the stall
// monitor on: sign in, the database, the three detailed samples' dashboards
// with their genome panels and every table scrolled through, a jump to the
// viewer with zooms, pans and every matrix mode, the reports and the
// assistant. Prints each pause of the window over KESTRINE_STALL_MS (50 unless
// set) as it happens, then the ten longest and the summary.
//
//     xvfb-run -a build-release/bench/bench_session

#include "scripted_session.h"

#include "app/AppState.h"
#include "core/StallMonitor.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/VariantTableView.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListAdapter.h"
#include "samples/views/SampleListView.h"
#include "viewer/map/ContactMapMetalView.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace bench;

// The map's frame times: from each input to the paint of the map that shows
// the first frame drawn after it, as the window puts it on screen.
class FrameTimes : public QObject {
public:
    // The map's own paint handler is saved before it is wrapped below, so that drawing goes on as
    // before and the handler can be put back.
    explicit FrameTimes(ContactMapMetalView *map) : m_map(map), m_paint(map->onPaint)
    {
        map->onPaint = [this](QSize size) {
            // Stamped before the drawing, so an input that arrives while the frame is being drawn
            // is left to a later frame.
            m_drawnAt = m_clock.nsecsElapsed();
            m_paint(size);
        };
        // Remembers when the frame now reported as shown was drawn; the next paint event of the
        // map then settles the inputs sent up to that time.
        connect(map, &ContactMapMetalView::frameShown, this, [this] { m_shownDrawnAt = m_drawnAt; });
        map->installEventFilter(this);
        m_clock.start();
    }
    // The wrapper captures this object and must not outlive it. The guarded pointer turns null if
    // the map went first, and then there is nothing to restore.
    ~FrameTimes() override
    {
        if (m_map)
            m_map->onPaint = m_paint;
    }
    // An input is sent now.
    void input() { m_inputs.push_back(m_clock.nsecsElapsed()); }
    // Sorts a copy, so the recorded times keep their order and printing changes nothing. The count
    // covers only inputs that a shown frame has answered; those still waiting are left out.
    void print(const QString &what) const
    {
        std::vector<double> times = m_times;
        if (times.empty()) {
            QTextStream(stdout) << what << ": no frame shown" << Qt::endl;
            return;
        }
        std::sort(times.begin(), times.end());
        // Takes the sample at the rank, rounded down, without interpolating: of 68 times, 0.5
        // gives index 34 and 0.95 gives index 64. The bound keeps a q of 1 inside the vector.
        const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
        QTextStream(stdout) << QStringLiteral("%1: %2 inputs, frame time median %3 ms, 95th percentile %4 ms, longest %5 ms")
                                   .arg(what)
                                   .arg(times.size())
                                   .arg(at(0.5), 0, 'f', 1)
                                   .arg(at(0.95), 0, 'f', 1)
                                   .arg(times.back(), 0, 'f', 1)
                            << Qt::endl;
    }

protected:
    // Only observes: it returns false in each case, so the map still receives its paint event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_map || event->type() != QEvent::Paint || m_shownDrawnAt < 0)
            return false;
        // Each input sent before the frame shown was drawn.
        const qint64 now = m_clock.nsecsElapsed();
        // Inputs sent after the drawing began move to the front and stay; the rest are finished.
        // With inputs at 10, 30 and 50 ms, a drawing begun at 40 and this paint at 55, the times
        // are 45 and 25 ms, and the input at 50 waits.
        const auto drawn = std::partition(m_inputs.begin(), m_inputs.end(),
                                          [this](qint64 sent) { return sent > m_shownDrawnAt; });
        for (auto it = drawn; it != m_inputs.end(); ++it)
            m_times.push_back(double(now - *it) / 1e6);
        m_inputs.erase(drawn, m_inputs.end());
        // Marks the frame as counted, so a repaint that shows nothing new records no times.
        m_shownDrawnAt = -1;
        return false;
    }

private:
    QPointer<ContactMapMetalView> m_map;
    std::function<void(QSize)> m_paint;
    QElapsedTimer m_clock;
    // Send times in nanoseconds on m_clock, for inputs no shown frame has answered yet; m_times
    // holds the finished ones in milliseconds.
    std::vector<qint64> m_inputs;
    std::vector<double> m_times;
    // Start of the latest drawing, in nanoseconds on m_clock, or -1 before the first.
    qint64 m_drawnAt = -1;
    // Start of the drawing behind a shown frame that still awaits its paint event, or -1 when
    // there is none.
    qint64 m_shownDrawnAt = -1;
};

// Each stage starts from the screen the one before it left. A wait that times out ends the
// process, so the lines after it may rely on its condition.
void runSession(MainWindow &window, AppState &state, Devcloud &cloud)
{
    ContentView &view = *window.contentView();
    // Set before the first wait, so that even a failed sign-in reports what the window showed.
    watch(&view, &state);

    step(QStringLiteral("sign in"));
    signIn(view, cloud, QStringLiteral("demo@kestrine.io"));

    step(QStringLiteral("database"));
    waitFor([&] { return view.content() == ContentView::Content::database; }, QStringLiteral("the database"));
    auto *db = qobject_cast<DatabaseView *>(view.contentScreen());
    if (!db)
        fail(QStringLiteral("no database screen"));
    SampleListAdapter *adapter = db->list()->adapter();
    waitFor([&] { return adapter->sampleCount() > 0; }, QStringLiteral("the sample list"));
    // Sixty turns of two notches down, then as many back up, with a frame after each so that the
    // list paints between them.
    for (int i = 0; i < 60; ++i) {
        wheel(db->list()->viewport(), -240);
        frame();
    }
    for (int i = 0; i < 60; ++i) {
        wheel(db->list()->viewport(), 240);
        frame();
    }

    const QString detailed[] = {QStringLiteral("K562-HiC"), QStringLiteral("K562-deep"), QStringLiteral("HL60-panel")};
    for (const QString &name : detailed) {
        // The list may still be filling, so the name is awaited before its id is taken; a null id
        // is never opened here.
        waitFor([&] { return !sampleNamed(adapter, name).isNull(); }, name + QStringLiteral(" in the list"));
        const QUuid id = sampleNamed(adapter, name);
        step(QStringLiteral("dashboard of ") + name);
        const QString unavailable = QStringLiteral("Sample not available");
        bool opened = false;
        // devcloud makes the large record on its first request, which may
        // take longer than the client waits on a busy machine: once more then.
        for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
            // An error left by the first attempt would satisfy the wait below at once, before the
            // second attempt had an answer.
            state.setLoadError(std::nullopt);
            state.openSample(id);
            // Ends on either outcome. The error is compared by its exact text, so any other load
            // error leaves the wait to run into its timeout and end the session.
            waitFor([&] { return showingDashboard(view, state, name) || state.loadError() == unavailable; },
                    name + QStringLiteral("'s dashboard"));
            opened = showingDashboard(view, state, name);
        }
        // Two refusals only skip this sample, with a line in the output; the session goes on with
        // the next name.
        if (!opened) {
            step(name + QStringLiteral(" did not open"));
            continue;
        }
        auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
        if (!dashboard)
            fail(QStringLiteral("no dashboard"));
        // Null when the genome view is absent or of another class, and then there is no panel to
        // wait for.
        auto *ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView());
        // A sample without a contact map has no genome-wide data to wait for.
        if (ideogram && ideogram->isVisible() && state.sampleInfo()->files.mcool)
            waitFor([&] { return ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::loaded); },
                    name + QStringLiteral("'s genome panel"));
        QTest::qWait(500); // the linkage tiers and curation answers land
        step(QStringLiteral("scroll ") + name);
        scrollDashboard(dashboard);
        state.setNavigation(AppNavigation::database);
        waitFor([&] { return view.content() == ContentView::Content::database; }, QStringLiteral("the database"));
        // Looked up again after the return, so the next sample does not depend on the earlier
        // screen and its adapter still existing.
        db = qobject_cast<DatabaseView *>(view.contentScreen());
        adapter = db->list()->adapter();
    }

    step(QStringLiteral("jump to the viewer"));
    state.openSample(sampleNamed(adapter, QStringLiteral("K562-HiC")));
    waitFor([&] { return showingDashboard(view, state, QStringLiteral("K562-HiC")); }, QStringLiteral("the dashboard"));
    auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
    // The dashboard can be up before its table exists, so the table is awaited before its first
    // row is tapped.
    waitFor([&] { return dashboard->svTable() != nullptr; }, QStringLiteral("the SV table"));
    dashboard->svTable()->rowTap(0);
    waitFor([&] { return view.content() == ContentView::Content::viewer && state.vm(); }, QStringLiteral("the viewer"));
    MultiRegionViewModel *vm = state.vm();
    // Loading must be over and the map must have a width, since the input below is aimed at points
    // inside it.
    waitFor([&] { return !vm->isLoading() && view.mapWidth() > 0; }, QStringLiteral("the map"));
    auto *map = window.findChild<ContactMapMetalView *>();
    if (!map)
        fail(QStringLiteral("no map"));

    step(QStringLiteral("zoom and pan"));
    // A copy of the region before any input, compared after the pans to prove that the input
    // reached the map.
    const RegionSpec shownFirst = vm->regionA();
    // Measures until the function returns, when its destructor gives the map its own paint handler
    // back while the window still exists.
    FrameTimes frameTimes(map);
    for (int i = 0; i < 8; ++i) {
        // Noted just before the event is sent; afterwards, the time spent in the event's own
        // handling would be missing from the frame time.
        frameTimes.input();
        // Four notches one way, then four back.
        wheel(map, i < 4 ? 120 : -120);
        frame();
        QTest::qWait(150);
    }
    waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the zoomed map"));
    // The pointer goes 160 pixels right, left and right again, and 60 down on each pass: 160 right
    // and 180 down in sum, so the drags do not cancel out.
    for (int pass = 0; pass < 3; ++pass) {
        const QPoint from = map->rect().center();
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 20; ++i) {
            frameTimes.input();
            // A move names no button as its cause, but carries the left one as held, which is what
            // makes it part of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(i * 8 * (pass % 2 ? -1 : 1), i * 3)),
                             QPointF(map->mapToGlobal(from + QPoint(i * 8 * (pass % 2 ? -1 : 1), i * 3))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(map, &move);
            frame();
        }
        // Released where the last move ended: 20 steps of 8 by 3 pixels make 160 by 60.
        QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, from + QPoint(160 * (pass % 2 ? -1 : 1), 60));
        waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the panned map"));
    }
    if (vm->regionA() == shownFirst)
        fail(QStringLiteral("the map did not follow the zooms and pans"));
    frameTimes.print(QStringLiteral("zoom and pan"));

    step(QStringLiteral("matrix modes"));
    for (MatrixMode mode : {MatrixMode::ice, MatrixMode::oeSnr, MatrixMode::raw}) {
        vm->setMatrixMode(mode);
        // Gives a load time to begin; checked at once, the loading state could still be false and
        // the wait would pass on the old map.
        QTest::qWait(100);
        waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the map in ") + rawValue(mode));
    }

    step(QStringLiteral("reports"));
    state.setNavigation(AppNavigation::reports);
    waitFor([&] { return view.content() == ContentView::Content::reports; }, QStringLiteral("the reports"));
    // No condition tells when the reports are filled, so they get a fixed second before the
    // scrolling.
    QTest::qWait(1000);
    for (QAbstractScrollArea *area : view.contentScreen()->findChildren<QAbstractScrollArea *>())
        if (area->isVisible())
            dragThrough(area);

    step(QStringLiteral("chat"));
    state.setNavigation(AppNavigation::chat);
    // Either form of the chat screen will do, with a conversation or without one.
    waitFor([&] {
        return view.content() == ContentView::Content::chat || view.content() == ContentView::Content::chatEmpty;
    }, QStringLiteral("the chat"));
    auto *composer = view.contentScreen()->findChild<QPlainTextEdit *>(QStringLiteral("composer"));
    auto *send = view.contentScreen()->findChild<QWidget *>(QStringLiteral("sendButton"));
    // A missing composer or button is only noted in the output, not treated as a failure.
    if (composer && send) {
        for (const QString &question : {QStringLiteral("Which samples carry the BCR::ABL1 fusion?"),
                                        QStringLiteral("Summarise the structural variants of K562-HiC.")}) {
            QTest::keyClicks(composer, question);
            QTest::mouseClick(send, Qt::LeftButton);
            QTest::qWait(3000); // the assistant answers after about 1.5 s
        }
        for (QAbstractScrollArea *area : view.contentScreen()->findChildren<QAbstractScrollArea *>())
            if (area->isVisible())
                dragThrough(area);
    } else {
        step(QStringLiteral("no composer on the chat screen"));
    }
    step(QStringLiteral("done"));
}

} // namespace

int main(int argc, char **argv)
{
    // A threshold set by the caller is kept. The default has to be in place before the application
    // object, which holds the monitor, is made.
    if (!qEnvironmentVariableIsSet("KESTRINE_STALL_MS"))
        qputenv("KESTRINE_STALL_MS", "50");
    core::StallMonitored<QApplication> app(argc, argv);
    // Declared after the application and so destroyed before it, as widgets must not outlive the
    // QApplication.
    Program program;
    program.start(QStringLiteral("session"));

    runSession(*program.window, *program.state, program.cloud);

    // Null when the threshold could not be used, in which case there are no pauses to list and the
    // run counts as failed.
    core::StallMonitor *monitor = app.monitor();
    if (!monitor)
        fail(QStringLiteral("KESTRINE_STALL_MS is not a number of milliseconds"));
    QTextStream out(stdout);
    out << "\nThe ten longest pauses:\n";
    for (const QString &line : monitor->longest(10))
        out << "  " << line << "\n";
    out << monitor->summary() << Qt::endl;
    return 0;
}
