#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "core/Async.h"
#include "core/Http.h"
#include "core/OffThread.h"
#include "core/Parallel.h"
#include "core/WorkerPool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// A session on the caller's thread, or on a thread of its own.
void sessionKinds()
{
    QTest::addColumn<bool>("ownThread");
    QTest::newRow("caller's thread") << false;
    QTest::newRow("own thread") << true;
}

core::UrlSession::Config config(bool ownThread, std::chrono::milliseconds idle = std::chrono::milliseconds(60000),
                                std::chrono::milliseconds total = std::chrono::milliseconds(0))
{
    core::UrlSession::Config c;
    c.requestTimeout = idle;
    c.resourceTimeout = total;
    c.ownThread = ownThread;
    return c;
}

// A model that loads through offThread as every model of the program does.
struct OffThreadReceiver : QObject {
    core::TaskSlot slot;
    QByteArray shown;
    std::shared_ptr<std::vector<QByteArray>> delivered = std::make_shared<std::vector<QByteArray>>();
    QCoro::Task<void> load(QByteArray name, std::shared_ptr<QSemaphore> gate)
    {
        QPointer<OffThreadReceiver> self(this);
        const core::CancelToken token = slot.renew();
        const auto delivered = this->delivered;
        QByteArray bytes;
        try {
            auto work = [name, gate] {
                gate->acquire();
                return name + QByteArray(1 << 20, 'x');
            };
            bytes = co_await core::offThread(std::move(work), token);
        } catch (const core::Cancelled &) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        delivered->push_back(QThread::currentThread() == thread() ? bytes.left(name.size())
                                                                  : QByteArray("on a worker"));
        shown = std::move(bytes);
    }
};

// Every worker thread busy in offThread work that waits at gate.
struct BusyWorkers {
    const int threads = core::workerPool()->maxThreadCount();
    const std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    const std::shared_ptr<std::atomic<int>> busy = std::make_shared<std::atomic<int>>(0);
    std::vector<QCoro::Task<void>> tasks;

    BusyWorkers()
    {
        for (int i = 0; i < threads; ++i)
            tasks.push_back(core::offThread([gate = gate, busy = busy] {
                ++*busy;
                gate->acquire();
            }));
    }
    // Let go also when a check failed before the test opened the gate.
    ~BusyWorkers() { gate->release(threads); }
};

