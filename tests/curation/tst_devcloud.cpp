/*
 * Runs the demo backend inside the test process and checks its curation features through the same
 * client APIs an application would call. Demo seeds samples and curation in memory, while Devcloud
 * loads or seeds a state folder and saves changes back to it. In both, the stores are filled and
 * the routes installed on the server before a client with tokens sends requests, and await turns
 * each asynchronous call into a plain result or an exception. The tests then compare replies with
 * the seeded facts, with each other, or with the stores read directly. Tests share no state, since
 * each builds its own fixture.
 */
#include "Await.h"
#include "DemoContactModel.h"
#include "DemoCuration.h"
#include "DemoReports.h"
#include "DemoChat.h"
#include "DemoGenes.h"
#include "DemoState.h"
#include "TestMain.h"

#include "core/DateTime.h"
#include "curation/AnnotationAPI.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/VariantEditsAPI.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using testsupport::await;

namespace {

// devcloud's samples and curation, with the demo user (an administrator) signed in.
struct Demo {
    // Declaration order matters here, because members are built top to bottom: samples is built
    // from auth, curation from samples, and the client asks the server for its address.
    // Destruction runs the other way, so the client goes before the server it talks to.
    backend::Server server;
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    // Added while the members are initialised, so the user already exists when the constructor
    // body seeds data owned by it and signs it in.
    backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo", "admin");
    CloudClient client{server.baseUrl()};
    QUuid k562;
    QUuid publicSample;

    Demo()
    {
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        backend::seedDemoSamples(samples, user, 4);
        backend::seedDemoCuration(curation, user);
        backend::installCurationRoutes(server, curation);
        signIn(client, user.email);
        // Sample ids are looked up by name once seeding has filled the store. A renamed demo
        // sample would leave its id null, and the tests would then ask the server for a sample
        // that does not exist.
        for (const auto &s : samples.all()) {
            if (s.name == "K562-HiC")
                k562 = QUuid(s.id);
            if (s.name == "ANA-public-CML")
                publicSample = QUuid(s.id);
        }
    }
    // Skips the login route: the tokens come straight from the auth object the server's routes
    // also use. Taking the client as a parameter lets a test sign in a second user next to the
    // demo user.
    void signIn(CloudClient &c, const QString &email)
    {
        const auto [access, refresh] = auth.signIn(email);
        c.setTokens(access, refresh, 3600);
    }
    // Keyed by variant key, so a test can address one row. If the server listed a key twice, the
    // later entry would replace the earlier, and the size would count distinct keys.
    std::map<QString, VariantEdit> edits()
    {
        std::map<QString, VariantEdit> out;
        for (const VariantEdit &e : await(VariantEditsAPI::list(k562, client)))
            out[e.variantKey] = e;
        return out;
    }
    // Returns the map by value. Code that keeps a reference or iterator into a row must first
    // store the map or the row in a local, or it would dangle.
    std::map<QString, SVAnnotation> annotations(QUuid sample)
    {
        std::map<QString, SVAnnotation> out;
        for (const SVAnnotation &a : await(AnnotationAPI::annotations(sample, client)))
            out[a.variantKey] = a;
        return out;
    }
    // Starts a job and polls until it ends, at least once and at most five times. A job still
    // unfinished after the fifth poll is returned as it is, so callers must check the status
    // themselves.
    AnnotationJobStatus runJob(QUuid sample, bool force)
    {
        const AnnotationJobHandle handle = await(AnnotationAPI::startJob(sample, force, client));
        // QCOMPARE and QVERIFY leave the function with a bare return, which does not compile in
        // one that returns a value, so a bad handle aborts the whole test program instead.
        if (handle.status != u"queued" || handle.sampleId != sample)
            qFatal("unexpected job handle");
        AnnotationJobStatus status;
        QStringList seen;
        do {
            // Its length is the poll counter: the loop stops once five statuses have been
            // collected.
            status = await(AnnotationAPI::jobStatus(handle.jobId, client));
            seen.append(status.status);
        } while (!status.hasEnded() && seen.size() < 5);
        return status;
    }
};

// devcloud as it starts over a state folder: the saved state restored, or the
// demo data seeded, with the demo user signed in.
struct Devcloud {
    // The store is built from the five objects above it and loads in the initialiser list, so
    // those must be declared first, and loaded must come after store. By the time the constructor
    // body runs, a saved state has already been read back.
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoCuration curation{samples};
    backend::DemoReports reports{samples};
    backend::DemoChatUsage chat;
    backend::DemoStateStore store;
    backend::DemoStateStore::Loaded loaded;
    backend::Server server;
    CloudClient client{server.baseUrl()};

