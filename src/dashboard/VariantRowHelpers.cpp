/*
 * Reads a result-table row into cell pointers, positions, texts and colours for display.
 * variantRowCells walks the row's map once and returns pointers into it; the SNV text functions
 * obtain that result through rowShared and turn its cells into text with cellText. SNV labels and
 * colours both go through consequenceOf, which folds the many spellings of a consequence into five
 * classes, so the two agree on the class. Type and consequence words are matched without regard to
 * case, and unrecognised ones get the secondary colour.
 */
#include "dashboard/VariantRowHelpers.h"

#include "core/Text.h"
#include "dashboard/VariantColumnDef.h"
#include "dataservice/SvCall.h"
#include "ui/LabelColors.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum class Consequence { missense, nonsense, frameShift, inFrame, spliceSite };

// Matches the whole text, lower-cased but not trimmed: "Frame_Shift_Del" gives frameShift, while
// "missense_variant p.R5C" is not in the table and gives nullopt. The consequence word therefore
// has to come alone.
std::optional<Consequence> consequenceOf(const QString &text)
{
    // Built on the first call and only read afterwards. The keys must be lower case, or the lookup
    // of the lowered text cannot find them.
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

namespace {

// A key of the name's length is that name: compared in place, without a call.
template <size_t N>
bool is(QStringView key, const char16_t (&name)[N])
{
    // Compares N - 1 units, leaving out the literal's closing null. The key must hold at least
    // that many, which the switch on k.size() ensures: under case 4 only four-letter names may be
    // tested.
    return std::memcmp(key.utf16(), name, (N - 1) * sizeof(char16_t)) == 0;
}

} // namespace

// The pointers refer to values inside the row, so they hold only while that row lives and is not
// changed.
VariantRowCells variantRowCells(const TableRow &row)
{
    VariantRowCells c;
    // Second-choice spellings are parked here, because the loop may meet them before or after the
    // preferred key. They are settled once the whole row has been seen.
    const AnyCodable *svTypeLower = nullptr, *vafUpper = nullptr, *genes = nullptr, *cnvType = nullptr,
                     *refUpper = nullptr, *altUpper = nullptr;
    // One pass, each key told apart by its length first: cheaper than a
    // lookup per key in the row's ordered map.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QStringView k = it.key();
        const AnyCodable *v = &it.value();
        switch (k.size()) {
        case 3:
            if (is(k, u"vaf"))
                c.vaf = v;
            else if (is(k, u"VAF"))
                vafUpper = v;
            else if (is(k, u"end"))
                c.end = v;
            else if (is(k, u"pos"))
                c.pos = v;
            else if (is(k, u"ref"))
                c.ref = v;
            else if (is(k, u"REF"))
                refUpper = v;
            else if (is(k, u"alt"))
                c.alt = v;
            else if (is(k, u"ALT"))
                altUpper = v;
            break;
        case 4:
            if (is(k, u"end1"))
                c.end1 = v;
            else if (is(k, u"end2"))
                c.end2 = v;
            else if (is(k, u"gene"))
                c.gene = v;
            else if (is(k, u"type"))
                c.cnvType = v;
            break;
        case 5:
            if (is(k, u"score"))
                c.score = v;
            else if (is(k, u"chrom"))
                c.chrom = v;
            else if (is(k, u"start"))
                c.start = v;
            else if (is(k, u"depth"))
                c.depth = v;
            else if (is(k, u"genes"))
                genes = v;
            break;
        case 6:
            if (is(k, u"chrom1"))
                c.chrom1 = v;
            else if (is(k, u"chrom2"))
                c.chrom2 = v;
            else if (is(k, u"start1"))
                c.start1 = v;
            else if (is(k, u"start2"))
                c.start2 = v;
            else if (is(k, u"SVTYPE"))
                c.svType = v;
            else if (is(k, u"svtype"))
                svTypeLower = v;
            break;
        case 7:
            if (is(k, u"strand1"))
                c.strand1 = v;
            else if (is(k, u"strand2"))
                c.strand2 = v;
            break;
        case 8:
            if (is(k, u"cnv_type"))
                cnvType = v;
            break;
        case 10:
            if (is(k, u"PE_SUPPORT"))
                c.peSupport = v;
            break;
        case 11:
            if (is(k, u"copy_number"))
                c.copyNumber = v;
            else if (is(k, u"consequence"))
                c.consequence = v;
            break;
        case 12:
            if (is(k, u"variant_type"))
                c.variantType = v;
            break;
        case 13:
            if (is(k, u"__variant_key"))
                c.variantKey = v;
            break;
        case 14:
            if (is(k, u"protein_change"))
                c.proteinChange = v;
            break;
        default:
            break;
        }
    }
    // Tests the pointer, not the text: a row with an empty "SVTYPE" and an "svtype" of "DEL" keeps
    // the empty one. The five fallbacks below work the same way.
    if (!c.svType)
        c.svType = svTypeLower;
    if (!c.vaf)
        c.vaf = vafUpper;
    if (!c.gene)
        c.gene = genes;
    if (!c.cnvType)
        c.cnvType = cnvType;
    if (!c.ref)
        c.ref = refUpper;
    if (!c.alt)
        c.alt = altUpper;
    return c;
}

