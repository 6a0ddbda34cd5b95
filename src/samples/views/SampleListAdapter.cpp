/*
 * Mirrors a sample list model into rows a Qt view can show, turning each notification from the
 * model into the narrowest item-model change that fits. The constructor copies the model's state
 * and then connects to its signals; from then on each sync step compares the model's current value
 * with the copy held here, tells the view what differs, and replaces the copy. Queries such as
 * data(), isOpening() and rowError() answer from the copies and do not touch the model. Row
 * numbers below sampleCount() are samples, and the spinner, when present, is the one row after
 * them.
 */
#include "samples/views/SampleListAdapter.h"

#include <QTimer>

#include <memory>

SampleListAdapter::SampleListAdapter(SampleListViewModel *model, QObject *parent)
    : QAbstractListModel(parent), m_model(model)
{
    // Without a model the adapter stays an empty list with no connections, so the sync methods,
    // reached only through the model's own signals, can use m_model unchecked.
    if (!m_model)
        return;
    m_scope = m_model->scope();
    m_rows.reserve(size_t(m_model->samples().size()));
    for (const SampleRow &r : m_model->samples())
        m_rows.push_back(DatabaseSampleRow::make(r, m_scope));
    m_spinner = m_model->isLoading();
    m_opening = m_model->loadingSampleId();
    m_errors = m_model->loadErrorBySampleId();
    connect(m_model, &SampleListViewModel::samplesChanged, this, &SampleListAdapter::syncSamples);
    connect(m_model, &SampleListViewModel::scopeChanged, this, [this] {
        // The scope decides pills, lines and controls: every row again.
        if (m_model->scope() == m_scope)
            return;
        // The scope and the rows built from it change inside one reset, so a view cannot read rows
        // of one scope while m_scope holds another.
        beginResetModel();
        m_scope = m_model->scope();
        m_rows.clear();
        for (const SampleRow &r : m_model->samples())
            m_rows.push_back(DatabaseSampleRow::make(r, m_scope));
        endResetModel();
        emit rowsSettled();
    });
    connect(m_model, &SampleListViewModel::isLoadingChanged, this, &SampleListAdapter::syncSpinner);
    connect(m_model, &SampleListViewModel::loadingSampleIdChanged, this, &SampleListAdapter::syncOpening);
    connect(m_model, &SampleListViewModel::loadErrorBySampleIdChanged, this, &SampleListAdapter::syncErrors);
}

int SampleListAdapter::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sampleCount() + (m_spinner ? 1 : 0);
}

QVariant SampleListAdapter::data(const QModelIndex &index, int role) const
{
    // The spinner row lies at sampleCount(), so it gets an empty value here instead of reading
    // past m_rows.
    if (!index.isValid() || index.row() >= sampleCount())
        return {};
    const DatabaseSampleRow &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.sample.sampleName;
    case SampleIdRole:
        return r.sample.sampleId;
    default:
        return {};
    }
}

bool SampleListAdapter::isOpening(int index) const
{
    return index >= 0 && index < sampleCount() && m_opening && *m_opening == m_rows[size_t(index)].sample.sampleId;
}

std::optional<QString> SampleListAdapter::rowError(int index) const
{
    if (index < 0 || index >= sampleCount())
        return std::nullopt;
    const auto it = m_errors.find(m_rows[size_t(index)].sample.sampleId);
    if (it == m_errors.end())
        return std::nullopt;
    return *it;
}

// A linear search by id; -1 means the sample is not among the rows, and changed() ignores that
// value, so callers pass the result on unchecked.
int SampleListAdapter::indexOf(const QUuid &id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].sample.sampleId == id)
            return int(i);
    return -1;
}

void SampleListAdapter::changed(int index)
{
    if (index >= 0 && index < sampleCount())
        emit dataChanged(this->index(index), this->index(index));
}

