#pragma once
// The database screen's list of sample rows: a list view over the adapter,
// painted by the row delegate. It tracks the pointer (the row and control
// under it, repainting only the rows concerned), turns clicks into the row's
// actions, animates the spinners, and after every scroll, resize and model
// change asks the list model for the next page for the last visible row.

#include "samples/views/SampleListAdapter.h"
#include "samples/views/SampleRowDelegate.h"

#include <QListView>
#include <QTimer>

class SampleListView : public QListView {
    Q_OBJECT
public:
    explicit SampleListView(SampleListAdapter *adapter, QWidget *parent = nullptr);

    SampleListAdapter *adapter() const { return m_adapter; }
    const SampleRowDelegate::ViewState &viewState() const { return m_state; }
    // The last sample row at least partly in view; -1 without rows.
    int lastVisibleRow() const;
    // The rectangle of a sample row's control (viewport coordinates).
    QRect controlRect(int row, SampleRowControl control) const;
    // Paging as after a scroll (also run by itself, queued).
    void checkPaging();

signals:
    void openRequested(const SampleRow &row);
    void shareRequested(const SampleRow &row);
    void deleteRequested(const SampleRow &row);
    void leaveRequested(const SampleRow &row);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Row and control under a viewport point.
    std::pair<int, int> hitAt(const QPoint &pos) const;
    void setHover(int row, int control);
    void refreshHover();
    void updateRow(int row);
    void schedulePaging();
    void syncSpinnerTimer();

    SampleListAdapter *m_adapter;
    SampleRowDelegate::ViewState m_state;
    QTimer m_pagingTimer;
    QTimer m_spinnerTimer;
    std::pair<int, int> m_pressed{-1, -1};
};
