/*
 * Finds the chromosome bands for an assembly name and derives a few facts from bands and
 * chromosome sizes. The path runs from the name to a file stem, then through reading and UTF-8
 * decoding to parseBands. A failure on that path ends in an empty table, so a caller cannot tell
 * an unknown name from an unreadable file.
 */
#include "dataservice/Cytoband.h"

#include "core/Text.h"

#include <QFile>

// The bundled tables live in the static resources library, which registers
// nothing by itself. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initBundledResources()
{
    // The initializer of a local static runs once, on the first call, even when several threads
    // arrive together; later calls cost next to nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

std::optional<QString> Cytoband::tableName(const QString &assembly)
{
    const QString name = assembly.toLower();
    static const QStringList hg38{"hg38", "grch38", "grch38.p14", "grch38.p13", "hg38_1",
                                  "hg38_noscaf"};
    // Entries must be lower-case, since the name is lower-cased before the lookup. Several
    // assemblies share a table: "NCBI36" becomes "ncbi36" and yields cytobands_hg19.
    static const QStringList hg19{"hg19", "grch37", "grch37.p13", "ncbi36", "hg18"};
    static const QStringList mm10{"mm10", "grcm38", "grcm38.p6", "mm9"};
    if (hg38.contains(name))
        return QStringLiteral("cytobands_hg38");
    if (hg19.contains(name))
        return QStringLiteral("cytobands_hg19");
    if (mm10.contains(name))
        return QStringLiteral("cytobands_mm10");
    return std::nullopt;
}

Cytoband::Table Cytoband::loadBands(const QString &assembly)
{
    if (!tableName(assembly))
        return {};
    initBundledResources();
    // With ":" as directory the path becomes ":/cytobands_hg38.tsv", which QFile reads from the
    // compiled-in resources, so they must be registered first.
    return loadBands(assembly, QStringLiteral(":"));
}

Cytoband::Table Cytoband::loadBands(const QString &assembly, const QString &directory)
{
    const auto name = tableName(assembly);
    if (!name)
        return {};
    QFile file(directory + u'/' + *name + QStringLiteral(".tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a partly read table
    // would pass as a whole one.
    if (file.error() != QFileDevice::NoError)
        return {};
    const std::optional<QString> text = core::utf8Text(bytes);
    if (!text)
        return {}; // not UTF-8 text: unreadable
    return parseBands(*text);
}

Cytoband::Table Cytoband::parseBands(QStringView text)
{
    Table table;
    for (QStringView line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Dropping an empty name would move the stain to index 3 and leave the line one field
        // short.
        const QList<QStringView> fields = line.split(u'\t'); // keeps empty fields
        if (fields.size() < 5)
            continue;
        const auto start = core::parseStrictInt64(fields[1]);
        const auto end = core::parseStrictInt64(fields[2]);
        if (!start || !end)
            continue; // also drops the column-name line
        Cytoband band;
        band.chrom = fields[0].toString();
        band.start = *start;
        band.end = *end;
        band.name = fields[3].toString();
        band.stain = fields[4].toString();
        table[band.chrom].append(std::move(band));
    }
    return table;
}

double Cytoband::shade() const
{
    if (stain == u"gneg")
        return 0;
    if (stain == u"gpos25")
        return 0.25;
    if (stain == u"gpos50")
        return 0.5;
    if (stain == u"gpos75")
        return 0.75;
    if (stain == u"gpos100")
        return 1.0;
    if (stain == u"gvar")
        return 0.8;
    if (stain == u"stalk")
        return 0.55;
    // Unlisted stains, "acen" and the empty one included, look the same as "gneg" here; a caller
    // that draws centromeres has to test the stain itself.
    return 0;
}

QString Cytoband::inferAssembly(const std::map<QString, qint64> &sizes)
{
    const auto chr1 = sizes.find(QStringLiteral("chr1"));
    if (chr1 == sizes.end())
        return {};
    // Only an exact length counts: 248956421 gives the empty text, as does a map whose key is "1"
    // instead of "chr1".
    switch (chr1->second) {
    case 248'956'422: return QStringLiteral("hg38");
    case 249'250'621: return QStringLiteral("hg19");
    case 195'471'971: return QStringLiteral("mm10");
    default: return {};
    }
}
