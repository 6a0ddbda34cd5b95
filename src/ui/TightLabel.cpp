/*
 * Places an icon label and a title label by hand, without a QLayout. computeLayout alone decides
 * the geometry: sizeHint reports its size and relayout applies its rectangles. The setters,
 * resizes, and font or style changes all end in relayout. baseline() reads the title where it was
 * last placed, so it includes the vertical centring.
 */
#include "ui/TightLabel.h"

#include <QEvent>
#include <QLabel>

namespace ui {

TightLabel::TightLabel(const QIcon &icon, const QString &title, int spacing, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_iconSource(icon), m_spacing(spacing)
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setContentsMargins(0, 0, 0, 0);
    m_title->setMargin(0);
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // By default as tall as the title's capitals, like an inline symbol.
    const int side = m_title->fontMetrics().ascent();
    m_iconSize = QSize(side, side);
    // Needs m_iconSize set first, and leaves both labels placed.
    setIcon(icon);
}

void TightLabel::setIcon(const QIcon &icon)
{
    m_iconSource = icon;
    m_icon->setPixmap(icon.pixmap(m_iconSize, devicePixelRatioF()));
    relayout();
}

void TightLabel::setIconSize(const QSize &size)
{
    m_iconSize = size;
    // The label holds a pixmap of the old size, so a new one is made from the kept icon.
    setIcon(m_iconSource);
}

void TightLabel::setTitle(const QString &title)
{
    m_title->setText(title);
    relayout();
}

QString TightLabel::title() const
{
    return m_title->text();
}

TightLabel::Layout TightLabel::computeLayout() const
{
    const QFontMetrics fm = m_title->fontMetrics();
    const QSize titleSize = m_title->sizeHint();
    // A null icon takes neither width nor gap, so the title starts at x 0.
    const QSize iconSize = m_iconSource.isNull() ? QSize(0, 0) : m_iconSize;
    const int gap = m_iconSource.isNull() ? 0 : m_spacing;
    // The baseline lies low enough for the icon to stand on it and for the
    // title's ascent to fit above it.
    const int baseline = std::max(iconSize.height(), fm.ascent());
    Layout l;
    // With an ascent of 12, a 16 high icon puts the baseline at 16 and the title at y 4; a 10 high
    // icon puts it at 12 and the icon at y 2.
    l.icon = QRect(QPoint(0, baseline - iconSize.height()), iconSize);
    l.title = QRect(QPoint(iconSize.width() + gap, baseline - fm.ascent()), titleSize);
    // QRect's right and bottom are the last pixels inside, hence the added 1.
    l.size = QSize(l.title.right() + 1, std::max(l.icon.bottom(), l.title.bottom()) + 1);
    return l;
}

int TightLabel::baseline() const
{
    return m_title->geometry().top() + m_title->fontMetrics().ascent();
}

QSize TightLabel::sizeHint() const
{
    return computeLayout().size;
}

void TightLabel::relayout()
{
    Layout l = computeLayout();
    // The block is centred vertically in whatever height it is given.
    const int dy = std::max(0, (height() - l.size.height()) / 2);
    // A 20 high block in a height of 30 moves down 5; in less than 20 it stays at the top and
    // loses its bottom.
    m_icon->setGeometry(l.icon.translated(0, dy));
    m_title->setGeometry(l.title.translated(0, dy));
    updateGeometry();
}

void TightLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TightLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both can change the title's metrics; the icon size stays as it was set.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout();
}

} // namespace ui
