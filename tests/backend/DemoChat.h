#pragma once
// The assistant's demo: POST /chat with replies chosen by keyword, a daily
// token quota per user, and server-made conversation ids.

#include "Demo.h"

#include <chrono>
#include <memory>
#include <vector>

namespace backend {

class DemoFaults;
class DemoSamples;

// The assistant's day counts and the conversations it made; safe for the
// server's threads.
class DemoChatUsage {
public:
    QJsonObject stateJson() const;
    void restoreState(const QJsonObject &state);

    struct State;
    std::shared_ptr<State> state;
    DemoChatUsage();
    ~DemoChatUsage();
};

struct DemoChatOptions {
    qint64 dailyLimit = 100000;
    bool off = false; // every request answered 503
    std::chrono::milliseconds replyDelay{1500};
    // Where the replies find the user's own samples to link to.
    const DemoSamples *samples = nullptr;
    // Where the counts are kept; empty: a usage of the route's own.
    std::shared_ptr<DemoChatUsage> usage;
};

void installChatRoutes(Server &server, DemoAuth &auth, DemoChatOptions options = {},
                       std::shared_ptr<DemoFaults> faults = nullptr);

} // namespace backend
