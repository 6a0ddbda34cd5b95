#pragma once
// The replies of the genome data service's track and gene endpoints. Every key
// is matched exactly as the service writes it ("gene_name", never "geneName");
// unknown keys are ignored, a missing or mistyped required key fails the reply.

#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One feature of a BED track.
struct BedFeature {
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
    std::optional<QString> name;
    std::optional<double> score;
    std::optional<QString> strand;

    static BedFeature fromJson(const json::Value &v);
};

// GET track/bed.
struct BedResponse {
    std::vector<BedFeature> features;
    bool truncated = false; // the service cut the list short

    static BedResponse fromJson(const json::Value &v);
};

// One record of a VCF track; pos is the VCF's 1-based position.
struct VcfVariant {
    QString chrom;
    qint64 pos = 0;
    QString ref;
    std::optional<QString> alt;
    std::optional<double> qual;
    std::optional<QString> filter;

    static VcfVariant fromJson(const json::Value &v);
};

// GET track/vcf.
struct VcfResponse {
    std::vector<VcfVariant> variants;
    bool truncated = false;

    static VcfResponse fromJson(const json::Value &v);
};

// One transcript model of the gene track.
struct GenomicTranscript {
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
    QString geneName;
    QString transcriptId;
    QString strand; // "+" or "-"
    qint64 cdsStart = 0;
    qint64 cdsEnd = 0;
    // One inner list per exon, normally [start, end]; other lengths decode too.
    std::vector<std::vector<qint64>> exons;
    // One entry per exon; a null entry is an absent phase.
    std::optional<std::vector<std::optional<qint64>>> exonPhases;
    std::optional<bool> cancerRelevant;

    static GenomicTranscript fromJson(const json::Value &v);
};

// GET track/genes.
struct GeneResponse {
    std::vector<GenomicTranscript> transcripts;
    bool truncated = false;

    static GeneResponse fromJson(const json::Value &v);
};

// GET track/bigwig: one value per equal bin of the window, absent where the file
// has none.
struct BigWigResponse {
    std::vector<std::optional<double>> values;
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;

    static BigWigResponse fromJson(const json::Value &v);
};

// One gene found by name: the reply of genes/lookup and an item of genes/search.
// Its identity in lists is the symbol; equality covers all five fields.
struct GeneMatch {
    QString name;
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
    QString strand;

    const QString &id() const { return name; }

    static GeneMatch fromJson(const json::Value &v);
    friend bool operator==(const GeneMatch &, const GeneMatch &) = default;
};

size_t qHash(const GeneMatch &match, size_t seed = 0);

// GET genes/search.
struct GeneSearchResponse {
    std::vector<GeneMatch> matches; // in the service's order

    static GeneSearchResponse fromJson(const json::Value &v);
};

// GET genes/description. Unlike a transcript's, its "cancer_relevant" is required.
struct GeneDescription {
    QString name;
    QString summary;
    QStringList sources; // carried, not shown
    bool cancerRelevant = false;

    static GeneDescription fromJson(const json::Value &v);
};
