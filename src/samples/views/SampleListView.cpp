/*
 * Shows the adapter's rows and handles the pointer, the keys, paging and spinner animation itself,
 * leaving painting to the delegate. Pointer events pass through hitAt(), which yields a row and
 * control pair; setHover() stores it in m_state, which the delegate reads when painting, and a
 * matching press and release become one of the request signals. Scrolling, resizing and settled
 * rows start a zero-delay timer whose checkPaging() brings the layout up to date before it looks
 * for the last visible row.
 */
#include "samples/views/SampleListView.h"

#include "ui/ActivitySpinner.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

SampleListView::SampleListView(SampleListAdapter *adapter, QWidget *parent)
    : QListView(parent), m_adapter(adapter)
{
    setObjectName(QStringLiteral("sampleList"));
    setModel(adapter);
    // The delegate keeps a pointer to m_state, so a new hover or spinner step shows only once the
    // rows concerned are repainted.
    setItemDelegate(new SampleRowDelegate(&m_state, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Heights differ between rows with a shared-by line, an error line or neither, and the spinner
    // row, so each row must be measured.
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Hover needs move events while no button is held down.
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);

    // Starting the timer again while it is pending only restarts it, so a burst of scroll steps
    // ends in a single paging check.
    m_pagingTimer.setSingleShot(true);
    m_pagingTimer.setInterval(0);
    connect(&m_pagingTimer, &QTimer::timeout, this, &SampleListView::checkPaging);
    m_spinnerTimer.setInterval(ui::ActivitySpinner::frameMs);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        // The step wraps to 0 after the last spoke, and only rows that show a spinner are
        // repainted.
        m_state.spinnerStep = (m_state.spinnerStep + 1) % ui::ActivitySpinner::spokes;
        for (int row = 0; row < m_adapter->rowCount(); ++row)
            if (m_adapter->isSpinnerRow(row) || m_adapter->isOpening(row))
                updateRow(row);
    });

    connect(adapter, &SampleListAdapter::rowsSettled, this, [this] {
        // The row under the pointer is found again once the rows are laid out.
        setHover(-1, -1);
        syncSpinnerTimer();
        schedulePaging();
    });
    connect(adapter, &SampleListAdapter::heightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
    // A sample that starts or stops opening is reported through dataChanged and not rowsSettled,
    // so the timer must be checked here too.
    connect(adapter, &QAbstractItemModel::dataChanged, this, [this] { syncSpinnerTimer(); });
    syncSpinnerTimer();
}

// Keeps the animation timer running only while the trailing spinner or an opening row needs it. An
// active timer is not started again, because that would restart its interval and hold back the
// next frame.
void SampleListView::syncSpinnerTimer()
{
    bool spinning = m_adapter->hasSpinnerRow();
    for (int row = 0; !spinning && row < m_adapter->sampleCount(); ++row)
        spinning = m_adapter->isOpening(row);
    if (spinning && !m_spinnerTimer.isActive())
        m_spinnerTimer.start();
    else if (!spinning)
        m_spinnerTimer.stop();
}

int SampleListView::lastVisibleRow() const
{
    const int count = m_adapter->sampleCount();
    if (count == 0)
        return -1;
    // Probes the bottom pixel line at mid-width: in a viewport 600 pixels high that is y = 599.
    const QModelIndex bottom = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (!bottom.isValid() || bottom.row() >= count)
        return count - 1; // the rows end above the bottom edge (or the spinner is there)
    return bottom.row();
}

void SampleListView::checkPaging()
{
    // A pending layout is carried out first; otherwise indexAt() would answer from the old row
    // positions, for the hover and for the last visible row alike.
    executeDelayedItemsLayout();
    refreshHover();
    SampleListViewModel *model = m_adapter->model();
    const int row = lastVisibleRow();
    if (!model || row < 0 || !isVisible())
        return;
    // A page that arrives makes the adapter emit rowsSettled, which schedules this check again, so
    // paging can go on without further scrolling.
    model->loadMoreIfNeeded(m_adapter->row(row).sample);
}

