/*
 * Stacks a symbol over a wrapped message and keeps both in the secondary label colour. The symbol
 * is a pixmap with its colour painted in, so refreshIcon draws it anew after each palette switch
 * and whenever the symbol changes. A new message only replaces the label's text.
 */
#include "ui/EmptyStateView.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

namespace {
constexpr int symbolSize = 32;
}

EmptyStateView::EmptyStateView(const QString &symbol, const QString &message, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_text(new QLabel(message, this))
{
    setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the symbol and
    // the message centred vertically.
    column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_text->setObjectName(QStringLiteral("emptyStateMessage"));
    // Plain text shows any markup in a message as typed instead of rendering it.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QFont f = m_text->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    m_text->setFont(f);
    column->addWidget(m_text);
    column->addStretch(1);
    followAppearance(this, [this] { refreshIcon(); });
}

void EmptyStateView::refreshIcon()
{
    // The bundled symbols have one weight; the secondary colour keeps it light.
    const QColor secondary = secondaryLabel(palette());
    m_icon->setPixmap(Symbols::pixmap(m_symbol, symbolSize, secondary, devicePixelRatioF()));
    // The label paints with its own palette, so the colour set here is a fixed copy that has to be
    // renewed together with the pixmap.
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, secondary);
    m_text->setPalette(pal);
}

void EmptyStateView::setMessage(const QString &message) { m_text->setText(message); }

QString EmptyStateView::message() const { return m_text->text(); }

void EmptyStateView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    refreshIcon();
}

} // namespace ui
