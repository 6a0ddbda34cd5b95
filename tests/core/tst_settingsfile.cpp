#include "HeldWorkers.h"
#include "LogCapture.h"
#include "TestMain.h"

#include "core/Settings.h"
#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QThread>

#include <atomic>
#include <memory>

// The settings file is written on the worker pool: reads are answered from
// memory at once, and the file follows.
class SettingsFileTest : public QObject {
    Q_OBJECT

    // Counts the writes of a storage's file and lets a test wait for them.
    struct Writes {
        std::shared_ptr<QSemaphore> done = std::make_shared<QSemaphore>();
        std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<int>> failed = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<QThread *>> thread = std::make_shared<std::atomic<QThread *>>(nullptr);

        void observe(core::QSettingsStorage &storage) const
        {
            storage.setWriteObserver([done = done, count = count, failed = failed, thread = thread](bool ok) {
                thread->store(QThread::currentThread());
                if (!ok)
                    ++*failed;
                ++*count;
                done->release();
            });
        }
        [[nodiscard]] bool await(int writes = 1) const { return done->tryAcquire(writes, 30000); }
    };

    static std::unique_ptr<core::QSettingsStorage> open(const QString &path)
    {
        return std::make_unique<core::QSettingsStorage>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }

    // The storage of the file at path, its writes counted by writes.
    static std::unique_ptr<core::QSettingsStorage> open(const QString &path, const Writes &writes)
    {
        auto storage = open(path);
        writes.observe(*storage);
        return storage;
    }

    // Starts the program that changes its settings as it quits, its settings
    // under config.
    static void startExitApp(QProcess &program, const QTemporaryDir &config, const QStringList &arguments)
    {
        QProcessEnvironment env = program.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                         : program.processEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings_exit_app"), arguments);
    }

