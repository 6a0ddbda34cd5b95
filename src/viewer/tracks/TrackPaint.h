#pragma once
// Small painting pieces the strip tracks share.

#include "viewer/model/ChipTrackDef.h"

#include <QColor>
#include <QSizeF>

#include <functional>

class QPainter;

namespace tracks {

// The colour with its alpha scaled (clamped to [0, 1]).
QColor withAlpha(QColor c, double alpha);

// One strip per region on screen: region A's over the whole width, or over
// [0, W/2] with region B's over [W/2, W] and the separator exactly at W/2.
// draw(p, isRegionB, stripSize) paints one strip at its own origin.
void paintRegionStrips(QPainter &p, QSizeF size, bool multi, const QColor &separator,
                       const std::function<void(QPainter &, bool, QSizeF)> &draw);

// A value beside its guide line, 9-point monospaced on a rounded box, its
// middle at centreY: right of the line (trailing) or left of it (leading).
void drawValueLabel(QPainter &p, const QString &text, double lineX, GuideLabelSide side, double centreY,
                    const QColor &color, const QColor &background);

} // namespace tracks
