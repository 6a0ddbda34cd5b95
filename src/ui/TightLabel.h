#pragma once
// An icon beside a one-line title, `spacing` apart, the icon standing on the
// title's first baseline (its bottom edge on the baseline). The title is plain
// text.

#include <QIcon>
#include <QWidget>

class QLabel;

namespace ui {

class TightLabel : public QWidget {
    Q_OBJECT
public:
    TightLabel(const QIcon &icon, const QString &title, int spacing, QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);
    void setIconSize(const QSize &size);
    QSize iconSize() const { return m_iconSize; }
    void setTitle(const QString &title);
    QString title() const;
    int spacing() const { return m_spacing; }

    QLabel *iconLabel() const { return m_icon; }
    QLabel *titleLabel() const { return m_title; }
    // The title's first baseline in this widget's coordinates.
    int baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout {
        QRect icon;
        QRect title;
        QSize size;
    };
    Layout computeLayout() const;
    void relayout();

    QLabel *m_icon;
    QLabel *m_title;
    QIcon m_iconSource;
    QSize m_iconSize;
    int m_spacing;
};

} // namespace ui