// The process's resident anonymous memory, in MB.
double residentAnonymousMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private slots:
    void cancelRunsCallbacksOnceAndChildrenFollow()
    {
        core::CancelToken parent;
        core::CancelToken child = parent.child();
        core::CancelToken grandchild = child.child();
        int calls = 0;
        const quint64 removed = parent.onCancel([&] { calls += 100; });
        parent.removeOnCancel(removed);
        parent.onCancel([&] { ++calls; });
        parent.cancel();
        parent.cancel();
        QCOMPARE(calls, 1);
        QVERIFY(child.isCancelled());
        QVERIFY(grandchild.isCancelled());
        // A callback added after cancellation runs at once.
        child.onCancel([&] { ++calls; });
        QCOMPARE(calls, 2);
    }

    void cancellingAChildLeavesTheParent()
    {
        core::CancelToken parent;
        core::CancelToken child = parent.child();
        child.cancel();
        QVERIFY(!parent.isCancelled());
    }

    void droppedChildrenLeaveNothingOnTheParent()
    {
        core::CancelToken parent;
        for (int i = 0; i < 100; ++i) {
            core::CancelToken child = parent.child();
            if (i % 2)
                child.cancel();
        }
        QCOMPARE(parent.pendingCallbacks(), size_t(0));
        core::CancelToken kept = parent.child();
        QCOMPARE(parent.pendingCallbacks(), size_t(1));
        parent.cancel();
        QVERIFY(kept.isCancelled());
    }

    void taskSlotCancelsThePreviousTask()
    {
        core::TaskSlot slot;
        const core::CancelToken first = slot.renew();
        QVERIFY(slot.isCurrent(first));
        const core::CancelToken second = slot.renew();
        QVERIFY(first.isCancelled());
        QVERIFY(!slot.isCurrent(first));
        QVERIFY(slot.isCurrent(second));
        slot.cancel();
        QVERIFY(second.isCancelled());
        QVERIFY(!slot.isActive());
    }

    void cancellingAbortsTheTransferInFlight_data() { sessionKinds(); }
    void cancellingAbortsTheTransferInFlight()
    {
        QFETCH(bool, ownThread);
        backend::Server server;
        server.script("GET", "/slow", {backend::Reply::text("late", 200).after(60000ms)});
        core::UrlSession session(config(ownThread));
        core::CancelToken token;
        QTimer::singleShot(100, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(
            core::Cancelled,
            await(session.data(core::HttpRequest(server.baseUrl().resolved(QUrl("/slow"))), token)));
        QVERIFY(clock.elapsed() < 30000);
        server.stop();
    }

    // A session deleted in the same turn as the cancellation (its owner going
    // away) still ends the waiting transfer rather than leaving it for ever;
    // so does a session deleted with its transfer running.
    void aTransferEndsWhenItsSessionGoes_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("cancelled, then deleted") << true << false;
        QTest::newRow("deleted while running") << false << false;
        QTest::newRow("own thread: cancelled, then deleted") << true << true;
        QTest::newRow("own thread: deleted while running") << false << true;
    }
    void aTransferEndsWhenItsSessionGoes()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(bool, ownThread);
        backend::Server server;
        server.script("GET", "/slow", {backend::Reply::text("late", 200).after(60000ms)});
        auto session = std::make_unique<core::UrlSession>(config(ownThread));
        core::CancelToken token;
        bool cancelled = false;
        auto transfer = [](core::UrlSession *s, QUrl url, core::CancelToken t, bool *out) -> QCoro::Task<void> {
            try {
                co_await s->data(core::HttpRequest(url), t);
            } catch (const core::Cancelled &) {
                *out = true;
            }
        };
        auto task = transfer(session.get(), server.baseUrl().resolved(QUrl("/slow")), token, &cancelled);
        if (cancelFirst)
            token.cancel();
        session.reset();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
        server.stop();
    }

    // Sessions kept for the program's whole life, never destroyed, leave no
    // thread running once the application object has gone: neither a
    // session's own thread nor the transfer thread Qt starts for each manager.
    void keptSessionsEndTheirThreadsWithTheApplication()
    {
        backend::Server server;
        server.script("GET", "/ping", {backend::Reply::text("pong", 200)});
        QProcess program;
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/session_exit_app"),
                      {server.baseUrl().resolved(QUrl("/ping")).toString()});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        QStringList running, ended;
        for (const QString &line : QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("running: ")))
                running << line.mid(9);
            else if (line.startsWith(QStringLiteral("ended: ")))
                ended << line.mid(7);
            else
                QFAIL(qPrintable(line));
        }
        // Thread names as the system keeps them: 15 characters at most.
        const QStringList ours{QStringLiteral("UrlSession"), QStringLiteral("QNetworkAccessM")};
        for (const QString &name : ours) {
            QVERIFY2(running.contains(name), qPrintable(running.join(u',')));
            QVERIFY2(!ended.contains(name), qPrintable(ended.join(u',')));
        }
        server.stop();
    }

    // A session whose own thread has ended gives up a later transfer at once.
    void anEndedSessionGivesUpLaterTransfers()
    {
        backend::Server server;
        server.script("GET", "/ping", {backend::Reply::text("pong", 200)});
        core::UrlSession session(config(true));
        const QUrl url = server.baseUrl().resolved(QUrl("/ping"));
        QCOMPARE(await(session.data(core::HttpRequest(url))).body, QByteArray("pong"));
        session.end();
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(session.data(core::HttpRequest(url))));
        QCOMPARE(server.count("GET", "/ping"), 1);
        session.end(); // once is enough; again does nothing
        server.stop();
    }

    void sleepEndsEarlyOnCancel()
    {
        core::CancelToken token;
        QTimer::singleShot(50, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(core::sleepFor(60s, token)));
        QVERIFY(clock.elapsed() < 30000);
    }

    void timeoutRaceCancelsTheLoser()
    {
        core::CancelToken seen;
        auto slow = [&seen](core::CancelToken token) -> QCoro::Task<int> {
            seen = token;
            co_await core::sleepFor(10s, token);
            co_return 1;
        };
        QVERIFY_THROWS_EXCEPTION(core::TimedOut,
                                 await(core::withTimeout<int>(50ms, slow)));
        QVERIFY(seen.isCancelled());

        auto fast = [](core::CancelToken token) -> QCoro::Task<int> {
            co_await core::sleepFor(1ms, token);
            co_return 7;
        };
        QCOMPARE(await(core::withTimeout<int>(5s, fast)), 7);
    }

    void timeoutRaceReportsTheCallersCancellation()
    {
        core::CancelToken parent;
        auto slow = [](core::CancelToken token) -> QCoro::Task<void> {
            co_await core::sleepFor(10s, token);
        };
        QTimer::singleShot(30, [parent] { parent.cancel(); });
        QVERIFY_THROWS_EXCEPTION(core::Cancelled,
                                 await(core::withTimeout<void>(5s, slow, parent)));
    }

    void offThreadRunsOnAWorkerAndComesBackHome()
    {
        QThread *ranOn = nullptr;
        auto result = await(core::offThread([&ranOn] {
            ranOn = QThread::currentThread();
            return std::make_unique<int>(42); // move-only results come back too
        }));
        QCOMPARE(*result, 42);
        QVERIFY(ranOn && ranOn != QThread::currentThread());

        bool ran = false;
        await(core::offThread([&ran] { ran = true; }));
        QVERIFY(ran);
    }

    // A serial queue's jobs run on workers, never two at once, in the order
    // posted; offThread work given the queue takes its turn among them.
    void serialQueueRunsJobsOneAfterAnother()
    {
        core::SerialQueue queue;
        auto order = std::make_shared<std::vector<int>>();
        auto inside = std::make_shared<std::atomic<int>>(0);
        auto overlapped = std::make_shared<std::atomic<bool>>(false);
        auto onGui = std::make_shared<std::atomic<bool>>(false);
        QThread *gui = QThread::currentThread();
        const auto job = [=](int i) {
            return [=] {
                if (inside->fetch_add(1) != 0)
                    overlapped->store(true);
                if (QThread::currentThread() == gui)
                    onGui->store(true);
                QThread::usleep(200);
                order->push_back(i);
                inside->fetch_sub(1);
            };
        };
        for (int i = 0; i < 20; ++i)
            queue.post(job(i));
        auto last = [order] { return int(order->size()); };
        QCOMPARE(await(core::offThread(std::move(last), core::CancelToken(), &queue)), 20);
        for (int i = 20; i < 40; ++i)
            queue.post(job(i));
        core::workerPool()->waitForDone();
        std::vector<int> expected(40);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(*order, expected);
        QVERIFY(!overlapped->load());
        QVERIFY(!onGui->load());
    }

    // A decode's many small blocks, released on a worker while a block the
    // decoding thread allocated after them lives on, go back to the system
    // soon after: malloc alone would keep them in that thread's arena.
    void releasedMemoryGoesBackToTheSystem()
    {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's allocator holds freed blocks in its quarantine
        // and has no malloc arenas to trim.
        QSKIP("glibc's malloc only");
#endif
        struct Decoded {
            QList<QByteArray> blocks;
            QByteArray kept;
        };
        auto decode = [] {
            Decoded d;
            d.blocks.reserve(200'000);
            for (int i = 0; i < 200'000; ++i)
                d.blocks.append(QByteArray(512, 'x'));
            d.kept = QByteArray(64, 'x');
            return d;
        };
        Decoded decoded = await(core::offThread(std::move(decode)));
        // About 110 MB, resident, wherever malloc put them.
        const double loaded = residentAnonymousMB();
        core::releaseLater(std::move(decoded.blocks));
        QTRY_VERIFY_WITH_TIMEOUT(residentAnonymousMB() < loaded - 80, 10000);
        QCOMPARE(decoded.kept.size(), 64);
    }

    void offThreadHandsBackTheWorksException()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 await(core::offThread([]() -> int { throw std::invalid_argument("bad"); })));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 await(core::offThread([] { throw std::invalid_argument("bad"); })));
    }

    // Cancelling resumes the caller at once, with nothing published; the
    // work's result is then dropped on the worker.
    void offThreadCancelledPublishesNothing()
    {
        struct Result {
            std::shared_ptr<std::atomic<QThread *>> freedOn;
            ~Result()
            {
                if (freedOn)
                    freedOn->store(QThread::currentThread());
            }
            Result(std::shared_ptr<std::atomic<QThread *>> f) : freedOn(std::move(f)) {}
            Result(Result &&o) noexcept : freedOn(std::move(o.freedOn)) {}
        };
        auto freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto release = std::make_shared<QSemaphore>();
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        core::CancelToken token;
        bool published = false;
        bool cancelled = false;
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                auto work = [=] {
                    started->store(true);
                    release->acquire();
                    Result r(freedOn);
                    finished->store(true);
                    return r;
                };
                Result r = co_await core::offThread(std::move(work), token);
                published = true;
            } catch (const core::Cancelled &) {
                cancelled = true;
            }
        };
        auto running = caller();
        QTRY_VERIFY_WITH_TIMEOUT(started->load(), 30000);
        token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
        QVERIFY(!finished->load());
        release->release();
        QTRY_VERIFY_WITH_TIMEOUT(freedOn->load() != nullptr, 30000);
        QVERIFY(freedOn->load() != QThread::currentThread());
        QVERIFY(!published);

        // Cancelled once the work has ended, before the caller resumed: the
        // result, which only the caller's side holds then, is freed on a
        // worker as well.
        auto lateFreedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto lateRelease = std::make_shared<QSemaphore>();
        auto lateFinished = std::make_shared<std::atomic<bool>>(false);
        core::CancelToken late;
        bool lateCancelled = false;
        auto lateCaller = [&]() -> QCoro::Task<void> {
            try {
                auto work = [=] {
                    lateRelease->acquire();
                    Result r(lateFreedOn);
                    lateFinished->store(true);
                    return r;
                };
                Result r = co_await core::offThread(std::move(work), late);
                published = true;
            } catch (const core::Cancelled &) {
                lateCancelled = true;
            }
        };
        auto lateRunning = lateCaller();
        lateRelease->release();
        core::workerPool()->waitForDone(); // no event handled meanwhile: the caller has not resumed
        QVERIFY(lateFinished->load());
        QVERIFY(!lateFreedOn->load());
        late.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(lateCancelled, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(lateFreedOn->load() != nullptr, 30000);
        QVERIFY(lateFreedOn->load() != QThread::currentThread());
        QVERIFY(!published);

        // Cancelled before it starts: the work never runs.
        bool ran = false;
        core::CancelToken gone;
        gone.cancel();
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(core::offThread([&ran] { ran = true; }, gone)));
        core::workerPool()->waitForDone();
        QVERIFY(!ran);
    }

    // Work still waiting for a thread when its token is cancelled never runs:
    // a quick sample switch queues no second 18 MB decode, and a quit (which
    // drains the pool) waits for none.
    void offThreadQueuedWorkIsSkippedOnceCancelled()
    {
        QThreadPool *pool = core::workerPool();
        BusyWorkers workers;
        QTRY_COMPARE_WITH_TIMEOUT(workers.busy->load(), workers.threads, 30000);

        auto ran = std::make_shared<std::atomic<bool>>(false);
        core::CancelToken token;
        bool cancelled = false;
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                auto work = [ran] { ran->store(true); };
                co_await core::offThread(std::move(work), token);
            } catch (const core::Cancelled &) {
                cancelled = true;
            }
        };
        auto waiting = caller();
        // Skipped from the cancellation on, before the caller resumes: at
        // quit the event loop never resumes it while the pool is drained.
        token.cancel();
        workers.gate->release(workers.threads);
        pool->waitForDone();
        QVERIFY(!ran->load());
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
        for (auto &blocker : workers.tasks)
            await(std::move(blocker));
    }

    // The raster engine hands the rows of a large fill on this thread to Qt's
    // global pool and waits for them: with every worker busy on long work, a
    // paint still ends at once instead of waiting for the work to end.
    void offThreadWorkLeavesQtsPoolToThePaint()
    {
        BusyWorkers workers;
        QTRY_COMPARE_WITH_TIMEOUT(workers.busy->load(), workers.threads, 30000);

        // Opens the gate after a long while should the paint wait for it.
        QSemaphore painted;
        std::atomic<bool> forced = false;
        std::thread watchdog([&] {
            if (!painted.tryAcquire(1, 20000)) {
                forced = true;
                workers.gate->release(workers.threads);
            }
        });
        QImage picture(2400, 1600, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0, 160, 80, 140));
            p.drawEllipse(picture.rect());
        }
        painted.release();
        watchdog.join();
        QVERIFY2(!forced, "the paint waited for the workers");
        workers.gate->release(workers.threads);
        for (auto &blocker : workers.tasks)
            await(std::move(blocker));
    }

    // The pattern of every model: a newer load replaces one whose work still
    // runs, and a receiver deleted mid-work gets nothing; each result is
    // delivered on the receiver's thread or not at all.
    void offThreadStaleOrOrphanedResultsAreDropped()
    {
        auto settle = [] {
            core::workerPool()->waitForDone();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };

        // A's work holds a worker while B's runs: on a one-core machine the
        // pool has one thread only.
        QThreadPool *pool = core::workerPool();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(std::max(threads, 2));
        auto slowGate = std::make_shared<QSemaphore>();
        // A failed check must not leave work waiting at the gate for ever.
        const auto cleanup = qScopeGuard([&] {
            slowGate->release(2);
            settle();
            pool->setMaxThreadCount(threads);
        });

        // Sample A decodes slowly, B quickly: A's late result stays unseen.
        auto receiver = std::make_unique<OffThreadReceiver>();
        auto openGate = std::make_shared<QSemaphore>(1000);
        auto first = receiver->load("A", slowGate);
        auto second = receiver->load("B", openGate);
        QTRY_COMPARE_WITH_TIMEOUT(receiver->delivered->size(), size_t(1), 30000);
        slowGate->release();
        settle();
        QCOMPARE(*receiver->delivered, std::vector<QByteArray>{"B"});
        QVERIFY(receiver->shown.startsWith("B"));

        // Deleted while its work runs: nothing is delivered anywhere.
        const auto delivered = receiver->delivered;
        auto third = receiver->load("C", slowGate);
        receiver.reset();
        slowGate->release();
        settle();
        QCOMPARE(*delivered, std::vector<QByteArray>{"B"});
    }

    // Many at once, some cancelled before their work starts, some while it
    // runs, some after it ended: each caller resumes once, with its own
    // result or with Cancelled, and no result is freed twice.
    void offThreadManyAtOnceWithCancellations()
    {
        constexpr int count = 96;
        std::vector<core::CancelToken> tokens(count);
        std::vector<int> outcome(count, 0); // 1 result, 2 cancelled, more: resumed twice
        std::vector<QCoro::Task<void>> callers;
        for (int i = 0; i < count; ++i) {
            callers.push_back([](int i, core::CancelToken token, int *out) -> QCoro::Task<void> {
                try {
                    auto work = [i] {
                        QThread::usleep(200 * (i % 7));
                        if (i % 11 == 0)
                            throw std::runtime_error("odd one");
                        return QByteArray(64 * 1024, char('a' + i % 26));
                    };
                    const QByteArray bytes = co_await core::offThread(std::move(work), token);
                    if (bytes.size() != 64 * 1024 || bytes.front() != char('a' + i % 26))
                        *out += 100;
                    *out += 1;
                } catch (const core::Cancelled &) {
                    *out += 2;
                } catch (const std::runtime_error &) {
                    *out += i % 11 == 0 ? 1 : 100;
                }
            }(i, tokens[i], &outcome[i]));
            if (i % 3 == 0)
                tokens[i].cancel();
        }
        for (int i = 1; i < count; i += 3)
            QTimer::singleShot(i % 5, [token = tokens[i]] { token.cancel(); });
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(outcome.begin(), outcome.end(), [](int o) { return o != 0; }), 30000);
        core::workerPool()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        for (int i = 0; i < count; ++i) {
            QVERIFY2(outcome[i] == 1 || outcome[i] == 2, qPrintable(QStringLiteral("caller %1: %2").arg(i).arg(outcome[i])));
            if (i % 3 == 0)
                QCOMPARE(outcome[i], 2);
            if (i % 3 == 2)
                QCOMPARE(outcome[i], 1);
        }
    }
};

