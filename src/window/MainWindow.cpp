/*
 * Builds the window around one ContentView and the menu commands that work with it, and turns a
 * close request away while a modal dialog is visible.
 */
#include "window/MainWindow.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Updater.h"
#include "viewer/map/ContactMapMetalView.h"
#include "window/ContentView.h"

#include <QCloseEvent>
#include <QDialog>

MainWindow::MainWindow(AppState *state, SidecarManager *sidecar, Updater *updater, QWidget *parent)
    : QMainWindow(parent), m_content(new ContentView(state, sidecar, this)),
      m_commands(new AppCommands(state, updater, this, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    ContactMapMetalView::prepareOpenGL();
    m_commands->populate(menuBar());
    connect(m_commands, &AppCommands::addUserTrackRequested, m_content, &ContentView::showUserTrackSources);
    setCentralWidget(m_content);
    resize(1280, 800);
}

bool MainWindow::hasSheet() const
{
    // findChildren searches the whole subtree, so a dialog owned by a nested view counts too; a
    // hidden or modeless one does not.
    for (const QDialog *dialog : findChildren<QDialog *>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    return false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (hasSheet()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
