/*
 * Shows a variant table with a search field, an optional export button, a custom header and a body
 * that grows with its rows up to a greatest height. Rows and columns go into the model, the proxy
 * picks and orders the rows, and the header and delegate paint straight from both. Rows are
 * counted in two ways: selection, hover and clicks use positions in the displayed list, while
 * cells and callbacks use source rows, with sourceRowAt() leading from one to the other. A reset
 * or displayedChanged() of the proxy ends in afterDisplayedChanged(), which sets row heights,
 * column widths and the body's height. Mouse input reaches the view through an event filter on the
 * body's viewport.
 */
#include "dashboard/VariantTableView.h"

#include "ui/CapsuleSearchField.h"
#include "ui/ErrorBanner.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The paddings serve painting, row heights, header label widths and the popover's click area
// alike, so changing one keeps all of these in step.
constexpr int cellPadH = 6;
constexpr int cellPadV = 4;
constexpr int headerPadV = 5;
constexpr int dividerHeight = 16;
constexpr int iconSize = 13;
constexpr qreal cornerRadius = 6;

// Both the background fill and the body's mask use this path, so the two follow the same curve.
QPainterPath roundedOutline(const QRect &rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    return path;
}

// Measuring and painting must ask for the same size and weight: header widths are computed with 11
// pixels DemiBold because paintColumn() draws with it.
QFont monoFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor navyAlpha(const QPalette &palette, qreal alpha)
{
    QColor c = ui::Color::brandNavy.resolved(palette);
    c.setAlphaF(float(alpha));
    return c;
}

// QRect::right() is the last pixel inside the cell, so the line stays within it. It is centred in
// height: in a cell 24 high it starts 4 below the top and runs for 16.
void paintDivider(QPainter &p, const QRect &cell, const QPalette &palette)
{
    const int top = cell.top() + (cell.height() - dividerHeight) / 2;
    p.fillRect(QRect(cell.right(), top, 1, dividerHeight), ui::separatorColor(palette));
}

// A popover: a popup frame at a cell holding the column's content.
class CellPopover : public QFrame {
public:
    // The layout makes the content a child of the popover, so both are freed together on closing.
    // Without content a small empty frame is shown instead of one of no size.
    CellPopover(QWidget *content, QWidget *parent) : QFrame(parent, Qt::Popup)
    {
        setObjectName(QStringLiteral("variantTablePopover"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (content)
            column->addWidget(content);
        else
            setMinimumSize(24, 16);
    }

    // Below the anchor (above when there is no room), inside the screen.
    void showAt(const QRect &globalAnchor)
    {
        // The popover has not been shown yet, so its size must be worked out from the content
        // before it can be placed.
        adjustSize();
        const QScreen *screen = QGuiApplication::screenAt(globalAnchor.center());
        const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
        QSize s = size().boundedTo(avail.size());
        resize(s);
        QPoint pos(globalAnchor.left(), globalAnchor.bottom() + 2);
        if (pos.y() + s.height() > avail.bottom())
            pos.setY(std::max(avail.top(), globalAnchor.top() - 2 - s.height()));
        // The upper limit must not fall below the lower one, which std::clamp requires. On a
        // screen from 0 to 999, a popover 1000 wide would give 999 - 1000 = -1, so the inner max
        // lifts it to 0.
        pos.setX(std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - s.width())));
        move(pos);
        show();
    }
};

} // namespace

// --- header ---

class VariantTableHeader : public QHeaderView {
public:
    // The view alone sets the widths, in relayoutColumns(), and the sort arrow is painted here;
    // that is why resizing by the user, stretching and Qt's own indicator are all off.
    explicit VariantTableHeader(VariantTableView *view) : QHeaderView(Qt::Horizontal, view), m_view(view)
    {
        setObjectName(QStringLiteral("variantTableHeader"));
        setSectionsClickable(true);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setStretchLastSection(false);
        setMinimumSectionSize(1);
        // Columns are looked up at the time of the click, since they may have been replaced since
        // the header was made. Sorting goes by label, not by section, so the choice can outlive a
        // change of columns.
        connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
            const auto &cols = m_view->m_model->columns();
            if (section >= 0 && section < cols.size() && cols[section].isSortable())
                m_view->headerTap(cols[section].label);
        });
    }

    int headerHeight() const { return QFontMetrics(monoFont(11, QFont::DemiBold)).height() + 2 * headerPadV; }
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), headerHeight()); }

