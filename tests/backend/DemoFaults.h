#pragma once
// Failures injected into demo routes, so tests can break one request of a
// believable back end (one track's signal, one region's reads).

#include "Backend.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace backend {

class DemoFaults {
public:
    // A request to `path` for which `when` holds (every request when it is
    // empty) gets `reply` instead of demo data; the first matching fault wins.
    void fail(const QString &path, std::function<bool(const Request &)> when, Reply reply);
    void clear();
    std::optional<Reply> replyFor(const Request &request) const;

private:
    struct Fault {
        QString path;
        std::function<bool(const Request &)> when;
        Reply reply;
    };
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

} // namespace backend
