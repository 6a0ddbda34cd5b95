#pragma once
// The 44-pixel strip across the top of the signed-in window, in the brand
// colour: the navigation pill (back and forward through the viewer's region
// history; only while a view model is open and the dashboard is not shown) and
// the gear that opens the settings popover below itself.

#include "window/SettingsPopover.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class AppState;
class MultiRegionViewModel;
class QHBoxLayout;

// Back and forward chevrons over a translucent capsule. Follows the view
// model's canGoBack and canGoForward.
class NavPill final : public QWidget {
    Q_OBJECT
public:
    explicit NavPill(MultiRegionViewModel *vm, QWidget *parent = nullptr);
    MultiRegionViewModel *viewModel() const { return m_vm; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *forwardButton() const { return m_forward; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<MultiRegionViewModel> m_vm;
    QAbstractButton *m_back;
    QAbstractButton *m_forward;
};

class AppTitleBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 44;

    explicit AppTitleBar(AppState *state, QWidget *parent = nullptr);
    ~AppTitleBar() override;

    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);

    // The pill while it is shown, else none.
    NavPill *pill() const { return m_pill; }
    QAbstractButton *gearButton() const { return m_gear; }
    // The open popover's frame and content, else none.
    QWidget *settingsFrame() const { return m_popup; }
    SettingsPopover *settingsPopover() const { return m_popover; }

signals:
    void showSettingsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshPill();
    void openPopover();
    void popoverClosed();

    QPointer<AppState> m_state;
    QHBoxLayout *m_row;
    QPointer<NavPill> m_pill;
    QWidget *m_pillSpace;
    QAbstractButton *m_gear;
    bool m_showSettings = false;
    QPointer<QWidget> m_popup;
    QPointer<SettingsPopover> m_popover;
};
