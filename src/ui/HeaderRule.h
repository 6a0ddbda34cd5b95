#pragma once
// The navy rule, 1.5 px, under a list screen's section header; and the plain
// one-pixel divider between a sheet's or popover's sections.

#include <QWidget>

class QFrame;

namespace ui {

class HeaderRule final : public QWidget {
    Q_OBJECT
public:
    explicit HeaderRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A one-pixel horizontal line in the palette's Mid colour.
QFrame *divider(QWidget *parent);

} // namespace ui
