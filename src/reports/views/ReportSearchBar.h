#pragma once
// The reports screen's search field: what the user types reaches the list
// model's searchQuery 300 ms after the last change and reloads the list (the
// pause timer belongs to the model, so a change made just before leaving the
// screen still arrives). The clear button empties the query at once. Each
// time it is shown, the field takes the model's query.

#include "ui/CapsuleSearchField.h"

class ReportListViewModel;

class ReportSearchBar final : public ui::CapsuleSearchField {
    Q_OBJECT
public:
    static constexpr int debounceMs = 300;

    explicit ReportSearchBar(ReportListViewModel *model, QWidget *parent = nullptr);
};
