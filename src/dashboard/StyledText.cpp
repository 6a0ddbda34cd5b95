/*
 * Paints table cell text as runs of plain text, each with its own font and colour role, straight
 * through QPainter. paintStyledText passes a text without line feeds directly to paintLine;
 * otherwise it splits the runs into lines, stacks them and hands each one to paintLine. paintLine
 * takes its fonts from cachedFont and its laid-out text from laidOut, two static caches without a
 * lock, so painting has to stay on one thread. Colours remain roles until resolvedColor looks them
 * up in the palette of the paint.
 */
#include "dashboard/StyledText.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace {

// Fonts and their metrics by style, made once: a paint asks for the same
// handful again and again.
struct StyledFont {
    QFont font;
    QFontMetricsF metrics;
};

const StyledFont &cachedFont(int pixelSize, QFont::Weight weight, bool monospace, bool italic, bool underline)
{
    static QHash<quint32, StyledFont> fonts;
    // The style packed into one number: size from bit 0, weight from bit 8, then monospace, italic
    // and underline at bits 20, 21 and 22. A monospaced 11 px run of weight 400 gives 11 + 102400
    // + 1048576 = 1150987. The size must stay below 256 or it runs into the weight. fontKeyOf
    // packs the same way and must change together with this.
    const quint32 key = quint32(pixelSize) | quint32(weight) << 8 | quint32(monospace) << 20 | quint32(italic) << 21
                        | quint32(underline) << 22;
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        QFont f = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        f.setItalic(italic);
        f.setUnderline(underline);
        it = fonts.insert(key, StyledFont{f, QFontMetricsF(f)});
    }
    return *it;
}

const StyledFont &runFont(const TextRun &r)
{
    return cachedFont(r.pixelSize, r.weight, r.monospace, r.italic, r.underline);
}

} // namespace

QColor TextRun::resolvedColor(const QPalette &palette) const
{
    switch (role) {
    case Role::primary:
        return palette.color(QPalette::Text);
    case Role::secondary:
        return ui::secondaryLabel(palette);
    case Role::brandNavy:
        return ui::Color::brandNavy.resolved(palette);
    case Role::accentOrange:
        return ui::Color::accentOrange();
    case Role::fixed:
        return color;
    }
    return palette.color(QPalette::Text);
}

void TextRun::setColor(const VariantColor &c)
{
    if (c.isSecondary()) {
        role = Role::secondary;
        // Reset because the defaulted == compares color too: two secondary runs must be equal
        // whatever colour one held before.
        color = QColor();
    } else {
        role = Role::fixed;
        color = *c.fixed;
    }
}

QFont TextRun::font() const { return runFont(*this).font; }

bool StyledText::isEmpty() const
{
    for (const TextRun &r : runs)
        if (!r.text.isEmpty())
            return false;
    return true;
}

QString StyledText::plainText() const
{
    if (runs.size() == 1)
        return runs.first().text; // shared, no copy
    // Measured first, so the string is allocated once and the copy loop fills it exactly.
    qsizetype length = 0;
    bool anyText = false; // an empty run that is no null string makes the text ""
    for (const TextRun &r : runs) {
        length += r.text.size();
        anyText = anyText || !r.text.isNull();
    }
    if (length == 0)
        return anyText ? QStringLiteral("") : QString();
    QString s(length, Qt::Uninitialized);
    QChar *out = s.data();
    for (const TextRun &r : runs)
        out = std::copy(r.text.cbegin(), r.text.cend(), out);
    return s;
}

int StyledText::lineCount() const
{
    if (isEmpty())
        return 0;
    // Runs "a\nb" and "c\n" give 1 + 1 + 1 = 3: a trailing line feed opens an empty line, as it
    // does in paintStyledText.
    int n = 1;
    for (const TextRun &r : runs)
        n += int(r.text.count(QLatin1Char('\n')));
    return n;
}

TextRun monoRun(const QString &text, TextRun::Role role, QFont::Weight weight)
{
    TextRun r;
    r.text = text;
    r.monospace = true;
    r.weight = weight;
    r.role = role;
    return r;
}

namespace {

// The laid-out runs of the cells lately painted, by font and text: a repaint
// draws them without shaping the text again. Painting happens on the GUI
// thread only; the cache is dropped whole when it grows large.
const QStaticText &laidOut(const StyledFont &sf, quint32 fontKey, const QString &text)
{
    static QHash<std::pair<quint32, QString>, QStaticText> cache;
    // Cleared before the lookup, so the entry returned below survives this call. A reference from
    // an earlier call may not, so paintLine finishes with one text before it asks for the next.
    if (cache.size() > 4096)
        cache.clear();
    const std::pair<quint32, QString> key(fontKey, text);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QStaticText st(text);
        // Without this Qt guesses the format, and a cell text that looks like markup would be
        // drawn as rich text.
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), sf.font);
        it = cache.insert(key, st);
    }
    return *it;
}

