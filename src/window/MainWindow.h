#pragma once
// The application's one window: native decorations, the menu bar, and
// ContentView as its central widget. While a window-modal sheet is open on it,
// a request to close it is ignored.

#include <QMainWindow>

class AppCommands;
class AppState;
class ContentView;
class SidecarManager;
class Updater;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppState *state, SidecarManager *sidecar, Updater *updater, QWidget *parent = nullptr);

    ContentView *contentView() const { return m_content; }
    AppCommands *commands() const { return m_commands; }
    // True while a window-modal dialog is open on this window.
    bool hasSheet() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ContentView *m_content;
    AppCommands *m_commands;
};
