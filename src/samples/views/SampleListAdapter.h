#pragma once
// The sample list model's rows as an item model for the database list view:
// one item per sample, each holding the row's display computed once when it
// arrives, and, while the list loads, one trailing item for the spinner.
// Rows appended by a page are inserted, rows taken out as one block are
// removed, rows changed in place report dataChanged, and any other
// replacement resets; a change of one sample's opening or error state
// reports dataChanged for that row alone.

#include "samples/SampleListViewModel.h"
#include "samples/views/DatabaseSampleRow.h"

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

class SampleListAdapter : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SampleIdRole = Qt::UserRole + 1 };

    explicit SampleListAdapter(SampleListViewModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    SampleListViewModel *model() const { return m_model; }
    // The sample rows (the spinner item excluded).
    int sampleCount() const { return int(m_rows.size()); }
    const DatabaseSampleRow &row(int index) const { return m_rows[size_t(index)]; }
    bool isSpinnerRow(int index) const { return m_spinner && index == sampleCount(); }
    bool hasSpinnerRow() const { return m_spinner; }
    bool isOpening(int index) const;
    std::optional<QString> rowError(int index) const;

signals:
    // Rows were inserted, removed, reset or changed: the view checks paging.
    void rowsSettled();
    // Rows gained or lost their error line: their heights changed.
    void heightsChanged();

private:
    void syncSamples();
    void syncSpinner();
    void syncOpening();
    void syncErrors();
    int indexOf(const QUuid &id) const;
    void changed(int index);

    QPointer<SampleListViewModel> m_model;
    std::vector<DatabaseSampleRow> m_rows;
    SampleScope m_scope = SampleScope::owned;
    bool m_spinner = false;
    std::optional<QUuid> m_opening;
    SampleListViewModel::LoadErrors m_errors;
};