protected:
    // The tint is translucent, so the window colour has to be laid down first. Sections scrolled
    // out of sight are skipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        const QPalette &pal = palette();
        p.fillRect(viewport()->rect(), pal.color(QPalette::Window));
        p.fillRect(viewport()->rect(), navyAlpha(pal, 0.2));
        for (int i = 0; i < count(); ++i) {
            const int x = sectionViewportPosition(i);
            const QRect r(x, 0, sectionSize(i), viewport()->height());
            if (r.right() < 0 || r.left() > viewport()->width())
                continue;
            paintColumn(p, r, i);
        }
        p.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1), ui::separatorColor(pal));
    }

private:
    void paintColumn(QPainter &p, const QRect &r, int i)
    {
        const auto &cols = m_view->m_model->columns();
        if (i >= cols.size())
            return;
        const VariantColumnDef &col = cols[i];
        const QPalette &pal = palette();
        const QRect content = r.adjusted(cellPadH, headerPadV, -cellPadH, -headerPadV);
        const QFont f = monoFont(11, QFont::DemiBold);
        const QFontMetrics fm(f);
        p.save();
        p.setClipRect(r);
        p.setFont(f);
        p.setPen(pal.color(QPalette::WindowText));
        // The label alone is not enough: if two columns share it, only the one the proxy sorts by
        // gets the arrow.
        const bool sorted = m_view->m_sortLabel && *m_view->m_sortLabel == col.label
                            && m_view->m_proxy->sortColumn() == i;
        // A gap of 3 and an arrow of 8, the same 11 pixels headerFitColumns() reserves. In a
        // section 100 wide the content has 88, leaving 77 for a sorted column's label.
        const int arrowRoom = sorted ? 3 + 8 : 0;
        const QString label = fm.elidedText(col.label, Qt::ElideRight, std::max(0, content.width() - arrowRoom));
        p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        if (sorted) {
            const QString name = m_view->m_sortAscending ? QStringLiteral("arrowtriangle.up.fill")
                                                         : QStringLiteral("arrowtriangle.down.fill");
            const QPixmap arrow = ui::Symbols::pixmap(name, 8, ui::Color::brandNavy.resolved(pal), devicePixelRatioF());
            const int x = content.left() + fm.horizontalAdvance(label) + 3;
            p.drawPixmap(QRect(x, content.top() + (content.height() - 8) / 2, 8, 8), arrow);
        }
        p.restore();
        if (i + 1 < count())
            paintDivider(p, r, pal);
    }

    VariantTableView *m_view;
};

// --- delegate ---

class VariantTableDelegate : public QStyledItemDelegate {
public:
    explicit VariantTableDelegate(VariantTableView *view) : QStyledItemDelegate(view), m_view(view) {}

    // The index belongs to the proxy, so its row is a displayed position and has to be turned into
    // a source row before the model's cell is read. The view's own selection and hover are used,
    // not the option's state.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int position = index.row();
        const int column = index.column();
        const VariantTableProxy *proxy = m_view->m_proxy;
        if (position >= proxy->displayedCount())
            return;
        const int source = proxy->sourceRowAt(position);
        const VariantTableModel *model = m_view->m_model;
        const VariantColumnDef &def = model->columns()[column];
        const VariantTableModel::Cell &cell = model->cell(source, column);
        const QPalette &pal = option.palette;
        const QRect r = option.rect;

        // Selection wins over hover, so a selected row keeps its stronger tint under the pointer.
        // An empty optional equals no position.
        if (m_view->m_selected == position)
            p->fillRect(r, navyAlpha(pal, 0.15));
        else if (m_view->m_hovered == position)
            p->fillRect(r, navyAlpha(pal, 0.06));

