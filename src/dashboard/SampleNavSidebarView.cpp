/*
 * Turns the open sample's record into three painted rows and a click on one of them into the
 * application state's active variant table. The buttons are made once, in the constructor; after
 * that refresh asks rows for fresh values at each sampleInfoChanged and hands them over, or hides
 * the buttons when there is no record or no state. A click reads the row its button holds at that
 * moment and goes through select to AppState. Each button paints itself from the Row it was last
 * given, so setRow is the one way to change what it shows.
 */
#include "dashboard/SampleNavSidebarView.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QFont sized(QFont f, int pixels, QFont::Weight weight = QFont::Normal)
{
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

// A plain clickable row; one that is not clickable takes no clicks at all.
class NavRowButton final : public QAbstractButton {
public:
    explicit NavRowButton(QWidget *parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without keyboard focus, a click here leaves the focus where it was, for example in a
        // text field.
        setFocusPolicy(Qt::NoFocus);
    }
    void setRow(const SampleNavSidebarView::Row &row)
    {
        m_row = row;
        setText(row.title);
        // The attribute makes Qt pass mouse events by this button, so a row without data cannot
        // emit clicked through the mouse. isClickable reads the same attribute back.
        setAttribute(Qt::WA_TransparentForMouseEvents, !row.enabled);
        setCursor(row.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    const SampleNavSidebarView::Row &row() const { return m_row; }
    bool isClickable() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        // The taller of the text and the 16 px icon slot, plus 10 px above and below, which
        // paintEvent takes off again: a 15 px text height gives 16 + 20 = 36.
        const int text = QFontMetrics(sized(font(), 13)).height();
        return {200, std::max(text, 16) + 20};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = m_row.enabled;
        const QColor navy = ui::Color::brandNavy.resolved(palette());
        const QColor secondary = ui::secondaryLabel(palette());
        const QRect inner = rect().adjusted(10, 10, -10, -10);
        const int mid = inner.center().y();
        int x = inner.left();
        const QPixmap icon = ui::Symbols::pixmap(m_row.symbol, 12, on ? navy : secondary, devicePixelRatioF());
        // The 12 px icon is centred in a 16 px slot, hence the 2; the title starts 8 px after the
        // slot.
        p.drawPixmap(QPointF(x + 2, mid - 6), icon);
        x += 16 + 8;

        // From the right: the chevron, then the badge.
        int right = inner.right() + 1;
        const QPixmap chevron = ui::Symbols::pixmap(QStringLiteral("chevron.right"), 10,
                                                    on ? withAlpha(navy, 0.6) : withAlpha(secondary, 0.4),
                                                    devicePixelRatioF());
        // From here on right is the first pixel no longer free. In a row 200 px wide it starts at
        // 190, the chevron takes it to 180, and the gap leaves 172 for the badge to end at.
        right -= 10;
        p.drawPixmap(QPointF(right, mid - 5), chevron);
        right -= 8;
        // An empty table still gets its badge, reading 0; an absent one gets none, and the title
        // takes that room.
        if (m_row.present) {
            const QFont badgeFont = sized(font(), 11);
            const QString text = QString::number(m_row.count);
            const QFontMetrics fm(badgeFont);
            const QRectF badge(right - fm.horizontalAdvance(text) - 8, mid - (fm.height() + 4) / 2.0,
                               fm.horizontalAdvance(text) + 8, fm.height() + 4);
            QPainterPath path;
            path.addRoundedRect(badge, 4, 4);
            p.fillPath(path, withAlpha(secondary, 0.15));
            p.setFont(badgeFont);
            p.setPen(secondary);
            p.drawText(badge, Qt::AlignCenter, text);
            right = int(badge.left()) - 4;
        }
        const QFont titleFont = sized(font(), 13);
        p.setFont(titleFont);
        p.setPen(on ? palette().color(QPalette::WindowText) : secondary);
        const QString title = QFontMetrics(titleFont).elidedText(m_row.title, Qt::ElideRight, std::max(0, right - x));
        p.drawText(QRect(x, inner.top(), right - x, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }

private:
    SampleNavSidebarView::Row m_row;
};

SampleNavSidebarView::SampleNavSidebarView(AppState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("sampleNavSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    static const char *const names[] = {"svNavRow", "cnvNavRow", "snvIndelNavRow"};
    for (int i = 0; i < 3; ++i) {
        auto *row = new NavRowButton(this);
        row->setObjectName(QString::fromLatin1(names[i]));
        // The mouse attribute does not stop a click made by code, so the flag is checked again
        // here.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (row->row().enabled)
                select(row->row().type);
        });
        m_rows[size_t(i)] = row;
        column->addWidget(row);
    }
    column->addStretch(1);
    if (m_state)
        connect(m_state, &AppState::sampleInfoChanged, this, &SampleNavSidebarView::refresh);
    refresh();
}

QList<SampleNavSidebarView::Row> SampleNavSidebarView::rows(const std::optional<SampleInfo> &info)
{
    if (!info)
        return {};
    // An absent table and an empty one both count 0 and are both disabled; present tells them
    // apart.
    auto make = [](QString title, QString symbol, SampleVariantType type, const std::optional<VariantTable> &table) {
        Row r{std::move(title), std::move(symbol), type};
        r.present = table.has_value();
        r.count = table ? table->data.size() : 0;
        r.enabled = r.present && r.count > 0;
        return r;
    };
    return {make(tr("Structural Variants"), QStringLiteral("arrow.left.arrow.right"), SampleVariantType::sv,
                 info->results.svs),
            make(tr("Copy Number Variants"), QStringLiteral("chart.bar.fill"), SampleVariantType::cnv,
                 info->results.cnv),
            make(tr("SNVs / Indels"), QStringLiteral("circle.and.line.horizontal"), SampleVariantType::snvIndel,
                 info->results.snvIndel)};
}

QList<QAbstractButton *> SampleNavSidebarView::rowButtons() const
{
    QList<QAbstractButton *> out;
    for (NavRowButton *r : m_rows)
        if (!r->isHidden())
            out << r;
    return out;
}

void SampleNavSidebarView::select(SampleVariantType type)
{
    if (m_state)
        m_state->setActiveSampleVariantType(type);
}

void SampleNavSidebarView::refresh()
{
    const QList<Row> rows = m_state ? this->rows(m_state->sampleInfo()) : QList<Row>();
    for (int i = 0; i < 3; ++i) {
        NavRowButton *button = m_rows[size_t(i)];
        // rows gives either none or three entries, so the buttons appear and vanish together; a
        // hidden one keeps its old Row.
        button->setVisible(i < rows.size());
        if (i < rows.size())
            button->setRow(rows[i]);
    }
}
