#pragma once
// The styled text of a table cell: runs of plain text, each with its own font
// and colour role, painted directly by the table. Cell texts come from the
// server, so this is never HTML or a rich-text document; a line feed inside a
// run starts a new line.

#include "dashboard/VariantRowHelpers.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QPalette;
class QRectF;

struct TextRun {
    enum class Role { primary, secondary, brandNavy, accentOrange, fixed };

    QString text;
    int pixelSize = 11;
    QFont::Weight weight = QFont::Normal;
    bool monospace = false;
    bool italic = false;
    bool underline = false;
    Role role = Role::primary;
    QColor color; // for Role::fixed

    // The colour at paint time, against the palette painted with.
    QColor resolvedColor(const QPalette &palette) const;
    // A row colour (a fixed system colour or the secondary text colour).
    void setColor(const VariantColor &c);
    QFont font() const;
    bool operator==(const TextRun &) const = default;
};

struct StyledText {
    QList<TextRun> runs;

    bool isEmpty() const;
    QString plainText() const;
    // Lines the text asks for (line feeds + 1); 0 when empty.
    int lineCount() const;
    bool operator==(const StyledText &) const = default;
};

// One run in the 11 px monospaced cell font.
TextRun monoRun(const QString &text, TextRun::Role role = TextRun::Role::primary,
                QFont::Weight weight = QFont::Normal);

// Paints the text in rect, vertically centred, at most lineLimit lines, each
// line elided at the right edge.
void paintStyledText(QPainter &p, const QRectF &rect, const StyledText &text, const QPalette &palette, int lineLimit);

// One run on one line (no line feed), painted as paintStyledText does.
void paintPlainText(QPainter &p, const QRectF &rect, const TextRun &run, const QPalette &palette);
