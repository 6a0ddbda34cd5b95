#include "Await.h"
#include "Backend.h"
#include "Demo.h"
#include "DemoChat.h"
#include "DemoCuration.h"
#include "DemoReports.h"
#include "DemoSamples.h"
#include "DemoState.h"
#include "TestMain.h"

#include "cloud/CloudClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using testsupport::await;

namespace {

// One run of devcloud over a state folder: its parts, its store and its server.
struct Run {
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    backend::DemoReports reports{samples};
    backend::DemoChatUsage chat;
    backend::DemoStateStore store;
    QString message;
    backend::DemoStateStore::Loaded loaded;
    QStringList failedSaves;
    backend::Server server;

    explicit Run(const QString &folder)
        : store(folder, auth, samples, curation, reports, chat), loaded(store.load(&message))
    {
        if (loaded != backend::DemoStateStore::Loaded::restored) {
            const backend::DemoUser demo = auth.addUser("demo@kestrine.io", "demo", "admin");
            backend::seedDemoSamples(samples, demo, 4);
            store.save();
        }
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        backend::saveAfterChanges(server, store, [this](const QString &e) { failedSaves.append(e); });
    }

    QString sampleId(const QString &name) const
    {
        for (const backend::DemoSample &s : samples.all())
            if (s.name == name)
                return s.id;
        return {};
    }
};

QJsonObject getJson(CloudClient &client, const QString &path)
{
    const core::HttpReply reply = await(client.send(core::HttpRequest(client.urlFor(path))));
    if (reply.status != 200)
        throw std::runtime_error("status " + std::to_string(reply.status));
    return QJsonDocument::fromJson(reply.body).object();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// devcloud's state folder: what a run changed is there in the next, sessions
// included; a broken file is set aside, never fatal.
class DevcloudStateTest : public QObject {
    Q_OBJECT

private slots:
    void sessionAndEditsOutliveARestart()
    {
        QTemporaryDir folder;
        QString refresh;
        QString k562;
        {
            Run first(folder.path());
            QCOMPARE(first.loaded, backend::DemoStateStore::Loaded::none);
            k562 = first.sampleId("K562-HiC");
            const auto [access, token] = first.auth.signIn("demo@kestrine.io");
            refresh = token;
            CloudClient client(first.server.baseUrl());
            client.setTokens(access, refresh, 3600);
            // A rename is kept by the save after the request, nothing else.
            await(client.request("PATCH", "/db/sample/" + k562, QJsonObject{{"sample_name", "K562 renamed"}}));
            QVERIFY(first.failedSaves.isEmpty());
        }
        const QByteArray saved = fileBytes(QDir(folder.path()).filePath("devcloud-state.json"));
        QVERIFY(!saved.isEmpty());
        QVERIFY2(!saved.contains(refresh.toUtf8()), "refresh tokens are stored hashed");

        Run second(folder.path());
        QCOMPARE(second.loaded, backend::DemoStateStore::Loaded::restored);
        // Only the refresh token of the first run, as the application keeps it.
        CloudClient client(second.server.baseUrl());
        client.refreshToken = refresh;
        const QJsonObject record = getJson(client, "/db/sample/" + k562);
        QCOMPARE(second.server.count("POST", "/auth/refresh"), 1);
        QCOMPARE(record.value("sample-name").toString(), QStringLiteral("K562 renamed"));
        QCOMPARE(getJson(client, "/db/samples").value("total").toInt(), 4);
    }

    // A state saved by an earlier version, whose HL60-panel carried the
    // t(9;22) record and its counts and whose reports had times without a
    // zone: the list row now says what the record holds, a report's time has
    // its zone, the user's own changes stay.
    void earlierStateFollowsTheDemo()
    {
        QTemporaryDir folder;
        QString hl60;
        {
            Run first(folder.path());
            hl60 = first.sampleId("HL60-panel");
        }
        const QString path = QDir(folder.path()).filePath("devcloud-state.json");
        QJsonObject root = QJsonDocument::fromJson(fileBytes(path)).object();
        QJsonObject samples = root.value("samples").toObject();
        QJsonArray list = samples.value("samples").toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject s = list[i].toObject();
            if (s.value("id").toString() != hl60)
                continue;
            s.insert("variant_counts", QJsonObject{{"svs", 17}, {"cnv", 0}, {"snv_indel", 300}});
            s.insert("highlights", QJsonArray{"BCR::ABL1 t(9;22)(q34;q11)"});
            s.insert("name", "HL60 renamed");
            list[i] = s;
        }
        samples.insert("samples", list);
        root.insert("samples", samples);
        const QString report = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject zoneless;
        zoneless.insert("id", report);
        zoneless.insert("sample_id", hl60);
        zoneless.insert("created_at", "2026-12-13T00:11:55");
        zoneless.insert("created_ms", qint64(1765584715000));
        QJsonObject reports;
        reports.insert("reports", QJsonArray{zoneless});
        root.insert("reports", reports);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        file.close();

        Run second(folder.path());
        QCOMPARE(second.loaded, backend::DemoStateStore::Loaded::restored);
        const backend::DemoSample restored = *second.samples.sample(hl60);
        QCOMPARE(restored.name, QStringLiteral("HL60 renamed"));
        QCOMPARE(second.reports.report(report)->createdAt, QStringLiteral("2026-12-13T00:11:55Z"));
        QCOMPARE(restored.highlights, backend::demo::hl60Facts().highlights);
        const QJsonObject results = second.samples.record(hl60).value("results").toObject();
        for (const char *kind : {"svs", "cnv", "snv_indel"})
            QCOMPARE(restored.variantCounts.value(kind).toInteger(),
                     results.value(kind).toObject().value("data").toArray().size());
    }

    void brokenStateFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("directory"); // a folder where the file should be: unreadable
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"auth\": {") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another version") << QByteArray(R"({"version": 7})") << false;
        QTest::newRow("a part missing")
            << QByteArray(R"({"version": 1, "auth": {}, "samples": {}, "curation": {}, "reports": {}})") << false;
        QTest::newRow("unreadable") << QByteArray() << true;
    }

    void brokenStateFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, directory);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath("devcloud-state.json");
        if (directory) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        Run run(folder.path());
        QCOMPARE(run.loaded, backend::DemoStateStore::Loaded::setAside);
        QVERIFY2(run.message.contains(path), qPrintable(run.message));
        // Moved aside whole, and fresh demo data saved in its place.
        const QStringList aside = QDir(folder.path()).entryList({"devcloud-state.json.bad-*"});
        QCOMPARE(aside.size(), 1);
        if (!directory)
            QCOMPARE(fileBytes(QDir(folder.path()).filePath(aside.first())), content);
        QVERIFY(!run.sampleId("K562-HiC").isEmpty());
        Run next(folder.path());
        QCOMPARE(next.loaded, backend::DemoStateStore::Loaded::restored);
        QCOMPARE(next.sampleId("K562-HiC"), run.sampleId("K562-HiC"));
    }

    // A record prepared at the start is built once, on the worker: requests
    // that come while it is built wait for that build, and are served it.
    void preparedRecordIsBuiltOnce()
    {
        backend::Server server;
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        const backend::DemoUser demo = auth.addUser("demo@kestrine.io", "demo");
        std::atomic<int> builds = 0;
        std::atomic<bool> release = false;
        backend::DemoSample large;
        large.ownerId = demo.id;
        large.name = "Large";
        large.record = [&] {
            ++builds;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return QByteArray(R"({"sample-name": "Large", "results": {"svs": {"data": [{"chrom1": "chr1"}]}}})");
        };
        const QString id = samples.add(large);
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        samples.prepare({id});
        QTRY_COMPARE(builds.load(), 1); // on the worker, before any request

        const auto [access, refresh] = auth.signIn(demo.email);
        CloudClient client(server.baseUrl());
        client.setTokens(access, refresh, 3600);
        auto first = client.send(core::HttpRequest(client.urlFor("/db/sample/" + id)));
        auto second = client.send(core::HttpRequest(client.urlFor("/db/sample/" + id)));
        QTRY_COMPARE(server.count("GET", "/db/sample/" + id), 2); // both in while it is built
        release = true;
        for (auto *reply : {&first, &second}) {
            const core::HttpReply r = await(std::move(*reply));
            QCOMPARE(r.status, 200);
            const QJsonObject record = QJsonDocument::fromJson(r.body).object();
            QCOMPARE(record.value("is-owner"), QJsonValue(true));
            QCOMPARE(record.value("results").toObject().value("svs").toObject().value("data").toArray().size(), 1);
        }
        QCOMPARE(builds.load(), 1);
        QCOMPARE(samples.record(id).value("sample-name").toString(), QStringLiteral("Large"));
        QCOMPARE(builds.load(), 1);
    }

    // Saves from several threads while the state changes: the file ends as the
    // last state, whole, with no temporary file left.
    void racingSaves()
    {
        QTemporaryDir folder;
        Run run(folder.path());
        const QString k562 = run.sampleId("K562-HiC");
        std::atomic<bool> done = false;
        std::atomic<bool> allSaved = true;
        // A bounded number of saves: a thread that takes the save lock again
        // at once can keep the other from it for minutes on a busy machine.
        std::thread saver([&] {
            for (int i = 0; i < 200 && !done; ++i) {
                if (!run.store.save())
                    allSaved = false;
                std::this_thread::yield();
            }
        });
        std::thread changer([&] {
            for (int i = 0; i < 60; ++i) {
                run.samples.share(k562, QStringLiteral("user-%1").arg(i), QStringLiteral("2025-01-01T00:00:00Z"));
                run.store.save();
            }
            done = true;
        });
        changer.join();
        saver.join();
        QVERIFY(allSaved);
        const QJsonDocument saved = QJsonDocument::fromJson(fileBytes(run.store.filePath()));
        QCOMPARE(saved.object(), run.store.snapshot());
        QCOMPARE(saved.object().value("samples").toObject().value("shares").toObject().value(k562).toArray().size(),
                 60 + 2); // and the two colleagues of the seed
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"devcloud-state.json"});
    }
};

KESTRINE_TEST(DevcloudStateTest)

#include "tst_devcloud.moc"