    explicit Devcloud(const QString &folder)
        : store(folder, auth, samples, curation, reports, chat), loaded(store.load())
    {
        // Anything but a restored state leads to seeding. A second start over the same folder
        // therefore keeps the earlier run's changes instead of laying fresh demo data over them.
        if (loaded != backend::DemoStateStore::Loaded::restored)
            backend::seedDevcloud(auth, samples, curation, reports, 6);
        // Writes the state once before any request arrives, so the folder holds a state even if no
        // client changes anything.
        store.save();
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        backend::installCurationRoutes(server, curation);
        backend::installGenomeRoutes(server, &auth);
        backend::DemoChatOptions assistant;
        // The assistant reads the same sample store as the sample routes, which is what lets
        // demoFactsAgree hold its replies against the records. The zero delay keeps the test from
        // waiting for an answer.
        assistant.samples = &samples;
        assistant.replyDelay = {};
        backend::installChatRoutes(server, auth, assistant);
        // Ties the server to the store, so that a change made over HTTP reaches the folder.
        // picksOutliveARestart depends on it: it never calls save itself after setting a pick.
        backend::saveAfterChanges(server, store, {});
        const auto [access, refresh] = auth.signIn("demo@kestrine.io");
        client.setTokens(access, refresh, 3600);
    }
    QUuid sample(const QString &name) const
    {
        // An unknown name gives a null id rather than an error, so a misspelt name only shows up
        // in the request made with it.
        for (const auto &s : samples.all())
            if (s.name == name)
                return QUuid(s.id);
        return {};
    }
    // K562-deep's record is 18 MB: under the sanitizers on a busy machine its
    // reply takes longer than the usual wait.
    QJsonObject get(const QString &path, const QUrlQuery &query = {})
    {
        QUrl url = client.urlFor(path);
        url.setQuery(query);
        const core::HttpReply reply = await(client.send(core::HttpRequest(url)), 120000);
        // Any status but 200 becomes an empty object. demoFactsAgree uses this to tell a gene from
        // a word that is none; elsewhere a failed request looks like missing data and is caught by
        // the size and count checks.
        return reply.status == 200 ? QJsonDocument::fromJson(reply.body).object() : QJsonObject();
    }
    std::map<QString, SVAnnotation> annotations(const QString &name)
    {
        std::map<QString, SVAnnotation> out;
        for (const SVAnnotation &a : await(AnnotationAPI::annotations(sample(name), client)))
            out[a.variantKey] = a;
        return out;
    }
};

// What a reader of a row sees of its pick: its genes or label, and the entry.
QString pickOf(const SVAnnotation &a)
{
    // Folds the label, source, description and entry id into one string, so a single comparison
    // covers them all and a failure prints them. A row without a pick ends in "-", which keeps it
    // different from a row with an entry. The id is included, so two entries with the same wording
    // still differ.
    return SVAnnotation::displayLabel(a) + ' ' + a.annotationSource + ' ' +
           (a.chosen ? a.chosen->description + ' ' + a.chosen->knownSvId.toString() : QString("-"));
}

// Returns 0 when the call throws nothing, so 0 stands for success and not for a status of its own.
// Only HTTP errors are turned into a number; any other exception passes through and fails the
// test.
int httpStatus(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const CloudClient::HTTPError &e) {
        return int(e.status);
    }
    return 0;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name. As every test builds its own fixture, they can run alone or in
// any order.
class DevcloudCurationTest : public QObject {
    Q_OBJECT
private slots:
    void demoEditsAndAnnotations()
    {
        Demo d;
        const auto edits = d.edits();
        // The five are svs:0, svs:2, svs:3, svs:4 and cnv:1, all looked at below.
        // upsertsMergeIntoTheStoredEdit relies on svs:5 not being among them.
        QCOMPARE(edits.size(), size_t(5));
        QVERIFY(edits.at("svs:0").isHighlighted);
        QVERIFY(edits.at("svs:0").coordOverride());
        QVERIFY(!edits.at("svs:3").coordOverride()); // five of six fields
        // Quotes and a line break in a note must survive the trip through JSON unchanged.
        QVERIFY(edits.at("svs:3").notes->contains("\"EGFR\"") && edits.at("svs:3").notes->contains(u'\n'));
        QCOMPARE(*edits.at("svs:2").editedByUsername, QStringLiteral("ana"));
        QVERIFY(edits.at("cnv:1").isHidden);
        // An edit can carry its editor's id without a username, so code showing the editor must
        // cope with the name being absent.
        QVERIFY(edits.at("svs:4").editedBy && !edits.at("svs:4").editedByUsername);
        for (const auto &[key, e] : edits)
            QVERIFY2(core::parseInternetDateTime(*e.editedAt), qPrintable(key));

        const auto annotations = d.annotations(d.k562);
        const SVAnnotation &bcr = annotations.at("svs:0");
        QCOMPARE(bcr.annotationSource, QStringLiteral("auto"));
        QCOMPARE(SVAnnotation::displayLabel(bcr), QStringLiteral("BCR::ABL1"));
        QCOMPARE(bcr.aggregation.size(), size_t(4));
        QCOMPARE(bcr.candidates.size(), size_t(2));
        // Consent decides what a candidate reveals: with it the affiliation is there, without it
        // neither the name nor the email may reach the client. The counts afterwards make sure
        // both branches were taken: one candidate with consent out of four, so three without.
        int mine = 0, withConsent = 0;
        for (const CommunityCandidate &c : bcr.communityCandidates) {
            mine += c.isMine;
            if (c.shareConsent) {
                ++withConsent;
                QCOMPARE(*c.submitterAffiliation, QStringLiteral("Institut Curie"));
            } else {
                QVERIFY(!c.submitterName && !c.submitterEmail);
            }
        }
        QCOMPARE(bcr.communityCandidates.size(), size_t(4));
        QCOMPARE(mine, 2); // on this sample and on the colleague's public one
        QCOMPARE(withConsent, 1);
        QCOMPARE(annotations.at("svs:3").annotationSource, QStringLiteral("user"));
        QCOMPARE(annotations.at("svs:3").candidates.size(), size_t(2));
        // The seeded user pick is deliberately not the first candidate. A forced job falls back to
        // candidate 0, so jobsKeepOrReplaceUserPicks can tell a kept pick from a replaced one.
        QCOMPARE(annotations.at("svs:3").chosen->knownSvId, annotations.at("svs:3").candidates[1].knownSvId);
        // A single-gene catalogue entry: no empty second gene, no "EGFR::".
        QCOMPARE(annotations.at("svs:3").chosen->gene1, std::optional<QString>(QStringLiteral("EGFR")));
        QVERIFY(!annotations.at("svs:3").chosen->gene2);
        QVERIFY(!SVAnnotation::displayLabel(annotations.at("svs:3")).contains(QStringLiteral("::")));
        // Having candidates does not imply having a pick: this row offers some but has none
        // chosen, and chosen must be tested before it is read.
        QVERIFY(!annotations.at("svs:2").chosen);
        QVERIFY(!annotations.at("svs:2").candidates.empty());
    }

