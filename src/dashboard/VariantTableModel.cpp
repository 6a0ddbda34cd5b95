/*
 * Works out a table's cell texts, search texts and sort keys ahead of display, then sorts and
 * filters by row number. The model holds one Contents: rebuild fills it through computeRow, either
 * in place during a reset or in prepare, whose result install swaps in. The proxy keeps the chosen
 * order and a match flag per source row; m_displayed is that order without the rows that do not
 * match. A model reset makes the proxy start afresh, while refreshRows reports the changed rows
 * and sort columns through rowsRefreshed, so cached orders of the other columns stay usable.
 */
#include "dashboard/VariantTableModel.h"

#include "core/Parallel.h"
#include "core/Text.h"

#include <QStringMatcher>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Stands between the cells in a row's search text, so that "AB" and "CD" in neighbouring columns
// do not match a search for "bc".
const QChar searchSeparator(0x0001);

// Only spaces and tabs count as blank. An empty text is blank too, while a line break makes it
// non-blank.
bool isBlank(QStringView s)
{
    for (QChar c : s)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Texts made only of code points below U+0300 are already in NFC; the rest
// go through the normaliser.
QString nfc(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x300)
            return s.normalized(QString::NormalizationForm_C);
    return s;
}

// Commas are dropped wherever they stand, so "1,234" sorts as 1234. Text that does not parse gives
// NaN, the mark by which sortedOrder tells numbers from other texts.
double sortNumber(const QString &text)
{
    std::optional<double> n;
    if (text.contains(QLatin1Char(','))) {
        QString t = text;
        t.remove(QLatin1Char(','));
        n = core::parseCDouble(core::trimSpacesTabs(t));
    } else {
        // Without a comma the trimming is done on a view, which spares a copy of the text.
        QStringView t = text;
        while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
            t = t.sliced(1);
        while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
            t.chop(1);
        n = core::parseCDouble(t);
    }
    return n ? *n : std::nan("");
}

} // namespace

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 puts surrogates (code points above U+FFFF) before U+E000.
        if (x >= 0xD800 && y >= 0xD800) {
            // Moves E000 to FFFF down to D800 to F7FF, and surrogates up to F800 to FFFF. U+FF21
            // becomes F721, and U+1F600, which starts with D83D, becomes F83D, so U+FF21 sorts
            // first, as its code point does. When only one unit is at or above D800, the plain
            // comparison is already right.
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns source row numbers in display order, or nothing for Kind::none, which the proxy shows in
// table order. Rows with equal keys stay in table order in both directions, because descending
// turns the comparison round instead of reversing the finished list.
std::vector<int> sortedOrder(const ColumnSortKeys &keys, bool ascending)
{
    const int n = keys.kind == ColumnSortKeys::Kind::none ? 0 : int(keys.numbers.size());
    std::vector<int> order;
    if (keys.kind == ColumnSortKeys::Kind::none) {
        return order;
    }
    // NaN compares false with every number, which would leave std::stable_sort without a valid
    // ordering, so those rows are set apart first.
    std::vector<int> numeric;
    std::vector<int> other;
    numeric.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        (std::isnan(keys.numbers[size_t(r)]) ? other : numeric).push_back(r);

    const auto byNumber = [&](int x, int y) {
        const double a = keys.numbers[size_t(x)];
        const double b = keys.numbers[size_t(y)];
        return ascending ? a < b : a > b;
    };
    std::stable_sort(numeric.begin(), numeric.end(), byNumber);

    if (keys.kind == ColumnSortKeys::Kind::value) {
        // Absent values rank above every number.
        order.reserve(size_t(n));
        if (ascending) {
            order = std::move(numeric);
            order.insert(order.end(), other.begin(), other.end());
        } else {
            order = std::move(other);
            order.insert(order.end(), numeric.begin(), numeric.end());
        }
        return order;
    }

    // Text: each distinct text ranked once by code points, rows compared by rank.
    QHash<QString, int> distinct;
    distinct.reserve(n);
    // Holds each row's index into texts at first; after the sort it is replaced by that text's
    // place.
    std::vector<int> ranks(static_cast<size_t>(n));
    std::vector<QString> texts;
    for (int r = 0; r < n; ++r) {
        const auto it = distinct.constFind(keys.texts[r]);
        if (it != distinct.cend()) {
            ranks[size_t(r)] = *it;
        } else {
            ranks[size_t(r)] = int(texts.size());
            distinct.insert(keys.texts[r], int(texts.size()));
            texts.push_back(keys.texts[r]);
        }
    }
    std::vector<int> byText(texts.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(),
              [&](int x, int y) { return compareCodePoints(texts[size_t(x)], texts[size_t(y)]) < 0; });
    // Inverts byText, so that a text's index gives its place. Negative places turn the order round
    // for descending, while rows with equal texts still share one number.
    std::vector<int> place(texts.size());
    for (size_t k = 0; k < byText.size(); ++k)
        place[size_t(byText[k])] = ascending ? int(k) : -int(k);
    for (int &r : ranks)
        r = place[size_t(r)];
    const auto textCmp = [&](int x, int y) { return ranks[size_t(x)] - ranks[size_t(y)]; };
    std::stable_sort(other.begin(), other.end(), [&](int x, int y) { return textCmp(x, y) < 0; });
    order.reserve(size_t(n));
    // The two runs are merged by text rank, since a single comparator for both would go in
    // circles: 9 < 10 as numbers, but "10" < "5x" and "5x" < "9" as texts. Ascending, the numeric
    // run 9, 10 and the text run 5x merge to 5x, 9, 10.
    size_t i = 0, j = 0;
    while (i < numeric.size() && j < other.size()) {
        const int c = textCmp(other[j], numeric[i]);
        // Equal ranks go to the lower row number, in keeping with the stable order within each
        // run.
        if (c < 0 || (c == 0 && other[j] < numeric[i]))
            order.push_back(other[j++]);
        else
            order.push_back(numeric[i++]);
    }
    order.insert(order.end(), numeric.begin() + qsizetype(i), numeric.end());
    order.insert(order.end(), other.begin() + qsizetype(j), other.end());
    return order;
}

// --- model ---

VariantTableModel::VariantTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// A closed dashboard's 40,000-row table holds tens of milliseconds of texts
// to free: they go to a worker, as replaced contents do.
VariantTableModel::~VariantTableModel()
{
    if (!m_c.rows.isEmpty())
        core::releaseLater(std::exchange(m_c, {}));
}

// Keeps the columns given earlier; if there were none, the defaults are derived again from the new
// header.
void VariantTableModel::setTable(const QList<QString> &header, const QList<TableRow> &rows)
{
    setTableAndColumns(header, rows, m_c.givenColumns);
}

void VariantTableModel::setColumns(std::optional<QList<VariantColumnDef>> columns)
{
    setTableAndColumns(m_c.header, m_c.rows, std::move(columns));
}

// header and rows may be the model's own lists, as in setColumns, where assigning them to
// themselves changes nothing.
void VariantTableModel::setTableAndColumns(const QList<QString> &header, const QList<TableRow> &rows,
                                           std::optional<QList<VariantColumnDef>> columns)
{
    beginResetModel();
    m_c.header = header;
    m_c.rows = rows;
    m_c.givenColumns = std::move(columns);
    m_c.columns = m_c.givenColumns ? *m_c.givenColumns : defaultColumns(m_c.header);
    rebuild(m_c);
    endResetModel();
}

// Works only on its arguments and the Contents it returns, not on the model's own contents, so the
// slow part can be finished before install starts the reset.
VariantTableModel::Contents VariantTableModel::prepare(QList<QString> header, QList<TableRow> rows,
                                                       std::optional<QList<VariantColumnDef>> columns)
{
    Contents c;
    c.header = std::move(header);
    c.rows = std::move(rows);
    c.givenColumns = std::move(columns);
    c.columns = c.givenColumns ? *c.givenColumns : defaultColumns(c.header);
    rebuild(c);
    return c;
}

void VariantTableModel::install(Contents contents)
{
    beginResetModel();
    // Only the swap happens inside the reset. The old contents end up in the parameter and are
    // handed on for freeing after the reset has ended.
    std::swap(m_c, contents);
    endResetModel();
    core::releaseLater(std::move(contents));
}

// Sizes each list before the blocks run, since growing one while rows are being written would move
// their slots. cells is laid out row by row: with 5 columns, row 2, column 3 is at 2 * 5 + 3 = 13.
void VariantTableModel::rebuild(Contents &c)
{
    const size_t n = size_t(c.rows.size());
    const size_t cols = size_t(c.columns.size());
    // What is kept is overwritten in place: the threads that work out the
    // rows also free the texts they replace.
    c.cells.resize(n * cols);
    c.search.resize(n);
    c.keys.resize(cols);
    bool multiLine = false;
    for (size_t i = 0; i < cols; ++i) {
        const VariantColumnDef &def = c.columns.at(qsizetype(i));
        ColumnSortKeys &k = c.keys[i];
        // sortValue wins when a column has both it and a sortKey.
        k.kind = def.sortValue ? ColumnSortKeys::Kind::value
                 : def.sortKey ? ColumnSortKeys::Kind::text
                               : ColumnSortKeys::Kind::none;
        k.numbers.resize(k.kind == ColumnSortKeys::Kind::none ? 0 : n);
        if (k.kind == ColumnSortKeys::Kind::text)
            k.texts.resize(n);
        else
            k.texts = {};
        multiLine = multiLine || def.lineLimit > 1;
    }
    // Left empty when no column allows more than one line, which tells computeRow to store no line
    // counts.
    c.rowLines.assign(multiLine ? n : 0, 1);
    // Each row writes only its own slots.
    core::forBlocks(qsizetype(n), 1024, [&c](qsizetype from, qsizetype to) {
        const core::PinnedNumberLocale pin;
        for (int r = int(from); r < int(to); ++r)
            computeRow(c, r);
    });
}

// Refills one row's cells, sort keys and search text, and its line count if those are kept.
// rebuild runs it for many rows at once, so it must write to row r alone and resize none of the
// shared lists.
void VariantTableModel::computeRow(Contents &t, int r)
{
    // at(): no detach, which would copy the whole list (and race between threads).
    const TableRow &row = t.rows.at(r);
    // The columns share what they read from the row.
    const RowWork work(row);
    const int cols = int(t.columns.size());
    Cell *cells = &t.cells[size_t(r) * size_t(cols)];
    int lines = 1;
    // Starts with the cols - 1 separators; each cell then adds its own length.
    qsizetype searchLength = cols - 1;
    for (int c = 0; c < cols; ++c) {
        const VariantColumnDef &def = t.columns.at(c);
        Cell &cell = cells[c];
        // The styled text comes first, because a column without a value function takes its plain
        // text from it.
        cell.styled = def.styledText ? def.styledText(row) : StyledText();
        cell.value = def.value ? def.value(row) : cell.styled.plainText();
        cell.blank = isBlank(cell.value);
        cell.icon = def.icon ? def.icon(row).value_or(QString()) : QString();
        searchLength += cell.value.size();
        ColumnSortKeys &k = t.keys[size_t(c)];
        if (k.kind == ColumnSortKeys::Kind::value) {
            const std::optional<double> v = def.sortValue(row);
            k.numbers[size_t(r)] = v ? *v : std::nan("");
        } else if (k.kind == ColumnSortKeys::Kind::text) {
            const auto it = row.constFind(*def.sortKey);
            const QString text = it == row.cend() ? QString() : it->stringValue();
            // The number is parsed from the text as delivered. The normalised form is kept for
            // comparison, so that composed and decomposed spellings of a letter rank as equal.
            k.numbers[size_t(r)] = sortNumber(text);
            k.texts[r] = nfc(text);
        }
        if (def.lineLimit > 1) {
            // Five lines under a limit of 3 count as 3. The row takes the largest count among its
            // columns.
            const int want = def.styledText ? cell.styled.lineCount() : int(cell.value.count(QLatin1Char('\n'))) + 1;
            lines = std::max(lines, std::clamp(want, 1, def.lineLimit));
        }
    }
    // Joined and lower-cased in one pass. ASCII is lowered here, and so is
    // any other character that lower-casing leaves as it is (such as the
    // breakpoints' arrow); a text with any other character goes through Qt's
    // full case mapping. U+0130 keeps its own code under QChar::toLower but
    // becomes two characters in a lower-cased text.
    QString search(searchLength, Qt::Uninitialized);
    // One unit is written for each unit read, plus the separators, so the uninitialised text is
    // filled exactly to searchLength.
    char16_t *out = reinterpret_cast<char16_t *>(search.data());
    bool fullMapping = false;
    for (int c = 0; c < cols; ++c) {
        if (c > 0)
            *out++ = searchSeparator.unicode();
        // Read through a view: a non-const loop would detach (copy) the
        // cell's text wherever it is shared with its styled text or row.
        for (QChar ch : QStringView(cells[c].value)) {
            const char16_t u = ch.unicode();
            if (u < 0x80)
                *out++ = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
            else {
                // A surrogate takes the full mapping, as one half of a pair does not tell its
                // character's case.
                fullMapping = fullMapping || ch.isSurrogate() || u == 0x130 || QChar::toLower(char32_t(u)) != u;
                *out++ = u;
            }
        }
    }
    t.search[size_t(r)] = fullMapping ? std::move(search).toLower() : std::move(search);
    if (!t.rowLines.empty())
        t.rowLines[size_t(r)] = lines;
}

// While the column shape stays the same, only the named rows are recomputed, so a row affected by
// what the new columns captured must be in sourceRows or it keeps its old cells. newRows[i]
// replaces row sourceRows[i]; where newRows is shorter, the row's data stays and is only
// recomputed.
void VariantTableModel::refreshRows(const QList<VariantColumnDef> &columns, const QList<int> &sourceRows,
                                    const QList<TableRow> &newRows)
{
    const bool sameShape = columns.size() == m_c.columns.size()
                           && std::equal(columns.cbegin(), columns.cend(), m_c.columns.cbegin(),
                                         [](const VariantColumnDef &a, const VariantColumnDef &b) {
                                             // A function cannot be compared, so sortValue is
                                             // tested for presence only. A difference in these
                                             // fields can change a column's sort kind or the line
                                             // counts, which takes a full rebuild.
                                             return a.label == b.label && a.sortKey == b.sortKey
                                                    && bool(a.sortValue) == bool(b.sortValue)
                                                    && a.lineLimit == b.lineLimit;
                                         });
    if (!sameShape) {
        setTableAndColumns(m_c.header, m_c.rows, columns);
        return;
    }
    m_c.givenColumns = columns;
    m_c.columns = columns;
    QList<int> refreshed;
    QList<int> changedSort;
    std::vector<std::pair<double, QString>> before(m_c.keys.size());
    for (qsizetype i = 0; i < sourceRows.size(); ++i) {
        const int r = sourceRows[i];
        if (r < 0 || r >= m_c.rows.size())
            continue;
        if (i < newRows.size())
            m_c.rows[r] = newRows[i];
        // Copied before computeRow overwrites them, to find out which columns' sort keys really
        // change.
        for (size_t c = 0; c < m_c.keys.size(); ++c)
            if (m_c.keys[c].kind != ColumnSortKeys::Kind::none)
                before[c] = {m_c.keys[c].numbers[size_t(r)],
                             m_c.keys[c].kind == ColumnSortKeys::Kind::text ? m_c.keys[c].texts[r] : QString()};
        computeRow(m_c, r);
        for (size_t c = 0; c < m_c.keys.size(); ++c) {
            const ColumnSortKeys &k = m_c.keys[c];
            if (k.kind == ColumnSortKeys::Kind::none || changedSort.contains(int(c)))
                continue;
            const double now = k.numbers[size_t(r)];
            // NaN is unequal to itself, so two missing numbers need a test of their own; without
            // it the column's cached orders would be dropped for nothing.
            const bool sameNumber = now == before[c].first || (std::isnan(now) && std::isnan(before[c].first));
            if (!sameNumber || (k.kind == ColumnSortKeys::Kind::text && k.texts[r] != before[c].second))
                changedSort.append(int(c));
        }
        refreshed.append(r);
    }
    // Sent before dataChanged, so that the proxy has retested the rows and dropped outdated orders
    // by the time the cell changes are announced.
    emit rowsRefreshed(refreshed, changedSort);
    for (int r : std::as_const(refreshed))
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
}

// An icon column yields no tooltip here even if it defines one. Row and column must be valid
// source positions.
QString VariantTableModel::tooltip(int sourceRow, int column) const
{
    const VariantColumnDef &def = m_c.columns[column];
    if (!def.tooltip || def.isIconColumn())
        return {};
    return def.tooltip(m_c.rows[sourceRow]).value_or(QString());
}

int VariantTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_c.rows.size()); }

int VariantTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_c.columns.size());
}

QVariant VariantTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column()).value;
    if (role == Qt::ToolTipRole) {
        const QString tip = tooltip(index.row(), index.column());
        // A tooltip that looks like markup would be shown as rich text.
        return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    }
    return {};
}

QVariant VariantTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_c.columns.size())
        return m_c.columns[section].label;
    return {};
}

// --- proxy ---

VariantTableProxy::VariantTableProxy(VariantTableModel *source, QObject *parent)
    : QAbstractProxyModel(parent), m_source(source)
{
    // The base class stores the source but does not keep m_displayed in step with it, hence the
    // two connections. The direct call takes in the rows already there.
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelReset, this, &VariantTableProxy::sourceReset);
    connect(source, &VariantTableModel::rowsRefreshed, this, &VariantTableProxy::onRowsRefreshed);
    sourceReset();
}

// The sort is remembered by label and looked up again after each reset, so it follows its column
// to a new place. The first match wins; an unknown label leaves -1, which means table order.
void VariantTableProxy::resolveSortColumn()
{
    m_sortColumn = -1;
    if (!m_sortLabel)
        return;
    const auto &cols = m_source->columns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].label == *m_sortLabel) {
            m_sortColumn = c;
            break;
        }
}

// Cached orders and match flags refer to source rows, so they are renewed before refilter reads
// them. Narrowing is ruled out here, as m_displayed still lists rows of the former contents.
void VariantTableProxy::sourceReset()
{
    m_orders.clear();
    const int n = m_source->rowTotal();
    m_tableOrder.resize(size_t(n));
    std::iota(m_tableOrder.begin(), m_tableOrder.end(), 0);
    resolveSortColumn();
    m_matches.assign(size_t(n), 1);
    refilter(false);
}

