/*
 * Turns SV rows, with their edits and annotations, into BEDPE text and saves it to a file the user
 * picks. bedpeText writes one tab-separated line per row: LineCells finds the row's cells, the
 * append helpers add them to one growing string, and the row's variant key selects its edit and
 * annotation. saveSVTable starts building the text and opens the save dialog, and the two meet in
 * a shared PendingExport, where the later one triggers writeFile. coordinateCell and nameCell go
 * through the same helpers as the full text, so a rule changed in a helper changes both.
 */
#include "dashboard/BedpeExport.h"

#include "app/SaveDialog.h"
#include "core/Files.h"
#include "core/OffThread.h"
#include "core/Text.h"
#include "dashboard/VariantRows.h"
#include "ui/PlainMessageBox.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace BedpeExport {

namespace {

// A missing column and an empty one both give an empty string here; callers that must tell them
// apart use plainOrDot or cell.
QString text(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : it->stringValue();
}

// The text of a column, "." when the row lacks it.
QString plainOrDot(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QStringLiteral(".") : it->stringValue();
}

// Backslashes doubled first, then quotes escaped.
QString escaped(QString text)
{
    text.replace(u'\\', QLatin1String("\\\\"));
    text.replace(u'"', QLatin1String("\\\""));
    return text;
}

// Points into the row, so it holds only while the row lives unchanged; null means the column is
// missing.
const AnyCodable *cell(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? nullptr : &*it;
}

// text with every tab, line feed and carriage return as a space, appended.
void appendSanitized(QString &out, QStringView text)
{
    // Only the part appended here is cleaned. What stands before it already holds the tabs and
    // line feeds that separate columns and lines, and those must stay.
    const qsizetype from = out.size();
    out.append(text);
    for (auto it = out.begin() + from; it != out.end(); ++it)
        if (*it == u'\t' || *it == u'\n' || *it == u'\r')
            *it = u' ';
}

// An integer cell is written directly, without a detour through text. Other cells go by their
// text: "+0123" comes out as 123, an empty text as ".", and text that is no strict integer is
// kept, with its tabs and line breaks turned into spaces.
void appendCoordinate(QString &out, const AnyCodable *value)
{
    if (value && value->kind() == AnyCodable::Kind::Integer) {
        out += QString::number(*value->integerValue());
        return;
    }
    const QString text = value ? value->stringValue() : QString();
    if (text.isEmpty())
        out += u'.';
    else if (const auto number = core::parseStrictInt64(text))
        out += QString::number(*number);
    else
        appendSanitized(out, text);
}

// A chromosome, strand or score column: its text sanitised, "." when missing
// (and, with emptyIsDot, when empty).
void appendTextOrDot(QString &out, const AnyCodable *value, bool emptyIsDot = false)
{
    // Without emptyIsDot, an empty but present cell leaves the column empty; only a missing one
    // becomes ".".
    if (!value) {
        out += u'.';
        return;
    }
    const QString text = value->stringValue();
    if (emptyIsDot && text.isEmpty())
        out += u'.';
    else
        appendSanitized(out, text);
}

// The cells a line reads, found in one ordered walk over the row's keys
// rather than a lookup each.
struct LineCells {
    // Each pointer stays null when the row lacks that column. They point into the row passed to
    // the constructor, so a LineCells must not outlive it.
    const AnyCodable *chrom1 = nullptr, *start1 = nullptr, *end1 = nullptr, *chrom2 = nullptr, *start2 = nullptr,
                     *end2 = nullptr, *strand1 = nullptr, *strand2 = nullptr, *svtype = nullptr,
                     *support = nullptr, *variantKey = nullptr;

