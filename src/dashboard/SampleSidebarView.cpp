/*
 * Lists the rows of the active variant table with search, selection and an editor panel that takes
 * a list entry of its own under the edited row. AppState's signals update local copies of edits,
 * annotations and bands; rebuildIndex follows the table, recomputeVisible filters and orders it,
 * and rebuildEntries resets the model and keeps the panel in step. The delegate paints rows from
 * cached texts, while the panel, the edit button and the loading cover are real widgets that
 * placeOverlays moves onto the laid-out rows. A row is known by its offset in the table, and by a
 * variant key in edits, annotations and requests.
 */
#include "dashboard/SampleSidebarView.h"

#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/CapsuleSearchField.h"
#include "ui/HoverActionButton.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/TightLabel.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sidebar {

namespace {

// The row sizes are added up in rowHeight and walked again in bottomLine, annotationLine and
// paint; the panel sizes are added in sizeHint and taken off in placeOverlays. A new padding or
// line has to go into both sides.
constexpr int padH = 8;
constexpr int padV = 5;
constexpr int lineSpacing = 2;
constexpr int panelPadH = 10;
constexpr int panelPadV = 8;
constexpr int separatorHeight = 1;

QFont pixelFont(int px, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont f = QApplication::font();
    if (mono) {
        // The style hint picks another fixed-width font where no family of this name exists.
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Made once and reused by every row.
struct Fonts {
    QFont title = pixelFont(12, QFont::Bold);
    QFont mono = pixelFont(10, QFont::Normal, true);
    QFont monoItalic = [] {
        QFont f = pixelFont(10, QFont::Normal, true);
        f.setItalic(true);
        return f;
    }();
    QFont protein = pixelFont(11, QFont::Normal, true);
    QFont badge = pixelFont(11);
    QFont search = pixelFont(12);
};

const Fonts &fonts()
{
    // Built at the first call, which must come after the QApplication exists because pixelFont
    // starts from its font. The fonts then stay the same for the rest of the run, as do the
    // heights measured from them.
    static const Fonts f;
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

// Gives the view nothing but a row count; the delegate looks up the entry by row number itself.
// The vector is borrowed from the sidebar, so it must outlive the model and may change only
// between begin and end.
class SidebarModel final : public QAbstractListModel {
public:
    SidebarModel(const std::vector<SampleSidebarView::Entry> *entries, QObject *parent)
        : QAbstractListModel(parent), m_entries(entries) {}
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_entries->size());
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Enabled but not selectable: the selection lives in m_selectedRowIndex, and the delegate
        // paints it.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void begin() { beginResetModel(); }
    void end() { endResetModel(); }

private:
    const std::vector<SampleSidebarView::Entry> *m_entries;
};

class SidebarListView final : public QListView {
public:
    SidebarListView(SampleSidebarView *owner, QWidget *parent) : QListView(parent), m_owner(owner) {}
    // Only schedules the layout, so several requests in one turn of the event loop cost one pass.
    void relayout() { scheduleDelayedItemsLayout(); }
    // Carries out a scheduled layout at once. Code that is about to read visualRect calls it
    // first, or it would measure rows by the old layout.
    void ensureLayout() { executeDelayedItemsLayout(); }

protected:
    void updateGeometries() override
    {
        // The base class goes first here and in the overrides below, so placeOverlays sees the new
        // positions and not the ones before the change.
        QListView::updateGeometries();
        m_owner->placeOverlays();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        m_owner->placeOverlays();
    }
    // A batch of rows laid out (a new layout asked for while batches were
    // still coming lays out nothing until the next one).
    void timerEvent(QTimerEvent *e) override
    {
        QListView::timerEvent(e);
        m_owner->placeOverlays();
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QListView::resizeEvent(e);
        // The list view does not lay out again by itself on a resize in its default mode, yet row
        // widths, and the panel's height where it depends on width, follow the viewport.
        relayout();
    }

private:
    SampleSidebarView *m_owner;
};

class SidebarDelegate final : public QStyledItemDelegate {
public:
    SidebarDelegate(SampleSidebarView *owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    struct Metrics {
        int top, mono, button;
    };
    static Metrics metrics()
    {
        const QFontMetrics title(fonts().title), badge(fonts().badge), mono(fonts().mono);
        // The top line is as tall as its tallest part: the title, the badge with 1 px above and
        // below its text, or the 10 px marks.
        return {std::max({title.height(), badge.height() + 2, 10}), mono.height(), mono.height()};
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &entry = m_owner->m_entries[size_t(index.row())];
        // The option may come without a width while the view is measuring; the viewport's width
        // stands in for it.
        const int width = option.rect.width() > 0 ? option.rect.width() : m_owner->m_list->viewport()->width();
        if (entry.panel) {
            QWidget *panel = m_owner->m_panel;
            int h = 0;
            if (panel) {
                const int w = std::max(0, width - 2 * panelPadH);
                // A panel that wraps is measured at the width it will really get, the row less 10
                // px on both sides. A height of 120 gives an entry of 120 + 16 + 1 = 137.
                h = panel->hasHeightForWidth() ? panel->heightForWidth(w) : panel->sizeHint().height();
            }
            return {width, h + 2 * panelPadV + separatorHeight};
        }
        return {width, rowHeight(entry.offset)};
    }

    int rowHeight(qint64 offset) const
    {
        static const Metrics m = metrics();
        // With a top line of 16 and a mono line of 13 a plain row is 10 + 16 + 2 + 13 + 1 = 42
        // high. An annotation line adds 2 + 13, making 57, and a bottom line with a 20 px edit
        // button adds 22 more, making 79.
        int h = padV * 2 + m.top + lineSpacing + m.mono + separatorHeight;
        if (m_owner->hasAnnotationLine(offset))
            h += lineSpacing + m.mono;
        if (m_owner->hasBottomLine(offset))
            h += lineSpacing + std::max(m.mono, m_owner->editButtonHeight());
        return h;
    }

    // Where the bottom line of a row lies in a row's rectangle.
    QRect bottomLine(const QRect &row, qint64 offset) const
    {
        static const Metrics m = metrics();
        // Follows the order of rowHeight from the top. With the sizes 16 and 13, a row at 100 has
        // its bottom line at 138, or at 153 below an annotation line. The detail text and the edit
        // button share this rectangle.
        int y = row.top() + padV + m.top + lineSpacing + m.mono;
        if (m_owner->hasAnnotationLine(offset))
            y += lineSpacing + m.mono;
        y += lineSpacing;
        return {row.left() + padH, y, row.width() - 2 * padH, std::max(m.mono, m_owner->editButtonHeight())};
    }
    QRect annotationLine(const QRect &row) const
    {
        static const Metrics m = metrics();
        // Used both to paint the annotation and to decide whether the pointer is on it for the
        // tooltip. It does not check that the row has such a line; the callers do.
        const int y = row.top() + padV + m.top + lineSpacing + m.mono + lineSpacing;
        return {row.left() + padH, y, row.width() - 2 * padH, m.mono};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &entry = m_owner->m_entries[size_t(index.row())];
        // The sidebar's own palette follows the appearance switch.
        const QPalette &pal = m_owner->palette();
        const QColor navy = ui::Color::brandNavy.resolved(pal);
        const QColor primary = pal.color(QPalette::WindowText);
        const QColor secondary = ui::secondaryLabel(pal);
        const QRect r = option.rect;
        p->save();
        // The last pixel line of the entry. The background fills stop one pixel short of it, so
        // the translucent colours never overlap.
        const QRect separator(r.left(), r.bottom() + 1 - separatorHeight, r.width(), separatorHeight);
        const QColor separatorColor = withAlpha(primary, 0.15);
        if (entry.panel) {
            // The entry gives the panel its backdrop and separator; the panel itself is a widget
            // lying on top.
            p->fillRect(r.adjusted(0, 0, 0, -separatorHeight), withAlpha(navy, 0.15));
            p->fillRect(separator, separatorColor);
            p->restore();
            return;
        }
        const qint64 offset = entry.offset;
        // Without a selection the optional is empty and equals no offset.
        if (m_owner->m_selectedRowIndex == offset)
            p->fillRect(r.adjusted(0, 0, 0, -separatorHeight), withAlpha(navy, 0.15));
        // The row's separator follows its panel when one is open under it.
        const bool panelFollows = size_t(index.row() + 1) < m_owner->m_entries.size() &&
                                  m_owner->m_entries[size_t(index.row() + 1)].panel;
        if (!panelFollows)
            p->fillRect(separator, separatorColor);

        const RowTexts t = m_owner->rowTexts(offset);
        if (t.hidden)
            p->setOpacity(0.5);
        static const Metrics m = metrics();
        const Fonts &f = fonts();
        const QRect content = r.adjusted(padH, padV, -padH, -padV - separatorHeight);
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;

        // Top line: marks, title, protein change, badge.
        const QRect top(content.left(), content.top(), content.width(), m.top);
        int x = top.left();
        // Moves x on by 14 px per mark, so the title of a row that is both highlighted and hidden
        // starts 28 px further in.
        auto mark = [&](const QString &symbol, const QColor &color) {
            const QPixmap pm = ui::Symbols::pixmap(symbol, 10, color, dpr);
            p->drawPixmap(QPointF(x, top.center().y() - 5 + 0.5), pm);
            x += 10 + 4;
        };
        if (t.highlighted)
            mark(QStringLiteral("star.fill"), ui::Color::accentOrange());
        if (t.hidden)
            mark(QStringLiteral("eye.slash.fill"), secondary);
        // The badge is measured before the title although it stands to its right: the title may
        // use just what the badge leaves. Here right is the first pixel past the free space.
        int right = top.right() + 1;
        if (!t.badge.isEmpty()) {
            const QFontMetrics bm(f.badge);
            const int bw = bm.horizontalAdvance(t.badge) + 8;
            const int bh = bm.height() + 2;
            const QRect badge(right - bw, top.center().y() - bh / 2, bw, bh);
            const QColor color = t.badgeColor.resolved(pal);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(color, 0.12));
            p->drawRoundedRect(badge, 3, 3);
            p->setPen(color);
            p->setFont(f.badge);
            p->drawText(badge, Qt::AlignCenter, t.badge);
            right = badge.left() - 4;
        }
        const QFontMetrics tm(f.title);
        const int avail = std::max(0, right - x);
        const QString title = tm.elidedText(t.title, Qt::ElideRight, avail);
        p->setFont(f.title);
        p->setPen(primary);
        p->drawText(QRect(x, top.top(), avail, top.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The protein change gets what the title left over. A title that fills its room puts x at
        // or past right, and the protein change is then dropped.
        x += tm.horizontalAdvance(title) + 4;
        if (!t.proteinChange.isEmpty() && x < right) {
            const QFontMetrics pm(f.protein);
            p->setFont(f.protein);
            p->setPen(withAlpha(primary, 0.75));
            p->drawText(QRect(x, top.top(), right - x, top.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        pm.elidedText(t.proteinChange, Qt::ElideRight, right - x));
        }

        // Location line.
        const QFontMetrics mm(f.mono);
        p->setFont(f.mono);
        int lx = content.left();
        const int ly = top.bottom() + 1 + lineSpacing;
        // The runs are drawn one after the other because each has its own colour; the width of one
        // gives the start of the next. A long location is cut off at the content edge, without an
        // ellipsis.
        for (const RowRun &run : t.location) {
            const QColor c = run.tint == RowRun::Tint::orange ? ui::Color::accentOrange()
                             : run.tint == RowRun::Tint::navy ? navy
                                                              : primary;
            p->setPen(c);
            const int w = mm.horizontalAdvance(run.text);
            p->drawText(QRect(lx, ly, std::max(0, content.right() + 1 - lx), m.mono),
                        Qt::AlignLeft | Qt::AlignVCenter, run.text);
            lx += w;
        }

        if (t.annotation) {
            const QRect line = annotationLine(r);
            // The font is set first because the elision below measures with the painter's current
            // font, and the italic one can have other widths.
            p->setFont(t.annotationUnannotated ? f.monoItalic : f.mono);
            p->setPen(t.annotationUnannotated ? secondary : primary);
            const QFontMetrics am(p->font());
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, am.elidedText(*t.annotation, Qt::ElideRight, line.width()));
        }

        // The selected row of a cloud sample has a bottom line even without detail text; then it
        // holds the edit button alone.
        if (m_owner->hasBottomLine(offset) && !t.detail.isEmpty()) {
            QRect line = bottomLine(r, offset);
            // Keeps the detail text clear of the button that placeOverlays puts at the right end
            // of the same line, with a 4 px gap.
            if (m_owner->showsEditButton(offset) && m_owner->m_editButton)
                line.setRight(line.right() - m_owner->m_editButton->sizeHint().width() - 4);
            p->setFont(f.mono);
            p->setPen(primary);
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, mm.elidedText(t.detail, Qt::ElideRight, line.width()));
        }
        p->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // Shows the whole annotation, which the row may have cut short, and only while the pointer
        // is on that line. Anywhere else in the list an open tip is hidden. Returning true keeps
        // the base class from asking the model for a tooltip, since the model has no data.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const auto &entry = m_owner->m_entries[size_t(index.row())];
        if (!entry.panel) {
            const RowTexts t = m_owner->rowTexts(entry.offset);
            if (t.annotation && annotationLine(option.rect).contains(event->pos())) {
                // The conversion escapes markup characters, so the tip shows the annotation
                // literally even if it contains angle brackets.
                QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(*t.annotation), view);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }

private:
    SampleSidebarView *m_owner;
};

} // namespace sidebar

using namespace sidebar;

namespace {

QString resultTypeOf(SampleVariantType type)
{
    switch (type) {
    case SampleVariantType::sv:
        return QStringLiteral("svs");
    case SampleVariantType::cnv:
        return QStringLiteral("cnv");
    case SampleVariantType::snvIndel:
        // This case leaves the switch for the shared return below, which also gives the function a
        // result for a value outside the three names.
        break;
    }
    return QStringLiteral("snv_indel");
}

} // namespace

SampleSidebarView::SampleSidebarView(AppState *state, EditorPanelFactory editorPanel, QWidget *parent)
    : QWidget(parent), m_state(state), m_panelFactory(std::move(editorPanel)), m_capsule(new ui::CapsuleSearchField(QStringLiteral("Search"), this)),
      m_list(new SidebarListView(this, this)), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sampleSidebar"));
    // The model reads m_entries through this pointer from now on, and the delegate reads the same
    // vector for sizes and painting; neither holds a copy.
    m_model = new SidebarModel(&m_entries, this);
    m_delegate = new SidebarDelegate(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 6, 0, 6);
    searchRow->setSpacing(0);
    searchRow->addStretch(1);
    searchRow->addWidget(m_capsule);
    searchRow->addStretch(1);
    column->addLayout(searchRow);
    column->addWidget(m_list, 1);

    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // The scroll bar then counts pixels. keepInView and scrollTo add visualRect positions to its
    // value, which would be meaningless if it counted rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Heights differ with the annotation line, the bottom line and the panel entry, so the view
    // must ask for the size of each row.
    m_list->setUniformItemSizes(false);
    // Tens of thousands of rows are laid out in batches, so a keystroke never
    // waits for the whole list.
    m_list->setLayoutMode(QListView::Batched);
    // A list of 30,000 rows takes 100 batches. Until a row's batch is done its visualRect is
    // invalid, a case that placeOverlays, keepInView and scrollTo handle.
    m_list->setBatchSize(300);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    ui::followAppearance(m_list, [this] {
        QPalette pal = m_list->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        m_list->setPalette(pal);
        // The edit button's label carries the navy of the appearance.
        delete m_editButton;
        // With the old button gone this builds one in the new colour; otherwise a button whose
        // title still fits would be kept.
        updateEditButton();
    });

    // Over the list while its rows are not laid out yet: a window repaint
    // in between (the viewer opening, say) would show an empty list.
    m_loading = new QWidget(m_list->viewport());
    m_loading->setObjectName(QStringLiteral("sidebarLoading"));
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, m_loading), 0,
                             Qt::AlignHCenter | Qt::AlignTop);
    loadingColumn->setContentsMargins(0, 24, 0, 0);
    m_loading->hide();

    m_capsule->setObjectName(QStringLiteral("sidebarSearch"));
    m_capsule->setFixedWidth(searchWidth);
    m_capsule->lineEdit()->setObjectName(QStringLiteral("sidebarSearchField"));
    m_capsule->clearButton()->setObjectName(QStringLiteral("sidebarSearchClear"));
    // Reports focus changes of the field through searchFocusChanged; see eventFilter.
    m_capsule->lineEdit()->installEventFilter(this);
    connect(m_capsule, &ui::CapsuleSearchField::textChanged, this, &SampleSidebarView::setSearchText);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || size_t(index.row()) >= m_entries.size())
            return;
        // Copied, because handleRowTap rebuilds m_entries and a reference would dangle.
        const Entry entry = m_entries[size_t(index.row())];
        if (!entry.panel)
            handleRowTap(entry.offset);
    });

    m_scroll->setDuration(AnimationHint::easeInOut(0.25).durationMs());
    m_scroll->setEasingCurve(AnimationHint::easeInOut(0.25).easingCurve());
    // The animation moves only the scroll bar. The overlays follow through scrollContentsBy, as
    // they do when the user scrolls.
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_list->verticalScrollBar()->setValue(v.toInt()); });

    if (m_state) {
        // The record, the sample id and the table type share one handler, which compares old and
        // new itself and rebuilds only what differs.
        connect(m_state, &AppState::sampleInfoChanged, this, &SampleSidebarView::sampleInfoChanged);
        connect(m_state, &AppState::currentCloudSampleIdChanged, this, &SampleSidebarView::sampleInfoChanged);
        connect(m_state, &AppState::activeSampleVariantTypeChanged, this, &SampleSidebarView::sampleInfoChanged);
        connect(m_state, &AppState::editsChanged, this, &SampleSidebarView::editsChanged);
        connect(m_state, &AppState::annotationsChanged, this, &SampleSidebarView::annotationsChanged);
        connect(m_state, &AppState::vmChanged, this, &SampleSidebarView::bandsChanged);
        // While the sidebar is hidden a request stays in AppState; showEvent picks it up.
        connect(m_state, &AppState::pendingEditVariantKeyChanged, this, [this] {
            if (isVisible())
                consumePendingEdit();
        });
        connect(m_state, &AppState::pendingHighlightVariantKeyChanged, this, [this] {
            if (isVisible())
                consumePendingHighlight();
        });
        // Signals sent before the connections were made are missed, so the copies start from the
        // current state.
        m_lastSampleId = m_state->currentCloudSampleId();
        m_edits = m_state->edits();
        m_annotations = m_state->annotations();
        if (MultiRegionViewModel *vm = m_state->vm())
            m_bands = vm->allCytobands();
    }
    // The index has to exist first: recomputeVisible asks it for the rows to show.
    rebuildIndex();
    recomputeVisible();
}

