/*
 * Maps genomic positions to x and paints them, as filled boxes for BED features and thin vertical
 * lines for variants. The setters store the records with their region and schedule a repaint;
 * paintEvent then derives the geometry afresh through the static functions boxes and lineXs, which
 * depend on their arguments alone. Both go through xOf, which mirrors reversed regions and divides
 * by the region's span, so both return an empty list for a span below 1 before reaching it.
 */
#include "viewer/tracks/FeatureTrackViews.h"

#include "ui/Palette.h"

#include <QPainter>

#include <cmath>

namespace tracks {

namespace {

// x of a position, mirrored in a reversed region.
double xOf(double bp, const RegionSpec &region, double w)
{
    const double span = double(region.endBp - region.startBp);
    // For 100 to 200 on a width of 500, position 120 lies at 20 / 100 * 500 = 100, or at 80 / 100
    // * 500 = 400 when reversed.
    const double off = region.reversed ? double(region.endBp) - bp : bp - double(region.startBp);
    return off / span * w;
}

} // namespace

BedTrackView::BedTrackView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bedTrackView"));
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BedTrackView::setFeatures(std::vector<BedFeature> features, RegionSpec region)
{
    m_features = std::move(features);
    m_region = std::move(region);
    update();
}

std::vector<BedTrackView::Box> BedTrackView::boxes(const std::vector<BedFeature> &features, const RegionSpec &region,
                                                   QSizeF size)
{
    std::vector<Box> out;
    const qint64 span = region.endBp - region.startBp;
    const double w = size.width(), h = size.height();
    if (span < 1)
        return out;
    for (const BedFeature &f : features) {
        // Half-open overlap: a feature that ends exactly at startBp or starts at endBp is left
        // out. One that sticks out keeps its full extent, so x may be negative.
        if (!(region.startBp < f.end && f.start < region.endBp))
            continue;
        // A reversed region draws from the feature's end.
        const double x = xOf(double(region.reversed ? f.end : f.start), region, w);
        // Keeps tiny features visible: 200 bp of 1,000,000 on 500 px would be 0.1 px wide and
        // becomes 1.
        const double bw = std::max(double(f.end - f.start) / double(span) * w, 1.0);
        const QString name = bw > 40 && f.name && !f.name->isEmpty() ? *f.name : QString();
        out.push_back({QRectF(x, 4, bw, h - 8), name});
    }
    return out;
}

void BedTrackView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    const QColor orange = ui::Color::accentOrange();
    for (const Box &b : boxes(m_features, m_region, size())) {
        p.fillRect(b.rect, orange);
        if (b.name.isEmpty())
            continue;
        p.setPen(Qt::white);
        // Centred on the box, neither clipped nor shortened.
        const QRectF text(b.rect.center().x() - 2000, height() / 2.0 - 10, 4000, 20);
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, b.name);
    }
}

VcfTrackView::VcfTrackView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vcfTrackView"));
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VcfTrackView::setVariants(std::vector<VcfVariant> variants, RegionSpec region)
{
    m_variants = std::move(variants);
    m_region = std::move(region);
    update();
}

std::vector<double> VcfTrackView::lineXs(const std::vector<VcfVariant> &variants, const RegionSpec &region, double w)
{
    std::vector<double> xs;
    if (region.endBp - region.startBp < 1)
        return xs;
    for (const VcfVariant &v : variants) {
        // Variant positions count from 1, the region from 0 with an open end: in a region starting
        // at 100, pos 101 becomes 100 and is drawn at x 0.
        const qint64 pos = v.pos - 1;
        if (!(region.startBp <= pos && pos < region.endBp))
            continue;
        xs.push_back(xOf(double(pos), region, w));
    }
    return xs;
}

void VcfTrackView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(QColor(255, 149, 0), 1));
    const double h = height();
    for (double x : lineXs(m_variants, m_region, width()))
        p.drawLine(QPointF(x, 0), QPointF(x, h));
}

} // namespace tracks
