/*
 * Converts the info record from and to JSON, field by field; both directions must use the same
 * keys, or a written record would not read back.
 */
#include "dataservice/InfoResponse.h"

InfoResponse InfoResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    InfoResponse r;
    r.resolutions = o.get<std::vector<qint64>>(u"resolutions");
    r.chromosomes = o.get<QStringList>(u"chromosomes");
    // opt goes with the std::optional members and get with the plain ones, so making a field
    // optional means changing its call here too.
    r.assembly = o.opt<QString>(u"assembly");
    r.chromsizes = o.get<std::map<QString, qint64>>(u"chromsizes");
    r.normalizations = o.opt<QStringList>(u"normalizations");
    r.avgLinkageMeanAtRef = o.opt<double>(u"avg_linkage_mean_at_ref");
    r.avgLinkageRefRes = o.opt<qint64>(u"avg_linkage_ref_res");
    r.cache = o.opt<QString>(u"cache");
    return r;
}

QJsonValue InfoResponse::toJson() const
{
    // A new field needs its line here as well as in fromJson.
    return json::ObjectWriter()
        .put(QStringLiteral("resolutions"), resolutions)
        .put(QStringLiteral("chromosomes"), chromosomes)
        .put(QStringLiteral("assembly"), assembly)
        .put(QStringLiteral("chromsizes"), chromsizes)
        .put(QStringLiteral("normalizations"), normalizations)
        .put(QStringLiteral("avg_linkage_mean_at_ref"), avgLinkageMeanAtRef)
        .put(QStringLiteral("avg_linkage_ref_res"), avgLinkageRefRes)
        .put(QStringLiteral("cache"), cache);
}
