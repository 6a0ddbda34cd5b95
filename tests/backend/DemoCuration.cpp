/*
 * Keeps the demo service's curation data in memory and answers the HTTP routes that read and
 * change it: row edits, catalogue matches for structural variants, community annotations and the
 * terms behind them. A sample's SV row is reduced to two breakpoints, with a complete stored
 * override taking precedence, and run() compares these with the catalogue and the community
 * entries to build the sample's annotation list. The GET routes turn that list into JSON, and PUT
 * changes the pick in it. One mutex in the shared State covers the data; the State helpers and
 * seeding helpers expect it to be held already. Edits and community entries therefore have to be
 * in place before a run for the run to see them.
 */
#include "DemoCuration.h"
#include "DemoReplies.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace backend {

namespace {

using demo::detail;
using demo::jsonReply;

// The limit in bases for one end, not for the sum: two ends each 1,000,000 away still match, with
// a delta of 2,000,000.
constexpr qint64 matchWindow = 1'000'000;

// QUuid writes its hex digits in lower case, which the job lookup relies on when it lowers the id
// from the path before searching the map.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// UTC now as the service writes it: microseconds and "+00:00".
QString nowText()
{
    // Qt's "zzz" yields three digits, so the literal "000" pads the fraction to six: 10:15:02.481
    // becomes 10:15:02.481000+00:00.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.toString("yyyy-MM-ddTHH:mm:ss.zzz") + "000+00:00";
}

// One breakend pair, as matching sees it.
struct Breakpoints {
    // The field order matters: the catalogue, the override and the state reader fill this struct
    // with positional braces, so moving a field would silently swap values of the same type.
    QString chrom1;
    qint64 pos1 = 0;
    // Decides which coordinate of a row is taken as the position, and is carried along from there;
    // matchDelta() does not compare strands.
    QString strand1;
    QString chrom2;
    qint64 pos2 = 0;
    QString strand2;
};

// The summed distance of two breakpoint pairs on the same chromosome pair (in
// either order) with both ends within the window; nothing otherwise.
std::optional<qint64> matchDelta(const Breakpoints &a, const Breakpoints &b)
{
    // Stays empty when neither order of the ends matches, which callers must tell apart from a
    // distance of 0, an exact hit.
    std::optional<qint64> best;
    // Tries one assignment of b's ends to a's ends. Both chromosomes must be equal and both
    // distances within the window; a smaller sum replaces an earlier one, so the result does not
    // depend on which order is tried first.
    auto consider = [&](const QString &c1, qint64 p1, const QString &c2, qint64 p2) {
        if (a.chrom1 != c1 || a.chrom2 != c2)
            return;
        const qint64 d1 = std::abs(a.pos1 - p1);
        const qint64 d2 = std::abs(a.pos2 - p2);
        if (d1 <= matchWindow && d2 <= matchWindow && (!best || d1 + d2 < *best))
            best = d1 + d2;
    };
    consider(b.chrom1, b.pos1, b.chrom2, b.pos2);
    // The same event may be written with its ends swapped. On a single chromosome both orders can
    // pass: for a at 100 and 500 and b at 500 and 100, the first order gives 400 + 400 = 800 and
    // this one gives 0, which wins.
    consider(b.chrom2, b.pos2, b.chrom1, b.pos1);
    return best;
}

// A catalogue entry. An empty gene2 marks an entry that names a single gene, and the reply then
// leaves the field out.
struct KnownSV {
    QString id;
    QString description;
    QString gene1;
    QString gene2;
    QString tumorType;
    QString source;
    Breakpoints at;
};

// A shared annotation, with the submitter's details copied in at submission. The submit route
// fills exactly one of tumorType and tumorTypeOther. The breakpoints are a copy too, so a later
// edit of the row does not move an entry that is already published.
struct Community {
    QString id;
    QString sampleId;
    QString variantKey;
    QString userId;
    QString submitterName;
    QString submitterEmail;
    QString submitterAffiliation;
    QString label;
    std::optional<QString> tumorType;
    std::optional<QString> tumorTypeOther;
    bool shareConsent = false;
    QString submittedAt;
    QString svClass;
    Breakpoints at;
    // Retracting sets this flag instead of erasing the entry: run() and annotationJson() skip it,
    // while stateJson() still writes it.
    bool retracted = false;
};

// The matches of one SV row. Only ids and distances are kept here; descriptions, genes and
// submitter details are looked up when the reply is built.
struct Annotation {
    QString variantKey;
    QString source = "none"; // auto, user, none
    QString annotatedAt;
    std::optional<QString> chosenId;
    // Separate from the source because a user may also choose nothing: that leaves source "none"
    // and no chosenId, and this flag alone tells a later run to keep it that way.
    bool userPicked = false;
    std::vector<std::pair<QString, qint64>> candidates; // known id, delta
    std::vector<std::pair<QString, qint64>> community;  // community id, delta
};

// An annotation run requested by an administrator. No thread works on it; the polls of the job
// route move it from step to step.
struct Job {
    QString id;
    QString sampleId;
    QString userId;
    bool force = false;
    int step = 0; // 0 queued, 1 running, 2 ended
    QString status = "queued";
    QString submittedAt;
    std::optional<QString> completedAt;
    std::optional<QJsonObject> summary;
    std::optional<QString> error;
};

// Served to clients and also used to check submissions. The check is an exact, case-sensitive
// comparison, so a client should send back a name as it received it.
const QStringList tumorTypeList{
    "Chronic myeloid leukemia",
    "Acute myeloid leukemia",
    "Acute lymphoblastic leukemia",
    "Mixed phenotype acute leukemia",
    "Chronic lymphocytic leukemia",
    "Diffuse large B-cell lymphoma",
    "Follicular lymphoma",
    "Mantle cell lymphoma",
    "Burkitt lymphoma",
    "Lymphoma",
    "Hodgkin lymphoma",
    "Multiple myeloma",
    "Myelodysplastic syndrome",
    "Sézary syndrome",
    "Glioblastoma",
    "Medulloblastoma",
    "Neuroblastoma",
    "Ewing sarcoma",
    "Synovial sarcoma",
    "Rhabdomyosarcoma",
    "Osteosarcoma",
    "Melanoma",
    "Breast carcinoma",
    "Lung adenocarcinoma",
    "Squamous cell carcinoma of the lung",
    "Small cell lung carcinoma",
    "Colorectal carcinoma",
    "Hepatocellular carcinoma",
    "Renal cell carcinoma",
    "Urothelial carcinoma",
    "Thyroid papillary carcinoma",
    "Nasopharyngeal carcinoma",
    "Pancreatic ductal carcinoma",
    "Gastric carcinoma",
    "Ovarian serous carcinoma",
    "Endometrial carcinoma",
    "Prostate adenocarcinoma",
    "Mesothelioma",
    "Wilms tumor",
    "Other solid tumor",
};

// Builds the text shown with the terms, its paragraphs parted by blank lines. The text does not
// depend on termsVersion, so a change here asks nobody to accept again unless the version is
// changed as well.
QString termsBody()
{
    QStringList paragraphs{
        "Kestrine community annotations — terms of contribution",
        "By sharing an annotation you make its label, its tumour type and the breakpoints of "
        "the structural variant it describes visible to every Kestrine user who views a sample "
        "with a structurally similar variant.\nThe sample itself, its other results and its "
        "files are never shared.",
        "    Your identity is stored with each annotation for provenance. Other users see your "
        "name, e-mail address and affiliation only when you tick the consent box when you "
        "submit.",
        "You confirm that an annotation contains no information that identifies a patient, "
        "directly or indirectly: no names, dates of birth, record numbers, dates of sampling or "
        "free text copied from clinical documents.",
        "Annotations are offered as they are. They are not a diagnosis and are not reviewed "
        "before they appear. Curated references such as Mitelman remain the authority where "
        "they disagree.",
        "You may retract any of your annotations at any time from the editor panel. A retracted "
        "annotation is no longer shown to anyone and leaves every later annotation run; it stays "
        "stored for the audit trail.",
        "We may remove annotations that break these terms, and may change the terms. When they "
        "change you are asked to accept the new version before your next submission.",
    };
    // Long enough to scroll: the clauses that follow the summary above.
    paragraphs += QStringList{
        "1. Scope. These terms cover the community annotations you submit from a sample you own or that "
        "was shared with you. They do not change who may see the sample itself.",
        "2. What is published. The label, the tumour type (or the text you give for another type), the "
        "structural variant's class and breakpoints, and the date of submission.",
        "3. Attribution. An annotation is stored with the account that submitted it. Your name, e-mail "
        "address and affiliation are shown beside it only when you give your consent on submission.",
        "4. Accuracy. Submit only what you believe to be correct from your own analysis. State uncertainty "
        "in the label rather than leaving it out.",
        "5. Patient privacy. Never enter data that could identify a patient or a donor, alone or combined "
        "with other data, including rare diagnoses tied to a place or a date.",
        "6. Licence. You grant every Kestrine user a free, non-exclusive licence to view your published "
        "annotations and to cite them in their own work, with attribution where you consented to it.",
        "7. Retraction. Retracting an annotation hides it from every user and from later annotation runs. "
        "Results already exported or cited by others cannot be recalled.",
        "8. Moderation. Annotations reported as inaccurate, offensive or identifying are reviewed and may "
        "be hidden while the review lasts. You are told of the outcome.",
        "9. No medical advice. Community annotations support research. They must not be used on their own "
        "to diagnose, treat or make decisions about a patient.",
        "10. Availability. The annotation service may be paused for maintenance. Submissions made while it "
        "is unavailable are refused, never kept half-written.",
        "11. Changes to these terms. A new version is announced in the application. You are asked to "
        "accept it before your next submission; earlier annotations stay published.",
        "12. Contact. Questions about these terms or about an annotation go to the Kestrine curation team "
        "at curation@kestrine.io.",
    };
    return paragraphs.join("\n\n");
}

// The path after its prefix as decoded segments (a "%2F" stays inside its segment).
QStringList rawSegments(const Request &r)
{
    // Splitting comes before decoding; the other way round, an encoded slash would create an extra
    // segment. The route's own prefix is included and empty parts are dropped:
    // "/samples/ab/edits/svs/svs%3A0?x=1" gives samples, ab, edits, svs, svs:0. The handlers' size
    // checks count on exactly this.
    QByteArray path = r.rawPath;
    const qsizetype q = path.indexOf('?');
    if (q >= 0)
        path.truncate(q);
    QStringList out;
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty())
            out.append(QUrl::fromPercentEncoding(part));
    return out;
}

