/*
 * Shows the catalogue as a tree of assay groups, cell lines and tracks, and lets the user pick
 * tracks before applying them all at once. The store's state decides which of three pages is
 * visible, while the picks live in the picker model and drive the check marks and the footer. The
 * first showing reloads the catalogue and seeds the picks from the tracks already in the view
 * model. Changes stay inside the sheet until Apply passes the picked ids and the catalogue on;
 * Cancel and Close leave the view model alone.
 */
#include "viewer/tracks/PublicTrackPickerSheet.h"

#include "ui/Palette.h"
#include "ui/LabelColors.h"
#include "ui/Sheet.h"
#include "ui/Symbols.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Kind = ReferenceTrackPickerModel::Kind;

// Sizes are pixels, not points, to fit the pixel arithmetic of the row painting.
QFont sized(QFont f, int pixels, bool bold = false)
{
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont mono(int pixels, bool bold = false)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels, bold);
}

// Margin left free at both ends of a row.
constexpr int listPad = 14;

// Paints the three kinds of rows; everything is plain text from the catalogue.
class PickerRowDelegate final : public QStyledItemDelegate {
public:
    // The view is the QObject parent and so deletes the delegate. The model is only borrowed and
    // must outlive the painting.
    PickerRowDelegate(const ReferenceTrackPickerModel *model, QTreeView *view)
        : QStyledItemDelegate(view), m_model(model), m_view(view)
    {
    }

    // Heights come from the same fonts that paint() uses, plus a small margin above and below;
    // change both together or text is cut off. A group font 15 pixels high gives a row of 23. The
    // width is left at 0, as the drawing goes by the row's rectangle.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        switch (m_model->kind(index)) {
        case Kind::group:
            return {0, 4 + QFontMetrics(sized(option.font, 12, true)).height() + 4};
        case Kind::cellLine:
            return {0, 3 + QFontMetrics(sized(option.font, 11, true)).height() + 3};
        case Kind::track:
            return {0, 2 + QFontMetrics(mono(11, true)).height() + 2};
        }
        return {};
    }

    // Draws the row entirely by hand without calling the base class, so no selection or hover look
    // of the style appears.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &pal = option.palette;
        const QColor navy = ui::Color::brandNavy.resolved(pal);
        const qreal dpr = p->device()->devicePixelRatioF();
        // A row 600 pixels wide that starts at 0 leaves 14 to 585 for its content.
        const QRect r = option.rect.adjusted(listPad, 0, -listPad, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        switch (m_model->kind(index)) {
        case Kind::group: {
            const AssayGroup &g = m_model->group(index);
            int x = r.left();
            drawChevron(p, index, x, r, 10, navy, dpr);
            // The chevron has a box of 12 pixels, followed by a gap of 6.
            x += 12 + 6;
            const QFont nameFont = sized(option.font, 12, true);
            const QFontMetrics fm(nameFont);
            // Centres the line of text in the row. A row of 20 with a font height of 14 and an
            // ascent of 11 puts the baseline 3 + 11 = 14 below the top.
            const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
            p->setFont(nameFont);
            p->setPen(navy);
            // Keeps 60 pixels for the track count after the name. With the text starting at 32 and
            // the right edge at 585, the name may take 493. The lower bound of 0 avoids a negative
            // width in a narrow sheet.
            const QString name = fm.elidedText(g.displayName, Qt::ElideRight, std::max(0, r.right() - x - 60));
            p->drawText(x, baseline, name);
            x += fm.horizontalAdvance(name) + 6;
            p->setFont(mono(9));
            p->setPen(ui::secondaryLabel(pal));
            p->drawText(x, baseline, u'(' + QString::number(g.trackCount()) + u')');
            break;
        }
        case Kind::cellLine: {
            const PublicCellLine &c = m_model->entry(index).cellLine;
            // The tree's own indentation is switched off, so depth is drawn here: 18 pixels for a
            // cell line and 36 for a track.
            int x = r.left() + 18;
            drawChevron(p, index, x, r, 9, ui::secondaryLabel(pal), dpr);
            x += 12 + 6;
            const QFont nameFont = sized(option.font, 11, true);
            const QFontMetrics fm(nameFont);
            const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
            QColor nameColour = navy;
            nameColour.setAlphaF(0.85f);
            p->setFont(nameFont);
            p->setPen(nameColour);
            const QString name = fm.elidedText(c.displayName + QStringLiteral(" Cell Line"), Qt::ElideRight,
                                               std::max(0, r.right() - x));
            p->drawText(x, baseline, name);
            x += fm.horizontalAdvance(name) + 6;
            // The description gets only what the name leaves over and is dropped when nothing is
            // left.
            if (c.description && !c.description->isEmpty() && x < r.right()) {
                const QFont f = sized(option.font, 10);
                p->setFont(f);
                p->setPen(ui::secondaryLabel(pal));
                p->drawText(x, baseline,
                            QFontMetrics(f).elidedText(QStringLiteral("\u2014 ") + *c.description, Qt::ElideRight,
                                                       r.right() - x));
            }
            break;
        }
        case Kind::track:
            paintTrack(p, index, r, pal, navy, dpr);
            break;
        }
        p->restore();
    }

