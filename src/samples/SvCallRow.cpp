#include "samples/SvCallRow.h"

#include "core/Text.h"

#include <array>
#include <cmath>

namespace {

// A position, or nothing when it is missing or out of range (no exact integer
// within 0 … 2^53 once truncated): such a call is neither listed nor drawn.
std::optional<qint64> svIntField(const AnyCodable *cell)
{
    if (!cell)
        return std::nullopt;
    std::optional<qint64> value;
    switch (cell->kind()) {
    case AnyCodable::Kind::Integer:
        value = cell->integerValue();
        break;
    case AnyCodable::Kind::Double: {
        // Checked before the cast, which would be undefined beyond 64 bits.
        const double x = std::trunc(*cell->doubleValue());
        if (std::isfinite(x) && x >= 0 && x <= double(core::maxExactCount))
            return qint64(x);
        break;
    }
    case AnyCodable::Kind::Text:
        if (const auto n = core::parseStrictInt64(*cell->textValue()))
            value = n;
        else
            return std::nullopt; // no number at all: simply missing
        break;
    default:
        return std::nullopt;
    }
    if (value && core::isValidCount(*value))
        return value;
    core::logUnknownNumber(u"SV position", cell->stringValue());
    return std::nullopt;
}

std::optional<QString> svTextField(const AnyCodable *cell)
{
    if (!cell)
        return std::nullopt;
    QString text = cell->stringValue();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<SvCall> svCallFromRow(const TableRow &row, qint64 index)
{
    // The columns read into fields, in the row's (sorted) key order, so one
    // walk over the row finds them and collects the other columns: a record
    // holds thousands of rows.
    enum Field { chrom1, chrom2, end1, end2, name, score, start1, start2, strand1, strand2, fieldCount };
    static const std::array<QString, fieldCount> keys = {
        QStringLiteral("chrom1"), QStringLiteral("chrom2"), QStringLiteral("end1"),   QStringLiteral("end2"),
        QStringLiteral("name"),   QStringLiteral("score"),  QStringLiteral("start1"), QStringLiteral("start2"),
        QStringLiteral("strand1"), QStringLiteral("strand2")};

    SvCall call;
    const AnyCodable *cells[fieldCount] = {};
    size_t next = 0;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString &key = it.key();
        while (next < fieldCount && keys[next] < key)
            ++next;
        if (next < fieldCount && keys[next] == key) {
            cells[next] = &*it;
            continue;
        }
        QString text = it->stringValue();
        if (!text.isEmpty())
            call.extra.insert(call.extra.cend(), key, text);
    }

    const auto chromA = svTextField(cells[chrom1]);
    const auto chromB = svTextField(cells[chrom2]);
    const auto startA = svIntField(cells[start1]);
    const auto endA = svIntField(cells[end1]);
    const auto startB = svIntField(cells[start2]);
    const auto endB = svIntField(cells[end2]);
    if (!chromA || !chromB || !startA || !endA || !startB || !endB)
        return std::nullopt;

    call.chrom1 = *chromA;
    call.start1 = *startA;
    call.end1 = *endA;
    call.chrom2 = *chromB;
    call.start2 = *startB;
    call.end2 = *endB;
    call.strand1 = svTextField(cells[strand1]).value_or(QStringLiteral("+"));
    call.strand2 = svTextField(cells[strand2]).value_or(QStringLiteral("+"));
    call.name = svTextField(cells[name]).value_or(QString());
    if (cells[score])
        call.score = core::parseCDouble(cells[score]->stringValue());
    call.breakpoint1 = call.strand1 == u"+" ? call.end1 : call.start1;
    call.breakpoint2 = call.strand2 == u"+" ? call.end2 : call.start2;
    call.sourceIndex = index;
    return call;
}
