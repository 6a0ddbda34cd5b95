#pragma once
// A strict JSON reader and a writer for conversation files. Qt's reader builds every
// string that holds an escape one character at a time, and a conversation's
// replies escape every line break: on a long conversation that is most of the
// time its file takes to open. This one copies the plain stretches of a
// string whole. It reads RFC 8259 JSON (a UTF-8 byte-order mark allowed) into
// Qt's JSON values, as json::parse does: integers that fit exactly as 64-bit
// values, a later duplicate key replacing an earlier one, an escaped lone
// surrogate kept as it is. Anything else, invalid UTF-8 included, throws
// json::DecodingError.

#include "core/Json.h"

#include <QByteArrayView>
#include <QJsonValue>

namespace conversationjson {

QJsonValue parse(QByteArrayView bytes);

// Writing, as Qt's compact writer does, without building Qt's JSON tree:
// a string quoted and escaped (a lone surrogate as a \u escape), a number in
// its shortest form ("null" when not finite).
void appendString(QByteArray &out, QStringView text);
void appendNumber(QByteArray &out, double value);

} // namespace conversationjson
