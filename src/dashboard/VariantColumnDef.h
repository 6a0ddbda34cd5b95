#pragma once
// One column of a variant table: its header label (also its identity within
// the table), the cell text that is shown and searched, and optionally how it
// sorts, a styled text shown in place of the plain one, a tooltip, or an icon
// with a popover. Built field by field by the column sets; the table calls the
// functions once per row whenever its rows or columns change. On a large table
// it calls value, styledText, sortValue and icon from several threads at once:
// they must only read the row and what they captured.

#include "dashboard/StyledText.h"
#include "samples/AnyCodable.h"

#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

class QWidget;

struct VariantColumnDef {
    QString label;
    // The cell's plain text, also what the search matches. Absent with a
    // styled text: the styled text's letters (worked out once for both).
    std::function<QString(const TableRow &)> value;
    // The row key whose text sorts the column; a column with one takes header clicks.
    std::optional<QString> sortKey;
    std::function<StyledText(const TableRow &)> styledText;
    // A numeric sort value; when set it decides the order instead of sortKey.
    std::function<std::optional<double>(const TableRow &)> sortValue;
    double minWidth = 50;
    double maxWidth = std::numeric_limits<double>::infinity();
    std::function<std::optional<QString>(const TableRow &)> tooltip;
    // Present: an icon column; the symbol name for a row, none for an empty cell.
    std::function<std::optional<QString>(const TableRow &)> icon;
    // The popover's content for a row (a new widget the popover takes over);
    // absent: an empty popover.
    std::function<QWidget *(const TableRow &)> popoverContent;
    int lineLimit = 1;

    bool isIconColumn() const { return bool(icon); }
    QString valueText(const TableRow &row) const
    {
        return value ? value(row) : styledText ? styledText(row).plainText() : QString();
    }
    bool isSortable() const { return sortKey.has_value(); }
};

// One column per header name: its text under that name, sortable by it,
// 50 px wide at least and unbounded.
QList<VariantColumnDef> defaultColumns(const QList<QString> &header);

// While the table works out one row, the columns of that row can share what
// they read from it: rowShared<read>(row) calls read once for that row (per
// thread, per function) and hands every later caller on the row the same
// result. Outside that work, or for another row, it simply calls read.
class RowWork {
public:
    // Opened by the table around one row's cells; the row stays unchanged
    // while it is open.
    explicit RowWork(const TableRow &row);
    ~RowWork();
    RowWork(const RowWork &) = delete;
    RowWork &operator=(const RowWork &) = delete;

    // The number of the open work on this thread when it is on that row, else 0.
    static quint64 serialFor(const TableRow &row);

private:
    const TableRow *m_previousRow;
    quint64 m_previousSerial;
};

template <auto read>
auto rowShared(const TableRow &row) -> std::decay_t<decltype(read(row))>
{
    using Result = std::decay_t<decltype(read(row))>;
    const quint64 serial = RowWork::serialFor(row);
    if (serial == 0)
        return read(row);
    thread_local quint64 cachedSerial = 0;
    thread_local std::optional<Result> cached;
    if (cachedSerial != serial) {
        cached = read(row);
        cachedSerial = serial;
    }
    return *cached;
}
