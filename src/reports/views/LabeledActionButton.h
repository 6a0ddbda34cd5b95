#pragma once
// One action of a report row: a symbol (or a small spinner while its work
// runs) and a label, drawn at full opacity while hovered, 0.55 otherwise and
// 0.35 while disabled; hover changes ease over 0.12 s. A disabled button
// ignores the pointer and keeps its opacity. The tooltip is the label.

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QVariantAnimation;

namespace ui {
class ActivitySpinner;
}

class LabeledActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    // The symbol's colour, resolved against the palette at paint time.
    using Tint = std::function<QColor(const QPalette &)>;

    static constexpr double hoveredOpacity = 1.0;
    static constexpr double restingOpacity = 0.55;
    static constexpr double disabledOpacity = 0.35;
    static constexpr int animationMs = 120;

    LabeledActionButton(const QString &icon, const QString &label, Tint tint, QWidget *parent = nullptr);

    // Changes what the button shows (a row's scope switch).
    void setAction(const QString &icon, const QString &label, Tint tint);
    QString icon() const { return m_icon; }
    QString label() const { return text(); }

    void setShowsSpinner(bool shows);
    bool showsSpinner() const { return m_showsSpinner; }
    bool isHovering() const { return m_hovering; }
    // The opacity the label is drawn at now (mid-animation included), and the
    // one it is heading for.
    double opacity() const { return m_opacity; }
    double targetOpacity() const;

    // The height of every such button.
    static int preferredHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();
    void setHovering(bool hovering);
    void settleOpacity(bool animated);

    QString m_icon;
    Tint m_tint;
    bool m_showsSpinner = false;
    bool m_hovering = false;
    double m_opacity = restingOpacity;
    QVariantAnimation *m_animation = nullptr;
    QPointer<ui::ActivitySpinner> m_spinner;
    mutable QSize m_sizeHint;
};