private:
    void drawChevron(QPainter *p, const QModelIndex &index, int x, const QRect &r, int size, const QColor &colour,
                     qreal dpr) const
    {
        const QString name = m_view->isExpanded(index) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        const QPixmap pm = ui::Symbols::pixmap(name, size, colour, dpr);
        // Centres the symbol in its 12 pixel box; integer division places a symbol of size 9 one
        // pixel in.
        p->drawPixmap(QPoint(x + (12 - size) / 2, r.top() + (r.height() - size) / 2), pm);
    }

    // Lays a track out from both ends: check box, colour dot and texts from the left, the source
    // id from the right.
    void paintTrack(QPainter *p, const QModelIndex &index, const QRect &r, const QPalette &pal, const QColor &navy,
                    qreal dpr) const
    {
        const PublicTrack &t = m_model->track(index);
        const bool picked = m_model->isPicked(index);
        const QFont labelFont = mono(11, true);
        const QFontMetrics lfm(labelFont);
        const int baseline = r.top() + (r.height() - lfm.height()) / 2 + lfm.ascent();
        // With the content starting at 14, the check box is at 50, the dot at 70 and the text at
        // 86.
        int x = r.left() + 36;
        const QPixmap check = picked ? ui::Symbols::pixmap(QStringLiteral("checkmark.square.fill"), 12, navy, dpr)
                                     : ui::Symbols::pixmap(QStringLiteral("square"), 12, ui::tertiaryLabel(pal), dpr);
        // Centres the 12 pixel box on the ascent and moves it down by one. With an ascent of 10
        // its top is exactly 10 above the baseline.
        p->drawPixmap(QPoint(x, baseline - lfm.ascent() + (lfm.ascent() - 12) / 2 + 1), check);
        x += 12 + 8;
        p->setPen(Qt::NoPen);
        p->setBrush(ui::Color::chip(t.colorHint));
        // The dot's centre is half the ascent above the baseline. Dividing by 2.0 keeps the half
        // pixel of an odd ascent, which antialiasing can show.
        p->drawEllipse(QRectF(x, baseline - lfm.ascent() / 2.0 - 4, 8, 8));
        x += 8 + 8;

        // The source id keeps its place at the end; the rest elides before it.
        int right = r.right();
        if (t.sourceId) {
            const QFont f = mono(9);
            const int w = QFontMetrics(f).horizontalAdvance(*t.sourceId);
            p->setFont(f);
            p->setPen(ui::tertiaryLabel(pal));
            p->drawText(right - w, baseline, *t.sourceId);
            // Moves the limit for the other texts: an id 70 pixels wide at the right edge 585
            // starts at 515, and the texts must end by 507.
            right -= w + 8;
        }
        // Captures x and right by reference and moves x on after each text, so the order of the
        // calls is the order of priority. Once the space is used up, later texts are skipped.
        auto draw = [&](const QFont &f, const QColor &colour, const QString &text) {
            if (x >= right)
                return;
            const QFontMetrics fm(f);
            const QString shown = fm.elidedText(text, Qt::ElideRight, right - x);
            p->setFont(f);
            p->setPen(colour);
            p->drawText(x, baseline, shown);
            x += fm.horizontalAdvance(shown) + 8;
        };
        draw(labelFont, navy, t.label());
        draw(mono(10), ui::secondaryLabel(pal), u'(' + t.displayName + u')');
        if (t.description && !t.description->isEmpty())
            draw(sized(QFont(), 10), ui::secondaryLabel(pal), QStringLiteral("\u2014 ") + *t.description);
    }

    const ReferenceTrackPickerModel *m_model;
    QTreeView *m_view;
};

