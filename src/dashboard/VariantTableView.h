#pragma once
// The sortable, searchable table of one result table of the dashboard: a
// toolbar (search capsule, optional export button) over a header and a body
// at most 240 px high. It keeps only view state (search text, sort, selected
// and hovered position) and reports row taps and export clicks to its owner;
// it never changes the rows. Selection and hover are positions in the
// displayed list, not rows: a header click clears the selection, a new search
// or new rows leave the position where it is.

#include "dashboard/VariantTableModel.h"
#include "samples/SampleInfo.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTableView;
namespace ui {
class ErrorBanner;
}
class QToolButton;
class VariantTableHeader;

class VariantTableView : public QWidget {
    Q_OBJECT
public:
    // The row and its index in the table's data.
    using RowTap = std::function<void(const TableRow &row, int sourceOffset)>;

    explicit VariantTableView(QWidget *parent = nullptr);
    VariantTableView(const VariantTable &table, std::optional<QList<VariantColumnDef>> columns, RowTap onRowTap,
                     std::function<void()> onExport, std::optional<QString> sortLabel, bool sortAscending,
                     QWidget *parent = nullptr);

    // In place: search text, sort, selection, hover and scroll stay.
    void setTable(const VariantTable &table);
    void setColumns(std::optional<QList<VariantColumnDef>> columns);
    void setTableAndColumns(const VariantTable &table, std::optional<QList<VariantColumnDef>> columns);
    // The same with rows and cells worked out beforehand (VariantTableModel::prepare).
    void setContents(VariantTableModel::Contents contents);
    // New columns whose cells changed only on the named source rows (which may
    // carry new values); only those rows are worked out again.
    void refreshRows(const QList<VariantColumnDef> &columns, const QList<int> &sourceRows,
                     const QList<TableRow> &newRows = {});
    // The table's rows could not be worked out: the message under the
    // toolbar, in place of rows. New rows take it away.
    void showError(const QString &message);
    std::optional<QString> error() const;
    void setOnRowTap(RowTap onRowTap) { m_onRowTap = std::move(onRowTap); }
    // Absent: no export button.
    void setOnExport(std::function<void()> onExport);
    void setSort(std::optional<QString> sortLabel, bool ascending);

    // The header click on a column's label: ascending, descending, table
    // order; another column starts ascending; the selection is cleared.
    void headerTap(const QString &label);
    // The row tap at a position of the displayed list.
    void rowTap(int position);

    QString searchText() const;
    void setSearchText(const QString &text);
    const std::optional<QString> &sortLabel() const { return m_sortLabel; }
    bool sortAscending() const { return m_sortAscending; }
    std::optional<int> selectedRowIndex() const { return m_selected; }
    std::optional<int> hoveredRowIndex() const { return m_hovered; }
    bool hasExportButton() const;
    // The displayed list, as source offsets.
    QList<int> displayedSourceOffsets() const;
    // The text a cell shows ("-" for a blank value, the styled text's letters).
    QString cellText(int position, int column) const;
    const VariantTableModel *model() const { return m_model; }
    QTableView *body() const { return m_body; }
    QLineEdit *searchField() const { return m_search; }

    static constexpr int maxBodyHeight = 240;

    // Column widths for the room available: every column its least width,
    // spare room shared while a column stays within its greatest.
    static QList<int> columnWidths(const QList<VariantColumnDef> &columns, int available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void updateExportIcon();
    void clipBodyToCorners();
    void afterDisplayedChanged();
    // The columns with their least widths raised to fit their header labels.
    QList<VariantColumnDef> headerFitColumns() const;
    void relayoutColumns();
    void updateHeight();
    int bodyRowsHeight() const;
    int rowHeight(int lines) const;
    void openPopover(int position, int column);
    void setHovered(std::optional<int> position);

    VariantTableModel *m_model = nullptr;
    VariantTableProxy *m_proxy = nullptr;
    QTableView *m_body = nullptr;
    VariantTableHeader *m_header = nullptr;
    QWidget *m_capsule = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_export = nullptr;
    ui::ErrorBanner *m_error = nullptr;
    RowTap m_onRowTap;
    std::function<void()> m_onExport;
    std::optional<QString> m_sortLabel;
    bool m_sortAscending = true;
    std::optional<int> m_selected;
    std::optional<int> m_hovered;
    int m_pressedRow = -1;
    int m_lineHeight = 14;

    friend class VariantTableHeader;
    friend class VariantTableDelegate;
};
