/*
 * Decodes the curation records from JSON and derives from one annotation what the views show:
 * whether the row counts as unannotated, its label and its disease counts. SVAnnotation::fromJson
 * decodes the nested records along with its own members. Each derived function has two overloads:
 * the one taking an optional passes a pointer, null when absent, to the other, which holds the
 * logic. Nothing is cached, so each call works from the annotation it is given.
 */
#include "dataservice/SvAnnotation.h"

#include <QLocale>

#include <algorithm>

ChosenKnownSV ChosenKnownSV::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    ChosenKnownSV c;
    c.knownSvId = o.get<QUuid>(u"knownSvId");
    c.description = o.get<QString>(u"description");
    // Kept optional because displayLabel treats an absent gene differently from a present but
    // empty one.
    c.gene1 = o.opt<QString>(u"gene1");
    c.gene2 = o.opt<QString>(u"gene2");
    c.tumorType = o.opt<QString>(u"tumorType");
    c.source = o.get<QString>(u"source");
    c.precision = o.get<QString>(u"precision");
    c.strandSource = o.get<QString>(u"strandSource");
    return c;
}

KnownSVCandidate KnownSVCandidate::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    KnownSVCandidate c;
    c.knownSvId = o.get<QUuid>(u"knownSvId");
    c.delta = o.get<qint64>(u"delta");
    // Three states: true, false, and absent when there is no verdict.
    c.orientationMatch = o.opt<bool>(u"orientationMatch");
    c.description = o.get<QString>(u"description");
    c.gene1 = o.opt<QString>(u"gene1");
    c.gene2 = o.opt<QString>(u"gene2");
    c.tumorType = o.opt<QString>(u"tumorType");
    c.source = o.get<QString>(u"source");
    return c;
}

CommunityCandidate CommunityCandidate::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    CommunityCandidate c;
    c.communitySvId = o.get<QUuid>(u"communitySvId");
    c.delta = o.get<qint64>(u"delta");
    c.orientationMatch = o.opt<bool>(u"orientationMatch");
    c.svClass = o.get<QString>(u"svClass");
    c.description = o.get<QString>(u"description");
    c.tumorType = o.opt<QString>(u"tumorType");
    c.submittedAt = o.get<QString>(u"submittedAt");
    c.shareConsent = o.get<bool>(u"shareConsent");
    c.submitterName = o.opt<QString>(u"submitterName");
    c.submitterEmail = o.opt<QString>(u"submitterEmail");
    c.submitterAffiliation = o.opt<QString>(u"submitterAffiliation");
    // Read by hand so that a missing or mistyped flag does not fail the decoding; an error here
    // would cost SVAnnotation::fromJson the whole community list.
    const json::Value mine = o[u"isMine"];
    c.isMine = mine.isBool() && mine.toBool();
    return c;
}

SVAnnotation SVAnnotation::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    SVAnnotation a;
    a.variantKey = o.get<QString>(u"variantKey");
    a.annotationSource = o.get<QString>(u"annotationSource");
    a.annotatedAt = o.get<QString>(u"annotatedAt");
    // Outside the try block below: a DecodingError from chosen, candidates or aggregation leaves
    // this function, and the caller gets no annotation.
    a.chosen = o.opt<ChosenKnownSV>(u"chosen");
    a.candidates = o.get<std::vector<KnownSVCandidate>>(u"candidates");
    // The community list is a bonus: whatever is wrong with it drops it whole.
    const json::Value community = o[u"communityCandidates"];
    if (community.isArray()) {
        try {
            a.communityCandidates = community.as<std::vector<CommunityCandidate>>();
        } catch (const json::DecodingError &) {
            // Only decoding errors are absorbed here; any other exception passes through.
            a.communityCandidates.clear();
        }
    }
    a.aggregation = o.get<std::map<QString, qint64>>(u"aggregation");
    return a;
}

bool SVAnnotation::isUnannotated(const std::optional<SVAnnotation> &annotation)
{
    return isUnannotated(annotation ? &*annotation : nullptr);
}

