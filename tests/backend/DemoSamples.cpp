/*
 * Keeps the demo back end's samples, their shares and their genome records, and serves them over
 * HTTP. A sample stores short facts and a record kind; its full record is built on first need,
 * cached as a shared future, and overlaid with the present name, tumour type and the user's rights
 * before it is sent. One mutex guards the lists and caches, and requests wait for a build outside
 * it. The last part makes the demo data: hand-written records, seeded random rows, and the
 * functions that put samples, owners and grants in place.
 */
#include "DemoSamples.h"
#include "DemoFaults.h"
#include "DemoGenes.h"
#include "DemoReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace backend {

// Shared by DemoSamples, the route handlers and the preparing thread. The methods here take no
// lock, so the mutex must be held around them. It is not recursive: code that holds it must not
// call a public DemoSamples method that locks it again.
struct DemoSamples::State {
    mutable std::mutex mutex;
    std::vector<DemoSample> samples; // in creation order
    struct Grant {
        QString userId;
        QString grantedAt;
    };
    std::map<QString, std::vector<Grant>> shares; // sample id -> grants
    // Built records, by sample id: each built once, by the first thread
    // that waits for it, while later ones wait for that build.
    std::map<QString, std::shared_future<QJsonObject>> records;
    // The last record served of each sample, with what it was served for
    // (name, tumour type and the user's rights).
    std::map<QString, std::pair<QString, QByteArray>> served;
    // Copied out under the mutex and called after its release, so the callback can call back into
    // this object.
    std::function<void()> onChange;

    // Returns a pointer into the vector, which a later push_back or erase can invalidate. Use it
    // only under the same hold of the mutex, or copy the sample.
    DemoSample *find(const QString &id)
    {
        for (DemoSample &s : samples)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    // Looks at grants alone: the owner, or someone who merely sees a public sample, gets false
    // here.
    bool sharedWith(const QString &sampleId, const QString &userId) const
    {
        auto it = shares.find(sampleId);
        if (it == shares.end())
            return false;
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const Grant &g) { return g.userId == userId; });
    }
    // Decides reading, not editing: a public sample is visible to every user but gives no right to
    // change it.
    bool visible(const DemoSample &s, const QString &userId) const
    {
        return s.ownerId == userId || s.isPublic || sharedWith(s.id, userId);
    }
    // The record's build, started or not; the mutex must be held, and let go
    // before waiting for it.
    std::shared_future<QJsonObject> recordBuild(const DemoSample &s);
};

