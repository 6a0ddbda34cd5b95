/*
 * Turns a sample row and the list's scope into ready display values, and supplies the symbols,
 * tints and confirmation texts for the actions a row offers. DatabaseSampleRow::make is the entry
 * point: it copies the row and fills the derived fields through helpers that work from their
 * arguments alone. Missing values leave their field empty instead of failing the row. Labels,
 * colours and pill order are looked up separately by the same count key, so a new known key needs
 * an entry in each of the three places.
 */
#include "samples/views/DatabaseSampleRow.h"

#include "core/Text.h"

#include <QDate>
#include <QObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Each channel is the fraction times 255, so 0.3 gives 76.5, written as 77. The triple stands
// twice to keep the colour equal in both appearances.
constexpr ui::AdaptiveColor cnvBlue{77, 166, 230, 77, 166, 230}; // sRGB 0.3, 0.65, 0.9

// Matching is exact and case-sensitive; an unlisted key such as "fusion" falls through to its
// upper-case form, "FUSION".
QString knownLabel(const QString &key)
{
    if (key == QLatin1String("svs"))
        return QStringLiteral("SV");
    if (key == QLatin1String("cnv"))
        return QStringLiteral("CNV");
    if (key == QLatin1String("snv_indel"))
        return QStringLiteral("SNV");
    return key.toUpper();
}

ui::AdaptiveColor keyColor(const QString &key)
{
    if (key == QLatin1String("svs"))
        return ui::Color::systemPurple;
    if (key == QLatin1String("cnv"))
        return cnvBlue;
    if (key == QLatin1String("snv_indel"))
        return ui::Color::systemRed;
    return ui::Color::systemGray;
}

// Absent and empty count alike, and a true result is what makes the callers' dereference valid.
bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

DatabaseSampleRow DatabaseSampleRow::make(const SampleRow &row, SampleScope scope, const QLocale &locale)
{
    DatabaseSampleRow out;
    out.sample = row;
    out.tumorType = row.tumorType.value_or(QString());
    if (row.reportDate)
        out.date = displayDate(*row.reportDate, locale);
    out.metrics = metricsText(row.findingsSummary.metrics);
    // Only the shared scope names the sharer here; in other scopes the owner can appear in the
    // ownership pill instead.
    if (scope == SampleScope::shared && nonEmpty(row.ownerUsername))
        out.sharedBy = QObject::tr("Shared by ") + core::isolatedName(*row.ownerUsername);
    out.ownershipPill = ownershipPillFor(row, scope);
    out.countPills = countPillsFor(row.findingsSummary.variantCounts);
    out.controls = controlsFor(row, scope);
    return out;
}

QString DatabaseSampleRow::displayDate(const QString &reportDate, const QLocale &locale)
{
    // Strictly four, two and two digits: QDate's reader alone would take "2024-3-5".
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(reportDate).hasMatch())
        return reportDate;
    const QDate date = QDate::fromString(reportDate, QStringLiteral("yyyy-MM-dd"));
    // "2024-02-30" passes the shape test but is no real day, so it is shown as it came.
    if (!date.isValid())
        return reportDate;
    return locale.toString(date, QStringLiteral("d MMM yy"));
}

std::optional<double> DatabaseSampleRow::metricNumber(const AnyCodable &value)
{
    // A double skips the detour through its display text, which could change its digits.
    if (value.kind() == AnyCodable::Kind::Double)
        return value.doubleValue();
    // Booleans are turned away before the text parse, so they can't be taken for a number.
    if (value.isAbsent() || value.kind() == AnyCodable::Kind::Bool)
        return std::nullopt;
    return core::parseCDouble(value.stringValue());
}

QString DatabaseSampleRow::metricsText(const AnyCodable::Map &metrics)
{
    // Collecting the parts first means a missing metric leaves no stray comma.
    QStringList parts;
    if (auto it = metrics.find(QStringLiteral("Mean Coverage")); it != metrics.end())
        if (const auto coverage = metricNumber(*it))
        {
            // The C library's "%.1f" (QString::asprintf rounds its own way).
            char buffer[512];
            // The largest double has 309 digits before the point, so with sign, point, decimal and
            // terminator it needs 313 bytes and fits the buffer.
            std::snprintf(buffer, sizeof buffer, "%.1f", *coverage);
            parts << QStringLiteral("Coverage: ") + QString::fromLatin1(buffer) + QLatin1Char('x');
        }
    if (auto it = metrics.find(QStringLiteral("Purity")); it != metrics.end())
        if (const auto purity = metricNumber(*it)) {
            // The value is a fraction: 0.625 becomes 62.5 and is shown as 63%.
            const double percent = std::round(*purity * 100.0); // halves away from zero
            // A percentage beyond 64 bits, or not finite, has no integer text.
            if (std::isfinite(percent) && percent >= -9223372036854775808.0 && percent < 9223372036854775808.0)
                parts << QStringLiteral("Purity: ") + QString::number(qint64(percent)) + QLatin1Char('%');
        }
    return parts.join(QStringLiteral(", "));
}

