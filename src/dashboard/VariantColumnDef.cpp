#include "dashboard/VariantColumnDef.h"

QList<VariantColumnDef> defaultColumns(const QList<QString> &header)
{
    QList<VariantColumnDef> columns;
    columns.reserve(header.size());
    for (const QString &name : header) {
        VariantColumnDef c;
        c.label = name;
        c.sortKey = name;
        c.value = [name](const TableRow &row) {
            const auto it = row.constFind(name);
            return it == row.cend() ? QString() : it->stringValue();
        };
        columns.append(std::move(c));
    }
    return columns;
}

namespace {

// The row being worked out on this thread and the number of that work; the
// numbers never repeat on a thread, so a result kept from an earlier row
// (even one at the same address) is never handed out again.
thread_local const TableRow *currentRow = nullptr;
thread_local quint64 currentSerial = 0;
thread_local quint64 lastSerial = 0;

} // namespace

RowWork::RowWork(const TableRow &row) : m_previousRow(currentRow), m_previousSerial(currentSerial)
{
    currentRow = &row;
    currentSerial = ++lastSerial;
}

RowWork::~RowWork()
{
    currentRow = m_previousRow;
    currentSerial = m_previousSerial;
}

quint64 RowWork::serialFor(const TableRow &row) { return currentRow == &row ? currentSerial : 0; }