        QRect content = r.adjusted(cellPadH, cellPadV, -cellPadH, -cellPadV);
        // The last section may be stretched beyond its column's greatest width to fill the table;
        // the content is held to that width all the same, so 120 leaves 108 for it. An infinite
        // width must not reach the conversion to int.
        if (std::isfinite(def.maxWidth))
            content.setWidth(std::min(content.width(), int(def.maxWidth) - 2 * cellPadH));
        if (def.isIconColumn()) {
            if (!cell.icon.isEmpty()) {
                const QPixmap pm = ui::Symbols::pixmap(cell.icon, iconSize, ui::Color::brandNavy.resolved(pal),
                                                       p->device()->devicePixelRatioF());
                p->drawPixmap(QRect(content.left(), content.top() + (content.height() - iconSize) / 2, iconSize,
                                    iconSize),
                              pm);
            }
        } else if (def.styledText) {
            paintStyledText(*p, content, cell.styled, pal, def.lineLimit);
        } else {
            static const QString dash = QStringLiteral("-");
            const TextRun run = monoRun(cell.blank ? dash : cell.value);
            // Text with line breaks is handed over as a single styled run, so that the column's
            // line limit applies to it.
            if (run.text.contains(QLatin1Char('\n'))) {
                StyledText plain;
                plain.runs.append(run);
                paintStyledText(*p, content, plain, pal, def.lineLimit);
            } else {
                paintPlainText(*p, content, run, pal);
            }
        }
        // The last column has no neighbour to be divided from.
        if (column + 1 < model->columnCount())
            paintDivider(*p, r, pal);
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ui::separatorColor(pal));
    }

private:
    VariantTableView *m_view;
};

// --- view ---

VariantTableView::VariantTableView(QWidget *parent) : QWidget(parent) { build(); }

// build() has to come first, as it creates the proxy and the widgets the other calls use. The sort
// is set while the model is still empty, ahead of the rows it applies to.
VariantTableView::VariantTableView(const VariantTable &table, std::optional<QList<VariantColumnDef>> columns,
                                   RowTap onRowTap, std::function<void()> onExport,
                                   std::optional<QString> sortLabel, bool sortAscending, QWidget *parent)
    : QWidget(parent), m_onRowTap(std::move(onRowTap)), m_sortLabel(std::move(sortLabel)),
      m_sortAscending(sortAscending)
{
    build();
    m_proxy->setSort(m_sortLabel, m_sortAscending);
    setTableAndColumns(table, std::move(columns));
    setOnExport(std::move(onExport));
}

// Creates the model, the proxy and all child widgets and connects them. Both constructors call it
// before anything else, because the other methods use these pointers unchecked.
void VariantTableView::build()
{
    setObjectName(QStringLiteral("variantTable"));
    m_model = new VariantTableModel(this);
    m_proxy = new VariantTableProxy(m_model, this);
    // Needed before the body is set up, since rowHeight() multiplies it.
    m_lineHeight = QFontMetrics(monoFont(11)).height();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("tableToolbar"));
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(8, 3, 8, 4); // the bottom pixel is the toolbar's line
    bar->setSpacing(0);
    auto *capsule = new ui::CapsuleSearchField(QStringLiteral("Search"), toolbar);
    capsule->setObjectName(QStringLiteral("tableSearchCapsule"));
    capsule->setFillColors(QColor(244, 244, 246), QColor(38, 38, 40));
    m_capsule = capsule;
    m_search = capsule->lineEdit();
    m_search->setObjectName(QStringLiteral("tableSearchField"));
    m_clear = capsule->clearButton();
    m_clear->setObjectName(QStringLiteral("tableSearchClear"));
    bar->addWidget(capsule, 1);
    bar->addStretch(0);
    m_export = new QToolButton(toolbar);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setAutoRaise(true);
    m_export->setToolTip(QStringLiteral("Export table"));
    m_export->setIconSize(QSize(15, 15));
    m_export->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0 4px 0 0; }"));
    m_export->hide();
    bar->addWidget(m_export);
    updateExportIcon();
    connect(m_export, &QToolButton::clicked, this, [this] {
        if (m_onExport) {
            // A copy is called, because the action may replace m_onExport or delete the table,
            // which would otherwise destroy the function while it runs.
            const auto action = m_onExport;
            action();
        }
    });
    column->addWidget(toolbar);

    m_error = new ui::ErrorBanner(this);
    m_error->setObjectName(QStringLiteral("tableError"));
    column->addWidget(m_error);

    m_body = new QTableView(this);
    m_body->setObjectName(QStringLiteral("tableBody"));
    m_header = new VariantTableHeader(this);
    m_body->setHorizontalHeader(m_header);
    m_body->setModel(m_proxy);
    m_body->setItemDelegate(new VariantTableDelegate(this));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setShowGrid(false);
    // Qt's selection is off: rowTap() keeps the selected position and the delegate paints it.
    m_body->setSelectionMode(QAbstractItemView::NoSelection);
    m_body->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_body->setFocusPolicy(Qt::NoFocus);
    m_body->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_body->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_body->setWordWrap(false);
    m_body->verticalHeader()->hide();
    m_body->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_body->verticalHeader()->setMinimumSectionSize(1);
    // Rows of one line use this height as it is; afterDisplayedChanged() sizes rows one by one
    // only when some column has several lines.
    m_body->verticalHeader()->setDefaultSectionSize(rowHeight(1));
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    m_body->viewport()->setMouseTracking(true);
    m_body->viewport()->setBackgroundRole(QPalette::Window);
    // The filter on the viewport handles the mouse, the one on the body its resizing and moving.
    m_body->viewport()->installEventFilter(this);
    m_body->installEventFilter(this);
    // The height is not left to the layout: updateHeight() fixes it from the rows.
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setFixedHeight(m_header->headerHeight());
    column->addWidget(m_body);
    column->addStretch(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // New rows or a new order keep the scroll position.
    auto scroll = std::make_shared<std::pair<int, int>>();
    // Both slots share the pair: it is filled before the reset, while the scroll bars still hold
    // the old position, and read after it.
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this, scroll] {
        *scroll = {m_body->horizontalScrollBar()->value(), m_body->verticalScrollBar()->value()};
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this, scroll] {
        afterDisplayedChanged();
        // Laying out now gives the scroll bars their new ranges. setValue() cuts a value to the
        // range, so restoring first could lose the position; with fewer rows than before, the view
        // ends up at the new end.
        m_body->doItemsLayout();
        m_body->horizontalScrollBar()->setValue(scroll->first);
        m_body->verticalScrollBar()->setValue(scroll->second);
    });
    connect(m_proxy, &VariantTableProxy::displayedChanged, this, [this] {
        afterDisplayedChanged();
        m_body->viewport()->update();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_proxy->setSearch(text); });
}