namespace {

using demo::detail;
using demo::intParam;
using demo::jsonReply;

QByteArray js(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

Reply errorReply(int status, const QString &code, const QString &email)
{
    return jsonReply({{"error", code}, {"email", email}}, status);
}

// is_yours depends on the asking user, so a row cannot be reused for another one. A sample without
// a tumour type sends null, while an owner missing from usernames leaves owner_username out.
QJsonObject rowJson(const DemoSample &s, const QString &userId, const DemoAuth &auth,
                    const std::map<QString, QString> &usernames)
{
    Q_UNUSED(auth);
    QJsonObject o{{"sample_id", s.id},
                  {"sample_name", s.name},
                  {"report_id", s.reportId},
                  {"report_date", s.reportDate},
                  {"is_public", s.isPublic},
                  {"is_yours", s.ownerId == userId},
                  {"findings_summary",
                   QJsonObject{{"variant_counts", s.variantCounts},
                               {"metrics", s.metrics},
                               {"highlights", QJsonArray::fromStringList(s.highlights)}}}};
    o.insert("tumor_type", s.tumorType ? QJsonValue(*s.tumorType) : QJsonValue());
    auto owner = usernames.find(s.ownerId);
    if (owner != usernames.end())
        o.insert("owner_username", owner->second);
    return o;
}

bool validEmail(const QString &email)
{
    const qsizetype at = email.indexOf(u'@');
    return at > 0 && at == email.lastIndexOf(u'@') && at < email.size() - 1 &&
           !email.contains(u' ') && email.mid(at + 1).contains(u'.');
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// Finds or makes the cache entry without building anything: a deferred task runs in the first
// thread that calls get(), and the others wait for the same result. So the entry can be made under
// the mutex while the costly part happens outside it.
std::shared_future<QJsonObject> DemoSamples::State::recordBuild(const DemoSample &x)
{
    auto cached = records.find(x.id);
    if (cached == records.end()) {
        // Captures the sample by value, as the build may run after the original was edited, moved
        // in the vector or deleted. A sample with its own record function uses that text; the
        // others are built from their kind and counts.
        auto build = [x] {
            return x.record ? QJsonDocument::fromJson(x.record()).object() : demo::recordObjectOf(x);
        };
        cached = records.emplace(x.id, std::async(std::launch::deferred, build).share()).first;
    }
    return cached->second;
}

namespace {

// What a served record depends on beyond the record itself.
QString servedVariant(const DemoSample &s, bool owner, bool editable)
{
    // Has to name everything servedRecord() puts in from outside the record, or an outdated text
    // would be served. An absent tumour type is written as a control character so that it differs
    // from an empty one, and another control character keeps the parts from running together.
    return QStringList{s.name, s.tumorType.value_or(QStringLiteral("\u0001")), owner ? "owner" : "",
                       editable ? "editable" : ""}
        .join(u'\u0002');
}

// The record as GET /db/sample/{id} serves it: the name and tumour type as
// they stand now (they may have been edited) and the user's rights.
QByteArray servedRecord(QJsonObject record, const DemoSample &s, bool owner, bool editable)
{
    // The built record may carry an older name, so the present facts are written over a copy each
    // time and an edit needs no new build.
    record.insert("sample-name", s.name);
    QJsonObject metadata = record.value("metadata").toObject();
    if (s.tumorType)
        metadata.insert("Tumor Type", *s.tumorType);
    else
        metadata.remove("Tumor Type");
    record.insert("metadata", metadata);
    record.insert("is-owner", owner);
    // Left out for a public sample of someone else: read-only.
    if (editable)
        record.insert("is-editable", true);
    return js(record);
}

} // namespace

DemoSamples::DemoSamples(DemoAuth &a) : state(std::make_shared<State>()), auth(a) {}

DemoSamples::~DemoSamples()
{
    // Destroying a std::thread that is still joinable ends the program, so this waits until the
    // preparing thread has gone through its whole list.
    if (m_preparing.joinable())
        m_preparing.join();
}

// Builds the records in the background, so that a first request can find its record ready. An
// earlier run is waited for, since assigning over a joinable thread would end the program. The
// thread holds the state itself and takes the mutex only in two short stretches around each build.
void DemoSamples::prepare(const QStringList &ids)
{
    if (m_preparing.joinable())
        m_preparing.join();
    m_preparing = std::thread([s = state, ids] {
        for (const QString &id : ids) {
            DemoSample copy;
            std::shared_future<QJsonObject> built;
            {
                std::lock_guard lock(s->mutex);
                const DemoSample *x = s->find(id);
                if (!x)
                    continue;
                // Copied under the same lock as the future is fetched, so the text written below
                // matches one single state of the sample.
                copy = *x;
                built = s->recordBuild(*x);
            }
            // The slow step, done without the mutex. The text is the owner's; a recipient's
            // request has another variant and writes its own from the same built record.
            const QByteArray out = servedRecord(built.get(), copy, true, true);
            std::lock_guard lock(s->mutex);
            // Unless a request has served it meanwhile, or the sample changed.
            const DemoSample *x = s->find(id);
            if (x && !s->served.count(id) && servedVariant(*x, true, true) == servedVariant(copy, true, true))
                s->served[id] = {servedVariant(copy, true, true), out};
        }
    });
}

QString DemoSamples::add(DemoSample sample)
{
    std::lock_guard lock(state->mutex);
    // From its owner and name, so a seeded sample has the same id in every
    // run; a second sample of that name and owner counts on.
    for (int n = 1; sample.id.isEmpty(); ++n) {
        // Counts n up from 1 until the id is free, under the same lock as the push, so no other
        // thread can take it in between. A sample that brings its own id skips the loop and is not
        // checked for duplicates.
        const QString id = demo::contentId(QStringLiteral("sample/%1/%2/%3").arg(sample.ownerId, sample.name).arg(n));
        if (!state->find(id))
            sample.id = id;
    }
    // An id that begins with "3fa91c02" gives RPT-3FA91C02.
    if (sample.reportId.isEmpty())
        sample.reportId = "RPT-" + sample.id.left(8).toUpper();
    state->samples.push_back(sample);
    return sample.id;
}

// Checks neither the sample nor an existing grant; the POST route does both before it adds one.
// The time is kept as text and sent back as it was given.
void DemoSamples::share(const QString &sampleId, const QString &userId, const QString &grantedAt)
{
    std::lock_guard lock(state->mutex);
    state->shares[sampleId].push_back({userId, grantedAt});
}

std::optional<DemoSample> DemoSamples::sample(const QString &id) const
{
    std::lock_guard lock(state->mutex);
    if (const DemoSample *s = state->find(id))
        return *s;
    return std::nullopt;
}

// Gives false for an unknown sample as well, so callers treat missing and hidden alike.
bool DemoSamples::isVisible(const QString &sampleId, const QString &userId) const
{
    std::lock_guard lock(state->mutex);
    const DemoSample *s = state->find(sampleId);
    return s && state->visible(*s, userId);
}

// The report routes call this while holding their own mutex, so code that holds the samples' mutex
// must not call into the reports.
bool DemoSamples::isSharedWith(const QString &sampleId, const QString &userId) const
{
    std::lock_guard lock(state->mutex);
    return state->sharedWith(sampleId, userId);
}

std::vector<DemoSample> DemoSamples::all() const
{
    std::lock_guard lock(state->mutex);
    return state->samples;
}

// The same rule as the is-editable flag of a served record: owner or recipient. The PATCH route is
// narrower and asks for the owner.
bool DemoSamples::canEdit(const QString &sampleId, const QString &userId) const
{
    std::lock_guard lock(state->mutex);
    const DemoSample *s = state->find(sampleId);
    return s && (s->ownerId == userId || state->sharedWith(sampleId, userId));
}

// The future is fetched under the mutex and waited for after its release, so a long build does not
// hold up other requests. An unknown sample gives an empty object, which the report PDF reads as a
// deleted sample.
QJsonObject DemoSamples::record(const QString &sampleId) const
{
    std::shared_future<QJsonObject> built;
    {
        std::lock_guard lock(state->mutex);
        const DemoSample *s = state->find(sampleId);
        if (!s)
            return {};
        built = state->recordBuild(*s);
    }
    return built.get();
}

// Saves the facts but no record: the kind, id and counts are enough to build one again. A sample's
// own record function cannot be written to JSON, so after a restore such a sample is built from
// its kind and counts.
QJsonObject DemoSamples::stateJson() const
{
    std::lock_guard lock(state->mutex);
    QJsonArray samples;
    for (const DemoSample &x : state->samples) {
        QJsonObject o{{"id", x.id},
                      {"owner_id", x.ownerId},
                      {"name", x.name},
                      {"report_id", x.reportId},
                      {"report_date", x.reportDate},
                      {"is_public", x.isPublic},
                      {"metrics", x.metrics},
                      {"variant_counts", x.variantCounts},
                      {"highlights", QJsonArray::fromStringList(x.highlights)},
                      {"record_kind", x.recordKind}};
        o.insert("tumor_type", x.tumorType ? QJsonValue(*x.tumorType) : QJsonValue());
        samples.append(o);
    }
    QJsonObject shares;
    for (const auto &[id, grants] : state->shares) {
        QJsonArray list;
        for (const State::Grant &g : grants)
            list.append(QJsonObject{{"user_id", g.userId}, {"granted_at", g.grantedAt}});
        shares.insert(id, list);
    }
    return {{"samples", samples}, {"shares", shares}};
}

// Replaces samples and shares as a whole and drops both caches, since a record built earlier for
// an id may not fit the restored sample. The onChange callback stays.
void DemoSamples::restoreState(const QJsonObject &o)
{
    std::lock_guard lock(state->mutex);
    state->samples.clear();
    state->records.clear();
    state->served.clear();
    for (const QJsonValue &v : o.value("samples").toArray()) {
        const QJsonObject j = v.toObject();
        DemoSample x;
        x.id = j.value("id").toString();
        x.ownerId = j.value("owner_id").toString();
        x.name = j.value("name").toString();
        // Only a string sets the type, so a saved null stays absent instead of becoming an empty
        // text.
        if (j.value("tumor_type").isString())
            x.tumorType = j.value("tumor_type").toString();
        x.reportId = j.value("report_id").toString();
        x.reportDate = j.value("report_date").toString();
        x.isPublic = j.value("is_public").toBool();
        x.metrics = j.value("metrics").toObject();
        x.variantCounts = j.value("variant_counts").toObject();
        for (const QJsonValue &h : j.value("highlights").toArray())
            x.highlights.append(h.toString());
        x.recordKind = j.value("record_kind").toString();
        // A state saved by an earlier version may hold facts its records no
        // longer bear out: the list row says what the record holds.
        demo::refreshDemoFacts(x);
        if (!x.id.isEmpty())
            state->samples.push_back(x);
    }
    state->shares.clear();
    const QJsonObject shares = o.value("shares").toObject();
    for (auto it = shares.begin(); it != shares.end(); ++it)
        for (const QJsonValue &g : it.value().toArray())
            state->shares[it.key()].push_back(
                {g.toObject().value("user_id").toString(), g.toObject().value("granted_at").toString()});
}

// The callback runs after a sample is deleted or a grant is revoked; an edit or a new share does
// not trigger it.
void DemoSamples::setOnChange(std::function<void()> fn)
{
    std::lock_guard lock(state->mutex);
    state->onChange = std::move(fn);
}

// The handlers share the state but hold auth as a plain pointer, so auth must outlive them. Those
// for one sample check in a fixed order: 401 without a user, 404 for a sample the user cannot see,
// and only then 403 for a right he lacks on one he can see.
void installSampleRoutes(Server &server, DemoSamples &samples, std::shared_ptr<DemoFaults> faults)
{
    // Every route through the faults, when there are any.
    auto guard = [faults](Handler answer) { return guarded(faults, std::move(answer)); };
    std::shared_ptr<DemoSamples::State> s = samples.state;
    DemoAuth *auth = &samples.auth;

    server.route("GET", "/db/samples", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        // Values out of range are pulled in: limit=5000 becomes 1000, and 0 returns the counts
        // without rows. The reply carries the values used, not the ones asked for.
        const qint64 limit = std::clamp<qint64>(intParam(r, "limit").value_or(50), 0, 1000);
        const qint64 offset = std::max<qint64>(intParam(r, "offset").value_or(0), 0);
        const QString sort = r.queryValue("sort").value_or("report_date");
        const QString order = r.queryValue("order").value_or("desc");
        const QString scope = r.queryValue("scope").value_or("owned");
        const QString q = r.queryValue("q").value_or(QString());
        if (!QStringList{"sample_name", "tumor_type", "report_date"}.contains(sort) ||
            !QStringList{"asc", "desc"}.contains(order) ||
            !QStringList{"owned", "shared", "all"}.contains(scope))
            return detail(400, "Invalid sort, order or scope");

        const std::map<QString, QString> usernames = auth->usernamesById();
        std::lock_guard lock(s->mutex);
        std::vector<const DemoSample *> inScope;
        for (const DemoSample &x : s->samples) {
            const bool mine = x.ownerId == user->id;
            // A public sample of someone else counts as shared in this list, though no grant
            // exists. The user's own samples do not, so "owned" and "shared" never overlap and
            // "all" is their sum.
            const bool shared = !mine && (x.isPublic || s->sharedWith(x.id, user->id));
            if ((scope == "owned" && mine) || (scope == "shared" && shared) ||
                (scope == "all" && (mine || shared)))
                inScope.push_back(&x);
        }
        // The search runs after the scope: total counts what it leaves, total_in_db what the scope
        // held before. With 40 owned samples of which 3 match, the reply says 3 and 40.
        std::vector<const DemoSample *> matches;
        for (const DemoSample *x : inScope)
            if (q.isEmpty() || x->name.contains(q, Qt::CaseInsensitive) ||
                x->tumorType.value_or(QString()).contains(q, Qt::CaseInsensitive))
                matches.push_back(x);
        // Keys are compared as text. For report_date this gives calendar order among ISO dates,
        // while a date written another way sorts by its characters. A missing tumour type sorts as
        // empty.
        auto key = [&](const DemoSample *x) {
            if (sort == "sample_name")
                return x->name.toLower();
            if (sort == "tumor_type")
                return x->tumorType.value_or(QString()).toLower();
            return x->reportDate;
        };
        // Descending swaps the operands instead of reversing the result, so samples with equal
        // keys stay in creation order in both directions.
        std::stable_sort(matches.begin(), matches.end(), [&](const DemoSample *a, const DemoSample *b) {
            return order == "asc" ? key(a) < key(b) : key(b) < key(a);
        });
        QJsonArray rows;
        for (qint64 i = offset; i < qint64(matches.size()) && i < offset + limit; ++i)
            rows.append(rowJson(*matches[size_t(i)], user->id, *auth, usernames));
        return jsonReply({{"samples", rows},
                          {"total", qint64(matches.size())},
                          {"total_in_db", qint64(inScope.size())},
                          {"limit", limit},
                          {"offset", offset}});
    }));

    server.routePattern("GET", "/db/sample/*", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).last().toLower();
        // Filled while the mutex is held; after its release the handler works on these copies and
        // no longer on the list, which may have changed by then.
        DemoSample copy;
        std::shared_future<QJsonObject> built;
        bool owner = false;
        bool editable = false;
        QString variant;
        {
            std::lock_guard lock(s->mutex);
            const DemoSample *x = s->find(id);
            if (!x || !s->visible(*x, user->id))
                return detail(404, "Sample not found");
            copy = *x;
            owner = x->ownerId == user->id;
            // The rule of canEdit(), worked out here because that method would lock the mutex a
            // second time.
            editable = owner || s->sharedWith(id, user->id);
            variant = servedVariant(copy, owner, editable);
            auto served = s->served.find(id);
            // An edit changes the variant, so an outdated text is passed over without having to be
            // cleared. One text is kept per sample: an owner and a recipient who ask in turn
            // replace each other's.
            if (served != s->served.end() && served->second.first == variant)
                return Reply::json(served->second.second);
            built = s->recordBuild(*x);
        }
        // Built by the first request, or by prepare() at the start: a request
        // that comes meanwhile waits for that build.
        const QByteArray out = servedRecord(built.get(), copy, owner, editable);
        {
            // Kept for the next request alike: parsing and writing an 18 MB
            // record again takes most of a second.
            std::lock_guard lock(s->mutex);
            // Stored with the variant it was written for: if the sample was renamed during the
            // build, the next request finds a mismatch and writes the text anew.
            s->served[id] = {variant, out};
        }
        return Reply::json(out);
    }));

    server.routePattern("PATCH", "/db/sample/*", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).last().toLower();
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        std::lock_guard lock(s->mutex);
        DemoSample *x = s->find(id);
        if (!x || !s->visible(*x, user->id))
            return detail(404, "Sample not found");
        if (x->ownerId != user->id)
            return detail(403, "Only the owner may edit a sample");
        // The only refusal of a value comes before either field is set, so a 422 leaves the sample
        // as it was. A field missing from the body stays untouched, and a name that is not a
        // string reads as empty and is refused.
        if (body.contains("sample_name")) {
            const QString name = body.value("sample_name").toString().trimmed();
            if (name.isEmpty())
                return detail(422, "sample_name must not be empty");
            x->name = name;
        }
        if (body.contains("tumor_type")) {
            const QJsonValue t = body.value("tumor_type");
            // A JSON null removes the type, while another value that is not a string becomes an
            // empty text.
            x->tumorType = t.isNull() ? std::nullopt : std::optional<QString>(t.toString());
        }
        return Reply::empty(204);
    }));

    server.routePattern("DELETE", "/db/sample/*", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).last().toLower();
        // Filled under the lock and called after it, because a callback that asks this object for
        // its state would lock the same mutex.
        std::function<void()> onChange;
        {
            std::lock_guard lock(s->mutex);
            DemoSample *x = s->find(id);
            if (!x || !s->visible(*x, user->id))
                return detail(404, "Sample not found");
            if (x->ownerId != user->id)
                return detail(403, "Only the owner may delete a sample");
            // The pointer x leads into this vector and must not be used past this line; the rest
            // goes by id.
            s->samples.erase(std::remove_if(s->samples.begin(), s->samples.end(),
                                            [&](const DemoSample &d) { return d.id == id; }),
                             s->samples.end());
            s->shares.erase(id);
            // Requests that are already waiting hold their own copy of the future, so dropping the
            // entry does not disturb them.
            s->records.erase(id);
            onChange = s->onChange;
        }
        if (onChange)
            onChange();
        return Reply::empty(204);
    }));

    server.routePattern("GET", "/samples/*/shares", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).at(1).toLower();
        const std::map<QString, QString> emails = auth->emailsById();
        std::lock_guard lock(s->mutex);
        const DemoSample *x = s->find(id);
        if (!x || !s->visible(*x, user->id))
            return detail(404, "Sample not found");
        if (x->ownerId != user->id)
            return detail(403, "Only the owner may see the shares");
        QJsonArray shares;
        for (const auto &g : s->shares[id]) {
            // A grant whose user has no known address is still listed, with an empty email.
            auto email = emails.find(g.userId);
            shares.append(QJsonObject{{"user_id", g.userId},
                                      {"email", email == emails.end() ? QString() : email->second},
                                      {"granted_at", g.grantedAt}});
        }
        return jsonReply({{"shares", shares}});
    }));

    server.routePattern("POST", "/samples/*/share", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).at(1).toLower();
        const QString email = QJsonDocument::fromJson(r.body).object().value("email").toString();
        // Looked up before the lock but judged only after ownership and the form of the address: a
        // malformed address gets 422, the user's own 400, and an unknown one 404.
        const std::optional<DemoUser> recipient = auth->userByEmail(email);
        std::lock_guard lock(s->mutex);
        const DemoSample *x = s->find(id);
        if (!x || !s->visible(*x, user->id))
            return detail(404, "Sample not found");
        if (x->ownerId != user->id)
            return detail(403, "Only the owner may share a sample");
        if (!validEmail(email))
            return errorReply(422, "invalid_email", email);
        if (email.compare(user->email, Qt::CaseInsensitive) == 0)
            return errorReply(400, "cannot_share_with_self", email);
        if (!recipient)
            return errorReply(404, "no_such_user", email);
        // Sharing twice is not an error: the second call keeps the first grant with its time and
        // also answers 204.
        if (!s->sharedWith(id, recipient->id))
            s->shares[id].push_back({recipient->id, nowText()});
        return Reply::empty(204);
    }));

    server.routePattern("DELETE", "/samples/*/share/*", guard([s, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        // The path reads samples, sample id, share, user id, so the two ids are segments 1 and 3.
        const QStringList segments = pathSegments(r.path);
        const QString id = segments.at(1).toLower();
        const QString userId = segments.at(3).toLower();
        std::function<void()> onChange;
        {
            std::lock_guard lock(s->mutex);
            const DemoSample *x = s->find(id);
            if (!x || !s->visible(*x, user->id))
                return detail(404, "Sample not found");
            // The owner revokes anyone; a recipient may only leave.
            if (x->ownerId != user->id && userId != user->id)
                return detail(403, "Not allowed");
            auto &grants = s->shares[id];
            // Comparing the counts tells whether a grant was removed. Someone who sees a sample
            // only because it is public and tries to leave it passes the check above and gets the
            // 404 below.
            const auto before = grants.size();
            grants.erase(std::remove_if(grants.begin(), grants.end(),
                                        [&](const auto &g) { return g.userId == userId; }),
                         grants.end());
            if (grants.size() == before)
                return detail(404, "No such share");
            onChange = s->onChange;
        }
        if (onChange)
            onChange();
        return Reply::empty(204);
    }));
}

