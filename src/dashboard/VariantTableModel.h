#pragma once
// The data behind a variant table. VariantTableModel works out, once per row
// whenever the rows or the columns change, every cell's text, styled text and
// icon, the row's lower-cased search text and each sortable column's keys.
// VariantTableProxy filters and orders by those keys alone: the order of a
// column and direction is built once and cached, and a keystroke only filters
// it.

#include "dashboard/VariantColumnDef.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QHash>

#include <vector>

// Code-point order of two texts (UTF-16 surrogates after U+E000..U+FFFF),
// case-sensitive and not locale-aware: negative, zero or positive.
int compareCodePoints(QStringView a, QStringView b);

// The keys one column sorts by.
struct ColumnSortKeys {
    enum class Kind { none, value, text };
    Kind kind = Kind::none;
    // Kind::value: the sort value per row, NaN when absent (or NaN).
    // Kind::text: the number the text reads as ("," removed, blanks trimmed),
    // NaN when it reads as none.
    std::vector<double> numbers;
    // Kind::text: the text itself, in its NFC form.
    std::vector<QString> texts;
};

// The rows in the column's order: a total order (ties in table order). Sort
// values: numbers by value, absent ones last ascending and first descending.
// Texts: rows that read as numbers numerically, the others by code points,
// the two runs merged by their texts. Kind::none: table order.
std::vector<int> sortedOrder(const ColumnSortKeys &keys, bool ascending);

class VariantTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit VariantTableModel(QObject *parent = nullptr);
    ~VariantTableModel() override;

    // New rows, or new columns (absent: one per header name); every cell is
    // worked out again.
    void setTable(const QList<QString> &header, const QList<TableRow> &rows);
    void setColumns(std::optional<QList<VariantColumnDef>> columns);
    void setTableAndColumns(const QList<QString> &header, const QList<TableRow> &rows,
                            std::optional<QList<VariantColumnDef>> columns);
    // New columns (their functions reading new edits or annotations) whose
    // cells changed only on the named source rows, which may also carry new
    // values; only those rows are worked out again.
    void refreshRows(const QList<VariantColumnDef> &columns, const QList<int> &sourceRows,
                     const QList<TableRow> &newRows = {});

    struct Cell {
        QString value;      // the column's text, as is
        bool blank = false; // only spaces and tabs: shown as "-"
        StyledText styled;  // when the column has a styled text
        QString icon;       // icon columns: the symbol, empty for none
    };
    // Everything the model shows, worked out from rows and columns. prepare()
    // touches no model, so a large table is worked out on a worker thread
    // and installed here in one step.
    struct Contents {
        QList<QString> header;
        QList<TableRow> rows;
        std::optional<QList<VariantColumnDef>> givenColumns;
        QList<VariantColumnDef> columns;
        std::vector<Cell> cells;
        std::vector<QString> search;
        std::vector<ColumnSortKeys> keys;
        std::vector<int> rowLines;
    };
    static Contents prepare(QList<QString> header, QList<TableRow> rows,
                            std::optional<QList<VariantColumnDef>> columns);
    // Shows prepared contents; the replaced ones are freed on a worker.
    void install(Contents contents);

    const QList<VariantColumnDef> &columns() const { return m_c.columns; }
    const QList<TableRow> &rows() const { return m_c.rows; }
    const QList<QString> &header() const { return m_c.header; }
    int rowTotal() const { return int(m_c.rows.size()); }

    const Cell &cell(int sourceRow, int column) const
    {
        return m_c.cells[size_t(sourceRow) * m_c.columns.size() + column];
    }
    // Every value of the row, lower-cased, joined by U+0001.
    const QString &searchText(int sourceRow) const { return m_c.search[size_t(sourceRow)]; }
    const ColumnSortKeys &sortKeys(int column) const { return m_c.keys[size_t(column)]; }
    // Lines the row's tallest cell shows (1 when every column has one line).
    int rowLines(int sourceRow) const { return m_c.rowLines.empty() ? 1 : m_c.rowLines[size_t(sourceRow)]; }
    bool hasMultiLineColumns() const { return !m_c.rowLines.empty(); }
    // The tooltip of a cell, worked out when asked for; empty for none.
    QString tooltip(int sourceRow, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // Only rows changed (refreshRows), with the columns that sort them.
    void rowsRefreshed(const QList<int> &sourceRows, const QList<int> &changedSortColumns);

private:
    static void rebuild(Contents &c);
    static void computeRow(Contents &c, int r);

    Contents m_c;
};

// The displayed list: the model's rows filtered by the search text and ordered
// by one column. Positions in it are rows of this model.
class VariantTableProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit VariantTableProxy(VariantTableModel *source, QObject *parent = nullptr);

    // By the first column with that label; none, or a label of no column or
    // of one without sort keys: table order.
    void setSort(const std::optional<QString> &label, bool ascending);
    // Not trimmed; matched lower-cased against every value of a row.
    void setSearch(const QString &text);

    const std::optional<QString> &sortLabel() const { return m_sortLabel; }
    // The column the label names now, -1 for none.
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }
    int displayedCount() const { return int(m_displayed.size()); }
    int sourceRowAt(int position) const { return m_displayed[size_t(position)]; }
    const std::vector<int> &displayed() const { return m_displayed; }

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;

signals:
    // The displayed list changed (order, filter or rows); the view keeps its
    // own state across it.
    void displayedChanged();

private:
    void sourceReset();
    void resolveSortColumn();
    void onRowsRefreshed(const QList<int> &sourceRows, const QList<int> &changedSortColumns);
    const std::vector<int> &currentOrder();
    bool matches(int sourceRow) const;
    void refilter(bool narrowing);
    std::vector<int> matchingInOrder();
    void publish(std::vector<int> displayed);

    VariantTableModel *m_source;
    std::optional<QString> m_sortLabel;
    int m_sortColumn = -1;
    bool m_ascending = true;
    QString m_query; // lower-cased
    QHash<int, std::vector<int>> m_orders; // by column * 2 + descending
    std::vector<int> m_tableOrder;
    std::vector<char> m_matches; // per source row, for the current query
    std::vector<int> m_displayed;
};
