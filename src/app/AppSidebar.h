#pragma once
// The fixed left column of the signed-in window: navigation (Samples, and for
// administrators Reports with its unread badge and Assistant), the open
// sample's block, its variant navigation or variant list, and the signed-in
// user with a menu to edit the profile or log out. Reads AppState and the
// report list model; owns no data. The embedded panels come from the window,
// which also answers the signals below.

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;

class QLabel;
class QToolButton;
class ReportListViewModel;

namespace sidebar {
class NavRow;
class SampleBlock;
class UserRow;
} // namespace sidebar

class AppSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 286;

    // Panels embedded in the sample section; either may be absent.
    struct Panels {
        std::function<QWidget *()> variantNavigation;
        std::function<QWidget *()> variantList;
    };

    explicit AppSidebar(AppState *state, Panels panels = {}, QWidget *parent = nullptr);
    ~AppSidebar() override;

    // The badge's text: the count in full, nothing below 1.
    static QString badgeText(int unread);
    // The variant list's title for the active table.
    static QString variantListTitle(const AppState &state);

    // Read-outs of what is shown (for tests and the window).
    QStringList visibleRows() const;
    QString badge() const;
    QStringList sampleLines() const;
    bool hasFooter() const;
    QWidget *userMenu() const { return m_userMenu; }

signals:
    // The Samples row: close the open sample and show the database.
    void closeSampleRequested();
    // The sample block: back to the sample's dashboard.
    void showDashboardRequested();
    // "Edit Profile…" of the user menu.
    void editProfileRequested();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void refresh();
    void watchReports();
    void openUserMenu();

    QPointer<AppState> m_state;
    QPointer<ReportListViewModel> m_reports;
    QMetaObject::Connection m_unreadConnection;

    sidebar::NavRow *m_samplesRow;
    sidebar::NavRow *m_reportsRow;
    sidebar::NavRow *m_assistantRow;
    sidebar::SampleBlock *m_sampleBlock;
    QWidget *m_variantNavigation = nullptr;
    QWidget *m_variantSection;
    QLabel *m_variantTitle;
    QToolButton *m_backButton;
    QWidget *m_variantList = nullptr;
    QWidget *m_footer;
    sidebar::UserRow *m_userRow;
    QPointer<QFrame> m_userMenu;
};
