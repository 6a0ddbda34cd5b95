/*
 * Checks the columns of the SV, CNV and SNV tables, from cell text, sort value and layout to the
 * popover that explains an edit. Column definitions are built fresh by svColumns, cnvColumns or
 * snvColumns, found by label through columnNamed, and then called with small rows from row().
 * Other tests call VariantCells directly to inspect the colour and font of single text runs.
 * Annotations and edits are joined to a row through its __variant_key cell. The popover tests
 * create real widgets, find labels by object name and measure them. Number texts depend on the
 * default locale, which init sets and cleanup restores.
 */
#include "TestMain.h"

#include "dashboard/EditDetailsPopover.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/VariantRows.h"
#include "dashboard/VariantTableView.h"
#include "ui/Palette.h"
#include "core/Text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

using CellFn = std::function<QString(const TableRow &)>;

TableRow row(std::initializer_list<std::pair<const char *, AnyCodable>> cells)
{
    TableRow r;
    for (const auto &[k, v] : cells)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// Returns a pointer into the caller's list, so that list must outlive it and stay unmodified.
// Gives the first match, or null when no label fits.
const VariantColumnDef *columnNamed(const QList<VariantColumnDef> &cols, const QString &label)
{
    for (const auto &c : cols)
        if (c.label == label)
            return &c;
    return nullptr;
}

VariantEdit edit(const QString &key)
{
    VariantEdit e;
    e.variantKey = key;
    return e;
}

} // namespace

class VariantColumnSetsTest : public QObject {
    Q_OBJECT

