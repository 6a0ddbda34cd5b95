// devcloud: the local back end with its demo data, for running the application
// without the cloud. Sign in with any address; the six-digit code is printed here.

#include "Demo.h"
#include "DemoCuration.h"
#include "DemoReports.h"
#include "DemoSamples.h"
#include "DemoChat.h"
#include "DemoState.h"

#include "core/Signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <memory>



int main(int argc, char **argv)
{
    // Ctrl-C and SIGTERM end the event loop, so the server shuts down cleanly.
    // Blocked before any thread starts, so every thread inherits the mask.
    const int signalFd = core::blockTerminationSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("devcloud");
    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-in for the kestrine cloud back end (demo data).");
    parser.addHelpOption();
    QCommandLineOption portOption({"p", "port"}, "Port on 127.0.0.1 (default 8787; 0 picks a free one).", "port", "8787");
    parser.addOption(portOption);
    QCommandLineOption samplesOption("samples", "Samples the demo user owns (default 120).", "count",
                                     "120");
    parser.addOption(samplesOption);
    QCommandLineOption termsOption("terms-version",
                                   "Current version of the community annotation terms.", "version");
    parser.addOption(termsOption);
    QCommandLineOption chatLimitOption("chat-limit",
                                       "The assistant's daily token limit per user (default 100000).",
                                       "tokens", "100000");
    parser.addOption(chatLimitOption);
    QCommandLineOption chatOffOption("chat-off", "The assistant answers 503 (not configured).");
    parser.addOption(chatOffOption);
    QCommandLineOption stateOption("state-dir",
                                   "Keep users, sessions, samples, curation, reports and the assistant's counts "
                                   "in this folder across runs (default: nothing is kept).",
                                   "folder");
    parser.addOption(stateOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        QTextStream(stderr) << "devcloud: invalid port\n";
        return 2;
    }

    const int sampleCount = parser.value(samplesOption).toInt(&ok);
    if (!ok || sampleCount < 4 || sampleCount > 1000000) {
        QTextStream(stderr) << "devcloud: invalid sample count (4 or more)\n";
        return 2;
    }
    backend::DemoChatOptions chat;
    chat.dailyLimit = parser.value(chatLimitOption).toLongLong(&ok);
    if (!ok || chat.dailyLimit < 0) {
        QTextStream(stderr) << "devcloud: invalid chat limit\n";
        return 2;
    }
    chat.off = parser.isSet(chatOffOption);

    backend::DemoAuth auth;
    auth.setCodeSink([](const QString &email, const QString &code) {
        QTextStream out(stdout);
        out << "devcloud: sign-in code for " << email << ": " << code << Qt::endl;
    });
    backend::DemoSamples samples(auth);
    backend::DemoCuration curation(samples);
    backend::DemoReports reports(samples);
    auto chatUsage = std::make_shared<backend::DemoChatUsage>();
    chat.usage = chatUsage;

    std::unique_ptr<backend::DemoStateStore> store;
    auto loaded = backend::DemoStateStore::Loaded::none;
    if (parser.isSet(stateOption)) {
        store = std::make_unique<backend::DemoStateStore>(parser.value(stateOption), auth, samples, curation,
                                                          reports, *chatUsage);
        QString message;
        loaded = store->load(&message);
        if (loaded == backend::DemoStateStore::Loaded::setAside)
            QTextStream(stdout) << "devcloud: " << message << Qt::endl;
        else if (loaded == backend::DemoStateStore::Loaded::restored)
            QTextStream(stdout) << "devcloud: state restored from " << store->filePath() << Qt::endl;
    }

    // Made after the state it serves, so it stops (and its threads end) first.
    backend::Server server(port);

    backend::DemoUser demoUser;
    if (loaded == backend::DemoStateStore::Loaded::restored && auth.userByEmail("demo@kestrine.io")) {
        demoUser = *auth.userByEmail("demo@kestrine.io");
    } else {
        demoUser = backend::seedDevcloud(auth, samples, curation, reports, sampleCount);
    }
    // Whoever signs up sees the demo samples that have a contact map, shared
    // with him (K562-HiC first: its t(9;22) row jumps to the hotspot).
    auth.setNewUserSink([&samples, demoUser](const backend::DemoUser &user) {
        for (const backend::DemoSample &s : samples.all())
            if (s.ownerId == demoUser.id && (s.name == "K562-HiC" || s.name == "K562-deep"))
                samples.share(s.id, user.id, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    });
    chat.samples = &samples;
    backend::installDemo(server, auth, &chat);
    backend::installSampleRoutes(server, samples);
    if (parser.isSet(termsOption))
        curation.setTermsVersion(parser.value(termsOption));
    backend::installCurationRoutes(server, curation);
    backend::installReportRoutes(server, reports);

    if (store) {
        auto failed = [](const QString &error) {
            QTextStream(stdout) << "devcloud: state not saved: " << error << Qt::endl;
        };
        // The seeded ids at once, so a run that changes nothing still keeps them.
        if (QString error; !store->save(&error))
            failed(error);
        backend::saveAfterChanges(server, *store, failed);
    }

    // The detailed samples' records are built now, on a worker, so that the
    // first open of one is as quick as the next: K562-deep's 18 MB first, as
    // a request for a small one not built yet builds it at once itself.
    QStringList detailed;
    for (const backend::DemoSample &s : samples.all())
        if (!s.recordKind.isEmpty())
            (s.recordKind == u"K562-deep" ? detailed.prepend(s.id) : detailed.append(s.id));
    samples.prepare(detailed);

    QTextStream(stdout) << "devcloud: serving demo data on " << server.baseUrl().toString()
                        << "\ndevcloud: start the application with KESTRINE_CLOUD_URL="
                        << server.baseUrl().toString() << Qt::endl;

    core::quitOnTerminationSignals(signalFd, &app);
    const int rc = app.exec();
    server.setObserver({});
    auth.setNewUserSink({});
    return rc;
}
