/*
 * Shows the rows of an SV table that carry an annotation as a card in the dashboard, and sends a
 * chosen row on to the viewer. The row's variant key ties the parts together: it selects the rows,
 * finds the annotation behind several of the cells, and yields the index passed along on a jump.
 * The column callbacks hold their own copies of the annotations, so rows and columns are always
 * handed to the table as a pair. The constructor sets up a table without rows and then takes the
 * same update path as later refreshes. The community popover is a separate widget, built on demand
 * by the marker column from one row's candidates.
 */
#include "dashboard/AnnotatedSVSection.h"

#include "app/AppState.h"
#include "core/Text.h"
#include "dashboard/Iscn.h"
#include "dashboard/NumberText.h"
#include "dashboard/SectionCard.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/VariantRows.h"
#include "dashboard/VariantTableView.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <limits>

namespace {

// Plain text format is set because QLabel otherwise detects rich text by itself, and markup inside
// a submitted description or name would be rendered instead of shown as typed. The colour goes
// into the label's own palette, so it stays as given here.
QLabel *textLabel(const QString &text, int pixels, QFont::Weight weight, bool mono, const QColor &color,
                  QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : l->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// A missing value and an empty string both count as absent, so neither leaves a blank line in an
// entry.
bool present(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// Null means the row has no annotation. The pointer leads into the map passed in, so it must not
// be kept longer than that map; the column callbacks use it only within one call.
const SVAnnotation *annotationOf(const TableRow &row, const SVAnnotations &annotations)
{
    const auto it = annotations.constFind(VariantCells::text(row, VariantRowKeys::variantKey));
    return it == annotations.cend() ? nullptr : &*it;
}

// Each lambda captures its map by value, since the table calls it long after these reference
// parameters are gone. The price is that a column never sees later changes to the annotations: new
// data needs new columns, which is why update rebuilds them.
QList<VariantColumnDef> sectionColumns(const Cytoband::Table &cytobands, const SVAnnotations &annotations)
{
    VariantColumnDef marker;
    // The marker cell has no text and a fixed width of 28, just an icon: none without candidates,
    // one person for a single candidate, a stack for two or more.
    marker.value = [](const TableRow &) { return QString(); };
    marker.minWidth = marker.maxWidth = 28;
    marker.icon = [annotations](const TableRow &row) -> std::optional<QString> {
        const SVAnnotation *a = annotationOf(row, annotations);
        const size_t n = a ? a->communityCandidates.size() : 0;
        if (n == 0)
            return std::nullopt;
        return n == 1 ? QStringLiteral("person.crop.circle.fill") : QStringLiteral("person.2.crop.square.stack.fill");
    };
    // A new widget is made on each call and has no parent yet, so the caller has to take
    // ownership. A row without an annotation gets an empty list, which the popover shows as a
    // short note.
    marker.popoverContent = [annotations](const TableRow &row) -> QWidget * {
        const SVAnnotation *a = annotationOf(row, annotations);
        return new AnnotatedSVSectionCommunityPopover(a ? a->communityCandidates : std::vector<CommunityCandidate>());
    };

    VariantColumnDef iscn;
    iscn.label = QStringLiteral("ISCN");
    iscn.value = [cytobands](const TableRow &row) { return iscnText(row, cytobands); };
    iscn.minWidth = 100;
    iscn.maxWidth = 160;

    VariantColumnDef label;
    label.label = QStringLiteral("Annotation");
    label.styledText = [annotations](const TableRow &row) {
        return VariantCells::annotationStyledText(row, annotations);
    };
    label.minWidth = 140;
    label.maxWidth = 220;

    VariantColumnDef support;
    support.label = QStringLiteral("Support (VAF)");
    support.value = AnnotatedSVSection::supportText;
    // The cell text combines two figures, as in "s (v)", and would not sort by number, so sorting
    // uses a value of its own.
    support.sortValue = VariantCells::supportSortValue;
    support.minWidth = 110;
    support.maxWidth = 150;

    VariantColumnDef disease;
    disease.label = QStringLiteral("Disease (count)");
    // The one-line form of the cell: chips A and B give "A / B", and no chips give a dash. The
    // styled form below puts each chip on its own line instead, which is what the line limit of 3
    // is for.
    disease.value = [annotations](const TableRow &row) {
        const QStringList chips = SVAnnotation::aggregationSummary(annotationOf(row, annotations)).chips;
        return chips.isEmpty() ? QStringLiteral("\u2014") : chips.join(QStringLiteral(" / "));
    };
    disease.styledText = [annotations](const TableRow &row) {
        const QStringList chips = SVAnnotation::aggregationSummary(annotationOf(row, annotations)).chips;
        StyledText t;
        t.runs.append(monoRun(chips.isEmpty() ? QStringLiteral("\u2014") : chips.join(QLatin1Char('\n'))));
        return t;
    };
    disease.tooltip = [annotations](const TableRow &row) -> std::optional<QString> {
        const QString tip = SVAnnotation::aggregationSummary(annotationOf(row, annotations)).tooltip;
        // An empty summary becomes no tooltip at all rather than an empty one.
        return tip.isEmpty() ? std::nullopt : std::optional<QString>(tip);
    };
    disease.minWidth = 130;
    disease.lineLimit = 3;
    return {marker, iscn, label, support, disease};
}

} // namespace

// --- community popover ---

QString AnnotatedSVSectionCommunityPopover::headingText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 community annotation")
                      : QString::number(count) + QStringLiteral(" community annotations");
}

// Everything is laid out once from the candidates, and no reference to them is kept, so the caller
// may pass a temporary. Colours are also resolved here, from the application palette.
AnnotatedSVSectionCommunityPopover::AnnotatedSVSectionCommunityPopover(
    const std::vector<CommunityCandidate> &candidates, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("communityPopover"));
    setMinimumWidth(280);
    setMaximumWidth(360);
    const QPalette pal = QGuiApplication::palette();
    const QColor navy = ui::Color::brandNavy.resolved(pal);
    const QColor secondary = ui::secondaryLabel(pal);
    const QColor primary = pal.color(QPalette::WindowText);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(ui::Symbols::pixmap(QStringLiteral("person.crop.circle.fill"), 12, navy, devicePixelRatioF()));
    heading->addWidget(icon);
    auto *title = textLabel(headingText(qsizetype(candidates.size())), 11, QFont::DemiBold, false, navy, this);
    title->setObjectName(QStringLiteral("communityHeading"));
    heading->addWidget(title, 1);
    column->addLayout(heading);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);

    // The early return leaves just the heading, the rule and this note, with no scroll area.
    if (candidates.empty()) {
        column->addWidget(textLabel(QStringLiteral("No community annotations"), 11, QFont::Normal, false, secondary, this));
        return;
    }
    // Created without a parent because the scroll area takes ownership in setWidget below, after
    // the entries have been laid out.
    auto *list = new QWidget;
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    for (const CommunityCandidate &c : candidates) {
        auto *entry = new QVBoxLayout;
        entry->setSpacing(2);
        auto *who = new QHBoxLayout;
        who->setSpacing(4);
        auto *name = textLabel(c.submitterName.value_or(QStringLiteral("Community submitter")), 11, QFont::DemiBold,
                               false, primary, list);
        name->setObjectName(QStringLiteral("submitterName"));
        who->addWidget(name);
        if (c.isMine) {
            auto *badge = textLabel(QStringLiteral("you"), 8, QFont::DemiBold, true, Qt::white, list);
            badge->setObjectName(QStringLiteral("youBadge"));
            // The style sheet draws the filled, rounded background, which the palette colour set
            // by textLabel does not give.
            badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px;"
                                                " padding: 1px 4px; }")
                                     .arg(navy.name()));
            who->addWidget(badge);
        }
        who->addStretch(1);
        entry->addLayout(who);
        if (present(c.submitterAffiliation))
            entry->addWidget(textLabel(*c.submitterAffiliation, 10, QFont::Normal, false, secondary, list));
        auto *description = textLabel(c.description, 10, QFont::Normal, false, primary, list);
        description->setObjectName(QStringLiteral("candidateDescription"));
        description->setWordWrap(true);
        entry->addWidget(description);
        // Tumour type and e-mail share one small line, and the line is left out when both are
        // absent.
        QStringList tail;
        if (present(c.tumorType))
            tail << *c.tumorType;
        if (present(c.submitterEmail))
            tail << QStringLiteral("\u00b7 ") + *c.submitterEmail;
        if (!tail.isEmpty()) {
            auto *meta = textLabel(tail.join(QLatin1Char(' ')), 9, QFont::Normal, true, secondary, list);
            meta->setObjectName(QStringLiteral("candidateMeta"));
            entry->addWidget(meta);
        }
        entries->addLayout(entry);
    }
    // A long list scrolls inside, so the popover fits the screen.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("communityList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Keeps 120 pixels of the screen's usable height free for what surrounds the list, or assumes
    // 600 when there is no screen.
    const int room = screen ? screen->availableGeometry().height() - 120 : 600;
    // The popover's maximum width less its 12 pixel margin on either side, so 336.
    list->setFixedWidth(360 - 24);
    // The list gets its own height up to the room available, and that room never counts as less
    // than 120. With 900 usable pixels the room is 780: a list of 200 stays at 200, one of 1500 is
    // cut to 780 and scrolls.
    scroll->setFixedHeight(std::min(list->sizeHint().height(), std::max(120, room)));
    column->addWidget(scroll);
}

