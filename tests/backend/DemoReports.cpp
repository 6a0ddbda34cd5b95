/*
 * Serves the demo back end's reports over HTTP from an in-memory list and writes the PDFs they
 * download as. A POST stores a report with its creation instant; later requests work out its
 * status from the clock, so nothing runs in the background. The download route answers a READY
 * report with a redirect to a signed address, and the file route checks that signature and builds
 * the PDF from the sample's current record. One State behind one mutex holds all that the handlers
 * share. Seeding lays its reports on existing samples, so those must be seeded first.
 */
#include "DemoReports.h"
#include "DemoReplies.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace backend {

// Held through a shared_ptr, so the route handlers keep it alive themselves. Its methods take no
// lock: the caller must hold the mutex for the call and for as long as it uses what find()
// returned.
struct DemoReports::State {
    mutable std::mutex mutex;
    std::vector<DemoReport> reports;
    // Looked up at each request, so adding a sample here also turns its finished reports to
    // FAILED, unless they have a fixed status.
    std::set<QString> failingSamples;
    // Entries outlive their report: after a delete the id leads nowhere, and the POST route then
    // makes a new report and points the key at it.
    std::map<std::pair<QString, QString>, QString> idempotency; // (user, key) -> report id
    // Both are ages counted from a report's creation, not lengths of a phase: with these values
    // RENDERING lasts 8 seconds, from 4000 up to 12000.
    qint64 renderingMs = 4000;
    qint64 readyMs = 12000;
    // Drawn anew for each State and left out of stateJson(), so a file address signed before a
    // restart fails its signature check afterwards.
    QByteArray secret = QUuid::createUuid().toByteArray();

    // Returns a pointer into the vector, which a push_back or erase on reports can invalidate. An
    // unknown id gives null, and of two equal ids the first one wins.
    DemoReport *find(const QString &id)
    {
        for (DemoReport &r : reports)
            if (r.id == id)
                return &r;
        return nullptr;
    }
    // A fixed status wins over the clock. Otherwise, with the default timeline, an age of 3999 ms
    // gives PENDING, 4000 gives RENDERING and 12000 gives READY or FAILED, so a failing report
    // passes through the same first two steps.
    QString status(const DemoReport &r, qint64 nowMs) const
    {
        if (r.fixedStatus)
            return *r.fixedStatus;
        const qint64 age = nowMs - r.createdMs;
        if (age < renderingMs)
            return QStringLiteral("PENDING");
        if (age < readyMs)
            return QStringLiteral("RENDERING");
        return failingSamples.count(r.sampleId) ? QStringLiteral("FAILED") : QStringLiteral("READY");
    }
    // The hash covers the id and the expiry, so changing either in the address changes the result.
    // The id must have the same letter case at signing and at checking; both routes lower-case it
    // first.
    QByteArray signature(const QString &id, qint64 expires) const
    {
        return QCryptographicHash::hash(secret + id.toUtf8() + QByteArray::number(expires),
                                        QCryptographicHash::Sha256)
            .toHex();
    }
};

namespace {

using demo::detail;
using demo::intParam;
using demo::jsonReply;

const QString failureText = QStringLiteral("Template rendering failed: the sample has no contact map");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Qt's times stop at milliseconds, so three zeros are appended to give six fractional digits: 5 ms
// past the second reads .005000Z.
QString isoMicros(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss.zzz") + "000Z";
}

// An absent name or tumour type goes out as null, while owner_username is left out altogether when
// there is none to show.
QJsonObject reportJson(const DemoReport &r, const QString &status, qint64 readyMs,
                       const std::optional<QString> &ownerName)
{
    QJsonObject o{{"report_id", r.id},
                  {"sample_id", r.sampleId},
                  {"status", status},
                  {"template_version", r.templateVersion},
                  {"created_at", r.createdAt}};
    o.insert("sample_name", r.sampleName ? QJsonValue(*r.sampleName) : QJsonValue());
    o.insert("tumor_type", r.tumorType ? QJsonValue(*r.tumorType) : QJsonValue());
    // The completion time is derived as creation plus the READY age, so it moves when
    // setTimeline() changes that age. A fixed status such as ARCHIVED gets no completed_at.
    if (status == "READY" || status == "FAILED")
        o.insert("completed_at", isoMicros(r.createdMs + readyMs));
    if (status == "FAILED")
        o.insert("error_message", failureText);
    if (ownerName)
        o.insert("owner_username", *ownerName);
    return o;
}

// Parentheses delimit a PDF string and the backslash escapes, so these three get a backslash:
// "a(b)" becomes "a\(b\)". What lies outside printable ASCII becomes a question mark, so the later
// conversion to Latin-1 loses nothing.
QString escapePdf(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\\' || c == u'(' || c == u')')
            out += u'\\';
        out += c.unicode() < 0x20 || c.unicode() > 0x7e ? QChar(u'?') : c;
    }
    return out;
}

} // namespace