// --- demo data -------------------------------------------------------------------

namespace demo {

namespace {

// The panel the demo SNV and CNV calls are made on.
const char *const panelGenes[] = {"TP53", "KRAS", "NRAS", "FLT3", "NPM1", "DNMT3A", "IDH1", "IDH2",
                             "TET2", "ASXL1", "RUNX1", "CEBPA", "JAK2", "CALR", "MPL", "SF3B1",
                             "BRAF", "EGFR", "PIK3CA", "PTEN", "ABL1", "BCR", "MYC", "CDKN2A"};
const char *const consequences[] = {"missense_variant", "synonymous_variant", "stop_gained",
                                    "frameshift_variant", "splice_region_variant",
                                    "inframe_deletion", "intron_variant", "5_prime_UTR_variant"};
const char bases[] = "ACGT";

// One of the panel's genes, as the demo genome places it.
const Gene &panelGene(QRandomGenerator &rng)
{
    // The lookup is dereferenced without a check, so each name in panelGenes must exist in the
    // demo genome.
    return *gene(QString::fromLatin1(panelGenes[rng.bounded(int(std::size(panelGenes)))]));
}

// The rows depend only on count, seed and the tables used, because one generator supplies the
// fields in a set order. A draw added or removed changes the fields after it, in this row and the
// later ones.
QJsonArray snvRows(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // Within the gene it names, and a residue its protein has.
        const Gene &g = panelGene(rng);
        const QString gene = QLatin1String(g.name);
        // Runs from start to end - 1, which needs a gene whose end lies past its start.
        const qint64 pos = g.start + qint64(rng.bounded(quint32(g.end - g.start)));
        const char ref = bases[rng.bounded(4)];
        char alt = bases[rng.bounded(4)];
        // Moves 1 to 3 places on from ref around the four bases, so it cannot land on ref again:
        // for G, at index 2, a draw of 0 gives (0 + 1 + 2) % 4 = 3, a T.
        if (alt == ref)
            alt = bases[(rng.bounded(3) + 1 + QByteArray("ACGT").indexOf(ref)) % 4];
        const QString consequence = consequences[rng.bounded(int(std::size(consequences)))];
        // Residues count from 1, and the last one, proteinLength itself, can be drawn too.
        const int aa = 1 + int(rng.bounded(g.proteinLength));
        const int depth = 20 + int(rng.bounded(400));
        // Lies between 0.001 and 0.999, so a fraction of exactly 0 or 1 does not occur.
        const double vaf = (1 + rng.bounded(999)) / 1000.0;
        // A missense row carries its change twice, in protein_change and after the consequence.
        // hgvs_c takes the last base of the residue's codon: residue 600 gives c.1800.
        rows.append(QJsonObject{
            {"chrom", QLatin1String(g.chrom)},
            {"pos", pos},
            {"ref", QString(QChar(ref))},
            {"alt", QString(QChar(alt))},
            {"gene", gene},
            {"consequence", consequence + (consequence == "missense_variant"
                                               ? " p.V" + QString::number(aa) + "E"
                                               : QString())},
            {"protein_change", consequence == "missense_variant" ? "p.V" + QString::number(aa) + "E" : ""},
            {"variant_type", "SNV"},
            {"depth", depth},
            {"vaf", vaf},
            {"transcript", QLatin1String(g.transcript)},
            {"hgvs_c", "c." + QString::number(aa * 3) + ref + ">" + alt},
            {"dbsnp", "rs" + QString::number(rng.bounded(90000000))},
            {"filter", rng.bounded(10) ? "PASS" : "LowQual"},
            {"quality", 30 + rng.bounded(70.0)},
            {"annotation", "Predicted " + consequence + " in " + gene +
                               " (population frequency below reporting threshold; "
                               "reviewed by the automated pipeline)"}});
    }
    return rows;
}

QJsonObject table(const QJsonArray &header, const QJsonArray &rows)
{
    return {{"header", header}, {"data", rows}};
}

// Lists nine of the keys snvRows() writes; transcript, filter, annotation and others are in the
// rows without being named here.
const QJsonArray snvHeader{"chrom", "pos", "ref", "alt", "gene", "consequence", "protein_change",
                           "depth", "vaf"};

// Each breakend is one base wide, so its end is start + 1. Support is passed as text because some
// calls carry a thousands separator, as in "1,204".
QJsonObject detailedSv(QString c1, qint64 s1, QString st1, QString c2, qint64 s2, QString st2, QString type,
                       int score, QString support, double vaf)
{
    return QJsonObject{{"chrom1", c1}, {"start1", s1}, {"end1", s1 + 1},    {"strand1", st1},
                       {"chrom2", c2}, {"start2", s2}, {"end2", s2 + 1},    {"strand2", st2},
                       {"SVTYPE", type}, {"score", score}, {"PE_SUPPORT", support}, {"vaf", vaf}};
}

// K562's calls: the t(9;22) at the demo genome's breakpoints (BCR and ABL1),
// with its reciprocal, and a few simpler events.
QJsonArray k562SvRows()
{
    const auto sv = detailedSv;
    return {
        sv("chr22", 23290000, "+", "chr9", 130714000, "-", "BND", 98, "1,204", 0.46),
        sv("chr9", 130714000, "+", "chr22", 23290000, "-", "BND", 91, "987", 0.41),
        sv("chr9", 21950000, "+", "chr9", 22010000, "-", "DEL", 77, "312", 0.88),
        sv("chr7", 55000000, "+", "chr7", 55600000, "-", "DEL", 54, "88", 0.22),
        sv("chr3", 60000000, "+", "chr3", 61500000, "+", "INV", 63, "140", 0.31),
        sv("chr11", 118300000, "-", "chr11", 118900000, "-", "INV", 49, "61", 0.18),
        sv("chr8", 127700000, "-", "chr8", 128300000, "+", "DUP", 70, "205", 0.37),
        // A deletion and an inversion beside ABL1: markers in the viewer's
        // window around the chr9 breakpoint.
        sv("chr9", 130300000, "+", "chr9", 130450000, "-", "DEL", 66, "143", 0.29),
        sv("chr9", 130900000, "-", "chr9", 131250000, "-", "INV", 58, "97", 0.21),
        // A breakend on a contig the demo genome lacks (a jump to it fails),
        // and a row without coordinates (no SV call, no place in the views).
        sv("chrUn_KI270742v1", 100000, "+", "chr9", 130500000, "-", "BND", 12, "4", 0.05),
        QJsonObject{{"chrom1", "chr5"}, {"strand1", "+"}, {"chrom2", "chr5"}, {"strand2", "-"},
                    {"SVTYPE", "DEL"}, {"score", 5}, {"PE_SUPPORT", "2"}, {"vaf", 0.02}},
        // Known fusions whose lines take every route of the ideogram's grid
        // (eight columns, rows chr1-8, chr9-16, chr17-Y): within a column
        // (KMT2A-MLLT1), within row 0 (NPM1-ALK), row 1 (ETV6-NTRK3) and
        // row 2 (SS18-SSX1), down a row (MYC-IGH) and up a row (KMT2A-AFF1).
        sv("chr11", 118436000, "+", "chr19", 6210000, "-", "BND", 84, "402", 0.38),
        sv("chr5", 171387000, "+", "chr2", 29220000, "-", "BND", 80, "355", 0.35),
        sv("chr12", 11900000, "+", "chr15", 87900000, "-", "BND", 72, "218", 0.27),
        sv("chr18", 26030000, "+", "chrX", 48255000, "-", "BND", 69, "176", 0.24),
        sv("chr8", 127735000, "-", "chr14", 105586000, "+", "BND", 88, "530", 0.43),
        sv("chr11", 118440000, "-", "chr4", 87000000, "+", "BND", 61, "129", 0.19)};
}

// HL-60's: the MYC amplicon's bounds (8q24), the 9p21 deletion over CDKN2A,
// the 17p deletion over TP53 and the 5q deletion; no t(9;22).
QJsonArray hl60SvRows()
{
    const auto sv = detailedSv;
    return {sv("chr8", 127600000, "-", "chr8", 128400000, "+", "DUP", 95, "1,880", 0.92),
            sv("chr9", 21940000, "+", "chr9", 22020000, "-", "DEL", 81, "344", 0.9),
            sv("chr17", 7500000, "+", "chr17", 7750000, "-", "DEL", 74, "296", 0.86),
            sv("chr5", 131000000, "+", "chr5", 142000000, "-", "DEL", 66, "118", 0.48)};
}

// The SNV rows are seeded from the name, so the same name gives the same rows. Without withMcool
// the record has neither contact map nor reads; without withCnv the cnv key is missing, which the
// report PDF tells apart from an empty table.
QJsonObject detailedRecord(const QString &name, const QJsonArray &svRows, int snvCount, bool withMcool,
                           bool withCnv)
{
    QJsonObject files{{"svs", QJsonObject{{"path", "s3://demo/" + name + "/svs.tsv"}}}};
    if (withMcool) {
        files.insert("mcool", QJsonObject{{"path", "s3://demo/" + name + "/sample.mcool"},
                                          {"metadata", QJsonObject{{"assembly", "GRCh38"}}}});
        files.insert("bam", QJsonObject{{"path", "s3://demo/" + name + "/reads.bam"}});
        files.insert("bai", QJsonObject{{"path", "s3://demo/" + name + "/reads.bam.bai"}});
        files.insert("fa", QJsonObject{{"path", "s3://demo/GRCh38.fa"}});
        files.insert("fai", QJsonObject{{"path", "s3://demo/GRCh38.fa.fai"}});
    }
    const QJsonArray svHeader{"chrom1", "start1", "end1", "strand1", "chrom2", "start2",
                              "end2",   "strand2", "SVTYPE", "score", "PE_SUPPORT", "vaf"};
    QJsonObject results{{"svs", table(svHeader, svRows)},
                        {"snv_indel", table(snvHeader, snvRows(snvCount, qHash(name)))}};
    if (withCnv) {
        const QJsonArray cnvHeader{"chrom", "start", "end", "gene", "type", "copy_number"};
        const QJsonArray cnvRows{
            QJsonObject{{"chrom", "chr9"}, {"start", 21900000}, {"end", 22100000}, {"gene", "CDKN2A"},
                        {"type", "HOM_LOSS"}, {"copy_number", 0}},
            QJsonObject{{"chrom", "chr8"}, {"start", 127000000}, {"end", 129000000}, {"gene", "MYC"},
                        {"type", "GAIN"}, {"copy_number", 4.5}},
            QJsonObject{{"chrom", "chr17"}, {"start", 7500000}, {"end", 7700000}, {"gene", "TP53"},
                        {"type", "LOSS"}, {"copy_number", 1}}};
        results.insert("cnv", table(cnvHeader, cnvRows));
    }
    // The tumour type, coverage and purity come from the sample's facts
    // (withFacts): a record says no more than its list row.
    return {{"sample-name", name},
            {"report-id", "RPT-" + name},
            {"report-date", "2025-11-03"},
            {"metadata", QJsonObject{{"Assembly", "GRCh38"}}},
            {"files", files},
            {"results", results}};
}

// Spread over the genome; defined with the large record below.
QJsonArray generatedSvRows(int count, quint32 seed);

} // namespace