void VariantTableView::setTable(const VariantTable &table)
{
    // New rows take away an error shown earlier; refreshRows() and setColumns() leave it standing.
    m_error->setMessage(std::nullopt);
    m_model->setTable(table.header, table.data);
}

void VariantTableView::setColumns(std::optional<QList<VariantColumnDef>> columns)
{
    m_model->setColumns(std::move(columns));
    relayoutColumns();
}

void VariantTableView::setTableAndColumns(const VariantTable &table, std::optional<QList<VariantColumnDef>> columns)
{
    m_error->setMessage(std::nullopt);
    m_model->setTableAndColumns(table.header, table.data, std::move(columns));
    relayoutColumns(); // widths follow the new columns' bounds
}

void VariantTableView::setContents(VariantTableModel::Contents contents)
{
    m_error->setMessage(std::nullopt);
    m_model->install(std::move(contents));
    relayoutColumns();
}

void VariantTableView::showError(const QString &message)
{
    m_error->setMessage(message);
}

std::optional<QString> VariantTableView::error() const
{
    // isHidden() rather than isVisible(), so that an error is also reported while the window
    // holding the table is not on screen.
    return m_error->isHidden() ? std::nullopt : std::optional<QString>(m_error->message());
}

void VariantTableView::refreshRows(const QList<VariantColumnDef> &columns, const QList<int> &sourceRows,
                                   const QList<TableRow> &newRows)
{
    m_model->refreshRows(columns, sourceRows, newRows);
}

void VariantTableView::setOnExport(std::function<void()> onExport)
{
    m_onExport = std::move(onExport);
    // The button is there only while there is an action to run; an empty function hides it.
    m_export->setVisible(bool(m_onExport));
}

void VariantTableView::setSort(std::optional<QString> sortLabel, bool ascending)
{
    m_sortLabel = std::move(sortLabel);
    m_sortAscending = ascending;
    m_proxy->setSort(m_sortLabel, m_sortAscending);
    m_header->viewport()->update();
}

// Repeated taps on one header go from ascending to descending to table order and then round again.
// A tap on another header starts with ascending, whatever the former one had reached.
void VariantTableView::headerTap(const QString &label)
{
    if (m_sortLabel == label) {
        if (m_sortAscending) {
            m_sortAscending = false;
        } else {
            m_sortLabel.reset();
            m_sortAscending = true;
        }
    } else {
        m_sortLabel = label;
        m_sortAscending = true;
    }
    // The selection is a position, and after reordering the same position would mark a different
    // row.
    m_selected.reset();
    m_proxy->setSort(m_sortLabel, m_sortAscending);
    m_header->viewport()->update();
    m_body->viewport()->update();
}