    // The demo SV rows lie on their chromosomes, with strands that fit their
    // type, and the sample list counts the rows the records hold.
    void demoSvRowsAreConsistent()
    {
        Demo d;
        std::map<QString, qint64> lengths;
        for (const auto &c : backend::contactmodel::chromosomes())
            lengths[c.name] = c.size;
        int checked = 0;
        for (const auto &s : d.samples.all()) {
            if (s.name != u"K562-HiC" && s.name != u"K562-deep" && s.name != u"HL60-panel"
                && s.name != u"ANA-public-CML")
                continue;
            // Reads the record from the store directly, so this checks the demo data itself and
            // not what the routes make of it.
            const QJsonObject results = d.samples.record(s.id).value("results").toObject();
            // A kind missing from both the counts and the record compares 0 with 0 and passes; one
            // missing from only one side fails as soon as the other has rows.
            for (const char *kind : {"svs", "cnv", "snv_indel"})
                QCOMPARE(s.variantCounts.value(kind).toInteger(),
                         results.value(kind).toObject().value("data").toArray().size());
            for (const QJsonValue &v : results.value("svs").toObject().value("data").toArray()) {
                const QJsonObject row = v.toObject();
                const QString where = s.name + ' ' + QJsonDocument(row).toJson(QJsonDocument::Compact);
                for (const char *end : {"1", "2"}) {
                    // An end is checked only if its chromosome is in the model and it has a start;
                    // a missing start reads as -1 and is skipped. The bound is strict: on a
                    // chromosome of length 1000 a start of 999 passes and 1000 fails.
                    const auto length = lengths.find(row.value(QStringLiteral("chrom") + end).toString());
                    const qint64 start = row.value(QStringLiteral("start") + end).toInteger(-1);
                    if (length != lengths.end() && start >= 0)
                        QVERIFY2(start < length->second, qPrintable(where));
                }
                const QString type = row.value("SVTYPE").toString();
                // Both strands are joined in breakend order, so "+-" means strand1 is + and
                // strand2 is -. Types other than DEL, DUP and INV have no strand rule here but
                // still count as checked.
                const QString strands = row.value("strand1").toString() + row.value("strand2").toString();
                if (type == u"DEL")
                    QVERIFY2(strands == u"+-", qPrintable(where));
                else if (type == u"DUP")
                    QVERIFY2(strands == u"-+", qPrintable(where));
                else if (type == u"INV")
                    QVERIFY2(strands == u"++" || strands == u"--", qPrintable(where));
                ++checked;
            }
        }
        // Keeps the test from passing on empty tables or after the samples named above are
        // renamed, when the loops would check nothing.
        QVERIFY(checked > 5000);
    }

    // Two fresh starts hand out the same ids for the demo content: samples,
    // users, catalogue entries, community annotations and reports.
    void demoIdsAreTheSameInEveryRun()
    {
        // Two separate folders, so that neither start can restore the other's state and both have
        // to seed from scratch.
        QTemporaryDir one, two;
        Devcloud a(one.path());
        Devcloud b(two.path());
        QCOMPARE(b.store.snapshot().value("samples"), a.store.snapshot().value("samples"));
        QCOMPARE(b.auth.usernamesById(), a.auth.usernamesById());
        // Collects the ids in list order, so the comparison also pins the order. An entry without
        // an id gives an empty string, and two lists of empty strings would compare equal; hence
        // the separate check that no report id is empty.
        const auto ids = [](const QJsonObject &part, const char *list) {
            QStringList out;
            for (const QJsonValue &v : part.value(list).toArray())
                out.append(v.toObject().value("id").toString());
            return out;
        };
        const QJsonObject reportsA = a.store.snapshot().value("reports").toObject();
        QCOMPARE(ids(b.store.snapshot().value("reports").toObject(), "reports"), ids(reportsA, "reports"));
        QVERIFY(!ids(reportsA, "reports").contains(QString()));
        const QJsonObject curationA = a.store.snapshot().value("curation").toObject();
        QCOMPARE(ids(b.store.snapshot().value("curation").toObject(), "community"), ids(curationA, "community"));
        for (const char *name : {"K562-HiC", "Sample A"}) {
            const auto left = a.annotations(name);
            const auto right = b.annotations(name);
            // Comes before the loop so that a missing row is reported as a size mismatch.
            // Otherwise at() would throw on the first key the right side lacks.
            QCOMPARE(right.size(), left.size());
            for (const auto &[key, annotation] : left) {
                QCOMPARE(pickOf(right.at(key)), pickOf(annotation));
                QCOMPARE(right.at(key).candidates, annotation.candidates);
            }
        }
    }