// Catalogue candidates do not count: a row that has them but no pick and no described community
// match is still unannotated. An empty community list makes none_of true.
bool SVAnnotation::isUnannotated(const SVAnnotation *a)
{
    if (!a)
        return true;
    if (a->chosen)
        return false;
    return std::none_of(a->communityCandidates.begin(), a->communityCandidates.end(),
                        [](const CommunityCandidate &c) { return !c.description.isEmpty(); });
}

QString SVAnnotation::displayLabel(const std::optional<SVAnnotation> &annotation)
{
    return displayLabel(annotation ? &*annotation : nullptr);
}

QString SVAnnotation::displayLabel(const SVAnnotation *a)
{
    static const QString none = QStringLiteral("(no annotation)");
    if (!a)
        return none;
    if (const auto &c = a->chosen) {
        // Tests presence, not content, and keeps the stored order: "BCR" and "ABL1" give
        // "BCR::ABL1".
        if (c->gene1 && c->gene2)
            return *c->gene1 + QLatin1String("::") + *c->gene2;
        // At most one gene is present from here on. If it is empty, the description gets its turn.
        if (c->gene1 || c->gene2) {
            const QString &gene = c->gene1 ? *c->gene1 : *c->gene2;
            if (!gene.isEmpty())
                return gene;
        }
        if (!c->description.isEmpty())
            return c->description;
        // Reached only with an empty description and no usable gene. Both absent give "?::?"; an
        // empty gene1 with gene2 absent gives "::?".
        return c->gene1.value_or(QStringLiteral("?")) + QLatin1String("::") +
               c->gene2.value_or(QStringLiteral("?"));
    }
    if (!a->communityCandidates.empty() && !a->communityCandidates.front().description.isEmpty())
        return a->communityCandidates.front().description;
    return none;
}

SVAnnotation::Summary SVAnnotation::aggregationSummary(const std::optional<SVAnnotation> &annotation)
{
    return aggregationSummary(annotation ? &*annotation : nullptr);
}

SVAnnotation::Summary SVAnnotation::aggregationSummary(const SVAnnotation *a)
{
    if (!a)
        return {};
    std::vector<std::pair<QString, qint64>> pairs;
    // The two sources are never mixed: a single entry in aggregation means the community matches
    // are not counted.
    if (!a->aggregation.empty()) {
        pairs.assign(a->aggregation.begin(), a->aggregation.end());
    } else {
        // Matches without a disease are left out: "Lymphoma", "Lymphoma" and an absent one give
        // Lymphoma 2.
        std::map<QString, qint64> counts;
        for (const CommunityCandidate &c : a->communityCandidates)
            if (c.tumorType && !c.tumorType->isEmpty())
                ++counts[*c.tumorType];
        pairs.assign(counts.begin(), counts.end());
    }
    if (pairs.empty())
        return {};
    // QString's operator< compares UTF-16 code units, not by locale.
    std::sort(pairs.begin(), pairs.end(), [](const auto &x, const auto &y) {
        // Lymphoma 3, Glioma 2 and Adenoma 2 sort as Lymphoma, Adenoma, Glioma. Names are unique,
        // coming from map keys, so the order is fully determined although std::sort is not stable.
        return x.second != y.second ? x.second > y.second : x.first < y.first;
    });
    // Constructed on each call, so a changed default locale takes effect at the next summary.
    const QLocale locale;
    Summary s;
    QStringList lines;
    lines.reserve(qsizetype(pairs.size()));
    for (const auto &[name, count] : pairs) {
        const QString formatted = locale.toString(count);
        // Only the chips stop at three; the loop goes on for the tooltip, so five diseases give
        // three chips and five lines.
        if (s.chips.size() < 3)
            s.chips.append(name + QLatin1String(" (") + formatted + u')');
        lines.append(name + QLatin1String(": ") + formatted);
    }
    s.tooltip = lines.join(u'\n');
    return s;
}
