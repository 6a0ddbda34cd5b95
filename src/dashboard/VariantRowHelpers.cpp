#include "dashboard/VariantRowHelpers.h"

#include "dataservice/SvCall.h"
#include "ui/LabelColors.h"

#include <QHash>

namespace {

QString cellText(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : it->stringValue();
}

enum class Consequence { missense, nonsense, frameShift, inFrame, spliceSite };

std::optional<Consequence> consequenceOf(const QString &text)
{
    static const QHash<QString, Consequence> table{
        {"missense_variant", Consequence::missense},
        {"nonsense_variant", Consequence::nonsense},
        {"nonsense", Consequence::nonsense},
        {"frame_shift_ins", Consequence::frameShift},
        {"frame_shift_del", Consequence::frameShift},
        {"inframe_insertion", Consequence::inFrame},
        {"inframe_deletion", Consequence::inFrame},
        {"inframe_ins", Consequence::inFrame},
        {"inframe_del", Consequence::inFrame},
        {"in_frame_ins", Consequence::inFrame},
        {"in_frame_del", Consequence::inFrame},
        {"indel", Consequence::inFrame},
        {"splice_site", Consequence::spliceSite},
        {"splice_site_variant", Consequence::spliceSite},
        {"splice_donor_variant", Consequence::spliceSite},
        {"splice_acceptor_variant", Consequence::spliceSite},
        {"splice_region_variant", Consequence::spliceSite},
    };
    const auto it = table.constFind(text.toLower());
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

VariantColor fixed(const QColor &c) { return VariantColor{c}; }

} // namespace

QColor VariantColor::resolved(const QPalette &palette) const
{
    return fixed ? *fixed : ui::secondaryLabel(palette);
}

VariantColor svTypeColor(const QString &type)
{
    const QString t = type.toUpper();
    if (t == u"DEL")
        return fixed(SystemColor::lightBlue());
    if (t == u"DUP")
        return fixed(SystemColor::red());
    if (t == u"INV")
        return fixed(SystemColor::orange());
    if (t == u"BND")
        return fixed(SystemColor::purple());
    return VariantColor::secondary();
}

VariantColor cnvTypeColor(const QString &type)
{
    const QString t = type.toUpper();
    if (t == u"HOM_LOSS")
        return fixed(SystemColor::purple());
    if (t == u"LOSS")
        return fixed(SystemColor::lightBlue());
    if (t == u"GAIN")
        return fixed(SystemColor::orange());
    if (t == u"AMP")
        return fixed(SystemColor::red());
    return VariantColor::secondary();
}

QString snvVariantTypeText(const TableRow &row)
{
    const QString variantType = cellText(row, QStringLiteral("variant_type"));
    if (!variantType.isEmpty())
        return variantType;
    const QString consequence = cellText(row, QStringLiteral("consequence"));
    if (consequence.isEmpty())
        return {};
    return consequence.section(u' ', 0, 0); // empty when it begins with a blank
}

QString snvProteinChangeText(const TableRow &row)
{
    const QString proteinChange = cellText(row, QStringLiteral("protein_change"));
    if (!proteinChange.isEmpty())
        return proteinChange;
    const QStringList parts = cellText(row, QStringLiteral("consequence")).split(u' ');
    if (parts.size() <= 1)
        return {};
    return parts.mid(1).join(u' ');
}

QString snvConsequenceLabel(const QString &consequence)
{
    switch (consequenceOf(consequence).value_or(Consequence(-1))) {
    case Consequence::missense:
        return QStringLiteral("MISSENSE");
    case Consequence::nonsense:
        return QStringLiteral("NONSENSE");
    case Consequence::frameShift:
        return QStringLiteral("FRAME SHIFT");
    case Consequence::inFrame:
        return QStringLiteral("IN FRAME");
    case Consequence::spliceSite:
        return QStringLiteral("SPLICE SITE");
    }
    return consequence.toUpper();
}

VariantColor snvConsequenceColor(const QString &consequence)
{
    switch (consequenceOf(consequence).value_or(Consequence(-1))) {
    case Consequence::missense:
        return fixed(SystemColor::red());
    case Consequence::nonsense:
        return fixed(SystemColor::purple());
    case Consequence::frameShift:
        return fixed(SystemColor::lightBlue());
    case Consequence::inFrame:
        return fixed(SystemColor::green());
    case Consequence::spliceSite:
        return fixed(SystemColor::orange());
    }
    return VariantColor::secondary();
}