// A second tap on the selected row clears the selection, but the callback runs either way. It is
// given the row and its place in the source, not the displayed position.
void VariantTableView::rowTap(int position)
{
    if (position < 0 || position >= m_proxy->displayedCount())
        return;
    if (m_selected == position)
        m_selected.reset();
    else
        m_selected = position;
    m_body->viewport()->update();
    if (!m_onRowTap)
        return;
    // The owner may delete this table inside the call: nothing after it.
    const RowTap tap = m_onRowTap;
    const int source = m_proxy->sourceRowAt(position);
    // A copy, since a reference into the model would dangle if the callback replaced the rows or
    // deleted the table.
    const TableRow row = m_model->rows()[source];
    tap(row, source);
}

QString VariantTableView::searchText() const { return m_search->text(); }

void VariantTableView::setSearchText(const QString &text) { m_search->setText(text); }

bool VariantTableView::hasExportButton() const { return bool(m_onExport); }

QList<int> VariantTableView::displayedSourceOffsets() const
{
    return QList<int>(m_proxy->displayed().cbegin(), m_proxy->displayed().cend());
}

// Chooses in the same order as the delegate (icon, styled text, plain text), so it tells what the
// cell shows; an icon column gives the symbol's name. Position and column must be in range, as
// neither is checked.
QString VariantTableView::cellText(int position, int column) const
{
    const int source = m_proxy->sourceRowAt(position);
    const VariantColumnDef &def = m_model->columns()[column];
    const VariantTableModel::Cell &cell = m_model->cell(source, column);
    if (def.isIconColumn())
        return cell.icon;
    if (def.styledText)
        return cell.styled.plainText();
    return cell.blank ? QStringLiteral("-") : cell.value;
}

// Starts from the least widths and hands out what is left. With 300 available, least widths of 50
// each and only the first limited to 60, the first round offers 50 apiece and gives 60, 100, 100;
// the second splits the remaining 40 into 60, 120, 120. When the least widths already exceed the
// room, they are returned unshared and the table scrolls.
QList<int> VariantTableView::columnWidths(const QList<VariantColumnDef> &columns, int available)
{
    QList<double> w;
    double used = 0;
    for (const VariantColumnDef &c : columns) {
        w.append(c.minWidth);
        used += c.minWidth;
    }
    double spare = available - used;
    // Share the spare room equally among columns that can still grow, again
    // and again, until it is used or every column is at its greatest width.
    while (spare > 0.5) {
        int growable = 0;
        for (qsizetype i = 0; i < w.size(); ++i)
            if (w[i] < columns[i].maxWidth)
                ++growable;
        if (growable == 0)
            break;
        // A round either uses up the spare room or brings at least one column to its limit, so the
        // loop ends. The half pixel in its condition keeps rounding residue from causing further
        // rounds.
        const double share = spare / growable;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] >= columns[i].maxWidth)
                continue;
            const double add = std::min(share, columns[i].maxWidth - w[i]);
            w[i] += add;
            spare -= add;
        }
    }
    // Edges are rounded, not widths, so that fractions don't add up to a gap: three columns of
    // 33.4 have edges at 33.4, 66.8 and 100.2 and become 33, 33 and 34. The small addition keeps
    // an edge that is a whole number but for floating-point error from dropping by a pixel.
    QList<int> out;
    double edge = 0;
    int prev = 0;
    for (double x : w) {
        edge += x;
        const int e = int(std::floor(edge + 1e-6));
        out.append(e - prev);
        prev = e;
    }
    return out;
}

QList<VariantColumnDef> VariantTableView::headerFitColumns() const
{
    // A column is never narrower than its header's label (and the sort arrow
    // a sortable one may show): a narrow table scrolls sideways instead.
    const QFontMetrics fm(monoFont(11, QFont::DemiBold));
    // A copy, so the wider limits serve the layout only and the model keeps the columns as given.
    QList<VariantColumnDef> cols = m_model->columns();
    for (VariantColumnDef &c : cols) {
        // A sortable column whose label is 70 wide needs 70 + 12 + 11 + 1 = 94. The last pixel
        // makes up for columnWidths() rounding a width down.
        const double label = fm.horizontalAdvance(c.label) + 2 * cellPadH + (c.sortKey ? 3 + 8 : 0) + 1;
        c.minWidth = std::max(c.minWidth, label);
        // Raised along with the least width, so that the greatest is not below it.
        c.maxWidth = std::max(c.maxWidth, c.minWidth);
    }
    return cols;
}