    QLocale m_default;

private slots:
    // m_default was read when the test object was built, before this first ran, so cleanup can put
    // back the locale that was in force then.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(m_default); }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("label");
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("bnd shows TLOC") << "sv" << "Type" << row({{"svtype", "bnd"}}) << "TLOC";
        // A key that is present wins even when its value is empty; the other spelling is read only
        // when the first is absent. The "vaf empty" case below follows the same rule.
        QTest::newRow("SVTYPE first, even empty") << "sv" << "Type" << row({{"SVTYPE", ""}, {"svtype", "DEL"}}) << "";
        // Scores are rounded to one decimal, and a zero decimal is dropped: 12.25 gives 12.3 and
        // 7.0 gives 7. Text that is no number passes through.
        QTest::newRow("score 12.25") << "sv" << "Score" << row({{"score", 12.25}}) << "12.3";
        QTest::newRow("score 7.0") << "sv" << "Score" << row({{"score", 7.0}}) << "7";
        QTest::newRow("score n/a") << "sv" << "Score" << row({{"score", "n/a"}}) << "n/a";
        QTest::newRow("support 1,234 unchanged") << "sv" << "Support" << row({{"PE_SUPPORT", "1,234"}}) << "1,234";
        QTest::newRow("support 1234 grouped") << "sv" << "Support" << row({{"PE_SUPPORT", qint64(1234)}}) << "1,234";
        // A fraction and a percentage lead to the same text: 0.4 is scaled to 40%, while 40 is
        // taken as a percentage already.
        QTest::newRow("vaf 0.4") << "sv" << "VAF" << row({{"vaf", 0.4}}) << "40%";
        QTest::newRow("VAF 40") << "sv" << "VAF" << row({{"VAF", qint64(40)}}) << "40%";
        QTest::newRow("vaf empty") << "sv" << "VAF" << row({{"vaf", ""}, {"VAF", "0.5"}}) << "";
        // Strand picks the coordinate at each end: "-" takes start1, 1,000, and "+" takes end2,
        // 6,000.
        QTest::newRow("breakpoints by strand")
            << "sv" << "Breakpoints"
            << row({{"chrom1", "chr1"}, {"start1", qint64(1000)}, {"end1", qint64(2000)}, {"strand1", "-"},
                    {"chrom2", "chr2"}, {"start2", qint64(5000)}, {"end2", qint64(6000)}, {"strand2", "+"}})
            << QString::fromUtf8("chr1:1,000 \u2192 chr2:6,000");
        // Missing strands act as "+", so both ends read the end columns. The second shows a dash
        // for "x" and does not fall back to start2, although that holds a usable 3.
        QTest::newRow("breakpoints without strands use the ends")
            << "sv" << "Breakpoints"
            << row({{"chrom1", "1"}, {"start1", qint64(1)}, {"end1", qint64(2)}, {"chrom2", "1"}, {"start2", "3"},
                    {"end2", "x"}})
            << QString::fromUtf8("1:2 \u2192 1:\u2014");
        QTest::newRow("cnv HOM_LOSS") << "cnv" << "Type" << row({{"type", "hom_loss"}}) << "HOMOZYGOUS LOSS";
        QTest::newRow("cnv_type fallback") << "cnv" << "Type" << row({{"cnv_type", "gain"}}) << "GAIN";
        // 3.04 rounds to 3.0 at one decimal, and the zero is then dropped.
        QTest::newRow("copy number") << "cnv" << "Est. Copy Number" << row({{"copy_number", 3.04}}) << "3";
        QTest::newRow("region with en dash")
            << "cnv" << "Region" << row({{"chrom", "chr7"}, {"start", qint64(1000)}, {"end", qint64(25000)}})
            << QString::fromUtf8("chr7:1,000\u201325,000");
        QTest::newRow("genes fallback") << "cnv" << "Gene" << row({{"genes", "EGFR"}}) << "EGFR";
        QTest::newRow("ref > alt") << "snv" << "Coding Change" << row({{"ref", "A"}, {"alt", "G"}}) << "A > G";
        QTest::newRow("only alt") << "snv" << "Coding Change" << row({{"ALT", "G"}}) << "G";
        QTest::newRow("protein change from consequence")
            << "snv" << "Protein Change" << row({{"consequence", "missense_variant p.V600E"}}) << "p.V600E";
        // With no protein change inside the consequence, this column shows variant_type. The
        // sidebar row has no such fallback and leaves its protein change empty.
        QTest::newRow("protein change falls back to variant_type")
            << "snv" << "Protein Change" << row({{"consequence", "missense_variant"}, {"variant_type", "SNV"}})
            << "SNV";
        QTest::newRow("snv type label") << "snv" << "Type" << row({{"consequence", "missense_variant p.V600E"}})
                                        << "MISSENSE";
        QTest::newRow("snv support with vaf") << "snv" << "Support" << row({{"depth", qint64(1234)}, {"vaf", 0.25}})
                                              << "1,234 (25%)";
        // Depth and VAF are each optional. The brackets appear only when both are there; a lone
        // VAF stands without them.
        QTest::newRow("snv support vaf only") << "snv" << "Support" << row({{"vaf", "0.5"}}) << "50%";
        QTest::newRow("snv support depth only") << "snv" << "Support" << row({{"depth", "deep"}}) << "deep";
        QTest::newRow("position") << "snv" << "Position" << row({{"chrom", "chr7"}, {"pos", qint64(140453136)}})
                                  << "chr7:140,453,136";
    }

    void cellTexts()
    {
        QFETCH(QString, set);
        QFETCH(QString, label);
        QFETCH(TableRow, row);
        QFETCH(QString, text);
        // Any set name other than sv or cnv selects the SNV columns. The list is kept in a local
        // because the pointer from columnNamed refers into it.
        const QList<VariantColumnDef> cols =
            set == u"sv" ? svColumns({}, {}, {}) : set == u"cnv" ? cnvColumns({}) : snvColumns({});
        const VariantColumnDef *c = columnNamed(cols, label);
        QVERIFY(c);
        QCOMPARE(c->valueText(row), text);
        // styledText is optional. Where a column has one, its runs joined together must equal the
        // plain value, so that the two renderings of a cell cannot drift apart.
        if (c->styledText)
            QCOMPARE(c->styledText(row).plainText(), text);
    }

    void sortValues_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<double>("value"); // NaN: none
        // The column holds plain doubles, so NaN stands for a missing sort value.
        const double none = std::nan("");
        QTest::newRow("support 1,234") << "Support" << row({{"PE_SUPPORT", "1,234"}}) << 1234.0;
        QTest::newRow("support blanks trimmed") << "Support" << row({{"PE_SUPPORT", " 12\t"}}) << 12.0;
        QTest::newRow("support missing") << "Support" << row({}) << none;
        QTest::newRow("support text") << "Support" << row({{"PE_SUPPORT", "many"}}) << none;
        // Sorting uses the number as stored, not the percentage shown: 0.35 stays 0.35, and "35 %"
        // gives 35 once the sign and blank are removed.
        QTest::newRow("vaf not scaled") << "VAF" << row({{"vaf", 0.35}}) << 0.35;
        QTest::newRow("vaf 35 %") << "VAF" << row({{"vaf", "35 %"}}) << 35.0;
        QTest::newRow("vaf empty") << "VAF" << row({{"vaf", " "}}) << none;
        // A comma is dropped as a digit separator and not read as a decimal mark, so "1,5" sorts
        // as 15.
        QTest::newRow("VAF fallback") << "VAF" << row({{"VAF", "1,5"}}) << 15.0;
    }

    void sortValues()
    {
        QFETCH(QString, label);
        QFETCH(TableRow, row);
        QFETCH(double, value);
        const auto cols = svColumns({}, {}, {});
        const auto v = columnNamed(cols, label)->sortValue(row);
        // NaN compares unequal even to itself, so the missing case needs its own branch. It also
        // keeps an empty optional from being dereferenced.
        if (std::isnan(value))
            QVERIFY(!v);
        else
            QCOMPARE(*v, value);
    }

    void columnLayouts()
    {
        const auto sv = svColumns({}, {}, {});
        QStringList labels;
        for (const auto &c : sv)
            labels << c.label;
        QCOMPARE(labels, QStringList({"ISCN", "Type", "Score", "Support", "VAF", "Breakpoints", "Annotation", ""}));
        // The sort key is a data column name, not the label on screen. ISCN has none.
        QCOMPARE(columnNamed(sv, "Type")->sortKey, std::optional<QString>("SVTYPE"));
        QVERIFY(!columnNamed(sv, "ISCN")->sortKey);
        QVERIFY(std::isinf(columnNamed(sv, "Breakpoints")->maxWidth));
        // Equal least and greatest widths pin the unlabelled icon column at 28, whatever width the
        // table has.
        QCOMPARE(sv.last().minWidth, 28.0);
        QCOMPARE(sv.last().maxWidth, 28.0);
        QVERIFY(sv.last().isIconColumn());
        const auto snv = snvColumns({});
        QCOMPARE(columnNamed(snv, "Type")->sortKey, std::optional<QString>("consequence"));
        QCOMPARE(columnNamed(snv, "Support")->sortKey, std::optional<QString>("depth"));
        QCOMPARE(cnvColumns({}).size(), 5);
    }

    // On a table wide enough for every column's greatest width, the CNV type
    // "HOMOZYGOUS LOSS" is shown whole (the cell keeps 6 px either side).
    void cnvTypeShownWhole()
    {
        const auto cols = cnvColumns({});
        // The subtraction gives an index only because the pointer lies inside cols. The list is
        // const, so data() does not detach and move the elements.
        const int typeAt = int(columnNamed(cols, "Type") - cols.data());
        const QList<int> widths = VariantTableView::columnWidths(cols, 1200);
        const TextRun type = VariantCells::cnvTypeText(row({{"type", "HOM_LOSS"}})).runs[0];
        QCOMPARE(type.text, QStringLiteral("HOMOZYGOUS LOSS"));
        // The measurement uses the run's own font, since another weight or size would change how
        // much room the text needs.
        QVERIFY2(widths[typeAt] - 12 >= QFontMetricsF(type.font()).horizontalAdvance(type.text),
                 qPrintable(QString::number(widths[typeAt])));
    }

    // A deletion (+, -) shows both ends navy, a duplication (-, +) both orange.
    void breakpointColours()
    {
        const auto roles = [](const char *s1, const char *s2) {
            const StyledText t = VariantCells::breakpointsStyledText(
                row({{"chrom1", "chr1"}, {"strand1", s1}, {"chrom2", "chr1"}, {"strand2", s2}}));
            return QList<TextRun::Role>{t.runs[0].role, t.runs[1].role, t.runs[2].role};
        };
        using R = TextRun::Role;
        // The ends mirror each other: "+" is navy at the first end but orange at the second, and
        // "-" the reverse. The arrow between them stays in the primary colour.
        QCOMPARE(roles("+", "-"), QList<R>({R::brandNavy, R::primary, R::brandNavy}));
        QCOMPARE(roles("-", "+"), QList<R>({R::accentOrange, R::primary, R::accentOrange}));
        const StyledText t = VariantCells::breakpointsStyledText(row({}));
        QCOMPARE(t.runs[2].role, R::accentOrange); // missing strands count as "+"
        QVERIFY(t.runs[0].underline && t.runs[0].monospace);
        // The type is coloured by its raw text: TLOC in the BND colour.
        const StyledText type = VariantCells::svTypeText(row({{"SVTYPE", "bnd"}}));
        QCOMPARE(type.plainText(), QStringLiteral("TLOC"));
        QCOMPARE(type.runs[0].color, *svTypeColor("BND").fixed);
        QCOMPARE(type.runs[0].weight, QFont::Bold);
    }

    void annotationCell()
    {
        SVAnnotations annotations;
        SVAnnotation none;
        none.variantKey = "svs:0";
        // An entry without content and no entry at all differ: svs:0 shows the placeholder in
        // italics, while svs:1, which is not in the map, leaves the cell empty.
        annotations.insert("svs:0", none);
        const TableRow annotated = row({{"__variant_key", "svs:0"}});
        QCOMPARE(VariantCells::annotationCellText(annotated, annotations), QStringLiteral("(no annotation)"));
        const StyledText t = VariantCells::annotationStyledText(annotated, annotations);
        QVERIFY(t.runs[0].italic);
        QCOMPARE(t.runs[0].role, TextRun::Role::secondary);
        QCOMPARE(VariantCells::annotationCellText(row({{"__variant_key", "svs:1"}}), annotations), QString());
        QVERIFY(VariantCells::annotationStyledText(row({{"__variant_key", "svs:1"}}), annotations).isEmpty());
    }

    void editIcon_data()
    {
        QTest::addColumn<VariantEdit>("e");
        QTest::addColumn<bool>("icon");
        VariantEdit hidden = edit("cnv:0");
        hidden.isHidden = true;
        QTest::newRow("hidden") << hidden << true;
        VariantEdit highlighted = edit("cnv:0");
        highlighted.isHighlighted = true;
        // Highlighting does not count as a detail worth an icon. The next case copies this edit
        // and adds a note, so the note alone makes the difference.
        QTest::newRow("highlight alone") << highlighted << false;
        VariantEdit noted = highlighted;
        noted.notes = "check";
        QTest::newRow("notes") << noted << true;
        VariantEdit emptyNote = edit("cnv:0");
        emptyNote.notes = "";
        // Notes that are set but empty count as no notes.
        QTest::newRow("empty notes") << emptyNote << false;
        VariantEdit moved = edit("cnv:0");
        moved.chrom1Override = "chr2";
        // One override field is enough for the icon, whereas the sidebar applies an override only
        // when all six are set.
        QTest::newRow("chromosome override") << moved << true;
    }

    void editIcon()
    {
        QFETCH(VariantEdit, e);
        QFETCH(bool, icon);
        VariantEdits edits{{e.variantKey, e}};
        const TableRow r = row({{"__variant_key", "cnv:0"}});
        const auto name = VariantCells::editIconName(r, edits);
        QCOMPARE(name.has_value(), icon);
        if (icon)
            QCOMPARE(*name, QStringLiteral("bubble.left"));
        // The lookup goes by the row's key, so an edit on cnv:0 must not put an icon on cnv:1.
        QVERIFY(!VariantCells::editIconName(row({{"__variant_key", "cnv:1"}}), edits));
    }

    void editDetails()
    {
        VariantEdit e = edit("svs:0");
        e.editedBy = "u-1";
        QCOMPARE(EditDetailsPopover::editedByText(e), "Edited by " + core::isolatedName(u"u-1"));
        // The username takes precedence over the id once both are set; with neither, the text
        // falls back to Unknown.
        e.editedByUsername = "ana";
        QCOMPARE(EditDetailsPopover::editedByText(e), "Edited by " + core::isolatedName(u"ana"));
        QCOMPARE(EditDetailsPopover::editedByText(edit("x")), QStringLiteral("Edited by Unknown"));
        e.editedAt = "not a date";
        // A date that cannot be parsed gives an empty text, not an error.
        QCOMPARE(EditDetailsPopover::relativeEditTime(e), QString());

        TableRow r = row({{"__orig_chrom1", "A"}, {"__orig_start1", qint64(1)}, {"__orig_end1", qint64(1234)},
                          {"__orig_strand1", "+"}, {"__orig_chrom2", "B"}, {"__orig_start2", qint64(5678)},
                          {"__orig_end2", qint64(9999)}, {"__orig_strand2", "-"}});
        QVERIFY(!EditDetailsPopover::originalCoordinatesText(e, r)); // no override
        // The override equals the original chromosome, and the text still appears: what counts is
        // that a field is set, not that it differs. The strands then pick end1, 1,234, and start2,
        // 5,678.
        e.chrom1Override = "A";
        QCOMPARE(EditDetailsPopover::originalCoordinatesText(e, r),
                 std::optional<QString>(QString::fromUtf8("A:1,234 (+) \u2192 B:5,678 (-)")));
        // A fractional position turns into a dash and leaves the rest standing.
        r.insert("__orig_start2", "12.5");
        QCOMPARE(EditDetailsPopover::originalCoordinatesText(e, r),
                 std::optional<QString>(QString::fromUtf8("A:1,234 (+) \u2192 B:\u2014 (-)")));
        // A missing original strand withdraws the whole text. This is stricter than the
        // Breakpoints cell, which treats a missing strand as "+".
        r.remove("__orig_strand2");
        QVERIFY(!EditDetailsPopover::originalCoordinatesText(e, r));

        // Only hidden: the edited-by block alone; markup in a note stays text.
        VariantEdit hidden = edit("svs:0");
        hidden.isHidden = true;
        EditDetailsPopover plain(hidden, {});
        QVERIFY(!plain.findChild<QLabel *>("notes"));
        QVERIFY(!plain.findChild<QLabel *>("originalCoordinates"));
        QVERIFY(!plain.findChild<QLabel *>("editedAgo"));
        hidden.notes = "<b>bold</b> and a long note that goes on and on and on to wrap over several lines";
        EditDetailsPopover noted(hidden, {});
        auto *notes = noted.findChild<QLabel *>("notes");
        QVERIFY(notes);
        // Plain text format makes the tags in the note show as typed; QLabel's automatic detection
        // could otherwise render them as bold.
        QCOMPARE(notes->textFormat(), Qt::PlainText);
        QVERIFY(notes->wordWrap());
        QCOMPARE(noted.width(), 280);
    }

    // A translocation's original ends are wider than the card: every
    // character still shows, on as many lines as it takes.
    void editDetailsShowWholeCoordinates()
    {
        VariantEdit e = edit("svs:0");
        e.editedByUsername = "demo";
        e.chrom1Override = "chr22";
        e.notes = "Moved after review.";
        const TableRow r = row({{"__orig_chrom1", "chr22"}, {"__orig_start1", qint64(23290000)},
                                {"__orig_end1", qint64(23290001)}, {"__orig_strand1", "+"},
                                {"__orig_chrom2", "chr9"}, {"__orig_start2", qint64(130714001)},
                                {"__orig_end2", qint64(130714002)}, {"__orig_strand2", "-"}});
        EditDetailsPopover card(e, r);
        card.show();
        // Label geometry is settled by the layout once the card is shown, so measuring earlier
        // could read sizes that do not hold.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *label = card.findChild<QLabel *>("originalCoordinates");
        QVERIFY(label);
        QCOMPARE(label->text(), QString::fromUtf8("chr22:23,290,001 (+) \u2192 chr9:130,714,001 (-)"));
        const QRect box = label->contentsRect();
        // The height of 10000 is only a generous limit. The call wraps the text at the label's
        // real width and returns the space it takes, which must fit the label's contents.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000),
                                                               Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= box.width() && needed.height() <= box.height(),
                 qPrintable(QStringLiteral("needs %1x%2 in %3x%4")
                                .arg(needed.width()).arg(needed.height()).arg(box.width()).arg(box.height())));
        // The label must end inside the card, and the card must keep its width of 280, so long
        // coordinates make it taller, never wider.
        QVERIFY(label->geometry().right() < card.width());
        QCOMPARE(card.width(), 280);
    }
};

KESTRINE_TEST(VariantColumnSetsTest)
#include "tst_VariantColumnSets.moc"
