#pragma once
// The sample database screen: the heading with the sample count, the control
// row (search bar, scope tabs, sort menu, refresh), the list model's error,
// and the paged list of sample rows, or the empty state of an empty "Shared
// with you". It reads the application state's sample list model and changes
// it only through its properties and operations; its own state is the share
// sheet it may have open. Each time it is shown it loads the first page again
// (a load that goes with the screen).

#include "core/Async.h"
#include "samples/views/ShareSampleSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class DatabaseSearchBar;
class QLabel;
class QStackedWidget;
class SampleListAdapter;
class SampleListView;
class SampleListViewModel;
struct SampleRow;

namespace ui {
class CapsuleTabBar;
class EmptyStateView;
class ErrorBanner;
class SortMenuButton;
} // namespace ui

class DatabaseView : public QWidget {
    Q_OBJECT
public:
    DatabaseView(AppState *state, SampleListViewModel *model, QWidget *parent = nullptr);
    ~DatabaseView() override;

    // The count's texts in order ("3", "of", "120", "samples").
    static QStringList countTexts(bool isFiltered, qint64 matched, qint64 totalInDb);
    QStringList countTexts() const;
    // Whether the empty state shows instead of the list.
    bool showsEmptyState() const;
    const std::optional<ShareTarget> &sharingTarget() const { return m_sharingTarget; }
    QPointer<ShareSampleSheet> shareSheet() const { return m_sheet; }

    SampleListView *list() const { return m_list; }
    DatabaseSearchBar *searchBar() const { return m_search; }

    // The row's actions, as its controls run them.
    void share(const SampleRow &row);
    void confirmDelete(const SampleRow &row);
    void confirmLeave(const SampleRow &row);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeControls();
    void refreshCount();
    void refreshControls();
    void refreshContent();

    QPointer<AppState> m_state;
    QPointer<SampleListViewModel> m_model;
    core::TaskSlot m_appearTask;
    // The session's side of the appearance load (a child of its token).
    core::CancelToken m_appearSession;
    std::optional<ShareTarget> m_sharingTarget;
    QPointer<ShareSampleSheet> m_sheet;

    QList<QLabel *> m_countLabels;
    DatabaseSearchBar *m_search = nullptr;
    ui::CapsuleTabBar *m_tabs = nullptr;
    ui::SortMenuButton *m_sort = nullptr;
    class RefreshButton *m_refresh = nullptr;
    ui::ErrorBanner *m_banner = nullptr;
    QStackedWidget *m_content = nullptr;
    SampleListAdapter *m_adapter = nullptr;
    SampleListView *m_list = nullptr;
    ui::EmptyStateView *m_empty = nullptr;
};
