#pragma once
// One JSON number (RFC 8259), for the readers that scan JSON bytes
// themselves.

#include <QtGlobal>

#include <optional>
#include <variant>

namespace json {

struct ScannedNumber {
    const char *end = nullptr; // just past the number
    // An integer when written without fraction or exponent and within 64
    // bits; a finite double otherwise.
    std::variant<qint64, double> value;
};

// The number at p; nothing when p holds none (a lone "-", "01", "1.", "1e")
// or its value is beyond a double's range.
std::optional<ScannedNumber> scanNumber(const char *p, const char *end);

} // namespace json
