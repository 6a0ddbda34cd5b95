#pragma once
// The search field of the database screen. It shows the list model's query
// each time it is shown, and hands what is typed to the model 300 ms after
// the last change (searchQuery, then a reload); the pending update belongs to
// the model, so leaving the screen at once still applies it. The clear button
// also clears the query and reloads at once.

#include "samples/SampleListViewModel.h"
#include "ui/CapsuleSearchField.h"

class DatabaseSearchBar : public ui::CapsuleSearchField {
    Q_OBJECT
public:
    static constexpr int debounceMs = 300;

    explicit DatabaseSearchBar(SampleListViewModel *model, QWidget *parent = nullptr);
};
