#pragma once
// The small summaries at the right end of the result cards, over the rows as
// the sample record delivers them (hidden rows and delivered breakpoints
// included): intra- against inter-chromosomal SVs, CNVs by type, and the
// tumour mutation burden of the SNVs and indels. They update in place.

#include "dashboard/VariantRowHelpers.h"
#include "samples/AnyCodable.h"

#include <QList>
#include <QWidget>

class QLabel;

struct SVChromosomeCounts {
    qint64 intra = 0; // the two chromosome texts equal (a missing one is "")
    qint64 inter = 0;
    bool operator==(const SVChromosomeCounts &) const = default;
};
SVChromosomeCounts svChromosomeCounts(const QList<TableRow> &data);

struct CNVBucket {
    QString label;
    VariantColor color;
    qint64 count = 0;
    bool operator==(const CNVBucket &) const = default;
};
// Always four: "HOMOZYGOUS LOSS", "LOSS", "GAIN", "AMP", by the upper-cased "type".
QList<CNVBucket> cnvBuckets(const QList<TableRow> &data);

// The rows over a fixed 30 Mb: "1,333.3 mut/Mb".
QString tmbText(qint64 rowCount);

class SVInfographic : public QWidget {
    Q_OBJECT
public:
    explicit SVInfographic(const QList<TableRow> &data, QWidget *parent = nullptr);
    void setData(const QList<TableRow> &data);

private:
    QLabel *m_intra = nullptr;
    QLabel *m_inter = nullptr;
};

class CNVInfographic : public QWidget {
    Q_OBJECT
public:
    explicit CNVInfographic(const QList<TableRow> &data, QWidget *parent = nullptr);
    void setData(const QList<TableRow> &data);

private:
    QList<QLabel *> m_counts;
};

class SNVInfographic : public QWidget {
    Q_OBJECT
public:
    explicit SNVInfographic(const QList<TableRow> &data, QWidget *parent = nullptr);
    void setData(const QList<TableRow> &data);

private:
    QLabel *m_tmb = nullptr;
};