namespace {

// A K562 sample's facts as the list shows them and its record carries them:
// both are CML with the t(9;22) and the CDKN2A loss.
DemoSample k562Sample(const QString &name, const QString &reportDate, const QJsonObject &metrics)
{
    DemoSample s;
    s.name = name;
    // Equal to the name only at the start: the name may be edited later, while the kind keeps
    // choosing the record.
    s.recordKind = name;
    s.tumorType = "CML";
    s.reportId = "RPT-" + name;
    s.reportDate = reportDate;
    s.metrics = metrics;
    s.highlights = {"BCR::ABL1 t(9;22)(q34;q11)", "CDKN2A homozygous loss"};
    return s;
}

} // namespace

DemoSample k562Facts() { return k562Sample("K562-HiC", "2025-11-03", {{"Mean Coverage", 38.2}, {"Purity", 0.82}}); }

DemoSample deepFacts()
{
    // These metrics are texts where k562Facts() has numbers, so clients meet both forms.
    DemoSample s = k562Sample("K562-deep", "2025-10-21", {{"Mean Coverage", "41.7"}, {"Purity", "0.79"}});
    // Counted from the record's make-up rather than by building 18 MB.
    s.variantCounts = {{"svs", 5000}, {"cnv", 3}, {"snv_indel", 40000}};
    return s;
}

