/*
 * Parses and formats numbers and cleans short texts, mostly as independent functions that report
 * bad input as an absent value. The parsers ignore the user's locale, while grouped output follows
 * the default one. Both grouped formatters ask numberSigns for the thread's cached signs, then
 * either build the text in groupedText or, for locales and values it does not cover, let QLocale
 * write it and add prefix and suffix in wrapped. PinnedNumberLocale holds that cache steady for
 * its lifetime through a per-thread depth count.
 */
#include "core/Text.h"

#include "core/Log.h"

#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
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
    // Stops at begin, so a text of nothing but blanks ends as an empty range.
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

// Reads digit by digit and gives up at the first character that is no ASCII digit, so blanks,
// group separators and a lone sign give no value.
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
        // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
        // next digit 8 gives a limit of -922337203685477580 and passes, reaching exactly the
        // minimum; a 9 gives a limit of -922337203685477579 and is refused.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus has no positive qint64, and negating the minimum
        // would overflow.
        if (value == minValue)
            return std::nullopt;
        return -value;
    }
    return value;
}

std::optional<QString> utf8Text(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

QString formatBasePairs(double bp)
{
    // The unit is chosen from the rounded value, so 999.6 becomes 1000 and reads "1 kb", not "1000
    // bp".
    const double n = std::round(bp); // std::round takes halves away from zero
    auto scaled = [n](double unit, const char *suffix) {
        const double d = n / unit;
        // Whole multiples go without a decimal: 2000 gives "2 kb", 1500 gives "1.5 kb".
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
    // Leaves room for the terminator strtod_l needs, so 127 characters is the longest text
    // accepted.
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A null character would end the buffer early for strtod_l.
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
    // A bare "0x" stays in the general format, where reading stops at the "x" and the text is
    // refused.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
        if (*begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, format);
    // Checked before the range error, because from_chars moves stop past the number in that case
    // too: "1e999z" is refused, not read as infinity.
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Beyond the range: the infinity or the tiny value strtod gives, read
        // in the C locale whatever the process's locale is.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // Skips the sign, which is applied once at the end: "-1e999" is read as "1e999", gives
        // infinity and returns negative infinity.
        value = strtod_l(buffer + (negative || buffer[0] == '+' ? 1 : 0), nullptr, cLocale);
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

namespace {

// The signs of the current default locale, worked out again only when the
// default changes: going through QLocale costs about a microsecond a number,
// too much for tables of many thousand rows.
struct NumberSigns {
    QLocale locale = QLocale::c();
    bool known = false;
    bool plain = false; // ASCII digits in groups of three: the quick path writes the same text
    QString group;
    QString decimal;
    QString minus;
};

// Counts the live pins of this thread, matching the per-thread cache in numberSigns.
thread_local int pinnedDepth = 0;

// Returns this thread's cached signs, refreshed if the default locale has changed. While pinned,
// it returns them without even constructing a QLocale.
const NumberSigns &numberSigns()
{
    thread_local NumberSigns s;
    if (pinnedDepth > 0 && s.known)
        return s;
    const QLocale now;
    if (!s.known || !(now == s.locale)) {
        s.locale = now;
        s.known = true;
        s.group = now.groupSeparator();
        s.decimal = now.decimalPoint();
        s.minus = now.negativeSign();
        const QString g = s.group;
        const QString whole = s.minus + QStringLiteral("1") + g + QStringLiteral("234") + g + QStringLiteral("567") + g
                              + QStringLiteral("890") + g + QStringLiteral("123");
        const QString tenths =
            s.minus + QStringLiteral("1") + g + QStringLiteral("234") + g + QStringLiteral("567") + s.decimal + u'5';
        // Tries the locale on two sample numbers and compares the results with plain grouping. A
        // locale that writes 12,34,567, uses other digits or omits the separators fails the test
        // and is left to QLocale.
        s.plain = now.toString(qint64(-1234567890123)) == whole && now.toString(-1234567.5, 'f', 1) == tenths;
    }
    return s;
}

// The text of prefix, sign, grouped magnitude, fraction digits and suffix,
// written in place into one string of the exact length.
QString groupedText(const NumberSigns &s, QStringView prefix, bool negative, quint64 magnitude, const char *fraction,
                    int decimals, QStringView suffix)
{
    // The largest quint64 has 20 digits.
    char digits[24];
    const int n = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    const qsizetype groups = (n - 1) / 3;
    // Must count exactly what is written below, as the string starts uninitialized and put checks
    // no bounds. For -1234567 with one-character signs and nothing around it: 1 + 7 + 2 separators
    // = 10.
    const qsizetype length = prefix.size() + (negative ? s.minus.size() : 0) + n + groups * s.group.size()
                             + (decimals > 0 ? s.decimal.size() + decimals : 0) + suffix.size();
    QString out(length, Qt::Uninitialized);
    QChar *o = out.data();
    const auto put = [&o](QStringView t) { o = std::copy(t.cbegin(), t.cend(), o); };
    put(prefix);
    if (negative)
        put(s.minus);
    for (int i = 0; i < n; ++i) {
        // A separator goes where a multiple of three digits remains: of 4 digits, before the
        // second.
        if (i > 0 && (n - i) % 3 == 0)
            put(s.group);
        *o++ = QLatin1Char(digits[i]);
    }
    if (decimals > 0) {
        put(s.decimal);
        for (int i = 0; i < decimals; ++i)
            *o++ = QLatin1Char(fraction[i]);
    }
    put(suffix);
    return out;
}

QString wrapped(QStringView prefix, const QString &text, QStringView suffix)
{
    if (prefix.isEmpty() && suffix.isEmpty())
        return text;
    QString out;
    out.reserve(prefix.size() + text.size() + suffix.size());
    out.append(prefix);
    out.append(text);
    out.append(suffix);
    return out;
}

} // namespace

PinnedNumberLocale::PinnedNumberLocale()
{
    // Refreshes the cache before the depth rises; afterwards numberSigns would return whatever was
    // cached earlier. Inner pins keep the outer one's locale.
    if (pinnedDepth == 0)
        numberSigns();
    ++pinnedDepth;
}

// Has to run on the thread that made the pin, since the counter is per thread.
PinnedNumberLocale::~PinnedNumberLocale() { --pinnedDepth; }

QString formatGroupedInt(qint64 value) { return formatGroupedInt({}, value, {}); }

QString formatGroupedInt(QStringView prefix, qint64 value, QStringView suffix)
{
    const NumberSigns &s = numberSigns();
    // The minimum has no positive counterpart to pass as a magnitude. The fallback uses the cached
    // locale, so a pin holds there too.
    if (!s.plain || value == std::numeric_limits<qint64>::min())
        return wrapped(prefix, s.locale.toString(value), suffix);
    return groupedText(s, prefix, value < 0, quint64(value < 0 ? -value : value), nullptr, 0, suffix);
}

QString formatGroupedFixed(qint64 scaled, int decimals) { return formatGroupedFixed({}, scaled, decimals, {}); }

QString formatGroupedFixed(QStringView prefix, qint64 scaled, int decimals, QStringView suffix)
{
    const NumberSigns &s = numberSigns();
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // The quick path takes 0 to 6 decimals, which fit the fraction buffer; the rest goes through a
    // double and QLocale.
    if (!s.plain || decimals < 0 || decimals > 6 || scaled == std::numeric_limits<qint64>::min())
        return wrapped(prefix, s.locale.toString(double(scaled) / double(unit), 'f', decimals), suffix);
    const quint64 magnitude = quint64(scaled < 0 ? -scaled : scaled);
    // The fraction with its leading zeros.
    char fraction[8];
    // For 1005 with 2 decimals the unit is 100, the rest 5 fills "05" from the right, and the
    // whole part is 10: "10.05". The sign travels separately, so -5 with 1 decimal keeps its minus
    // as "-0.5".
    quint64 rest = magnitude % quint64(unit);
    for (int i = decimals - 1; i >= 0; --i, rest /= 10)
        fraction[i] = char('0' + rest % 10);
    return groupedText(s, prefix, scaled < 0, magnitude / quint64(unit), fraction, decimals, suffix);
}

QString isolatedName(QStringView name)
{
    if (name.isEmpty())
        return QString();
    QString out;
    // Each character is kept, replaced by one space or dropped, so two more for the isolate marks
    // is enough.
    out.reserve(name.size() + 2);
    out += QChar(0x2068);
    for (const QChar c : name) {
        switch (c.unicode()) {
        case 0x2069:
            break;
        case u'\n': case u'\r': case 0x1c: case 0x1d: case 0x1e: case 0x85: case 0x2028: case 0x2029:
            out += u' ';
            break;
        default:
            out += c;
        }
    }
    out += QChar(0x2069);
    return out;
}

bool isValidCount(qint64 value)
{
    return value >= 0 && value <= maxExactCount;
}

std::optional<qint64> parseCount(QStringView text)
{
    const std::optional<qint64> value = parseStrictInt64(text);
    // "-1" and "9007199254740993" (one above the limit) both parse as integers but are no valid
    // counts.
    return value && isValidCount(*value) ? value : std::nullopt;
}

QString formatGroupedCount(std::optional<qint64> value)
{
    return value ? formatGroupedInt(*value) : unknownNumberText.toString();
}

void logUnknownNumber(QStringView what, QStringView text)
{
    static QMutex mutex;
    static QSet<QString> written;
    // Cut before control characters are removed, so the result may be shorter than 40. Texts alike
    // in what is shown produce the same line and are logged once.
    QString shown = text.left(40).toString();
    shown.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    const QString line = QStringLiteral("%1 out of range, shown as unknown: %2").arg(what, shown);
    {
        // The set is shared by all threads; the lock is released before the line is logged.
        const QMutexLocker lock(&mutex);
        // Bounded: hostile data cannot grow the set without end.
        if (written.contains(line) || written.size() >= 1000)
            return;
        written.insert(line);
    }
    log(tag::plexar, line);
}

} // namespace core