SampleSidebarView::~SampleSidebarView()
{
    // Takes an open question down while the members still exist, rather than later with the other
    // children in the base destructor.
    if (m_warning)
        delete m_warning;
}

SidebarTable SampleSidebarView::tableOf(SampleVariantType type)
{
    switch (type) {
    case SampleVariantType::sv:
        return SidebarTable::sv;
    case SampleVariantType::cnv:
        return SidebarTable::cnv;
    case SampleVariantType::snvIndel:
        break;
    }
    return SidebarTable::snvIndel;
}

QLineEdit *SampleSidebarView::searchField() const { return m_capsule->lineEdit(); }
bool SampleSidebarView::isSearchFocused() const { return m_capsule->lineEdit()->hasFocus(); }
QListView *SampleSidebarView::list() const { return m_list; }

void SampleSidebarView::setSearchFocused(bool focused)
{
    if (focused)
        m_capsule->lineEdit()->setFocus(Qt::OtherFocusReason);
    else if (m_capsule->lineEdit()->hasFocus())
        m_capsule->lineEdit()->clearFocus();
}

bool SampleSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // Watches two objects: the search field for focus changes, and the panel for layout requests.
    // When the panel's contents ask for a new layout its height may change, so the list measures
    // its entries again. The events are passed on, not consumed.
    if (watched == m_capsule->lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        emit searchFocusChanged(event->type() == QEvent::FocusIn);
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        m_list->relayout();
    }
    return QWidget::eventFilter(watched, event);
}

