/*
 * Draws a capsule around a frameless line edit and passes its text on, at once as a signal and
 * after a pause through a Pending object. Every change of the text ends in onTextChanged, which
 * restarts the pause and then emits textChanged. Pending is a child of the debounce owner, so the
 * destructor only orphans it and a waiting text is still applied. Painting reads the fills and the
 * focus directly, while icons and text colour are rebuilt by refreshIcons after each palette
 * switch.
 */
#include "ui/CapsuleSearchField.h"

#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

namespace ui {

// The pending update: lives under the debounce owner, not under the field.
class CapsuleSearchField::Pending : public QObject {
public:
    Pending(QObject *owner, int ms, std::function<void(const QString &)> apply)
        : QObject(owner), m_apply(std::move(apply))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(ms);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_apply(m_text);
            // An orphan with nothing left to do removes itself. It uses deleteLater because this
            // code still runs inside the signal of its own timer.
            if (m_orphaned)
                deleteLater();
        });
    }
    void restart(const QString &text)
    {
        // Starting a running timer begins the interval again, so with 300 ms, "a" followed 100 ms
        // later by "ab" gives one call, with "ab", 300 ms after the second change.
        m_text = text;
        m_timer.start();
    }
    bool isActive() const { return m_timer.isActive(); }
    // The field is gone: finish the pending update, then go.
    void orphan()
    {
        // With the timer running, only the flag is set and the timeout handler deletes the object
        // after applying. An idle one has no timeout to come, so it has to be deleted here.
        m_orphaned = true;
        if (!m_timer.isActive())
            deleteLater();
    }

private:
    QTimer m_timer;
    QString m_text;
    std::function<void(const QString &)> m_apply;
    bool m_orphaned = false;
};

namespace {
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;
constexpr int spacing = 6;
constexpr int symbolSize = 12;
constexpr double outlineWidth = 1.5;

QFont sizedFont(QFont f, int pixels)
{
    f.setPixelSize(pixels);
    f.setWeight(QFont::Normal);
    return f;
}
} // namespace

CapsuleSearchField::CapsuleSearchField(const QString &placeholder, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_clear(new QToolButton(this)), m_glass(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(spacing);

    m_glass->setFixedSize(symbolSize, symbolSize);
    row->addWidget(m_glass, 0, Qt::AlignVCenter);

    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFrame(false);
    m_edit->setFont(sizedFont(font(), 12));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // The capsule's outline is painted by this widget but depends on the focus of the edit, so the
    // edit's focus events have to be watched.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);

    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::ArrowCursor);
    // Clicking the clear button leaves the focus in the edit, so the user can go on typing.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIconSize(QSize(symbolSize, symbolSize));
    m_clear->setFixedSize(symbolSize + 2, symbolSize + 2);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    m_clear->setToolTip(tr("Clear"));
    m_clear->hide();
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(idealWidth);
    setMinimumWidth(minimumWidth);

    connect(m_edit, &QLineEdit::textChanged, this, &CapsuleSearchField::onTextChanged);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // clear() emits the edit's textChanged before it returns, so onTextChanged has already run
        // with "" when cleared is emitted.
        m_edit->clear();
        emit cleared();
    });
    // The callback runs at once, so this has to come after the edit, the button and the glass
    // exist.
    followAppearance(this, [this] { refreshIcons(); });
}

CapsuleSearchField::~CapsuleSearchField()
{
    if (m_pending)
        m_pending->orphan();
}

void CapsuleSearchField::refreshIcons()
{
    const QColor secondary = secondaryLabel(palette());
    m_glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), symbolSize, secondary, devicePixelRatioF()));
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), secondary));
    // The edit draws its text in its own palette's Text colour; it is set to this widget's
    // WindowText here and has to be set again after each switch.
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_edit->setPalette(pal);
    update();
}

QString CapsuleSearchField::text() const { return m_edit->text(); }

void CapsuleSearchField::setText(const QString &text) { m_edit->setText(text); }

void CapsuleSearchField::showStartingText(const QString &text)
{
    // A line edit given the text it already holds emits nothing, so the handler is called by hand.
    // Two empty texts are no change and start no timer.
    if (m_edit->text() == text) {
        // Already shown: still a change from the empty start.
        if (!text.isEmpty())
            onTextChanged(text);
        return;
    }
    m_edit->setText(text);
}

void CapsuleSearchField::setDebounce(QObject *owner, int ms, std::function<void(const QString &)> apply)
{
    // An update still waiting under the former settings is finished with its former function, not
    // dropped or handed to the new one.
    if (m_pending)
        m_pending->orphan();
    m_pending = owner ? new Pending(owner, ms, std::move(apply)) : nullptr;
    if (m_pending)
        connect(m_pending, &QObject::destroyed, this, [this] { m_pending = nullptr; });
}

void CapsuleSearchField::bindQuery(QObject *model, int ms, std::function<QString()> query,
                                   std::function<void(const QString &)> apply)
{
    QPointer<QObject> owner(model);
    m_queryOwner = model;
    m_query = std::move(query);
    // The guard is shared by the timer and the clear button. After a click on clear, apply runs
    // with "" at once and again when the pause ends, so it must bear being called twice with the
    // same text.
    auto guarded = [owner, apply = std::move(apply)](const QString &text) {
        if (owner)
            apply(text);
    };
    setDebounce(model, ms, guarded);
    connect(this, &CapsuleSearchField::cleared, this, [guarded] { guarded(QString()); });
}

void CapsuleSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Taking the query then could overwrite text that is still being typed.
    if (!event->spontaneous() && m_queryOwner && m_query)
        showStartingText(m_query());
}

bool CapsuleSearchField::isUpdatePending() const { return m_pending && m_pending->isActive(); }

void CapsuleSearchField::onTextChanged(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    // The timer is restarted before the signal goes out, so a listener of textChanged that asks
    // isUpdatePending already gets true.
    if (m_pending)
        m_pending->restart(text);
    emit textChanged(text);
}

QSize CapsuleSearchField::sizeHint() const
{
    return {idealWidth, layout()->sizeHint().height()};
}

QSize CapsuleSearchField::minimumSizeHint() const
{
    return {minimumWidth, layout()->sizeHint().height()};
}

QColor CapsuleSearchField::fillColor(bool dark)
{
    return dark ? QColor(44, 44, 46) : QColor(232, 232, 232);
}

void CapsuleSearchField::setFillColors(const QColor &light, const QColor &dark)
{
    m_lightFill = light;
    m_darkFill = dark;
    update();
}

void CapsuleSearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on each side of its path, so the box is drawn in by 0.75 px to keep the
    // outline inside the widget. At 320 by 30 the box is 318.5 by 28.5 and the radius 14.25.
    const QRectF box = QRectF(rect()).adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2,
                                               -outlineWidth / 2);
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    p.fillPath(capsule, isDarkPalette(palette()) ? m_darkFill : m_lightFill);
    if (m_edit->hasFocus())
        p.strokePath(capsule, QPen(Color::brandNavy.resolved(palette()), outlineWidth));
}

bool CapsuleSearchField::eventFilter(QObject *watched, QEvent *event)
{
    // Only a repaint is asked for; the event goes on to the edit, which needs it for its cursor.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
