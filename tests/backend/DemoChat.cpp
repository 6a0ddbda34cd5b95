/*
 * Plays the chat assistant with canned Markdown replies drawn from the demo samples. A request
 * passes the sign-in check, the injected faults, the off switch and the body checks before a reply
 * is chosen, by sample id first and by keyword otherwise. Its cost is then charged to the user's
 * allowance for the UTC day, and a conversation id is confirmed or issued. Usage and conversation
 * ids sit behind one mutex in a shared state that can be saved and restored.
 */
#include "DemoChat.h"
#include "DemoFaults.h"
#include "DemoReplies.h"
#include "DemoSamples.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace backend {

// Shared between DemoChatUsage and the chat route, so saving the usage sees what the route has
// charged.
struct DemoChatUsage::State {
    mutable std::mutex mutex;
    // With the day in the key, a new allowance begins at midnight UTC without any reset; entries
    // of earlier days remain.
    std::map<std::pair<QString, QDate>, qint64> usedToday; // (user id, UTC day)
    std::set<QString> conversations;                      // ids the server made
};

DemoChatUsage::DemoChatUsage() : state(std::make_shared<State>()) {}
DemoChatUsage::~DemoChatUsage() = default;

QJsonObject DemoChatUsage::stateJson() const
{
    std::lock_guard lock(state->mutex);
    QJsonArray used;
    for (const auto &[userDay, tokens] : state->usedToday)
        used.append(QJsonObject{{"user_id", userDay.first},
                                {"day", userDay.second.toString(Qt::ISODate)},
                                {"tokens", tokens}});
    QJsonArray conversations;
    for (const QString &id : state->conversations)
        conversations.append(id);
    return {{"used", used}, {"conversations", conversations}};
}

// Replaces what was there instead of adding to it. If two entries name the same user and day, the
// later one wins.
void DemoChatUsage::restoreState(const QJsonObject &o)
{
    std::lock_guard lock(state->mutex);
    state->usedToday.clear();
    for (const QJsonValue &v : o.value("used").toArray()) {
        const QJsonObject j = v.toObject();
        const QDate day = QDate::fromString(j.value("day").toString(), Qt::ISODate);
        // An entry whose day cannot be parsed is dropped, as it could not be matched to any day's
        // allowance.
        if (day.isValid())
            state->usedToday[{j.value("user_id").toString(), day}] = j.value("tokens").toInteger();
    }
    state->conversations.clear();
    for (const QJsonValue &v : o.value("conversations").toArray())
        state->conversations.insert(v.toString());
}

namespace {

using demo::detail;
using demo::jsonReply;

// Highlights are searched for the double-colon spelling, whereas the route looks for "BCR-ABL1"
// with a hyphen in the user's message.
bool hasBcrAbl1(const DemoSample &s)
{
    return std::any_of(s.highlights.begin(), s.highlights.end(),
                       [](const QString &h) { return h.contains("BCR::ABL1"); });
}

QString sampleLink(const DemoSample &s)
{
    return QStringLiteral("[%1](sample://%2)").arg(s.name, s.id);
}

QString fusionReply(const std::vector<DemoSample> &samples)
{
    QStringList found;
    for (const auto &s : samples)
        if (hasBcrAbl1(s))
            found << QStringLiteral("- %1 — t(9;22)(q34;q11), *BCR* to *ABL1*").arg(sampleLink(s));
    if (found.isEmpty())
        return QStringLiteral("## BCR-ABL1 fusions\n\nNone of your samples carries a t(9;22) "
                              "translocation.\n");
    return QStringLiteral("## BCR-ABL1 fusions\n\nI found **%1** with a t(9;22) translocation "
                          "joining *BCR* and *ABL1*:\n\n%2\n\nSee the "
                          "[COSMIC fusion catalogue](https://cancer.sanger.ac.uk/cosmic/fusion) "
                          "for background.")
        .arg(found.size() == 1 ? QStringLiteral("1 sample")
                               : QStringLiteral("%1 samples").arg(found.size()),
             found.join(u'\n'));
}

// The wild-type wording is fixed text; the samples only supply the names and links, for the first
// five at most.
QString krasReply(const std::vector<DemoSample> &samples)
{
    QString text = QStringLiteral("# KRAS G12 mutations\n\n### Summary\n");
    if (samples.empty())
        return text + QStringLiteral("You have no samples yet.");
    text += QStringLiteral("No sample has a *KRAS* G12 call. Checked:\n");
    for (size_t i = 0; i < std::min<size_t>(samples.size(), 5); ++i)
        text += QStringLiteral("* %1: `KRAS` wild type at codon 12\n").arg(sampleLink(samples[i]));
    return text + QStringLiteral("\nSNV calls are limited to the panel genes.");
}

QString cohortReply(const std::vector<DemoSample> &samples)
{
    QString text = QStringLiteral("## Cohort summary\n\nYou have **%1** samples.\n\n")
                       .arg(samples.size());
    // Lists at most eight samples. With ten, the text ends in "…and 2 more"; with exactly eight,
    // that line is left out.
    const size_t shown = std::min<size_t>(samples.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        const DemoSample &s = samples[i];
        text += QStringLiteral("- %1 — *%2*%3\n")
                    .arg(sampleLink(s), s.tumorType.value_or(QStringLiteral("tumour type not recorded")),
                         hasBcrAbl1(s) ? QStringLiteral(", t(9;22)") : QString());
    }
    if (samples.size() > shown)
        text += QStringLiteral("- …and %1 more\n").arg(samples.size() - shown);
    return text + QStringLiteral("\n### Next steps\nAsk about one sample for details.");
}

// Raw HTML and an image must stay inert in the client.
QString mycReply()
{
    return QStringLiteral(
        "## MYC and MYCN\n\n"
        "<b>MYC</b> and *MYCN* copy numbers are in each sample's CNV table.\n"
        "![copy number plot](https://example.org/myc-cn.png)\n"
        "- Ask about one sample for its calls");
}

// What the sample holds, counted as its list row and its record count it.
QString sampleReply(const DemoSample &s, const QString &question)
{
    // A kind missing from variantCounts reads as 0 and gives "0 calls"; only 1 takes the singular.
    auto calls = [&](const char *kind) {
        const qint64 n = s.variantCounts.value(kind).toInteger();
        return n == 1 ? QStringLiteral("1 call") : QStringLiteral("%1 calls").arg(n);
    };
    // All five values are filled in by one arg call, so a "%3" typed in the question is shown as
    // typed.
    QString text = QStringLiteral("### About %1\n\nYou asked: \"%2\"\n\n- **SVs**: %3\n- **CNVs**: %4\n"
                                  "- **SNVs and indels**: %5\n")
                       .arg(s.name, question, calls("svs"), calls("cnv"), calls("snv_indel"));
    if (!s.highlights.isEmpty())
        text += QStringLiteral("- **Highlights**: %1\n").arg(s.highlights.join(QStringLiteral("; ")));
    return text;
}

QString genericReply(const QString &question)
{
    return QStringLiteral("You asked: \"%1\"\n\nI can look up fusions, amplifications and SNVs "
                          "across your samples.")
        .arg(question);
}

} // namespace