// --- What is shown ---

const VariantTable *SampleSidebarView::activeTable() const
{
    // Null without a state, a record or a chosen type, and also when the record lacks the chosen
    // table. The pointer leads into AppState's own record, so it is for use at once and not for
    // keeping.
    if (!m_state || !m_state->sampleInfo() || !m_state->activeSampleVariantType())
        return nullptr;
    const SampleResults &results = m_state->sampleInfo()->results;
    switch (*m_state->activeSampleVariantType()) {
    case SampleVariantType::sv:
        return results.svs ? &*results.svs : nullptr;
    case SampleVariantType::cnv:
        return results.cnv ? &*results.cnv : nullptr;
    case SampleVariantType::snvIndel:
        return results.snvIndel ? &*results.snvIndel : nullptr;
    }
    return nullptr;
}

std::optional<SidebarTable> SampleSidebarView::activeSidebarTable() const
{
    if (!m_state || !m_state->activeSampleVariantType())
        return std::nullopt;
    return tableOf(*m_state->activeSampleVariantType());
}

// The index is rebuilt only for another table; a republished record that
// shares its rows keeps it.
void SampleSidebarView::rebuildIndex()
{
    const VariantTable *table = activeTable();
    const std::optional<SidebarTable> type = table ? activeSidebarTable() : std::nullopt;
    // Without a table everything derived from one is dropped together, so no old offset can reach
    // rows that are gone.
    if (!type) {
        m_indexTable.reset();
        m_indexRows.clear();
        m_index = SidebarIndex();
        m_texts.clear();
        return;
    }
    // Comparing addresses is enough because the lists share their data: m_indexRows keeps the old
    // rows alive, so their address cannot be reused for other rows. It avoids comparing the rows
    // one by one.
    if (m_indexTable == type && m_indexRows.constData() == table->data.constData() &&
        m_indexRows.size() == table->data.size())
        return;
    m_indexTable = type;
    m_indexRows = table->data;
    m_index = SidebarIndex(*type, m_indexRows);
    // The cached texts are keyed by offset alone, and the same offset means another variant in
    // another table.
    m_texts.clear();
}