    // The picks a state folder keeps name the same catalogue entries after a
    // restart: the t(4;11) and the chr7 deletion keep their annotation, the
    // t(9;22) its catalogue entry; so do picks saved under the ids of a build
    // that gave the catalogue new ids at every start.
    void picksOutliveARestart_data()
    {
        QTest::addColumn<bool>("oldIds");
        // The first row restarts over the file as it was saved; the second swaps the catalogue ids
        // in the file before the restart. Both must end with the same picks.
        QTest::newRow("today's ids") << false;
        QTest::newRow("ids of an earlier build") << true;
    }

    void picksOutliveARestart()
    {
        QFETCH(bool, oldIds);
        QTemporaryDir folder;
        // Declared outside the block because they outlive the first devcloud, which is destroyed
        // at the block's end before the second one opens the folder.
        std::map<QString, QString> before;
        QSet<QString> catalogueIds;
        {
            Devcloud first(folder.path());
            QCOMPARE(first.loaded, backend::DemoStateStore::Loaded::none);
            auto rows = first.annotations("K562-HiC");
            // The user confirms the t(4;11)'s catalogue entry, saved at once.
            const SVAnnotation &t411 = rows.at("svs:16");
            QCOMPARE(t411.candidates.size(), size_t(1));
            await(AnnotationAPI::setChosen(first.sample("K562-HiC"), "svs:16", t411.candidates[0].knownSvId,
                                           first.client));
            // Asks again instead of using rows, which was read before the pick was set and does
            // not show it.
            for (const auto &[key, a] : first.annotations("K562-HiC")) {
                before[key] = pickOf(a);
                // Takes the ids of all candidates, not just the chosen ones, and without braces,
                // as that is how the state file spells them.
                for (const KnownSVCandidate &c : a.candidates)
                    catalogueIds.insert(c.knownSvId.toString(QUuid::WithoutBraces));
            }
            QCOMPARE(SVAnnotation::displayLabel(rows.at("svs:0")), QStringLiteral("BCR::ABL1"));
            QVERIFY(before.at("svs:16").contains("user"));
            QVERIFY(before.at("svs:3").contains("EGFR"));
        }
        if (oldIds) {
            // What an earlier build saved: the same state under ids made up at its start.
            const QString path = QDir(folder.path()).filePath("devcloud-state.json");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            file.close();
            for (const QString &id : catalogueIds) {
                // Without this check an id spelt differently in the file would be left alone by
                // replace, and the row would silently repeat the case with today's ids.
                QVERIFY(text.contains(id));
                // Replaces every occurrence of an id with the same new one, so wherever the file
                // mentions an entry, the mentions still agree with each other.
                text.replace(id, QUuid::createUuid().toString(QUuid::WithoutBraces));
            }
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        }

        Devcloud second(folder.path());
        QCOMPARE(second.loaded, backend::DemoStateStore::Loaded::restored);
        const auto after = second.annotations("K562-HiC");
        QCOMPARE(after.size(), before.size());
        // The expected strings contain the ids seen before the file was rewritten. With old ids in
        // the file, this passes only if loading led each pick back to today's entry; keeping the
        // foreign id would fail.
        for (const auto &[key, pick] : before)
            QCOMPARE(pickOf(after.at(key)), pick);
        QCOMPARE(after.at("svs:16").chosen->gene2, std::optional<QString>("AFF1"));
        // A new run keeps the user's picks and finds them among today's candidates.
        const AnnotationJobStatus run = [&] {
            const AnnotationJobHandle handle = await(AnnotationAPI::startJob(second.sample("K562-HiC"), false,
                                                                               second.client));
            AnnotationJobStatus status;
            // Gives up after five polls like Demo::runJob; a job that has not ended by then fails
            // the check for "done" below.
            for (int i = 0; i < 5 && !status.hasEnded(); ++i)
                status = await(AnnotationAPI::jobStatus(handle.jobId, second.client));
            return status;
        }();
        QCOMPARE(run.status, QStringLiteral("done"));
        const auto rerun = second.annotations("K562-HiC");
        for (const auto &[key, pick] : before)
            QCOMPARE(pickOf(rerun.at(key)), pick);
    }

