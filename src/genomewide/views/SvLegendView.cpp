/*
 * Measures and draws a row of coloured swatches with their labels. The static legendSize() and
 * paintLegend() do the work for the widget and need no instance, so other painters can draw the
 * same legend. Both step through the entries with the same font and spacings and must change
 * together, or the drawing no longer fits the size reported.
 */
#include "genomewide/views/SvLegendView.h"

#include "genomewide/views/GenomeWideStyle.h"

#include "dataservice/SvCall.h"
#include "ui/LabelColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double itemSpacing = 12;
constexpr double swatchGap = 4;
constexpr double swatchHeight = 10;

double swatchWidth(SvLegendShape shape) { return shape == SvLegendShape::circle ? 10 : 14; }

} // namespace

SvLegendView::SvLegendView(SvLegendShape shape, std::vector<Entry> entries, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("svLegend"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::vector<SvLegendView::Entry> SvLegendView::standardEntries()
{
    return {{QStringLiteral("TLOC"), SystemColor::purple()},
            {QStringLiteral("DUP"), SystemColor::red()},
            {QStringLiteral("DEL"), SystemColor::lightBlue()},
            {QStringLiteral("INV"), SystemColor::orange()}};
}

void SvLegendView::setEntries(std::vector<Entry> entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    // New labels can change the width, and with a fixed size policy the layout follows sizeHint(),
    // so it has to be told as well as repainted.
    updateGeometry();
    update();
}

QSize SvLegendView::legendSize(SvLegendShape shape, const std::vector<Entry> &entries)
{
    const QFontMetricsF fm(genomewide::systemFont(11));
    double w = 0;
    // The spacing goes between entries only: two rings with labels 30 and 20 wide need 10 + 4 + 30
    // + 12 + 10 + 4 + 20 = 90.
    for (size_t i = 0; i < entries.size(); ++i)
        w += (i ? itemSpacing : 0) + swatchWidth(shape) + swatchGap + fm.horizontalAdvance(entries[i].label);
    return {int(std::ceil(w)), int(std::ceil(std::max(swatchHeight, fm.height())))};
}

QSize SvLegendView::sizeHint() const { return legendSize(m_shape, m_entries); }

void SvLegendView::paintLegend(QPainter &p, QPointF origin, SvLegendShape shape, const std::vector<Entry> &entries,
                               const QColor &labelColor)
{
    const QFont font = genomewide::systemFont(11);
    const QFontMetricsF fm(font);
    const double h = std::max(swatchHeight, fm.height());
    const double midY = origin.y() + h / 2;
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    double x = origin.x();
    for (const Entry &e : entries) {
        if (shape == SvLegendShape::circle) {
            p.setPen(QPen(e.color, 1.5));
            p.setBrush(Qt::NoBrush);
            // The ring's stroke stays inside its 10 × 10 frame.
            p.drawEllipse(QRectF(x + 0.75, midY - 5 + 0.75, 8.5, 8.5));
        } else {
            p.fillRect(QRectF(x, midY - 1, 14, 2), e.color);
        }
        x += swatchWidth(shape) + swatchGap;
        const double tw = fm.horizontalAdvance(e.label);
        p.setPen(labelColor);
        // The extra unit of width leaves room for rounding and is not added to x.
        p.drawText(QRectF(x, origin.y(), tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, e.label);
        x += tw + itemSpacing;
    }
    p.restore();
}

void SvLegendView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize s = legendSize(m_shape, m_entries);
    // Centres the legend vertically when the widget is taller than its hint.
    paintLegend(p, QPointF(0, (height() - s.height()) / 2.0), m_shape, m_entries, ui::secondaryLabel(palette()));
}