    // What the file holds on disk, through a QSettings of its own on a copy
    // of a name never used before: the QSettings objects of one process
    // share what they know of a file, so one on the file itself would see a
    // write's changes before they reach the disk (and could write them
    // itself as it goes).
    static QVariantMap fileValues(const QString &path)
    {
        static const QTemporaryDir copies;
        static int made = 0;
        const QString copy = copies.filePath(QStringLiteral("copy-%1.ini").arg(++made));
        if (!QFile::copy(path, copy) && QFile::exists(path))
            return {{QStringLiteral("unreadable"), path}};
        QSettings file(copy, QSettings::IniFormat);
        QVariantMap out;
        for (const QString &key : file.allKeys())
            out.insert(key, file.value(key));
        return out;
    }

private slots:
    // Held workers: the change is read back at once while the file does not
    // have it; once they go on, a worker writes it.
    void changesAreReadAtOnceAndWrittenOffTheGuiThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        Writes writes;
        auto storage = open(path, writes);
        testsupport::HeldWorkers workers;
        QVERIFY(workers.hold());
        storage->setValue("perfRemoteResScale", 8);
        QCOMPARE(storage->value("perfRemoteResScale"), QVariant(8));
        QVERIFY(!fileValues(path).contains("perfRemoteResScale"));
        workers.release();
        QVERIFY(writes.await());
        QCOMPARE(fileValues(path).value("perfRemoteResScale"), QVariant("8"));
        QVERIFY(writes.thread->load() != QCoreApplication::instance()->thread());
    }

    // Each step is "key=value" or "-key" (a removal). The file held
    // old=1, grp/a=1 and grp/b=2 before; after the steps it holds what memory
    // answered at once.
    void theFileHasEveryChangeInOrder_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap before{{"old", "1"}, {"grp/a", "1"}, {"grp/b", "2"}};
        auto with = [&](QVariantMap changes, const QStringList &gone = {}) {
            QVariantMap out = before;
            for (const QString &key : gone)
                out.remove(key);
            out.insert(changes);
            return out;
        };
        QTest::newRow("the last value wins") << QStringList{"k=1", "k=2", "k=3"} << with({{"k", "3"}});
        QTest::newRow("a stored key removed") << QStringList{"-old"} << with({}, {"old"});
        QTest::newRow("a key set then removed") << QStringList{"k=1", "-k"} << with({});
        QTest::newRow("a key removed then set") << QStringList{"-old", "old=2"} << with({{"old", "2"}});
        QTest::newRow("a group removed with its keys") << QStringList{"grp/c=3", "-grp"}
                                                       << with({}, {"grp/a", "grp/b"});
        QTest::newRow("a key set in a removed group") << QStringList{"-grp", "grp/c=3"}
                                                      << with({{"grp/c", "3"}}, {"grp/a", "grp/b"});
        QTest::newRow("doubled slashes") << QStringList{"/grp//a/=5"} << with({{"grp/a", "5"}});
        QTest::newRow("everything removed") << QStringList{"k=1", "-", "n=2"} << QVariantMap{{"n", "2"}};
    }
    void theFileHasEveryChangeInOrder()
    {
        QFETCH(QStringList, steps);
        QFETCH(QVariantMap, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        {
            QSettings before(path, QSettings::IniFormat);
            before.setValue("old", 1);
            before.setValue("grp/a", 1);
            before.setValue("grp/b", 2);
        }
        Writes writes;
        auto storage = open(path, writes);
        for (const QString &step : steps) {
            if (step.startsWith(u'-'))
                storage->remove(step.mid(1));
            else
                storage->setValue(step.section(u'=', 0, 0), step.section(u'=', 1));
        }
        QVariantMap inMemory;
        for (const QString &key : expected.keys()) {
            const auto value = storage->value(key);
            QVERIFY2(value, qPrintable(key));
            inMemory.insert(key, *value);
        }
        QCOMPARE(inMemory, expected);
        for (const char *key : {"old", "grp/a", "grp/b", "grp/c", "k"})
            QCOMPARE(storage->value(key).has_value(), expected.contains(key));
        // The file may pass through the steps (a worker can take the first
        // change before the next is made), so it is read once the writes
        // queued on the workers have all run.
        QVERIFY(core::workerPool()->waitForDone(30000));
        QCOMPARE(fileValues(path), expected);
        // No write left behind undoes one.
        storage.reset();
        QCOMPARE(fileValues(path), expected);
        QCOMPARE(*writes.failed, 0);
    }

    // Changes made while a write is waiting for a worker join it: a dragged
    // slider's values make one write, not one each.
    void aBurstOfChangesMakesOneWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        Writes writes;
        auto storage = open(path, writes);
        testsupport::HeldWorkers workers;
        QVERIFY(workers.hold());
        for (int i = 0; i <= 200; ++i) {
            storage->setValue("perfOverscanFraction", i / 200.0);
            QCOMPARE(storage->value("perfOverscanFraction"), QVariant(i / 200.0));
        }
        workers.release();
        QVERIFY(writes.await());
        storage.reset(); // writes whatever is left
        QCOMPARE(*writes.count, 1);
        QCOMPARE(fileValues(path).value("perfOverscanFraction"), QVariant("1"));
    }

    // A storage that goes away writes what its queued write has not taken.
    void aStorageGoingAwayWritesItsChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        testsupport::HeldWorkers workers;
        QVERIFY(workers.hold());
        {
            core::Settings settings(open(path));
            settings.setValue("isDarkMode", true);
            settings.remove("missing");
        }
        QCOMPARE(fileValues(path), (QVariantMap{{"isDarkMode", "true"}}));
        // The write queued before finds nothing left to write.
        workers.release();
        core::Settings again(open(path));
        QCOMPARE(again.boolValue("isDarkMode", false), true);
    }

    // Two storages on one file (two instances of the program): each write
    // keeps the other's keys.
    void anotherStoragesKeysAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        Writes firstWrites, secondWrites;
        auto first = open(path, firstWrites);
        auto second = open(path, secondWrites);
        first->setValue("isDarkMode", true);
        QVERIFY(firstWrites.await());
        second->setValue("perfRemoteResScale", 4);
        QVERIFY(secondWrites.await());
        first->setValue("contactMapNormalization", "ice");
        QVERIFY(firstWrites.await());
        QCOMPARE(fileValues(path), (QVariantMap{{"isDarkMode", "true"},
                                                {"perfRemoteResScale", "4"},
                                                {"contactMapNormalization", "ice"}}));
        QVERIFY(!second->value("isDarkMode")); // read once, when made
    }

    // A file that cannot be written: the values stay readable, and the
    // failure is logged once, not at every write.
    void aFailedWriteIsLoggedOnce()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = dir.filePath("not-a-folder/settings.ini");
        LogCapture log(LogCapture::startingWith("Settings: could not write"));
        Writes writes;
        auto storage = open(path, writes);
        storage->setValue("isDarkMode", true);
        QVERIFY(writes.await());
        storage->setValue("perfRemoteResScale", 2);
        QVERIFY(writes.await());
        QCOMPARE(*writes.failed, 2);
        QCOMPARE(storage->value("isDarkMode"), QVariant(true));
        QCOMPARE(storage->value("perfRemoteResScale"), QVariant(2));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().at(0).text.contains(path));
    }

    // A file replaced by something that does not read as settings while
    // the program runs is left as it is: the change stays in memory, and
    // the log says so once.
    void aForeignFileIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        Writes writes;
        auto storage = open(path, writes);
        storage->setValue("isDarkMode", true);
        QVERIFY(writes.await());
        const QByteArray foreign("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\n[\xff\xfe\x00" "binary\x01\x02\n\x80=\x81", 33);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(foreign);
        }
        LogCapture log(LogCapture::startingWith("Settings: could not write"));
        storage->setValue("perfRemoteResScale", 2);
        QVERIFY(writes.await());
        storage->setValue("perfRemoteResScale", 3);
        QVERIFY(writes.await());
        QCOMPARE(*writes.failed, 2);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foreign);
        QCOMPARE(storage->value("perfRemoteResScale"), QVariant(3));
        QCOMPARE(log.texts(), QStringList{"Settings: could not write " + path +
                                          " (not a settings file, left as it is); changes are kept for this "
                                          "session only"});
    }

    // The program's own settings, changed in the turn that quits and as its
    // objects go after the event loop, are in the file once it has ended.
    void changesMadeAtQuitReachTheFile()
    {
        QTemporaryDir config;
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        startExitApp(program, config, {});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString path = config.filePath("KestrineTest/settings_exit_app.conf");
        QCOMPARE(fileValues(path), (QVariantMap{{"perfOverscanFraction", "0.75"},
                                                {"isDarkMode", "true"},
                                                {"recentSources", "s3://last.mcool"}}));
    }

    // A settings file whose writes never end (a FIFO in its place) holds up
    // quitting for a few seconds only: the program then ends, and says so.
    void aStuckFileWriteDoesNotKeepTheProgramFromEnding()
    {
        QTemporaryDir config;
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        // The stuck write, its thread and the pool it belongs to are left to
        // the process exit on purpose: a leak check there would only stop at
        // them (and stop the world around a thread that never returns).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        program.setProcessEnvironment(env);
        startExitApp(program, config, {"--blocked-file"});
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        const QString output = QString::fromUtf8(program.readAll());
        QVERIFY2(ended, qPrintable(output));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(output.contains("Quitting without waiting further: writing the settings file has not finished "
                                 "after 5 s"),
                 qPrintable(output));
        QVERIFY(!QFileInfo(config.filePath("KestrineTest/settings_exit_app.conf")).isFile()); // still the FIFO
    }
};

KESTRINE_TEST(SettingsFileTest)
#include "tst_settingsfile.moc"