// Return always means Apply: no other button takes it.
QPushButton *plainButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Return.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // A QLabel otherwise guesses whether its text is rich text. An error message that contains
    // markup has to show as it is.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Builds all widgets first, then connects the model and the store, and last calls the three update
// functions, which need those widgets to exist. The store and the view model may be null.
PublicTrackPickerSheet::PublicTrackPickerSheet(PublicCatalogStore *store, MultiRegionViewModel *viewModel,
                                               QWidget *parent)
    : QDialog(parent), m_store(store), m_viewModel(viewModel), m_model(new ReferenceTrackPickerModel(this))
{
    setWindowTitle(QStringLiteral("Reference Tracks"));
    ui::makeSheet(this);
    setMinimumSize(540, 420);
    resize(620, 540);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title row
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(14, 10, 14, 10);
    m_title = plainLabel(QStringLiteral("sheetTitle"), this);
    m_title->setText(QStringLiteral("Reference Tracks"));
    m_title->setFont(sized(font(), 15, true));
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    auto *close = new QToolButton(this);
    // applyColours finds the button by this name to give it its icon, so the two strings must
    // match.
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(16, 16));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    root->addLayout(titleRow);

    auto divider = [this] {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        return line;
    };
    root->addWidget(divider());

    // Body: loading, failed, loaded
    m_body = new QStackedWidget(this);
    // The order in which pages are added gives the indexes updateBody uses: 0 for waiting, 1 for
    // failure, 2 for the list.
    m_body->setObjectName(QStringLiteral("body"));
    {
        auto *page = new QWidget(m_body);
        auto *v = new QVBoxLayout(page);
        v->addStretch();
        auto *spinner = new QProgressBar(page);
        // An empty range turns the progress bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        m_loadingLabel = plainLabel(QStringLiteral("loadingLabel"), page);
        m_loadingLabel->setText(QStringLiteral("Loading catalog\u2026"));
        v->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
        v->addStretch();
        m_body->addWidget(page);
    }
    {
        auto *page = new QWidget(m_body);
        auto *v = new QVBoxLayout(page);
        v->setSpacing(8);
        v->addStretch();
        m_failedTitle = plainLabel(QStringLiteral("failedTitle"), page);
        m_failedTitle->setText(QStringLiteral("Catalog failed to load"));
        m_failedTitle->setFont(sized(font(), 12, true));
        v->addWidget(m_failedTitle, 0, Qt::AlignHCenter);
        m_failedText = plainLabel(QStringLiteral("failedText"), page);
        m_failedText->setFont(mono(10));
        m_failedText->setWordWrap(true);
        m_failedText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Limits a long error to three lines, so the Retry button stays in view; a line spacing of
        // 13 gives 39 pixels.
        m_failedText->setMaximumHeight(3 * QFontMetrics(m_failedText->font()).lineSpacing());
        m_failedText->setMaximumWidth(480);
        v->addWidget(m_failedText, 0, Qt::AlignHCenter);
        auto *retry = plainButton(QStringLiteral("Retry"), QStringLiteral("retryButton"), page);
        connect(retry, &QPushButton::clicked, this, &PublicTrackPickerSheet::reloadCatalog);
        v->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
        m_body->addWidget(page);
    }
    {
        auto *page = new QWidget(m_body);
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(14, 6, 14, 6);
        row->addStretch();
        m_unselectAll = plainButton(QStringLiteral("Unselect All"), QStringLiteral("unselectAllButton"), page);
        m_unselectAll->setFlat(true);
        m_unselectAll->setFont(sized(font(), 10));
        // Only the model is changed here; the footer and the check marks follow through
        // pickedIDsChanged.
        connect(m_unselectAll, &QPushButton::clicked, this, [this] { m_model->setPickedIDs({}); });
        row->addWidget(m_unselectAll);
        v->addLayout(row);

        m_tree = new QTreeView(page);
        m_tree->setObjectName(QStringLiteral("trackTree"));
        m_tree->setModel(m_model);
        m_tree->setItemDelegate(new PickerRowDelegate(m_model, m_tree));
        m_tree->setHeaderHidden(true);
        // Branch marks and indentation are off because the delegate draws its own chevrons and
        // offsets.
        m_tree->setRootIsDecorated(false);
        m_tree->setIndentation(0);
        m_tree->setItemsExpandable(false); // our clicks toggle rows, not the view's
        m_tree->setExpandsOnDoubleClick(false);
        // Picks are kept in the model as ids, so the view's selection would be a second,
        // conflicting notion of what is chosen.
        m_tree->setSelectionMode(QAbstractItemView::NoSelection);
        m_tree->setFocusPolicy(Qt::NoFocus);
        m_tree->setFrameShape(QFrame::NoFrame);
        m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        connect(m_tree, &QTreeView::clicked, this, &PublicTrackPickerSheet::rowClicked);
        v->addWidget(m_tree, 1);
        m_body->addWidget(page);
    }
    root->addWidget(m_body, 1);
    root->addWidget(divider());

    // Footer
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(14, 10, 14, 10);
    m_footer = plainLabel(QStringLiteral("footerLabel"), this);
    m_footer->setFont(sized(font(), 10));
    footerRow->addWidget(m_footer);
    footerRow->addStretch();
    auto *cancel = plainButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(cancel);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &PublicTrackPickerSheet::apply);
    footerRow->addWidget(m_apply);
    root->addLayout(footerRow);

    // The check marks are read from the model during painting, so a repaint of the viewport is
    // enough to show new picks.
    connect(m_model, &ReferenceTrackPickerModel::pickedIDsChanged, this, [this] {
        updateFooter();
        m_tree->viewport()->update();
    });
    if (m_store)
        connect(m_store, &PublicCatalogStore::stateChanged, this, &PublicTrackPickerSheet::updateBody);
    applyColours();
    // Shows a state the store reached before the sheet was connected to it.
    updateBody();
    updateFooter();
}

