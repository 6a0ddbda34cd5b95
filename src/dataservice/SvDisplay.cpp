/*
 * Turns a structural variant call into what a viewer shows: a colour, a label with its size or
 * chromosome bands, and the key that links it to its annotation. Colour and type label read the
 * two strands in breakpoint order, so for distinct breakpoints it does not matter which end a call
 * lists first. displayLabel() prefers an annotation, then falls back on the type label within one
 * chromosome or the translocation label across two. The functions keep no state; annotations and
 * band tables come from the caller.
 */
#include "dataservice/SvCall.h"

#include "core/Text.h"

#include <limits>

namespace {

const QColor purple(0xAF, 0x52, 0xDE);
const QColor red(0xFF, 0x3B, 0x30);
const QColor orange(0xFF, 0x95, 0x00);
const QColor lightBlue = QColor::fromRgbF(0.3f, 0.65f, 0.9f, 1.0f);

// The strands of the two ends in breakpoint order (ties keep the call's order).
std::pair<const QString &, const QString &> orderedStrands(const SvCall &sv)
{
    // The pair refers to the strands inside sv, so it must not outlive that call.
    if (sv.breakpoint2 < sv.breakpoint1)
        return {sv.strand2, sv.strand1};
    return {sv.strand1, sv.strand2};
}

// The name without a leading "chr" in any case; the rest keeps its case.
QStringView shortNameView(QStringView name)
{
    // first(3) needs three characters, hence the size test before it. "Chr7" gives "7".
    if (name.size() >= 3 && name.first(3).compare(u"chr", Qt::CaseInsensitive) == 0)
        return name.sliced(3);
    return name;
}

QString shortName(QStringView name) { return shortNameView(name).toString(); }

} // namespace

// The leading :: picks the constant above; a bare name would find this member function instead.
QColor SystemColor::purple() { return ::purple; }
QColor SystemColor::red() { return ::red; }
QColor SystemColor::orange() { return ::orange; }
QColor SystemColor::green() { return QColor(0x34, 0xC7, 0x59); }
QColor SystemColor::lightBlue() { return ::lightBlue; }

std::optional<QString> SvCall::variantKey() const
{
    if (!sourceIndex)
        return std::nullopt;
    return QStringLiteral("svs:") + QString::number(*sourceIndex);
}

QColor SvCall::color() const
{
    return svColor(chrom1, breakpoint1, strand1, chrom2, breakpoint2, strand2);
}

QColor svColor(const QString &chrom1, qint64 bp1, const QString &strand1, const QString &chrom2, qint64 bp2,
               const QString &strand2)
{
    if (chrom1 != chrom2)
        return purple;
    // With + at 500 and - at 200 the ends swap, so the pair reads -/+ and gives red.
    const QString &first = bp2 < bp1 ? strand2 : strand1;
    const QString &second = bp2 < bp1 ? strand1 : strand2;
    if (first == u"+" && second == u"-")
        return lightBlue;
    if (first == u"-" && second == u"+")
        return red;
    if ((first == u"+" && second == u"+") || (first == u"-" && second == u"-"))
        return orange;
    return purple;
}

QString SvCall::typeLabel() const
{
    const auto [first, second] = orderedStrands(*this);
    QString word;
    if (first == u"+" && second == u"-")
        word = QStringLiteral("Deletion");
    else if (first == u"-" && second == u"+")
        word = QStringLiteral("Duplication");
    else
        word = QStringLiteral("Inversion");
    return word + QLatin1String(" (") + formatSvSize(svSpan(breakpoint1, breakpoint2)) + u')';
}

QString SvCall::translocationLabel(const Cytoband::Table &bands) const
{
    // Lower chromosome first: chr22 and chr9 give "t(9;22)". Each position moves with its
    // chromosome, and names chromosomeNumber() does not know count as the largest number.
    const bool swap = chromosomeNumber(chrom2) < chromosomeNumber(chrom1);
    const QString &chromA = swap ? chrom2 : chrom1;
    const QString &chromB = swap ? chrom1 : chrom2;
    const qint64 posA = swap ? breakpoint2 : breakpoint1;
    const qint64 posB = swap ? breakpoint1 : breakpoint2;
    QString label = QLatin1String("t(") + shortName(chromA) + u';' + shortName(chromB) + u')';
    const auto bandA = cytobandName(posA, chromA, bands);
    const auto bandB = cytobandName(posB, chromB, bands);
    if (bandA && bandB)
        label += u'(' + *bandA + u';' + *bandB + u')';
    return label;
}

QString SvCall::displayLabel(const SVAnnotations &annotations, const Cytoband::Table &bands) const
{
    if (sourceIndex) {
        // variantKey() has a value here because sourceIndex is set; a null annotation stands for
        // no entry.
        const auto it = annotations.constFind(*variantKey());
        const SVAnnotation *annotation = it == annotations.cend() ? nullptr : &*it;
        if (!SVAnnotation::isUnannotated(annotation))
            return SVAnnotation::displayLabel(annotation);
    }
    return chrom1 == chrom2 ? typeLabel() : translocationLabel(bands);
}

qint64 svSpan(qint64 a, qint64 b)
{
    const qint64 lo = std::min(a, b);
    const qint64 hi = std::max(a, b);
    qint64 span = 0;
    // hi is never below lo, so only overflow needs care: a span too wide for 64 bits becomes the
    // largest value.
    if (__builtin_sub_overflow(hi, lo, &span))
        return std::numeric_limits<qint64>::max();
    return span;
}

QString formatSvSize(qint64 bp)
{
    // The unit is chosen before rounding: 1500 gives "1.5 kb", and 999960 gives "1000.0 kb" rather
    // than Mb.
    if (bp < 1000)
        return QString::number(bp) + QStringLiteral(" bp");
    if (bp < 1000000)
        return QString::asprintf("%.1f kb", double(bp) / 1000.0);
    return QString::asprintf("%.1f Mb", double(bp) / 1000000.0);
}

qint64 chromosomeNumber(QStringView name)
{
    const QStringView rest = shortNameView(name);
    if (const auto n = core::parseStrictInt64(rest))
        return *n;
    if (rest == u"X" || rest == u"x")
        return 23;
    if (rest == u"Y" || rest == u"y")
        return 24;
    return std::numeric_limits<qint64>::max();
}

std::optional<QString> cytobandName(qint64 position, const QString &chrom,
                                    const Cytoband::Table &bands)
{
    const auto it = bands.constFind(chrom);
    if (it == bands.cend())
        return std::nullopt;
    if (const auto band = cytoband(position, *it))
        return band->name;
    return std::nullopt;
}

std::optional<Cytoband> cytoband(qint64 position, const QList<Cytoband> &bands)
{
    // Ends are exclusive: with bands 100 to 200 and 200 to 300, position 200 is in the second. The
    // first match wins.
    for (const Cytoband &band : bands)
        if (band.start <= position && position < band.end)
            return band;
    return std::nullopt;
}

bool isSvAnnotated(const SvCall &call, const SVAnnotations &annotations)
{
    if (!call.sourceIndex)
        return false;
    const auto it = annotations.constFind(*call.variantKey());
    return !SVAnnotation::isUnannotated(it == annotations.cend() ? nullptr : &*it);
}