quint32 fontKeyOf(const TextRun &r)
{
    return quint32(r.pixelSize) | quint32(r.weight) << 8 | quint32(r.monospace) << 20 | quint32(r.italic) << 21
           | quint32(r.underline) << 22;
}

// One line of runs, none holding a line feed.
void paintLine(QPainter &p, const QRectF &rect, const TextRun *runs, qsizetype count, const QPalette &palette)
{
    // Starting from the normal cell font gives an empty line a height too.
    qreal height = cachedFont(11, QFont::Normal, true, false, false).metrics.height();
    for (qsizetype i = 0; i < count; ++i)
        height = qMax(height, runFont(runs[i]).metrics.height());
    // A 14 px line in a 24 px rect starts 5 px down; a line taller than the rect starts at its top
    // edge.
    const qreal top = rect.top() + qMax<qreal>(0, (rect.height() - height) / 2);
    qreal x = rect.left();
    for (qsizetype i = 0; i < count; ++i) {
        const TextRun &run = runs[i];
        if (run.text.isEmpty())
            continue;
        const qreal room = rect.right() - x;
        if (room <= 0)
            break;
        const StyledFont &sf = runFont(run);
        const qreal y = top + (height - sf.metrics.height()) / 2;
        const QColor color = run.resolvedColor(palette);
        p.setPen(color);
        // Laid out without the underline, which a static text misplaces; it
        // is drawn below as Qt draws it for a plain text.
        const StyledFont &plain =
            run.underline ? cachedFont(run.pixelSize, run.weight, run.monospace, run.italic, false) : sf;
        p.setFont(plain.font);
        const QStaticText &st = laidOut(plain, fontKeyOf(run) & ~(1u << 22), run.text);
        qreal width = st.size().width();
        // drawText below wants the baseline, drawStaticText the top left corner, so both positions
        // derive from y.
        const qreal baseline = y + sf.metrics.ascent();
        const bool cut = width > room;
        if (cut) {
            p.drawText(QPointF(x, baseline), plain.metrics.elidedText(run.text, Qt::ElideRight, room));
            width = room;
        } else {
            p.drawStaticText(QPointF(x, y), st);
        }
        if (run.underline) {
            const qreal thickness = qMax<qreal>(1, sf.metrics.lineWidth());
            p.fillRect(QRectF(x, baseline + std::ceil(sf.metrics.underlinePos()), width, thickness), color);
        }
        if (cut)
            break;
        x += width;
    }
}

} // namespace

void paintStyledText(QPainter &p, const QRectF &rect, const StyledText &text, const QPalette &palette, int lineLimit)
{
    bool multiLine = false;
    for (const TextRun &run : text.runs)
        multiLine = multiLine || run.text.contains(QLatin1Char('\n'));
    // The common case skips splitting and clipping. It also leaves the painter's pen and font
    // changed, while the path below restores them.
    if (!multiLine) {
        paintLine(p, rect, text.runs.constData(), text.runs.size(), palette);
        return;
    }

    struct Piece {
        const TextRun *run;
        QString text;
    };
    QList<QList<Piece>> lines(1);
    for (const TextRun &run : text.runs) {
        qsizetype from = 0;
        while (true) {
            const qsizetype nl = run.text.indexOf(QLatin1Char('\n'), from);
            const QString part = run.text.mid(from, nl < 0 ? -1 : nl - from);
            // Empty parts add no piece, but their line stays in the list and keeps its height.
            if (!part.isEmpty())
                lines.last().append(Piece{&run, part});
            if (nl < 0)
                break;
            lines.append(QList<Piece>());
            from = nl + 1;
        }
    }
    // Lines past the limit are dropped without an ellipsis; a limit of 0 or less still shows one
    // line.
    if (lines.size() > qMax(1, lineLimit))
        lines.resize(qMax(1, lineLimit));

    QList<qreal> heights;
    qreal total = 0;
    for (const auto &line : lines) {
        // The same measure as in paintLine, so each line exactly fills the rect it gets and is not
        // shifted again.
        qreal h = cachedFont(11, QFont::Normal, true, false, false).metrics.height();
        for (const Piece &piece : line)
            h = qMax(h, runFont(*piece.run).metrics.height());
        heights.append(h);
        total += h;
    }

    p.save();
    p.setClipRect(rect);
    qreal y = rect.top() + qMax<qreal>(0, (rect.height() - total) / 2);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QList<TextRun> runs;
        for (const Piece &piece : lines[i]) {
            // paintLine wants its runs side by side in memory, so each piece becomes a copy of its
            // run with the text narrowed to this line.
            TextRun r = *piece.run;
            r.text = piece.text;
            runs.append(std::move(r));
        }
        paintLine(p, QRectF(rect.left(), y, rect.width(), heights[i]), runs.constData(), runs.size(), palette);
        y += heights[i];
    }
    p.restore();
}

void paintPlainText(QPainter &p, const QRectF &rect, const TextRun &run, const QPalette &palette)
{
    paintLine(p, rect, &run, 1, palette);
}
