/*
 * Parses internet date-time text into a UTC QDateTime, and words the distance between two instants
 * as short English text. The parser reads fields at fixed positions through two small
 * bounds-checked helpers, so a text that is too short fails like any other malformed one. The
 * overload for optional text runs the parser and then the wording, and a failed parse comes out as
 * an empty string, not as an error.
 */
#include "core/DateTime.h"

#include <QTimeZone>

#include <cstdlib>

namespace core {

namespace {

// Reads count ASCII digits at pos; -1 when any is not a digit.
int digits(QStringView text, qsizetype pos, int count)
{
    // The whole field is bounds-checked up front, so the loop can index freely and callers may
    // pass a position past the end.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool at(QStringView text, qsizetype pos, char16_t c)
{
    return pos < text.size() && text[pos] == c;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss is 19 characters, then the fraction and the zone.
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // No field carries a sign, so a negative value can only mean a failed read. Ranges are left to
    // QDate and QTime below: month 13 passes here.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        !at(text, 4, u'-') || !at(text, 7, u'-') || !at(text, 10, u'T') || !at(text, 13, u':') ||
        !at(text, 16, u':'))
        return std::nullopt;

    qsizetype pos = 19;
    int millis = 0;
    if (at(text, pos, u'.')) {
        ++pos;
        const qsizetype first = pos;
        // Digits weigh 100, 10, 1 and then 0, so those past the third are consumed but dropped,
        // not rounded: ".2345" gives 200 + 30 + 4 = 234, and ".5" gives 500.
        int scale = 100;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            millis += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at(text, pos, u'Z')) {
        ++pos;
    } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        const int oh = digits(text, pos + 1, 2);
        const int om = digits(text, pos + 4, 2);
        if (oh < 0 || om < 0 || !at(text, pos + 3, u':') || oh > 23 || om > 59)
            return std::nullopt;
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, QTimeZone(offsetSeconds));
    // QTimeZone takes a narrower range of offsets than the 23:59 let through above; outside it the
    // date-time is invalid.
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

QString abbreviatedRelativeTime(const QDateTime &date, const QDateTime &now)
{
    // A time just made on the server reads a little ahead of a slow local
    // clock: that is a clock difference, not the future.
    if (date > now && now.secsTo(date) < clockSkewSeconds)
        return QStringLiteral("0 sec. ago");
    // A future date that gets here is at least 60 seconds ahead, so "in" is never followed by
    // seconds.
    const bool future = date > now;
    const QDateTime &earlier = future ? now : date;
    const QDateTime &later = future ? date : now;
    const qint64 seconds = earlier.secsTo(later);

    QString amount;
    if (seconds < 60) {
        amount = QString::number(seconds) + QStringLiteral(" sec.");
    } else if (seconds < 3600) {
        amount = QString::number(seconds / 60) + QStringLiteral(" min.");
    } else if (seconds < 86400) {
        amount = QString::number(seconds / 3600) + QStringLiteral(" hr.");
    } else {
        const qint64 days = seconds / 86400;
        // Whole calendar months from the earlier to the later instant.
        const QDateTime a = earlier.toUTC();
        const QDateTime b = later.toUTC();
        qint64 months = (qint64(b.date().year()) - a.date().year()) * 12 +
                        (b.date().month() - a.date().month());
        // The difference in month numbers also counts an unfinished last month, which is taken
        // back here: Jan 15 to Mar 14 gives 2, then 1.
        if (months > 0 && a.addMonths(int(months)) > b)
            --months;
        if (days < 7)
            amount = QString::number(days) + (days == 1 ? QStringLiteral(" day")
                                                        : QStringLiteral(" days"));
        else if (months < 1)
            amount = QString::number(days / 7) + QStringLiteral(" wk.");
        else if (months < 12)
            amount = QString::number(months) + QStringLiteral(" mo.");
        else
            amount = QString::number(months / 12) + QStringLiteral(" yr.");
    }
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString abbreviatedRelativeTime(const std::optional<QString> &isoText, const QDateTime &now)
{
    if (!isoText)
        return {};
    const auto date = parseInternetDateTime(*isoText);
    return date ? abbreviatedRelativeTime(*date, now) : QString();
}

} // namespace core
