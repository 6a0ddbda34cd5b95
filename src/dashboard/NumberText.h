#pragma once
// The number texts of the dashboard and the sample sidebar: at most one
// decimal, grouped in the current default locale (QLocale() at each call).

#include <QString>

// x rounded to one decimal (halves away from zero): no decimal when whole,
// exactly one otherwise; "" for an infinity or NaN.
QString numberText(double x);

// A value given as text, as a percentage: the whole text read as a C-notation
// number (nothing trimmed), times 100 when at most 1; a text that is no number
// comes back unchanged; a non-finite value gives "".
QString percentText(const QString &text);

// The same for a number: "" when not finite.
QString percentText(double x);