QString PublicTrackPickerSheet::footerText() const
{
    return QString::number(m_model->pickedIDs().size()) + QStringLiteral(" selected");
}

void PublicTrackPickerSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Only the first time loads and seeds, so that picks
    // made since are not overwritten.
    if (m_appeared)
        return;
    m_appeared = true;
    // Fetches anew even if the store already holds a catalogue, so the sheet opens on the waiting
    // page.
    reloadCatalog();
    // Starts from what the view model shows now. Tracks without a catalogue id are passed over,
    // and the set merges repeated ids.
    QSet<QString> picked;
    if (m_viewModel)
        for (const ChipTrackDef &t : m_viewModel->userBigWigTracks())
            if (t.catalogID)
                picked.insert(*t.catalogID);
    m_model->setPickedIDs(std::move(picked));
}

void PublicTrackPickerSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The tinted colours are fixed copies resolved from the old palette and have to be worked out
    // again.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void PublicTrackPickerSheet::applyColours()
{
    const QPalette pal = palette();
    // Labels draw with WindowText and buttons with ButtonText; setting both lets one helper serve
    // either kind.
    auto tint = [](QWidget *w, const QColor &c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    };
    tint(m_title, ui::Color::brandNavy.resolved(pal));
    tint(m_failedTitle, ui::Color::alertRed.resolved(pal));
    tint(m_failedText, ui::secondaryLabel(pal));
    tint(m_footer, ui::secondaryLabel(pal));
    tint(m_unselectAll, ui::tertiaryLabel(pal));
    // Apply is the prominent button, tinted with the accent.
    QPalette applyPalette = m_apply->palette();
    applyPalette.setColor(QPalette::Button, ui::Color::brandNavy.resolved(pal));
    applyPalette.setColor(QPalette::ButtonText, Qt::white);
    m_apply->setPalette(applyPalette);
    // The list sits on the sheet's own background.
    QPalette treePalette = m_tree->palette();
    treePalette.setColor(QPalette::Base, pal.color(QPalette::Window));
    m_tree->setPalette(treePalette);
    // The icon is made in one fixed colour, so it is replaced each time the colours are applied.
    if (auto *close = findChild<QToolButton *>(QStringLiteral("closeButton")))
        close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), ui::tertiaryLabel(pal)));
}

