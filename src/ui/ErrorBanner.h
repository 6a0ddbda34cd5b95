#pragma once
// The error line under a list screen's controls: an orange warning triangle
// and the message as plain text, on the control colour. Visible only while it
// holds a message; it has no button (the screen's model clears the message).

#include <QWidget>

#include <optional>

class QLabel;

namespace ui {

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget *parent = nullptr);

    // Shows the banner with message, or hides it for none.
    void setMessage(const std::optional<QString> &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshIcon();

    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace ui