    explicit LineCells(const TableRow &row)
    {
        using Field = const AnyCodable *LineCells::*;
        // Built and sorted once, then shared by all rows. A new column needs a member and an entry
        // here; its place in the list is free because of the sort.
        static const std::vector<std::pair<QString, Field>> fields = [] {
            std::vector<std::pair<QString, Field>> f{
                {QStringLiteral("chrom1"), &LineCells::chrom1},   {QStringLiteral("start1"), &LineCells::start1},
                {QStringLiteral("end1"), &LineCells::end1},       {QStringLiteral("chrom2"), &LineCells::chrom2},
                {QStringLiteral("start2"), &LineCells::start2},   {QStringLiteral("end2"), &LineCells::end2},
                {QStringLiteral("strand1"), &LineCells::strand1}, {QStringLiteral("strand2"), &LineCells::strand2},
                {QStringLiteral("SVTYPE"), &LineCells::svtype},   {QStringLiteral("PE_SUPPORT"), &LineCells::support},
                {VariantRowKeys::variantKey, &LineCells::variantKey}};
            // The walk below compares keys in this order, so the list must be sorted the same way
            // as the row's keys.
            std::sort(f.begin(), f.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            return f;
        }();
        // A merge of two sorted sequences: whichever side has the smaller key moves on, and equal
        // keys store the cell and move both. With row keys A, SVTYPE and fields PE_SUPPORT,
        // SVTYPE, the walk skips A, then PE_SUPPORT, and stores SVTYPE.
        auto it = row.cbegin();
        size_t j = 0;
        while (it != row.cend() && j < fields.size()) {
            const int order = QString::compare(it.key(), fields[j].first);
            if (order < 0) {
                ++it;
            } else if (order > 0) {
                ++j;
            } else {
                this->*fields[j].second = &*it;
                ++it;
                ++j;
            }
        }
    }
};

// The first text that is not empty wins: the type, then the key, then ".".
QString nameOf(const QString &svtype, const QString &variantKey)
{
    if (!svtype.isEmpty())
        return svtype;
    if (!variantKey.isEmpty())
        return variantKey;
    return QStringLiteral(".");
}

// Highlighted is tested first, so an edit with both flags set is reported as highlighted.
QString status(const VariantEdit *edit)
{
    if (!edit)
        return QStringLiteral(".");
    if (edit->isHighlighted)
        return QStringLiteral("highlighted");
    if (edit->isHidden)
        return QStringLiteral("hidden");
    return QStringLiteral(".");
}

} // namespace

const QStringList &headerFields()
{
    // bedpeText writes its columns in exactly this order, so a change here needs the same change
    // there.
    static const QStringList fields{"chrom1",  "start1", "stop1",   "chrom2",  "start2",     "stop2",
                                    "name",    "score",  "strand1", "strand2", "annotation", "status",
                                    "curation_summary"};
    return fields;
}

QString sanitized(const QString &text)
{
    QString out;
    appendSanitized(out, text);
    return out;
}

QString coordinateCell(const TableRow &row, const QString &key)
{
    QString out;
    appendCoordinate(out, cell(row, key));
    return out;
}

QString nameCell(const TableRow &row, const QString &variantKey)
{
    return nameOf(text(row, QStringLiteral("SVTYPE")), variantKey);
}

// Collects the parts that have something to say and joins them with a comma and a space. Quotes in
// notes and names are escaped so that the quoted value has a clear end; line breaks are left in
// and become spaces only when bedpeText adds the summary to its line.
QString curationSummary(const TableRow &row, const VariantEdit *edit)
{
    if (!edit)
        return QStringLiteral(".");
    QStringList parts;
    if (edit->notes && !edit->notes->isEmpty())
        parts << QStringLiteral("notes=\"") + escaped(*edit->notes) + u'"';
    // The original position is given only for an edit that overrides chrom1, and only if the row
    // still carries both original chromosomes. Missing starts, ends or strands do not suppress it;
    // they show as ".".
    if (edit->chrom1Override && !text(row, QStringLiteral("__orig_chrom1")).isEmpty() &&
        !text(row, QStringLiteral("__orig_chrom2")).isEmpty()) {
        // One end as chromosome:start-end(strand), for example chr1:100-200(+); the two ends are
        // then joined with a slash.
        auto end = [&row](const char *n) {
            const QString s = QString::fromLatin1(n);
            return text(row, QStringLiteral("__orig_chrom") + s) + u':' + plainOrDot(row, "__orig_start" + s) + u'-' +
                   plainOrDot(row, "__orig_end" + s) + u'(' + plainOrDot(row, "__orig_strand" + s) + u')';
        };
        parts << QStringLiteral("original_breakpoints=\"") + end("1") + u'/' + end("2") + u'"';
    }
    if (edit->editedByUsername && !edit->editedByUsername->isEmpty())
        parts << QStringLiteral("curated_by=\"") + escaped(*edit->editedByUsername) + u'"';
    if (edit->editedAt && !edit->editedAt->isEmpty())
        parts << QStringLiteral("curated_on=") + *edit->editedAt;
    return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1String(", "));
}

QString bedpeText(const QList<TableRow> &rows, const SVAnnotations &annotations, const VariantEdits &edits)
{
    QString out;
    // An estimate that avoids most regrowth: 1,000 rows reserve 96,128 characters. Longer lines
    // still fit, as the string grows when needed.
    out.reserve(128 + rows.size() * 96);
    out += u'#' + headerFields().join(u'\t') + u'\n';
    for (const TableRow &row : rows) {
        const LineCells c(row);
        const QString key = c.variantKey ? c.variantKey->stringValue() : QString();
        // A row without a key gets neither edit nor annotation; the empty key is not looked up at
        // all.
        const auto editIt = key.isEmpty() ? edits.cend() : edits.constFind(key);
        const VariantEdit *edit = editIt == edits.cend() ? nullptr : &*editIt;
        const auto annotationIt = key.isEmpty() ? annotations.cend() : annotations.constFind(key);
        const SVAnnotation *annotation = annotationIt == annotations.cend() ? nullptr : &*annotationIt;

        // Chromosomes and strands are sanitised too: a tab or line break in
        // them would add columns or lines.
        appendTextOrDot(out, c.chrom1);
        out += u'\t';
        appendCoordinate(out, c.start1);
        out += u'\t';
        appendCoordinate(out, c.end1);
        out += u'\t';
        appendTextOrDot(out, c.chrom2);
        out += u'\t';
        appendCoordinate(out, c.start2);
        out += u'\t';
        appendCoordinate(out, c.end2);
        out += u'\t';
        const QString svtype = c.svtype ? c.svtype->stringValue() : QString();
        appendSanitized(out, nameOf(svtype, key));
        out += u'\t';
        // The score column holds the read support, and here an empty cell counts as missing too.
        appendTextOrDot(out, c.support, true);
        out += u'\t';
        appendTextOrDot(out, c.strand1);
        out += u'\t';
        appendTextOrDot(out, c.strand2);
        out += u'\t';
        // annotation is null for a row without an entry, so this test has to come before the label
        // is asked for.
        if (SVAnnotation::isUnannotated(annotation))
            out += u'.';
        else
            appendSanitized(out, SVAnnotation::displayLabel(annotation));
        out += u'\t';
        out += status(edit);
        out += u'\t';
        if (edit)
            appendSanitized(out, curationSummary(row, edit));
        else
            out += u'.';
        out += u'\n';
    }
    return out;
}

