#include "dashboard/BedpeExport.h"

#include "core/Text.h"
#include "dashboard/VariantRows.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace BedpeExport {

namespace {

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
    static const QStringList fields{"chrom1",  "start1", "stop1",   "chrom2",  "start2",     "stop2",
                                    "name",    "score",  "strand1", "strand2", "annotation", "status",
                                    "curation_summary"};
    return fields;
}

QString sanitized(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return out;
}

QString coordinateCell(const TableRow &row, const QString &key)
{
    const QString cell = text(row, key);
    if (cell.isEmpty())
        return QStringLiteral(".");
    if (const auto value = core::parseStrictInt64(cell))
        return QString::number(*value);
    return sanitized(cell);
}

QString nameCell(const TableRow &row, const QString &variantKey)
{
    const QString svtype = text(row, QStringLiteral("SVTYPE"));
    if (!svtype.isEmpty())
        return svtype;
    if (!variantKey.isEmpty())
        return variantKey;
    return QStringLiteral(".");
}

QString curationSummary(const TableRow &row, const VariantEdit *edit)
{
    if (!edit)
        return QStringLiteral(".");
    QStringList parts;
    if (edit->notes && !edit->notes->isEmpty())
        parts << QStringLiteral("notes=\"") + escaped(*edit->notes) + u'"';
    if (edit->chrom1Override && !text(row, QStringLiteral("__orig_chrom1")).isEmpty() &&
        !text(row, QStringLiteral("__orig_chrom2")).isEmpty()) {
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
    static const QString chrom1 = QStringLiteral("chrom1"), start1 = QStringLiteral("start1"),
                         end1 = QStringLiteral("end1"), chrom2 = QStringLiteral("chrom2"),
                         start2 = QStringLiteral("start2"), end2 = QStringLiteral("end2"),
                         strand1 = QStringLiteral("strand1"), strand2 = QStringLiteral("strand2"),
                         support = QStringLiteral("PE_SUPPORT");
    QString out;
    out.reserve(64 + rows.size() * 96);
    out += u'#' + headerFields().join(u'\t') + u'\n';
    QStringList fields;
    for (const TableRow &row : rows) {
        const QString key = text(row, VariantRowKeys::variantKey);
        const auto editIt = edits.constFind(key);
        const VariantEdit *edit = editIt == edits.cend() ? nullptr : &*editIt;
        const auto annotationIt = annotations.constFind(key);
        const SVAnnotation *annotation = annotationIt == annotations.cend() ? nullptr : &*annotationIt;
        const QString score = text(row, support);
        fields = {
            // Chromosomes and strands are sanitised too: a tab or line break
            // in them would add columns or lines.
            sanitized(plainOrDot(row, chrom1)),
            coordinateCell(row, start1),
            coordinateCell(row, end1),
            sanitized(plainOrDot(row, chrom2)),
            coordinateCell(row, start2),
            coordinateCell(row, end2),
            sanitized(nameCell(row, key)),
            score.isEmpty() ? QStringLiteral(".") : sanitized(score),
            sanitized(plainOrDot(row, strand1)),
            sanitized(plainOrDot(row, strand2)),
            SVAnnotation::isUnannotated(annotation) ? QStringLiteral(".")
                                                    : sanitized(SVAnnotation::displayLabel(annotation)),
            status(edit),
            sanitized(curationSummary(row, edit)),
        };
        out += fields.join(u'\t');
        out += u'\n';
    }
    return out;
}

QString suggestedFileName(const QString &sampleName)
{
    QString name = sampleName + QStringLiteral(".bedpe");
    for (QChar &c : name)
        if (c == u'/' || c == QChar(0))
            c = u'_';
    return name;
}

void saveSVTable(QWidget *parent, const QString &sampleName, const QList<TableRow> &rows,
                 const SVAnnotations &annotations, const VariantEdits &edits)
{
    // The text is what was on screen at the click, whatever changes while the
    // dialog is open.
    const QByteArray bytes = bedpeText(rows, annotations, edits).toUtf8();

    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("BEDPE files (*.bedpe)"));
    dialog->setDefaultSuffix(QStringLiteral("bedpe"));
    dialog->selectFile(suggestedFileName(sampleName));
    dialog->setObjectName(QStringLiteral("bedpeSaveDialog"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, bytes](const QString &path) {
        if (path.isEmpty())
            return;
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
        auto *warning = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"),
                                        QStringLiteral("The file \u201c%1\u201d could not be saved: %2")
                                            .arg(QDir::toNativeSeparators(path), reason),
                                        QMessageBox::Ok, dialog->parentWidget());
        warning->setTextFormat(Qt::PlainText);
        warning->setAttribute(Qt::WA_DeleteOnClose);
        warning->setWindowModality(Qt::WindowModal);
        warning->setObjectName(QStringLiteral("bedpeWriteFailed"));
        warning->open();
    });
    dialog->open();
}

} // namespace BedpeExport
