/*
 * Turns lists of table rows into a few headline figures and shows them in small widgets. Free
 * functions do the counting and know nothing of widgets, while each widget builds its labels once
 * in its constructor and then passes its rows to its own setData. Later calls to setData only
 * replace the label texts, so layout, fonts and colours stay as built. No rows are kept: every
 * figure is worked out from the list passed in.
 */
#include "dashboard/Infographics.h"

#include "dashboard/NumberText.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A column the row lacks reads as a null string, which compares equal to an empty one.
QString cell(const TableRow &row, const char *key)
{
    const auto it = row.constFind(QLatin1String(key));
    return it == row.cend() ? QString() : it->stringValue();
}

QLabel *label(const QFont &font, QWidget *parent, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QFont bold(QFont f)
{
    f.setBold(true);
    return f;
}

// Colours set on a label's palette, again after every appearance switch.
void colour(QLabel *l, std::function<QColor()> color)
{
    // The colour comes as a function so that each run reads the value then in force. Starting from
    // the label's present palette keeps its other roles.
    ui::followAppearance(l, [l, color = std::move(color)] {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color());
        l->setPalette(p);
    });
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *l = label(ui::TextStyle::caption2(), parent, text);
    // Read from the application's palette, since the label's own has its WindowText overwritten by
    // this very colour.
    colour(l, [] { return ui::secondaryLabel(QGuiApplication::palette()); });
    return l;
}

// Resolves its colour against the palette at each paint, so unlike the labels it needs no handler
// for appearance switches.
class Dot : public QWidget {
public:
    Dot(VariantColor color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color.resolved(palette()));
        p.drawEllipse(rect());
    }

private:
    VariantColor m_color;
};

// Paired by index with the labels below. The order here is also the order of the buckets and so of
// the columns on screen; the loops over both arrays run to a literal 4.
const char *const bucketTypes[] = {"HOM_LOSS", "LOSS", "GAIN", "AMP"};
const char *const bucketLabels[] = {"HOMOZYGOUS LOSS", "LOSS", "GAIN", "AMP"};

} // namespace

SVChromosomeCounts svChromosomeCounts(const QList<TableRow> &data)
{
    SVChromosomeCounts c;
    for (const TableRow &row : data)
        if (cell(row, "chrom1") == cell(row, "chrom2"))
            ++c.intra;
    // The remainder, so both counts add up to the number of rows: 5 rows with 3 matching pairs
    // give 2. A row lacking both chromosomes has counted as intra.
    c.inter = data.size() - c.intra;
    return c;
}

QList<CNVBucket> cnvBuckets(const QList<TableRow> &data)
{
    QList<CNVBucket> buckets;
    for (int i = 0; i < 4; ++i)
        buckets.append({QLatin1String(bucketLabels[i]), cnvTypeColor(QLatin1String(bucketTypes[i])), 0});
    for (const TableRow &row : data) {
        // "gain" lands in the GAIN bucket, while a type outside the four, or none, is counted
        // nowhere, so the buckets can add up to less than the number of rows.
        const QString type = cell(row, "type").toUpper();
        for (int i = 0; i < 4; ++i)
            if (type == QLatin1String(bucketTypes[i])) {
                ++buckets[i].count;
                break;
            }
    }
    return buckets;
}

// Dividing as double keeps the fraction: 45 rows give "1.5 mut/Mb", 60 give "2 mut/Mb".
QString tmbText(qint64 rowCount) { return numberText(double(rowCount) / 30.0) + QStringLiteral(" mut/Mb"); }

SVInfographic::SVInfographic(const QList<TableRow> &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("svInfographic"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Captures the local row layout by reference, so it must not be kept beyond the constructor.
    const auto block = [&](const QString &text, std::function<QColor()> color) {
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel *count = label(bold(ui::TextStyle::title3()), this);
        colour(count, color);
        column->addWidget(count);
        column->addWidget(caption(text, this));
        row->addLayout(column);
        return count;
    };
    m_intra = block(QStringLiteral("Intra-chr"), [] { return ui::Color::brandNavy.current(); });
    m_inter = block(QStringLiteral("Inter-chr"), [] { return ui::Color::accentOrange(); });
    m_intra->setObjectName(QStringLiteral("intraCount"));
    m_inter->setObjectName(QStringLiteral("interCount"));
    // Comes last because setData uses both labels without a null check.
    setData(data);
}

void SVInfographic::setData(const QList<TableRow> &data)
{
    const SVChromosomeCounts c = svChromosomeCounts(data);
    m_intra->setText(QString::number(c.intra));
    m_inter->setText(QString::number(c.inter));
}

CNVInfographic::CNVInfographic(const QList<TableRow> &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cnvInfographic"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // An empty list still yields all four buckets, which supply the labels and colours here; the
    // counts follow from setData below.
    for (const CNVBucket &b : cnvBuckets({})) {
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *top = new QHBoxLayout;
        top->setSpacing(3);
        top->addStretch(1);
        top->addWidget(new Dot(b.color, this), 0, Qt::AlignVCenter);
        QLabel *count = label(bold(ui::TextStyle::caption()), this);
        // All four count labels share this name, so only their order tells them apart.
        count->setObjectName(QStringLiteral("cnvCount"));
        top->addWidget(count);
        top->addStretch(1);
        column->addLayout(top);
        column->addWidget(caption(b.label, this));
        row->addLayout(column);
        // Appended in bucket order, which setData relies on to match label i with bucket i.
        m_counts.append(count);
    }
    setData(data);
}

void CNVInfographic::setData(const QList<TableRow> &data)
{
    const QList<CNVBucket> buckets = cnvBuckets(data);
    for (int i = 0; i < m_counts.size(); ++i)
        m_counts[i]->setText(QString::number(buckets[i].count));
}

SNVInfographic::SNVInfographic(const QList<TableRow> &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("snvInfographic"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_tmb = label(bold(ui::TextStyle::title3()), this);
    m_tmb->setObjectName(QStringLiteral("tmbText"));
    colour(m_tmb, [] { return ui::Color::brandNavy.current(); });
    column->addWidget(m_tmb);
    column->addWidget(caption(QStringLiteral("Tumor Mutation Burden"), this));
    setData(data);
}

// Only the number of rows matters here; no cell is read, and an empty list shows a burden of zero.
void SNVInfographic::setData(const QList<TableRow> &data) { m_tmb->setText(tmbText(data.size())); }
