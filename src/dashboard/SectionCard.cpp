/*
 * Lays out a section's title line and the card that puts it over a table. The header keeps two
 * rows ready, one beside the title and one beneath it, and arrange() moves the trailing view
 * between them. A resize, a layout request, a new title and a new trailing view all lead to
 * arrange(), so the choice follows the current widths.
 */
#include "dashboard/SectionCard.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// The navy rule under a section title, 1.5 px high.
class SectionRule : public QWidget {
public:
    explicit SectionRule(QWidget *parent) : QWidget(parent) { setFixedHeight(2); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1.5), ui::Color::brandNavy.resolved(this));
    }
};

} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, 0, horizontalPadding, 6);
    column->setSpacing(4);
    m_row = new QHBoxLayout;
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    m_row->addWidget(m_title, 0, Qt::AlignBottom);
    m_row->addStretch(1);
    column->addLayout(m_row);
    m_stackedRow = new QHBoxLayout;
    m_stackedRow->addStretch(1);
    column->addLayout(m_stackedRow);
    column->addWidget(new SectionRule(this));
    // The palette holds a plain colour, so it has to be set again when the appearance changes.
    ui::followAppearance(m_title, [this] {
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, ui::Color::brandNavy.current());
        m_title->setPalette(p);
    });
    // Comes last: it needs the title and both rows in place.
    setTrailing(trailing);
}

QString SectionHeader::title() const { return m_title->text(); }

void SectionHeader::setTitle(const QString &title)
{
    m_title->setText(title);
    arrange();
}

void SectionHeader::setTrailing(QWidget *trailing)
{
    // Without this, passing the current view again would delete it and then add the dangling
    // pointer.
    if (trailing == m_trailing)
        return;
    delete m_trailing;
    m_trailing = trailing;
    // The view joins the row of the current arrangement, because arrange() moves nothing when that
    // arrangement still holds.
    if (m_trailing)
        (m_stacked ? m_stackedRow : m_row)->addWidget(m_trailing, 0, Qt::AlignBottom);
    arrange();
}

QSize SectionHeader::minimumSizeHint() const
{
    const QSize laidOut = QWidget::minimumSizeHint();
    int width = m_title->minimumSizeHint().width();
    // Takes the wider of the two, not their sum: a sum would keep a parent layout from ever making
    // the header narrow enough to stack.
    if (m_trailing && !m_trailing->isHidden())
        width = std::max(width, m_trailing->minimumSizeHint().width());
    return {width + 2 * horizontalPadding, laidOut.height()};
}

// The view's natural width changes with its contents (a status that arrives,
// a button that comes): choose the arrangement again.
bool SectionHeader::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return handled;
}

void SectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Side by side while both fit at their natural widths, else stacked.
void SectionHeader::arrange()
{
    bool stacked = false;
    // isHidden() rather than isVisible(), which is also false for a view whose window has not been
    // shown yet.
    if (m_trailing && !m_trailing->isHidden()) {
        // With a title of 150, a spacing of 6 and a view of 220, one line needs 32 + 150 + 6 + 220
        // = 408; a width of 407 stacks.
        const int oneLine = 2 * horizontalPadding + m_title->sizeHint().width() + m_row->spacing() +
                            m_trailing->sizeHint().width();
        stacked = width() < oneLine;
    }
    // Also ends the cycle in which moving the view causes a new layout request.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    if (m_trailing) {
        (stacked ? m_row : m_stackedRow)->removeWidget(m_trailing);
        (stacked ? m_stackedRow : m_row)->addWidget(m_trailing, 0, Qt::AlignBottom);
    }
}

SectionCard::SectionCard(const QString &title, QWidget *infographic, QWidget *table, QWidget *parent)
    : QWidget(parent), m_table(table)
{
    setObjectName(QStringLiteral("sectionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new SectionHeader(title, infographic, this);
    column->addWidget(m_header);
    auto *tableRow = new QVBoxLayout;
    tableRow->setContentsMargins(SectionHeader::horizontalPadding, 0, SectionHeader::horizontalPadding, 8);
    if (m_table)
        tableRow->addWidget(m_table);
    // The table gets its parent here, when its row joins the card's layout.
    column->addLayout(tableRow);
}
