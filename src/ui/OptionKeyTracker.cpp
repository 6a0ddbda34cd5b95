/*
 * Follows Alt through one eventFilter with two installations: a lasting one on the control, whose
 * show and hide events switch the second, application-wide one on and off. Key events and direct
 * queries both end in setHeld, which signals only real changes.
 */
#include "ui/OptionKeyTracker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

OptionKeyTracker::OptionKeyTracker(QWidget *control) : QObject(control), m_control(control)
{
    if (!control)
        return;
    control->installEventFilter(this);
    // A control already on screen may send no further Show event, so watching begins here.
    if (control->isVisible())
        startWatching();
}

OptionKeyTracker::~OptionKeyTracker()
{
    stopWatching();
    if (m_control)
        m_control->removeEventFilter(this);
}

void OptionKeyTracker::startWatching()
{
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    queryNow();
}

void OptionKeyTracker::stopWatching()
{
    if (!m_watching)
        return;
    qApp->removeEventFilter(this);
    m_watching = false;
}

void OptionKeyTracker::queryNow()
{
    setHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

void OptionKeyTracker::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    emit heldChanged(held);
}

bool OptionKeyTracker::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // While watching, the control's events pass through both installations; the m_watching and
    // m_held checks keep the repeat from installing or signalling twice.
    if (watched == m_control) {
        if (type == QEvent::Show)
            startWatching();
        else if (type == QEvent::Hide)
            stopWatching();
        else if (type == QEvent::Enter)
            queryNow();
    }
    // The application filter sees each event once per receiver on its way up;
    // only Alt itself changes the state.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_watching) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeat can deliver release and press pairs while the key stays down, which would
        // make the state flicker.
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat())
            setHeld(type == QEvent::KeyPress);
    }
    return false;
}

} // namespace ui
