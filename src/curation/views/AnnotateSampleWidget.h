#pragma once
// The administrator's control row for the automatic SV annotation of the open
// sample: the count of annotated SVs, one button ("Annotate", "Re-annotate",
// "Overwrite all" while hovered with Alt held, "Annotating…" while a job is
// polled), the pill of the running or last job and the application state's
// annotation error. It reads the job and the annotations from AppState and
// only asks it to start a job; for anyone but an administrator it is hidden
// and takes no space.

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QPushButton;
namespace ui {
class OptionKeyTracker;
}

class AnnotateSampleWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int doneVisibleMs = 3000;

    AnnotateSampleWidget(QUuid sampleId, AppState *appState, QWidget *parent = nullptr);

    QUuid sampleId() const { return m_sampleId; }
    // The annotations are not empty, or the job is done.
    bool hasAnnotations() const;
    QString countText() const;
    static QString countText(qsizetype annotationCount);
    QString buttonTitle() const;
    // The pill shown, or an empty text for none.
    QString pillText() const;
    bool isDoneVisible() const { return m_doneVisible; }
    bool isHovering() const { return m_hovering; }
    bool isOptionHeld() const;

    // "Overwrite all" asks first; anything else requests a job at once.
    void buttonTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void statusChanged(const std::optional<QString> &status);
    void confirmOverwrite();
    void refresh();
    void refreshAdmin();
    void setHovering(bool hovering);
    // Hovering from where the pointer is now over the button's current place.
    void followPointer();

    QUuid m_sampleId;
    QPointer<AppState> m_appState;
    bool m_doneVisible = false;
    bool m_hovering = false;
    // The last job status text seen: the state notifies on every assignment.
    std::optional<QString> m_lastStatus;
    bool m_wasPolling = false;
    QTimer m_hideDone;

    QWidget *m_countLine;
    QLabel *m_countIcon;
    QLabel *m_countLabel;
    QPushButton *m_button;
    QLabel *m_pill;
    QLabel *m_error;
    ui::OptionKeyTracker *m_option;
};
