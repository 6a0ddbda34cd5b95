// The memory a sample's dashboard leaves behind: signs in against devcloud in
// the real window, then opens K562-deep's dashboard, scrolls through it and
// goes back to the database by the sidebar's "Samples" row, N times (3 unless
// given), then idles. Prints the resident size after each step, the peak, and
// what malloc holds: in use by the program, and free but kept by the
// allocator (arenas of worker threads included).
//
//     xvfb-run -a build/bench/bench_sample_memory [N [idle seconds]] [--trim] [--no-scroll]
//
// With KESTRINE_STALL_MS set, each pause of the window over it is printed as
// it happens (the giving back of freed memory must not pause it).
// --trim gives the allocator's free memory back at the end and prints once
// more, to tell what the program holds from what malloc keeps.

#include "scripted_session.h"

#include "app/AppState.h"
#include "core/StallMonitor.h"
#include "dashboard/SampleDashboardView.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListAdapter.h"
#include "samples/views/SampleListView.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace bench;

// A field of /proc/self/status in MB ("VmRSS", "VmHWM", "RssAnon").
double statusMB(const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// How many arenas malloc has made: one per thread that allocated while the
// others were busy, up to eight per core.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    if (!stream)
        return 0;
    malloc_info(0, stream);
    std::fclose(stream);
    const int count = QByteArray(text, qsizetype(size)).count("<heap nr=");
    std::free(text);
    return count;
}

void memory(const QString &when)
{
    const struct mallinfo2 info = mallinfo2();
    const double mb = 1024.0 * 1024.0;
    step(QStringLiteral("%1: RSS %2 MB (anonymous %3 MB, peak %4 MB); malloc in use %5 MB, free kept %6 MB in %7 arenas")
             .arg(when)
             .arg(statusMB("VmRSS"), 0, 'f', 0)
             .arg(statusMB("RssAnon"), 0, 'f', 0)
             .arg(statusMB("VmHWM"), 0, 'f', 0)
             .arg(double(info.uordblks + info.hblkhd) / mb, 0, 'f', 0)
             .arg(double(info.fordblks) / mb, 0, 'f', 0)
             .arg(arenaCount()));
}

// What a user's eye takes before the next input: the workers' frees and the
// deferred deletions land.
void settle(int ms) { QTest::qWait(ms); }

void run(MainWindow &window, AppState &state, Devcloud &cloud, int openings, int idleSeconds, bool scroll)
{
    ContentView &view = *window.contentView();
    watch(&view, &state);
    signIn(view, cloud, QStringLiteral("demo@kestrine.io"));
    waitFor([&] { return view.content() == ContentView::Content::database; }, QStringLiteral("the database"));
    auto *db = qobject_cast<DatabaseView *>(view.contentScreen());
    SampleListAdapter *adapter = db->list()->adapter();
    const QString name = QStringLiteral("K562-deep");
    waitFor([&] { return !sampleNamed(adapter, name).isNull(); }, name + QStringLiteral(" in the list"));
    settle(2000);
    memory(QStringLiteral("signed in, database"));

    for (int opening = 1; opening <= openings; ++opening) {
        const QUuid id = sampleNamed(adapter, name);
        bool opened = false;
        // devcloud makes the large record on its first request, which may
        // take longer than the client waits on a busy machine: once more then.
        for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
            state.setLoadError(std::nullopt);
            state.openSample(id);
            waitFor([&] {
                return showingDashboard(view, state, name) || state.loadError() == QStringLiteral("Sample not available");
            }, name + QStringLiteral("'s dashboard"));
            opened = showingDashboard(view, state, name);
        }
        if (!opened)
            fail(name + QStringLiteral(" did not open"));
        auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
        auto *ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView());
        if (ideogram && ideogram->isVisible() && state.sampleInfo()->files.mcool)
            waitFor([&] { return ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::loaded); },
                    name + QStringLiteral("'s genome panel"));
        settle(1000);
        if (scroll)
            scrollDashboard(dashboard);
        settle(1000);
        memory(QStringLiteral("%1 open #%2").arg(name).arg(opening));

        auto *samples = window.findChild<QAbstractButton *>(QStringLiteral("samplesRow"));
        if (!samples)
            fail(QStringLiteral("no Samples row in the sidebar"));
        QTest::mouseClick(samples, Qt::LeftButton);
        waitFor([&] { return view.content() == ContentView::Content::database && !state.sampleInfo(); },
                QStringLiteral("the database"));
        db = qobject_cast<DatabaseView *>(view.contentScreen());
        adapter = db->list()->adapter();
        waitFor([&] { return !sampleNamed(adapter, name).isNull(); }, name + QStringLiteral(" in the list"));
        settle(2000);
        memory(QStringLiteral("closed #%1").arg(opening));
    }

    for (int waited = 0; waited < idleSeconds; waited += 10) {
        settle(10000);
        memory(QStringLiteral("idle %1 s").arg(waited + 10));
    }
}

} // namespace

int main(int argc, char **argv)
{
    core::StallMonitored<QApplication> app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool trim = args.removeAll(QStringLiteral("--trim")) > 0;
    const bool scroll = args.removeAll(QStringLiteral("--no-scroll")) == 0;
    const int openings = args.value(0, QStringLiteral("3")).toInt();
    const int idleSeconds = args.value(1, QStringLiteral("30")).toInt();
    Program program;
    program.start(QStringLiteral("memory"));
    memory(QStringLiteral("window shown"));

    run(*program.window, *program.state, program.cloud, openings, idleSeconds, scroll);
    if (trim) {
        QElapsedTimer took;
        took.start();
        malloc_trim(0);
        memory(QStringLiteral("after malloc_trim (%1 ms)").arg(took.elapsed()));
    }
    return 0;
}
