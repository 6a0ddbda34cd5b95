// A program whose sessions are kept for its whole life, as the application's
// shared ones are: each sends one request to the address it is given, then the
// application object goes. Prints the names of the program's threads, after
// the transfers and again once the application object has gone (and the
// threads of its sessions have left the system's list).

#include "core/Http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

QList<QByteArray> threadNames()
{
    QList<QByteArray> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly))
            names << name.readAll().trimmed();
    }
    return names;
}

void printThreads(const char *when, const QList<QByteArray> &names)
{
    for (const QByteArray &name : names)
        std::printf("%s: %s\n", when, name.constData());
    std::fflush(stdout);
}

// A thread whose QThread::wait() has returned may still be leaving the
// system's list for a moment.
bool sessionThreadsLeft(const QList<QByteArray> &names)
{
    return names.contains("UrlSession") || names.contains("QNetworkAccessM");
}

QCoro::Task<void> sendBoth(QUrl url, core::UrlSession *own, core::UrlSession *here)
{
    try {
        co_await own->data(core::HttpRequest(url));
        co_await here->data(core::HttpRequest(url));
        printThreads("running", threadNames());
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    {
        QCoreApplication app(argc, argv);
        // Never destroyed, as the shared sessions are.
        auto *own = new core::UrlSession({60s, 0s, true});
        auto *here = new core::UrlSession({60s, 0s, false});
        QTimer::singleShot(0, [&] { sendBoth(url, own, here); });
        app.exec();
    }
    QList<QByteArray> names = threadNames();
    for (int i = 0; i < 1000 && sessionThreadsLeft(names); ++i) {
        QThread::msleep(10);
        names = threadNames();
    }
    printThreads("ended", names);
    return 0;
}
