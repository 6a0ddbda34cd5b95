#pragma once
// The assistant's "typing" bubble: three dots on the assistant's side, one
// fully opaque, moving one place every 0.4 s. Its timer runs only while shown.

#include <QTimer>
#include <QWidget>

class TypingIndicatorBubble : public QWidget {
    Q_OBJECT
public:
    explicit TypingIndicatorBubble(QWidget *parent = nullptr);

    int phase() const { return m_phase; }
    bool isTicking() const { return m_timer.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_phase = 0;
};