// auth is captured by reference and must outlive the route; options and faults are captured by
// value.
void installChatRoutes(Server &server, DemoAuth &auth, DemoChatOptions options,
                       std::shared_ptr<DemoFaults> faults)
{
    // Keeps only the inner state, which outlives the DemoChatUsage it came from. Without
    // options.usage, the counts start from nothing at each installation.
    const std::shared_ptr<DemoChatUsage::State> state =
        (options.usage ? options.usage : std::make_shared<DemoChatUsage>())->state;
    server.route("POST", "/chat", [state, &auth, options, faults](const Request &r) {
        const auto user = auth.userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        // Comes after the sign-in check and before the usage is touched, so a fault reply costs
        // the user no tokens.
        if (faults)
            if (auto reply = faults->replyFor(r))
                return *reply;
        if (options.off)
            return detail(503, "The assistant is not configured");

        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (!body.value("message").isString() || !body.value("history").isArray())
            return detail(400, "message and history are required");
        // Message and history both count towards the cost, so a longer conversation makes each
        // further question dearer.
        qint64 chars = body.value("message").toString().size();
        for (const QJsonValue &turn : body.value("history").toArray()) {
            const QJsonObject t = turn.toObject();
            if (!turn.isObject() || !t.value("role").isString() || !t.value("content").isString())
                return detail(400, "history turns need a role and a content");
            chars += t.value("content").toString().size();
        }
        const QString message = body.value("message").toString();
        std::vector<DemoSample> samples;
        if (options.samples)
            for (DemoSample &s : options.samples->all())
                if (s.ownerId == user->id)
                    samples.push_back(std::move(s));

        QString reply;
        // A sample_id takes precedence over keywords in the message. Among the keywords the first
        // match wins: a message naming both KRAS and cohort gets the KRAS reply.
        if (body.value("sample_id").isString()) {
            const QString id = body.value("sample_id").toString().toLower();
            const std::optional<DemoSample> sample =
                options.samples ? options.samples->sample(id) : std::optional<DemoSample>();
            // An unknown sample and one hidden from this user get the same text. Testing sample
            // first also keeps options.samples from being used when it is null.
            if (sample && options.samples->isVisible(id, user->id))
                reply = sampleReply(*sample, message);
            else
                reply = QStringLiteral("I cannot find sample %1 among yours.").arg(id);
        } else if (message.contains("BCR-ABL1", Qt::CaseInsensitive)) {
            reply = fusionReply(samples);
        } else if (message.contains("KRAS", Qt::CaseInsensitive)) {
            reply = krasReply(samples);
        } else if (message.contains("MYC", Qt::CaseInsensitive)) {
            reply = mycReply();
        } else if (message.contains("cohort", Qt::CaseInsensitive)) {
            reply = cohortReply(samples);
        } else {
            reply = genericReply(message);
        }

        // A flat 20 plus a quarter of the characters, rounded down: 40 characters sent and 163 in
        // the reply cost 20 + 203 / 4 = 70.
        const qint64 tokens = 20 + (chars + reply.size()) / 4;
        std::lock_guard lock(state->mutex);
        qint64 &used = state->usedToday[{user->id, QDateTime::currentDateTimeUtc().date()}];
        // Compares what was used before this request, so the last one may overshoot: with a limit
        // of 100 and 90 used, a request costing 70 is still answered and the next gets 429. A
        // refused request adds nothing.
        if (used >= options.dailyLimit)
            return jsonReply({{"error", "Daily token limit reached"},
                              {"tokens_used_today", used},
                              {"limit", options.dailyLimit}},
                             429);
        used += tokens;

        QString conversation = body.value("conversation_id").toString();
        // A missing or unknown id is replaced by a new one, so the client must go on with the id
        // in the reply.
        if (!state->conversations.count(conversation)) {
            conversation = QUuid::createUuid().toString(QUuid::WithoutBraces);
            state->conversations.insert(conversation);
        }
        // The remainder is held at 0 after an overshoot. The configured delay applies to this
        // reply only, not to the errors above.
        return jsonReply({{"reply", reply},
                          {"tokens_used", tokens},
                          {"tokens_remaining_today", std::max<qint64>(options.dailyLimit - used, 0)},
                          {"conversation_id", conversation}})
            .after(options.replyDelay);
    });
}

} // namespace backend