    // The demo tells one story: each gene a sample's tables name lies on its
    // own chromosome, where the demo genome's gene table puts it (an SNV
    // inside the gene, at a residue its protein has; a CNV over it; an SV's
    // named genes and its catalogue candidates' genes at its breakends), and
    // the assistant claims a t(9;22) only of samples whose record holds one.
    void demoFactsAgree()
    {
        QTemporaryDir folder;
        Devcloud d(folder.path());
        std::map<QString, QJsonObject> places; // gene -> its lookup; empty: not a gene
        // Asks the server once per name and remembers the answer, the empty one included, so words
        // that are no genes are not looked up again for each row.
        auto place = [&](const QString &name) {
            auto it = places.find(name);
            if (it == places.end())
                it = places.emplace(name, d.get("/genes/lookup", QUrlQuery{{"name", name}})).first;
            return it->second;
        };
        // True if the two closed ranges on one chromosome share a position. For a gene at 100 to
        // 200, a CNV from 150 to 400 passes (150 <= 200 and 400 >= 100), while one from 201 to 400
        // does not. An SNV passes its position as both ends, which turns overlap into lying inside
        // the gene.
        auto within = [](const QJsonObject &g, const QString &chrom, qint64 start, qint64 end) {
            return g.value("chrom").toString() == chrom && start <= g.value("end").toInteger() &&
                   end >= g.value("start").toInteger();
        };
        // At least two characters, a capital first and then capitals or digits. "CDKN2A" matches;
        // "del", "sv" and "12" do not and never reach the server.
        const QRegularExpression gene(QStringLiteral("^[A-Z][A-Z0-9]+$"));
        // Captures the residue number: "p.V600E" gives 600. Protein changes in another form do not
        // match and skip the length check.
        const QRegularExpression residue(QStringLiteral("^p\\.[A-Z](\\d+)"));
        int snvs = 0, cnvs = 0, svGenes = 0, candidates = 0;
        std::map<QString, bool> t922; // sample name -> its record has a chr9-chr22 junction
        const QJsonArray list =
            d.get("/db/samples", QUrlQuery{{"scope", "all"}, {"limit", "1000"}}).value("samples").toArray();
        QVERIFY(list.size() > 6);
        for (const QJsonValue &row : list) {
            const QString name = row.toObject().value("sample_name").toString();
            const QString id = row.toObject().value("sample_id").toString();
            const QJsonObject results = d.get("/db/sample/" + id).value("results").toObject();
            for (const QJsonValue &v : results.value("snv_indel").toObject().value("data").toArray()) {
                const QJsonObject snv = v.toObject();
                const QString where = name + ' ' + QJsonDocument(snv).toJson(QJsonDocument::Compact);
                const QJsonObject g = place(snv.value("gene").toString());
                const qint64 pos = snv.value("pos").toInteger();
                QVERIFY2(within(g, snv.value("chrom").toString(), pos, pos), qPrintable(where));
                const auto m = residue.match(snv.value("protein_change").toString());
                if (m.hasMatch())
                    QVERIFY2(m.captured(1).toInt() <=
                                 backend::demo::gene(snv.value("gene").toString())->proteinLength,
                             qPrintable(where));
                ++snvs;
            }
            for (const QJsonValue &v : results.value("cnv").toObject().value("data").toArray()) {
                const QJsonObject cnv = v.toObject();
                // Some tables name the column "gene" and others "genes". This local hides the
                // regular expression of the same name up to the end of the loop body; the SV loop
                // further down uses the expression again.
                const QString gene = cnv.value(cnv.contains("gene") ? "gene" : "genes").toString();
                if (gene.isEmpty())
                    continue;
                QVERIFY2(within(place(gene), cnv.value("chrom").toString(), cnv.value("start").toInteger(),
                                cnv.value("end").toInteger()),
                         qPrintable(name + ' ' + QJsonDocument(cnv).toJson(QJsonDocument::Compact)));
                ++cnvs;
            }
            const QJsonArray svs = results.value("svs").toObject().value("data").toArray();
            for (const QJsonValue &v : svs) {
                const QJsonObject sv = v.toObject();
                const QStringList ends{sv.value("chrom1").toString(), sv.value("chrom2").toString()};
                // Comparing sets makes the order of the ends irrelevant, so chr22 to chr9 counts
                // as well as chr9 to chr22. A row with both ends on chr9 gives a set of one and
                // does not match.
                if (QSet<QString>(ends.begin(), ends.end()) == QSet<QString>{"chr9", "chr22"})
                    t922[name] = true;
                // Names such as "BCR-ABL1" and "CDKN2A_del" (not "sv_12").
                for (const QString &token : sv.value("name").toString().split(QRegularExpression("[-_]"))) {
                    // "CDKN2A_del" splits into "CDKN2A", which is looked up, and "del", which the
                    // pattern rejects. A token that looks like a gene but is unknown to the server
                    // gives an empty object and is skipped too.
                    const QJsonObject g = gene.match(token).hasMatch() ? place(token) : QJsonObject();
                    if (g.isEmpty())
                        continue;
                    QVERIFY2(ends.contains(g.value("chrom").toString()), qPrintable(name + ' ' + token));
                    ++svGenes;
                }
            }
            for (const SVAnnotation &a : await(AnnotationAPI::annotations(QUuid(id), d.client))) {
                // The key's number is the row's index in the SV table: mid(4) cuts "svs:" off
                // "svs:16" and leaves 16. This holds only while the record keeps its rows in the
                // order the annotations were made for.
                const QJsonObject sv = svs.at(a.variantKey.mid(4).toInt()).toObject();
                const QStringList ends{sv.value("chrom1").toString(), sv.value("chrom2").toString()};
                for (const KnownSVCandidate &c : a.candidates)
                    for (const auto &named : {c.gene1, c.gene2})
                        if (named) {
                            // Stricter than the check on SV names: a candidate gene the server
                            // does not know has an empty chromosome, which is not among the ends,
                            // so it fails instead of being skipped. An absent gene2 is left out
                            // beforehand.
                            QVERIFY2(ends.contains(place(*named).value("chrom").toString()),
                                     qPrintable(name + ' ' + a.variantKey + ' ' + c.description + ' ' + *named));
                            ++candidates;
                        }
            }
        }
        QVERIFY(snvs && cnvs && svGenes && candidates); // each kind was looked at

        core::HttpRequest ask(d.client.urlFor("/chat"), "POST");
        ask.setHeader("Content-Type", "application/json");
        ask.body = QJsonDocument(QJsonObject{{"message", "my cohort"}, {"history", QJsonArray()}}).toJson();
        const QString cohort =
            QJsonDocument::fromJson(await(d.client.send(ask)).body).object().value("reply").toString();
        // Matches one reply line per sample, such as "- [HL60-panel] ...", with the name as
        // capture 1 and the whole line as capture 0. The multiline option lets ^ and $ match at
        // each line and not only at the ends of the reply.
        const QRegularExpression line(QStringLiteral("^- \\[([^\\]]+)\\].*$"), QRegularExpression::MultilineOption);
        int lines = 0;
        for (auto it = line.globalMatch(cohort); it.hasNext(); ++lines) {
            const auto m = it.next();
            // Looking up a name never seen with the junction inserts false, so a claim about an
            // unknown sample fails as well. The check runs one way: a sample may hold the junction
            // without the reply mentioning it.
            if (m.captured(0).contains("t(9;22)"))
                QVERIFY2(t922[m.captured(1)], qPrintable(m.captured(0)));
        }
        QVERIFY(cohort.contains("HL60-panel"));
        // A reply in another layout would match no line and check no claim; this and the named
        // sample above rule that out.
        QVERIFY(lines > 3);
    }

