/*
 * Shows an optional message beside a warning icon and uses its own visibility as the record of
 * whether there is one. setMessage sets text and visibility together, and message() reads both
 * back. The icon is redrawn after each palette switch because its colour is part of the pixmap.
 */
#include "ui/ErrorBanner.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ui {

namespace {
constexpr int iconSize = 13;
}

ErrorBanner::ErrorBanner(QWidget *parent) : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("errorBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    m_icon->setFixedSize(iconSize, iconSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text->setObjectName(QStringLiteral("errorMessage"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = m_text->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    m_text->setFont(f);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followAppearance(this, [this] { refreshIcon(); });
    // An explicit hide keeps the banner hidden when its parent is shown, until setMessage makes it
    // visible.
    hide();
}

void ErrorBanner::refreshIcon()
{
    m_icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), iconSize, Color::systemOrange.resolved(palette()),
                                      devicePixelRatioF()));
}

void ErrorBanner::setMessage(const std::optional<QString> &message)
{
    // Without a message the old text stays in the label, which is why message() has to look at the
    // hidden state first.
    if (message)
        m_text->setText(*message);
    setVisible(message.has_value());
}

// isHidden tells only of an explicit hide, so a message set before the screen itself is shown is
// still returned; isVisible would be false then.
QString ErrorBanner::message() const { return isHidden() ? QString() : m_text->text(); }

void ErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

} // namespace ui