// The tables whose rows can be edited. The name is at once a path segment, the key under "results"
// in the record and the prefix of a variant key such as "cnv:1".
const QStringList resultTypes{"svs", "cnv", "snv_indel"};

} // namespace

// The data shared by DemoCuration and the route handlers, which hold it through a shared_ptr. The
// mutex is not recursive, so a helper here must not lock it again when its caller already has.
struct DemoCuration::State {
    mutable std::mutex mutex;
    QString termsVersion = "2025-11-01";
    // Holds the version each user accepted last. An entry counts only while it equals
    // termsVersion.
    std::map<QString, QString> accepted;                      // user id -> version
    // Inner keys have the form "svs:0": table name and row position. The position is the row's
    // identity, so edits and annotations fit a record only as long as its rows keep their order.
    std::map<QString, std::map<QString, QJsonObject>> edits;  // sample -> key -> edit
    // Rows that matched neither the catalogue nor the community have no entry, so the position in
    // the vector is not the row index; search by variantKey.
    std::map<QString, std::vector<Annotation>> annotations;   // sample -> rows
    std::map<QString, Job> jobs;
    // Kept in the order of submission, which is also the order in which matches are listed for a
    // row.
    std::vector<Community> community;
    std::vector<KnownSV> catalogue;

    // The rows of a result table of a sample's record.
    static QJsonArray rows(const QJsonObject &record, const QString &type)
    {
        // A missing level reads as an empty object and finally as an empty array, so an unknown
        // sample or table simply has no rows.
        return record.value("results").toObject().value(type).toObject().value("data").toArray();
    }
    static bool hasTable(const QJsonObject &record, const QString &type)
    {
        // Tells a missing table from an empty one, which rows() cannot: the job route fails the
        // first and completes the second.
        return record.value("results").toObject().value(type).isObject();
    }

    // An SV row's breakpoints: from "end" for "+", else "start", with the stored
    // override applied when all six fields are present. Mutex held.
    Breakpoints breakpoints(const QString &sampleId, const QJsonObject &row, int index) const
    {
        // Accepts a position stored as text or as a number. Text that is not a whole number reads
        // as 0.
        auto number = [&](const char *key) {
            const QJsonValue v = row.value(key);
            return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
        };
        Breakpoints b;
        b.chrom1 = row.value("chrom1").toString();
        b.strand1 = row.value("strand1").toString();
        // A strand other than "+", an empty one included, takes the start coordinate.
        b.pos1 = b.strand1 == "+" ? number("end1") : number("start1");
        b.chrom2 = row.value("chrom2").toString();
        b.strand2 = row.value("strand2").toString();
        b.pos2 = b.strand2 == "+" ? number("end2") : number("start2");
        // Looked up with find() because this method is const and must not add empty entries for
        // samples without edits.
        auto sample = edits.find(sampleId);
        if (sample != edits.end()) {
            auto e = sample->second.find("svs:" + QString::number(index));
            if (e != sample->second.end()) {
                const QJsonObject &o = e->second;
                const char *keys[] = {"chrom1_override", "pos1_override", "orientation1_override",
                                      "chrom2_override", "pos2_override", "orientation2_override"};
                // An override is taken whole or not at all, so a position is never combined with a
                // chromosome or strand from another source. A cleared override is stored as nulls,
                // hence the test for null as well as for presence. With five of the six fields
                // set, the row's own breakpoints stand.
                if (std::all_of(std::begin(keys), std::end(keys),
                                [&](const char *k) { return !o.value(k).isNull() && o.contains(k); })) {
                    b = {o.value("chrom1_override").toString(),
                         o.value("pos1_override").toVariant().toLongLong(),
                         o.value("orientation1_override").toString(),
                         o.value("chrom2_override").toString(),
                         o.value("pos2_override").toVariant().toLongLong(),
                         o.value("orientation2_override").toString()};
                }
            }
        }
        // Callers get the effective breakpoints, so matching and community submissions follow a
        // user's correction without reading the edits themselves.
        return b;
    }