QString suggestedFileName(const QString &sampleName)
{
    return core::safeFileName(sampleName, u"bedpe");
}

namespace {

// reason stays empty while open, write and commit succeed and otherwise keeps the first error; a
// write of fewer bytes than given counts as a failure. QSaveFile collects the bytes in a temporary
// file, and commit alone puts them at path, so after an earlier error commit must not run.
void writeFile(const QString &path, const QByteArray &bytes, const QPointer<QWidget> &warningParent)
{
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly))
        reason = file.errorString();
    else if (file.write(bytes) != bytes.size())
        reason = file.errorString();
    if (reason.isEmpty() && !file.commit())
        reason = file.errorString();
    if (reason.isEmpty())
        return;
    file.cancelWriting();
    qInfo().noquote() << QStringLiteral("BedpeExport.saveSVTable: write failed for %1: %2").arg(path, reason);
    // open() returns at once, so the box lives on the heap and deletes itself when closed. If the
    // parent has gone by now, the QPointer is null and the box simply has no parent.
    auto *warning = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"), QString(),
                                    QMessageBox::Ok, warningParent);
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    ui::setPlainTexts(warning, QStringLiteral("The file \u201c%1\u201d could not be saved: %2")
                                   .arg(QDir::toNativeSeparators(path), reason));
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->setWindowModality(Qt::WindowModal);
    warning->setObjectName(QStringLiteral("bedpeWriteFailed"));
    warning->open();
}

// The text, built on a worker while the dialog is open, and the path once
// chosen: whichever comes second writes the file.
struct PendingExport {
    // Empty until the text is built, which keeps "not ready" apart from a finished text.
    std::optional<QByteArray> bytes;
    QString path;
    QPointer<QWidget> warningParent;
    void writeWhenReady()
    {
        // Called from both sides, this does nothing until text and path are both there. The
        // exchange empties path before writing, so a further call does not write the same choice
        // again.
        if (bytes && !path.isEmpty())
            writeFile(std::exchange(path, QString()), *bytes, warningParent);
    }
};

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references could dangle. The shared pending keeps the result's place alive even if the
// dialog has gone.
QCoro::Task<void> buildText(std::shared_ptr<PendingExport> pending, QList<TableRow> rows,
                            SVAnnotations annotations, VariantEdits edits)
{
    // 50,000 rows take most of 0.1 s.
    auto work = [rows = std::move(rows), annotations = std::move(annotations), edits = std::move(edits)] {
        return bedpeText(rows, annotations, edits).toUtf8();
    };
    pending->bytes = co_await core::offThread(std::move(work));
    pending->writeWhenReady();
}

} // namespace

void saveSVTable(QWidget *parent, const QString &sampleName, const QList<TableRow> &rows,
                 const SVAnnotations &annotations, const VariantEdits &edits)
{
    // The text is what was on screen at the click, whatever changes while the
    // dialog is open.
    auto pending = std::make_shared<PendingExport>();
    pending->warningParent = parent;
    // The returned task is not awaited: the call comes back at the first suspension, and the
    // dialog opens while the text is being built.
    buildText(pending, rows, annotations, edits);

    QFileDialog *dialog = savedialog::create(parent, {QString(), suggestedFileName(sampleName),
                                                      QStringLiteral("BEDPE files (*.bedpe)"),
                                                      QStringLiteral("bedpe")});
    dialog->setObjectName(QStringLiteral("bedpeSaveDialog"));
    // The lambda shares ownership of pending. If the user cancels, path stays empty, and the
    // finished text is dropped without a write.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [pending](const QString &chosen) {
        if (chosen.isEmpty())
            return;
        pending->path = core::withExtension(chosen, u"bedpe");
        pending->writeWhenReady();
    });
    dialog->open();
}

} // namespace BedpeExport
