#include "core/Text.h"

#include <QLocale>
#include <QStringDecoder>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include <cmath>
#include <limits>

namespace core {

QString trimSpacesTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString trimSpaceSeparatorsTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every space separator lies in the Basic Multilingual Plane.
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<qint64> parseStrictInt64(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number: its range reaches one further.
    qint64 value = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minValue)
            return std::nullopt;
        return -value;
    }
    return value;
}

std::optional<QString> utf8Text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

QString formatBasePairs(double bp)
{
    const double n = std::round(bp); // std::round takes halves away from zero
    auto scaled = [n](double unit, const char *suffix) {
        const double d = n / unit;
        if (d == std::floor(d))
            return QString::number(qint64(d)) + QLatin1String(suffix);
        return QString::asprintf("%.1f", d) + QLatin1String(suffix);
    };
    if (n < 1000)
        return QString::number(qint64(n)) + QStringLiteral(" bp");
    if (n < 1000000)
        return scaled(1000.0, " kb");
    return scaled(1000000.0, " Mb");
}

std::optional<double> parseCDouble(QStringView text)
{
    // ASCII only: any other character (non-ASCII digits included) is no number.
    char buffer[128];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c > 0x7f)
            return std::nullopt;
        buffer[i] = char(c);
    }
    buffer[text.size()] = '\0';
    const char *begin = buffer;
    const char *end = buffer + text.size();

    // from_chars takes neither "+" nor "0x", and nothing of a sign after ours.
    const bool negative = *begin == '-';
    if (*begin == '+' || *begin == '-')
        ++begin;
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
        if (*begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, format);
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Beyond the range: the infinity or the tiny value strtod gives, read
        // in the C locale whatever the process's locale is.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        value = strtod_l(buffer + (negative || buffer[0] == '+' ? 1 : 0), nullptr, cLocale);
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

QString formatGroupedInt(qint64 value) { return QLocale().toString(value); }

} // namespace core
