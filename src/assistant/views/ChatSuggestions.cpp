/*
 * Shows a caption above a column of clickable starter questions, one row per string in the given
 * order; an empty list leaves the caption alone. Each row keeps its question and, when clicked,
 * makes the owning ChatSuggestions emit picked() with that text. Colours take two paths: the
 * outline and fill are read from the palette at each paint, while the icon, label and caption hold
 * stored colours that must be renewed when the appearance changes.
 */
#include "assistant/views/ChatSuggestions.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One starter question: sparkles and the question, outlined, highlighted while
// the pointer is over it.
class ChatSuggestionRow : public QWidget {
public:
    ChatSuggestionRow(const QString &text, ChatSuggestions *owner)
        : QWidget(owner), m_text(text), m_owner(owner)
    {
        setObjectName(QStringLiteral("suggestionRow"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        m_icon = new QLabel(this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        m_label = new QLabel(text, this);
        // Shows the question literally, so signs that look like rich text aren't interpreted.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        QFont f = font();
        f.setPixelSize(12);
        m_label->setFont(f);
        row->addWidget(m_label, 1);
        // Must come last, as it uses both the icon and the label.
        restyle();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovering = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovering = false;
        update();
        QWidget::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the row picks nothing, so a press can be taken back by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit m_owner->picked(m_text);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            restyle();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor navy = ui::Color::brandNavy.resolved(palette());
        QPainterPath shape;
        // The half-pixel inset centres the one-pixel pen on pixels, which keeps the outline sharp
        // and inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (m_hovering) {
            QColor fill = navy;
            fill.setAlphaF(0.08f);
            p.fillPath(shape, fill);
        }
        navy.setAlphaF(m_hovering ? 0.55f : 0.3f);
        p.setPen(QPen(navy, 1));
        p.drawPath(shape);
    }

private:
    // The icon is a pixmap with its colour drawn in, so it has to be made again for a new palette.
    // Only the label's palette is set, not the row's, so this doesn't set off the row's own
    // changeEvent() again.
    void restyle()
    {
        const QColor navy = ui::Color::brandNavy.resolved(palette());
        QColor icon = navy;
        icon.setAlphaF(0.7f);
        m_icon->setPixmap(ui::Symbols::pixmap(QStringLiteral("sparkles"), 11, icon, devicePixelRatioF()));
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, navy);
        m_label->setPalette(pal);
    }

    QString m_text;
    QLabel *m_icon;
    QLabel *m_label;
    // Also the parent widget, which deletes its rows, so the pointer holds as long as the row
    // lives.
    ChatSuggestions *m_owner = nullptr;
    bool m_hovering = false;
};

} // namespace

ChatSuggestions::ChatSuggestions(const QStringList &suggestions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("suggestions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    auto *caption = new QLabel(QStringLiteral("Try asking…"), this);
    caption->setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    caption->setFont(f);
    caption->setObjectName(QStringLiteral("suggestionsCaption"));
    // A colour on the label's own palette: it must be set again on every switch.
    ui::followAppearance(caption, [caption] {
        QPalette pal = caption->palette();
        pal.setColor(QPalette::WindowText, ui::secondaryLabel(QApplication::palette()));
        caption->setPalette(pal);
    });
    column->addWidget(caption);
    for (const QString &s : suggestions)
        column->addWidget(new ChatSuggestionRow(s, this));
}