// Shares the body's width among the columns, then fits the height. Changing the height resizes the
// body, whose event leads back here; this settles because updateHeight() leaves an unchanged
// height alone.
void VariantTableView::relayoutColumns()
{
    const QList<VariantColumnDef> cols = headerFitColumns();
    int available = m_body->width();
    // Room for the vertical scroll bar is set aside from the row heights, not from whether the bar
    // is visible, as it may not have appeared yet. The size hint is valid even while it is hidden.
    if (bodyRowsHeight() > maxBodyHeight)
        available -= m_body->verticalScrollBar()->sizeHint().width();
    QList<int> widths = columnWidths(cols, available);
    // Rows fill the width: the last section takes what the columns leave
    // (its content stays within the column's greatest width).
    int used = 0;
    for (int w : widths)
        used += w;
    if (!widths.isEmpty() && used < available)
        widths.last() += available - used;
    for (int i = 0; i < widths.size(); ++i)
        if (m_header->sectionSize(i) != widths[i])
            m_header->resizeSection(i, widths[i]);
    updateHeight();
}

// With a line height of 14, one line gives 22 and three give 50.
int VariantTableView::rowHeight(int lines) const { return lines * m_lineHeight + 2 * cellPadV; }

void VariantTableView::afterDisplayedChanged()
{
    // Section heights belong to positions, not to source rows, so after a new order or filter each
    // position has to take the height of the row now standing there. Sections already right are
    // left alone to save the cost of resizing.
    if (m_model->hasMultiLineColumns()) {
        QHeaderView *rows = m_body->verticalHeader();
        for (int p = 0; p < m_proxy->displayedCount(); ++p) {
            const int h = rowHeight(m_model->rowLines(m_proxy->sourceRowAt(p)));
            if (rows->sectionSize(p) != h)
                rows->resizeSection(p, h);
        }
    }
    relayoutColumns(); // a scroll bar may have come or gone
}

int VariantTableView::bodyRowsHeight() const
{
    // Counted up to just beyond the greatest body height.
    int total = 0;
    if (m_model->hasMultiLineColumns()) {
        for (int p = 0; p < m_proxy->displayedCount() && total <= maxBodyHeight; ++p)
            total += rowHeight(m_model->rowLines(m_proxy->sourceRowAt(p)));
    } else {
        // Multiplied in 64 bits because many rows would overflow an int: 200 million rows of 22
        // pixels make 4.4 billion. The cap of one beyond the limit still lets callers see that the
        // rows don't fit.
        total = int(std::min<qint64>(qint64(m_proxy->displayedCount()) * rowHeight(1), maxBodyHeight + 1));
    }
    return total;
}

// The body is as tall as its header and rows, up to maxBodyHeight of rows, beyond which it
// scrolls. A table without rows keeps just the header.
void VariantTableView::updateHeight()
{
    const int total = bodyRowsHeight();
    const int body = std::min(total, maxBodyHeight);
    double least = 0;
    for (const VariantColumnDef &c : headerFitColumns())
        least += c.minWidth;
    const int barWidth = total > maxBodyHeight ? m_body->verticalScrollBar()->sizeHint().width() : 0;
    // If the least widths don't fit beside the vertical bar, the table scrolls sideways, and the
    // bar's height is added so that it doesn't cover the last row.
    const bool needsHBar = least > m_body->width() - barWidth;
    const int h = m_header->headerHeight() + body + (needsHBar ? m_body->horizontalScrollBar()->sizeHint().height() : 0);
    if (m_body->height() != h)
        m_body->setFixedHeight(h);
}

void VariantTableView::setHovered(std::optional<int> position)
{
    // Move events come in quick succession, mostly within one row; only a change of row repaints.
    if (m_hovered == position)
        return;
    m_hovered = position;
    m_body->viewport()->update();
}

