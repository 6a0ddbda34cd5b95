/*
 * Makes the fonts and plain-text labels of the sign-in screens and reads the bundled logo,
 * registering the static library's resources before reading from them.
 */
#include "signin/SignInStyle.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>

// The logo lives in the static resources library, which registers nothing by
// itself. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initBundledResources()
{
    // The initialiser of a function-local static runs on the first call alone, so both callers
    // below may come in any order and repeat freely.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace signin {


QFont textFont(int pixels, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QLabel *label(const QString &text, const QFont &f, bool secondary, bool centred, int width, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(f);
    // The lambda runs at once and again after a light/dark flip. It starts from the application's
    // palette because the label's own already carries the colour set here.
    if (secondary)
        ui::followAppearance(l, [l] {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, ui::secondaryLabel(QApplication::palette()));
            l->setPalette(p);
        });
    if (centred)
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (width > 0) {
        l->setFixedWidth(width);
        l->setWordWrap(true);
    }
    return l;
}

void loadBundledResources() { initBundledResources(); }

QImage loadLogo()
{
    initBundledResources();
    return QImage(QStringLiteral(":/kestrine_logo.png"));
}

} // namespace signin
