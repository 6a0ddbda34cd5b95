#pragma once
// The capsule-shaped search field of the list screens: a magnifying glass, a
// frameless line edit with a placeholder, and a clear button shown only while
// there is text; behind them a grey capsule (its own grey in each appearance)
// outlined in navy while the field has focus. At least 120 px wide, ideally
// and at most 320 px.
//
// The field can hand its text on after a pause in typing: with a debounce set,
// every change of the text restarts a single-shot timer, and when it fires the
// text of the last change is applied. The timer belongs to the given owner
// (the list model the query is for), so an update still pending when the
// field goes away is applied all the same.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace ui {

class CapsuleSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 120;
    static constexpr int idealWidth = 320;

    explicit CapsuleSearchField(const QString &placeholder, QWidget *parent = nullptr);
    ~CapsuleSearchField() override;

    QString text() const;
    // As typing would: a different text counts as a change.
    void setText(const QString &text);
    // The field's starting text when its screen is shown: the field counts as
    // empty before, so any non-empty text is a change (and is applied after
    // the pause), even the text it already holds.
    void showStartingText(const QString &text);

    // From now on every change of the text is applied `ms` after the last one.
    // The timer is a child of owner; apply runs even after the field is gone,
    // so it must not reach the field.
    void setDebounce(QObject *owner, int ms, std::function<void(const QString &)> apply);
    // Whether a change waits to be applied.
    bool isUpdatePending() const;

    // Ties the field to a list model's search text: each time the field is
    // shown it takes query(); what is typed reaches apply() `ms` after the
    // last change (the pause belongs to model, so leaving at once still
    // applies it); the clear button applies "" at once as well. Nothing is
    // called once model is gone.
    void bindQuery(QObject *model, int ms, std::function<QString()> query,
                   std::function<void(const QString &)> apply);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The capsule's fill in either appearance.
    static QColor fillColor(bool dark);
    // Another pair of fills (the variant tables' capsule is lighter).
    void setFillColors(const QColor &light, const QColor &dark);

signals:
    // The text changed (by any path, the clear button included).
    void textChanged(const QString &text);
    // The clear button emptied the field (after textChanged("")).
    void cleared();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Pending;
    void onTextChanged(const QString &text);
    void refreshIcons();

    QLineEdit *m_edit;
    QToolButton *m_clear;
    QLabel *m_glass;
    Pending *m_pending = nullptr; // owned by the debounce owner
    QPointer<QObject> m_queryOwner;
    std::function<QString()> m_query;
    QColor m_lightFill = fillColor(false);
    QColor m_darkFill = fillColor(true);
};

} // namespace ui
