/*
 * Draws a text button that opens a menu of options. Choosing an item only emits its index; the
 * title and the check move when setCurrentIndex is called. That index decides currentTitle, which
 * both sizeHint and paintEvent measure. Those two repeat the same fonts, spacing and padding, so a
 * change in one has to be made in the other.
 */
#include "ui/SortMenuButton.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Symbols.h"

#include <QMenu>
#include <QPainter>

namespace ui {

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int spacing = 4;
constexpr int chevronSize = 10;

QFont sized(QFont f, int pixels, QFont::Weight weight)
{
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QString prefix() { return QObject::tr("Sort by: "); }

} // namespace

SortMenuButton::SortMenuButton(const QStringList &options, QWidget *parent)
    : QToolButton(parent), m_options(options)
{
    setObjectName(QStringLiteral("sortMenuButton"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sortMenu"));
    for (int i = 0; i < options.size(); ++i) {
        QAction *action = menu->addAction(options[i]);
        connect(action, &QAction::triggered, this, [this, i] { emit optionChosen(i); });
        m_actions.append(action);
    }
    setMenu(menu);
    // The check icon is tinted with the palette colour of the moment it is made, so a new
    // appearance needs a new icon.
    followAppearance(this, [this] { refreshChecks(); });
}

// An index out of range gives null.
QAction *SortMenuButton::optionAction(int index) const { return m_actions.value(index); }

void SortMenuButton::setCurrentIndex(int index)
{
    // With three options, 3 and -7 both become -1, so the second such call in a row returns early.
    const int next = (index >= 0 && index < m_options.size()) ? index : -1;
    if (next == m_current)
        return;
    m_current = next;
    refreshChecks();
    // The new title can have another width, and with a Fixed policy the button takes its size from
    // sizeHint.
    updateGeometry();
    update();
}

QString SortMenuButton::currentTitle() const
{
    if (m_current >= 0)
        return m_options[m_current];
    // With no option chosen the first one is the title; an empty list gives an empty string.
    return m_options.value(0);
}

void SortMenuButton::refreshChecks()
{
    const QIcon check = Symbols::icon(QStringLiteral("checkmark"), palette().color(QPalette::WindowText));
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setIcon(i == m_current ? check : QIcon());
}

QSize SortMenuButton::sizeHint() const
{
    const QFontMetrics lead(sized(font(), 12, QFont::Normal));
    const QFontMetrics title(sized(font(), 12, QFont::DemiBold));
    const int w = lead.horizontalAdvance(prefix()) + spacing + title.horizontalAdvance(currentTitle()) + spacing
                  + chevronSize;
    const int h = std::max(lead.height(), title.height());
    // Content 100 wide and 15 high gives 120 by 25.
    return {w + 2 * horizontalPadding, h + 2 * verticalPadding};
}

void SortMenuButton::paintEvent(QPaintEvent *)
{
    // The base class does not paint, so the style's own frame, text and menu arrow do not appear.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = secondaryLabel(palette());
    const QRect inner = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    int x = inner.left();

    const QFont leadFont = sized(font(), 12, QFont::Normal);
    p.setFont(leadFont);
    p.setPen(secondary);
    const int leadWidth = QFontMetrics(leadFont).horizontalAdvance(prefix());
    p.drawText(QRect(x, inner.top(), leadWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, prefix());
    x += leadWidth + spacing;

    const QFont titleFont = sized(font(), 12, QFont::DemiBold);
    const QString title = currentTitle();
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
    p.setFont(titleFont);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(x, inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleWidth + spacing;

    const QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.down"), chevronSize, secondary, devicePixelRatioF());
    // QRect::center rounds down: for an inner height of 16 from y 5 it gives 12, though the middle
    // is 13. The added 1 makes up for it, and the chevron starts at 13 - 5 = 8.
    p.drawPixmap(QPointF(x, inner.center().y() + 1 - chevronSize / 2.0), chevron);
}

} // namespace ui
