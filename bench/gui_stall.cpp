// The GUI thread's longest pause while a large answer is decoded: devcloud's
// 40,000-SNV sample record (18 MB) decoded on the GUI thread when its answer
// arrives (0, the old road) or through the worker road the application takes
// (1). Each iteration's time is the longest gap of a 1 ms heartbeat timer on
// the GUI thread from the arrival to the result in hand; the decoding's own
// cost is bench_samples' BM_RecordDecode.
//
// BM_PaintWhileWorkersDecode: a large picture painted on the GUI thread while
// as many of those records decode as the pool has threads, the decodes on
// Qt's global pool (0, where worker jobs used to run) or on the worker pool
// (1). The raster engine hands the rows of a large fill to Qt's global pool
// and waits for them, so on the old road the paint waited for the decodes.

#include "DemoSamples.h"

#include "core/DecodeAnswer.h"
#include "core/WorkerPool.h"
#include "samples/SampleInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

const QByteArray &largeRecord()
{
    static const QByteArray bytes = backend::demo::largeSnvRecord(40000);
    return bytes;
}

void BM_GuiStallWhileRecordDecodes(benchmark::State &state)
{
    const bool offThread = state.range(0) == 1;
    double worstMs = 0;
    for (auto _ : state) {
        std::optional<SampleInfo> kept;
        bool done = false;
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longest = 0;
        const auto tick = [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        };
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, tick);

        auto viaWorker = [&]() -> QCoro::Task<void> {
            kept = co_await json::decodeAnswerWith(largeRecord(), &SampleInfo::decode);
            done = true;
        };
        std::optional<QCoro::Task<void>> running;
        // The answer "arrives" on a turn of the event loop, as a reply does.
        QTimer::singleShot(0, [&] {
            if (offThread) {
                running.emplace(viaWorker());
            } else {
                kept = SampleInfo::decode(largeRecord());
                done = true;
            }
        });
        clock.start();
        heartbeat.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        tick();
        heartbeat.stop();
        benchmark::DoNotOptimize(kept->results.snvIndel);
        const double ms = double(longest) / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["MB"] = double(largeRecord().size()) / 1e6;
}
BENCHMARK(BM_GuiStallWhileRecordDecodes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window-sized picture: a shaded background and a translucent shape, both
// filled row by row through the raster engine's blending.
void paintLargePicture(QImage &picture)
{
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, picture.height());
    shade.setColorAt(0, QColor(20, 90, 200, 180));
    shade.setColorAt(1, QColor(200, 60, 20, 120));
    p.fillRect(picture.rect(), shade);
    p.setBrush(QColor(0, 160, 80, 140));
    p.drawEllipse(picture.rect().adjusted(100, 100, -100, -100));
}

void BM_PaintWhileWorkersDecode(benchmark::State &state)
{
    QThreadPool *pool = state.range(0) == 1 ? core::workerPool() : QThreadPool::globalInstance();
    const int decodes = pool->maxThreadCount();
    QImage picture(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    double decodeMs = 0;
    for (auto _ : state) {
        picture.fill(Qt::white);
        auto started = std::make_shared<std::atomic<int>>(0);
        auto spentNs = std::make_shared<std::atomic<qint64>>(0);
        for (int i = 0; i < decodes; ++i)
            pool->start([started, spentNs] {
                ++*started;
                QElapsedTimer clock;
                clock.start();
                const SampleInfo info = SampleInfo::decode(largeRecord());
                benchmark::DoNotOptimize(info.results.snvIndel);
                *spentNs += clock.nsecsElapsed();
            });
        while (started->load() < decodes)
            QThread::yieldCurrentThread();
        QElapsedTimer clock;
        clock.start();
        paintLargePicture(picture);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        pool->waitForDone();
        decodeMs = double(spentNs->load()) / 1e6 / decodes;
    }
    benchmark::DoNotOptimize(picture.constBits());
    state.counters["decodes"] = decodes;
    state.counters["decode_ms"] = decodeMs;
}
BENCHMARK(BM_PaintWhileWorkersDecode)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
