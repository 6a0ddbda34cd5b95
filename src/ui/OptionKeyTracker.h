#pragma once
// Whether the Alt (Option) key is held, for a control that changes its look
// while it is. The state is read from the system when the control is shown
// and again each time the pointer enters it (a release made in another window,
// after Alt+Tab, never reaches us); in between, an application-wide event
// filter follows Alt presses and releases and passes every event on. The
// filter is installed only while the control is shown.

#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

class OptionKeyTracker final : public QObject {
    Q_OBJECT
public:
    // Follows `control`'s show, hide and enter events; owned by it.
    explicit OptionKeyTracker(QWidget *control);
    ~OptionKeyTracker() override;

    bool isHeld() const { return m_held; }
    // True while the application filter is installed.
    bool isWatching() const { return m_watching; }

signals:
    void heldChanged(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startWatching();
    void stopWatching();
    void setHeld(bool held);
    void queryNow();

    QPointer<QWidget> m_control;
    bool m_held = false;
    bool m_watching = false;
};

} // namespace ui
