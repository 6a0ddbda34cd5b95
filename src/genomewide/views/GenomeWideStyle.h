#pragma once
// What the two genome-wide views (linkage map and ideogram) draw alike: the
// monospaced label fonts, the SV legend's entries and the plain-text runs of
// their one-line read-out.

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>

#include <vector>

class QPainter;
class QPointF;
struct SvCall;

namespace genomewide {

// The system's monospaced font at a pixel size and weight.
QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The system font at a pixel size (regular).
QFont systemFont(int pixelSize);
// Semibold monospaced, 10 and 9 px; created once.
const QFont &ideogramLabelFont();
const QFont &ideogramSmallLabelFont();

// One coloured piece of a read-out line; an invalid colour means the label
// colour of the palette, and secondary the secondary label colour.
struct TextRun {
    QString text;
    QColor color;
    QFont font;
    bool secondary = false;
    friend bool operator==(const TextRun &, const TextRun &) = default;
};
using TextRuns = std::vector<TextRun>;

// "chr9:130,714,000" with the locale's grouping.
QString groupedPosition(const QString &chrom, qint64 position, const QLocale &locale = QLocale::system());
// An SV's two ends as three runs: end 1 orange when its strand is "-", the
// arrow in the label colour, end 2 orange when its strand is "+"; navy
// otherwise. 11 px monospaced.
TextRuns svReadout(const SvCall &call, bool dark, const QLocale &locale = QLocale::system());
// The runs joined.
QString runsText(const TextRuns &runs);

// c with its alpha multiplied by opacity.
QColor withOpacity(QColor c, double opacity);
// The label box of the canvases: the text's box placed so that the point at
// is its unit anchor (ux, uy), grown by 2 px left and right and 1 px above and
// below, filled in the window colour at opacity with 2 px corners; the text
// drawn over it.
void drawLabelBox(QPainter &p, const QFont &font, const QString &text, QPointF at, double ux, double uy,
                  const QColor &textColor, const QColor &window, double opacity);

} // namespace genomewide