    void upsertsMergeIntoTheStoredEdit()
    {
        Demo d;
        using namespace VariantEditsAPI;
        // Only the fields set in a body are meant to change. This first one creates the edit, as
        // the demo data has none for svs:5; the later ones each touch one thing and check that the
        // rest stayed.
        UpsertBody highlight;
        highlight.isHighlighted = true;
        highlight.isHidden = false;
        VariantEdit e = await(upsert(d.k562, "svs", "svs:5", highlight, d.client));
        QVERIFY(e.isHighlighted && !e.notes && !e.coordOverride());
        QCOMPARE(*e.editedByUsername, QStringLiteral("demo"));
        QVERIFY(core::parseInternetDateTime(*e.editedAt));

        UpsertBody note;
        note.notes = "Real \"event\"\n✓";
        e = await(upsert(d.k562, "svs", "svs:5", note, d.client));
        QVERIFY(e.isHighlighted);
        QCOMPARE(*e.notes, QStringLiteral("Real \"event\"\n✓"));

        UpsertBody set;
        // All six fields are filled, since a partial override does not count as one: the demo's
        // svs:3 has five of six and coordOverride() is empty for it.
        const SVCoordOverride o{"chr11", 118300100, "-", "chr11", 118900200, "+"};
        set.coordOverride = CoordOverrideField::set(o);
        e = await(upsert(d.k562, "svs", "svs:5", set, d.client));
        QCOMPARE(e.coordOverride(), std::optional(o));
        QCOMPARE(*e.notes, QStringLiteral("Real \"event\"\n✓"));

        UpsertBody clear;
        // Clearing is a value of its own, distinct from leaving the field out. The note upsert
        // above leaves it out, which means no change, while this one removes the stored override.
        clear.coordOverride = CoordOverrideField::clear();
        e = await(upsert(d.k562, "svs", "svs:5", clear, d.client));
        QVERIFY(!e.coordOverride() && !e.chrom1Override);
        QVERIFY(e.isHighlighted);
        // The stored edit read back through the list must equal the reply to the last upsert, so
        // the replies were not merely echoes of the request.
        QCOMPARE(d.edits().at("svs:5"), e);
    }

