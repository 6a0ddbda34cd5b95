/*
 * Turns exceptions into sentences fit for a screen, and tells cancellations from real failures.
 * The concrete type of the exception picks the text, with what() as the fallback for types not
 * singled out. A stored exception_ptr is rethrown to recover its type and then takes the same
 * path.
 */
#include "core/Errors.h"

#include "core/Async.h"
#include "core/Http.h"
#include "core/Json.h"

namespace core {

namespace {

// Qt's own text of a network error may name the URL (and with it a signed
// query), so the text follows the code alone.
QString transferText(QNetworkReply::NetworkError code)
{
    // Codes that mean the same to a user share a sentence; one not listed gets the general text,
    // so a new code needs no change here.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The operation was cancelled.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to the server could not be made.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server could not be reached.");
    default:
        return QStringLiteral("A network error occurred.");
    }
}

} // namespace

QString errorDescription(const std::exception &error)
{
    // An empty path leaves just the reason; otherwise path "a" and reason "b" show as "(a: b)".
    if (const auto *decoding = dynamic_cast<const json::DecodingError *>(&error)) {
        const QString where = decoding->path().isEmpty()
                                  ? decoding->reason()
                                  : decoding->path() + QStringLiteral(": ") + decoding->reason();
        return QStringLiteral("The data couldn't be read because it isn't in the correct format "
                              "(%1).")
            .arg(where);
    }
    // Must come before the what() fallback: a TransferError's what() holds Qt's own error string,
    // which may name the URL.
    if (const auto *transfer = dynamic_cast<const TransferError *>(&error))
        return transferText(transfer->code());
    if (dynamic_cast<const TimedOut *>(&error))
        return QStringLiteral("The request timed out.");
    if (dynamic_cast<const Cancelled *>(&error))
        return QStringLiteral("The operation was cancelled.");
    return QString::fromUtf8(error.what());
}

QString errorDescription(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null pointer is undefined, so null skips to the generic sentence below.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Caught by reference, the exception keeps its dynamic type, which the casts in the other
        // overload depend on.
        return errorDescription(e);
    } catch (...) {
    }
    return QStringLiteral("The operation couldn't be completed.");
}

bool isCancellation(const std::exception &error)
{
    if (dynamic_cast<const Cancelled *>(&error))
        return true;
    // Only this exact code counts; a time-out is a failure and is still shown.
    const auto *transfer = dynamic_cast<const TransferError *>(&error);
    return transfer && transfer->code() == QNetworkReply::OperationCanceledError;
}

} // namespace core
