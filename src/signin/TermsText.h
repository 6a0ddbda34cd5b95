#pragma once
// The terms of service as rows: headings, bullets, paragraphs and gaps, one
// row per line of the Markdown text. Only the three heading marks, the two
// bullet marks and blank lines are read as blocks; inside bullets and
// paragraphs inline Markdown is read (never blocks, so "1. text" and
// "> text" stay as typed), and headings show their text as typed.

#include <QList>
#include <QString>
#include <QStringView>

namespace signin {

struct TermsRow {
    enum class Kind { heading3, heading2, heading1, bullet, paragraph, gap };
    Kind kind = Kind::gap;
    QString text;     // plain text (headings; a line that does not parse)
    bool rich = false; // text is escaped HTML of inline Markdown

    bool operator==(const TermsRow &) const = default;
};

TermsRow renderTermsLine(QStringView line);
QList<TermsRow> renderTerms(const QString &content);

// Pixel size, weight and the padding above (leading padding for bullets).
int termsFontPixels(TermsRow::Kind kind);

} // namespace signin
