/*
 * Proposes file names, completes chosen paths and saves bytes. A proposed name has its characters
 * replaced first, then its start trimmed, its length cut and its end trimmed, in that order, as
 * each step can expose work for the next.
 */
#include "core/Files.h"

#include "core/Graphemes.h"

#include <QFileInfo>
#include <QSaveFile>

namespace core {

namespace {

bool isBidiFormat(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isUnsafe(char32_t c)
{
    switch (c) {
    case u'"': case u'\\': case u'/': case u':': case u'*': case u'?': case u'<': case u'>': case u'|':
        return true;
    default:
        break;
    }
    // Bidi marks are in Unicode's format category, not the control one, so they need their own
    // test.
    return QChar::category(c) == QChar::Other_Control || isBidiFormat(c);
}

bool isTrimmed(QChar c)
{
    return c == u'.' || c == u' ';
}

} // namespace

QString safeFileName(QStringView stem, QStringView extension, QStringView whenEmpty)
{
    QString name;
    name.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const QChar c = stem[i];
        // Pairs are copied unchecked, since isUnsafe rejects nothing above U+FFFF.
        if (c.isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate()) {
            name += c;
            name += stem[++i];
        } else if (c.isSurrogate() || isUnsafe(c.unicode())) {
            name += u'_'; // a lone surrogate too: it has no UTF-8 form
        } else {
            name += c;
        }
    }
    qsizetype first = 0;
    while (first < name.size() && isTrimmed(name[first]))
        ++first;
    name.remove(0, first);

    // Whole characters while they fit; a character is never cut.
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension.toString();
    // The limit covers the suffix too: ".txt" takes 4 of the 200 bytes and leaves 196.
    const qsizetype budget = safeFileNameMaxBytes - suffix.toUtf8().size();
    // Every UTF-16 unit takes at least one byte, so a look at the first
    // budget units (and a little context) decides; a long name costs no more.
    const QStringView head = QStringView(name).left(budget + 64);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype count = 1; end < head.size(); ++count) {
        const qsizetype next = graphemeBoundary(head, count);
        bytes += head.sliced(end, next - end).toUtf8().size();
        // With 195 of 196 bytes used, a two-byte letter is left out whole, and end stays before
        // it.
        if (bytes > budget)
            break;
        end = next;
    }
    name.truncate(end);
    // Runs after the cut, which may have left a space or dot last.
    while (!name.isEmpty() && isTrimmed(name.back()))
        name.chop(1);
    // whenEmpty is neither cleaned nor shortened, so callers must pass a usable name.
    if (name.isEmpty())
        name = whenEmpty.toString();
    return name + suffix;
}

QString withExtension(const QString &path, QStringView extension)
{
    if (path.isEmpty() || extension.isEmpty())
        return path;
    // The dot is part of the test: with "bam", "a.BAM" stays but "mybam" becomes "mybam.bam".
    if (QFileInfo(path).fileName().endsWith(u'.' + extension.toString(), Qt::CaseInsensitive))
        return path;
    return path + u'.' + extension.toString();
}

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelling, so that the reason is the one the write left.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // The target is replaced only here, and this can still fail after a full write.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace core
