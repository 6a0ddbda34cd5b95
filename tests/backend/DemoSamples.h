#pragma once
// The cloud's samples and their shares, for devcloud and the tests: the sample
// list, the sample record, its update and deletion, and the share routes.
// Every route wants a signed-in user; a user sees what he owns, what is shared
// with him and public samples.

#include "Demo.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace backend {

class DemoFaults;

struct DemoSample {
    QString id; // lower-case UUID
    QString ownerId;
    QString name;
    std::optional<QString> tumorType;
    QString reportId;
    QString reportDate;
    bool isPublic = false;
    QJsonObject metrics;
    QJsonObject variantCounts;
    QStringList highlights;
    // Which demo record the sample serves ("K562-HiC", "K562-deep",
    // "HL60-panel", "Sample A", "Sample B"; empty: a generated one holding
    // variantCounts rows). It is built from the fields above, so the list row
    // and the record tell the same story, and a restored sample gets it back.
    QString recordKind;
    // Builds the record served by GET /db/sample/{id} (without the rights
    // flags, which depend on the user); empty: demo::recordOf(*this).
    std::function<QByteArray()> record;
};

class DemoSamples {
public:
    explicit DemoSamples(DemoAuth &auth);
    ~DemoSamples();

    // Adds a sample; an empty id gets a new one. Returns the id.
    QString add(DemoSample sample);
    // Shares a sample with a user; grantedAt as the service writes it.
    void share(const QString &sampleId, const QString &userId, const QString &grantedAt);
    std::optional<DemoSample> sample(const QString &id) const;
    // Whether userId may see sampleId (owner, recipient or public).
    bool isVisible(const QString &sampleId, const QString &userId) const;
    // Whether sampleId is shared with userId (not counting public).
    bool isSharedWith(const QString &sampleId, const QString &userId) const;
    std::vector<DemoSample> all() const;
    // Whether userId may change sampleId's curation: its owner or a recipient.
    bool canEdit(const QString &sampleId, const QString &userId) const;
    // The sample's record as GET /db/sample/{id} builds it (without the rights
    // flags); empty for an unknown sample.
    QJsonObject record(const QString &sampleId) const;
    // Builds these samples' records on a worker thread, with what their owners
    // are served, so that the first request for one is as quick as the next;
    // a request that comes before the build ends waits for it.
    void prepare(const QStringList &sampleIds);
    // Called (on a server thread) after a user leaves a share or a sample is deleted.
    void setOnChange(std::function<void()> fn);

    // The samples (without their built records) and shares, and their restoring.
    QJsonObject stateJson() const;
    void restoreState(const QJsonObject &state);

    struct State;
    std::shared_ptr<State> state;
    DemoAuth &auth;

private:
    std::thread m_preparing;
};

// GET /db/samples, GET/PATCH/DELETE /db/sample/{id}, GET /samples/{id}/shares,
// POST /samples/{id}/share, DELETE /samples/{id}/share/{userId}.
// With faults, every route answers through them first.
void installSampleRoutes(Server &server, DemoSamples &samples, std::shared_ptr<DemoFaults> faults = nullptr);

// The demo data: two colleagues (ana@, ben@), three detailed samples of the
// demo user, generated ones up to `ownedCount` of his, and about eight of the
// colleagues shared with him.
void seedDemoSamples(DemoSamples &samples, const DemoUser &demo, int ownedCount = 120);

namespace demo {
// The record a sample serves, by its recordKind, with its report id and date,
// tumour type and metrics.
QByteArray recordOf(const DemoSample &sample);
QJsonObject recordObjectOf(const DemoSample &sample);
// The facts of the detailed samples (the two K562 and HL60-panel), as
// seedDemoSamples adds them.
DemoSample k562Facts();
DemoSample deepFacts();
DemoSample hl60Facts();
// A detailed sample's highlights and variant counts as its record has them
// now (an earlier version's state may hold others).
void refreshDemoFacts(DemoSample &sample);
// The record of the detailed sample with `snvCount` SNV rows (40,000: about
// 20 MB), as the record route serves it.
QByteArray largeSnvRecord(int snvCount = 40000);
// The detailed sample with the t(9;22), CNVs and a few hundred SNVs.
QByteArray translocationRecord();
// The row count of each variant table in a sample record, as the sample list
// reports them.
QJsonObject variantCountsOf(const QByteArray &record);
// The large sample: svCount SVs beside snvCount SNV rows.
QByteArray largeRecord(int svCount = 5000, int snvCount = 40000);
// What the dashboard reads: Sample A (owned by the demo user; facts, SV, CNV
// and SNV/indel tables with their edge cases and a few hundred SV rows) and
// Sample B (CNV and SNV/indel tables only).
QByteArray sampleARecord();
QByteArray sampleBRecord();
} // namespace demo

// Adds Sample A (the demo user's) and Sample B (ana's, shared with him).
// Returns the id of Sample A.
QString seedDashboardSamples(DemoSamples &samples, const DemoUser &demo);

} // namespace backend
