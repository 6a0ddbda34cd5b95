// The editor panel's texts: breakpoints, SV class, candidate and submitter lines.

#include "curation/views/EditorPanelView.h"

#include "core/Text.h"
#include "curation/BreakpointFields.h"

namespace editorpanel {

namespace {

// A missing column reads as an empty string, so callers that must tell missing from empty check
// contains() themselves.
QString textOf(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.constEnd() ? QString() : it->stringValue();
}

} // namespace

// Reads both breakpoints of a row, with the edit's overridden coordinates laid over the row's own
// fields if there are some. A position that cannot be used is left empty instead of failing the
// whole reading.
RowBreakpoints readBreakpoints(const TableRow &row, const std::optional<VariantEdit> &edit,
                               const QString &missingStrand, const std::map<QString, qint64> &chromSizes)
{
    const std::optional<SVCoordOverride> coordOverride = edit ? edit->coordOverride() : std::nullopt;
    const TableRow merged = coordOverride ? mergeBreakpointFields(row, coordOverride) : row;
    auto end = [&](const QString &n, QString &chrom, std::optional<qint64> &pos, QString &strand) {
        chrom = textOf(merged, "chrom" + n);
        // The strand comes first because it decides which column holds the position. The
        // substitute applies only if the column is missing, not if it is empty.
        strand = merged.contains("strand" + n) ? textOf(merged, "strand" + n) : missingStrand;
        // On "+" the breakpoint is the interval's end, otherwise its start. With start1 1400 and
        // end1 1500, "+" gives 1500 and "-" gives 1400; an empty strand also takes the start.
        const QString posText = textOf(merged, (strand == QLatin1String("+") ? "end" : "start") + n);
        pos = core::parseCount(posText);
        const auto size = chromSizes.find(chrom);
        // A position past the chromosome's end counts as unknown: with a size of 1000, 1000 stays
        // and 1001 is dropped. A chromosome not in the map is not checked.
        if (pos && size != chromSizes.end() && *pos > size->second)
            pos.reset();
        // Covers both text that is no number and a number out of range; an empty field is not
        // worth a log entry.
        if (!pos && !posText.isEmpty())
            core::logUnknownNumber(u"breakpoint position", posText);
    };
    RowBreakpoints b;
    end(QStringLiteral("1"), b.chrom1, b.pos1, b.strand1);
    end(QStringLiteral("2"), b.chrom2, b.pos2, b.strand2);
    return b;
}

bool RowBreakpoints::matches(const SVCoordOverride &view) const
{
    // Both positions are tested first, which makes the dereferences further on valid.
    return pos1 && pos2 && chrom1 == view.chrom1 && *pos1 == view.pos1 && strand1 == view.strand1
           && chrom2 == view.chrom2 && *pos2 == view.pos2 && strand2 == view.strand2;
}

QString breakpointText(const RowBreakpoints &b)
{
    return b.chrom1 + ':' + core::formatGroupedCount(b.pos1) + " (" + b.strand1 + QStringLiteral(") \u2192 ")
           + b.chrom2 + ':' + core::formatGroupedCount(b.pos2) + " (" + b.strand2 + ')';
}

QString svClassLabel(const TableRow &row)
{
    // SVTYPE wins whenever the column exists, even with an empty value. Case does not matter, so
    // "del" gives "deletion", but the whole value has to match: "DUP:TANDEM" gives "other".
    const QString value = (row.contains("SVTYPE") ? textOf(row, "SVTYPE") : textOf(row, "svtype")).toUpper();
    if (value == "DEL")
        return QStringLiteral("deletion");
    if (value == "DUP")
        return QStringLiteral("duplication");
    if (value == "INV")
        return QStringLiteral("inversion");
    if (value == "BND" || value == "TRA")
        return QStringLiteral("translocation");
    if (value == "INS")
        return QStringLiteral("insertion");
    if (value == "FUS" || value == "FUSION")
        return QStringLiteral("fusion");
    return QStringLiteral("other");
}

// Joins the trimmed gene names, so " A" and "B " become "A::B". A name of blanks only counts as
// missing; then the other gene stands alone, and with neither the description is used.
QString candidateLabel(const KnownSVCandidate &c)
{
    const QString g1 = c.gene1 ? core::trimSpacesTabs(*c.gene1) : QString();
    const QString g2 = c.gene2 ? core::trimSpacesTabs(*c.gene2) : QString();
    if (!g1.isEmpty() && !g2.isEmpty())
        return g1 + "::" + g2;
    if (!g1.isEmpty())
        return g1;
    if (!g2.isEmpty())
        return g2;
    return c.description;
}

QString candidateDetail(const KnownSVCandidate &c)
{
    return c.source + QStringLiteral(", \u0394bp = ") + core::formatGroupedInt(c.delta) + " bp";
}

QString submitterLine(const CommunityCandidate &c)
{
    QString line = c.submitterName.value_or(QStringLiteral("Community submitter"));
    // An empty affiliation is treated like a missing one, so no comma is left dangling.
    if (c.submitterAffiliation && !c.submitterAffiliation->isEmpty())
        line += ", " + *c.submitterAffiliation;
    return line;
}

QString submitterTooltip(const CommunityCandidate &c)
{
    // The e-mail address alone decides: a submission with a name but without an address is still
    // described as anonymous.
    if (!c.submitterEmail)
        return QStringLiteral("Submitted anonymously");
    const QString name =
        c.submitterName ? core::isolatedName(*c.submitterName) : QStringLiteral("Community submitter");
    return "Submitted by " + name + QStringLiteral(" \u2014 ") + core::isolatedName(*c.submitterEmail);
}

// The description goes in unescaped, so the text has to be shown as plain text; requestRetract
// sets the dialog's label accordingly.
QString retractMessage(const CommunityCandidate &c)
{
    return '"' + c.description + '"' + QStringLiteral(" will stop showing on other users' ")
           + QStringLiteral("annotations. The record is retained in the community database ")
           + QStringLiteral("for audit, but you cannot restore it from here.");
}

} // namespace editorpanel
