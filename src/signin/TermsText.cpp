/*
 * Turns the terms text into display rows, one per line and with no state carried between lines:
 * the opening characters pick the kind, and only bullets and paragraphs go through the inline
 * Markdown parser.
 */
#include "signin/TermsText.h"

#include "core/Text.h"
#include "ui/InlineMarkdown.h"

namespace signin {

namespace {

TermsRow inlineRow(TermsRow::Kind kind, QStringView text)
{
    const auto runs = inlinemd::parse(text);
    if (!runs)
        return {kind, text.toString(), false};
    return {kind, inlinemd::toHtml(*runs), true};
}

} // namespace

TermsRow renderTermsLine(QStringView line)
{
    using K = TermsRow::Kind;
    // Each mark includes its space, so "## x" cannot match "# ", while "#x" and "#### x" fall
    // through to paragraphs.
    if (line.startsWith(u"### "))
        return {K::heading3, line.mid(4).toString(), false};
    if (line.startsWith(u"## "))
        return {K::heading2, line.mid(3).toString(), false};
    if (line.startsWith(u"# "))
        return {K::heading1, line.mid(2).toString(), false};
    if (line.startsWith(u"- ") || line.startsWith(u"* "))
        return inlineRow(K::bullet, line.mid(2));
    if (core::trimSpacesTabs(line).isEmpty())
        return {K::gap, {}, false};
    return inlineRow(K::paragraph, line);
}

QList<TermsRow> renderTerms(const QString &content)
{
    QList<TermsRow> rows;
    // Empty parts are kept, so "a\n\nb" gives three rows with a gap in the middle.
    for (QStringView line : QStringView(content).split(u'\n'))
        rows.append(renderTermsLine(line));
    return rows;
}

int termsFontPixels(TermsRow::Kind kind)
{
    switch (kind) {
    case TermsRow::Kind::heading3:
        return 13;
    case TermsRow::Kind::heading2:
        return 14;
    case TermsRow::Kind::heading1:
        return 16;
    default:
        return 12;
    }
}

} // namespace signin
