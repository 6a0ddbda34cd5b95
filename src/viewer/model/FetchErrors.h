#pragma once
// How the view model's fetches sort the errors they catch: a cancellation is
// silent, a time-out has its own log line, the rest are logged with their text.

#include "core/Async.h"
#include "core/Errors.h"
#include "core/Http.h"
#include "dataservice/TileClient.h"

#include <QString>

#include <exception>

namespace fetcherrors {

inline bool isCancellation(const std::exception &e) { return core::isCancellation(e); }

inline bool isTimeout(const std::exception &e)
{
    if (dynamic_cast<const core::TimedOut *>(&e))
        return true;
    const auto *transfer = dynamic_cast<const core::TransferError *>(&e);
    return transfer && transfer->code() == QNetworkReply::TimeoutError;
}

// The error's text as users of the log read it.
inline QString describe(const std::exception &e)
{
    if (const auto *tileError = dynamic_cast<const TileClientError *>(&e))
        return tileError->description();
    return QString::fromUtf8(e.what());
}

} // namespace fetcherrors
