#pragma once
// User-perceived characters (extended grapheme clusters): an accented letter,
// an emoji with a skin tone or a flag counts as one. Limits on typed or shown
// texts count these, never UTF-16 code units.

#include <QString>
#include <QStringView>

namespace core {

// The number of user-perceived characters of text.
qsizetype graphemeCount(QStringView text);

// The offset (in UTF-16 code units) just after the first `count` characters of
// text; text.size() when it has no more than `count`. Never inside a surrogate
// pair or a character.
qsizetype graphemeBoundary(QStringView text, qsizetype count);

// The first `count` user-perceived characters of text.
QString leadingGraphemes(QStringView text, qsizetype count);

} // namespace core