std::optional<SamplePill> DatabaseSampleRow::ownershipPillFor(const SampleRow &row, SampleScope scope)
{
    // Tested first, so a public sample gets this pill in every scope, even when it has an owner
    // name.
    if (row.isPublic.value_or(false))
        return SamplePill{QStringLiteral("public"), ui::Color::brandNavy};
    if (scope == SampleScope::shared)
        return std::nullopt;
    // An absent isYours counts as the user's own sample here.
    if (row.isYours == false && nonEmpty(row.ownerUsername)) {
        // The accent is resolved once and its channels are given for both appearances, so this
        // pill does not change with the theme.
        const QColor orange = ui::Color::accentOrange();
        const ui::AdaptiveColor fixed{orange.red(), orange.green(), orange.blue(),
                                      orange.red(), orange.green(), orange.blue()};
        return SamplePill{QObject::tr("owned by ") + core::isolatedName(*row.ownerUsername), fixed};
    }
    return std::nullopt;
}

// Two passes give the order: known keys first, then the others. Counts of cnv 3, fusion 1 and svs
// 12 become "SV 12", "CNV 3", "FUSION 1". A key missing from the map gets no pill, while a stored
// zero still shows as 0.
QList<SamplePill> DatabaseSampleRow::countPillsFor(const QMap<QString, qint64> &counts)
{
    QList<SamplePill> out;
    out.reserve(counts.size());
    static const QStringList known{QStringLiteral("svs"), QStringLiteral("cnv"), QStringLiteral("snv_indel")};
    auto add = [&](const QString &key, qint64 count) {
        // A count below 0 or past 2^53 is no count: unknown, not a number.
        QString shown = core::unknownNumberText.toString();
        if (core::isValidCount(count))
            shown = QString::number(count);
        else
            core::logUnknownNumber(u"variant count", QString::number(count));
        out.append({knownLabel(key) + QLatin1Char(' ') + shown, keyColor(key)});
    };
    for (const QString &key : known)
        if (auto it = counts.find(key); it != counts.end())
            add(key, *it);
    // QMap keeps its keys sorted.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (!known.contains(it.key()))
            add(it.key(), it.value());
    return out;
}

SampleRowControls DatabaseSampleRow::controlsFor(const SampleRow &row, SampleScope scope)
{
    // Outside the owned scope the sample can only be left, whatever isYours says.
    if (scope != SampleScope::owned)
        return {SampleRowControl::leave};
    // An absent isYours gives no delete control.
    if (row.isYours == true)
        return {SampleRowControl::share, SampleRowControl::remove};
    return {SampleRowControl::share};
}

namespace samplerow {

QString symbol(SampleRowControl control)
{
    switch (control) {
    case SampleRowControl::share:
        return QStringLiteral("person.badge.plus");
    case SampleRowControl::remove:
        return QStringLiteral("trash");
    case SampleRowControl::leave:
        return QStringLiteral("person.badge.minus");
    }
    // Reached only by a value outside the enumerators; a new control needs a case here and in
    // toolTip, and a look at tint, whose fallback is red.
    return {};
}

QString toolTip(SampleRowControl control)
{
    switch (control) {
    case SampleRowControl::share:
        return QObject::tr("Share sample");
    case SampleRowControl::remove:
        return QObject::tr("Delete sample");
    case SampleRowControl::leave:
        return QObject::tr("Leave this share");
    }
    return {};
}

ui::AdaptiveColor tint(SampleRowControl control)
{
    // Remove and leave both take something away, so they share red.
    return control == SampleRowControl::share ? ui::Color::brandNavy : ui::Color::systemRed;
}

QString leaveTitle(const QString &sampleName)
{
    return QObject::tr("Remove your access to ") + core::isolatedName(sampleName) + QLatin1Char('?');
}

// Plain text, not markup; DatabaseView::confirmDelete passes it on as the message of its dialog.
QString deleteMessage(const QString &sampleName)
{
    return QLatin1Char('"') + core::isolatedName(sampleName) + QLatin1Char('"') +
           QObject::tr(" and everything associated with it (reports, access grants, annotations) will be "
                       "permanently removed. This cannot be undone.");
}

} // namespace samplerow
