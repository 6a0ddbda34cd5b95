/*
 * Scans one number by the JSON grammar from p, without reading past end, and only then converts
 * the span it found. from_chars alone would accept forms such as "1." that the grammar refuses.
 */
#include "core/JsonNumber.h"

#include <charconv>
#include <cmath>

namespace json {

namespace {

bool isDigit(const char *p, const char *end) { return p != end && *p >= '0' && *p <= '9'; }

const char *skipDigits(const char *p, const char *end)
{
    while (isDigit(p, end))
        ++p;
    return p;
}

} // namespace

std::optional<ScannedNumber> scanNumber(const char *p, const char *end)
{
    const char *const start = p;
    if (p != end && *p == '-')
        ++p;
    if (!isDigit(p, end))
        return std::nullopt;
    // A leading 0 is the whole integer part: a digit after it stays unread, at the returned end.
    p = *p == '0' ? p + 1 : skipDigits(p, end);
    bool whole = true;
    if (p != end && *p == '.') {
        whole = false;
        if (!isDigit(++p, end))
            return std::nullopt;
        p = skipDigits(p, end);
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!isDigit(p, end))
            return std::nullopt;
        p = skipDigits(p, end);
    }
    // Digits beyond 64 bits fall through to the double: 9223372036854775808 is read that way.
    if (whole) {
        qint64 v = 0;
        const auto [at, ec] = std::from_chars(start, p, v);
        if (ec == std::errc() && at == p)
            return ScannedNumber{p, v};
    }
    double d = 0;
    const auto [at, ec] = std::from_chars(start, p, d);
    if (ec != std::errc() || at != p || !std::isfinite(d))
        return std::nullopt;
    return ScannedNumber{p, d};
}

} // namespace json
