#include "ui/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

// The dark window colour doubles as the mark of the dark palette.
constexpr QRgb darkWindow = 0xff262626;

class AppearanceFollower;

// Every follower alive: a widget with a style sheet holds a palette of its own,
// so no PaletteChange reaches it when the application's palette changes.
QList<QPointer<AppearanceFollower>> &followers()
{
    static QList<QPointer<AppearanceFollower>> list;
    return list;
}

// Qt sends ApplicationPaletteChange to windows only; a child widget learns of
// the switch through the PaletteChange its window passes down, so that counts
// too whenever the appearance has flipped since the last run. applyAppearance
// reaches the rest.
class AppearanceFollower final : public QObject {
public:
    AppearanceFollower(QWidget *widget, std::function<void()> apply) : QObject(widget), m_apply(std::move(apply))
    {
        run();
        widget->installEventFilter(this);
        followers().append(this);
    }
    ~AppearanceFollower() override { followers().removeAll(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::PaletteChange)
            followFlipLater();
        return false;
    }
    // Later, not now: the filter sees a palette event before the widget takes
    // the new palette, and a switch reaches the followers before Qt's own
    // events, so a look read from the widget's palette would keep the old one.
    void followFlipLater()
    {
        QMetaObject::invokeMethod(this, &AppearanceFollower::followFlip, Qt::QueuedConnection);
    }
    void followFlip()
    {
        if (isDarkAppearance() != m_dark)
            run();
    }

private:
    void run()
    {
        m_dark = isDarkAppearance();
        m_apply();
    }
    std::function<void()> m_apply;
    bool m_dark = false;
};

} // namespace

void followAppearance(QWidget *widget, std::function<void()> apply)
{
    new AppearanceFollower(widget, std::move(apply));
}

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf5, 0xf5));
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xf0));
    p.setColor(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 0x3f));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Button, QColor(0xf6, 0xf6, 0xf6));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
    p.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
    p.setColor(QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xcc));
    p.setColor(QPalette::LinkVisited, QColor(0x55, 0x1a, 0x8b));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x1d, 0x1d, 0x1f, 0x60));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor::fromRgb(darkWindow));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x3f));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::BrightText, QColor(0xff, 0x45, 0x3a));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::Mid, QColor(0x2e, 0x2e, 0x30));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xb3));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x41, 0x9c, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xf0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xe8, 0xe8, 0xe8, 0x60));
    return p;
}

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Window).rgba() == darkWindow;
}

void applyAppearance(bool dark)
{
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    // A copy: a follower's look may build or drop widgets that follow too.
    const QList<QPointer<AppearanceFollower>> now = followers();
    for (const QPointer<AppearanceFollower> &f : now)
        if (f)
            f->followFlipLater();
}

bool isDarkAppearance()
{
    return isDarkPalette(QGuiApplication::palette());
}

} // namespace ui
