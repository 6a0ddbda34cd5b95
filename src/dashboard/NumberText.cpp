#include "dashboard/NumberText.h"

#include "core/Text.h"

#include <QLocale>

#include <cmath>

namespace {

// The number text followed by suffix, in one allocation where it can.
QString numberTextWith(double x, QStringView suffix)
{
    if (!std::isfinite(x))
        return suffix.isEmpty() ? QString() : suffix.toString();
    const double tenfold = x * 10;
    // So large that ten times it overflows: it is whole at that size anyway.
    if (!std::isfinite(tenfold))
        return QLocale().toString(x, 'f', 0).append(suffix);
    const double r = std::round(tenfold) / 10;
    const bool whole = r == std::trunc(r);
    // Within 2^53 the tenths are exact integers; zero keeps its sign through QLocale.
    if (r != 0 && std::abs(tenfold) < 9e15) {
        const qint64 tenths = qint64(std::round(tenfold));
        return whole ? core::formatGroupedInt({}, tenths / 10, suffix)
                     : core::formatGroupedFixed({}, tenths, 1, suffix);
    }
    return QLocale().toString(r, 'f', whole ? 0 : 1).append(suffix);
}

} // namespace

QString numberText(double x) { return numberTextWith(x, {}); }

QString percentText(const QString &text)
{
    const auto x = core::parseCDouble(text);
    return x ? percentText(*x) : text;
}

QString percentText(double x)
{
    if (!std::isfinite(x))
        return {};
    return numberTextWith(x <= 1 ? x * 100 : x, u"%");
}
