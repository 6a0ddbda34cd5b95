/*
 * Turns SIGINT and SIGTERM into a readable descriptor, which a socket notifier then watches from
 * the event loop.
 */
#include "core/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace core {

int blockTerminationSignals()
{
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // An unblocked signal would take its default action instead of reaching the descriptor.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    return signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
}

void quitOnTerminationSignals(int fd, QObject *parent)
{
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        signalfd_siginfo info;
        // Drains what is queued; the non-blocking read fails once nothing is left.
        while (::read(fd, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });
    // Closes after the notifier has stopped watching fd.
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
}

} // namespace core