// Tries three cases in order: the old rows are a prefix of the new ones, one contiguous block has
// gone, or anything else, which resets. Only ids decide the case. An empty old list counts as a
// prefix, so the first page arrives as an insertion.
void SampleListAdapter::syncSamples()
{
    const QList<SampleRow> &next = m_model->samples();
    const int old = sampleCount();
    const int now = int(next.size());
    auto same = [&](int i, int j) { return m_rows[size_t(i)].sample.sampleId == next[j].sampleId; };

    // A page appended: the old rows stand first, unchanged.
    bool prefix = now >= old;
    for (int i = 0; prefix && i < old; ++i)
        prefix = same(i, i);
    if (prefix) {
        // The rows kept may have changed in place (a new name).
        for (int i = 0; i < old; ++i)
            if (!(m_rows[size_t(i)].sample == next[i])) {
                m_rows[size_t(i)] = DatabaseSampleRow::make(next[i], m_scope);
                changed(i);
            }
        if (now > old) {
            // The new rows go in before the spinner: growing from 50 to 100 samples inserts rows
            // 50 to 99 and moves the spinner from row 50 to row 100.
            beginInsertRows(QModelIndex(), old, now - 1);
            for (int i = old; i < now; ++i)
                m_rows.push_back(DatabaseSampleRow::make(next[i], m_scope));
            endInsertRows();
        }
        emit rowsSettled();
        return;
    }

    // One block taken out (a deletion or a share left): the rest kept in order.
    if (now < old && now > 0) {
        // Finds the first differing row, then checks that the rest match once shifted by the
        // number removed. From A B C D E to A D E, first is 1 and removed is 2; D and E match at
        // old rows 3 and 4, so rows 1 and 2 go. The shifted index ends at old - 1, within m_rows.
        int first = 0;
        while (first < now && same(first, first))
            ++first;
        const int removed = old - now;
        bool block = true;
        for (int j = first; block && j < now; ++j)
            block = same(j + removed, j);
        if (block) {
            beginRemoveRows(QModelIndex(), first, first + removed - 1);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + removed);
            endRemoveRows();
            emit rowsSettled();
            return;
        }
    }

    beginResetModel();
    // Thousands of rows are freed after this frame, not in it.
    if (m_rows.size() > 500) {
        // The timer's callable holds the old rows through a shared pointer, so copying it does not
        // copy the rows.
        auto old = std::make_shared<std::vector<DatabaseSampleRow>>(std::move(m_rows));
        QTimer::singleShot(0, this, [old] { old->clear(); });
    }
    m_rows = {};
    m_rows.reserve(size_t(now));
    for (const SampleRow &r : next)
        m_rows.push_back(DatabaseSampleRow::make(r, m_scope));
    endResetModel();
    emit rowsSettled();
}

void SampleListAdapter::syncSpinner()
{
    const bool want = m_model->isLoading();
    if (want == m_spinner)
        return;
    // The spinner's row number equals the sample count both when it is added and when it is
    // removed. The flag flips between the begin and end calls because rowCount() reads it.
    const int at = sampleCount();
    if (want) {
        beginInsertRows(QModelIndex(), at, at);
        m_spinner = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), at, at);
        m_spinner = false;
        endRemoveRows();
    }
    emit rowsSettled();
}

void SampleListAdapter::syncOpening()
{
    const std::optional<QUuid> next = m_model->loadingSampleId();
    if (next == m_opening)
        return;
    const std::optional<QUuid> previous = m_opening;
    // Stored before the signals go out, since a view reacting to dataChanged asks isOpening() and
    // must get the new answer for both the row that stops and the row that starts.
    m_opening = next;
    if (previous)
        changed(indexOf(*previous));
    if (next)
        changed(indexOf(*next));
}

void SampleListAdapter::syncErrors()
{
    const SampleListViewModel::LoadErrors next = m_model->loadErrorBySampleId();
    if (next == m_errors)
        return;
    const SampleListViewModel::LoadErrors previous = m_errors;
    m_errors = next;
    // An error line changes the row's height: the view lays out again.
    bool any = false;
    for (int i = 0; i < sampleCount(); ++i) {
        const QUuid &id = m_rows[size_t(i)].sample.sampleId;
        // value() gives an empty text for a missing id, so comparing texts alone would miss an
        // empty error appearing or going; contains() catches that.
        if (previous.value(id) != next.value(id) || previous.contains(id) != next.contains(id)) {
            changed(i);
            any = true;
        }
    }
    if (any)
        emit heightsChanged();
}
