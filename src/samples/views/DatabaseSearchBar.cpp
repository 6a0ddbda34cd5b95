/*
 * Binds a search field to the list model, storing typed text as the query before the reload that
 * follows.
 */
#include "samples/views/DatabaseSearchBar.h"

DatabaseSearchBar::DatabaseSearchBar(SampleListViewModel *model, QWidget *parent)
    : ui::CapsuleSearchField(tr("Search samples"), parent)
{
    setObjectName(QStringLiteral("databaseSearchBar"));
    // Without a model the field is left unbound.
    if (!model)
        return;
    bindQuery(
        model, debounceMs, [model] { return model->searchQuery(); },
        [model](const QString &text) {
            model->setSearchQuery(text);
            model->reload();
        });
}