// --- section ---

QList<TableRow> AnnotatedSVSection::annotatedRows(const VariantTable &svTable, const SVAnnotations &annotations)
{
    // Rows keep the order of the SV table. A row without a variant key is skipped, and an
    // annotation whose key matches no row does not appear.
    QList<TableRow> rows;
    for (const TableRow &row : svTable.data) {
        const auto it = row.constFind(VariantRowKeys::variantKey);
        if (it != row.cend() && annotations.contains(it->stringValue()))
            rows.append(row);
    }
    return rows;
}

// With support s and allele fraction v the result is "s (v)"; with one of them, that one alone;
// with neither, a dash. Support that does not parse as a number is shown as it stands.
QString AnnotatedSVSection::supportText(const TableRow &row)
{
    QString s = VariantCells::text(row, QStringLiteral("PE_SUPPORT"));
    if (const auto n = core::parseCDouble(s))
        s = numberText(*n);
    QString v = core::trimSpacesTabs(VariantCells::textOr(row, QStringLiteral("vaf"), QStringLiteral("VAF")));
    if (!v.isEmpty())
        v = percentText(v);
    if (!s.isEmpty() && !v.isEmpty())
        return s + QStringLiteral(" (") + v + u')';
    if (s.isEmpty() && v.isEmpty())
        return QStringLiteral("\u2014");
    return s.isEmpty() ? v : s;
}

