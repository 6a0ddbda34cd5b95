#pragma once
// What one row of the sample database shows, computed once when the row
// arrives (never at paint time): the name, tumour type, display date, metrics
// text, ownership pill, variant count pills, the "Shared by" line and which
// action controls it offers. The rules read only the row and the list's
// scope; whether it is opening or failed to open is the list model's and is
// read at paint time.

#include "samples/SampleRow.h"
#include "ui/Palette.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVarLengthArray>

#include <optional>

struct SamplePill {
    QString text;
    ui::AdaptiveColor color;
};

enum class SampleRowControl { share, remove, leave };
// At most two: kept inline, so a row's controls cost no allocation.
using SampleRowControls = QVarLengthArray<SampleRowControl, 2>;

struct DatabaseSampleRow {
    SampleRow sample;
    QString tumorType;  // empty when absent
    QString date;       // the display date; empty without a report date
    QString metrics;    // empty without coverage and purity
    QString sharedBy;   // "Shared by <owner>", or empty
    std::optional<SamplePill> ownershipPill;
    QList<SamplePill> countPills; // text "SV 12"; drawn on the colour at 18 %
    SampleRowControls controls;

    static DatabaseSampleRow make(const SampleRow &row, SampleScope scope, const QLocale &locale = QLocale());

    // A yyyy-MM-dd date as "d MMM yy" in locale ("5 Mar 24"); any other text unchanged.
    static QString displayDate(const QString &reportDate, const QLocale &locale = QLocale());
    // "Coverage: 30.0x, Purity: 63%", from "Mean Coverage" and "Purity".
    static QString metricsText(const AnyCodable::Map &metrics);
    // A metric's number: a double as it is, else its display text read as a
    // whole C-notation number; absent for anything else.
    static std::optional<double> metricNumber(const AnyCodable &value);
    static std::optional<SamplePill> ownershipPillFor(const SampleRow &row, SampleScope scope);
    // Known keys ("svs", "cnv", "snv_indel") first in that order, then the rest sorted.
    static QList<SamplePill> countPillsFor(const QMap<QString, qint64> &counts);
    static SampleRowControls controlsFor(const SampleRow &row, SampleScope scope);
};

namespace samplerow {

// The control's symbol, tooltip and tint.
QString symbol(SampleRowControl control);
QString toolTip(SampleRowControl control);
ui::AdaptiveColor tint(SampleRowControl control);

// The confirmation texts.
QString leaveTitle(const QString &sampleName);
QString deleteMessage(const QString &sampleName);

} // namespace samplerow
