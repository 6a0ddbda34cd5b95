#pragma once
// Chromosome bands with their Giemsa stains, from the tables the application
// carries for hg38, hg19 and mm10.

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>

struct Cytoband {
    QString chrom;
    qint64 start = 0; // as written; the band is [start, end)
    qint64 end = 0;
    QString name;     // may be empty
    QString stain;    // may be empty; "acen" marks the centromere

    // Bands per chromosome, in the order of the file's lines. Empty means no
    // bands are known.
    using Table = QHash<QString, QList<Cytoband>>;

    // The table of an assembly name (matched whole after lower-casing: "GRCh38",
    // "hg19", "mm9" ...). Never fails: an unknown name, a missing or unreadable
    // table gives an empty table. Reads the file anew on each call.
    static Table loadBands(const QString &assembly);
    // The same, reading the tables from directory instead of the bundled ones.
    static Table loadBands(const QString &assembly, const QString &directory);

    // The table's file name stem ("cytobands_hg38") for an assembly name.
    static std::optional<QString> tableName(const QString &assembly);
    // Parses tab-separated lines; lines with fewer than five fields or a start
    // or end that is not a strict decimal integer are skipped.
    static Table parseBands(QStringView text);

    // The assembly whose chromosome 1 has exactly the size of "chr1" in sizes
    // ("hg38", "hg19" or "mm10"), else the empty text.
    static QString inferAssembly(const std::map<QString, qint64> &sizes);

    // The fill opacity of the band's stain, 0 to 1 (0: not filled).
    double shade() const;

    friend bool operator==(const Cytoband &, const Cytoband &) = default;
};