// The index is the part of the key after the SV prefix: the prefix followed by 42 gives 42. A key
// without the prefix gives no index.
std::optional<qint64> AnnotatedSVSection::rowIndex(const TableRow &row)
{
    const QString key = VariantCells::text(row, VariantRowKeys::variantKey);
    if (!key.startsWith(VariantRowKeys::svPrefix))
        return std::nullopt;
    return core::parseStrictInt64(QStringView(key).mid(VariantRowKeys::svPrefix.size()));
}

AnnotatedSVSection::AnnotatedSVSection(AppState *state, const SampleInfo &info, const VariantTable &svTable,
                                       const Cytoband::Table &cytobands, const SVAnnotations &annotations,
                                       QWidget *parent)
    : QWidget(parent), m_state(state), m_info(info)
{
    setObjectName(QStringLiteral("annotatedSVSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    // The row callback belongs to the table, so it holds a guarded pointer to the section and
    // checks it before use. It reads m_info through that pointer when called, and so gets the
    // sample from the latest update.
    QPointer<AnnotatedSVSection> self(this);
    m_table = new VariantTableView(
        VariantTable{svTable.header, {}}, sectionColumns(cytobands, annotations),
        [self](const TableRow &row, int) {
            if (!self || !self->m_state)
                return;
            // Jumps into the viewer; this section may go away with the dashboard.
            self->m_state->focusSvByKey(row, self->m_info, rowIndex(row));
        },
        {}, QStringLiteral("Support (VAF)"), false);
    m_table->setObjectName(QStringLiteral("annotatedTable"));
    m_card = new SectionCard(QStringLiteral("Annotated Structural Variants"), nullptr, m_table, this);
    column->addWidget(m_card);
    // Must come last, since update fills the table created above.
    update(info, svTable, cytobands, annotations);
}

// Replaces the sample, the rows and the columns together. The test is isHidden rather than
// isVisible because the latter is also false while just an ancestor is hidden. Showing a widget
// without a parent would open it as a window of its own.
void AnnotatedSVSection::update(const SampleInfo &info, const VariantTable &svTable, const Cytoband::Table &cytobands,
                                const SVAnnotations &annotations)
{
    m_info = info;
    const QList<TableRow> rows = annotatedRows(svTable, annotations);
    m_table->setTableAndColumns(VariantTable{svTable.header, rows}, sectionColumns(cytobands, annotations));
    // Without rows the section takes no space; a section without a parent
    // yet is shown by whoever places it.
    if (rows.isEmpty())
        setVisible(false);
    else if (isHidden() && parentWidget())
        setVisible(true);
}
