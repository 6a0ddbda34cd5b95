/*
 * Provides the painting helpers for strips: scaling a colour's alpha, running a callback once per
 * region in its own clipped coordinates, and drawing a value label next to a guide line.
 */
#include "viewer/tracks/TrackPaint.h"

#include "viewer/tracks/CytobandRegionTrack.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tracks {

QColor withAlpha(QColor c, double alpha)
{
    // The colour's own alpha is kept as a factor: 0.9 on a half-transparent colour gives about
    // 0.45.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)) * c.alphaF());
    return c;
}

void paintRegionStrips(QPainter &p, QSizeF size, bool multi, const QColor &separator,
                       const std::function<void(QPainter &, bool, QSizeF)> &draw)
{
    const double w = size.width(), h = size.height();
    auto strip = [&](bool regionB, const QRectF &rect) {
        // Save and restore keep one strip's translation, clip and pen from reaching the next. The
        // clip is set after the translation, so it is in the strip's own coordinates.
        p.save();
        p.translate(rect.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), rect.size()));
        draw(p, regionB, rect.size());
        p.restore();
    };
    if (!multi) {
        strip(false, QRectF(0, 0, w, h));
        return;
    }
    strip(false, QRectF(0, 0, w / 2, h));
    strip(true, QRectF(w / 2, 0, w - w / 2, h));
    // Painted last so that neither strip covers it; at w = 300 it spans 149.5 to 150.5.
    p.fillRect(QRectF(w / 2 - 0.5, 0, 1, h), separator);
}

void drawValueLabel(QPainter &p, const QString &text, double lineX, GuideLabelSide side, double centreY,
                    const QColor &color, const QColor &background)
{
    const QFont font = CytobandRegionTrack::monoFont(9);
    const double tw = QFontMetricsF(font).horizontalAdvance(text);
    // For a line at 100 and text 20 wide, trailing text starts at 104 in a box from 102 to 126,
    // and leading text starts at 76 in a box from 74 to 98. The painter keeps the font and pen set
    // below.
    const double textLeft = side == GuideLabelSide::trailing ? lineX + 4 : lineX - 4 - tw;
    QPainterPath box;
    box.addRoundedRect(QRectF(textLeft - 2, centreY - 6, tw + 4, 12), 2, 2);
    p.fillPath(box, withAlpha(background, 0.9));
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(textLeft, centreY - 10, tw + 1, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text);
}

} // namespace tracks