DemoSample hl60Facts()
{
    DemoSample s;
    s.name = "HL60-panel";
    s.recordKind = s.name;
    s.tumorType = "AML";
    s.reportId = "RPT-HL60-panel";
    s.reportDate = "2025-09-30";
    s.metrics = {{"Mean Coverage", 22.4}};
    s.highlights = {"MYC amplification (8q24)", "CDKN2A homozygous loss"};
    return s;
}

void refreshDemoFacts(DemoSample &s)
{
    // A sample without a kind has a generated record: its counts say how many rows to make, so
    // they are the source and must stay as they are.
    if (s.recordKind.isEmpty())
        return;
    // Sample A and Sample B match none of the three and keep the highlights they had.
    for (const DemoSample &facts : {k562Facts(), deepFacts(), hl60Facts()})
        if (facts.recordKind == s.recordKind)
            s.highlights = facts.highlights;
    // Counted from a freshly built record, which is made from the sample's own fields, so the
    // caller fills those in first. The deep sample takes its fixed counts instead, which spares
    // building its large record.
    s.variantCounts = s.recordKind == u"K562-deep" ? deepFacts().variantCounts : variantCountsOf(recordOf(s));
}

namespace {

// The sample's name, report, tumour type and metrics over a record's own.
QJsonObject withFacts(QJsonObject record, const DemoSample &s)
{
    // Written over what the record had, so that it agrees with the list row. A metric replaces a
    // metadata entry of the same name, and other entries, such as Assembly, stay.
    record.insert("sample-name", s.name);
    record.insert("report-id", s.reportId);
    record.insert("report-date", s.reportDate);
    QJsonObject metadata = record.value("metadata").toObject();
    if (s.tumorType)
        metadata.insert("Tumor Type", *s.tumorType);
    else
        metadata.remove("Tumor Type");
    for (auto it = s.metrics.begin(); it != s.metrics.end(); ++it)
        metadata.insert(it.key(), it.value());
    record.insert("metadata", metadata);
    return record;
}

// A generated sample's record: as many SV, CNV and SNV rows as its counts say.
QJsonObject generatedRecord(const DemoSample &s)
{
    // A missing count reads as 0, and a kind with 0 gets no table at all, which the report PDF
    // words as "not called".
    const auto count = [&](const char *kind) { return s.variantCounts.value(kind).toInt(); };
    // Taken from the id and not the name, so a rename does not change the rows.
    const quint32 seed = qHash(s.id);
    QJsonObject results;
    if (count("svs") > 0)
        results.insert("svs", table(QJsonArray{"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2",
                                               "strand2", "name", "score", "SVTYPE", "PE_SUPPORT", "vaf"},
                                    generatedSvRows(count("svs"), seed)));
    if (count("cnv") > 0) {
        static const char *const kinds[] = {"GAIN", "LOSS", "AMP", "HOM_LOSS"};
        // Runs in step with kinds: one draw picks from both, so a GAIN has 3 copies and a HOM_LOSS
        // has 0. The two arrays must keep the same order.
        static const double copies[] = {3, 1, 8, 0};
        QRandomGenerator rng(seed);
        QJsonArray rows;
        for (int i = 0; i < count("cnv"); ++i) {
            const int kind = int(rng.bounded(4));
            // A segment over the gene it names.
            const Gene &g = panelGene(rng);
            // The segment starts less than 2 Mb before the gene, though not below 0, and ends less
            // than 2 Mb after it, so it covers the whole gene.
            const qint64 start = std::max<qint64>(0, g.start - qint64(rng.bounded(2'000'000)));
            rows.append(QJsonObject{{"chrom", QLatin1String(g.chrom)},
                                    {"start", start},
                                    {"end", g.end + qint64(rng.bounded(2'000'000))},
                                    {"gene", QLatin1String(g.name)},
                                    {"type", kinds[kind]},
                                    {"copy_number", copies[kind]}});
        }
        results.insert("cnv", table(QJsonArray{"chrom", "start", "end", "gene", "type", "copy_number"}, rows));
    }
    if (count("snv_indel") > 0)
        results.insert("snv_indel", table(snvHeader, snvRows(count("snv_indel"), seed)));
    return withFacts({{"files", QJsonObject{{"mcool", QJsonObject{{"path", "s3://demo/" + s.id + ".mcool"}}}}},
                      {"results", results}},
                     s);
}

QJsonObject largeRecordOf(const DemoSample &facts, int svCount, int snvCount)
{
    QJsonObject r = withFacts(detailedRecord(facts.name, k562SvRows(), snvCount, true, true), facts);
    QJsonObject results = r.value("results").toObject();
    QJsonObject svs = results.value("svs").toObject();
    QJsonArray rows = svs.value("data").toArray();
    // The 17 K562 rows come first and generated ones fill up to svCount: 5000 asks for 4983 more.
    // A count below 17 adds none and keeps the 17.
    const QJsonArray more = generatedSvRows(std::max(0, svCount - int(rows.size())), 5000);
    for (const QJsonValue &v : more)
        rows.append(v);
    // Qt's JSON objects are values: each level was copied out above, so each must be put back from
    // the inside outwards, or the added rows would be lost.
    svs.insert("data", rows);
    results.insert("svs", svs);
    r.insert("results", results);
    return r;
}

} // namespace

