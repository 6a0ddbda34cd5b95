/*
 * Supplies the fonts, coloured text runs and label box that the genome-wide drawings share. The
 * font functions keep what they have built in function-local statics, so repeated paints reuse it.
 * An SV read-out is composed from positions grouped by the locale and set in one cached monospaced
 * font, and its runs can be joined back into plain text. The label box fades only its background,
 * through the same opacity helper that other drawing code can call.
 */
#include "genomewide/views/GenomeWideStyle.h"

#include "dataservice/SvCall.h"
#include "ui/Palette.h"

#include <QFontDatabase>
#include <QHash>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace genomewide {

QFont monoFont(int pixelSize, QFont::Weight weight)
{
    // Asked for on every frame: the platform's font is looked up once per size.
    static QHash<quint64, QFont> fonts;
    // Size goes in the upper 32 bits and weight in the lower, so two sizes of one weight, or two
    // weights of one size, never share an entry.
    const quint64 key = quint64(pixelSize) << 32 | quint64(weight);
    auto it = fonts.constFind(key);
    if (it == fonts.cend()) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        it = fonts.insert(key, f);
    }
    return *it;
}

QFont systemFont(int pixelSize)
{
    static QHash<int, QFont> fonts;
    auto it = fonts.constFind(pixelSize);
    if (it == fonts.cend()) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(pixelSize);
        it = fonts.insert(pixelSize, f);
    }
    return *it;
}

const QFont &ideogramLabelFont()
{
    // The static lives until the program ends, so callers may keep the returned reference.
    static const QFont f = monoFont(10, QFont::DemiBold);
    return f;
}

const QFont &ideogramSmallLabelFont()
{
    static const QFont f = monoFont(9, QFont::DemiBold);
    return f;
}

QString groupedPosition(const QString &chrom, qint64 position, const QLocale &locale)
{
    return chrom + u':' + locale.toString(position);
}

TextRuns svReadout(const SvCall &call, bool dark, const QLocale &locale)
{
    const QFont font = monoFont(11);
    const QColor navy = ui::Color::brandNavy.resolved(dark);
    const QColor orange = ui::Color::accentOrange();
    // The two strand tests are mirrored: "-" then "+" colours both ends orange, "+" then "-"
    // leaves both navy. Any other strand text also gives navy.
    return {
        {groupedPosition(call.chrom1, call.breakpoint1, locale), call.strand1 == u"-" ? orange : navy, font},
        {QStringLiteral(" \u2192 "), QColor(), font},
        {groupedPosition(call.chrom2, call.breakpoint2, locale), call.strand2 == u"+" ? orange : navy, font},
    };
}

QString runsText(const TextRuns &runs)
{
    QString s;
    for (const TextRun &r : runs)
        s += r.text;
    return s;
}

} // namespace genomewide

namespace genomewide {

QColor withOpacity(QColor c, double opacity)
{
    // Multiplies rather than replaces the alpha, so a half-transparent colour at opacity 0.5 ends
    // at 0.25. Opacities outside 0 to 1 are clamped first.
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

void drawLabelBox(QPainter &p, const QFont &font, const QString &text, QPointF at, double ux, double uy,
                  const QColor &textColor, const QColor &window, double opacity)
{
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text), h = fm.height();
    // Anchor (0.5, 1) centres the text above the point: with at.x 100 and a width of 40 the left
    // edge is 80.
    const QRectF textRect(at.x() - ux * w, at.y() - uy * h, w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(window, opacity));
    p.drawRoundedRect(textRect.adjusted(-2, -1, 2, 1), 2, 2);
    p.setFont(font);
    p.setPen(textColor);
    // Plain text: names and labels come from the sample and the server.
    p.drawText(textRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace genomewide
