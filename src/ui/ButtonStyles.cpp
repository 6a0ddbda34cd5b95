/*
 * Gives push buttons their two looks through style sheets. Each public function hands restyle to
 * followAppearance, which runs it at once and again after every palette switch; this is needed
 * because the resolved colours are written into the sheet as fixed numbers. The cursor and the
 * flat flag do not depend on the appearance, so they are set once.
 */
#include "ui/ButtonStyles.h"

#include "ui/Appearance.h"

#include <QPushButton>

namespace ui {

namespace {

QString rgba(QColor c, double alpha = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The button's style sheet for the current appearance.
void restyle(QPushButton *button, AdaptiveColor tint, int px, bool prominent)
{
    const QColor c = tint.resolved(isDarkAppearance());
    if (prominent) {
        // The first arg call fills %1 to %3 together and the second fills the lowest marker left,
        // %4, with the pixel size. A new colour therefore belongs in the first call, numbered
        // below the size.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                           " padding: 5px 14px; font-size: %4px; }"
                           "QPushButton:pressed { background: %2; }"
                           "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.75); }")
                .arg(rgba(c), rgba(c.darker(125)), rgba(c, 0.45))
                .arg(px));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                             " padding: 2px 4px; font-size: %3px; }"
                                             "QPushButton:disabled { color: %2; }")
                                  .arg(rgba(c), rgba(c, 0.45))
                                  .arg(px));
    }
}

} // namespace

void styleProminentButton(QPushButton *button, AdaptiveColor tint, int fontPixels)
{
    followAppearance(button, [button, tint, fontPixels] { restyle(button, tint, fontPixels, true); });
    button->setCursor(Qt::PointingHandCursor);
}

void styleBorderlessButton(QPushButton *button, AdaptiveColor tint, int fontPixels)
{
    followAppearance(button, [button, tint, fontPixels] { restyle(button, tint, fontPixels, false); });
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace ui
