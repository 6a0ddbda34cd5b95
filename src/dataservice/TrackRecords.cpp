/*
 * Decodes the track and gene replies of the data service into plain records. The list replies read
 * an array under their own key, with an item type that has its own fromJson. Keys read with get
 * must be present, while those read with opt may be missing and leave an empty optional. Nothing
 * here checks the values themselves, such as start against end or the length of an exon list.
 * GeneMatch also gets a hash, so it can serve as a key in Qt's hashed containers.
 */
#include "dataservice/TrackRecords.h"

BedFeature BedFeature::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    BedFeature f;
    f.chrom = o.get<QString>(u"chrom");
    f.start = o.get<qint64>(u"start");
    f.end = o.get<qint64>(u"end");
    f.name = o.opt<QString>(u"name");
    f.score = o.opt<double>(u"score");
    f.strand = o.opt<QString>(u"strand");
    return f;
}

BedResponse BedResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Positional: the two values must keep the declaration order of BedResponse.
    return {o.get<std::vector<BedFeature>>(u"features"), o.get<bool>(u"truncated")};
}

VcfVariant VcfVariant::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    VcfVariant r;
    r.chrom = o.get<QString>(u"chrom");
    r.pos = o.get<qint64>(u"pos");
    r.ref = o.get<QString>(u"ref");
    r.alt = o.opt<QString>(u"alt");
    r.qual = o.opt<double>(u"qual");
    r.filter = o.opt<QString>(u"filter");
    return r;
}

VcfResponse VcfResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<std::vector<VcfVariant>>(u"variants"), o.get<bool>(u"truncated")};
}

GenomicTranscript GenomicTranscript::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    GenomicTranscript t;
    t.chrom = o.get<QString>(u"chrom");
    t.start = o.get<qint64>(u"start");
    t.end = o.get<qint64>(u"end");
    t.geneName = o.get<QString>(u"gene_name");
    t.transcriptId = o.get<QString>(u"transcript_id");
    t.strand = o.get<QString>(u"strand");
    t.cdsStart = o.get<qint64>(u"cds_start");
    t.cdsEnd = o.get<qint64>(u"cds_end");
    t.exons = o.get<std::vector<std::vector<qint64>>>(u"exons");
    // Two levels of absence: the outer optional is for a missing list, the inner ones for single
    // null phases.
    t.exonPhases = o.opt<std::vector<std::optional<qint64>>>(u"exon_phases");
    t.cancerRelevant = o.opt<bool>(u"cancer_relevant");
    return t;
}

GeneResponse GeneResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<std::vector<GenomicTranscript>>(u"transcripts"), o.get<bool>(u"truncated")};
}

BigWigResponse BigWigResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    BigWigResponse r;
    // Absent bins keep their place, so the index still gives the bin.
    r.values = o.get<std::vector<std::optional<double>>>(u"values");
    r.chrom = o.get<QString>(u"chrom");
    r.start = o.get<qint64>(u"start");
    r.end = o.get<qint64>(u"end");
    return r;
}

GeneMatch GeneMatch::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    GeneMatch m;
    m.name = o.get<QString>(u"name");
    m.chrom = o.get<QString>(u"chrom");
    m.start = o.get<qint64>(u"start");
    m.end = o.get<qint64>(u"end");
    m.strand = o.get<QString>(u"strand");
    return m;
}

size_t qHash(const GeneMatch &m, size_t seed)
{
    // Uses no field that operator== ignores, since equal matches must hash equally.
    return qHashMulti(seed, m.name, m.chrom, m.start, m.end, m.strand);
}

GeneSearchResponse GeneSearchResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<std::vector<GeneMatch>>(u"matches")};
}

GeneDescription GeneDescription::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    GeneDescription d;
    d.name = o.get<QString>(u"name");
    d.summary = o.get<QString>(u"summary");
    d.sources = o.get<QStringList>(u"sources");
    d.cancerRelevant = o.get<bool>(u"cancer_relevant");
    return d;
}
