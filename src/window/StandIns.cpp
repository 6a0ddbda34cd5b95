#include "window/StandIns.h"

#include "app/AppState.h"
#include "samples/SampleListViewModel.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace standin {

namespace {

constexpr int sampleIdRole = Qt::UserRole + 1;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QCoro::Task<void> loadFirstPage(QPointer<SampleListViewModel> model)
{
    if (model)
        co_await model->fetchPage(0);
}

} // namespace

DatabaseStandIn::DatabaseStandIn(SampleListViewModel *model, SampleListHost *host, QWidget *parent)
    : QWidget(parent), m_model(model), m_host(host), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("databaseStandIn"));
    m_list->setObjectName(QStringLiteral("sampleList"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    if (m_model) {
        connect(m_model, &SampleListViewModel::samplesChanged, this, &DatabaseStandIn::refresh);
        connect(m_model, &SampleListViewModel::loadErrorBySampleIdChanged, this, &DatabaseStandIn::refresh);
    }
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (!m_model || !m_host)
            return;
        const QUuid id = item->data(sampleIdRole).toUuid();
        for (const SampleRow &row : m_model->samples())
            if (row.sampleId == id) {
                m_model->openSample(row, *m_host);
                return;
            }
    });
    refresh();
}

void DatabaseStandIn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadFirstPage(m_model);
}

void DatabaseStandIn::refresh()
{
    m_list->clear();
    if (!m_model)
        return;
    const auto &errors = m_model->loadErrorBySampleId();
    for (const SampleRow &row : m_model->samples()) {
        QString text = row.sampleName;
        if (const auto it = errors.constFind(row.sampleId); it != errors.constEnd())
            text += QStringLiteral("  —  ") + it.value();
        // List items show plain text: no markup is read from it.
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(sampleIdRole, row.sampleId);
    }
}

DashboardStandIn::DashboardStandIn(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_title(plainLabel(QString(), this)), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("dashboardStandIn"));
    m_list->setObjectName(QStringLiteral("svList"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    connect(m_state, &AppState::sampleInfoChanged, this, &DashboardStandIn::refresh);
    connect(m_state, &AppState::svCallsChanged, this, &DashboardStandIn::refresh);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { activate(m_list->row(item)); });
    refresh();
}

// The list shows the calls in order; a call keeps the index of the table row
// it came from, which names the row for the jump.
void DashboardStandIn::activate(int listRow)
{
    const auto &calls = m_state->svCalls();
    const auto &info = m_state->sampleInfo();
    if (listRow < 0 || size_t(listRow) >= calls.size() || !info || !info->results.svs)
        return;
    const SvCall &call = calls[size_t(listRow)];
    const std::optional<QString> key = call.variantKey();
    const auto &rows = info->results.svs->data;
    if (!key || !call.sourceIndex || *call.sourceIndex < 0 || *call.sourceIndex >= rows.size())
        return;
    emit svRowRequested(*key);
    m_state->goToSvRow(rows[*call.sourceIndex], *key);
}

void DashboardStandIn::refresh()
{
    const auto &info = m_state->sampleInfo();
    m_title->setText(info ? info->sampleName : QString());
    m_list->clear();
    for (const SvCall &sv : m_state->svCalls()) {
        m_list->addItem(QStringLiteral("%1:%2 – %3:%4")
                            .arg(sv.chrom1)
                            .arg(sv.start1)
                            .arg(sv.chrom2)
                            .arg(sv.start2));
    }
}

QWidget *oneLine(const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->addWidget(plainLabel(text, w));
    layout->addStretch(1);
    return w;
}

} // namespace standin
