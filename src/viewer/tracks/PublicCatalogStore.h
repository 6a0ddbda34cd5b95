#pragma once
// Fetches the public reference-track catalogue through the cloud client and
// publishes its load state. The application state owns one store for the
// whole process; the picker sheet and the reference-tracks header ask it to
// load or reload, and the preferred tracks wait on it.

#include "core/Async.h"
#include "viewer/tracks/PublicCatalog.h"

#include <QObject>
#include <QPointer>

class CloudClient;

class PublicCatalogStore final : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, loading, loaded, failed };
        Kind kind = Kind::idle;
        std::optional<PublicCatalog> catalog; // loaded
        QString error;                        // failed: why, never empty

        static State idle() { return {}; }
        static State loading() { return {Kind::loading, std::nullopt, {}}; }
        static State loaded(PublicCatalog c) { return {Kind::loaded, std::move(c), {}}; }
        static State failed(QString text) { return {Kind::failed, std::nullopt, std::move(text)}; }
        bool operator==(const State &) const = default;
    };

    // client: the cloud client whose own session carries the request.
    explicit PublicCatalogStore(CloudClient &client, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    // Notifies on every write, also of an equal state.
    void setState(State state);

    // Starts a fetch unless one is running or the catalogue is loaded; a
    // failed load is tried again.
    void load();
    // Cancels the running fetch without touching the state; its late reply writes nothing.
    void cancelLoad();
    // Fetches again even when loaded: cancel, idle, load().
    void reload();

signals:
    void stateChanged();

private:
    QCoro::Task<void> fetch(core::CancelToken token);

    QPointer<CloudClient> m_client;
    State m_state;
    core::TaskSlot m_loadTask;
};
