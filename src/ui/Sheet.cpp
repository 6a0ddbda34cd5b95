#include "ui/Sheet.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

const QString scrimName = QStringLiteral("sheetScrim");

// Covers the whole window and follows its size; the modality already keeps
// input away from it, so it takes none.
class Scrim final : public QWidget {
public:
    explicit Scrim(QWidget *window) : QWidget(window)
    {
        setObjectName(scrimName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Black over a dark window shows less, so it is laid on thicker there.
        p.fillRect(rect(), QColor(0, 0, 0, isDarkPalette(palette()) ? 115 : 77));
    }
};

class Border final : public QWidget {
public:
    explicit Border(QDialog *sheet) : QWidget(sheet)
    {
        setObjectName(QStringLiteral("sheetBorder"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(separatorColor(palette()));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The sheet's content in a scroll area, so that what the window cannot hold
// scrolls inside the sheet. The sheet's own size limits go with its content.
QScrollArea *wrapInScrollArea(QDialog *sheet)
{
    QLayout *layout = sheet->layout();
    if (!layout)
        return nullptr;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sheetBody"));
    body->setMinimumSize(sheet->minimumSize());
    body->setMaximumSize(sheet->maximumSize());
    sheet->setMinimumSize(0, 0);
    sheet->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    body->setLayout(layout); // takes the layout's widgets along
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return scroll;
}

// One side of the content: the least it needs (fixed when its limits say so,
// else what its layout needs), and what it would like (the size the sheet was
// given or asked for, never below the least).
struct Length {
    int least;
    int wanted;
};
Length contentLength(int fixedMin, int fixedMax, int preferred, int layoutMin)
{
    if (fixedMin == fixedMax)
        return {fixedMin, fixedMin};
    const int least = std::max(layoutMin, fixedMin);
    return {least, std::max(preferred, least)};
}

class SheetDecoration final : public QObject {
public:
    explicit SheetDecoration(QDialog *sheet) : QObject(sheet), m_sheet(sheet), m_border(new Border(sheet))
    {
        sheet->installEventFilter(this);
    }
    ~SheetDecoration() override { delete m_scrim; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_host) {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
                queueFit();
            return false;
        }
        if (m_scroll && watched == m_scroll->widget()) {
            if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
                queueFit();
            return false;
        }
        if (watched != m_sheet)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_wrapped) {
                m_wrapped = true;
                m_preferred = m_sheet->testAttribute(Qt::WA_Resized)
                                  ? m_sheet->size()
                                  : m_sheet->sizeHint().expandedTo(m_sheet->minimumSize());
                m_scroll = wrapInScrollArea(m_sheet);
                if (m_scroll)
                    m_scroll->widget()->installEventFilter(this);
            }
            // Widgets the sheet built after this one would lie over the edge.
            m_border->setGeometry(m_sheet->rect());
            m_border->raise();
            m_border->show();
            if (!m_scrim && m_sheet->parentWidget())
                m_scrim = new Scrim(m_sheet->parentWidget()->window());
            watchHost(roomWindow());
            fit();
            break;
        case QEvent::Resize:
            m_border->setGeometry(m_sheet->rect());
            break;
        case QEvent::Hide:
            delete m_scrim;
            watchHost(nullptr);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchHost(QWidget *host)
    {
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        if (m_host)
            m_host->installEventFilter(this);
    }

    // The window the sheet lies in: its parent's; for a sheet opened from a
    // sheet, the window under both.
    QWidget *roomWindow() const
    {
        QWidget *window = m_sheet->parentWidget() ? m_sheet->parentWidget()->window() : nullptr;
        while (window && window->property("ui.sheet").toBool() && window->parentWidget())
            window = window->parentWidget()->window();
        return window;
    }

    void queueFit()
    {
        if (m_fitQueued)
            return;
        m_fitQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_fitQueued = false;
            if (m_sheet->isVisible())
                fit();
        });
    }

    // Where the sheet may lie: its window (or, without one, the screen) less
    // the margin and the sheet's own frame.
    QRect area() const
    {
        QRect room;
        if (m_host)
            room = m_host->geometry();
        else if (const QScreen *screen = m_sheet->screen())
            room = screen->availableGeometry();
        room.adjust(sheetMargin, sheetMargin, -sheetMargin, -sheetMargin);
        const QRect frame = m_sheet->frameGeometry();
        const QRect inner = m_sheet->geometry();
        return room.adjusted(inner.left() - frame.left(), inner.top() - frame.top(), inner.right() - frame.right(),
                             inner.bottom() - frame.bottom());
    }

    // The least and the wanted size of the content.
    std::pair<QSize, QSize> contentSizes() const
    {
        const QWidget *body = m_scroll ? m_scroll->widget() : nullptr;
        if (!body) {
            const QSize least = m_sheet->minimumSizeHint().expandedTo(m_sheet->minimumSize());
            return {least, m_preferred.expandedTo(least)};
        }
        const QSize layoutMin = body->minimumSizeHint();
        const Length w = contentLength(body->minimumWidth(), body->maximumWidth(), m_preferred.width(),
                                       layoutMin.width());
        const Length h = contentLength(body->minimumHeight(), body->maximumHeight(), m_preferred.height(),
                                       layoutMin.height());
        return {QSize(w.least, h.least), QSize(w.wanted, h.wanted)};
    }

    // The wanted size, cut to the room there is; content cut below its least
    // scrolls, and its scroll bar gets room across. Placed with a window, the
    // sheet is centred in it.
    void fit()
    {
        const QRect room = area();
        const auto [least, want] = contentSizes();
        QSize size = want.boundedTo(room.size());
        if (m_scroll) {
            const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
            if (size.height() < least.height())
                size.setWidth(std::min(std::max(size.width(), least.width() + bar), room.width()));
            if (size.width() < least.width())
                size.setHeight(std::min(std::max(size.height(), least.height() + bar), room.height()));
        }
        size = size.expandedTo(QSize(1, 1));
        if (size != m_sheet->size())
            m_sheet->resize(size);
        if (!m_host)
            return;
        // Moved here, the dialog does not centre itself: it would lift itself
        // by a guessed title bar even where it has none.
        QRect target(QPoint(), size);
        target.moveCenter(room.center());
        const QPoint frameOrigin = target.topLeft() - (m_sheet->geometry().topLeft() - m_sheet->pos());
        if (frameOrigin != m_sheet->pos() || !m_sheet->testAttribute(Qt::WA_Moved))
            m_sheet->move(frameOrigin);
    }

    QDialog *m_sheet;
    Border *m_border;
    QPointer<Scrim> m_scrim;
    QPointer<QWidget> m_host;
    QPointer<QScrollArea> m_scroll;
    QSize m_preferred;
    bool m_wrapped = false;
    bool m_fitQueued = false;
};

} // namespace

void makeSheet(QDialog *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    // Once: a second scrim would dim the window twice.
    if (dialog->property("ui.sheet").toBool())
        return;
    dialog->setProperty("ui.sheet", true);
    new SheetDecoration(dialog);
}

QWidget *sheetScrim(const QWidget *window)
{
    return window->findChild<QWidget *>(scrimName, Qt::FindDirectChildrenOnly);
}

} // namespace ui
