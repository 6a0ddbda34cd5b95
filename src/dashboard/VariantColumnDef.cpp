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
