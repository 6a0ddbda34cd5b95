// The report list: decoding a page of 50 reports, and the unread count the
// sidebar badge reads at each change.

#include "reports/ReportListViewModel.h"
#include "reports/ReportsAPI.h"

#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Builds 50 report rows as JSON and times decoding them as a listing page and counting the unread
// ones. Timestamps repeat every four rows and statuses every five, so a given pairing returns only
// after 20 rows. Both benchmarks decode with snake-case keys, but the unread one does so before
// its loop and times only the settings read and the count.
QJsonArray reports()
{
    // Four spellings for the date parser: fractional seconds, whole seconds, an offset and no zone
    // at all. The +02:00 entry is the same instant as 10:00:00Z.
    static const char *const created[] = {"2025-11-03T10:00:00.123456Z", "2025-11-03T10:00:00Z",
                                          "2025-11-03T12:00:00+02:00", "2025-11-03T10:00:00"};
    static const char *const statuses[] = {"READY", "FAILED", "PENDING", "READY", "RENDERING"};
    QJsonArray out;
    for (int i = 0; i < 50; ++i)
        out.append(QJsonObject{{"report_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"sample_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"sample_name", QString("PT-%1").arg(1000 + i)},
                               {"tumor_type", "Colorectal adenocarcinoma"},
                               {"status", statuses[i % 5]},
                               {"template_version", "3.2.0"},
                               {"created_at", created[i % 4]},
                               {"completed_at", "2025-11-03T10:00:12.5Z"},
                               {"owner_username", "ana"}});
    return out;
}

void BM_ReportPageDecode(benchmark::State &state)
{
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"reports", reports()}, {"total", 120}}).toJson(QJsonDocument::Compact);
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode<ReportsAPI::ListResult>(bytes, json::Decoder{json::Keys::SnakeCase}));
}
BENCHMARK(BM_ReportPageDecode)->Unit(benchmark::kMicrosecond);

void BM_UnreadCount50(benchmark::State &state)
{
    core::Settings settings(std::make_unique<core::MemoryStorage>());
    core::Settings::setInstance(&settings);
    settings.setValue("reports_last_visited_ts", 1700000000.0);
    const QList<Report> list =
        json::decode<QList<Report>>(QJsonDocument(reports()).toJson(), json::Decoder{json::Keys::SnakeCase});
    for (auto _ : state) {
        // Read inside the loop so that the lookup counts too; the fallback 0 would apply only if
        // the key were absent.
        const double visited = settings.doubleValue("reports_last_visited_ts", 0);
        benchmark::DoNotOptimize(countUnread(list, visited));
    }
    core::Settings::setInstance(nullptr);
}
BENCHMARK(BM_UnreadCount50)->Unit(benchmark::kMicrosecond);

} // namespace

// Plain decoding and counting need no application object, so the library's own main is enough.
BENCHMARK_MAIN();
