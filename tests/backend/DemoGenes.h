#pragma once
// The demo genome's genes: what the genome data service's gene lookup,
// search, descriptions and gene track serve, and where the demo samples'
// variants lie, so a gene named in a table sits on its own chromosome.

#include <QStringView>

#include <span>

namespace backend::demo {

struct Gene {
    const char *name;
    const char *chrom;
    qint64 start;
    qint64 end;
    const char *strand;
    const char *transcript;
    int exons;
    bool cancer;
    const char *summary; // nullptr: the description service does not know it
    int proteinLength;   // residues of the protein of its main transcript
};

// Listed by name.
std::span<const Gene> genes();
// By name, in any case; nullptr when the demo genome has none of that name.
const Gene *gene(QStringView name);

} // namespace backend::demo
