#pragma once
// The cloud's reports, for devcloud and the tests: create (with idempotency
// keys), list, get, delete, the redirecting download and the signed file
// address it points at, which serves a small PDF the back end writes itself.
// Statuses move with time from each report's creation: PENDING, RENDERING,
// READY (or FAILED for the samples set to fail).

#include "DemoSamples.h"

#include <chrono>
#include <memory>
#include <optional>

namespace backend {

struct DemoReport {
    QString id; // lower-case UUID; empty: a new one
    QString ownerId;
    QString sampleId;
    std::optional<QString> sampleName;
    std::optional<QString> tumorType;
    QString templateVersion = QStringLiteral("3.2.0");
    QString createdAt;     // as served
    qint64 createdMs = 0;  // the instant the timeline counts from
    std::optional<QString> fixedStatus; // "ARCHIVED", or a status that never moves
    bool notPdf = false;   // the file served is not a PDF
};

class DemoReports {
public:
    explicit DemoReports(DemoSamples &samples);
    ~DemoReports();

    // When a new report turns RENDERING and READY, counted from its creation.
    void setTimeline(std::chrono::milliseconds rendering, std::chrono::milliseconds ready);
    // Reports of this sample end FAILED ("Template rendering failed: the
    // sample has no contact map").
    void setFailing(const QString &sampleId);
    QString add(DemoReport report);
    std::optional<DemoReport> report(const QString &id) const;

    // The reports, failing samples and idempotency keys, and their restoring.
    QJsonObject stateJson() const;
    void restoreState(const QJsonObject &state);

    struct State;
    std::shared_ptr<State> state;
    DemoSamples &samples;
};

// POST/GET /reports, GET/DELETE /reports/{id}, GET /reports/{id}/download and
// GET /files/reports/{id}.pdf (signed, no bearer token accepted).
void installReportRoutes(Server &server, DemoReports &reports);

// About 60 reports of the demo user and some of the colleagues' shared samples.
void seedDemoReports(DemoReports &reports, const DemoUser &demo);

namespace demo {
// A PDF (Helvetica, one content stream per page, exact xref table): a cover
// with the sample's facts and the summary's lines, then the table (its first
// row the header) over as many pages as it takes.
QByteArray reportPdf(const QString &sampleName, const QString &tumorType,
                     const QString &templateVersion, const QString &date,
                     const QList<QStringList> &table, const QStringList &summary = {});

// What a demo report of this sample holds: its variant counts and its SV
// list (the first `maxRows`, and a line saying how many more).
QByteArray samplePdf(const DemoReport &report, const QJsonObject &record, int maxRows = 200);
} // namespace demo

} // namespace backend