const std::vector<int> &VariantTableProxy::currentOrder()
{
    if (m_sortColumn < 0 || m_source->sortKeys(m_sortColumn).kind == ColumnSortKeys::Kind::none)
        return m_tableOrder;
    // One slot per column and direction: column 3 gives 6 ascending and 7 descending. The order is
    // worked out once and reused until its slot is cleared.
    const int key = m_sortColumn * 2 + (m_ascending ? 0 : 1);
    auto it = m_orders.find(key);
    if (it == m_orders.end())
        it = m_orders.insert(key, sortedOrder(m_source->sortKeys(m_sortColumn), m_ascending));
    return *it;
}

bool VariantTableProxy::matches(int sourceRow) const
{
    if (m_query.isEmpty())
        return true;
    // On the joined text, a query with the separator could match across two cells.
    if (!m_query.contains(searchSeparator))
        return m_source->searchText(sourceRow).contains(m_query);
    // A query holding the separator itself: cell by cell.
    for (int c = 0; c < m_source->columnCount(); ++c)
        if (m_source->cell(sourceRow, c).value.toLower().contains(m_query))
            return true;
    return false;
}

void VariantTableProxy::refilter(bool narrowing)
{
    const int n = m_source->rowTotal();
    if (m_query.isEmpty()) {
        std::fill(m_matches.begin(), m_matches.end(), 1);
    } else if (narrowing) {
        // The rows shown are those that matched the former query, and the rest already carry 0.
        // Going from "tp" to "tp5" can only remove rows, so the hidden ones need no test.
        for (int r : m_displayed)
            m_matches[size_t(r)] = matches(r);
    } else if (!m_query.contains(searchSeparator)) {
        // The matcher prepares the query once for the whole scan.
        const QStringMatcher matcher(m_query);
        for (int r = 0; r < n; ++r)
            m_matches[size_t(r)] = matcher.indexIn(m_source->searchText(r)) >= 0;
    } else {
        for (int r = 0; r < n; ++r)
            m_matches[size_t(r)] = matches(r);
    }
    std::vector<int> shown = matchingInOrder();
    publish(std::move(shown));
}

