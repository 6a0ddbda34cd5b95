#include "window/AppTitleBar.h"

#include "app/AppState.h"
#include "ui/Palette.h"
#include "ui/PopupPlacement.h"
#include "ui/Symbols.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/SettingsPopover.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A plain button that draws one white symbol centred in its frame, dimmed to
// 0.3 while disabled; the whole frame takes clicks.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(QString symbol, int symbolSize, QSize frame, QWidget *parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_symbolSize(symbolSize)
    {
        setFixedSize(frame);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(isEnabled() ? 1.0 : 0.3);
        const QPixmap pixmap = ui::Symbols::pixmap(m_symbol, m_symbolSize, Qt::white, devicePixelRatioF());
        const QRectF target(QRectF(rect()).center() - QPointF(m_symbolSize / 2.0, m_symbolSize / 2.0),
                            QSizeF(m_symbolSize, m_symbolSize));
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }

private:
    QString m_symbol;
    int m_symbolSize;
};

// The popover's frame; tells when it goes away (an outside click hides it).
class PopoverFrame final : public QFrame {
public:
    PopoverFrame(QWidget *parent, std::function<void()> onHide)
        : QFrame(parent, Qt::Popup), m_onHide(std::move(onHide))
    {
    }

protected:
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        if (auto onHide = std::exchange(m_onHide, {}))
            onHide();
    }

private:
    std::function<void()> m_onHide;
};

} // namespace

// --- NavPill ---

NavPill::NavPill(MultiRegionViewModel *vm, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_back(new SymbolButton(QStringLiteral("chevron.left"), 11, {28, 22}, this)),
      m_forward(new SymbolButton(QStringLiteral("chevron.right"), 11, {28, 22}, this))
{
    m_back->setObjectName(QStringLiteral("backButton"));
    m_forward->setObjectName(QStringLiteral("forwardButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_back);
    auto *separator = new QWidget(this);
    separator->setFixedSize(1, 14); // drawn 0.5 wide by the pill
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(m_forward);
    setFixedSize(sizeHint());
    if (m_vm) {
        connect(m_back, &QAbstractButton::clicked, m_vm, &MultiRegionViewModel::goBack);
        connect(m_forward, &QAbstractButton::clicked, m_vm, &MultiRegionViewModel::goForward);
        connect(m_vm, &MultiRegionViewModel::canGoBackChanged, this, &NavPill::refresh);
        connect(m_vm, &MultiRegionViewModel::canGoForwardChanged, this, &NavPill::refresh);
    }
    refresh();
}

void NavPill::refresh()
{
    m_back->setEnabled(m_vm && m_vm->canGoBack());
    m_forward->setEnabled(m_vm && m_vm->canGoForward());
}

void NavPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    shape.addRoundedRect(r, 8, 8);
    // A translucent white stands in for the thin material over the navy bar.
    p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.12f));
    p.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 0.5));
    const double x = m_back->geometry().right() + 1.5;
    p.fillRect(QRectF(x - 0.25, height() / 2.0 - 7, 0.5, 14), QColor::fromRgbF(1, 1, 1, 0.3f));
}

// --- AppTitleBar ---

AppTitleBar::AppTitleBar(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_row(new QHBoxLayout(this)), m_pillSpace(new QWidget(this)),
      m_gear(new SymbolButton(QStringLiteral("gearshape"), 18, {32, barHeight}, this))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addSpacing(80); // where the window's own buttons would lie
    m_row->addStretch(1);
    m_pillSpace->setFixedWidth(8);
    m_row->addWidget(m_pillSpace);
    m_gear->setObjectName(QStringLiteral("settingsButton"));
    m_gear->setToolTip(QStringLiteral("Settings"));
    m_row->addWidget(m_gear);
    m_row->addSpacing(12);

    connect(m_gear, &QAbstractButton::clicked, this, [this] { setShowSettings(!m_showSettings); });
    if (m_state) {
        connect(m_state, &AppState::vmChanged, this, &AppTitleBar::refreshPill);
        connect(m_state, &AppState::isDashboardModeChanged, this, &AppTitleBar::refreshPill);
    }
    refreshPill();
}

AppTitleBar::~AppTitleBar()
{
    if (m_popup)
        delete m_popup.data();
}

void AppTitleBar::refreshPill()
{
    MultiRegionViewModel *vm = m_state && !m_state->isDashboardMode() ? m_state->vm() : nullptr;
    if (m_pill && m_pill->viewModel() == vm && vm)
        return;
    if (m_pill) {
        m_row->removeWidget(m_pill);
        delete m_pill.data();
    }
    if (vm) {
        m_pill = new NavPill(vm, this);
        m_pill->setObjectName(QStringLiteral("navPill"));
        m_row->insertWidget(m_row->indexOf(m_pillSpace), m_pill, 0, Qt::AlignVCenter);
        m_pill->show();
    }
    m_pillSpace->setVisible(vm != nullptr);
}

void AppTitleBar::setShowSettings(bool show)
{
    if (show == m_showSettings)
        return;
    m_showSettings = show;
    if (show)
        openPopover();
    else if (m_popup)
        m_popup->close(); // its hide handler finds the state already false
    emit showSettingsChanged();
}

void AppTitleBar::openPopover()
{
    auto *frame = new PopoverFrame(this, [this] { popoverClosed(); });
    frame->setObjectName(QStringLiteral("settingsPopover"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The click outside that closes it must not reach the gear again and
    // reopen it.
    frame->setAttribute(Qt::WA_NoMouseReplay);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 6);
    m_popover = new SettingsPopover(m_state, frame);
    layout->addWidget(m_popover);
    frame->adjustSize();

    // Below the gear, centred on it, kept inside the window and its screen
    // (the gear sits near the window's right edge).
    const QPoint gearBottom = m_gear->mapToGlobal(QPoint(m_gear->width() / 2, m_gear->height()));
    const QPoint wanted(gearBottom.x() - frame->width() / 2, gearBottom.y());
    frame->move(ui::keptInside(wanted, frame->size(), ui::popupBounds(m_gear)));
    m_popup = frame;
    frame->show();
}

void AppTitleBar::popoverClosed()
{
    if (!m_showSettings)
        return;
    m_showSettings = false;
    emit showSettingsChanged();
}

void AppTitleBar::paintEvent(QPaintEvent *)
{
    // The deep navy in both appearances: the dark appearance's navy is a
    // light accent for text and lines on dark ground, too light to carry the
    // white gear and chevrons (under 3:1) and a glaring band over a dark
    // window.
    QPainter p(this);
    p.fillRect(rect(), ui::Color::brandNavy.light());
}
