#pragma once
// The user's per-user secret store: entries found by service and account.
// The application uses the Secret Service through QtKeychain; unit tests use the
// in-memory store. There is no plaintext fallback: when no Secret Service
// answers, an operation fails and nothing is written anywhere else.
//
// Every operation is synchronous: it blocks its caller until the store answers
// (the Secret Service's: a few seconds at most; see KeychainSecretStore).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class SecretStore {
public:
    // The numbers appear in diagnostic lines ("status=3").
    enum class Status {
        Ok = 0,
        NotFound = 1,
        AccessDenied = 2, // refused, or the keyring is locked
        Unavailable = 3,  // no Secret Service answers
        Failed = 4,
    };

    // One entry: the service (the application id) and the account.
    struct Item {
        QString service;
        QString account;
        bool operator==(const Item &) const = default;
    };

    struct Result {
        Status status = Status::Ok;
        QByteArray data;     // a read's data when ok
        QString error;       // the store's own description of a failure; never secret
        bool ok() const { return status == Status::Ok; }
    };

    virtual ~SecretStore() = default;

    virtual Result read(const Item &item) = 0;
    // Adds the entry, or replaces an entry of the same service and account.
    virtual Result write(const Item &item, const QByteArray &data) = 0;
    // Deleting an entry that does not exist is no failure.
    virtual Result remove(const Item &item) = 0;

    // The process-wide store: the Secret Service unless a test installed its own.
    static SecretStore &instance();
    // Installs store (owned by the caller) as the instance; nullptr restores the default.
    static void setInstance(SecretStore *store);
};

// The Secret Service (gnome-keyring, KWallet) through QtKeychain.
//
// QtKeychain jobs are asynchronous and queue through one process-wide executor
// that belongs to the thread that first used it. So every job of the process
// runs on one dedicated thread with its own event loop; a call posts its job
// there and blocks on the result. The calling thread runs no event loop while it
// waits, so no unrelated event handler (timer, socket, paint) runs in the middle
// of a synchronous read at start-up.
//
// A call waits a few seconds at most, then fails as Unavailable; while a job
// whose caller gave up has not ended, further calls fail at once (the Secret
// Service would only queue them behind it). So a hung Secret Service costs the
// window a few seconds once, and the session is then not remembered.
class KeychainSecretStore final : public SecretStore {
public:
    Result read(const Item &item) override;
    Result write(const Item &item, const QByteArray &data) override;
    Result remove(const Item &item) override;
};

// Entries kept in memory, for unit tests. Safe to use from any thread.
class MemorySecretStore final : public SecretStore {
public:
    Result read(const Item &item) override;
    Result write(const Item &item, const QByteArray &data) override;
    Result remove(const Item &item) override;

    // Test hooks: fail every operation with this status (Ok restores normal work).
    void setFailure(Status status);
    int size() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_entries; // service + '\n' + account
    Status m_failure = Status::Ok;
};
