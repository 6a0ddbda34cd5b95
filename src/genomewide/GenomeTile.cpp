/*
 * Converts the genome-wide replies between JSON and records in both directions, with the same keys
 * each way, and supplies fixed chromosome lengths and names. The base64 texts are carried as they
 * are; decoding them and checking their lengths against n_bins is left to the reader. The two
 * lookup functions return references to statics built on first use, so callers share one copy.
 */
#include "genomewide/GenomeTile.h"

ChromBinInfo ChromBinInfo::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // The last two values are both qint64, so swapping them would still compile.
    return {o.get<QString>(u"chrom"), o.get<qint64>(u"start_bin"), o.get<qint64>(u"n_bins")};
}

QJsonValue ChromBinInfo::toJson() const
{
    return json::ObjectWriter().put("chrom", chrom).put("start_bin", startBin).put("n_bins", nBins);
}

GenomeTileResponse GenomeTileResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    GenomeTileResponse r;
    r.nBins = o.get<qint64>(u"n_bins");
    r.resolution = o.get<qint64>(u"resolution");
    r.chromosomes = o.get<std::vector<ChromBinInfo>>(u"chromosomes");
    r.rowSums = o.get<QString>(u"row_sums");
    r.matrix = o.opt<QString>(u"matrix");
    return r;
}

QJsonValue GenomeTileResponse::toJson() const
{
    return json::ObjectWriter()
        .put("n_bins", nBins)
        .put("resolution", resolution)
        .put("chromosomes", chromosomes)
        .put("row_sums", rowSums)
        .put("matrix", matrix);
}

PoiRowResponse PoiRowResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<qint64>(u"n_bins"), o.get<qint64>(u"bin"), o.get<QString>(u"row")};
}

QJsonValue PoiRowResponse::toJson() const
{
    return json::ObjectWriter().put("n_bins", nBins).put("bin", bin).put("row", row);
}

const std::map<QString, qint64> &grch38ChromosomeLengths()
{
    // Sorted as text, with "chr10" before "chr2"; primaryChromosomeNames gives the usual order.
    static const std::map<QString, qint64> lengths{
        {"chr1", 248'956'422}, {"chr2", 242'193'529}, {"chr3", 198'295'559}, {"chr4", 190'214'555},
        {"chr5", 181'538'259}, {"chr6", 170'805'979}, {"chr7", 159'345'973}, {"chr8", 145'138'636},
        {"chr9", 138'394'717}, {"chr10", 133'797'422}, {"chr11", 135'086'622}, {"chr12", 133'275'309},
        {"chr13", 114'364'328}, {"chr14", 107'043'718}, {"chr15", 101'991'189}, {"chr16", 90'338'345},
        {"chr17", 83'257'441}, {"chr18", 80'373'285}, {"chr19", 58'617'616}, {"chr20", 64'444'167},
        {"chr21", 46'709'983}, {"chr22", 50'818'468}, {"chrX", 156'040'895}, {"chrY", 57'227'415}};
    return lengths;
}

const QStringList &primaryChromosomeNames()
{
    static const QStringList names = [] {
        QStringList n;
        // Numbers first, then X and Y; chromBinLayout lays out its bins in this order.
        for (int i = 1; i <= 22; ++i)
            n.append(QStringLiteral("chr%1").arg(i));
        n.append(QStringLiteral("chrX"));
        n.append(QStringLiteral("chrY"));
        return n;
    }();
    return names;
}