    void editRefusals()
    {
        Demo d;
        using namespace VariantEditsAPI;
        // Sends an empty body, so a refusal can only come from the sample, the type or the key.
        const auto status = [&](QUuid sample, QString type, QString key) {
            return httpStatus([&] { await(upsert(sample, type, key, {}, d.client)); });
        };
        // The statuses keep three cases apart: 403 for a sample the user can see but not edit, 422
        // for a type or key that does not fit the record, and 404 for a sample that does not
        // exist.
        QCOMPARE(status(d.publicSample, "svs", "svs:0"), 403);
        QCOMPARE(status(d.k562, "sv", "svs:0"), 422);
        QCOMPARE(status(d.k562, "svs", "cnv:0"), 422);
        QCOMPARE(status(d.k562, "svs", "svs:99"), 422);
        // A leading zero is refused although it parses as 1; otherwise one row could have edits
        // under two keys.
        QCOMPARE(status(d.k562, "svs", "svs:01"), 422);
        // The slash and percent sign must arrive escaped within the key. Unescaped, they would
        // change the path and the request would not reach this route's key check.
        QCOMPARE(status(d.k562, "svs", "a/b%c"), 422);
        QCOMPARE(status(QUuid::createUuid(), "svs", "svs:0"), 404);
        QCOMPARE(status(d.k562, "snv_indel", "snv_indel:2"), 0);

        // The record's rights flag: the owner and recipients may edit; the key is
        // left out of another user's public sample.
        const auto record = [&](QUuid id) {
            core::HttpRequest r(d.client.urlFor("/db/sample/" + id.toString(QUuid::WithoutBraces)));
            return QJsonDocument::fromJson(await(d.client.send(r)).body).object();
        };
        QCOMPARE(record(d.k562).value("is-editable"), QJsonValue(true));
        QVERIFY(!record(d.publicSample).contains("is-editable"));
        CloudClient ana(d.server.baseUrl());
        d.signIn(ana, "ana@kestrine.io");
        QCOMPARE(httpStatus([&] { await(upsert(d.k562, "svs", "svs:6", {}, ana)); }), 0);

        CloudClient eve(d.server.baseUrl());
        d.auth.addUser("eve@kestrine.io", "eve");
        d.signIn(eve, "eve@kestrine.io");
        // For a user the sample is not shared with, the answer is the same 404 as for an unknown
        // id, so it does not reveal that the sample exists.
        QCOMPARE(httpStatus([&] { await(list(d.k562, eve)); }), 404);
    }

    void jobsKeepOrReplaceUserPicks()
    {
        Demo d;
        AnnotationJobStatus done = d.runJob(d.k562, false);
        QCOMPARE(done.status, QStringLiteral("done"));
        QVERIFY(done.completedAt && done.summary && !done.force);
        QCOMPARE(done.summary->svsSeen, 17);
        // Without force, the user's choice on svs:3 stays and svs:2 stays without a pick, even
        // though it has candidates an automatic run could have taken.
        QCOMPARE(done.summary->preservedUserPicks, 2);
        auto annotations = d.annotations(d.k562);
        QCOMPARE(annotations.at("svs:3").annotationSource, QStringLiteral("user"));
        QVERIFY(!annotations.at("svs:2").chosen);

        done = d.runJob(d.k562, true);
        QCOMPARE(done.summary->preservedUserPicks, 0);
        annotations = d.annotations(d.k562);
        // Force drops the user's choice: the source goes back to "auto" and the pick to the first
        // candidate.
        QCOMPARE(annotations.at("svs:3").annotationSource, QStringLiteral("auto"));
        QCOMPARE(annotations.at("svs:3").chosen->knownSvId, annotations.at("svs:3").candidates[0].knownSvId);

        // A pick names one of the row's candidates, in either case.
        const QUuid far = annotations.at("svs:3").candidates[1].knownSvId;
        await(AnnotationAPI::setChosen(d.k562, "svs:3", far, d.client));
        QCOMPARE(d.annotations(d.k562).at("svs:3").chosen->knownSvId, far);
        // Passing no id clears the pick, and the source becomes "none", which is neither "auto"
        // nor "user".
        await(AnnotationAPI::setChosen(d.k562, "svs:3", std::nullopt, d.client));
        QCOMPARE(d.annotations(d.k562).at("svs:3").annotationSource, QStringLiteral("none"));
        QCOMPARE(httpStatus([&] {
                     await(AnnotationAPI::setChosen(d.k562, "svs:3", QUuid::createUuid(), d.client));
                 }),
                 422);
        // The id is a real catalogue entry, but the pick is addressed to another row, and that
        // gives 404 rather than the 422 for an id that is not among a row's candidates.
        QCOMPARE(httpStatus([&] { await(AnnotationAPI::setChosen(d.k562, "svs:6", far, d.client)); }), 404);
    }

    void jobRefusalsAndFailures()
    {
        Demo d;
        QCOMPARE(httpStatus([&] { await(AnnotationAPI::jobStatus(QUuid::createUuid(), d.client)); }), 404);
        CloudClient ben(d.server.baseUrl());
        d.signIn(ben, "ben@kestrine.io");
        QCOMPARE(httpStatus([&] { await(AnnotationAPI::startJob(d.k562, false, ben)); }), 403);

        // Added after the routes were installed; the server works on the live store and finds it.
        // Its record has results but no SV table, so the job is accepted and queued, and the
        // failure shows in its status instead of as an HTTP error.
        backend::DemoSample bare;
        bare.ownerId = d.user.id;
        bare.name = "no-svs";
        bare.record = [] { return QByteArray(R"({"sample-name":"no-svs","results":{}})"); };
        const QUuid id(d.samples.add(bare));
        const AnnotationJobStatus failed = d.runJob(id, false);
        QCOMPARE(failed.status, QStringLiteral("failed"));
        QVERIFY(failed.error && !failed.error->isEmpty());
        QVERIFY(d.annotations(id).empty());
    }