std::optional<qint64> cellPosition(const AnyCodable *cell)
{
    // A missing cell returns here, before the log, which is kept for cells holding something that
    // is not a position.
    if (!cell)
        return std::nullopt;
    std::optional<qint64> n = cell->integerValue();
    // A cell that reads as a double loses its integer reading too; text is parsed only when the
    // cell gives neither number.
    if (const std::optional<double> x = cell->doubleValue())
        n.reset(); // whole numbers past 64 bits arrive as doubles (2^64, 1.5e308), fractions too
    else if (!n)
        n = core::parseStrictInt64(cell->stringValue());
    // The text "1500" passes as 1500; "-5" is an integer but fails the range test and is logged.
    if (n && core::isValidCount(*n))
        return n;
    core::logUnknownNumber(u"position", cell->stringValue());
    return std::nullopt;
}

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
    // Whole words are compared, so "HOM_LOSS" does not count as "LOSS" and the order of the tests
    // does not matter.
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

// With no variant type and a consequence of "missense_variant p.R5C", this returns
// "missense_variant"; snvProteinChangeText returns the rest, "p.R5C".
QString snvVariantTypeText(const TableRow &row)
{
    const VariantRowCells cells = rowShared<variantRowCells>(row);
    const QString variantType = cellText(cells.variantType);
    if (!variantType.isEmpty())
        return variantType;
    const QString consequence = cellText(cells.consequence);
    if (consequence.isEmpty())
        return {};
    return consequence.section(u' ', 0, 0); // empty when it begins with a blank
}

QString snvProteinChangeText(const TableRow &row)
{
    const VariantRowCells cells = rowShared<variantRowCells>(row);
    const QString proteinChange = cellText(cells.proteinChange);
    if (!proteinChange.isEmpty())
        return proteinChange;
    const QStringList parts = cellText(cells.consequence).split(u' ');
    // A single word has nothing after it, and an empty consequence splits into one empty part, so
    // both end here.
    if (parts.size() <= 1)
        return {};
    // Joined with the same blank it was split at, so the remaining text keeps its spacing, double
    // blanks included.
    return parts.mid(1).join(u' ');
}

QString snvConsequenceLabel(const QString &consequence)
{
    // -1 stands for no class. It equals no enumerator, so control leaves the switch and the text
    // is upper-cased, for example "silent" to "SILENT".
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
    // Uses -1 as snvConsequenceLabel does. A new class needs a case in both switches, or it is
    // upper-cased there and gets the secondary colour here.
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