void PublicTrackPickerSheet::reloadCatalog()
{
    if (m_store)
        m_store->reload();
}

void PublicTrackPickerSheet::updateBody()
{
    using StateKind = PublicCatalogStore::State::Kind;
    // Without a store the sheet counts as idle: the waiting page shows and Apply stays disabled.
    const StateKind kind = m_store ? m_store->state().kind : StateKind::idle;
    m_apply->setEnabled(kind == StateKind::loaded);
    switch (kind) {
    // Idle shares the waiting page, so the short idle step of a reload does not flash another
    // page.
    case StateKind::idle:
    case StateKind::loading:
        m_body->setCurrentIndex(0);
        break;
    case StateKind::failed:
        // Failed can only come from an existing store, so no null check is needed here.
        m_failedText->setText(m_store->state().error);
        m_body->setCurrentIndex(1);
        break;
    case StateKind::loaded:
        // A repeated notification of the same catalogue keeps rows and scroll.
        if (m_shownCatalog != m_store->state().catalog) {
            // The model is given the address of the sheet's own copy. The store's catalogue
            // disappears as soon as a reload sets idle, while this copy stays until a different
            // catalogue arrives.
            m_shownCatalog = m_store->state().catalog;
            m_model->setCatalog(&*m_shownCatalog);
            // Rows of a QTreeView start collapsed, so a new catalogue is opened fully.
            m_tree->expandAll();
        }
        m_body->setCurrentIndex(2);
        break;
    }
}

void PublicTrackPickerSheet::updateFooter()
{
    m_footer->setText(footerText());
    // Runs after each change of the picks, so the button is enabled exactly when there is
    // something to clear.
    m_unselectAll->setEnabled(!m_model->pickedIDs().isEmpty());
}

void PublicTrackPickerSheet::rowClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A click on a track toggles its pick, and one on a group or cell line opens or closes it.
    if (m_model->kind(index) == Kind::track)
        m_model->togglePick(index);
    else
        m_tree->setExpanded(index, !m_tree->isExpanded(index));
}

void PublicTrackPickerSheet::apply()
{
    // Checks the state itself as well as relying on the disabled button, because the catalogue is
    // dereferenced below and exists only when loaded.
    if (!m_store || m_store->state().kind != PublicCatalogStore::State::Kind::loaded)
        return;
    if (m_viewModel)
        applyReferenceTrackPicks(*m_store->state().catalog, m_model->pickedIDs(), *m_viewModel);
    // Closes the sheet only after the picks have been handed over; without a view model it just
    // closes as accepted.
    accept();
}
