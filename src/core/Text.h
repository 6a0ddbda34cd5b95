#pragma once
// Small text rules shared by several screens and models.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace core {

// Removes leading and trailing spaces and tabs only (not newlines or other
// white space, unlike QString::trimmed).
QString trimSpacesTabs(QStringView text);
// Removes leading and trailing space separators of any kind (the no-break
// space too) and tabs; line breaks stay.
QString trimSpaceSeparatorsTabs(QStringView text);

// The strict decimal integer: an optional "+" or "-", then one or more ASCII
// digits, nothing else, within the signed 64-bit range.
std::optional<qint64> parseStrictInt64(QStringView text);

// The whole text as a floating-point number in C notation, whatever the
// locale: an optional sign, then decimal digits with an optional point and
// exponent, a hexadecimal form ("0x1p3"), or "inf", "infinity" or "nan" in any
// case. A leading blank or any trailing character gives no number; a value
// beyond the double range reads as an infinity (or 0), as strtod gives it.
std::optional<double> parseCDouble(QStringView text);

// Positions and counts from outside: a value that is no exact integer within
// 0 … 2^53 (the whole numbers a double holds exactly) is unknown, shown as
// unknownNumberText and left out of drawings, never shown as 0.
inline constexpr qint64 maxExactCount = qint64(1) << 53;
inline constexpr QStringView unknownNumberText = u"\u2014";
bool isValidCount(qint64 value);
// The strict decimal integer (parseStrictInt64) when it is a valid count.
std::optional<qint64> parseCount(QStringView text);
// The grouped number (formatGroupedInt), or unknownNumberText.
QString formatGroupedCount(std::optional<qint64> value);
// One log line for an unknown value met in outside data: what it is and the
// text it had (cut short); the same line is written only once.
void logUnknownNumber(QStringView what, QStringView text);

// A whole number with the grouping of the current default locale (QLocale()
// at each call): 12345 gives "12,345" in English, "12345" in the C locale.
QString formatGroupedInt(qint64 value);
// scaled / 10^decimals with the current default locale's grouping and
// decimal point, exactly as QLocale().toString(that, 'f', decimals) writes
// it: formatGroupedFixed(-12345, 1) gives "-1,234.5" in English.
QString formatGroupedFixed(qint64 scaled, int decimals);
// The same between a prefix and a suffix, put together in one allocation.
QString formatGroupedInt(QStringView prefix, qint64 value, QStringView suffix);
QString formatGroupedFixed(QStringView prefix, qint64 scaled, int decimals, QStringView suffix);

// The two functions above look the default locale up for every number. While
// a PinnedNumberLocale lives on a thread, they take it there as it was when
// the first one began: a loop over many numbers looks it up once. Nestable.
class PinnedNumberLocale {
public:
    PinnedNumberLocale();
    ~PinnedNumberLocale();
    PinnedNumberLocale(const PinnedNumberLocale &) = delete;
    PinnedNumberLocale &operator=(const PinnedNumberLocale &) = delete;
};

// An outside name (a sample's, a user's) to be set into a text of ours: wrapped
// in a first-strong isolate (U+2068 … U+2069), so a direction override or
// right-to-left letters in it cannot reorder the text around it. A pop
// isolate inside would end the isolate early and a line break would end the
// paragraph (and every isolate with it): the first are dropped, the second
// become spaces. An empty name stays empty.
QString isolatedName(QStringView name);

// bytes read as UTF-8; absent when they are not valid UTF-8.
std::optional<QString> utf8Text(QByteArrayView bytes);

// The length text: "999 bp", "1.5 kb", "2 kb", "2.5 Mb". The value is rounded to
// a whole number of base pairs first (halves away from zero).
QString formatBasePairs(double bp);

} // namespace core
