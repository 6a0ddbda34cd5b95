#include "ui/ButtonStyles.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QPushButton>

namespace ui {

namespace {

QString rgba(QColor c, double alpha = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Writes the button's style sheet for the current appearance, and again after
// every switch.
class Restyler final : public QObject {
public:
    Restyler(QPushButton *button, AdaptiveColor tint, int px, bool prominent)
        : QObject(button), m_button(button), m_tint(tint), m_px(px), m_prominent(prominent)
    {
        apply();
        button->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QColor tint = m_tint.resolved(isDarkAppearance());
        if (m_prominent) {
            m_button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                               " padding: 5px 14px; font-size: %4px; }"
                               "QPushButton:pressed { background: %2; }"
                               "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.75); }")
                    .arg(rgba(tint), rgba(tint.darker(125)), rgba(tint, 0.45))
                    .arg(m_px));
        } else {
            m_button->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                               " padding: 2px 4px; font-size: %3px; }"
                               "QPushButton:disabled { color: %2; }")
                    .arg(rgba(tint), rgba(tint, 0.45))
                    .arg(m_px));
        }
    }

    QPushButton *m_button;
    AdaptiveColor m_tint;
    int m_px;
    bool m_prominent;
};

} // namespace

void styleProminentButton(QPushButton *button, AdaptiveColor tint, int fontPixels)
{
    new Restyler(button, tint, fontPixels, true);
    button->setCursor(Qt::PointingHandCursor);
}

void styleBorderlessButton(QPushButton *button, AdaptiveColor tint, int fontPixels)
{
    new Restyler(button, tint, fontPixels, false);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace ui
