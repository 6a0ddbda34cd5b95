/*
 * Lays out one button per title and paints a capsule behind the row and another behind the
 * selected tab. A click travels out as tabClicked with the tab's index and changes nothing here;
 * the selection moves only when setCurrentIndex is called, which passes it on to each tab. Colours
 * are read from the palette during painting, so a palette switch needs no extra work.
 */
#include "ui/CapsuleTabBar.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int tabHorizontalPadding = 12;
constexpr int tabVerticalPadding = 5;
constexpr int barPadding = 3;
constexpr int tabSpacing = 2;

QFont tabFont(QFont f, bool selected)
{
    f.setPixelSize(12);
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

void fillCapsule(QPainter &p, const QRectF &r, const QColor &c)
{
    // A corner radius of half the height makes both ends full half circles, as long as the
    // rectangle is at least as wide as it is high.
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, c);
}

class CapsuleTab final : public QAbstractButton {
public:
    CapsuleTab(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        // The buttons keep no checked state of their own, so a click cannot alter the look before
        // the owner has decided.
        setCheckable(false);
        setCursor(Qt::ArrowCursor);
        // The Tab key can reach a tab, but a click does not take the focus away from another
        // widget, such as a text field.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        updateGeometry();
        update();
    }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        // Wide enough for the semibold title, so selecting does not shift the row.
        const QFontMetrics fm(tabFont(font(), true));
        // The padding counts on both sides: a title 50 px wide in a font 15 px high gives 50 + 24
        // by 15 + 10, so 74 by 25.
        return {fm.horizontalAdvance(text()) + 2 * tabHorizontalPadding, fm.height() + 2 * tabVerticalPadding};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected)
            fillCapsule(p, QRectF(rect()), Color::brandNavy.resolved(palette()));
        p.setFont(tabFont(font(), m_selected));
        p.setPen(m_selected ? QColor(Qt::white) : secondaryLabel(palette()));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_selected = false;
};

} // namespace

CapsuleTabBar::CapsuleTabBar(const QStringList &titles, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
    row->setSpacing(tabSpacing);
    for (int i = 0; i < titles.size(); ++i) {
        auto *tab = new CapsuleTab(titles[i], this);
        m_tabs.append(tab);
        row->addWidget(tab);
        // The index is captured by value, so each tab keeps its own number after the loop has
        // ended.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { emit tabClicked(i); });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleTabBar::setCurrentIndex(int index)
{
    // An index outside the list selects nothing: with two tabs, 2 becomes -1 and both are cleared.
    // The cast below holds because the constructor alone fills the list, and only with CapsuleTab
    // objects.
    m_current = (index >= 0 && index < m_tabs.size()) ? index : -1;
    for (int i = 0; i < m_tabs.size(); ++i)
        static_cast<CapsuleTab *>(m_tabs[i])->setSelected(i == m_current);
}

void CapsuleTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillCapsule(p, QRectF(rect()), palette().color(QPalette::Button));
}

} // namespace ui