// Grows only the SNV table and leaves the SVs at K562's 17, unlike largeRecord().
QByteArray largeSnvRecord(int snvCount)
{
    return js(withFacts(detailedRecord("K562-deep", k562SvRows(), snvCount, true, true), deepFacts()));
}

QByteArray translocationRecord()
{
    return js(withFacts(detailedRecord("K562-HiC", k562SvRows(), 300, true, true), k562Facts()));
}

// Goes by recordKind, which a rename leaves alone. A kind not named here, the empty one included,
// gets rows generated from the sample's counts.
QJsonObject recordObjectOf(const DemoSample &s)
{
    if (s.recordKind == u"K562-HiC")
        return withFacts(detailedRecord(s.name, k562SvRows(), 300, true, true), s);
    if (s.recordKind == u"K562-deep")
        return largeRecordOf(s, 5000, 40000);
    if (s.recordKind == u"HL60-panel") // a panel: no contact map, no CNV table
        return withFacts(detailedRecord(s.name, hl60SvRows(), 300, false, false), s);
    if (s.recordKind == u"Sample A")
        return withFacts(QJsonDocument::fromJson(sampleARecord()).object(), s);
    if (s.recordKind == u"Sample B")
        return withFacts(QJsonDocument::fromJson(sampleBRecord()).object(), s);
    return generatedRecord(s);
}

QByteArray recordOf(const DemoSample &s) { return js(recordObjectOf(s)); }

// A table the record lacks counts as 0, so the result has the three keys in each case.
QJsonObject variantCountsOf(const QByteArray &record)
{
    const QJsonObject results = QJsonDocument::fromJson(record).object().value("results").toObject();
    QJsonObject counts;
    for (const char *kind : {"svs", "cnv", "snv_indel"})
        counts.insert(kind, results.value(kind).toObject().value("data").toArray().size());
    return counts;
}

namespace {

// Generated SV rows: deletions, duplications, inversions and translocations
// spread over the genome, with their support and allele fraction.
QJsonArray generatedSvRows(int count, quint32 seed)
{
    static const char *const types[] = {"DEL", "DUP", "INV", "BND"};
    // GRCh38 lengths of chr1 to chr22.
    static constexpr qint64 lengths[] = {248956422, 242193529, 198295559, 190214555, 181538259, 170805979,
                                         159345973, 145138636, 138394717, 133797422, 135086622, 133275309,
                                         114364328, 107043718, 101991189, 90338345,  83257441,  80373285,
                                         58617616,  64444167,  46709983,  50818468};
    // A position 1 Mb or more inside both ends of chromosome c, leaving room
    // for a span of up to `room` after it.
    auto place = [](int c, quint32 draw, qint64 room) {
        // c counts from 1 and the table from 0. The draw, below 140 million, is scaled onto the
        // usable stretch: chr21 with 3,010,000 kept free has 41,699,983 usable bases, so a draw of
        // 70,000,000 lands at 21,849,991. The product stays well within 64 bits.
        const qint64 usable = lengths[c - 1] - 2'000'000 - room;
        return 1'000'000 + qint64(draw) * usable / 140'000'000;
    };
    QRandomGenerator rng(seed);
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const QString type = types[rng.bounded(4)];
        const int c1 = 1 + int(rng.bounded(22));
        // A translocation draws its second chromosome freely, so it can be the first one again.
        const int c2 = type == "BND" ? 1 + int(rng.bounded(22)) : c1;
        // The distance drawn for s2 stays below this, so s2 as well keeps 1 Mb from the
        // chromosome's end.
        constexpr qint64 maxSpan = 10'000 + 3'000'000;
        const qint64 s1 = place(c1, rng.bounded(140'000'000), type == "BND" ? 0 : maxSpan);
        const qint64 s2 = type == "BND" ? place(c2, rng.bounded(140'000'000), 0)
                                        : s1 + 10'000 + qint64(rng.bounded(3'000'000));
        // The strands follow the type: a deletion joins +/-, a duplication
        // -/+, an inversion ++ or --; a translocation takes any pair.
        const bool draw1 = rng.bounded(2);
        const bool draw2 = rng.bounded(2);
        QString strand1 = draw1 ? "+" : "-";
        QString strand2 = draw2 ? "+" : "-";
        if (type == "DEL") {
            strand1 = "+";
            strand2 = "-";
        } else if (type == "DUP") {
            strand1 = "-";
            strand2 = "+";
        } else if (type == "INV") {
            strand2 = strand1;
        }
        // The score runs from 10 to 99, the support from 3 to 402 and the fraction from 0.01 to
        // 0.99.
        rows.append(QJsonObject{{"chrom1", "chr" + QString::number(c1)},
                                {"start1", s1},
                                {"end1", s1 + 1},
                                {"strand1", strand1},
                                {"chrom2", "chr" + QString::number(c2)},
                                {"start2", s2},
                                {"end2", s2 + 1},
                                {"strand2", strand2},
                                {"name", QStringLiteral("sv_%1").arg(i)},
                                {"score", 10 + int(rng.bounded(90))},
                                {"SVTYPE", type},
                                {"PE_SUPPORT", QString::number(3 + rng.bounded(400))},
                                {"vaf", (1 + rng.bounded(99)) / 100.0}});
    }
    return rows;
}

