/*
 * Binds the search field to the list model; with no model it stays unbound.
 */
#include "reports/views/ReportSearchBar.h"

#include "reports/ReportListViewModel.h"

ReportSearchBar::ReportSearchBar(ReportListViewModel *model, QWidget *parent)
    : ui::CapsuleSearchField(QStringLiteral("Search reports by name\u2026"), parent)
{
    setObjectName(QStringLiteral("reportSearchBar"));
    if (!model)
        return;
    bindQuery(
        model, debounceMs, [model] { return model->searchQuery(); },
        [model](const QString &text) {
            // The query must be stored before refresh() so the reload uses it.
            model->setSearchQuery(text);
            model->refresh();
        });
}
