#pragma once
// Curation on the demo samples: variant edits, SV annotation jobs and their
// results against a small catalogue of known SVs, the community annotation
// database with its tumour-type vocabulary and sharing terms. State is kept in
// memory and is safe for the server's threads. Every route wants a signed-in
// user; a sample the user cannot see answers 404.

#include "DemoFaults.h"
#include "DemoSamples.h"

#include <memory>

namespace backend {

class DemoCuration {
public:
    explicit DemoCuration(DemoSamples &samples);
    ~DemoCuration();

    // The version of the sharing terms that submissions require.
    void setTermsVersion(const QString &version);
    QString termsVersion() const;

    // The users' edits, annotations, jobs, community annotations and accepted
    // terms, and their restoring (the catalogue and the terms' version are
    // the program's own).
    QJsonObject stateJson() const;
    void restoreState(const QJsonObject &state);

    struct State;
    std::shared_ptr<State> state;
    DemoSamples &samples;
};

// GET /samples/{id}/edits, PUT /samples/{id}/edits/{type}/{key},
// POST /samples/{id}/annotate, GET /annotate-jobs/{id},
// GET /samples/{id}/annotations, PUT /samples/{id}/annotations/{key},
// POST /samples/{id}/annotations/community, DELETE /community_annotations/{id},
// GET /reference/tumor_types, GET /reference/community_annotation_terms and
// POST …/accept. Faults, when given, can fail or hold any of them.
void installCurationRoutes(Server &server, DemoCuration &curation, std::shared_ptr<DemoFaults> faults = nullptr);

// Edits, community annotations and a first annotation run on the demo user's
// detailed sample (K562-HiC), and a colleague's public sample carrying the demo
// user's own community annotation. Call after seedDemoSamples.
void seedDemoCuration(DemoCuration &curation, const DemoUser &demo);

// Sample A's curation (seedDashboardSamples gives its id): a highlight with a
// six-field override on the t(9;22), a hidden row, a note with a quote and a
// line break, a five-field edit; its annotations: the chosen BCR::ABL1 with
// four diseases counted, a row with two community candidates (one the demo
// user's own) and rows with catalogue candidates only.
void seedDashboardCuration(DemoCuration &curation, const DemoUser &demo, const QString &sampleAId);

} // namespace backend
