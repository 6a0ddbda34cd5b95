#pragma once
// A one-pass strict JSON reader straight into AnyCodable, for the sample
// record: a record of tens of thousands of table rows is read without first
// building Qt's JSON tree, and every object key is one shared string (equal
// keys, such as a table's column names, share it).

#include "samples/AnyCodable.h"

#include <QByteArray>

namespace recordjson {

// Parses bytes as one JSON value (RFC 8259, UTF-8). Whole numbers within the
// signed 64-bit range read as integers however written, other numbers as
// doubles, as AnyCodable decodes them. A duplicate key keeps its last value.
// Invalid JSON throws json::DecodingError with an empty path.
AnyCodable parse(const QByteArray &bytes);

} // namespace recordjson

// The one string of a column name, shared by every record read and by the
// code that looks cells up: rows hold one copy per name, not per row, and a
// lookup with the same string compares equal on its pointer alone. Short
// names only, and a bounded number of them; any other is returned as a new
// string. Thread-safe.
QString sharedKey(QStringView key);