namespace demo {

// Works in two passes: first the drawing commands of each page, then the file around them, since
// the page count and byte lengths are known only afterwards. Coordinates are points from the lower
// left corner of a 612 by 792 page, so y falls going down.
QByteArray reportPdf(const QString &sampleName, const QString &tumorType, const QString &templateVersion,
                     const QString &date, const QList<QStringList> &table, const QStringList &summary)
{
    // The escaped text is filled in last, so a "%1" inside a sample name is not taken for a
    // placeholder by a later arg().
    auto text = [](double x, double y, int size, const QString &s) {
        return QStringLiteral("BT /F1 %1 Tf %2 %3 Td (%4) Tj ET\n").arg(size).arg(x).arg(y).arg(escapePdf(s));
    };
    QString cover = text(72, 720, 22, "Kestrine sample report") + text(72, 680, 12, "Sample: " + sampleName) +
                    text(72, 662, 12, "Tumour type: " + (tumorType.isEmpty() ? "-" : tumorType)) +
                    text(72, 644, 12, "Template version: " + templateVersion) + text(72, 626, 12, "Date: " + date);
    // The summary is not broken over pages: from 590 in steps of 18, the 29th line lands at 86,
    // the last one above the page number at 72.
    double y = 590;
    for (const QString &line : summary) {
        cover += text(72, y, 12, line);
        y -= 18;
    }

    // The findings: a header row, then as many rows as fit a page, the
    // header again on each page. Columns as wide as their longest text.
    QList<QString> pages{cover};
    // Rows start at 670 and step by 16, so the 34th lands at 670 - 33 * 16 = 142, clear of the
    // page number.
    constexpr int rowsPerPage = 34;
    if (!table.isEmpty()) {
        QList<double> widths;
        for (const QStringList &row : table)
            for (qsizetype c = 0; c < row.size(); ++c) {
                // Rows may differ in length: a column gets its entry from the first row that
                // reaches it, so rowText can index widths for the cells of any row.
                if (widths.size() <= c)
                    widths.append(0);
                // An estimate, not a font measurement: 5.6 points a character plus a gap of 14, so
                // the 10 characters of "Breakend 1" ask for 70 points.
                widths[c] = std::max(widths[c], 5.6 * double(row[c].size()) + 14);
            }
        auto rowText = [&](const QStringList &row, double y) {
            QString out;
            double x = 72;
            for (qsizetype c = 0; c < row.size(); ++c) {
                out += text(x, y, 10, row[c]);
                x += widths[c];
            }
            return out;
        };
        // Row 0 is the header, so data starts at 1, and the bound of at least 2 gives a table with
        // only a header one page. With 200 data rows first takes 1, 35, 69, 103, 137 and 171: six
        // pages, the last with 30 rows.
        for (qsizetype first = 1; first < std::max<qsizetype>(table.size(), 2); first += rowsPerPage) {
            QString page = text(72, 720, 16, pages.size() == 1 ? "Structural variants" : "Structural variants (continued)") +
                           rowText(table.first(), 690) + "0.5 w 72 684 m 540 684 l S\n";
            double y = 670;
            for (qsizetype r = first; r < std::min(table.size(), first + rowsPerPage); ++r) {
                page += rowText(table[r], y);
                y -= 16;
            }
            pages.append(page);
        }
    }
    // Done after the table is laid out, because each footer needs the final page count.
    for (qsizetype i = 0; i < pages.size(); ++i)
        pages[i] += text(72, 72, 9, QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()));

    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    // Notes the byte offset before writing and numbers the object by its place in offsets. The
    // numbers follow the order of the calls, and the references written into the objects below
    // hold only in that order.
    auto object = [&](const QByteArray &body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Converted first, so that /Length counts the bytes really written, the newline that ends the
    // content included.
    auto stream = [](const QString &content) {
        const QByteArray bytes = content.toLatin1();
        return "<< /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n" + bytes + "endstream";
    };
    // 1 the catalogue, 2 the page tree, 3 the font, then each page and its content.
    const qsizetype n = pages.size();
    QByteArray kids;
    // Each page takes two objects, itself and its content, from number 4 on: with two pages the
    // kids are 4 and 6 and their contents 5 and 7.
    for (qsizetype i = 0; i < n; ++i)
        kids += (i ? " " : "") + QByteArray::number(4 + 2 * i) + " 0 R";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (qsizetype i = 0; i < n; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>");
        object(stream(pages[i]));
    }
    const qsizetype xref = out.size();
    // One more than the objects written, for entry 0, the head of the free list.
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n";
    out += "0000000000 65535 f \n";
    // The format wants each entry exactly 20 bytes long, which the ten padded digits and the space
    // before the newline make up.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Findings come from the record as it is now, but name, tumour type and date from the report, so a
// sample renamed since keeps its old name here. An empty record is taken to mean that the sample
// is gone.
QByteArray samplePdf(const DemoReport &report, const QJsonObject &record, int maxRows)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QJsonObject results = record.value("results").toObject();
    QStringList summary;
    if (record.isEmpty()) {
        summary << "The sample has been deleted since: its findings are no longer available.";
    } else {
        summary << "Variant counts";
        const std::pair<const char *, const char *> kinds[] = {
            {"svs", "Structural variants"}, {"cnv", "Copy-number variants"}, {"snv_indel", "SNVs and indels"}};
        // A kind whose table is missing reads "not called", one whose table is empty reads 0.
        // Counts are grouped the English way, 40000 as 40,000.
        for (const auto &[kind, label] : kinds)
            summary << QStringLiteral("    %1: %2").arg(QLatin1String(label),
                                                         results.contains(QLatin1String(kind))
                                                             ? english.toString(results.value(QLatin1String(kind))
                                                                                    .toObject()
                                                                                    .value("data")
                                                                                    .toArray()
                                                                                    .size())
                                                             : QStringLiteral("not called"));
    }
    const QJsonArray svs = results.value("svs").toObject().value("data").toArray();
    QList<QStringList> table;
    if (!svs.isEmpty()) {
        table << QStringList{"#", "Type", "Breakend 1", "Breakend 2", "Support", "VAF"};
        auto breakend = [&](const QJsonObject &sv, const QString &end) {
            const QJsonValue start = sv.value("start" + end);
            // A start may be a number or a text, so both are read. A missing one gives -1 and
            // leaves the position out: "chr5 +" instead of "chr22:23,290,000 +".
            const qint64 pos = start.isString() ? start.toString().toLongLong() : start.toInteger(-1);
            QString out = sv.value("chrom" + end).toString();
            if (pos >= 0)
                out += ':' + english.toString(pos);
            return (out + ' ' + sv.value("strand" + end).toString()).trimmed();
        };
        for (qsizetype i = 0; i < svs.size() && i < maxRows; ++i) {
            const QJsonObject sv = svs[i].toObject();
            const QJsonValue vaf = sv.contains("vaf") ? sv.value("vaf") : sv.value("VAF");
            table << QStringList{QString::number(i + 1),
                                 sv.value(sv.contains("SVTYPE") ? "SVTYPE" : "svtype").toString().toUpper(),
                                 breakend(sv, "1"), breakend(sv, "2"), sv.value("PE_SUPPORT").toString(),
                                 vaf.isDouble() ? QString::number(vaf.toDouble(), 'f', 2) : vaf.toString()};
        }
        if (svs.size() > maxRows)
            summary << "" << QStringLiteral("The first %1 of its %2 structural variants are listed; the sample's "
                                            "dashboard shows them all.")
                                 .arg(maxRows)
                                 .arg(english.toString(svs.size()));
    }
    return reportPdf(report.sampleName.value_or("(no name)"), report.tumorType.value_or(QString()),
                     report.templateVersion, report.createdAt.left(10), table, summary);
}

} // namespace demo

