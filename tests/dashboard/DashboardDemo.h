#pragma once
// The dashboard's screens on devcloud's demo: Sample A (the demo user's, an
// administrator) and Sample B (a colleague's, shared with him), with their
// curation, the tumour-type vocabulary and the genome-wide data service.

#include "Await.h"
#include "DemoCuration.h"
#include "DemoFaults.h"
#include "DemoSamples.h"
#include "app/AppFixture.h"

#include <QJsonDocument>

struct DashboardDemo {
    AppFixture f;
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo", "admin");
    std::shared_ptr<backend::DemoFaults> faults = std::make_shared<backend::DemoFaults>();
    QString sampleA;
    QString sampleB;
    std::unique_ptr<AppState> state;

    // The genome-wide matrix is costly to make: only tests that need it load it.
    explicit DashboardDemo(bool admin = true, bool genomeWide = false)
    {
        backend::installAuthRoutes(f.server, auth);
        backend::installSampleRoutes(f.server, samples);
        backend::installGenomeRoutes(f.server, &auth, faults);
        if (genomeWide)
            backend::installGenomeWideRoutes(f.server, &auth, faults);
        sampleA = backend::seedDashboardSamples(samples, user);
        for (const backend::DemoSample &s : samples.all())
            if (s.name == "Sample B")
                sampleB = s.id;
        backend::seedDashboardCuration(curation, user, sampleA);
        backend::installCurationRoutes(f.server, curation);
        const auto [access, refresh] = auth.signIn(user.email);
        f.client.setTokens(access, refresh, 3600);
        state = f.makeState();
        UserProfile p;
        p.userID = QUuid::fromString(user.id);
        p.email = user.email;
        p.username = user.username;
        p.role = admin ? UserProfile::Role::admin : UserProfile::Role::user;
        state->setUserProfile(p);
        state->setAuthPhase(AuthPhase::authenticated(p.userID, p.username));
    }
    ~DashboardDemo() { state.reset(); }

    void open(const QString &id)
    {
        testsupport::await(state->openCloudSample(QUuid::fromString(id)));
        state->setNavigation(AppNavigation::sample);
    }
    QString samplePath(const QString &id) const { return "/db/sample/" + id; }
    QList<QJsonObject> patches(const QString &id) const
    {
        QList<QJsonObject> out;
        for (const backend::Request &r : f.server.requests("PATCH", samplePath(id)))
            out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
};