QJsonObject svRow(QString c1, QJsonValue s1, QString st1, QString c2, qint64 s2, QString st2, QString name,
                  QString type, QString support, QJsonValue vaf)
{
    // The first start may come as a text, but the end is computed as a number either way:
    // "55000000" gives an end1 of 55000001.
    QJsonObject o{{"chrom1", c1}, {"start1", s1},     {"end1", s1.isString() ? QJsonValue(s1.toString().toLongLong() + 1) : QJsonValue(s1.toInteger() + 1)},
                  {"chrom2", c2}, {"start2", s2},     {"end2", s2 + 1},
                  {"name", name}, {"score", 60},      {"SVTYPE", type},
                  {"PE_SUPPORT", support}, {"vaf", vaf}};
    // An empty strand leaves the key out instead of writing an empty text.
    if (!st1.isEmpty())
        o.insert("strand1", st1);
    if (!st2.isEmpty())
        o.insert("strand2", st2);
    return o;
}

} // namespace

QByteArray largeRecord(int svCount, int snvCount)
{
    return js(largeRecordOf(deepFacts(), svCount, snvCount));
}

// Begins with hand-made rows that hold one form or another a reader has to cope with. The comments
// number the SV rows by position, so inserting one among them would shift the numbers.
QByteArray sampleARecord()
{
    const QJsonArray svHeader{"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2",
                              "strand2", "name", "score", "SVTYPE", "PE_SUPPORT", "vaf"};
    QJsonArray sv{
        // 0: the demo map's t(9;22) (BCR, ABL1), support with a thousands separator.
        svRow("chr22", 23290000, "+", "chr9", 130714000, "-", "BCR-ABL1", "BND", "1,234", 0.46),
        // 1: its reciprocal.
        svRow("chr9", 130714000, "+", "chr22", 23290000, "-", "ABL1-BCR", "BND", "987", 0.41),
        // 2: a deletion over CDKN2A.
        svRow("chr9", 21950000, "+", "chr9", 22010000, "-", "CDKN2A_del", "DEL", "312", 0.88),
        // 3: a duplication over MYC.
        svRow("chr8", 127700000, "-", "chr8", 128300000, "+", "MYC_dup", "DUP", "205", 0.37),
        // 4: an inversion.
        svRow("chr3", 60000000, "+", "chr3", 61500000, "+", "FHIT_inv", "INV", "140", 0.31),
        // 5: a VAF given as a percentage text.
        svRow("chr11", 118300000, "-", "chr11", 118900000, "-", "KMT2A_inv", "INV", "61", "35%"),
        // 6: no strands.
        svRow("chr12", 11800000, "", "chr21", 34800000, "", "ETV6-RUNX1", "BND", "44", 0.12),
        // 7: a start given as a JSON string.
        svRow("chr7", "55000000", "+", "chr7", 55600000, "-", "EGFR_del", "DEL", "88", 0.22),
    };
    // 8: only the lower-case "svtype".
    QJsonObject lower = svRow("chr17", 7500000, "+", "chr17", 7700000, "-", "TP53_del", "", "57", 0.19);
    lower.remove("SVTYPE");
    lower.insert("svtype", "del");
    sv.append(lower);
    // 9: the allele fraction under an upper-case "VAF".
    QJsonObject upper = svRow("chr2", 29400000, "+", "chr2", 29500000, "-", "ALK_dup", "DUP", "73", 0.0);
    upper.remove("vaf");
    upper.insert("VAF", 0.27);
    sv.append(upper);
    // The fixed seed gives the same rows on each call and brings the table from 10 rows to 300.
    for (const QJsonValue &v : generatedSvRows(290, 42))
        sv.append(v);

    const QJsonArray cnvHeader{"chrom", "start", "end", "type", "copy_number", "gene"};
    // The fifth row has an empty gene, and the last one uses the keys cnv_type and genes where the
    // others have type and gene.
    const QJsonArray cnv{
        QJsonObject{{"chrom", "chr9"}, {"start", 21900000}, {"end", 22100000}, {"type", "HOM_LOSS"},
                    {"copy_number", 0}, {"gene", "CDKN2A"}},
        QJsonObject{{"chrom", "chr10"}, {"start", 87800000}, {"end", 88000000}, {"type", "LOSS"},
                    {"copy_number", 1}, {"gene", "PTEN"}},
        QJsonObject{{"chrom", "chr8"}, {"start", 127700000}, {"end", 127800000}, {"type", "AMP"},
                    {"copy_number", 12.4}, {"gene", "MYC"}},
        QJsonObject{{"chrom", "chr2"}, {"start", 15900000}, {"end", 16000000}, {"type", "AMP"},
                    {"copy_number", 9}, {"gene", "MYCN"}},
        QJsonObject{{"chrom", "chr1"}, {"start", 1000000}, {"end", 2500000}, {"type", "GAIN"},
                    {"copy_number", 3}, {"gene", ""}},
        QJsonObject{{"chrom", "chr13"}, {"start", 48300000}, {"end", 48500000}, {"cnv_type", "LOSS"},
                    {"copy_number", 1}, {"genes", "RB1"}},
    };

    const QJsonArray snvHeaderA{"chrom", "pos", "ref", "alt", "gene", "consequence", "protein_change",
                                "variant_type", "depth", "vaf"};
    // Six hand-written calls, among them one whose depth is the text "1,234" and one whose
    // protein_change is empty.
    QJsonArray snv{
        QJsonObject{{"chrom", "chr7"}, {"pos", 140753336}, {"ref", "A"}, {"alt", "T"}, {"gene", "BRAF"},
                    {"consequence", "missense_variant"}, {"protein_change", "p.V600E"},
                    {"variant_type", "missense_variant"}, {"depth", 1234}, {"vaf", 0.452}},
        // A missense without protein change: the consequence carries it.
        QJsonObject{{"chrom", "chr7"}, {"pos", 140753337}, {"ref", "C"}, {"alt", "T"}, {"gene", "BRAF"},
                    {"consequence", "missense_variant p.V600E"}, {"depth", 96}, {"vaf", 0.5}},
        QJsonObject{{"chrom", "chr17"}, {"pos", 7674220}, {"ref", "C"}, {"alt", "A"}, {"gene", "TP53"},
                    {"consequence", "stop_gained"}, {"protein_change", "p.R248*"},
                    {"variant_type", "stop_gained"}, {"depth", 210}, {"vaf", 0.61}},
        QJsonObject{{"chrom", "chr13"}, {"pos", 32340300}, {"ref", "AT"}, {"alt", "A"}, {"gene", "BRCA2"},
                    {"consequence", "frame_shift_del"}, {"protein_change", "p.S1982fs"},
                    {"variant_type", "frame_shift_del"}, {"depth", 88}, {"vaf", 0.33}},
        QJsonObject{{"chrom", "chr7"}, {"pos", 55174772}, {"ref", "GGAATTAAGAGAAGC"}, {"alt", "G"},
                    {"gene", "EGFR"}, {"consequence", "inframe_deletion"}, {"protein_change", "p.E746_A750del"},
                    {"variant_type", "inframe_deletion"}, {"depth", 140}, {"vaf", 0.28}},
        QJsonObject{{"chrom", "chr2"}, {"pos", 197402110}, {"ref", "G"}, {"alt", "A"}, {"gene", "SF3B1"},
                    {"consequence", "splice_site_variant"}, {"protein_change", ""},
                    {"variant_type", "splice_site_variant"}, {"depth", "1,234"}, {"vaf", 0.4}},
    };
    // Brings the table to 126 rows, again with a fixed seed.
    for (const QJsonValue &v : snvRows(120, 4242))
        snv.append(v);

    QJsonObject files{
        {"svs", QJsonObject{{"path", "s3://demo/sample-a/svs.tsv"}}},
        {"mcool", QJsonObject{{"path", "s3://demo/sample-a/sample.mcool"},
                              {"metadata", QJsonObject{{"assembly", "GRCh38"}}}}}};
    // seedDashboardSamples() repeats these facts in its list row, and withFacts() writes that
    // row's values over the ones here when the record is built for a sample.
    return js({{"sample-name", "Sample A"},
               {"report-id", "RPT-SAMPLE-A"},
               {"report-date", "2025-11-12"},
               {"metadata", QJsonObject{{"Tumor Type", "Diffuse large B-cell lymphoma"},
                                        {"Mean Coverage", 32.456},
                                        {"Purity", 0.85},
                                        {"Ploidy", 2.1}}},
               {"files", files},
               {"results", QJsonObject{{"svs", table(svHeader, sv)},
                                       {"cnv", table(cnvHeader, cnv)},
                                       {"snv_indel", table(snvHeaderA, snv)}}}});
}