// Filters the full order instead of sorting the matches, so a new search reuses the cached order.
std::vector<int> VariantTableProxy::matchingInOrder()
{
    const std::vector<int> &order = currentOrder();
    std::vector<int> shown;
    shown.reserve(order.size());
    for (int r : order)
        if (m_matches[size_t(r)])
            shown.push_back(r);
    return shown;
}

void VariantTableProxy::publish(std::vector<int> displayed)
{
    // A reset makes views drop their selection, so an unchanged list is reported as changed data
    // instead.
    if (displayed == m_displayed) {
        if (!m_displayed.empty())
            emit dataChanged(index(0, 0), index(int(m_displayed.size()) - 1, columnCount() - 1));
    } else {
        beginResetModel();
        m_displayed = std::move(displayed);
        endResetModel();
    }
    emit displayedChanged();
}

void VariantTableProxy::setSort(const std::optional<QString> &label, bool ascending)
{
    m_sortLabel = label;
    m_ascending = ascending;
    resolveSortColumn();
    refilter(false);
}

void VariantTableProxy::setSearch(const QString &text)
{
    const QString q = text.toLower();
    if (q == m_query)
        return;
    // A former query contained in the new one guarantees that new matches are among the rows
    // shown. An empty former query is left out, so the first search scans the table with the
    // matcher.
    const bool narrowing = !m_query.isEmpty() && q.contains(m_query);
    m_query = q;
    refilter(narrowing);
}