// Position and column must name a displayed cell. A column without a content function, or one
// returning null, opens the empty frame. The popover deletes itself on closing, so no pointer to
// it is kept.
void VariantTableView::openPopover(int position, int column)
{
    const int source = m_proxy->sourceRowAt(position);
    const VariantColumnDef &def = m_model->columns()[column];
    QWidget *content = def.popoverContent ? def.popoverContent(m_model->rows()[source]) : nullptr;
    auto *popover = new CellPopover(content, this);
    const QRect cell = m_body->visualRect(m_proxy->index(position, column));
    // visualRect() is relative to the viewport, while the popover is placed in screen coordinates.
    popover->showAt(QRect(m_body->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
}

// Returning true keeps an event from the table view, false lets it through. Left clicks are worked
// out here from press and release, while moves are only watched.
bool VariantTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // A move leaves the widths as they are but can bring the body nearer to a corner, so the
        // mask is renewed in both cases.
        if (event->type() == QEvent::Resize)
            relayoutColumns();
        clipBodyToCorners();
        return false;
    }
    if (watched != m_body->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *me = static_cast<QMouseEvent *>(event);
        const int row = m_body->rowAt(me->position().toPoint().y());
        // Below the last row rowAt() gives -1, which clears the hover.
        setHovered(row >= 0 ? std::optional<int>(row) : std::nullopt);
        return false;
    }
    case QEvent::Leave:
        setHovered(std::nullopt);
        return false;
    // The second press of a quick pair arrives as a double click; handling it as a press makes
    // both clicks count.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            m_pressedRow = m_body->rowAt(me->position().toPoint().y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return true;
        const QPoint pos = me->position().toPoint();
        const int row = m_body->rowAt(pos.y());
        // The pressed row is forgotten whatever follows, so one press can't serve two releases. A
        // click counts only if it ends on the row where it began, which lets the user drag off to
        // cancel.
        const int pressed = std::exchange(m_pressedRow, -1);
        if (row < 0 || row != pressed)
            return true;
        const int column = m_body->columnAt(pos.x());
        if (column >= 0 && m_model->columns()[column].isIconColumn()
            && !m_model->cell(m_proxy->sourceRowAt(row), column).icon.isEmpty()) {
            const QRect cell = m_body->visualRect(m_proxy->index(row, column));
            // Only the padded inside of the cell opens the popover: in a cell of 40 by 22, an area
            // of 28 by 14. A click on the padding, or on a cell without an icon, counts as a tap
            // on the row.
            if (cell.adjusted(cellPadH, cellPadV, -cellPadH, -cellPadV).contains(pos)) {
                openPopover(row, column);
                return true;
            }
        }
        rowTap(row); // may delete this view
        return true;
    }
    default:
        return false;
    }
}

void VariantTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutColumns();
    // A change in the view's height alone may leave the body's geometry as it was and yet move the
    // rounded corners, so the body's own events are not enough.
    clipBodyToCorners();
}

void VariantTableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon is tinted when it is made, unlike the colours looked up at each painting, so a new
    // palette needs a new icon.
    if (event->type() == QEvent::PaletteChange)
        updateExportIcon();
}

void VariantTableView::updateExportIcon()
{
    // Tinted for the palette the table paints with, so it follows the appearance.
    m_export->setIcon(
        ui::Symbols::icon(QStringLiteral("square.and.arrow.up"), ui::Color::brandNavy.resolved(palette())));
}

void VariantTableView::clipBodyToCorners()
{
    // The table is clipped to its rounded outline: where the body reaches a
    // corner, its rows, fills and scroll bars stop at the curve (the table's
    // own anti-aliased fill draws the edge beneath).
    const QRect body = m_body->geometry();
    const QRect table = rect();
    // A body more than 6 pixels from both the top and the bottom touches no curve. The old mask
    // has to go then, or it would go on cutting the body at its former shape.
    if (body.bottom() < table.bottom() - int(cornerRadius) && body.top() > int(cornerRadius)) {
        m_body->clearMask();
        return;
    }
    QRegion outline(roundedOutline(table).toFillPolygon().toPolygon());
    // A mask is given in the widget's own coordinates: for a body at (0, 40) the outline moves up
    // by 40.
    outline.translate(-body.topLeft());
    m_body->setMask(outline & QRegion(m_body->rect()));
}

void VariantTableView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedOutline(rect()), palette().color(QPalette::Window));
    // Found by the object name given in build(), so the two must match or the line below the
    // toolbar is left out. It falls on the toolbar's bottom pixel, which the layout's margin keeps
    // free.
    const QWidget *toolbar = findChild<QWidget *>(QStringLiteral("tableToolbar"));
    if (toolbar)
        p.fillRect(QRect(0, toolbar->geometry().bottom(), width(), 1), ui::separatorColor(palette()));
}