void SampleSidebarView::recomputeVisible()
{
    const VariantTable *table = activeTable();
    // The result is a list of offsets in display order, filtered by the search text and arranged
    // with the edits in mind. Without a table it is empty.
    m_visible = table && m_indexTable ? m_index.visibleRows(m_searchText, m_edits) : std::vector<qint64>();
    rebuildEntries();
}

bool SampleSidebarView::panelWanted() const
{
    // The panel needs a key that resolves in the current table, a cloud sample id and a view
    // model. syncPanel relies on these checks when it dereferences the key and the id, so a
    // condition dropped here must be added there.
    return m_editingKey && m_indexTable && m_state && m_state->currentCloudSampleId() && m_state->vm() &&
           sidebar::keyOffset(*m_indexTable, *m_editingKey).has_value();
}

void SampleSidebarView::rebuildEntries()
{
    // Read before the model reset and put back after it, so a rebuild by itself does not move the
    // list.
    const int scroll = m_list->verticalScrollBar()->value();
    // Where the edited row stands while its panel is in view: a re-ranking
    // that moves the row (a highlight sends it to the top) must not carry the
    // panel the user is working in out of sight.
    int anchorEntry = -1;
    int anchorTop = 0;
    // Starts at 1 because a panel entry stands directly below its row, which is therefore i - 1.
    // Without a panel the loop ends at once, and a panel out of view sets no anchor.
    for (size_t i = 1; m_panel && i < m_entries.size(); ++i) {
        if (!m_entries[i].panel)
            continue;
        const QRect panel = m_list->visualRect(m_model->index(int(i), 0));
        const QRect row = m_list->visualRect(m_model->index(int(i) - 1, 0));
        if (panel.isValid() && row.isValid() && panel.intersects(m_list->viewport()->rect())) {
            anchorEntry = int(i) - 1;
            anchorTop = row.top();
        }
        break;
    }
    m_model->begin();
    m_entries.clear();
    m_entries.reserve(m_visible.size() + 1);
    const std::optional<qint64> editing =
        panelWanted() ? sidebar::keyOffset(*m_indexTable, *m_editingKey) : std::nullopt;
    bool panelPlaced = false;
    for (qint64 offset : m_visible) {
        // The panel entry repeats the offset of its row, and the flag tells them apart. An edited
        // row that the search filters out gets no panel entry either.
        m_entries.push_back({offset, false});
        if (editing && *editing == offset) {
            m_entries.push_back({offset, true});
            panelPlaced = true;
        }
    }
    m_model->end();
    // Must follow the filling of m_entries, which it searches for a panel entry. It makes a
    // missing panel but leaves an existing one alone, so a draft survives a rebuild.
    syncPanel();
    if (!panelPlaced && m_panel) {
        // The edited row is not shown: neither is its panel.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    m_list->verticalScrollBar()->setValue(scroll);
    updateEditButton();
    m_list->relayout();
    // Needed only if the row changed place. If an edited row moves from entry 40 to entry 0, the
    // restored scroll value would show entry 40's surroundings and leave the panel far above.
    if (anchorEntry >= 0 && panelPlaced && m_editingKey) {
        const int entry = entryOf(*sidebar::keyOffset(*m_indexTable, *m_editingKey));
        if (entry != anchorEntry)
            keepInView(entry, anchorTop);
    }
}

// Puts a moved row back where it stood in the viewport; a row not laid out
// yet (far down, in a later batch) is scrolled to instead.
void SampleSidebarView::keepInView(int entry, int top)
{
    // A running animation would overwrite the value set below with its next step.
    m_scroll->stop();
    m_list->ensureLayout();
    const QRect r = m_list->visualRect(m_model->index(entry, 0));
    if (!r.isValid()) {
        requestScroll(*m_editingKey);
        return;
    }
    QScrollBar *bar = m_list->verticalScrollBar();
    // With the bar at 900 and the row now at -300, a row that stood at 120 gives 900 - 300 - 120 =
    // 480, which puts it back at 120. Near the ends of the list the clamp wins and the row lands
    // as close as it can.
    bar->setValue(std::clamp(bar->value() + r.top() - top, bar->minimum(), bar->maximum()));
}

void SampleSidebarView::syncPanel()
{
    bool placed = false;
    for (const Entry &e : m_entries)
        placed = placed || e.panel;
    // An existing panel stays as it is. Where the edited key changes, setEditingKey has removed
    // the old one beforehand, so a kept panel belongs to the current row.
    if (!placed || m_panel)
        return;
    if (!m_panelFactory || !m_state || !m_indexTable)
        return;
    const qint64 offset = *sidebar::keyOffset(*m_indexTable, *m_editingKey);
    if (offset < 0 || offset >= m_indexRows.size())
        return;
    // The link belongs to one edited key, not to one panel widget: if the search hides the row,
    // the panel goes but the link stays, and a later panel gets the same one. setEditingKey and
    // resetViewState drop it.
    if (!m_link) {
        m_link = new EditorPanelLink(this);
        connect(m_link, &EditorPanelLink::closed, this, &SampleSidebarView::closeEditor);
        // A panel that could not save on the way out keeps its note and puts
        // the request back: the deferred row switch is dropped.
        connect(m_link, &EditorPanelLink::exitRequestChanged, this, [this] {
            if (m_link && !m_link->exitRequest())
                m_pendingSwitch.reset();
        });
    }
    EditorPanelRequest request;
    request.state = m_state;
    request.vm = m_state->vm();
    request.sampleId = *m_state->currentCloudSampleId();
    request.row = m_indexRows[offset];
    request.variantKey = *m_editingKey;
    request.variantType = *m_state->activeSampleVariantType();
    request.resultType = resultTypeOf(request.variantType);
    QWidget *panel = m_panelFactory(request, m_link, m_list->viewport());
    // The factory may return nothing; m_panel then stays empty, and the next rebuild asks again.
    if (!panel)
        return;
    panel->setObjectName(QStringLiteral("editorPanel"));
    // Lets eventFilter see when the panel's layout changes.
    panel->installEventFilter(this);
    m_panel = panel;
    panel->show();
}

bool SampleSidebarView::rowsPending() const
{
    // Entries exist, yet nothing lies under the middle of the viewport's top edge: the batches
    // have not got that far.
    return !m_entries.empty() && !m_list->indexAt(QPoint(m_list->viewport()->width() / 2, 0)).isValid();
}

// Brings the three overlays in line with the current layout. It runs after layouts, batches and
// scrolling and may run at any time, since an overlay whose entry has no valid rectangle is hidden
// rather than left at an old place.
void SampleSidebarView::placeOverlays()
{
    auto rectOf = [this](int entry) { return m_list->visualRect(m_model->index(entry, 0)); };
    const bool loading = m_loading && rowsPending();
    if (loading) {
        m_loading->setGeometry(m_list->viewport()->rect());
        m_loading->raise();
    }
    if (m_loading)
        m_loading->setVisible(loading);
    if (m_panel) {
        int at = -1;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].panel)
                at = int(i);
        const QRect r = at >= 0 ? rectOf(at) : QRect();
        if (r.isValid()) {
            // Takes off exactly the padding and separator that sizeHint added, so the panel gets
            // the height it asked for.
            m_panel->setGeometry(r.adjusted(panelPadH, panelPadV, -panelPadH, -panelPadV - separatorHeight));
            m_panel->show();
        } else {
            m_panel->hide();
        }
    }
    if (m_editButton) {
        const int entry = m_selectedRowIndex ? entryOf(*m_selectedRowIndex) : -1;
        const QRect r = entry >= 0 ? rectOf(entry) : QRect();
        // The button also stays away under the loading cover; it is raised when shown and would
        // otherwise lie on top of it.
        if (!loading && r.isValid() && showsEditButton(*m_selectedRowIndex)) {
            const QRect line = m_delegate->bottomLine(r, *m_selectedRowIndex);
            const QSize size = m_editButton->sizeHint();
            // Right-aligned on the bottom line: in a row 200 px wide starting at 0 the line runs
            // from 8 to 191, so a button 40 px wide starts at 152.
            m_editButton->setGeometry(line.right() + 1 - size.width(), line.center().y() - size.height() / 2 + 1,
                                      size.width(), size.height());
            m_editButton->show();
            m_editButton->raise();
        } else {
            m_editButton->hide();
        }
    }
}

