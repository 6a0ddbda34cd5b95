#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "reports/ReportListViewModel.h"

#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;

namespace {

QJsonObject reportJson(const QString &status, const QString &createdAt,
                       const QString &sampleId = QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    return {{"report_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"sample_id", sampleId},
            {"sample_name", "S"},
            {"status", status},
            {"template_version", "v3"},
            {"created_at", createdAt}};
}

QByteArray pageOf(const QJsonArray &reports, qint64 total)
{
    return QJsonDocument(QJsonObject{{"reports", reports}, {"total", total}}).toJson(QJsonDocument::Compact);
}

QByteArray readyPage(int count, qint64 total, const QString &status = "READY")
{
    QJsonArray reports;
    for (int i = 0; i < count; ++i)
        reports.append(reportJson(status, "2025-11-03T10:00:00Z"));
    return pageOf(reports, total);
}

QStringList queryOf(const backend::Request &r)
{
    QStringList out;
    for (const auto &item : r.query)
        out << QString::fromLatin1(item.rawName + '=' + item.rawValue);
    return out;
}

// Settings in memory, installed for one test.
struct MemorySettings {
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    MemorySettings() { core::Settings::setInstance(&settings); }
    ~MemorySettings() { core::Settings::setInstance(nullptr); }
};

struct Scripted {
    MemorySettings memory;
    backend::Server server;
    CloudClient client{server.baseUrl()};
    ReportListViewModel model{client};
    Scripted() { client.setTokens("acc", "ref", 3600); }
    std::vector<backend::Request> lists() const { return server.requests("GET", "/reports"); }
};

} // namespace

class ReportListTest : public QObject {
    Q_OBJECT
private slots:
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("seconds");
        QTest::newRow("Z") << "2025-11-03T10:00:00Z" << true << 1762164000.0;
        QTest::newRow("microseconds") << "2025-11-03T10:00:00.250000Z" << true << 1762164000.25;
        QTest::newRow("one fraction digit") << "2025-11-03T10:00:00.5Z" << true << 1762164000.5;
        QTest::newRow("offset") << "2025-11-03T12:00:00+02:00" << true << 1762164000.0;
        QTest::newRow("negative offset") << "2025-11-03T05:30:00-04:30" << true << 1762164000.0;
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << true << 0.0;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << true << 1709164800.0;
        QTest::newRow("no zone") << "2025-11-03T10:00:00" << false << 0.0;
        QTest::newRow("date alone") << "2025-11-03" << false << 0.0;
        QTest::newRow("no seconds") << "2025-11-03T10:00Z" << false << 0.0;
        QTest::newRow("empty fraction") << "2025-11-03T10:00:00.Z" << false << 0.0;
        QTest::newRow("space for T") << "2025-11-03 10:00:00Z" << false << 0.0;
        QTest::newRow("no leap day") << "2025-02-29T00:00:00Z" << false << 0.0;
        QTest::newRow("trailing") << "2025-11-03T10:00:00Zx" << false << 0.0;
        QTest::newRow("short offset") << "2025-11-03T10:00:00+02" << false << 0.0;
        QTest::newRow("not a date") << "yesterday" << false << 0.0;
    }

    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, seconds);
        const std::optional<double> parsed = reportTimestamp(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, seconds);
    }

    void firstQuery()
    {
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2))});
        await(s.model.load(0, false, false));
        QCOMPARE(s.lists().size(), size_t(1));
        QCOMPARE(queryOf(s.lists()[0]),
                 QStringList({"limit=50", "offset=0", "sort=created_at", "order=desc", "scope=owned"}));
        QCOMPARE(s.model.reports().size(), 2);
        QCOMPARE(s.model.total(), 2);
        QVERIFY(!s.model.isLoading());
    }
};

KESTRINE_TEST(ReportListTest)
#include "tst_reportlist.moc"
