#pragma once
// One structural-variant call: two breakends, each with a chromosome, an
// interval, a strand and a junction position, plus the call's other columns as
// text. The open sample's calls are built from its SV table rows. Beside it,
// the display helpers every SV view shares: its colour, its labels and the
// sort number of a chromosome.

#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

struct SvCall {
    // Identity of this value (copies keep it); never read from data.
    QUuid id = QUuid::createUuid();
    QString chrom1;
    qint64 start1 = 0;
    qint64 end1 = 0;
    QString chrom2;
    qint64 start2 = 0;
    qint64 end2 = 0;
    QString name;                 // empty when the data has none
    std::optional<double> score;  // absent when the data has none
    QString strand1 = QStringLiteral("+");
    QString strand2 = QStringLiteral("+");
    qint64 breakpoint1 = 0;       // end1 on "+", else start1
    qint64 breakpoint2 = 0;
    // Every other column, as text; shared by copies of the call (the
    // curated and visible lists copy thousands of calls).
    QMap<QString, QString> extra;
    std::optional<qint64> sourceIndex; // the SV table row it came from

    // "svs:" and the source index; absent without one.
    std::optional<QString> variantKey() const;

    // By the strands of the two ends taken in breakpoint order: purple between
    // chromosomes, light blue for "+"/"-", red for "-"/"+", orange for equal
    // strands, purple for any other strand text.
    QColor color() const;
    // "Deletion (250.0 kb)", "Duplication (…)" or "Inversion (…)", by the strands
    // in breakpoint order.
    QString typeLabel() const;
    // "t(9;22)(q34.12;q11.23)", or "t(9;22)" unless both bands are known; the
    // ends ordered by chromosomeNumber.
    QString translocationLabel(const Cytoband::Table &bands) const;
    // The annotation's label for an annotated call, else typeLabel within one
    // chromosome and translocationLabel between two.
    QString displayLabel(const SVAnnotations &annotations, const Cytoband::Table &bands) const;
};

// The colour of an SV by its two ends: purple between chromosomes; within one,
// by the strands in breakpoint order (the lower end first, end 1 on a tie).
QColor svColor(const QString &chrom1, qint64 bp1, const QString &strand1, const QString &chrom2, qint64 bp2,
               const QString &strand2);

// The fixed system colours of the SV and variant views (not following the
// appearance).
namespace SystemColor {
QColor purple();
QColor red();
QColor orange();
QColor green();
QColor lightBlue(); // sRGB 0.3, 0.65, 0.9
} // namespace SystemColor

// |a − b| without signed overflow (breakpoints are server data), saturating.
qint64 svSpan(qint64 a, qint64 b);

// "999 bp", "1.0 kb", "1000.0 kb", "1.5 Mb": always one decimal in kb and Mb.
QString formatSvSize(qint64 bp);

// The sort number of a chromosome: its number after an optional "chr" (any
// case), 23 for X, 24 for Y, the largest value for anything else.
qint64 chromosomeNumber(QStringView name);

// The first band of chrom's array with start <= position < end.
std::optional<QString> cytobandName(qint64 position, const QString &chrom,
                                    const Cytoband::Table &bands);
// The first band of the list with start <= position < end (its chromosome is not
// checked).
std::optional<Cytoband> cytoband(qint64 position, const QList<Cytoband> &bands);

// True when the call has a source index and its annotation is not unannotated.
bool isSvAnnotated(const SvCall &call, const SVAnnotations &annotations);
