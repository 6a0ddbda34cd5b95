#pragma once
// Runs a task to completion from a test, spinning the event loop, and hands back
// its result or rethrows its exception.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>

#include <exception>
#include <optional>

namespace testsupport {

template <class T> T await(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        qFatal("task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 20000)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        qFatal("task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
}

// Spins the event loop until pred() holds or the time is up; returns pred().
template <class Pred> bool spinUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return pred();
}

// Spins the event loop until count() has not changed for quietMs, so work
// started earlier (requests still on their way on a slow machine) has landed
// before a test checks that something sends nothing more. Returns the count.
template <class Count> auto waitForQuiet(Count count, int quietMs = 500, int timeoutMs = 20000)
{
    QElapsedTimer clock, still;
    clock.start();
    still.start();
    auto last = count();
    while (still.elapsed() < quietMs && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        if (const auto now = count(); now != last) {
            last = now;
            still.restart();
        }
    }
    return last;
}

} // namespace testsupport