void VariantTableProxy::onRowsRefreshed(const QList<int> &sourceRows, const QList<int> &changedSortColumns)
{
    // Both directions of a changed column go, using the keys of currentOrder. Orders of the other
    // columns still hold, as their sort keys are the same.
    for (int c : changedSortColumns) {
        m_orders.remove(c * 2);
        m_orders.remove(c * 2 + 1);
    }
    for (int r : sourceRows)
        m_matches[size_t(r)] = matches(r);
    std::vector<int> shown = matchingInOrder();
    if (shown == m_displayed) {
        // Same list: only the refreshed rows repaint.
        for (size_t p = 0; p < m_displayed.size(); ++p)
            if (sourceRows.contains(m_displayed[p]))
                emit dataChanged(index(int(p), 0), index(int(p), columnCount() - 1));
        emit displayedChanged();
        return;
    }
    publish(std::move(shown));
}

QModelIndex VariantTableProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= int(m_displayed.size()))
        return {};
    return m_source->index(m_displayed[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex VariantTableProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // A linear search through the rows shown; a row the filter hides has no proxy index.
    const auto it = std::find(m_displayed.cbegin(), m_displayed.cend(), sourceIndex.row());
    if (it == m_displayed.cend())
        return {};
    return index(int(it - m_displayed.cbegin()), sourceIndex.column());
}

QModelIndex VariantTableProxy::index(int row, int column, const QModelIndex &parent) const
{
    // Rows are counted in m_displayed, so the valid range follows the filter. A valid parent gives
    // nothing, as the table is flat.
    if (parent.isValid() || row < 0 || column < 0 || row >= int(m_displayed.size()) || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex VariantTableProxy::parent(const QModelIndex &) const { return {}; }

int VariantTableProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_displayed.size());
}

int VariantTableProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}
