#include "cloud/SecretStore.h"

#include "core/ApplicationEnd.h"

#include <QCoreApplication>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {

std::atomic<SecretStore *> installedStore{nullptr};

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound: return SecretStore::Status::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return SecretStore::Status::AccessDenied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretStore::Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError: break;
    }
    return SecretStore::Status::Failed;
}

// The one thread on which every QtKeychain job of the process runs (see the
// header). It lives until the application object is destroyed.
class KeychainThread {
public:
    enum class Op { Read, Write, Remove };

    static KeychainThread &instance()
    {
        static KeychainThread *thread = new KeychainThread; // never destroyed: see stop()
        return *thread;
    }

    SecretStore::Result run(Op op, const SecretStore::Item &item, const QByteArray &data)
    {
        auto call = std::make_shared<Call>();
        std::future<SecretStore::Result> result = call->promise.get_future();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return {SecretStore::Status::Unavailable, {},
                        QStringLiteral("The keychain is no longer available.")};
            // The Secret Service runs one job at a time: behind one it has not
            // answered, this one would wait as long.
            if (m_unanswered > 0)
                return {SecretStore::Status::Unavailable, {},
                        QStringLiteral("The Secret Service has not answered an earlier request.")};
            Q_ASSERT(QThread::currentThread() != &m_thread);
            QMetaObject::invokeMethod(
                &m_context, [op, item, data, call] { start(op, item, data, call); }, Qt::QueuedConnection);
        }
        // A Secret Service that does not answer (a prompt nobody can see, a
        // daemon that started but hangs) must not hold up the window: after
        // a few seconds the caller goes on as without one. The job may still
        // finish later; its result is dropped.
        if (result.wait_for(waitLimit) != std::future_status::ready) {
            std::lock_guard lock(m_mutex);
            if (!call->answered) {
                call->abandoned = true;
                ++m_unanswered;
                return {SecretStore::Status::Unavailable, {},
                        QStringLiteral("The Secret Service did not answer in time.")};
            }
        }
        return result.get();
    }

private:
    static constexpr auto waitLimit = 4s;

    // One job's answer, and whether its caller stopped waiting for it.
    struct Call {
        std::promise<SecretStore::Result> promise;
        bool answered = false;  // under m_mutex
        bool abandoned = false; // under m_mutex
    };

    // On the keychain thread, as a job ends.
    void answer(Call &call, SecretStore::Result result)
    {
        std::lock_guard lock(m_mutex);
        call.answered = true;
        if (call.abandoned)
            --m_unanswered;
        call.promise.set_value(std::move(result));
    }

    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
        core::endWithApplication([] { instance().stop(); });
    }

    // Ends the thread while the application object still exists. A job stuck in
    // the Secret Service may keep it from ending in time; the thread is then left
    // to the process exit rather than destroyed while it runs.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_thread.quit();
        m_thread.wait(QDeadlineTimer(2s));
    }

    static void start(Op op, const SecretStore::Item &item, const QByteArray &data, std::shared_ptr<Call> call)
    {
        QKeychain::Job *job = nullptr;
        switch (op) {
        case Op::Read: job = new QKeychain::ReadPasswordJob(item.service); break;
        case Op::Write: {
            auto *write = new QKeychain::WritePasswordJob(item.service);
            write->setBinaryData(data);
            job = write;
            break;
        }
        case Op::Remove: job = new QKeychain::DeletePasswordJob(item.service); break;
        }
        job->setKey(item.account);
        job->setInsecureFallback(false); // never a plaintext copy
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, [op, call](QKeychain::Job *done) {
            SecretStore::Result r;
            r.status = statusOf(done->error());
            if (!r.ok())
                r.error = done->errorString();
            else if (op == Op::Read)
                r.data = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData();
            instance().answer(*call, std::move(r));
        });
        job->start();
    }

    std::mutex m_mutex;
    bool m_stopped = false;
    // Jobs whose callers stopped waiting and that have not ended yet.
    int m_unanswered = 0;
    QThread m_thread;
    QObject m_context; // lives on m_thread: queued calls run there
};

QString keyOf(const SecretStore::Item &item)
{
    return item.service + u'\n' + item.account;
}

} // namespace

SecretStore &SecretStore::instance()
{
    if (SecretStore *store = installedStore.load())
        return *store;
    static KeychainSecretStore keychain;
    return keychain;
}

void SecretStore::setInstance(SecretStore *store)
{
    installedStore.store(store);
}

SecretStore::Result KeychainSecretStore::read(const Item &item)
{
    return KeychainThread::instance().run(KeychainThread::Op::Read, item, {});
}

SecretStore::Result KeychainSecretStore::write(const Item &item, const QByteArray &data)
{
    return KeychainThread::instance().run(KeychainThread::Op::Write, item, data);
}

SecretStore::Result KeychainSecretStore::remove(const Item &item)
{
    Result r = KeychainThread::instance().run(KeychainThread::Op::Remove, item, {});
    if (r.status == Status::NotFound) // some back ends report it; nothing was there
        return {};
    return r;
}

SecretStore::Result MemorySecretStore::read(const Item &item)
{
    std::lock_guard lock(m_mutex);
    if (m_failure != Status::Ok)
        return {m_failure, {}, QStringLiteral("scripted failure")};
    const auto it = m_entries.constFind(keyOf(item));
    if (it == m_entries.constEnd())
        return {Status::NotFound, {}, QStringLiteral("Entry not found")};
    return {Status::Ok, *it, {}};
}

SecretStore::Result MemorySecretStore::write(const Item &item, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    if (m_failure != Status::Ok)
        return {m_failure, {}, QStringLiteral("scripted failure")};
    m_entries.insert(keyOf(item), data);
    return {};
}

SecretStore::Result MemorySecretStore::remove(const Item &item)
{
    std::lock_guard lock(m_mutex);
    if (m_failure != Status::Ok)
        return {m_failure, {}, QStringLiteral("scripted failure")};
    m_entries.remove(keyOf(item));
    return {};
}

void MemorySecretStore::setFailure(Status status)
{
    std::lock_guard lock(m_mutex);
    m_failure = status;
}

int MemorySecretStore::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}
