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

QWidget *oneLine(const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->addWidget(plainLabel(text, w));
    layout->addStretch(1);
    return w;
}

} // namespace standin