int SampleSidebarView::entryOf(qint64 offset) const
{
    // Skips panel entries, which carry the same offset as their row. The result is -1 when the
    // search or the ordering leaves the row out.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].panel && m_entries[i].offset == offset)
            return int(i);
    return -1;
}

const VariantEdit *SampleSidebarView::editFor(qint64 offset) const
{
    if (!m_indexTable)
        return nullptr;
    // Looks in this view's copy, not in AppState, so rows and cached texts stay consistent until
    // editsChanged swaps the copy. The pointer is good until then.
    const auto it = m_edits.constFind(sidebar::variantKey(*m_indexTable, offset));
    return it == m_edits.cend() ? nullptr : &*it;
}

sidebar::RowTexts SampleSidebarView::rowTexts(qint64 offset) const
{
    if (!m_indexTable || offset < 0 || offset >= m_indexRows.size())
        return {};
    // Texts are worked out when a row is first asked for and then kept, so painting while
    // scrolling stays cheap. Whatever goes into them must also remove them: editsChanged,
    // annotationsChanged, bandsChanged and rebuildIndex do so.
    if (const auto it = m_texts.constFind(offset); it != m_texts.cend())
        return *it;
    const QString key = sidebar::variantKey(*m_indexTable, offset);
    const auto annotation = m_annotations.constFind(key);
    RowTexts t = sidebar::rowTexts(*m_indexTable, m_indexRows[offset], editFor(offset),
                                   annotation == m_annotations.cend() ? nullptr : &*annotation, m_bands);
    m_texts.insert(offset, t);
    return t;
}

