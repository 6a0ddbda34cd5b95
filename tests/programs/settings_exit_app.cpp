// A program that changes its own settings in the turn that ends its event
// loop, and again as its objects go after it, while every worker is busy: the
// writes are still queued when the application object goes.
// With --blocked-file, a FIFO nobody opens takes the settings file's place
// once it has been read, as a network home that stopped answering would: no
// write of it ever ends.

#include "core/Settings.h"
#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("KestrineTest"));
        QCoreApplication::setApplicationName(QStringLiteral("settings_exit_app"));
        const bool blocked = app.arguments().contains(QStringLiteral("--blocked-file"));
        QTimer::singleShot(0, [blocked] {
            QThreadPool *pool = core::workerPool();
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                pool->start([] { QThread::msleep(300); });
            core::Settings &settings = core::Settings::instance();
            if (blocked) {
                const QString file = QSettings().fileName();
                if (!QFile::remove(file) && QFile::exists(file))
                    std::exit(2);
                QDir().mkpath(QFileInfo(file).path());
                if (::mkfifo(QFile::encodeName(file).constData(), 0600) != 0)
                    std::exit(3);
            }
            settings.setValue(QStringLiteral("perfOverscanFraction"), 0.5);
            settings.setValue(QStringLiteral("perfOverscanFraction"), 0.75);
            settings.setValue(QStringLiteral("isDarkMode"), true);
            QCoreApplication::quit();
        });
        app.exec();
        core::Settings::instance().setValue(QStringLiteral("recentSources"), QStringList{QStringLiteral("s3://last.mcool")});
    }
    return 0;
}
