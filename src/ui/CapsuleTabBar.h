#pragma once
// A row of capsule tabs on a capsule of the control colour ("Yours" /
// "Shared with you" on the list screens). The selected tab is a navy capsule
// with a white semibold title; the others show a secondary title on clear.
// No tab may be selected (index -1). A click on any tab, the selected one
// included, emits tabClicked: the owner decides what a click changes.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace ui {

class CapsuleTabBar : public QWidget {
    Q_OBJECT
public:
    explicit CapsuleTabBar(const QStringList &titles, QWidget *parent = nullptr);

    int count() const { return int(m_tabs.size()); }
    QAbstractButton *tab(int index) const { return m_tabs.value(index); }
    int currentIndex() const { return m_current; }
    // Shows which tab is selected; emits nothing.
    void setCurrentIndex(int index);

signals:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_tabs;
    int m_current = -1;
};

} // namespace ui
