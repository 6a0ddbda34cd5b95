#pragma once
// One structural-variant call: two breakends, each with a chromosome, an
// interval, a strand and a junction position, plus the call's other columns as
// text. The open sample's calls are built from its SV table rows.

#include <QString>
#include <QUuid>

#include <map>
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
    std::map<QString, QString> extra; // every other column, as text
    std::optional<qint64> sourceIndex; // the SV table row it came from
};