    // The pointer leads into the catalogue vector and holds until that vector changes. Null means
    // the id names no entry, which can happen with ids read from a saved state.
    const KnownSV *known(const QString &id) const
    {
        for (const KnownSV &k : catalogue)
            if (k.id.compare(id, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    }
    // Also finds retracted entries, so the caller has to check the flag. The pointer must not be
    // kept past the lock, since a new submission may move the vector's elements.
    const Community *communityById(const QString &id) const
    {
        for (const Community &c : community)
            if (c.id.compare(id, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }

    // The catalogue entries within the window of a breakpoint pair, nearest
    // first (in catalogue order among equals).
    std::vector<std::pair<QString, qint64>> candidatesFor(const Breakpoints &b) const
    {
        // Does not look at the user's picks or at strands; the same breakpoints and catalogue give
        // the same list, which adoptCatalogueIds() depends on.
        std::vector<std::pair<QString, qint64>> out;
        for (const KnownSV &k : catalogue)
            if (const auto d = matchDelta(b, k.at))
                out.emplace_back(k.id, *d);
        // For breakpoints chr22:23290412 and chr9:130713880 the first BCR::ABL1 entry is 143 + 66
        // = 209 away and the p190 entry 110412 + 113880 = 224292, so they come out in that order.
        // run() takes the front as its automatic choice, and the stable sort makes that choice
        // repeatable among equal distances.
        std::stable_sort(out.begin(), out.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
        return out;
    }

    // Annotations saved by a build whose catalogue ids were new at every
    // start name entries that no longer exist. A row matched again finds the
    // same entries at the same distances in the same order, which pairs each
    // old id with today's; an old id paired two ways, or a row that has moved
    // since, pairs nothing. Mutex held; `svRows` gives a sample's SV rows.
    void adoptCatalogueIds(const std::function<QJsonArray(const QString &)> &svRows)
    {
        // A row needs attention if a candidate or its chosen id is not in the catalogue. The
        // chosen id is tested by itself because it can be kept from an earlier run without being
        // among the candidates.
        auto stale = [&](const Annotation &a) {
            return std::any_of(a.candidates.begin(), a.candidates.end(),
                               [&](const auto &c) { return !known(c.first); }) ||
                   (a.chosenId && !known(*a.chosenId));
        };
        // Keys are lower-cased old ids, values are today's ids. The map spans the samples, so one
        // row that can be matched again also supplies names for rows that cannot.
        std::map<QString, QString> renamed;
        std::set<QString> ambiguous;
        for (const auto &[sampleId, list] : annotations) {
            // A sample without stale ids is passed over before its record is fetched.
            if (std::none_of(list.begin(), list.end(), stale))
                continue;
            const QJsonArray rows = svRows(sampleId);
            for (const Annotation &a : list) {
                bool ok = false;
                // "svs:12" gives 12. A key of another form gives -1 or leaves ok false, and the
                // row is skipped below.
                const int index = a.variantKey.startsWith(u"svs:") ? a.variantKey.mid(4).toInt(&ok) : -1;
                if (!ok || index < 0 || index >= rows.size() || !stale(a))
                    continue;
                // Uses the current edits, so an override changed since the last run shifts the
                // distances and the comparison below rejects the row.
                const auto now = candidatesFor(breakpoints(sampleId, rows[index].toObject(), index));
                // Equal length and equal distances at each place are the evidence that position i
                // means the same entry in both lists. With saved distances 209 and 224292 and the
                // same two today, the first old id maps to the first entry now and the second to
                // the second.
                if (now.size() != a.candidates.size() ||
                    !std::equal(now.begin(), now.end(), a.candidates.begin(),
                                [](const auto &x, const auto &y) { return x.second == y.second; }))
                    continue;
                for (size_t i = 0; i < now.size(); ++i) {
                    const QString old = a.candidates[i].first.toLower();
                    // An id that still exists keeps its name, even in a row where others are
                    // stale.
                    if (known(old))
                        continue;
                    // emplace() keeps the first pairing found. A later row that pairs the same old
                    // id with a different entry marks it as ambiguous instead of overwriting it.
                    auto [it, added] = renamed.emplace(old, now[i].first);
                    if (!added && it->second != now[i].first)
                        ambiguous.insert(old);
                }
            }
        }
        // Removed only after the scan is complete; erasing at once would let a later row add the
        // disputed pairing again.
        for (const QString &old : ambiguous)
            renamed.erase(old);
        // An id without a pairing is left as it is; annotationJson() then omits it because known()
        // does not find it.
        auto rename = [&](QString &id) {
            auto it = renamed.find(id.toLower());
            if (it != renamed.end())
                id = it->second;
        };
        // A second pass over the lists, including rows that gave no pairing themselves. Renaming
        // during the scan would change the ids that the scan still has to compare.
        for (auto &[sampleId, list] : annotations)
            for (Annotation &a : list) {
                for (auto &c : a.candidates)
                    rename(c.first);
                if (a.chosenId)
                    rename(*a.chosenId);
            }
    }

    // Rebuilds a sample's annotations from its SV rows. Mutex held.
    QJsonObject run(const QString &sampleId, const QJsonArray &svRows, bool force)
    {
        // A copy of the old list, needed to find the user's picks and to tell new rows from
        // updated ones after the list is replaced.
        std::vector<Annotation> previous = annotations[sampleId];
        std::vector<Annotation> next;
        // Of four rows, say two match the catalogue, one matches a community entry only and one
        // matches nothing. A first run then reports 4 seen, 3 new, 0 updated and 2 without
        // candidates, since the last count looks at the catalogue alone.
        qint64 created = 0, updated = 0, preserved = 0, none = 0;
        const QString at = nowText();
        for (int i = 0; i < svRows.size(); ++i) {
            // Row i is looked up with its own index because the override is stored under that
            // index.
            const Breakpoints b = breakpoints(sampleId, svRows[i].toObject(), i);
            Annotation a;
            a.variantKey = "svs:" + QString::number(i);
            a.annotatedAt = at;
            // Candidates are recomputed even for a row whose pick is preserved, so the list
            // offered to the user follows the current breakpoints.
            a.candidates = candidatesFor(b);
            // Compares with entries from every sample, this one included, which is how an
            // annotation made on one sample appears on another. The matches stay in order of
            // submission and are not sorted by distance.
            for (const Community &c : community)
                if (!c.retracted)
                    if (const auto d = matchDelta(b, c.at))
                        a.community.emplace_back(c.id, *d);
            const auto old = std::find_if(previous.begin(), previous.end(),
                                          [&](const Annotation &p) { return p.variantKey == a.variantKey; });
            // Without force a user's decision outlives the run, including the decision for no
            // entry, where chosenId is empty. With force the row falls through to the automatic
            // choice and userPicked returns to false.
            if (old != previous.end() && old->userPicked && !force) {
                a.source = old->source;
                a.chosenId = old->chosenId;
                a.userPicked = true;
                ++preserved;
            } else if (!a.candidates.empty()) {
                // Only catalogue entries are chosen automatically. A row with community matches
                // alone keeps source "none" and no chosenId.
                a.source = "auto";
                a.chosenId = a.candidates.front().first;
            }
            if (a.candidates.empty())
                ++none;
            // Such a row gets no annotation and counts as neither new nor updated, and a PUT of a
            // pick for it answers 404.
            if (a.candidates.empty() && a.community.empty())
                continue;
            (old == previous.end() ? created : updated) += 1;
            next.push_back(std::move(a));
        }
        // The list is replaced as a whole, so entries for rows that no longer match or no longer
        // exist disappear with it.
        annotations[sampleId] = std::move(next);
        return {{"svs_seen", qint64(svRows.size())},
                {"annotated_new", created},
                {"annotated_updated", updated},
                {"preserved_user_picks", preserved},
                {"no_candidates", none}};
    }

    // Joins the stored ids with the catalogue and the community entries at the time of the
    // request. The user id serves to mark his own entries as "is_mine".
    QJsonObject annotationJson(const Annotation &a, const QString &userId) const
    {
        QJsonArray candidates;
        // Counts diseases over catalogue and community matches together: one catalogue and one
        // community entry for the same disease give 2 under a single name.
        std::map<QString, qint64> counts;
        for (const auto &[id, delta] : a.candidates) {
            const KnownSV *k = known(id);
            // An id from a saved state that could not be renamed is left out here, of the list and
            // of the count alike.
            if (!k)
                continue;
            candidates.append(withGene2(QJsonObject{{"known_sv_id", k->id},
                                                    {"delta", delta},
                                                    {"orientation_match", true},
                                                    {"description", k->description},
                                                    {"gene1", k->gene1},
                                                    {"tumor_type", k->tumorType},
                                                    {"source", k->source}},
                                        *k));
            ++counts[k->tumorType];
        }
        QJsonArray communityJson;
        for (const auto &[id, delta] : a.community) {
            // The flag is checked again here although run() skips retracted entries: an entry
            // retracted after the run is still in the stored list, and this makes it vanish at
            // once.
            const Community *c = communityById(id);
            if (!c || c->retracted)
                continue;
            QJsonObject o{{"community_sv_id", c->id},
                          {"delta", delta},
                          {"sv_class", c->svClass},
                          {"description", c->label},
                          {"submitted_at", c->submittedAt},
                          {"share_consent", c->shareConsent},
                          {"is_mine", c->userId == userId}};
            // A listed type and a free-text type share one field in the reply and are counted in
            // the same way. An entry with neither is shown but not counted.
            const std::optional<QString> disease = c->tumorType ? c->tumorType : c->tumorTypeOther;
            if (disease) {
                o.insert("tumor_type", *disease);
                ++counts[*disease];
            }
            // The submitter's name, e-mail address and affiliation leave the server only with
            // consent. Any new identifying field belongs inside this block.
            if (c->shareConsent) {
                o.insert("submitter_name", c->submitterName);
                o.insert("submitter_email", c->submitterEmail);
                if (!c->submitterAffiliation.isEmpty())
                    o.insert("submitter_affiliation", c->submitterAffiliation);
            }
            communityJson.append(o);
        }
        QJsonObject aggregation;
        for (const auto &[name, n] : counts)
            aggregation.insert(name, n);
        QJsonObject o{{"variant_key", a.variantKey},
                      {"annotation_source", a.source},
                      {"annotated_at", a.annotatedAt},
                      {"candidates", candidates},
                      {"community_candidates", communityJson},
                      {"aggregation", aggregation}};
        // "chosen" is missing when nothing is picked or the picked id is unknown. It is looked up
        // in the catalogue rather than among the candidates, so a preserved pick is shown even if
        // the row no longer matches it.
        if (a.chosenId)
            if (const KnownSV *k = known(*a.chosenId))
                o.insert("chosen", withGene2(QJsonObject{{"known_sv_id", k->id},
                                                         {"description", k->description},
                                                         {"gene1", k->gene1},
                                                         {"tumor_type", k->tumorType},
                                                         {"source", k->source},
                                                         {"precision", "approximate"},
                                                         {"strand_source", "catalogue"}},
                                             *k));
        return o;
    }

    // A single-gene entry carries no "gene2" (an empty one would read "EGFR::").
    static QJsonObject withGene2(QJsonObject o, const KnownSV &k)
    {
        if (!k.gene2.isEmpty())
            o.insert("gene2", k.gene2);
        return o;
    }

    // The completion time, summary and error are left out until they exist, so a client can tell
    // an unfinished job by their absence as well as by its status.
    static QJsonObject jobJson(const Job &j)
    {
        QJsonObject o{{"job_id", j.id},
                      {"sample_id", j.sampleId},
                      {"status", j.status},
                      {"submitted_at", j.submittedAt},
                      {"force", j.force}};
        if (j.completedAt)
            o.insert("completed_at", *j.completedAt);
        if (j.summary)
            o.insert("summary", *j.summary);
        if (j.error)
            o.insert("error", *j.error);
        return o;
    }
};

DemoCuration::DemoCuration(DemoSamples &s) : state(std::make_shared<State>()), samples(s)
{
    // Ids from each entry's own content: the same in every run, so the picks
    // a state folder keeps still name their entries after a restart.
    auto known = [](QString description, QString g1, QString g2, QString tumour, QString source,
                    Breakpoints at) {
        // Tumour type and source are not part of the id, so they can be corrected without losing
        // saved picks. Changing the description, a gene, a position or a strand creates a new id.
        // This must stay ahead of the moves below, which empty the strings it reads.
        const QString id = demo::contentId(QStringList{"known-sv", description, g1, g2, at.chrom1,
                                                       QString::number(at.pos1), at.strand1, at.chrom2,
                                                       QString::number(at.pos2), at.strand2}
                                               .join(u'/'));
        return KnownSV{id, std::move(description), std::move(g1), std::move(g2),
                       std::move(tumour), std::move(source), std::move(at)};
    };
    // The order of entries is part of the behaviour: among candidates at equal distance the
    // earlier one is listed first and chosen automatically.
    state->catalogue = {
        // The demo map's t(9;22).
        known("BCR::ABL1 fusion (Philadelphia chromosome)", "BCR", "ABL1", "Chronic myeloid leukemia",
              "Mitelman", {"chr22", 23290555, "+", "chr9", 130713946, "-"}),
        known("BCR::ABL1 p190 (minor breakpoint)", "BCR", "ABL1", "Acute lymphoblastic leukemia",
              "COSMIC", {"chr22", 23180000, "+", "chr9", 130600000, "-"}),
        // The detailed sample's CDKN2A deletion.
        known("CDKN2A/B homozygous deletion", "CDKN2A", "CDKN2B", "Glioblastoma", "COSMIC",
              {"chr9", 21967752, "+", "chr9", 22009313, "-"}),
        // Near misses within 1 Mb of the chr7 deletion: two candidates.
        known("EGFR vIII deletion", "EGFR", "EGFR", "Glioblastoma", "COSMIC",
              {"chr7", 55019017, "+", "chr7", 55211628, "-"}),
        known("EGFR kinase domain duplication", "EGFR", "", "Lung adenocarcinoma", "ClinVar",
              {"chr7", 55600000, "+", "chr7", 56300000, "-"}),
        // Entries that match nothing in the demo.
        known("KMT2A::AFF1 fusion", "KMT2A", "AFF1", "Acute lymphoblastic leukemia", "Mitelman",
              {"chr11", 118436490, "+", "chr4", 87012000, "-"}),
        known("ETV6::RUNX1 fusion", "ETV6", "RUNX1", "Acute lymphoblastic leukemia", "Mitelman",
              {"chr12", 11869969, "+", "chr21", 34859000, "-"}),
    };
    // Twelve reported rearrangements within 11q23 around the chr11 inversion,
    // more than the editor panel's candidate list shows without scrolling:
    // both ends on chr11, so KMT2A alone is named (its usual partners lie on
    // other chromosomes).
    for (int i = 0; i < 12; ++i)
        state->catalogue.push_back(known("KMT2A rearrangement, variant " + QString::number(i + 1), "KMT2A",
                                         "", i % 2 ? "Acute myeloid leukemia" : "Acute lymphoblastic leukemia",
                                         i % 3 ? "Mitelman" : "COSMIC",
                                         {"chr11", 118300000 + 20000 * i, "-", "chr11", 118900000 - 15000 * i, "-"}));
}

DemoCuration::~DemoCuration() = default;

// Makes acceptances of another version stale without deleting them, so the next submission answers
// 428 until the user accepts. Returning to an earlier version makes its acceptances valid again.
void DemoCuration::setTermsVersion(const QString &version)
{
    std::lock_guard lock(state->mutex);
    state->termsVersion = version;
}

// Returns a copy taken under the lock, since a request may be reading the version at the same time
// as a setter changes it.
QString DemoCuration::termsVersion() const
{
    std::lock_guard lock(state->mutex);
    return state->termsVersion;
}

namespace {

// Unset becomes JSON null while an empty text stays an empty text, so the overload below can
// restore the difference.
QJsonValue optionalText(const std::optional<QString> &t) { return t ? QJsonValue(*t) : QJsonValue(); }

// Null, a missing key and a value of another type all read as unset.
std::optional<QString> optionalText(const QJsonValue &v)
{
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

QJsonObject breakpointsJson(const Breakpoints &b)
{
    return {{"chrom1", b.chrom1}, {"pos1", b.pos1}, {"strand1", b.strand1},
            {"chrom2", b.chrom2}, {"pos2", b.pos2}, {"strand2", b.strand2}};
}

// Reads the fields in the order in which Breakpoints declares them. Missing texts become empty and
// missing positions 0.
Breakpoints breakpointsFrom(const QJsonObject &o)
{
    return {o.value("chrom1").toString(), o.value("pos1").toInteger(), o.value("strand1").toString(),
            o.value("chrom2").toString(), o.value("pos2").toInteger(), o.value("strand2").toString()};
}

// Each match becomes a two-element array, [id, delta], and the order is kept: it carries the
// ranking of the candidates and is what adoptCatalogueIds() compares.
QJsonArray pairsJson(const std::vector<std::pair<QString, qint64>> &pairs)
{
    QJsonArray out;
    for (const auto &[id, delta] : pairs)
        out.append(QJsonArray{id, delta});
    return out;
}

// Anything but an array gives an empty list, and an element without its two parts gives an empty
// id or a delta of 0.
std::vector<std::pair<QString, qint64>> pairsFrom(const QJsonValue &v)
{
    std::vector<std::pair<QString, qint64>> out;
    for (const QJsonValue &p : v.toArray())
        out.emplace_back(p.toArray().at(0).toString(), p.toArray().at(1).toInteger());
    return out;
}

} // namespace

// One lock spans the whole copy, so the parts belong to the same moment. The catalogue and the
// terms version are not written: the constructor supplies them again. Each key written here has
// its counterpart in restoreState(), and a new field needs both.
QJsonObject DemoCuration::stateJson() const
{
    std::lock_guard lock(state->mutex);
    QJsonObject accepted;
    for (const auto &[user, version] : state->accepted)
        accepted.insert(user, version);
    QJsonObject edits;
    for (const auto &[sample, byKey] : state->edits) {
        QJsonObject o;
        for (const auto &[key, edit] : byKey)
            o.insert(key, edit);
        edits.insert(sample, o);
    }
    QJsonObject annotations;
    for (const auto &[sample, rows] : state->annotations) {
        QJsonArray list;
        for (const Annotation &a : rows)
            list.append(QJsonObject{{"variant_key", a.variantKey},
                                    {"source", a.source},
                                    {"annotated_at", a.annotatedAt},
                                    {"chosen_id", optionalText(a.chosenId)},
                                    {"user_picked", a.userPicked},
                                    {"candidates", pairsJson(a.candidates)},
                                    {"community", pairsJson(a.community)}});
        annotations.insert(sample, list);
    }
    // Written as a list because each job carries its own id, from which restoreState() rebuilds
    // the map key.
    QJsonArray jobs;
    for (const auto &[id, j] : state->jobs)
        jobs.append(QJsonObject{{"id", j.id},
                                {"sample_id", j.sampleId},
                                {"user_id", j.userId},
                                {"force", j.force},
                                {"step", j.step},
                                {"status", j.status},
                                {"submitted_at", j.submittedAt},
                                {"completed_at", optionalText(j.completedAt)},
                                {"summary", j.summary ? QJsonValue(*j.summary) : QJsonValue()},
                                {"error", optionalText(j.error)}});
    QJsonArray community;
    for (const Community &c : state->community)
        community.append(QJsonObject{{"id", c.id},
                                     {"sample_id", c.sampleId},
                                     {"variant_key", c.variantKey},
                                     {"user_id", c.userId},
                                     {"submitter_name", c.submitterName},
                                     {"submitter_email", c.submitterEmail},
                                     {"submitter_affiliation", c.submitterAffiliation},
                                     {"label", c.label},
                                     {"tumor_type", optionalText(c.tumorType)},
                                     {"tumor_type_other", optionalText(c.tumorTypeOther)},
                                     {"share_consent", c.shareConsent},
                                     {"submitted_at", c.submittedAt},
                                     {"sv_class", c.svClass},
                                     {"at", breakpointsJson(c.at)},
                                     {"retracted", c.retracted}});
    return {{"accepted_terms", accepted},
            {"edits", edits},
            {"annotations", annotations},
            {"jobs", jobs},
            {"community", community}};
}

// Replaces the present data rather than adding to it: each part is cleared first, and one that is
// missing from the object stays empty. The lock is held throughout, so no request sees a
// half-restored state.
void DemoCuration::restoreState(const QJsonObject &o)
{
    std::lock_guard lock(state->mutex);
    state->accepted.clear();
    const QJsonObject accepted = o.value("accepted_terms").toObject();
    for (auto it = accepted.begin(); it != accepted.end(); ++it)
        state->accepted[it.key()] = it.value().toString();
    state->edits.clear();
    const QJsonObject edits = o.value("edits").toObject();
    for (auto it = edits.begin(); it != edits.end(); ++it) {
        const QJsonObject byKey = it.value().toObject();
        for (auto e = byKey.begin(); e != byKey.end(); ++e)
            state->edits[it.key()][e.key()] = e.value().toObject();
    }
    state->annotations.clear();
    const QJsonObject annotations = o.value("annotations").toObject();
    for (auto it = annotations.begin(); it != annotations.end(); ++it)
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject j = v.toObject();
            Annotation a;
            a.variantKey = j.value("variant_key").toString();
            // A missing source falls back to "none", the same default as in a new Annotation.
            a.source = j.value("source").toString(QStringLiteral("none"));
            a.annotatedAt = j.value("annotated_at").toString();
            a.chosenId = optionalText(j.value("chosen_id"));
            a.userPicked = j.value("user_picked").toBool();
            a.candidates = pairsFrom(j.value("candidates"));
            a.community = pairsFrom(j.value("community"));
            state->annotations[it.key()].push_back(a);
        }
    state->jobs.clear();
    for (const QJsonValue &v : o.value("jobs").toArray()) {
        const QJsonObject j = v.toObject();
        Job job;
        job.id = j.value("id").toString();
        job.sampleId = j.value("sample_id").toString();
        job.userId = j.value("user_id").toString();
        job.force = j.value("force").toBool();
        // The step decides what the next poll does and the status is what the client sees, so both
        // are restored. A job saved as running is carried out by the next poll.
        job.step = j.value("step").toInt();
        job.status = j.value("status").toString(QStringLiteral("queued"));
        job.submittedAt = j.value("submitted_at").toString();
        job.completedAt = optionalText(j.value("completed_at"));
        // An object test rather than a plain conversion: null would turn into an empty object, and
        // the job would then show a summary it does not have.
        if (j.value("summary").isObject())
            job.summary = j.value("summary").toObject();
        job.error = optionalText(j.value("error"));
        // Without an id a job could not be asked for, so it is dropped; the community entries
        // below are treated likewise.
        if (!job.id.isEmpty())
            state->jobs[job.id] = job;
    }
    state->community.clear();
    for (const QJsonValue &v : o.value("community").toArray()) {
        const QJsonObject j = v.toObject();
        Community c;
        c.id = j.value("id").toString();
        c.sampleId = j.value("sample_id").toString();
        c.variantKey = j.value("variant_key").toString();
        c.userId = j.value("user_id").toString();
        c.submitterName = j.value("submitter_name").toString();
        c.submitterEmail = j.value("submitter_email").toString();
        c.submitterAffiliation = j.value("submitter_affiliation").toString();
        c.label = j.value("label").toString();
        c.tumorType = optionalText(j.value("tumor_type"));
        c.tumorTypeOther = optionalText(j.value("tumor_type_other"));
        c.shareConsent = j.value("share_consent").toBool();
        c.submittedAt = j.value("submitted_at").toString();
        c.svClass = j.value("sv_class").toString();
        c.at = breakpointsFrom(j.value("at").toObject());
        c.retracted = j.value("retracted").toBool();
        if (!c.id.isEmpty())
            state->community.push_back(c);
    }
    // Has to come last, as it needs the restored annotations and also the restored edits, whose
    // overrides affect the distances. It reads the SV rows through the samples, so their records
    // must be in place before this call.
    state->adoptCatalogueIds([this](const QString &sampleId) { return State::rows(samples.record(sampleId), "svs"); });
}

// Registers the handlers. Paths with ids are prefix routes whose handlers take the path apart
// themselves and answer 404 for a shape they do not know. Checks run from the general to the
// particular: path, sign-in, visibility, right to edit, then the body.
void installCurationRoutes(Server &server, DemoCuration &curation, std::shared_ptr<DemoFaults> faults)
{
    // Every route through the faults, when there are any.
    auto guard = [faults](Handler answer) { return guarded(faults, std::move(answer)); };
    auto route = [&server, guard](const QByteArray &method, const QString &path, Handler answer) {
        server.route(method, path, guard(std::move(answer)));
    };
    auto routePrefix = [&server, guard](const QByteArray &method, const QString &prefix, Handler answer) {
        server.routePrefix(method, prefix, guard(std::move(answer)));
    };
    // The handlers copy this shared_ptr and so keep the state alive themselves. The two pointers
    // below are plain ones: the samples and the auth object must outlive the routes.
    std::shared_ptr<DemoCuration::State> s = curation.state;
    DemoSamples *samples = &curation.samples;
    DemoAuth *auth = &samples->auth;

    // The signed-in user and a sample he may see, or the error reply.
    struct Access {
        // Exactly one of two cases: error is set and must be returned, or it is empty and user is
        // set. Handlers test error before they touch the user.
        std::optional<DemoUser> user;
        std::optional<Reply> error;
    };
    // A sample the user may not see is answered with 404 rather than 403, so the reply does not
    // reveal that it exists. Called before the state's mutex is taken.
    auto access = [auth, samples](const Request &r, const QString &sampleId) {
        Access a;
        a.user = auth->userFor(r);
        if (!a.user)
            a.error = detail(401, "Not authenticated");
        else if (!samples->isVisible(sampleId, a.user->id))
            a.error = detail(404, "Sample not found");
        return a;
    };

    route("GET", "/reference/tumor_types", [auth](const Request &r) {
        if (!auth->userFor(r))
            return detail(401, "Not authenticated");
        return jsonReply({{"tumor_types", QJsonArray::fromStringList(tumorTypeList)}});
    });

    route("GET", "/reference/community_annotation_terms", [s, auth](const Request &r) {
        if (!auth->userFor(r))
            return detail(401, "Not authenticated");
        std::lock_guard lock(s->mutex);
        return jsonReply({{"version", s->termsVersion}, {"body", termsBody()}});
    });

    route("POST", "/reference/community_annotation_terms/accept", [s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        // A body that is not JSON, or has no version, reads as an empty text and is then compared
        // like any other version.
        const QString version = QJsonDocument::fromJson(r.body).object().value("version").toString();
        std::lock_guard lock(s->mutex);
        // The client returns the version it displayed. If the terms changed between reading and
        // accepting, the two differ, and the user has to read again instead of accepting a text he
        // has not seen.
        if (version != s->termsVersion)
            return detail(409, "The terms have changed; read them again.");
        s->accepted[user->id] = version;
        return Reply::empty(204);
    });

    // Polling is what drives a job: the first request after the start reports "running", the
    // second carries out the matching and reports "done" or "failed", and later ones repeat that
    // result.
    routePrefix("GET", "/annotate-jobs/", [s, auth, samples](const Request &r) {
        if (!auth->userFor(r))
            return detail(401, "Not authenticated");
        const QStringList seg = rawSegments(r);
        if (seg.size() != 2)
            return detail(404, "Not found");
        std::unique_lock lock(s->mutex);
        auto it = s->jobs.find(seg[1].toLower());
        if (it == s->jobs.end())
            return detail(404, "Job not found");
        Job &job = it->second;
        if (job.step == 0) {
            job.step = 1;
            job.status = "running";
        } else if (job.step == 1) {
            // The step is advanced before the lock is released, so a second poll arriving in
            // between finds nothing left to do and cannot start the run again.
            job.step = 2;
            const QString sampleId = job.sampleId;
            // The record is read without the lock so that other curation requests can proceed
            // meanwhile. The reference to the job stays good when jobs are added, because a
            // std::map does not move its elements; it would not survive the job's removal.
            lock.unlock();
            const QJsonObject record = samples->record(sampleId);
            lock.lock();
            job.completedAt = nowText();
            // A missing table fails the job. A table without rows passes and ends as "done" with 0
            // rows seen.
            if (!DemoCuration::State::hasTable(record, "svs")) {
                job.status = "failed";
                job.error = "Sample has no SV table to annotate.";
            } else {
                job.summary = s->run(sampleId, DemoCuration::State::rows(record, "svs"), job.force);
                job.status = "done";
            }
        }
        return jsonReply(DemoCuration::State::jobJson(job));
    });

    // Retracts by marking the entry. Stored annotation lists are not rebuilt, because
    // annotationJson() leaves marked entries out when it answers.
    routePrefix("DELETE", "/community_annotations/", [s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QStringList seg = rawSegments(r);
        if (seg.size() != 2)
            return detail(404, "Not found");
        std::lock_guard lock(s->mutex);
        for (Community &c : s->community) {
            if (c.id.compare(seg[1], Qt::CaseInsensitive) != 0)
                continue;
            // Tested before the owner, so a retracted entry looks unknown to everybody, its
            // submitter included: a second DELETE gets 404.
            if (c.retracted)
                break;
            if (c.userId != user->id)
                return detail(403, "You can only retract your own annotations.");
            c.retracted = true;
            return Reply::empty(204);
        }
        return detail(404, "Community annotation not found");
    });

    // /samples/{id}/edits, /annotations (GET); the sample routes of the samples
    // module come first, as exact and pattern routes.
    routePrefix("GET", "/samples/", [s, access](const Request &r) {
        const QStringList seg = rawSegments(r);
        // Takes exactly three segments, for instance "/samples/ab/edits"; a longer path is
        // answered as not found.
        if (seg.size() != 3 || (seg[2] != "edits" && seg[2] != "annotations"))
            return detail(404, "Not found");
        // Lower-cased because the id is the key of the edits and annotations maps; another
        // spelling would otherwise open a second, empty entry.
        const QString sampleId = seg[1].toLower();
        const Access a = access(r, sampleId);
        if (a.error)
            return *a.error;
        std::lock_guard lock(s->mutex);
        QJsonArray list;
        if (seg[2] == "edits") {
            // The map orders its keys as text, so "svs:10" comes before "svs:2". A client that
            // wants table order must sort by the number.
            for (const auto &[key, edit] : s->edits[sampleId])
                list.append(edit);
            return jsonReply({{"edits", list}});
        }
        for (const Annotation &annotation : s->annotations[sampleId])
            list.append(s->annotationJson(annotation, a.user->id));
        return jsonReply({{"annotations", list}});
    });

    // Serves two shapes: "/samples/{id}/edits/{type}/{key}" stores an edit, and
    // "/samples/{id}/annotations/{key}" stores a pick. Both need the right to edit, not merely to
    // see, hence the 403 after the visibility check.
    routePrefix("PUT", "/samples/", [s, access, samples](const Request &r) {
        const QStringList seg = rawSegments(r);
        const bool isEdit = seg.size() == 5 && seg[2] == "edits";
        const bool isPick = seg.size() == 4 && seg[2] == "annotations";
        if (!isEdit && !isPick)
            return detail(404, "Not found");
        const QString sampleId = seg[1].toLower();
        const Access a = access(r, sampleId);
        if (a.error)
            return *a.error;
        if (!samples->canEdit(sampleId, a.user->id))
            return detail(403, "You may not edit this sample.");
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.isObject())
            return detail(422, "The body must be a JSON object.");
        const QJsonObject body = doc.object();

        if (isPick) {
            std::lock_guard lock(s->mutex);
            auto &rows = s->annotations[sampleId];
            auto row = std::find_if(rows.begin(), rows.end(),
                                    [&](const Annotation &x) { return x.variantKey == seg[3]; });
            if (row == rows.end())
                return detail(404, "No annotation for this variant.");
            // Leaving the key out clears the pick. A key with null is not the same: it reads as an
            // empty id and goes through the candidate search below.
            if (!body.contains("annotation_known_sv_id")) {
                row->chosenId.reset();
                row->source = "none";
            } else {
                const QString id = body.value("annotation_known_sv_id").toString();
                // Limits a pick to the row's own candidates, so an id that exists elsewhere in the
                // catalogue is refused with 422.
                auto c = std::find_if(row->candidates.begin(), row->candidates.end(), [&](const auto &x) {
                    return x.first.compare(id, Qt::CaseInsensitive) == 0;
                });
                if (c == row->candidates.end())
                    return detail(422, "Not a candidate of this variant.");
                row->chosenId = c->first;
                row->source = "user";
            }
            // Set for a cleared pick too; otherwise the next run would fill in the nearest
            // candidate again.
            row->userPicked = true;
            return Reply::empty(204);
        }

        const QString type = seg[3];
        const QString key = seg[4];
        const QJsonObject record = samples->record(sampleId);
        const QString prefix = type + ":";
        bool ok = false;
        // For type "svs" the key "svs:3" gives 3. A key with another table's prefix, such as
        // "cnv:3", gives -1 and is refused.
        const int index = key.startsWith(prefix) ? key.mid(prefix.size()).toInt(&ok) : -1;
        // The last comparison demands the plain spelling of the number: toInt() would also accept
        // "svs:03", but the edit would then lie under a key that breakpoints() does not look up.
        if (!resultTypes.contains(type) || !ok || index < 0 ||
            index >= DemoCuration::State::rows(record, type).size() ||
            QString::number(index) != key.mid(prefix.size()))
            return detail(422, "Unknown result type or variant key.");
        // From here to the lock the body is only checked. Nothing is stored until the whole of it
        // has passed, so a refused request leaves the edit as it was.
        for (const char *flag : {"is_highlighted", "is_hidden"})
            if (body.contains(flag) && !body.value(flag).isBool())
                return detail(422, QString("%1 must be a Boolean.").arg(flag));
        if (body.contains("notes") && !body.value("notes").isString() && !body.value("notes").isNull())
            return detail(422, "notes must be text.");
        const QJsonValue coord = body.value("coord_override");
        // Three cases: a missing key leaves the override alone, null clears it, and an object must
        // bring all six fields. A value of another type reads as an empty object and fails at
        // chrom1.
        if (body.contains("coord_override") && !coord.isNull()) {
            const QJsonObject o = coord.toObject();
            for (const char *k : {"chrom1", "chrom2"})
                if (!o.value(k).isString() || o.value(k).toString().isEmpty())
                    return detail(422, "coord_override needs chrom1 and chrom2.");
            // isDouble() is true for any JSON number, so the variant's type is used to sort out
            // fractions: 55000100 passes and 55000100.5 does not.
            for (const char *k : {"pos1", "pos2"})
                if (!o.value(k).isDouble() || o.value(k).toVariant().userType() != QMetaType::LongLong)
                    return detail(422, "coord_override positions must be integers.");
            for (const char *k : {"orientation1", "orientation2"})
                if (o.value(k).toString() != "+" && o.value(k).toString() != "-")
                    return detail(422, "coord_override orientations must be + or -.");
        }

        std::lock_guard lock(s->mutex);
        // The index operator creates the entry if it is new, which the emptiness test below
        // recognises and fills with defaults.
        QJsonObject &edit = s->edits[sampleId][key];
        if (edit.isEmpty())
            edit = {{"result_type", type},
                    {"variant_key", key},
                    {"is_highlighted", false},
                    {"is_hidden", false},
                    {"notes", QJsonValue::Null}};
        // A partial update: fields the body does not mention keep their values. Sending null for
        // notes removes the note.
        for (const char *k : {"is_highlighted", "is_hidden", "notes"})
            if (body.contains(k))
                edit.insert(k, body.value(k));
        if (body.contains("coord_override")) {
            // For null this is an empty object that is not read, as the three inserts test coord
            // first and then store null.
            const QJsonObject o = coord.toObject();
            for (const char *end : {"1", "2"}) {
                const QString n(end);
                // Builds the names chrom1_override to orientation2_override that breakpoints()
                // looks for; the two places must agree. A new override affects the stored matches
                // at the next run, not here.
                edit.insert("chrom" + n + "_override", coord.isNull() ? QJsonValue() : o.value("chrom" + n));
                edit.insert("pos" + n + "_override", coord.isNull() ? QJsonValue() : o.value("pos" + n));
                edit.insert("orientation" + n + "_override",
                            coord.isNull() ? QJsonValue() : o.value("orientation" + n));
            }
        }
        edit.insert("edited_by", a.user->id);
        edit.insert("edited_by_username", a.user->username);
        // Stamped by the server, together with the user above, so a client cannot supply its own
        // values for these fields.
        edit.insert("edited_at", nowText());
        return jsonReply(edit);
    });

    // Either queues an annotation run or submits a community annotation, depending on the path. A
    // body that is not JSON reads as an empty object, which is enough to start a run without
    // force.
    routePrefix("POST", "/samples/", [s, access, samples](const Request &r) {
        const QStringList seg = rawSegments(r);
        const bool isStart = seg.size() == 3 && seg[2] == "annotate";
        const bool isSubmit = seg.size() == 4 && seg[2] == "annotations" && seg[3] == "community";
        if (!isStart && !isSubmit)
            return detail(404, "Not found");
        const QString sampleId = seg[1].toLower();
        const Access a = access(r, sampleId);
        if (a.error)
            return *a.error;
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();

        if (isStart) {
            // Depends on the role alone: an administrator who can see the sample needs no right to
            // edit it.
            if (a.user->role != "admin")
                return detail(403, "Only administrators can run the annotation.");
            Job job;
            job.id = newId();
            job.sampleId = sampleId;
            job.userId = a.user->id;
            job.force = body.value("force").toBool();
            job.submittedAt = nowText();
            std::lock_guard lock(s->mutex);
            // Only stored here. The matching takes place in the job route, so without polls the
            // job stays queued.
            s->jobs[job.id] = job;
            return jsonReply({{"job_id", job.id}, {"sample_id", sampleId}, {"status", "queued"}});
        }

        if (!samples->canEdit(sampleId, a.user->id))
            return detail(404, "Sample not found");
        {
            // Locked in a block of its own so that the mutex is free while the record is read, and
            // can be taken again further down.
            std::lock_guard lock(s->mutex);
            auto accepted = s->accepted.find(a.user->id);
            // Having accepted some version is not enough; it must be the current one.
            if (accepted == s->accepted.end() || accepted->second != s->termsVersion)
                return detail(428, "Accept the current community annotation terms first.");
        }
        const QString label = body.value("short_label").toString();
        // Blankness is judged after trimming but length before it: 150 letters followed by 60
        // spaces count as 210 and are refused.
        if (label.trimmed().isEmpty() || label.size() > 200)
            return detail(422, "The short label must hold 1 to 200 characters.");
        const bool hasType = body.contains("tumor_type");
        const bool hasOther = body.contains("tumor_type_other");
        // Equal flags mean that both fields are present or both are missing, and either is
        // refused. Past this line exactly one is there, which the assignment further down relies
        // on.
        if (hasType == hasOther)
            return detail(422, "Give exactly one of tumor_type and tumor_type_other.");
        if (hasType && !tumorTypeList.contains(body.value("tumor_type").toString()))
            return detail(422, "tumor_type is not in the vocabulary.");
        if (hasOther && body.value("tumor_type_other").toString().trimmed().isEmpty())
            return detail(422, "tumor_type_other must not be blank.");
        const QString key = body.value("variant_key").toString();
        const QJsonObject record = samples->record(sampleId);
        const QJsonArray svRows = DemoCuration::State::rows(record, "svs");
        bool ok = false;
        const int index = key.startsWith("svs:") ? key.mid(4).toInt(&ok) : -1;
        // The same strict spelling as for edits, so the key stored with the entry names the row in
        // one form only.
        if (!ok || index < 0 || index >= svRows.size() || QString::number(index) != key.mid(4))
            return detail(422, "variant_key is not an SV row of this sample.");

        Community c;
        c.id = newId();
        c.sampleId = sampleId;
        c.variantKey = key;
        c.userId = a.user->id;
        const QString fullName = (a.user->firstName + " " + a.user->lastName).trimmed();
        // An account without a first and last name is shown under its user name, so a consenting
        // submitter does not appear nameless.
        c.submitterName = fullName.isEmpty() ? a.user->username : fullName;
        c.submitterEmail = a.user->email;
        c.submitterAffiliation = a.user->affiliation;
        c.label = label.trimmed();
        if (hasType)
            c.tumorType = body.value("tumor_type").toString();
        else
            c.tumorTypeOther = body.value("tumor_type_other").toString();
        // A missing value, or one that is not a Boolean, means no consent.
        c.shareConsent = body.value("share_consent").toBool();
        c.submittedAt = nowText();
        const QJsonObject row = svRows[index].toObject();
        c.svClass = row.value("SVTYPE").toString();
        std::lock_guard lock(s->mutex);
        // Needs the lock because it reads the edits. The entry is published with the user's
        // corrected breakpoints where a complete override exists.
        c.at = s->breakpoints(sampleId, row, index);
        // Appears among a row's community matches after that sample's next run; the stored
        // annotation lists are not touched here.
        s->community.push_back(c);
        return jsonReply({{"id", c.id}, {"submitted_at", c.submittedAt}}, 201);
    });
}

namespace {

// A seeded edit of a sample's row. Mutex held.
void seedEdit(DemoCuration::State &s, const QString &sampleId, const QString &type, const QString &key,
              const QJsonObject &fields, const DemoUser &by, const QString &at, bool withName = true)
{
    // Writes an edit directly, without the checks of the PUT route, so seeds can hold states a
    // client could not send, such as an incomplete override.
    QJsonObject e{{"result_type", type},
                  {"variant_key", key},
                  {"is_highlighted", false},
                  {"is_hidden", false},
                  {"edited_by", by.id},
                  {"edited_at", at}};
    // Leaving the name out gives clients an edit that carries only the editor's id.
    if (withName)
        e.insert("edited_by_username", by.username);
    // Applied after the defaults so that a seed's own values replace them.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        e.insert(it.key(), it.value());
    // Replaces an earlier edit of the same row altogether, unlike the PUT route, which merges.
    s.edits[sampleId][key] = e;
}

// A seeded community annotation of an SV row. Mutex held.
void seedCommunity(DemoCuration::State &s, const QString &sampleId, const QJsonArray &rows, int index,
                   const DemoUser &by, QString label, QString tumour, bool consent, QString affiliation, QString at)
{
    const QJsonObject row = rows[index].toObject();
    Community c;
    c.sampleId = sampleId;
    c.variantKey = "svs:" + QString::number(index);
    // Derived from the content, so the same seed has the same id at each start. The label is read
    // here and moved from further down; the order must stay.
    c.id = demo::contentId(QStringList{"community", sampleId, c.variantKey, by.id, label}.join(u'/'));
    c.userId = by.id;
    c.submitterName = by.username;
    c.submitterEmail = by.email;
    c.submitterAffiliation = std::move(affiliation);
    c.label = std::move(label);
    c.tumorType = std::move(tumour);
    c.shareConsent = consent;
    c.submittedAt = std::move(at);
    c.svClass = row.value("SVTYPE").toString();
    // Takes the override into account, so a row's seeded edit has to be stored before its
    // community entry.
    c.at = s.breakpoints(sampleId, row, index);
    s.community.push_back(c);
}

} // namespace

// Fills the state in dependent steps: the public sample first, then edits, community entries, a
// run, and finally the user's picks on the result. It does nothing to the curation data if the
// demo user has no sample named K562-HiC.
void seedDemoCuration(DemoCuration &curation, const DemoUser &demoUser)
{
    DemoSamples &samples = curation.samples;
    DemoAuth &auth = samples.auth;
    // The colleagues of the samples' demo data (added there; added here if not).
    const DemoUser ana = auth.userOrAdd("ana@kestrine.io", "ana");
    const DemoUser ben = auth.userOrAdd("ben@kestrine.io", "ben");

    QString k562;
    // The owner is compared as well as the name, since another user may have a sample of the same
    // name.
    for (const DemoSample &x : samples.all())
        if (x.ownerId == demoUser.id && x.name == "K562-HiC")
            k562 = x.id;
    if (k562.isEmpty())
        return;

    // A colleague's public sample, not shared with the demo user: read-only for
    // him, with his own community annotation on its t(9;22).
    DemoSample pub;
    pub.ownerId = ana.id;
    pub.name = "ANA-public-CML";
    pub.tumorType = "CML";
    pub.reportDate = "2025-10-02";
    pub.isPublic = true;
    pub.metrics = {{"Mean Coverage", 29.5}};
    pub.reportId = "RPT-ANA-public-CML";
    pub.highlights = {"BCR::ABL1 t(9;22)(q34;q11)"};
    // The K562-HiC record under its own name and facts.
    pub.recordKind = "K562-HiC";
    // Computed from the record that the fields above select, so recordKind has to be set before
    // this line.
    pub.variantCounts = demo::variantCountsOf(demo::recordOf(pub));
    const QString pubId = samples.add(pub);

    // Read once, before the lock, and used for the edits' community entries and the run alike.
    const QJsonArray svRows = DemoCuration::State::rows(samples.record(k562), "svs");
    auto &s = *curation.state;
    std::lock_guard lock(s.mutex);

    auto edit = [&](const QString &type, const QString &key, const QJsonObject &fields, const DemoUser &by,
                    const QString &at, bool withName = true) {
        seedEdit(s, k562, type, key, fields, by, at, withName);
    };
    // The t(9;22) row: highlighted, with all six overrides.
    edit("svs", "svs:0",
         {{"is_highlighted", true},
          {"chrom1_override", "chr22"}, {"pos1_override", 23290412}, {"orientation1_override", "+"},
          {"chrom2_override", "chr9"}, {"pos2_override", 130713880}, {"orientation2_override", "-"}},
         demoUser, "2025-11-06T10:15:02.481516+00:00");
    // Hidden by the colleague; a time without a fraction.
    edit("svs", "svs:2", {{"is_hidden", true}}, ana, "2025-11-07T08:00:00+00:00");
    // An edit outside the SV table has no influence on matching, because breakpoints() looks up
    // "svs:" keys only.
    edit("cnv", "cnv:1", {{"is_hidden", true}}, demoUser, "2025-11-07T09:30:00.5+00:00");
    // A note with a quote, a line break and an emoji, and an incomplete override.
    edit("svs", "svs:3",
         {{"notes", "Check the \"EGFR\" breakpoint.\nLooks subclonal 🧬"},
          {"chrom1_override", "chr7"}, {"pos1_override", 55000100}, {"orientation1_override", "+"},
          {"chrom2_override", "chr7"}, {"pos2_override", 55600200}},
         demoUser, "2025-11-08T14:02:11.123+00:00");
    // Edited by someone whose user name is not known.
    edit("svs", "svs:4", {{"is_highlighted", true}}, ben, "2025-11-09T16:45:30.000001+00:00", false);

    auto community = [&](const QString &sampleId, int index, const DemoUser &by, QString label,
                         QString tumour, bool consent, QString affiliation, QString at) {
        // Reuses the rows already read for the main sample and fetches the record for the other
        // one.
        const QJsonArray rows = sampleId == k562 ? svRows : DemoCuration::State::rows(samples.record(sampleId), "svs");
        seedCommunity(s, sampleId, rows, index, by, std::move(label), std::move(tumour), consent,
                      std::move(affiliation), std::move(at));
    };
    // Row 0 has a complete override by now, so this entry is published at chr22:23290412 and
    // chr9:130713880 rather than at the row's own positions.
    community(k562, 0, demoUser, "BCR-ABL1 e14a2 transcript", "Chronic myeloid leukemia", false, "",
              "2025-11-06T11:00:00.000000+00:00");
    community(k562, 0, ana, "BCR-ABL1 with atypical breakpoint", "Mixed phenotype acute leukemia", true,
              "Institut Curie", "2025-11-06T12:30:00+00:00");
    community(k562, 1, ben, "Reciprocal ABL1-BCR", "Acute myeloid leukemia", false, "",
              "2025-11-06T13:45:00.25+00:00");
    community(pubId, 0, demoUser, "Ph+ CML, chronic phase", "Chronic myeloid leukemia", false, "",
              "2025-10-03T09:00:00+00:00");

    // The annotations as a first run leaves them, then the user's picks.
    s.run(k562, svRows, false);
    // The picks follow the run because the run creates the candidates to pick from; they are
    // written straight into its result, as the PUT route would do.
    for (Annotation &a : s.annotations[k562]) {
        // Two candidates are required, since with one the last would also be the nearest and the
        // pick would look like the automatic choice.
        if (a.variantKey == "svs:3" && a.candidates.size() >= 2) {
            a.chosenId = a.candidates.back().first; // not the nearest
            a.source = "user";
            a.userPicked = true;
        } else if (a.variantKey == "svs:2") {
            a.chosenId.reset(); // candidates, but no pick
            a.source = "none";
            // Marks the empty pick as the user's own, so a run without force leaves it empty.
            a.userPicked = true;
        }
    }
    // Comes after the community entries of both samples are stored, so this sample's rows are
    // compared with those of the other one as well.
    s.run(pubId, DemoCuration::State::rows(samples.record(pubId), "svs"), false);
}

// Seeds one given sample in the same order as above: edits, community entries, then the run that
// matches them. Existing annotations and community entries of other samples stay in place.
void seedDashboardCuration(DemoCuration &curation, const DemoUser &demoUser, const QString &sampleA)
{
    DemoSamples &samples = curation.samples;
    DemoAuth &auth = samples.auth;
    const DemoUser ana = auth.userOrAdd("ana@kestrine.io", "ana");
    const DemoUser ben = auth.userOrAdd("ben@kestrine.io", "ben");
    const QJsonArray svRows = DemoCuration::State::rows(samples.record(sampleA), "svs");
    // Without SV rows there is nothing for the edits and entries below to refer to, so the state
    // is left untouched.
    if (svRows.isEmpty())
        return;
    auto &s = *curation.state;
    std::lock_guard lock(s.mutex);

    auto edit = [&](const QString &type, const QString &key, const QJsonObject &fields, const DemoUser &by,
                    const QString &at) { seedEdit(s, sampleA, type, key, fields, by, at); };
    edit("svs", "svs:0",
         {{"is_highlighted", true},
          {"chrom1_override", "chr22"}, {"pos1_override", 23290412}, {"orientation1_override", "+"},
          {"chrom2_override", "chr9"}, {"pos2_override", 130713880}, {"orientation2_override", "-"}},
         demoUser, "2025-11-13T10:15:02.481516+00:00");
    edit("svs", "svs:2", {{"is_hidden", true}}, ana, "2025-11-13T11:00:00+00:00");
    edit("svs", "svs:3", {{"notes", "Check the \"MYC\" breakpoint.\nLooks subclonal."}}, demoUser,
         "2025-11-13T12:30:00.5+00:00");
    // The second orientation is missing, so breakpoints() ignores these five values and the row is
    // matched at its own position.
    edit("svs", "svs:4",
         {{"chrom1_override", "chr3"}, {"pos1_override", 60000100}, {"orientation1_override", "+"},
          {"chrom2_override", "chr3"}, {"pos2_override", 61500200}},
         demoUser, "2025-11-13T14:02:11.123+00:00");
    edit("cnv", "cnv:0", {{"is_highlighted", true}}, demoUser, "2025-11-13T15:00:00+00:00");
    edit("snv_indel", "snv_indel:2", {{"is_hidden", true}}, demoUser, "2025-11-13T15:30:00+00:00");

    auto community = [&](int index, const DemoUser &by, QString label, QString tumour, bool consent,
                         QString affiliation, QString at) {
        seedCommunity(s, sampleA, svRows, index, by, std::move(label), std::move(tumour), consent,
                      std::move(affiliation), std::move(at));
    };
    // Two more diseases on the t(9;22): four counted beside its two catalogue entries.
    community(0, ben, "BCR-ABL1 in a mixed phenotype leukemia", "Mixed phenotype acute leukemia", true,
              "Institut Curie", "2025-11-13T16:00:00+00:00");
    community(0, ana, "Ph+ AML", "Acute myeloid leukemia", false, "", "2025-11-13T16:30:00+00:00");
    // The MYC duplication: the user's own candidate and a colleague's.
    community(3, demoUser, "MYC duplication, double-hit lymphoma", "Burkitt lymphoma", false, "",
              "2025-11-13T17:00:00+00:00");
    community(3, ana, "MYC gain by duplication", "Diffuse large B-cell lymphoma", true, "Karolinska",
              "2025-11-13T17:30:00+00:00");
    // Runs last so that it sees the overrides and the entries added above. Without force it would
    // keep picks made earlier on this sample.
    s.run(sampleA, svRows, false);
}

} // namespace backend
