#pragma once
// What the report screens' tests stand on: the local back end with a cloud
// client signed in to it, report records, and a save dialog that answers from
// the test instead of showing itself.

#include "Backend.h"

#include "reports/Report.h"
#include "reports/views/ReportSaving.h"

#include "cloud/CloudClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace viewstest {

inline QString lower(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }

inline QJsonObject reportJson(const QUuid &reportId, const QUuid &sampleId, const QString &status,
                              const std::optional<QString> &sampleName = QStringLiteral("K562"))
{
    QJsonObject o{{"report_id", lower(reportId)},
                  {"sample_id", lower(sampleId)},
                  {"tumor_type", "CML"},
                  {"status", status},
                  {"template_version", "3.2.0"},
                  {"created_at", "2025-11-03T10:00:00Z"}};
    if (sampleName)
        o.insert("sample_name", *sampleName);
    return o;
}

inline Report report(const QString &status, const std::optional<QString> &sampleName = QStringLiteral("K562"),
                     QUuid reportId = QUuid::createUuid(), QUuid sampleId = QUuid::createUuid())
{
    return json::decode<Report>(QJsonDocument(reportJson(reportId, sampleId, status, sampleName)).toJson(),
                                json::Decoder{json::Keys::SnakeCase});
}

inline QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

inline backend::Reply refreshOk()
{
    return backend::Reply::json(R"({"access_token":"acc2","expires_in":3600})");
}

// The save dialog replaced for one test: it records the proposed names and
// answers with `answer` (nothing: cancelled).
struct SavePanelStub {
    QStringList proposed;
    std::optional<QString> answer;
    SavePanelStub()
    {
        ReportSaving::setSavePanel([this](QWidget *, QString name) -> QCoro::Task<std::optional<QString>> {
            proposed << name;
            const std::optional<QString> copy = answer; // co_return would move the member away
            co_return copy;
        });
    }
    ~SavePanelStub() { ReportSaving::setSavePanel({}); }
};

struct Cloud {
    backend::Server server;
    CloudClient client{server.baseUrl()};
    Cloud() { client.setTokens("acc", "ref", 3600); }
    ~Cloud()
    {
        client.session().clearConnectionCache();
        server.stop();
    }
};

} // namespace viewstest
