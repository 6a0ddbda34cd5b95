/*
 * Builds a small card about one edit: who made it and how long ago, then, where present, the
 * original coordinates and the notes. The static functions work out the texts and the constructor
 * lays them out, leaving out each part that has no text. Nothing of the edit or the row is stored,
 * so the card shows them as they were at construction, and a later change needs a new popover.
 */
#include "dashboard/EditDetailsPopover.h"

#include "core/Text.h"
#include "dashboard/VariantRowHelpers.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, int pixels, QFont::Weight weight, bool mono, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Notes and names are typed by people. QLabel would otherwise guess the format and could
    // render text such as <b> as markup instead of showing it.
    label->setTextFormat(Qt::PlainText);
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // Changes a copy of the palette and sets it back, so the label's other colours stay;
    // WindowText is the role QLabel draws its text with.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Keeps a missing column (no value) apart from an empty one, which originalCoordinatesText relies
// on.
std::optional<QString> text(const TableRow &row, const char *key)
{
    const auto it = row.constFind(QLatin1String(key));
    if (it == row.cend())
        return std::nullopt;
    return it->stringValue();
}

// Unknown (not 0) when out of range.
std::optional<qint64> position(const TableRow &row, const QString &strand, const char *endKey, const char *startKey)
{
    // The strand chooses the side of the interval: "+" reads the end, any other text the start.
    // With start 100 and end 150, "+" gives 150 and "-" gives 100.
    const auto it = row.constFind(QLatin1String(strand == u"+" ? endKey : startKey));
    return cellPosition(it == row.cend() ? nullptr : &*it);
}

} // namespace

QString EditDetailsPopover::editedByText(const VariantEdit &edit)
{
    // The user name comes first, then editedBy, then "Unknown". A name that is set but empty still
    // counts as set.
    const std::optional<QString> &who = edit.editedByUsername ? edit.editedByUsername : edit.editedBy;
    return QStringLiteral("Edited by ") + (who ? core::isolatedName(*who) : QStringLiteral("Unknown"));
}

QString EditDetailsPopover::relativeEditTime(const VariantEdit &edit) { return edit.editedAgo(); }

std::optional<QString> EditDetailsPopover::originalCoordinatesText(const VariantEdit &edit, const TableRow &row)
{
    // Without a chrom1 override the edit is not treated as having moved the breakpoints, and no
    // coordinates are shown.
    if (!edit.chrom1Override)
        return std::nullopt;
    const auto c1 = text(row, "__orig_chrom1");
    const auto s1 = text(row, "__orig_strand1");
    const auto c2 = text(row, "__orig_chrom2");
    const auto s2 = text(row, "__orig_strand2");
    // Chromosome and strand of both ends are required, as the text makes no sense without them. An
    // unknown position does not stop it; formatGroupedCount receives the empty value.
    if (!c1 || !s1 || !c2 || !s2)
        return std::nullopt;
    const std::optional<qint64> p1 = position(row, *s1, "__orig_end1", "__orig_start1");
    const std::optional<qint64> p2 = position(row, *s2, "__orig_end2", "__orig_start2");
    // All six values go into a single arg call, so a percent sign with a digit in one of them is
    // not replaced by the next.
    return QStringLiteral("%1:%2 (%3) \u2192 %4:%5 (%6)")
        .arg(*c1, core::formatGroupedCount(p1), *s1, *c2, core::formatGroupedCount(p2), *s2);
}

EditDetailsPopover::EditDetailsPopover(const VariantEdit &edit, const TableRow &row, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("editDetailsPopover"));
    // With margins of 12 on each side, 256 pixels are left for the content, which is why the
    // longer texts below wrap.
    setFixedWidth(280);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    // A layout of its own keeps name and time 2 pixels apart, closer than the 6 between the other
    // parts.
    auto *by = new QVBoxLayout;
    by->setSpacing(2);
    auto *editedBy = plainLabel(editedByText(edit), 13, QFont::DemiBold, false, this);
    editedBy->setObjectName(QStringLiteral("editedBy"));
    setTextColor(editedBy, ui::Color::brandNavy.resolved(this));
    by->addWidget(editedBy);
    const QString ago = relativeEditTime(edit);
    // An empty text means there is no time to show; the label is then not created, so it leaves no
    // gap.
    if (!ago.isEmpty()) {
        auto *time = plainLabel(ago, 11, QFont::Normal, false, this);
        time->setObjectName(QStringLiteral("editedAgo"));
        setTextColor(time, ui::secondaryLabel(palette()));
        by->addWidget(time);
    }
    column->addLayout(by);

    // Adds the divider and heading together with the body, so a part that is left out leaves no
    // stray line or title. The body is made by the caller, which sets its font and wrapping first.
    const auto section = [&](const QString &heading, QLabel *body) {
        column->addWidget(divider(this));
        auto *title = plainLabel(heading.toUpper(), 10, QFont::DemiBold, false, this);
        setTextColor(title, ui::secondaryLabel(palette()));
        column->addWidget(title);
        column->addWidget(body);
    };
    if (const auto coordinates = originalCoordinatesText(edit, row)) {
        auto *body = plainLabel(*coordinates, 11, QFont::Normal, true, this);
        body->setObjectName(QStringLiteral("originalCoordinates"));
        // A translocation's two ends are wider than the card: the second end
        // goes to a line of its own rather than off the edge.
        body->setWordWrap(true);
        section(QStringLiteral("Original coordinates"), body);
    }
    if (edit.notes && !edit.notes->isEmpty()) {
        auto *body = plainLabel(*edit.notes, 12, QFont::Normal, false, this);
        body->setObjectName(QStringLiteral("notes"));
        body->setWordWrap(true);
        section(QStringLiteral("Notes"), body);
    }
}
