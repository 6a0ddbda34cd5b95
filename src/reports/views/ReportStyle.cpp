/*
 * Gives a report status its text, colour and painted capsule. pillSize measures the same font that
 * paintPill draws with, so a layout that reserves pillSize fits what is painted; change the font
 * in both.
 */
#include "reports/views/ReportStyle.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace ReportStyle {

QString pillTitle(const QString &status)
{
    if (status == u"PENDING")
        return QStringLiteral("Pending");
    if (status == u"RENDERING")
        return QStringLiteral("Rendering\u2026");
    if (status == u"READY")
        return QStringLiteral("Ready");
    if (status == u"FAILED")
        return QStringLiteral("Failed");
    // Words are runs between white space: the first character of each is
    // upper-cased, the rest lower-cased.
    const QLocale locale;
    QString out;
    out.reserve(status.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < status.size();) {
        // A surrogate pair is taken as one piece of two units, since changing the case of half a
        // pair would not work.
        const qsizetype step = status[i].isHighSurrogate() && i + 1 < status.size() ? 2 : 1;
        const QString piece = status.mid(i, step);
        const bool space = piece.front().isSpace();
        // Only white space starts a new word: "ON_HOLD now" becomes "On_hold Now".
        out += wordStart && !space ? locale.toUpper(piece) : locale.toLower(piece);
        wordStart = space;
        i += step;
    }
    return out;
}

QColor systemRed(const QPalette &palette)
{
    return ui::Color::alertRed.resolved(palette);
}

QColor pillColor(const QString &status, const QPalette &palette)
{
    if (status == u"PENDING" || status == u"RENDERING")
        return ui::Color::chipAmber();
    if (status == u"READY")
        return ui::Color::brandNavy.resolved(palette);
    if (status == u"FAILED")
        return systemRed(palette);
    return ui::secondaryLabel(palette);
}

QSize pillSize(const QString &title)
{
    // Measured once, at the first call, so the application object must exist by then. The 16 and 6
    // are 8 px on each side and 3 px above and below.
    static const QFontMetrics fm(ui::TextStyle::sized(11, QFont::DemiBold));
    return {fm.horizontalAdvance(title) + 16, fm.height() + 6};
}

void paintPill(QPainter &p, const QPointF &topLeft, const QString &title, const QColor &fill)
{
    const QSizeF size = pillSize(title);
    const QRectF rect(topLeft, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(rect, size.height() / 2, size.height() / 2);
    p.setFont(ui::TextStyle::sized(11, QFont::DemiBold));
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, title);
    p.restore();
}

} // namespace ReportStyle
