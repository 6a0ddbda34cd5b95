/*
 * Runs the catalogue request as a coroutine and turns each outcome except cancellation into a
 * state that listeners are told about. load() guards against a second fetch, and reload() gets
 * past that guard by going through idle. After each wait, fetch() checks its token and whether the
 * store still exists before it touches a member.
 */
#include "viewer/tracks/PublicCatalogStore.h"

#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "core/Http.h"
#include "core/OffThread.h"

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A short English sentence for each way the fetch can fail.
QString failureText(const std::exception_ptr &error)
{
    // Rethrowing is the way to find out the type behind an exception_ptr; an expired session gets
    // its own text.
    try {
        std::rethrow_exception(error);
    } catch (const CloudClient::Unauthorized &) {
        return QStringLiteral("Your session has expired. Please sign in again.");
    } catch (...) {
        return core::errorDescription(error);
    }
}

} // namespace

PublicCatalogStore::PublicCatalogStore(CloudClient &client, QObject *parent) : QObject(parent), m_client(&client) {}

void PublicCatalogStore::setState(State state)
{
    // Stored before the signal, so slots that call state() see the new value.
    m_state = std::move(state);
    emit stateChanged();
}

void PublicCatalogStore::load()
{
    if (m_state.kind == State::Kind::loaded || m_state.kind == State::Kind::loading)
        return;
    // Loading is set before the fetch starts, because the coroutine runs at once up to its first
    // wait. With no client it sets failed during the call, and a later loading would overwrite
    // that.
    setState(State::loading());
    fetch(m_loadTask.renew());
}

void PublicCatalogStore::cancelLoad() { m_loadTask.cancel(); }

void PublicCatalogStore::reload()
{
    cancelLoad();
    // load() returns early in the loaded and loading states, so the state has to leave them first.
    // Listeners therefore see idle and then loading.
    setState(State::idle());
    load();
}

QCoro::Task<void> PublicCatalogStore::fetch(core::CancelToken token)
{
    // Becomes null if the store is destroyed while the coroutine waits.
    QPointer<PublicCatalogStore> self(this);
    if (!m_client) {
        setState(State::failed(QStringLiteral("The catalog service is not available.")));
        co_return;
    }
    core::HttpRequest request(m_client->urlFor(QStringLiteral("/public_catalog")));
    request.timeout = 60s;

    std::exception_ptr error;
    core::HttpReply reply;
    try {
        reply = co_await m_client->send(std::move(request), nullptr, false, token);
    } catch (const core::Cancelled &) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (token.isCancelled() || !self)
        co_return;
    if (error) {
        setState(State::failed(failureText(error)));
        co_return;
    }
    // A reply without an HTTP status counts as -1.
    const int status = reply.status > 0 ? reply.status : -1;
    // Only 200 counts as success; a 204, for example, ends as failed.
    if (status != 200) {
        setState(State::failed(QStringLiteral("sidecar /public_catalog returned status %1").arg(status)));
        co_return;
    }
    std::optional<PublicCatalog> catalog;
    try {
        // A large catalogue takes several milliseconds to decode: that runs on
        // a worker thread, so its arrival costs the GUI thread no frame.
        auto work = [body = std::move(reply.body)] { return json::decode<PublicCatalog>(body); };
        catalog = co_await core::offThread(std::move(work), token);
    } catch (const core::Cancelled &) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (token.isCancelled() || !self)
        co_return;
    // Without a catalogue, error is set here, since cancellation has already returned.
    setState(catalog ? State::loaded(std::move(*catalog)) : State::failed(failureText(error)));
}
