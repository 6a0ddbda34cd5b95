/*
 * Keeps a process-wide list of functions that end threads, each held once, and runs them in order
 * of registration.
 */
#include "core/ApplicationEnd.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

namespace core {

namespace {

struct Ends {
    QMutex mutex;
    QList<void (*)()> all;
};

Ends &ends()
{
    static Ends *e = new Ends; // never destroyed: read from the post routines
    return *e;
}

} // namespace

void endWithApplication(void (*end)())
{
    Ends &e = ends();
    const QMutexLocker locker(&e.mutex);
    if (e.all.contains(end))
        return;
    if (e.all.isEmpty())
        qAddPostRoutine(&endApplicationThreads);
    e.all.append(end);
}

void endApplicationThreads()
{
    QList<void (*)()> all;
    {
        Ends &e = ends();
        const QMutexLocker locker(&e.mutex);
        // Copied so the lock is free while they run: an end that registers another would otherwise
        // deadlock on this non-recursive mutex.
        all = e.all;
    }
    for (void (*end)() : all)
        end();
}

} // namespace core