// The samples are kept by reference and must outlive this object and the handlers installed from
// it.
DemoReports::DemoReports(DemoSamples &s) : state(std::make_shared<State>()), samples(s) {}
DemoReports::~DemoReports() = default;

// The new ages also apply to reports that already exist, since their status is computed at each
// request: one that was READY can be PENDING again.
void DemoReports::setTimeline(std::chrono::milliseconds rendering, std::chrono::milliseconds ready)
{
    std::lock_guard lock(state->mutex);
    state->renderingMs = rendering.count();
    state->readyMs = ready.count();
}

// Absent texts are written as null and empty ones as strings, so restoreState() can tell them
// apart. The timeline is not saved.
QJsonObject DemoReports::stateJson() const
{
    std::lock_guard lock(state->mutex);
    auto optional = [](const std::optional<QString> &t) { return t ? QJsonValue(*t) : QJsonValue(); };
    QJsonArray reports;
    for (const DemoReport &r : state->reports)
        reports.append(QJsonObject{{"id", r.id},
                                   {"owner_id", r.ownerId},
                                   {"sample_id", r.sampleId},
                                   {"sample_name", optional(r.sampleName)},
                                   {"tumor_type", optional(r.tumorType)},
                                   {"template_version", r.templateVersion},
                                   {"created_at", r.createdAt},
                                   {"created_ms", r.createdMs},
                                   {"fixed_status", optional(r.fixedStatus)},
                                   {"not_pdf", r.notPdf}});
    QJsonArray failing;
    for (const QString &id : state->failingSamples)
        failing.append(id);
    QJsonArray keys;
    for (const auto &[userKey, id] : state->idempotency)
        keys.append(QJsonObject{{"user_id", userKey.first}, {"key", userKey.second}, {"report_id", id}});
    return {{"reports", reports}, {"failing_samples", failing}, {"idempotency", keys}};
}