class UrlSessionTest : public QObject {
    Q_OBJECT
private slots:
    void redirectsAreHandedBackNotFollowed()
    {
        backend::Server server;
        server.script("GET", "/from",
                      {backend::Reply::empty(302).withHeader("Location", "/to")});
        core::UrlSession session({});
        QByteArray seenByHook;
        const auto reply = await(session.data(
            core::HttpRequest(server.baseUrl().resolved(QUrl("/from"))), {},
            [&](QNetworkReply *r) { seenByHook = r->url().path().toUtf8(); }));
        QCOMPARE(reply.status, 302);
        QCOMPARE(reply.header("location").value_or(""), QByteArray("/to"));
        QCOMPARE(seenByHook, QByteArray("/from"));
        QCOMPARE(server.count("GET", "/to"), 0);
    }

    void methodHeadersAndBodyGoOutAsGiven_data() { sessionKinds(); }
    void methodHeadersAndBodyGoOutAsGiven()
    {
        QFETCH(bool, ownThread);
        backend::Server server;
        server.script("PATCH", "/thing", {backend::Reply::json("{}", 200)});
        core::UrlSession session(config(ownThread));
        core::HttpRequest req(server.baseUrl().resolved(QUrl("/thing")), "PATCH");
        req.setHeader("X-Test", "one");
        req.setHeader("x-test", "two");
        req.body = R"({"a":1})";
        QCOMPARE(await(session.data(req)).status, 200);
        const auto log = server.requests("PATCH", "/thing");
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(log[0].header("X-Test").value_or(""), QByteArray("two"));
        QCOMPARE(log[0].body, QByteArray(R"({"a":1})"));
    }

