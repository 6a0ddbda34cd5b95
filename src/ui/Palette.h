#pragma once
// The application's named colours. Three follow the appearance and are
// resolved each time they are painted, against the palette painted with (our
// dark palette gives the dark components, anything else the light ones); the
// others are fixed.

#include <QColor>
#include <QString>

#include <optional>

class QPalette;
class QWidget;

namespace ui {

class AdaptiveColor {
public:
    constexpr AdaptiveColor(int lr, int lg, int lb, int dr, int dg, int db)
        : m_light{lr, lg, lb}, m_dark{dr, dg, db} {}

    QColor light() const { return make(m_light); }
    QColor dark() const { return make(m_dark); }
    QColor resolved(bool dark) const { return dark ? this->dark() : light(); }
    // For the palette a widget paints with.
    QColor resolved(const QPalette &palette) const;
    QColor resolved(const QWidget *widget) const;
    // Against the application's palette.
    QColor current() const;

private:
    struct Rgb {
        int r, g, b;
    };
    static QColor make(Rgb c) { return QColor::fromRgbF(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f); }
    Rgb m_light;
    Rgb m_dark;
};

namespace Color {

inline constexpr AdaptiveColor brandNavy{13, 54, 81, 80, 160, 210};
inline constexpr AdaptiveColor slateBlue{130, 160, 180, 120, 155, 180};
inline constexpr AdaptiveColor alertRed{200, 40, 40, 235, 85, 85};
// The desktop's standard red, orange, purple and grey, for marks that use
// the system's own hues rather than the brand's.
inline constexpr AdaptiveColor systemRed{255, 59, 48, 255, 69, 58};
inline constexpr AdaptiveColor systemOrange{255, 149, 0, 255, 159, 10};
inline constexpr AdaptiveColor systemPurple{175, 82, 222, 191, 90, 242};
inline constexpr AdaptiveColor systemGray{142, 142, 147, 142, 142, 147};

QColor accentOrange();
QColor svPurple();
QColor svLavender();
QColor chipRed();
QColor chipAmber();
QColor chipTeal();
QColor chipBlue();

// A catalogue colour hint ("chipred", "chipamber", "chipteal", "chipblue" in
// any case) as its chip colour; anything else, or none, is the blue chip.
QColor chip(const std::optional<QString> &named);

} // namespace Color

} // namespace ui
