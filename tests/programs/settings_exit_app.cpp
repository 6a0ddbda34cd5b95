// A program that changes its own settings in the turn that ends its event
// loop, and again as its objects go after it, while every worker is busy: the
// writes are still queued when the application object goes.

#include "core/Settings.h"
#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("KestrineTest"));
        QCoreApplication::setApplicationName(QStringLiteral("settings_exit_app"));
        QTimer::singleShot(0, [] {
            QThreadPool *pool = core::workerPool();
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                pool->start([] { QThread::msleep(300); });
            core::Settings &settings = core::Settings::instance();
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