bool SampleSidebarView::hasAnnotationLine(qint64 offset) const
{
    // This decides a row's height as well as its content, so when a key appears or goes the list
    // needs a new layout; annotationsChanged asks for one.
    return m_indexTable == SidebarTable::sv && m_annotations.contains(sidebar::variantKey(SidebarTable::sv, offset));
}

bool SampleSidebarView::showsEditButton(qint64 offset) const
{
    // At most one row qualifies, which is why a single button widget serves the whole list.
    return m_state && m_state->currentCloudSampleId() && m_selectedRowIndex == offset;
}

bool SampleSidebarView::hasBottomLine(qint64 offset) const
{
    return showsEditButton(offset) || m_index.hasDetail(offset);
}

int SampleSidebarView::editButtonHeight() const
{
    // Zero until the button exists; the bottom line is then as high as its text.
    return m_editButton ? m_editButton->sizeHint().height() : 0;
}

void SampleSidebarView::updateEditButton()
{
    const bool editing = m_selectedRowIndex && m_indexTable && m_editingKey &&
                         *m_editingKey == sidebar::variantKey(*m_indexTable, *m_selectedRowIndex);
    const QString title = editing ? QStringLiteral("Editing") : QStringLiteral("Edit");
    // A button whose title still fits is kept, which makes this cheap enough to call after any
    // change of selection, key or sample.
    if (!m_editButton || m_editLabel->title() != title) {
        delete m_editButton;
        const QColor navy = ui::Color::brandNavy.resolved(this);
        m_editLabel = new ui::TightLabel(
            editing ? QIcon() : ui::Symbols::icon(QStringLiteral("square.and.pencil"), navy), title, 4);
        m_editLabel->setIconSize(QSize(10, 10));
        m_editLabel->titleLabel()->setFont(sidebar::fonts().mono);
        QPalette pal = m_editLabel->titleLabel()->palette();
        pal.setColor(QPalette::WindowText, navy);
        m_editLabel->titleLabel()->setPalette(pal);
        m_editButton = new ui::HoverActionButton(m_editLabel, 4, 0, 1.0, m_list->viewport());
        m_editButton->setObjectName(QStringLiteral("sidebarEditButton"));
        m_editButton->setCursor(Qt::PointingHandCursor);
        connect(m_editButton, &QAbstractButton::clicked, this, [this] {
            if (m_selectedRowIndex)
                startEditing(*m_selectedRowIndex);
        });
    }
    // While the selected row is the one being edited, the button reads "Editing" and serves as a
    // label that takes no click.
    m_editButton->setEnabled(!editing);
    // A new button has no place yet, and a kept one may belong to another row by now.
    placeOverlays();
}

// --- Changes of the state ---

void SampleSidebarView::sampleInfoChanged()
{
    if (!m_state)
        return;
    const std::optional<QUuid> id = m_state->currentCloudSampleId();
    // Another sample: the old selection and editor would match its rows.
    const bool anotherSample = id && m_lastSampleId && *id != *m_lastSampleId;
    // The last id is kept while there is none. Going from sample A to none and back to A keeps the
    // selection; going from A to none to B counts as another sample and resets it.
    if (id)
        m_lastSampleId = id;
    const std::optional<SidebarTable> before = m_indexTable;
    // Sharing the old rows keeps their memory alive, so the address comparison below cannot take
    // new rows for the old ones.
    const QList<TableRow> beforeRows = m_indexRows;
    rebuildIndex();
    if (anotherSample) {
        // Selection and editing key go first, so that the rebuild right after does not make a
        // panel for the former sample's key.
        resetViewState();
        recomputeVisible();
        if (isVisible()) {
            // If both requests are waiting, the highlight comes last and decides which row ends up
            // selected.
            consumePendingEdit();
            consumePendingHighlight();
        }
        return;
    }
    if (before != m_indexTable || beforeRows.constData() != m_indexRows.constData() ||
        beforeRows.size() != m_indexRows.size())
        recomputeVisible();
    else
        updateEditButton(); // the sample id decides the edit button
}

void SampleSidebarView::editsChanged()
{
    if (!m_state)
        return;
    const VariantEdits &edits = m_state->edits();
    // The same shared data means nothing changed, and the walk over the edits is spared.
    if (m_edits.isSharedWith(edits))
        return;
    // Only the rows whose edit changed are worked out again.
    bool changed = false;
    auto forget = [&](const QString &key) {
        if (m_indexTable)
            if (const auto offset = sidebar::keyOffset(*m_indexTable, key))
                m_texts.remove(*offset);
        changed = true;
    };
    // Two passes are needed, since one map cannot show what is missing from it. With old edits for
    // a and b, and new ones for a changed and c, this pass finds a and c, and the next finds b.
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        const auto old = m_edits.constFind(it.key());
        if (old == m_edits.cend() || !(*old == *it))
            forget(it.key());
    }
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        if (!edits.contains(it.key()))
            forget(it.key());
    // Replaced only after both comparisons, and before recomputeVisible, which filters and orders
    // by the new edits.
    m_edits = edits;
    if (changed)
        recomputeVisible();
}

