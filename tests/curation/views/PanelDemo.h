/*
 * Builds a signed-in app state against the fixture's server, whose routes are backed by demo data,
 * and opens editor panels on it. The constructor installs the routes, seeds the data, signs in and
 * then waits for the sample to load. After that a test calls open() for a table row, works with
 * the panel, and reads what was sent back through puts(). Panels point to the state and the link
 * held here, so the demo has to outlive them.
 */
#pragma once
// The editor panel on devcloud's demo: the demo user's detailed sample
// (K562-HiC) open, with its edits, annotations and community annotations, and
// its contact map loaded. Faults can fail or hold any curation request.

#include "Await.h"
#include "DemoCuration.h"
#include "DemoFaults.h"
#include "DemoSamples.h"
#include "app/AppFixture.h"

#include "curation/EditorPanelLink.h"
#include "genomewide/IdeogramViewModel.h"
#include "curation/views/EditorPanelView.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Members are built in the order they are declared, and several need an earlier one: samples takes
// auth, curation takes samples, and user is added through auth. Keep that order.
struct PanelDemo {
    AppFixture f;
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo", "admin");
    // The same object goes to the genome and curation routes, so a test can change it after they
    // are installed. The auth and sample routes are not given it.
    std::shared_ptr<backend::DemoFaults> faults = std::make_shared<backend::DemoFaults>();
    QUuid k562;
    std::unique_ptr<AppState> state;

    // The sample open, its edits and annotations loaded; with `map`, the
    // contact map too (at the t(9;22) row).
    explicit PanelDemo(bool map = true)
    {
        backend::installAuthRoutes(f.server, auth);
        backend::installSampleRoutes(f.server, samples);
        backend::installGenomeRoutes(f.server, &auth, faults);
        backend::seedDemoSamples(samples, user, 4);
        backend::seedDemoCuration(curation, user);
        backend::installCurationRoutes(f.server, curation, faults);
        // The id is looked up by name after seeding; without a match k562 stays null.
        for (const backend::DemoSample &s : samples.all())
            if (s.name == "K562-HiC")
                k562 = QUuid(s.id);
        // Signs in directly on the demo auth, without a request, and gives the client its tokens
        // before the state is made.
        const auto [access, refresh] = auth.signIn(user.email);
        f.client.setTokens(access, refresh, 3600);
        state = f.makeState();
        // The profile and phase are filled in by hand from the same user, with the admin role that
        // addUser was given.
        UserProfile p;
        p.userID = QUuid::fromString(user.id);
        p.email = user.email;
        p.username = user.username;
        p.role = UserProfile::Role::admin;
        state->setUserProfile(p);
        state->setAuthPhase(AuthPhase::authenticated(p.userID, p.username));
        QElapsedTimer clock;
        clock.start();
        testsupport::await(state->openCloudSample(k562));
        // Edits and annotations may arrive after the sample itself, and qWait keeps the event loop
        // running for them. The clock also counts the time spent opening; after 15 seconds the
        // constructor goes on with what has loaded.
        while ((state->edits().isEmpty() || state->annotations().isEmpty()) && clock.elapsed() < 15000)
            QTest::qWait(10);
        if (map) {
            testsupport::await(state->focusSvByKey(row(SampleVariantType::sv, 0), *state->sampleInfo(), 0));
            // Uses the same clock, so 30 seconds is the limit for the whole setup and not for the
            // map alone.
            while (!state->vm() && clock.elapsed() < 30000)
                QTest::qWait(10);
        }
    }
    ~PanelDemo()
    {
        // The panel holds raw pointers to the state and to link, so the window goes first. Left to
        // the default order, link would be destroyed before it, being declared later.
        window.reset();
        state.reset();
        // Sessions the fixture does not know keep connections alive, which
        // the server would wait out.
        for (core::UrlSession *session : {&TileClient::longSession(), &ideogramSession()})
            session->clearConnectionCache();
    }

    // Builds the key from the row's index in its table: sv and 3 give "svs:3". The prefix has to
    // match resultTypeOf.
    static QString keyOf(SampleVariantType type, int index)
    {
        switch (type) {
        case SampleVariantType::sv:
            return "svs:" + QString::number(index);
        case SampleVariantType::cnv:
            return "cnv:" + QString::number(index);
        case SampleVariantType::snvIndel:
            return "snv_indel:" + QString::number(index);
        }
        return {};
    }
    static QString resultTypeOf(SampleVariantType type)
    {
        return type == SampleVariantType::sv ? QStringLiteral("svs")
               : type == SampleVariantType::cnv ? QStringLiteral("cnv")
                                                : QStringLiteral("snv_indel");
    }
    // Needs an open sample that has this table, and an index inside it. Returns a copy of the row.
    TableRow row(SampleVariantType type, int index) const
    {
        const SampleResults &r = state->sampleInfo()->results;
        const std::optional<VariantTable> &t = type == SampleVariantType::sv    ? r.svs
                                               : type == SampleVariantType::cnv ? r.cnv
                                                                                : r.snvIndel;
        return t->data.at(index);
    }

    // The sample's editable flag: absent, false or true.
    void setEditable(std::optional<bool> editable)
    {
        // Changes a copy and sets it back as a whole, so the change goes through the state's own
        // setter.
        SampleInfo info = *state->sampleInfo();
        info.isEditableRaw = editable;
        state->setSampleInfo(info);
    }

    // A panel for one row, shown in a window of the sidebar's width.
    std::unique_ptr<QWidget> window;
    EditorPanelLink link;
    // The window owns the returned panel. A second call replaces the window and destroys the
    // earlier panel, so older pointers must not be used.
    EditorPanelView *open(SampleVariantType type, int index, int width = 300)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(10, 8, 10, 8);
        // With `map` false the constructor does not wait for the view model, so vm() may still be
        // null here.
        auto *panel = new EditorPanelView(state.get(), state->vm(), k562, row(type, index), keyOf(type, index),
                                          resultTypeOf(type), type, &link, window.get());
        column->addWidget(panel);
        column->addStretch(1);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return panel;
    }

    // For key "svs:0" the path ends in /edits/svs/svs:0, with the sample id written without
    // braces.
    QString editPath(const QString &key, SampleVariantType type = SampleVariantType::sv) const
    {
        return "/samples/" + k562.toString(QUuid::WithoutBraces) + "/edits/" + resultTypeOf(type) + "/" + key;
    }
    // One entry for each recorded PUT to this edit, so the size is the number of saves sent. A
    // body that is not a JSON object appears as an empty object.
    QList<QJsonObject> puts(const QString &key, SampleVariantType type = SampleVariantType::sv) const
    {
        QList<QJsonObject> out;
        for (const backend::Request &r : f.server.requests("PUT", editPath(key, type)))
            out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
};
