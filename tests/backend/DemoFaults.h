#pragma once
// Failures and delays injected into demo routes, so tests can break or hold
// back one request of a believable back end (one track's signal, one region's
// reads, one tier of tiles).

#include "Backend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace backend {

class DemoFaults {
public:
    // A request to `path` for which `when` holds (every request when it is
    // empty) gets `reply` instead of demo data; the first matching fault wins.
    void fail(const QString &path, std::function<bool(const Request &)> when, Reply reply);
    // A request to `path` for which `when` holds gets its demo reply `by` late;
    // delays of several matching entries add up.
    void delay(const QString &path, std::function<bool(const Request &)> when, std::chrono::milliseconds by);
    void clear();
    std::optional<Reply> replyFor(const Request &request) const;
    std::chrono::milliseconds delayFor(const Request &request) const;

private:
    struct Fault {
        QString path;
        std::function<bool(const Request &)> when;
        Reply reply;
    };
    struct Delay {
        QString path;
        std::function<bool(const Request &)> when;
        std::chrono::milliseconds by;
    };
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
    std::vector<Delay> m_delays;
};

// answer, or (with faults) answer behind them: a failing request gets the
// fault's reply, a held one its answer late.
Handler guarded(std::shared_ptr<DemoFaults> faults, Handler answer);

} // namespace backend