    void termsAndSubmissions()
    {
        Demo d;
        using namespace CommunityAnnotationsAPI;
        const QStringList types = await(tumorTypes(d.client));
        QVERIFY(types.size() >= 40);
        QVERIFY(types.indexOf("Diffuse large B-cell lymphoma") < types.indexOf("Lymphoma"));
        QVERIFY(types.filter("carcinoma").size() > 10);

        // Submits for svs:0, whose key the user may annotate. Exactly one of the listed type and
        // the free text must be given: neither and both are refused with 422 further down.
        const auto submitBcr = [&](std::optional<QString> type, std::optional<QString> other,
                                   QString label = "My BCR-ABL1") {
            return await(submit(d.k562, "svs:0", label, type, other, false, d.client));
        };
        // 428 means the current terms have not been accepted yet. The same call gives it again
        // after the version changes.
        QCOMPARE(httpStatus([&] { submitBcr("Lymphoma", {}); }), 428);

        const TermsResponse t = await(terms(d.client));
        // Blank lines and indentation in the terms must come through, as their layout is carried
        // by white space.
        QVERIFY(t.body.contains("\n\n    "));
        await(accept(t.version, d.client));
        // Changes the version behind the client's back. The acceptance just given no longer
        // counts, and accepting the old version again is a conflict (409), so the user has to
        // agree to the text now in force.
        d.curation.setTermsVersion("2026-01-01");
        QCOMPARE(httpStatus([&] { await(accept(t.version, d.client)); }), 409);
        QCOMPARE(httpStatus([&] { submitBcr("Lymphoma", {}); }), 428);
        await(accept("2026-01-01", d.client));

        // From here on the terms are accepted, so each refusal comes from the submission itself: a
        // blank label, one of 201 characters, or a missing, doubled or unknown tumour type.
        QCOMPARE(httpStatus([&] { submitBcr("Lymphoma", {}, "  "); }), 422);
        QCOMPARE(httpStatus([&] { submitBcr("Lymphoma", {}, QString(201, u'x')); }), 422);
        QCOMPARE(httpStatus([&] { submitBcr({}, {}); }), 422);
        QCOMPARE(httpStatus([&] { submitBcr("Lymphoma", "Other"); }), 422);
        QCOMPARE(httpStatus([&] { submitBcr("Not a disease", {}); }), 422);
        QCOMPARE(httpStatus([&] {
                     await(submit(d.k562, "cnv:0", "x", "Lymphoma", {}, false, d.client));
                 }),
                 422);
        QCOMPARE(httpStatus([&] {
                     await(submit(d.publicSample, "svs:0", "x", "Lymphoma", {}, false, d.client));
                 }),
                 404);

        const SubmitResponse created = submitBcr({}, "Very rare leukaemia", "Newly seen");
        QVERIFY(core::parseInternetDateTime(created.submittedAt));
        // Runs a job before reading the row, so that the new submission is among its community
        // candidates. The free text then serves as the tumour type and as a key in the
        // aggregation.
        d.runJob(d.k562, false);
        const auto bcr = d.annotations(d.k562).at("svs:0");
        const auto it = std::find_if(bcr.communityCandidates.begin(), bcr.communityCandidates.end(),
                                     [&](const CommunityCandidate &c) { return c.communitySvId == created.id; });
        QVERIFY(it != bcr.communityCandidates.end());
        QVERIFY(it->isMine);
        QCOMPARE(*it->tumorType, QStringLiteral("Very rare leukaemia"));
        QCOMPARE(bcr.aggregation.at("Very rare leukaemia"), 1);

        await(retract(created.id, d.client));
        QCOMPARE(httpStatus([&] { await(retract(created.id, d.client)); }), 404);
        QCOMPARE(httpStatus([&] { await(retract(QUuid::createUuid(), d.client)); }), 404);
        // Someone else's annotation.
        QUuid anas;
        // The demo data has one candidate with consent on this row, and it is a colleague's. Being
        // an administrator does not help the demo user here: retracting it gives 403, while an id
        // that is gone or never existed gives 404.
        for (const CommunityCandidate &c : bcr.communityCandidates)
            if (c.shareConsent)
                anas = c.communitySvId;
        QCOMPARE(httpStatus([&] { await(retract(anas, d.client)); }), 403);
        d.runJob(d.k562, false);
        // Kept in a local: a range over a member of the returned map would
        // outlive the map.
        const SVAnnotation afterRetract = d.annotations(d.k562).at("svs:0");
        for (const CommunityCandidate &c : afterRetract.communityCandidates)
            QVERIFY(c.communitySvId != created.id);

        // The demo user's own annotation on the colleague's public sample can be
        // retracted there.
        const auto pub = d.annotations(d.publicSample).at("svs:0");
        const auto own = std::find_if(pub.communityCandidates.begin(), pub.communityCandidates.end(),
                                      [](const CommunityCandidate &c) { return c.isMine; });
        QVERIFY(own != pub.communityCandidates.end());
        // Needs no comparison: a refusal would throw from await and fail the test.
        await(retract(own->communitySvId, d.client));
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header, and the generated code needs to see its definition.
KESTRINE_TEST(DevcloudCurationTest)
#include "tst_devcloud.moc"
