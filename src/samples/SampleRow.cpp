/*
 * Turns a decoded list answer into rows and summaries, and turns the sort and scope choices into
 * query text. SamplesResponse decodes its rows through SampleRow, which in turn decodes its
 * FindingsSummary.
 */
#include "samples/SampleRow.h"

FindingsSummary FindingsSummary::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // The braces fill the members by position, so this order must follow the declaration in the
    // struct.
    return {o.get<QMap<QString, qint64>>(u"variantCounts"), o.get<AnyCodable::Map>(u"metrics"),
            o.get<QList<QString>>(u"highlights")};
}

SampleRow SampleRow::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    SampleRow r;
    r.sampleId = o.get<QUuid>(u"sampleId");
    r.sampleName = o.get<QString>(u"sampleName");
    r.tumorType = o.opt<QString>(u"tumorType");
    r.reportId = o.opt<QString>(u"reportId");
    r.reportDate = o.opt<QString>(u"reportDate");
    r.isPublic = o.opt<bool>(u"isPublic");
    r.isYours = o.opt<bool>(u"isYours");
    r.ownerUsername = o.opt<QString>(u"ownerUsername");
    r.findingsSummary = o.get<FindingsSummary>(u"findingsSummary");
    return r;
}

SamplesResponse SamplesResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Also filled by position: total, limit and offset share one type, so swapping two of them
    // would still compile and put wrong numbers in the list.
    return {o.get<QList<SampleRow>>(u"samples"), o.get<qint64>(u"total"), o.opt<qint64>(u"totalInDb"),
            o.get<qint64>(u"limit"), o.get<qint64>(u"offset")};
}

QString wireValue(SortColumn column)
{
    switch (column) {
    case SortColumn::sampleName: return QStringLiteral("sample_name");
    case SortColumn::tumorType: return QStringLiteral("tumor_type");
    case SortColumn::reportDate: return QStringLiteral("report_date");
    }
    // Reached only for a value outside the enumerators. Without a default case, compilers can warn
    // when a new column has no wire value.
    return QString();
}

QString wireValue(SortDirection direction)
{
    return direction == SortDirection::desc ? QStringLiteral("desc") : QStringLiteral("asc");
}

QString wireValue(SampleScope scope)
{
    switch (scope) {
    case SampleScope::owned: return QStringLiteral("owned");
    case SampleScope::shared: return QStringLiteral("shared");
    case SampleScope::all: return QStringLiteral("all");
    }
    return QString();
}
