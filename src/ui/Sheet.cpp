#include "ui/Sheet.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPointer>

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
        if (watched != m_sheet)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Widgets the sheet built after this one would lie over the edge.
            m_border->setGeometry(m_sheet->rect());
            m_border->raise();
            m_border->show();
            if (!m_scrim && m_sheet->parentWidget())
                m_scrim = new Scrim(m_sheet->parentWidget()->window());
            break;
        case QEvent::Resize:
            m_border->setGeometry(m_sheet->rect());
            break;
        case QEvent::Hide:
            delete m_scrim;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QDialog *m_sheet;
    Border *m_border;
    QPointer<Scrim> m_scrim;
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