QByteArray sampleBRecord()
{
    // Starts from Sample A, so the CNV and SNV tables are the same. The SV table and its file
    // entry both go, which leaves a sample with a contact map but no SV calls.
    QJsonObject a = QJsonDocument::fromJson(sampleARecord()).object();
    QJsonObject results = a.value("results").toObject();
    results.remove("svs");
    QJsonObject files = a.value("files").toObject();
    files.remove("svs");
    // Replaces the whole entry, so this contact map comes without the assembly metadata that
    // Sample A's has.
    files.insert("mcool", QJsonObject{{"path", "s3://demo/sample-b/sample.mcool"}});
    return js({{"sample-name", "Sample B"},
               {"report-id", "RPT-SAMPLE-B"},
               {"report-date", "2025-11-14"},
               {"metadata", QJsonObject{{"Tumor Type", "Follicular lymphoma"}, {"Mean Coverage", "30"}}},
               {"files", files},
               {"results", results}});
}

} // namespace demo

// Adds three hand-made samples, then generated ones up to ownedCount, then eight that belong to
// two colleagues. An ownedCount of 3 or less still gives the three. The order matters, since
// seedDemoReports() goes through the demo user's samples as they were added.
void seedDemoSamples(DemoSamples &samples, const DemoUser &demoUser, int ownedCount)
{
    DemoAuth &auth = samples.auth;
    const DemoUser ana = auth.userOrAdd("ana@kestrine.io", "ana");
    const DemoUser ben = auth.userOrAdd("ben@kestrine.io", "ben");

    // For a generated sample these counts are the source: generatedRecord() later makes that many
    // rows of each kind.
    auto summary = [](DemoSample &s, int svs, int cnv, int snv) {
        s.variantCounts = {{"svs", svs}, {"cnv", cnv}, {"snv_indel", snv}};
    };

    DemoSample k562 = demo::k562Facts();
    k562.ownerId = demoUser.id;
    // The list's counts are those of the rows the dashboard shows.
    k562.variantCounts = demo::variantCountsOf(demo::recordOf(k562));
    // Comes after the counts are set, since add() stores a copy of the sample.
    const QString k562Id = samples.add(k562);
    // One grant time has six fractional digits and the next whole seconds; both go out as written.
    samples.share(k562Id, ana.id, "2025-11-04T09:12:44.123456Z");
    samples.share(k562Id, ben.id, "2025-11-05T16:40:00Z");

    DemoSample deep = demo::deepFacts();
    deep.ownerId = demoUser.id;
    samples.add(deep);

    DemoSample noMap = demo::hl60Facts();
    noMap.ownerId = demoUser.id;
    noMap.variantCounts = demo::variantCountsOf(demo::recordOf(noMap));
    samples.add(noMap);

    // Generated samples, so the demo user owns ownedCount in all.
    static const char *const tumours[] = {"AML", "CML", "ALL", "CLL", "MDS", "DLBCL",
                                          "Breast carcinoma", "Glioblastoma", "Colorectal adenocarcinoma",
                                          "Prostate adenocarcinoma", "Melanoma", "Neuroblastoma"};
    static const char *const prefixes[] = {"PT", "CL", "XG", "ORG", "BM", "PB"};
    // A fixed seed, so each start of the same build draws the same samples.
    QRandomGenerator rng(20251103);
    for (int i = 3; i < ownedCount; ++i) {
        DemoSample g;
        g.ownerId = demoUser.id;
        // For i = 3 this gives ORG-1021. The number grows by 7 with each i, so the names do not
        // repeat.
        g.name = QStringLiteral("%1-%2").arg(prefixes[i % std::size(prefixes)]).arg(1000 + i * 7);
        // The samples at i = 5, 16, 27 and so on have no tumour type at all.
        if (i % 11 != 5)
            g.tumorType = tumours[rng.bounded(int(std::size(tumours)))];
        const QDate date = QDate(2023, 1, 1).addDays(rng.bounded(1000));
        // The date at i = 17 is written day first, so the list sorts it by its text and not by its
        // day.
        g.reportDate = i == 17 ? date.toString("dd/MM/yyyy") : date.toString(Qt::ISODate);
        g.isPublic = i == 9;
        // The coverage is a text with one decimal for each third sample and a plain number for the
        // others.
        if (i % 3 == 0)
            g.metrics.insert("Mean Coverage", QString::number(15 + rng.bounded(40.0), 'f', 1));
        else
            g.metrics.insert("Mean Coverage", 15 + rng.bounded(40.0));
        if (i % 2 == 0)
            g.metrics.insert("Purity", (40 + rng.bounded(60)) / 100.0);
        if (i % 13 == 0)
            g.metrics.insert("fusion_count", int(rng.bounded(5)));
        // A count can be drawn as 0, and that table is then missing from the record.
        summary(g, int(rng.bounded(40)), int(rng.bounded(20)), int(rng.bounded(500)));
        samples.add(g);
    }

    // The colleagues' samples shared with the demo user (one public).
    for (int i = 0; i < 8; ++i) {
        DemoSample c;
        c.ownerId = i % 2 ? ana.id : ben.id;
        c.name = QStringLiteral("%1-shared-%2").arg(i % 2 ? "ANA" : "BEN").arg(i + 1);
        c.tumorType = tumours[i % std::size(tumours)];
        c.reportDate = QDate(2025, 6, 1).addDays(i * 9).toString(Qt::ISODate);
        // The eighth is public and gets no grant, so the demo user can see it but not edit it, and
        // its served record has no is-editable.
        c.isPublic = i == 7;
        c.metrics = {{"Mean Coverage", 30.0 + i}};
        // The first one, i = 0, has 5 SVs and neither CNV nor SNV table, since a count of 0 leaves
        // the table out.
        summary(c, 5 + i, i, 50 * i);
        const QString id = samples.add(c);
        if (!c.isPublic)
            samples.share(id, demoUser.id, i % 2 ? "2025-07-01T10:00:00Z" : "2025-07-02T11:30:00.5Z");
    }
}

// Adds one sample the user owns and one that a colleague owns and shares with him, and returns the
// id of the first.
QString seedDashboardSamples(DemoSamples &samples, const DemoUser &demoUser)
{
    DemoAuth &auth = samples.auth;
    const DemoUser ana = auth.userOrAdd("ana@kestrine.io", "ana");

    DemoSample a;
    a.ownerId = demoUser.id;
    a.name = "Sample A";
    a.tumorType = "Diffuse large B-cell lymphoma";
    a.reportDate = "2025-11-12";
    a.reportId = "RPT-SAMPLE-A";
    a.metrics = {{"Mean Coverage", 32.456}, {"Purity", 0.85}, {"Ploidy", 2.1}};
    // Picks the fixed record, so it has to be set before recordOf(), which would otherwise
    // generate rows from counts that are still empty.
    a.recordKind = a.name;
    a.variantCounts = demo::variantCountsOf(demo::recordOf(a));
    const QString aId = samples.add(a);

    DemoSample b;
    b.ownerId = ana.id;
    b.name = "Sample B";
    b.tumorType = "Follicular lymphoma";
    b.reportDate = "2025-11-14";
    b.reportId = "RPT-SAMPLE-B";
    b.metrics = {{"Mean Coverage", "30"}};
    b.recordKind = b.name;
    b.variantCounts = demo::variantCountsOf(demo::recordOf(b));
    const QString bId = samples.add(b);
    samples.share(bId, demoUser.id, "2025-11-15T08:00:00Z");
    return aId;
}

} // namespace backend