    void idleAndTotalTimeoutsRaiseTimedOut_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("idle") << 100 << 0 << false;
        QTest::newRow("total") << 0 << 100 << false;
        QTest::newRow("own thread: idle") << 100 << 0 << true;
        QTest::newRow("own thread: total") << 0 << 100 << true;
    }
    void idleAndTotalTimeoutsRaiseTimedOut()
    {
        QFETCH(int, idleMs);
        QFETCH(int, totalMs);
        QFETCH(bool, ownThread);
        backend::Server server;
        server.script("GET", "/slow", {backend::Reply::text("late", 200).after(3000ms)});
        core::UrlSession session(config(ownThread, std::chrono::milliseconds(idleMs), std::chrono::milliseconds(totalMs)));
        QVERIFY_THROWS_EXCEPTION(
            core::TimedOut,
            await(session.data(core::HttpRequest(server.baseUrl().resolved(QUrl("/slow"))))));
        server.stop();
    }

    void anUnreadableBodyIsATransferError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("200") << 200 << false;
        QTest::newRow("302") << 302 << false;
        QTest::newRow("own thread: 200") << 200 << true;
    }
    void anUnreadableBodyIsATransferError()
    {
        QFETCH(int, status);
        QFETCH(bool, ownThread);
        backend::Server server;
        backend::Reply broken = backend::Reply::empty(status).withHeader("Content-Encoding", "gzip");
        broken.body = "not a gzip stream";
        server.script("GET", "/x", {broken});
        core::UrlSession session(config(ownThread));
        QVERIFY_THROWS_EXCEPTION(
            core::TransferError,
            await(session.data(core::HttpRequest(server.baseUrl().resolved(QUrl("/x"))))));
    }

    void errorStatusesAreReplies_data() { sessionKinds(); }
    void errorStatusesAreReplies()
    {
        QFETCH(bool, ownThread);
        backend::Server server;
        server.script("GET", "/x", {backend::Reply::text("gone", 410).withHeader("X-Why", "moved")});
        core::UrlSession session(config(ownThread));
        const auto reply =
            await(session.data(core::HttpRequest(server.baseUrl().resolved(QUrl("/x")))));
        QCOMPARE(reply.status, 410);
        QCOMPARE(reply.body, QByteArray("gone"));
        QCOMPARE(reply.header("x-why").value_or(""), QByteArray("moved"));
        QCOMPARE(reply.url, server.baseUrl().resolved(QUrl("/x")));
    }

    void noServerIsATransferError_data() { sessionKinds(); }
    void noServerIsATransferError()
    {
        QFETCH(bool, ownThread);
        int port = 0;
        {
            backend::Server gone;
            port = gone.port();
        }
        core::UrlSession session(config(ownThread));
        QVERIFY_THROWS_EXCEPTION(
            core::TransferError,
            await(session.data(core::HttpRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))))));
    }

    // A session of its own thread sends a request with a body while the
    // caller's thread is busy (a window painting): nothing waits for its turn.
    void aBodyLeavesWhileTheCallerIsBusy()
    {
        backend::Server server;
        server.script("POST", "/tiles", {backend::Reply::json("{}", 200)});
        core::UrlSession session(config(true));
        core::HttpRequest req(server.baseUrl().resolved(QUrl("/tiles")), "POST");
        req.body = R"({"tiles":[]})";
        auto task = session.data(req);
        QElapsedTimer clock;
        clock.start();
        while (server.count("POST", "/tiles") == 0 && clock.elapsed() < 10000)
            QThread::msleep(5);
        QCOMPARE(server.count("POST", "/tiles"), 1);
        QCOMPARE(server.requests("POST", "/tiles").at(0).body, req.body);
        QCOMPARE(await(std::move(task)).status, 200);
    }
};

KESTRINE_TEST(AsyncTest)
KESTRINE_TEST(UrlSessionTest)
#include "tst_async.moc"
