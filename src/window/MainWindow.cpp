#include "window/MainWindow.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Updater.h"
#include "viewer/map/ContactMapMetalView.h"
#include "window/ContentView.h"

#include <QCloseEvent>
#include <QDialog>
#include <QExposeEvent>
#include <QOpenGLWidget>
#include <QWindow>

MainWindow::MainWindow(AppState *state, SidecarManager *sidecar, Updater *updater, QWidget *parent)
    : QMainWindow(parent), m_content(new ContentView(state, sidecar, this)),
      m_commands(new AppCommands(state, updater, this, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    // Entering the viewer must not re-create the window (nor flash it black).
    ContactMapMetalView::prepareWindow(this);
    // Made again over the same native window and GL device, with no GL widget
    // in it now: the screens before the map flush without OpenGL (a
    // whole-window GL frame costs 10-60 ms under a software renderer).
    destroy(false, false);
    create();
    windowHandle()->installEventFilter(this);
    m_commands->populate(menuBar());
    connect(m_commands, &AppCommands::addUserTrackRequested, m_content, &ContentView::showUserTrackSources);
    setCentralWidget(m_content);
    resize(1280, 800);
}

bool MainWindow::hasSheet() const
{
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

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt remembers the GL widget the window was made with: while the window
    // flushes plain images and nothing in it waits to be painted, an expose
    // flushes none of the exposed area, and what a closed popup or tooltip
    // covered stays on screen. Marked for painting, the area is flushed too.
    if (event->type() == QEvent::Expose && watched == windowHandle() && !findChild<QOpenGLWidget *>()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED // the one way to the exposed area
        update(static_cast<QExposeEvent *>(event)->region());
        QT_WARNING_POP
    }
    return QMainWindow::eventFilter(watched, event);
}
