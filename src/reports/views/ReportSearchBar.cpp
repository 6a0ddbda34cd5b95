#include "reports/views/ReportSearchBar.h"

#include "reports/ReportListViewModel.h"

#include <QShowEvent>

ReportSearchBar::ReportSearchBar(ReportListViewModel *model, QWidget *parent)
    : ui::CapsuleSearchField(QStringLiteral("Search reports by name\u2026"), parent), m_model(model)
{
    setObjectName(QStringLiteral("reportSearchBar"));
    if (!model)
        return;
    QPointer<ReportListViewModel> target(model);
    setDebounce(model, debounceMs, [target](const QString &text) {
        if (!target)
            return;
        target->setSearchQuery(text);
        target->refresh();
    });
    connect(this, &ui::CapsuleSearchField::cleared, this, [this] {
        if (!m_model)
            return;
        m_model->setSearchQuery(QString());
        m_model->refresh();
    });
}

void ReportSearchBar::showEvent(QShowEvent *event)
{
    ui::CapsuleSearchField::showEvent(event);
    if (!event->spontaneous() && m_model)
        showStartingText(m_model->searchQuery());
}
