#include "samples/SvCallRow.h"

#include "core/Text.h"

#include <cmath>

namespace {

std::optional<QString> textField(const QString &key, const TableRow &row)
{
    const auto it = row.constFind(key);
    if (it == row.cend())
        return std::nullopt;
    QString text = it->stringValue();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<qint64> svIntField(const QString &key, const TableRow &row)
{
    const auto it = row.constFind(key);
    if (it == row.cend())
        return std::nullopt;
    switch (it->kind()) {
    case AnyCodable::Kind::Integer:
        return it->integerValue();
    case AnyCodable::Kind::Double: {
        // Not finite or beyond 64 bits: no position (a cast would be undefined).
        const double x = std::trunc(*it->doubleValue());
        if (!std::isfinite(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(x);
    }
    case AnyCodable::Kind::Text:
        return core::parseStrictInt64(*it->textValue());
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<SvCall> svCallFromRow(const TableRow &row, qint64 index)
{
    static const QString chrom1Key = QStringLiteral("chrom1"), chrom2Key = QStringLiteral("chrom2"),
                         start1Key = QStringLiteral("start1"), end1Key = QStringLiteral("end1"),
                         start2Key = QStringLiteral("start2"), end2Key = QStringLiteral("end2"),
                         nameKey = QStringLiteral("name"), scoreKey = QStringLiteral("score"),
                         strand1Key = QStringLiteral("strand1"), strand2Key = QStringLiteral("strand2");
    const auto chrom1 = textField(chrom1Key, row);
    if (!chrom1)
        return std::nullopt;
    const auto chrom2 = textField(chrom2Key, row);
    if (!chrom2)
        return std::nullopt;
    const auto start1 = svIntField(start1Key, row);
    if (!start1)
        return std::nullopt;
    const auto end1 = svIntField(end1Key, row);
    if (!end1)
        return std::nullopt;
    const auto start2 = svIntField(start2Key, row);
    if (!start2)
        return std::nullopt;
    const auto end2 = svIntField(end2Key, row);
    if (!end2)
        return std::nullopt;

    SvCall call;
    call.chrom1 = *chrom1;
    call.start1 = *start1;
    call.end1 = *end1;
    call.chrom2 = *chrom2;
    call.start2 = *start2;
    call.end2 = *end2;
    call.strand1 = textField(strand1Key, row).value_or(QStringLiteral("+"));
    call.strand2 = textField(strand2Key, row).value_or(QStringLiteral("+"));
    call.name = textField(nameKey, row).value_or(QString());
    if (const auto it = row.constFind(scoreKey); it != row.cend())
        call.score = core::parseCDouble(it->stringValue());
    call.breakpoint1 = call.strand1 == u"+" ? call.end1 : call.start1;
    call.breakpoint2 = call.strand2 == u"+" ? call.end2 : call.start2;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString &key = it.key();
        if (key == chrom1Key || key == start1Key || key == end1Key || key == chrom2Key || key == start2Key ||
            key == end2Key || key == nameKey || key == scoreKey || key == strand1Key || key == strand2Key)
            continue;
        QString text = it->stringValue();
        if (!text.isEmpty())
            call.extra.emplace(key, std::move(text));
    }
    call.sourceIndex = index;
    return call;
}
