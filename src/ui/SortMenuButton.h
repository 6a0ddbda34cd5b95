#pragma once
// The "Sort by:" menu of the list screens: a borderless button reading
// "Sort by: <current title> ⌄" that pops up one item per option, the current
// one with a checkmark. Choosing an item, the current one included, emits
// optionChosen; the owner decides what it changes and then sets the current
// option.

#include <QToolButton>

namespace ui {

class SortMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit SortMenuButton(const QStringList &options, QWidget *parent = nullptr);

    QStringList options() const { return m_options; }
    // The checked option; -1 for none, which titles the button with the first.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QString currentTitle() const;
    QAction *optionAction(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void optionChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshChecks();

    QStringList m_options;
    QList<QAction *> m_actions;
    int m_current = -1;
};

} // namespace ui