void SampleListView::refreshHover()
{
    // Reads the cursor's global position because rows can move under a still pointer, with no
    // mouse event to tell of it. With the pointer outside the viewport the hover is left as it is.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    if (!underMouse() || !viewport()->rect().contains(pos))
        return;
    const auto [row, control] = hitAt(pos);
    setHover(row, control);
}

void SampleListView::schedulePaging() { m_pagingTimer.start(); }

QRect SampleListView::controlRect(int row, SampleRowControl control) const
{
    if (row < 0 || row >= m_adapter->sampleCount())
        return {};
    const DatabaseSampleRow &r = m_adapter->row(row);
    const int i = int(r.controls.indexOf(control));
    if (i < 0)
        return {};
    const auto &fonts = samplerow::Fonts::forBase(font());
    return samplerow::controlRects(visualRect(m_adapter->index(row)), int(r.controls.size()), fonts).value(i);
}

// The result is {-1, -1} off the sample rows, the spinner included, and {row, -1} on a row outside
// its controls.
std::pair<int, int> SampleListView::hitAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.row() >= m_adapter->sampleCount())
        return {-1, -1};
    const DatabaseSampleRow &r = m_adapter->row(index.row());
    const auto &fonts = samplerow::Fonts::forBase(font());
    return {index.row(), samplerow::controlAt(visualRect(index), int(r.controls.size()), fonts, pos)};
}

void SampleListView::updateRow(int row)
{
    if (row >= 0 && row < m_adapter->rowCount())
        viewport()->update(visualRect(m_adapter->index(row)));
}

void SampleListView::setHover(int row, int control)
{
    if (row == m_state.hoveredRow && control == m_state.hoveredControl)
        return;
    const int old = m_state.hoveredRow;
    // The new state is stored before the repaints are requested. Moving from row 3 to row 4
    // updates both rows; moving between two controls of row 3 updates it once.
    m_state.hoveredRow = row;
    m_state.hoveredControl = control;
    updateRow(old);
    if (row != old)
        updateRow(row);
}

void SampleListView::mouseMoveEvent(QMouseEvent *event)
{
    const auto [row, control] = hitAt(event->position().toPoint());
    setHover(row, control);
    event->accept();
}

void SampleListView::mousePressEvent(QMouseEvent *event)
{
    // A press of another button stores {-1, -1}, which also cancels a left click still in
    // progress.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : std::pair{-1, -1};
    event->accept();
}

void SampleListView::mouseReleaseEvent(QMouseEvent *event)
{
    const auto pressed = m_pressed;
    m_pressed = {-1, -1};
    event->accept();
    if (event->button() != Qt::LeftButton || pressed.first < 0)
        return;
    // A click ends where it began: the same row, the same control (or none).
    if (hitAt(event->position().toPoint()) != pressed)
        return;
    const DatabaseSampleRow &r = m_adapter->row(pressed.first);
    if (pressed.second < 0) {
        emit openRequested(r.sample);
        return;
    }
    // The control number from hitAt() is an index into r.controls, the same order in which
    // controlRects() places them.
    switch (r.controls[pressed.second]) {
    case SampleRowControl::share:
        emit shareRequested(r.sample);
        break;
    case SampleRowControl::remove:
        emit deleteRequested(r.sample);
        break;
    case SampleRowControl::leave:
        emit leaveRequested(r.sample);
        break;
    }
}

// A double click replaces the second press, so m_pressed keeps its {-1, -1} and the release that
// follows emits nothing.
void SampleListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click opened the row already.
    event->accept();
}

void SampleListView::keyPressEvent(QKeyEvent *event)
{
    // Scrolling keys only: there is no selection to move.
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_End:
        QListView::keyPressEvent(event);
        return;
    default:
        // Other keys are left unaccepted so that they can pass on to the parent widget.
        event->ignore();
    }
}

bool SampleListView::viewportEvent(QEvent *event)
{
    // No move event follows once the pointer has left, so the highlight is cleared here.
    if (event->type() == QEvent::Leave)
        setHover(-1, -1);
    return QListView::viewportEvent(event);
}

void SampleListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A taller viewport can bring further rows into view without any scrolling.
    schedulePaging();
}

void SampleListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The pointer now stands over another row.
    refreshHover();
    schedulePaging();
}
