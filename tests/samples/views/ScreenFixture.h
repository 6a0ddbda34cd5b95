#pragma once
// The database screens under test: an application state signed in as the
// demo user against the local back end with devcloud's sample routes and demo
// data, and faults that can break one request.

#include "../../app/AppFixture.h"

#include "Demo.h"
#include "DemoFaults.h"
#include "DemoSamples.h"

#include "samples/SampleListViewModel.h"

#include <QTest>

struct ScreenFixture : AppFixture {
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    std::shared_ptr<backend::DemoFaults> faults = std::make_shared<backend::DemoFaults>();
    backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo");
    std::unique_ptr<AppState> state;

    explicit ScreenFixture(int ownedCount = 120)
    {
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples, faults);
        backend::seedDemoSamples(samples, user, ownedCount);
        const auto [access, refresh] = auth.signIn(user.email);
        client.setTokens(access, refresh, 3600);
        state = makeState();
        UserProfile profile;
        profile.userID = QUuid::fromString(user.id);
        profile.email = user.email;
        profile.username = user.username;
        state->setUserProfile(profile);
    }

    SampleListViewModel *list() const { return state->sampleListVM(); }
    std::vector<backend::Request> listRequests() const { return server.requests("GET", "/db/samples"); }
    // The query of a request, "name=value" decoded, in order.
    static QStringList queryOf(const backend::Request &r)
    {
        QStringList out;
        for (const auto &item : r.query)
            out << item.name + '=' + item.value;
        return out;
    }
};