// Replaces the three lists as a whole: one missing from the object is left empty. Reports without
// an id are skipped.
void DemoReports::restoreState(const QJsonObject &o)
{
    auto optional = [](const QJsonValue &v) {
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    };
    std::lock_guard lock(state->mutex);
    state->reports.clear();
    for (const QJsonValue &v : o.value("reports").toArray()) {
        const QJsonObject j = v.toObject();
        DemoReport r;
        r.id = j.value("id").toString();
        r.ownerId = j.value("owner_id").toString();
        r.sampleId = j.value("sample_id").toString();
        r.sampleName = optional(j.value("sample_name"));
        r.tumorType = optional(j.value("tumor_type"));
        r.templateVersion = j.value("template_version").toString(r.templateVersion);
        r.createdAt = j.value("created_at").toString();
        // Earlier versions seeded some times without their zone, which the
        // report list cannot read; they were UTC.
        static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"));
        // Only texts with a time part are touched: "2025-11-03T09:12:44" gains a Z, while a bare
        // date or a text ending in +02:00 stays.
        if (r.createdAt.contains(u'T') && !zoned.match(r.createdAt).hasMatch())
            r.createdAt += u'Z';
        r.createdMs = j.value("created_ms").toInteger();
        r.fixedStatus = optional(j.value("fixed_status"));
        r.notPdf = j.value("not_pdf").toBool();
        if (!r.id.isEmpty())
            state->reports.push_back(r);
    }
    state->failingSamples.clear();
    for (const QJsonValue &v : o.value("failing_samples").toArray())
        state->failingSamples.insert(v.toString());
    state->idempotency.clear();
    for (const QJsonValue &v : o.value("idempotency").toArray()) {
        const QJsonObject j = v.toObject();
        state->idempotency[{j.value("user_id").toString(), j.value("key").toString()}] =
            j.value("report_id").toString();
    }
}

void DemoReports::setFailing(const QString &sampleId)
{
    std::lock_guard lock(state->mutex);
    state->failingSamples.insert(sampleId);
}

// An id given by the caller is used as it is. It should be unique, because find() stops at the
// first match, and lower-case, because the routes lower-case the id from the path before looking
// it up.
QString DemoReports::add(DemoReport report)
{
    if (report.id.isEmpty())
        report.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::lock_guard lock(state->mutex);
    state->reports.push_back(report);
    return report.id;
}

std::optional<DemoReport> DemoReports::report(const QString &id) const
{
    std::lock_guard lock(state->mutex);
    if (const DemoReport *r = state->find(id))
        return *r;
    return std::nullopt;
}