void SampleSidebarView::annotationsChanged()
{
    if (!m_state)
        return;
    const SVAnnotations &annotations = m_state->annotations();
    if (m_annotations.isSharedWith(annotations))
        return;
    bool changed = false;
    // Notes whether a key came or went, which changes a row's height. A changed annotation under
    // an existing key needs just a repaint.
    bool heights = false;
    for (auto it = annotations.cbegin(); it != annotations.cend(); ++it) {
        const auto old = m_annotations.constFind(it.key());
        if (old == m_annotations.cend() || !(*old == *it)) {
            heights = heights || old == m_annotations.cend();
            if (const auto offset = sidebar::keyOffset(SidebarTable::sv, it.key()))
                m_texts.remove(*offset);
            changed = true;
        }
    }
    for (auto it = m_annotations.cbegin(); it != m_annotations.cend(); ++it)
        if (!annotations.contains(it.key())) {
            heights = true;
            if (const auto offset = sidebar::keyOffset(SidebarTable::sv, it.key()))
                m_texts.remove(*offset);
            changed = true;
        }
    m_annotations = annotations;
    // For another table the new copy is enough: its rows show no annotation line.
    if (!changed || m_indexTable != SidebarTable::sv)
        return;
    if (heights)
        m_list->relayout();
    m_list->viewport()->update();
}

void SampleSidebarView::bandsChanged()
{
    if (!m_state)
        return;
    // Without a view model the bands are an empty table, so texts made with the former bands do
    // not linger.
    const Cytoband::Table bands = m_state->vm() ? m_state->vm()->allCytobands() : Cytoband::Table();
    if (!m_bands.isSharedWith(bands)) {
        m_bands = bands;
        if (m_indexTable == SidebarTable::sv) {
            m_texts.clear();
            m_list->viewport()->update();
        }
    }
    // The panel shows only with a contact map.
    if (m_editingKey)
        recomputeVisible();
}

// --- View state ---

void SampleSidebarView::resetViewState()
{
    // Clears selection, editor, question and search but leaves m_entries as they are, so the
    // callers run recomputeVisible afterwards.
    m_scroll->stop();
    if (m_warning) {
        // Disconnected before closing, so that taking the question down cannot count as an answer
        // and reach the link.
        m_warning->disconnect(this);
        m_warning->close();
        m_warning->deleteLater();
        m_warning = nullptr;
    }
    m_pendingSwitch.reset();
    m_selectedRowIndex.reset();
    m_editingKey.reset();
    if (m_panel) {
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_link) {
        m_link->deleteLater();
        m_link = nullptr;
    }
    if (!m_searchText.isEmpty()) {
        // With its signals blocked, the emptied field does not run setSearchText and a needless
        // rebuild; m_searchText is therefore cleared by hand.
        const QSignalBlocker block(m_capsule->lineEdit());
        m_capsule->setText(QString());
        m_searchText.clear();
    }
    m_list->verticalScrollBar()->setValue(0);
}

void SampleSidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. They
    // keep search, selection and editor as they were.
    if (event->spontaneous())
        return;
    // Shown anew (the sample section came back): as freshly built.
    if (m_hiddenByParent) {
        m_hiddenByParent = false;
        resetViewState();
        rebuildIndex();
        recomputeVisible();
    }
    // Requests that arrived while the sidebar was hidden are carried out now, after any reset,
    // which would otherwise wipe the selection they make.
    consumePendingEdit();
    consumePendingHighlight();
}

void SampleSidebarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_hiddenByParent = true;
}

void SampleSidebarView::setSearchText(const QString &text)
{
    // Serves both typing and calls from code. Typing finds the field equal already; a call from
    // code fills the field with signals blocked, so it does not come back here.
    if (m_capsule->text() != text) {
        const QSignalBlocker block(m_capsule);
        m_capsule->setText(text);
    }
    if (text == m_searchText)
        return;
    m_searchText = text;
    recomputeVisible();
}

void SampleSidebarView::setSelectedRowIndex(std::optional<qint64> index, ScrollTarget target)
{
    const bool changed = index != m_selectedRowIndex;
    m_selectedRowIndex = index;
    // Before the layout, because the row's new height includes the height of this button.
    updateEditButton();
    m_list->relayout(); // the selected row gains its bottom line
    m_list->viewport()->update();
    // Selecting the selected row again does not scroll. The entries are not rebuilt, as their
    // order does not depend on the selection.
    if (changed && index && m_indexTable)
        requestScroll(sidebar::variantKey(*m_indexTable, *index), target);
}

