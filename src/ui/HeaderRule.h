#pragma once
// The navy rule, 1.5 px, under a list screen's section header.

#include <QWidget>

namespace ui {

class HeaderRule final : public QWidget {
    Q_OBJECT
public:
    explicit HeaderRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ui
