#include "samples/views/DatabaseSearchBar.h"

#include <QLineEdit>
#include <QShowEvent>

DatabaseSearchBar::DatabaseSearchBar(SampleListViewModel *model, QWidget *parent)
    : ui::CapsuleSearchField(tr("Search samples"), parent), m_model(model)
{
    setObjectName(QStringLiteral("databaseSearchBar"));
    if (!model)
        return;
    // Reaches the model only: the field may be gone when it runs.
    QPointer<SampleListViewModel> target(model);
    setDebounce(model, debounceMs, [target](const QString &text) {
        if (!target)
            return;
        target->setSearchQuery(text);
        target->reload();
    });
    connect(this, &ui::CapsuleSearchField::cleared, this, [this] {
        if (!m_model)
            return;
        m_model->setSearchQuery(QString());
        m_model->reload();
    });
}

void DatabaseSearchBar::showEvent(QShowEvent *event)
{
    ui::CapsuleSearchField::showEvent(event);
    if (m_model && !event->spontaneous())
        showStartingText(m_model->searchQuery());
}
