// The GUI thread's longest pause while a large answer is decoded: devcloud's
// 40,000-SNV sample record (18 MB) decoded on the GUI thread when its answer
// arrives (0, the old road) or through the worker road the application takes
// (1). Each iteration's time is the longest gap of a 1 ms heartbeat timer on
// the GUI thread from the arrival to the result in hand; the decoding's own
// cost is bench_samples' BM_RecordDecode.

#include "DemoSamples.h"

#include "core/DecodeAnswer.h"
#include "samples/SampleInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
