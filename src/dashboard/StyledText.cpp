#include "dashboard/StyledText.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPalette>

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
    QString s;
    for (const TextRun &r : runs)
        s += r.text;
    return s;
}

int StyledText::lineCount() const
{
    if (isEmpty())
        return 0;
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

void paintStyledText(QPainter &p, const QRectF &rect, const StyledText &text, const QPalette &palette, int lineLimit)
{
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
            if (!part.isEmpty())
                lines.last().append(Piece{&run, part});
            if (nl < 0)
                break;
            lines.append(QList<Piece>());
            from = nl + 1;
        }
    }
    if (lines.size() > qMax(1, lineLimit))
        lines.resize(qMax(1, lineLimit));

    QList<qreal> heights;
    qreal total = 0;
    for (const auto &line : lines) {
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
        qreal x = rect.left();
        for (const Piece &piece : lines[i]) {
            const StyledFont &sf = runFont(*piece.run);
            const QFont &f = sf.font;
            const QFontMetricsF &fm = sf.metrics;
            const qreal room = rect.right() - x;
            if (room <= 0)
                break;
            QString shown = piece.text;
            const qreal width = fm.horizontalAdvance(shown);
            const bool cut = width > room;
            if (cut)
                shown = fm.elidedText(shown, Qt::ElideRight, room);
            p.setFont(f);
            p.setPen(piece.run->resolvedColor(palette));
            const qreal baseline = y + (heights[i] - fm.height()) / 2 + fm.ascent();
            p.drawText(QPointF(x, baseline), shown);
            x += cut ? room : width;
            if (cut)
                break;
        }
        y += heights[i];
    }
    p.restore();
}
