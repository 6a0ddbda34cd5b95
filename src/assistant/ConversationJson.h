#pragma once
// The writer of conversation files, as Qt's compact writer writes them but
// without building Qt's JSON tree. They are read with json::readStrict
// (core/JsonReader.h), a byte-order mark allowed.

#include <QByteArray>
#include <QStringView>

namespace conversationjson {

// A string quoted and escaped (a lone surrogate as a \u escape).
void appendString(QByteArray &out, QStringView text);
// A number in its shortest form ("null" when not finite).
void appendNumber(QByteArray &out, double value);

} // namespace conversationjson
