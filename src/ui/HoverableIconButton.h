#pragma once
// A plain button around a small label (usually a symbol) with 4 px of space
// on every side; while it is enabled and the pointer is over it, a wash of the
// text colour at 10 % fills a rounded rectangle (radius 4) behind the label.
// No animation: the wash comes and goes with the pointer.
//
// Item delegates that paint such buttons themselves (rows of a list view)
// use the free functions, so both forms look the same.

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QPainter;

namespace ui {

namespace HoverableIcon {
inline constexpr int padding = 4;
inline constexpr double cornerRadius = 4;
inline constexpr double washOpacity = 0.1;

// The button's size around a label of labelSize.
QSize buttonSize(QSize labelSize);
// The wash behind a hovered, enabled button filling rect.
void paintWash(QPainter &p, const QRectF &rect, const QPalette &palette);
// The whole button: the wash when hovered and enabled, the icon centred
// (dimmed while disabled).
void paint(QPainter &p, const QRect &rect, const QPixmap &icon, bool hovered, bool enabled,
           const QPalette &palette);
} // namespace HoverableIcon

class HoverableIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // The symbol's colour, resolved against the palette at paint time.
    using Tint = std::function<QColor(const QPalette &)>;

    // A symbol label of pixelSize × pixelSize.
    HoverableIconButton(const QString &symbol, int pixelSize, Tint tint, QWidget *parent = nullptr);
    // Any label widget (reparented, transparent for the mouse).
    explicit HoverableIconButton(QWidget *label, QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QWidget *label() const { return m_label; }
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovering(bool hovering);

    QPointer<QWidget> m_label;
    QString m_symbol;
    int m_symbolSize = 0;
    Tint m_tint;
    bool m_hovering = false;
};

} // namespace ui