// The handlers capture samples and auth as plain pointers, so both must outlive the server's
// routes. Some call into samples while holding the reports' mutex, which fixes the lock order:
// reports first, then samples.
void installReportRoutes(Server &server, DemoReports &reports)
{
    std::shared_ptr<DemoReports::State> s = reports.state;
    DemoSamples *samples = &reports.samples;
    DemoAuth *auth = &reports.samples.auth;

    // Whether the user sees a report, and the owner's name when it is shared with him.
    auto access = [samples](const DemoReport &r, const DemoUser &user) -> std::optional<bool> {
        // The result has three values: false for the owner, true for a recipient, nothing for no
        // access. Callers test whether there is a value; an owner's false must not be read as a
        // refusal.
        if (r.ownerId == user.id)
            return false;
        // Only a grant counts here: a sample that is merely public does not open its owner's
        // reports.
        if (samples->isSharedWith(r.sampleId, user.id))
            return true;
        return std::nullopt;
    };

    server.route("POST", "/reports", [s, samples, auth](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString sampleId =
            QJsonDocument::fromJson(r.body).object().value("sample_id").toString().toLower();
        const auto sample = samples->sample(sampleId);
        if (!sample || !samples->isVisible(sampleId, user->id))
            return detail(404, "Sample not found");
        const QString key = QString::fromUtf8(r.header("Idempotency-Key").value_or(QByteArray()));
        // Held from the key's lookup to the insert, so two simultaneous requests with the same key
        // cannot both create a report.
        std::lock_guard lock(s->mutex);
        const qint64 now = nowMs();
        if (!key.isEmpty()) {
            auto known = s->idempotency.find({user->id, key});
            if (known != s->idempotency.end()) {
                // A repeat answers 200 with the first report's current status instead of 202. If
                // that report was deleted, the code goes on and creates a new one.
                const DemoReport *existing = s->find(known->second);
                if (existing)
                    return jsonReply({{"report_id", existing->id}, {"status", s->status(*existing, now)}}, 200);
            }
        }
        DemoReport report;
        report.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        report.ownerId = user->id;
        report.sampleId = sampleId;
        // Copied at creation, so the report keeps its name and tumour type when the sample is
        // edited or deleted.
        report.sampleName = sample->name;
        report.tumorType = sample->tumorType;
        report.createdMs = now;
        report.createdAt = isoMicros(now);
        s->reports.push_back(report);
        if (!key.isEmpty())
            s->idempotency[{user->id, key}] = report.id;
        return jsonReply({{"report_id", report.id}, {"status", "PENDING"}}, 202);
    });

    server.route("GET", "/reports", [s, auth, access](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        // Out-of-range values are pulled in rather than refused: limit=5000 becomes 1000 and
        // offset=-3 becomes 0. A limit of 0 returns no rows but still the total.
        const qint64 limit = std::clamp<qint64>(intParam(r, "limit").value_or(50), 0, 1000);
        const qint64 offset = std::max<qint64>(intParam(r, "offset").value_or(0), 0);
        const QString sort = r.queryValue("sort").value_or("created_at");
        const QString order = r.queryValue("order").value_or("desc");
        const std::optional<QString> scope = r.queryValue("scope");
        const QString q = r.queryValue("q").value_or(QString());
        const std::optional<QString> sampleId = r.queryValue("sample_id");
        if (!QStringList{"created_at", "sample_name"}.contains(sort) ||
            !QStringList{"asc", "desc"}.contains(order) ||
            (scope && !QStringList{"owned", "shared", "all"}.contains(*scope)))
            return detail(400, "Invalid sort, order or scope");
        const std::map<QString, QString> usernames = auth->usernamesById();
        std::lock_guard lock(s->mutex);
        // Pointers into the report list, good only while the lock is held, which is why sorting
        // and paging stay inside it.
        std::vector<std::pair<const DemoReport *, bool>> matches;
        for (const DemoReport &x : s->reports) {
            const std::optional<bool> shared = access(x, *user);
            if (!shared)
                continue;
            // Without a scope neither test matches, so a missing scope lists the same as "all".
            if (scope == u"owned" && *shared)
                continue;
            if (scope == u"shared" && !*shared)
                continue;
            if (sampleId && x.sampleId != sampleId->toLower())
                continue;
            if (!q.isEmpty() && !x.sampleName.value_or(QString()).contains(q, Qt::CaseInsensitive))
                continue;
            matches.emplace_back(&x, *shared);
        }
        // Descending swaps the operands instead of reversing the result, so equal keys keep their
        // insertion order both ways. Times are compared by createdMs, because the createdAt texts
        // mix formats and zones.
        std::stable_sort(matches.begin(), matches.end(), [&](const auto &a, const auto &b) {
            const bool asc = order == "asc";
            if (sort == "sample_name") {
                const QString na = a.first->sampleName.value_or(QString()).toLower();
                const QString nb = b.first->sampleName.value_or(QString()).toLower();
                return asc ? na < nb : nb < na;
            }
            return asc ? a.first->createdMs < b.first->createdMs : b.first->createdMs < a.first->createdMs;
        });
        const qint64 now = nowMs();
        QJsonArray page;
        for (qint64 i = offset; i < qint64(matches.size()) && i < offset + limit; ++i) {
            const auto &[report, shared] = matches[size_t(i)];
            std::optional<QString> owner;
            if (shared) {
                auto it = usernames.find(report->ownerId);
                if (it != usernames.end())
                    owner = it->second;
            }
            page.append(reportJson(*report, s->status(*report, now), s->readyMs, owner));
        }
        return jsonReply({{"reports", page}, {"total", qint64(matches.size())}});
    });

    server.routePattern("GET", "/reports/*", [s, auth, access](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).last().toLower();
        std::lock_guard lock(s->mutex);
        const DemoReport *report = s->find(id);
        if (!report || !access(*report, *user))
            return detail(404, "Report not found");
        return jsonReply(reportJson(*report, s->status(*report, nowMs()), s->readyMs, std::nullopt));
    });

    server.routePattern("DELETE", "/reports/*", [s, auth, access](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).last().toLower();
        std::lock_guard lock(s->mutex);
        const DemoReport *report = s->find(id);
        if (!report)
            return detail(404, "Report not found");
        if (report->ownerId != user->id)
            return detail(403, "Only the owner may delete a report");
        const QString status = s->status(*report, nowMs());
        if (status == "PENDING" || status == "RENDERING")
            return detail(409, "Report is still being generated");
        // The report pointer is not valid past this line. The idempotency entry stays behind.
        s->reports.erase(std::remove_if(s->reports.begin(), s->reports.end(),
                                        [&](const DemoReport &x) { return x.id == id; }),
                         s->reports.end());
        return Reply::empty(204);
    });

    server.routePattern("GET", "/reports/*/download", [s, auth, access](const Request &r) {
        const auto user = auth->userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QString id = pathSegments(r.path).at(1).toLower();
        std::lock_guard lock(s->mutex);
        const DemoReport *report = s->find(id);
        if (!report || !access(*report, *user))
            return detail(404, "Report not found");
        const QString status = s->status(*report, nowMs());
        if (status != "READY") {
            QJsonObject body{{"status", status}};
            body.insert("error_message", status == "FAILED" ? QJsonValue(failureText) : QJsonValue());
            return jsonReply(body, 409);
        }
        const qint64 expires = QDateTime::currentSecsSinceEpoch() + 300;
        // Taken from the request, so the redirect leads back to the name the client itself used.
        const QByteArray host = r.header("Host").value_or("127.0.0.1");
        const QByteArray location = "http://" + host + "/files/reports/" + id.toLatin1() +
                                    ".pdf?expires=" + QByteArray::number(expires) +
                                    "&signature=" + s->signature(id, expires);
        return Reply::empty(302).withHeader("Location", location);
    });

    server.routePattern("GET", "/files/reports/*", [s, samples](const Request &r) {
        // Like signed-URL storage: a bearer token with the signature is refused.
        if (r.header("Authorization"))
            return jsonReply({{"error", "authorization_not_allowed"}}, 400);
        QString name = pathSegments(r.path).last();
        if (!name.endsWith(".pdf"))
            return jsonReply({{"error", "not_found"}}, 404);
        const QString id = name.chopped(4).toLower();
        const qint64 expires = intParam(r, "expires").value_or(0);
        const QByteArray signature = r.queryValue("signature").value_or(QString()).toLatin1();
        DemoReport report;
        {
            std::lock_guard lock(s->mutex);
            // Checked first because it covers the expiry: an altered or missing "expires" already
            // fails here, before the answers about an expired address or a report that is gone.
            if (signature.isEmpty() || signature != s->signature(id, expires))
                return jsonReply({{"error", "signature_mismatch"}}, 403);
            if (expires < QDateTime::currentSecsSinceEpoch())
                return jsonReply({{"error", "expired"}}, 403);
            const DemoReport *found = s->find(id);
            if (!found)
                return jsonReply({{"error", "not_found"}}, 404);
            report = *found;
        }
        if (report.notPdf)
            return Reply::text("This is not a PDF document.\n", 200);
        // The sample's own findings, read outside the reports' lock: a large
        // record may still be being built.
        const QByteArray pdf = demo::samplePdf(report, samples->record(report.sampleId));
        return Reply::json(pdf).withHeader("Content-Type", "application/pdf");
    });
}