void SampleSidebarView::setEditingKey(std::optional<QString> key)
{
    const bool changed = key != m_editingKey;
    m_editingKey = std::move(key);
    // Panel and link belong to one key, so a new key drops both before recomputeVisible; syncPanel
    // would otherwise keep the old panel for the new row. They are deleted later because this can
    // run inside the link's own closed signal.
    if (changed && m_panel) {
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (changed && m_link) {
        m_link->deleteLater();
        m_link = nullptr;
    }
    // Runs for an unchanged key as well; the panel is then kept.
    recomputeVisible();
    if (changed && m_editingKey)
        requestScroll(*m_editingKey);
}

// A click on a row: with a dirty or saving editor of another row open, the
// switch waits for the user's answer; otherwise the editor closes and the row
// is selected and focused.
void SampleSidebarView::handleRowTap(qint64 offset)
{
    if (!m_indexTable || offset < 0 || offset >= m_indexRows.size())
        return;
    const QString key = sidebar::variantKey(*m_indexTable, offset);
    const TableRow row = m_indexRows[offset];
    if (m_editingKey && *m_editingKey != key && m_link && m_link->dirtyOrSaving()) {
        // With row 3 edited and unsaved, a click on row 7 stores 7 and its data here, and the
        // selection stays on 3. closeEditor carries out the switch once the panel reports that it
        // closed.
        m_pendingSwitch = std::make_pair(offset, row);
        showUnsavedWarning();
        return;
    }
    setEditingKey(std::nullopt);
    setSelectedRowIndex(offset, ScrollTarget::intoView);
    // Last, because focusRow may replace this view on the screen.
    focusRow(offset, row);
}

void SampleSidebarView::focusRow(qint64 offset, const TableRow &row)
{
    if (!m_state || !m_indexTable)
        return;
    // The row goes out combined with its edit, so the viewer is sent to the values the edit gives.
    const TableRow sent = sidebar::effectiveRow(*m_indexTable, row, editFor(offset));
    const SidebarTable table = *m_indexTable;
    // State, table and row are held in locals, so the calls below need no member of this view.
    QPointer<AppState> state = m_state;
    // The dashboard gives way to the viewer inside these calls: nothing of
    // this view is touched after them.
    if (!state->isDashboardMode()) {
        // With the viewer already open it is just moved; from the dashboard the calls further down
        // also hand over the sample's record.
        switch (table) {
        case SidebarTable::sv:
            state->goToSvBreakpoints(sent);
            break;
        case SidebarTable::cnv:
            state->goToCnvRow(sent);
            break;
        case SidebarTable::snvIndel:
            state->goToSnvIndelRow(sent);
            break;
        }
        return;
    }
    if (!state->sampleInfo())
        return;
    // A copy, so the record handed over stays the same whatever the call does to the state.
    const SampleInfo info = *state->sampleInfo();
    switch (table) {
    case SidebarTable::sv:
        state->focusSvByKey(sent, info, std::nullopt);
        break;
    case SidebarTable::cnv:
        state->focusCnv(sent, info, std::nullopt);
        break;
    case SidebarTable::snvIndel:
        state->focusSnvIndel(sent, info, std::nullopt);
        break;
    }
}

void SampleSidebarView::startEditing(qint64 offset)
{
    if (!m_indexTable)
        return;
    const QString key = sidebar::variantKey(*m_indexTable, offset);
    // The row's editor is open already, and a further call would only rebuild the list.
    if (m_editingKey == key)
        return;
    setEditingKey(key);
}

void SampleSidebarView::consumePendingEdit()
{
    if (!m_state || !m_state->pendingEditVariantKey() || !m_state->activeSampleVariantType())
        return;
    const QString key = *m_state->pendingEditVariantKey();
    const auto offset = sidebar::keyOffset(tableOf(*m_state->activeSampleVariantType()), key);
    // A key that does not resolve in the active table stays in AppState, so the request is tried
    // again later, for example when the sidebar is next shown.
    if (!offset)
        return;
    // Set directly rather than through setSelectedRowIndex, as setEditingKey already rebuilds the
    // list and queues the scroll.
    m_selectedRowIndex = offset;
    setEditingKey(key);
    updateEditButton();
    // Clearing the request sends its change signal and leads back here, where the first check
    // finds nothing left to do.
    m_state->setPendingEditVariantKey(std::nullopt);
}

void SampleSidebarView::consumePendingHighlight()
{
    if (!m_state || !m_state->pendingHighlightVariantKey() || !m_state->activeSampleVariantType())
        return;
    const QString key = *m_state->pendingHighlightVariantKey();
    const auto offset = sidebar::keyOffset(tableOf(*m_state->activeSampleVariantType()), key);
    if (!offset)
        return;
    setSelectedRowIndex(offset);
    // setSelectedRowIndex scrolls only when the selection changes; this brings the row into view
    // even if it was selected before.
    requestScroll(key);
    m_state->setPendingHighlightVariantKey(std::nullopt);
}

void SampleSidebarView::requestScroll(const QString &key, ScrollTarget target)
{
    // Put off to the next turn of the event loop, after the caller has finished its changes to
    // entries and layout. The counter makes isScrolling true during the wait.
    ++m_queuedScrolls;
    QTimer::singleShot(0, this, [this, key, target] {
        --m_queuedScrolls;
        scrollTo(key, 0, target);
    });
}

bool SampleSidebarView::isScrolling() const
{
    return m_queuedScrolls > 0 || m_scroll->state() == QAbstractAnimation::Running;
}

void SampleSidebarView::scrollTo(const QString &key, int attempt, ScrollTarget target)
{
    if (!m_indexTable)
        return;
    // The key is resolved again at each attempt, since a search or an edit may have moved the row
    // in the meantime. A row no longer shown ends the attempt quietly.
    const auto offset = sidebar::keyOffset(*m_indexTable, key);
    const int entry = offset ? entryOf(*offset) : -1;
    if (entry < 0)
        return;
    m_list->ensureLayout();
    QScrollBar *bar = m_list->verticalScrollBar();
    const QRect r = m_list->visualRect(m_model->index(entry, 0));
    // A row beyond the batches laid out so far: again once more are.
    if (!r.isValid()) {
        // Up to 200 tries 5 ms apart, so at least a second passes before a row that never gets
        // laid out is given up.
        if (attempt < 200) {
            ++m_queuedScrolls;
            QTimer::singleShot(5, this, [this, key, attempt, target] {
                --m_queuedScrolls;
                scrollTo(key, attempt + 1, target);
            });
        }
        return;
    }
    // By default the row goes to the top of the viewport, wherever it is now.
    int shift = r.top();
    if (target == ScrollTarget::intoView) {
        const int viewport = m_list->viewport()->height();
        if (r.top() >= 0 && r.bottom() < viewport)
            shift = 0; // whole already: nothing moves under the pointer
        else if (r.top() >= 0)
            shift = std::min(r.top(), r.bottom() + 1 - viewport);
    }
    // Clamped before the comparison, so a target beyond the end of the list does not start an
    // animation that cannot move.
    const int value = std::clamp(bar->value() + shift, bar->minimum(), bar->maximum());
    m_scroll->stop();
    if (value == bar->value())
        return;
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(value);
    m_scroll->start();
}

void SampleSidebarView::showUnsavedWarning()
{
    // One question at a time. A further click on a row just replaces the stored switch in
    // handleRowTap.
    if (m_warning)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("unsavedNoteWarning"));
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Save note before exiting Editing Mode?"));
    QPushButton *yes = box->addButton(QStringLiteral("YES"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("unsavedNoteYes"));
    QPushButton *no = box->addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("unsavedNoteNo"));
    // Escape answers like No and so asks the panel to discard, while Enter answers YES.
    box->setEscapeButton(no);
    box->setDefaultButton(yes);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton *clicked) {
        // Only the request: the panel saves or drops its notes, then reports
        // that it closed.
        if (m_link)
            m_link->setExitRequest(clicked == yes ? EditorExitRequest::save : EditorExitRequest::discard);
    });
    m_warning = box;
    // Returns at once; the answer arrives later through buttonClicked.
    box->open();
}

void SampleSidebarView::closeEditor()
{
    // Taken out first: clearing the exit request below can trigger the handler set up in
    // syncPanel, which drops m_pendingSwitch.
    const auto pending = std::exchange(m_pendingSwitch, std::nullopt);
    if (m_link) {
        m_link->setDirtyOrSaving(false);
        m_link->setExitRequest(std::nullopt);
    }
    // Drops the panel and the link before the new row is selected, so the stored switch runs like
    // a plain click with no editor open.
    setEditingKey(std::nullopt);
    if (pending) {
        const auto &[offset, row] = *pending;
        // The same last steps as in handleRowTap, with the row as it was when clicked.
        setSelectedRowIndex(offset, ScrollTarget::intoView);
        focusRow(offset, row);
    }
}
