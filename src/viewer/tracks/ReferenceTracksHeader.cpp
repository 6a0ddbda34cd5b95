/*
 * Shows a thin rule above the button that opens the picker, and keeps listeners told where the
 * rule sits vertically. The header installs itself as event filter on the rule and the widgets
 * above it; a geometry event on one of them leads to a fresh measurement, which is emitted only if
 * it differs from the last. Showing the header or changing a watched widget's parent first
 * rebuilds the watched chain. Palette changes take a separate path that recolours the button.
 */
#include "viewer/tracks/ReferenceTracksHeader.h"

#include "ui/LabelColors.h"
#include "ui/Symbols.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"
#include "viewer/tracks/PublicTrackPickerSheet.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The 1-pixel rule in the secondary colour.
class Rule final : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The colour is read from the palette at each paint, so the rule needs no part in
    // applyColours().
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ui::secondaryLabel(palette())); }
};

} // namespace

ReferenceTracksHeader::ReferenceTracksHeader(PublicCatalogStore *store, MultiRegionViewModel *viewModel,
                                             QWidget *dataPanel, QWidget *parent)
    : QWidget(parent), m_store(store), m_viewModel(viewModel), m_dataPanel(dataPanel)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_rule = new Rule(this);
    m_rule->setObjectName(QStringLiteral("rule"));
    v->addWidget(m_rule);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(2, 4, 2, 4);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("Add / Remove Reference Tracks"));
    m_button->setObjectName(QStringLiteral("addReferenceTracksButton"));
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setToolTip(QStringLiteral("Add ChIP-seq / reference tracks from the curated public catalog"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(10);
    m_button->setFont(f);
    m_button->setIconSize(QSize(11, 11));
    connect(m_button, &QToolButton::clicked, this, &ReferenceTracksHeader::openPicker);
    row->addWidget(m_button);
    row->addStretch();
    v->addLayout(row);

    applyColours();
    watchAncestors();
}

// The model is read when the picker opens, so the next sheet gets the new one without further
// wiring.
void ReferenceTracksHeader::setViewModel(MultiRegionViewModel *viewModel) { m_viewModel = viewModel; }

void ReferenceTracksHeader::openPicker()
{
    // Each call builds a new sheet that deletes itself on close, so no pointer to it is kept.
    // open() returns at once, which lets the load below start while the sheet is showing.
    auto *sheet = new PublicTrackPickerSheet(m_store, m_viewModel, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    // Does nothing while the sheet's own reload runs.
    if (m_store)
        m_store->load();
}

int ReferenceTracksHeader::topBoundary() const
{
    // Without a panel the result is in the window's coordinates instead.
    if (!m_dataPanel)
        return m_rule->mapTo(window(), QPoint(0, 0)).y();
    // Global positions serve whether or not the panel is an ancestor.
    return m_rule->mapToGlobal(QPoint(0, 0)).y() - m_dataPanel->mapToGlobal(QPoint(0, 0)).y();
}

void ReferenceTracksHeader::reportTop()
{
    const int top = topBoundary();
    // m_reported starts empty, so the first measurement is emitted even when it is 0.
    if (m_reported == top)
        return;
    m_reported = top;
    emit topBoundaryChanged(top);
}

void ReferenceTracksHeader::watchAncestors()
{
    // Old filters go first, or former ancestors would still trigger reports after a reparenting.
    // The guarded pointers skip widgets destroyed meanwhile.
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    // The rule, the header and every ancestor up to the panel: a move or
    // resize of any of them can move the rule.
    for (QWidget *w = m_rule; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
        // If the panel is null or not on this chain, the walk runs on to the topmost widget.
        if (w == m_dataPanel)
            break;
    }
}

bool ReferenceTracksHeader::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        reportTop();
        break;
    case QEvent::ParentChange:
        // The old chain may no longer lead to the panel, so it is rebuilt before measuring.
        watchAncestors();
        reportTop();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ReferenceTracksHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor could walk only the parents that existed then; the header may have been
    // placed in its final layout since.
    watchAncestors();
    reportTop();
}

void ReferenceTracksHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void ReferenceTracksHeader::applyColours()
{
    const QColor c = ui::secondaryLabel(palette());
    QPalette p = m_button->palette();
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::WindowText, c);
    m_button->setPalette(p);
    // The icon is made in a fixed colour, so a palette change needs a new one.
    m_button->setIcon(ui::Symbols::icon(QStringLiteral("plus.circle"), c));
}