// Puts the odd cases at fixed places in the loop: a fixed status, missing texts, a file that is no
// PDF and a deleted sample.
void seedDemoReports(DemoReports &reports, const DemoUser &demoUser)
{
    std::vector<DemoSample> own;
    std::vector<DemoSample> shared;
    for (const DemoSample &x : reports.samples.all()) {
        if (x.ownerId == demoUser.id)
            own.push_back(x);
        else if (reports.samples.isSharedWith(x.id, demoUser.id))
            shared.push_back(x);
    }
    // The code below indexes own[0] and own[1] and takes a remainder by the size, so it cannot run
    // on an empty list.
    if (own.size() < 3)
        return;
    // The sample without a contact map: its reports always fail.
    for (const DemoSample &x : own)
        if (x.name == "HL60-panel")
            reports.setFailing(x.id);

    const qint64 now = nowMs();
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-90);
    // Ids from the sample and the report's place in the seed: the same in every run.
    auto seedId = [](const QString &sampleId, int i) {
        return demo::contentId(QStringLiteral("report/%1/%2").arg(sampleId).arg(i));
    };
    for (int i = 0; i < 58; ++i) {
        const DemoSample &sample = own[size_t(i) % own.size()];
        DemoReport r;
        r.id = seedId(sample.id, i);
        r.ownerId = demoUser.id;
        r.sampleId = sample.id;
        r.sampleName = sample.name;
        r.tumorType = sample.tumorType;
        // The reports lie 37 hours apart: the last, i = 57, falls 2109 hours or nearly 88 days
        // after the base, so all of them are long past the default READY age.
        const QDateTime created = base.addSecs(qint64(i) * 37 * 3600);
        r.createdMs = created.toMSecsSinceEpoch();
        // The same instant is spelled four ways in turn: six fractional digits, whole seconds, a
        // +02:00 offset, and milliseconds with +00:00.
        switch (i % 4) {
        case 0: r.createdAt = isoMicros(r.createdMs); break;
        case 1: r.createdAt = created.toString("yyyy-MM-ddTHH:mm:ss") + "Z"; break;
        case 2: r.createdAt = created.toOffsetFromUtc(7200).toString(Qt::ISODate); break;
        case 3: r.createdAt = created.toString("yyyy-MM-ddTHH:mm:ss.zzz") + "+00:00"; break;
        }
        if (i == 5)
            r.fixedStatus = "ARCHIVED";
        if (i == 7) {
            r.sampleName.reset();
            r.tumorType.reset();
        }
        // Unlike the reset above, this leaves a value that is empty, served as "" and not as null.
        if (i == 8)
            r.tumorType = QString();
        if (i == 11)
            r.notPdf = true;
        if (i == 13) {
            r.sampleId = demo::contentId(QStringLiteral("sample/deleted")); // deleted since
            r.sampleName = "Deleted sample";
        }
        reports.add(r);
    }
    // Two made just now: they move through PENDING and RENDERING to READY.
    for (int i = 0; i < 2; ++i) {
        DemoReport r;
        r.id = seedId(own[size_t(i)].id, 58 + i);
        r.ownerId = demoUser.id;
        r.sampleId = own[size_t(i)].id;
        r.sampleName = own[size_t(i)].name;
        r.tumorType = own[size_t(i)].tumorType;
        // The first is made now and starts PENDING; the second is already 5 seconds old and so
        // starts RENDERING with the default timeline.
        r.createdMs = now - i * 5000;
        r.createdAt = isoMicros(r.createdMs);
        reports.add(r);
    }
    // The colleague stays the owner, so the demo user gets these as shared. Their numbers go on
    // from 60, after the 58 and the two above.
    for (size_t i = 0; i < shared.size(); ++i) {
        DemoReport r;
        r.id = seedId(shared[i].id, 60 + int(i));
        r.ownerId = shared[i].ownerId;
        r.sampleId = shared[i].id;
        r.sampleName = shared[i].name;
        r.tumorType = shared[i].tumorType;
        r.createdMs = base.addDays(qint64(i) * 3).toMSecsSinceEpoch();
        r.createdAt = isoMicros(r.createdMs);
        reports.add(r);
    }
}

} // namespace backend
