/*
 * Completes gene symbols typed into a location field. An edit made with the focus passes
 * scheduleSearch, waits out the debounce timer and becomes a request in runSearch, whose answer
 * goes through setSuggestions to updateList. The field owns all the state: the list window keeps
 * no rows or highlight of its own and reads both back from the field when it paints or hit-tests.
 * Keys reach handleKey through a monitor that lives only while the field has the focus, and mouse
 * clicks come back as rowClicked. Losing the focus, hiding, or a change to the window ends both
 * the list and any search under way.
 */
#include "window/AutocompleteLocationField.h"

#include "core/Text.h"
#include "dataservice/TileClient.h"
#include "ui/TextStyles.h"
#include "window/MainWindowHelpers.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr int listPadding = 3; // above and below the rows
constexpr int rowPaddingX = 8;
constexpr int frameMargin = 2;

} // namespace

// --- The list ---

LocationSuggestionList::LocationSuggestionList(AutocompleteLocationField *field)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      m_field(field)
{
    setObjectName(QStringLiteral("locationSuggestions"));
    // Taking activation would send the field a focus-out, and that dismisses the list being shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only with a button held and hovering would highlight
    // nothing.
    setMouseTracking(true);
}

// Painting and hit-testing both use this geometry, so it must agree with the height set in
// relayout. Row 2 starts at y = 2 + 3 + 2 * 22 = 49 and covers 22 pixels.
QRect LocationSuggestionList::rowRect(int row) const
{
    return QRect(frameMargin, frameMargin + listPadding + row * rowHeight, width() - 2 * frameMargin, rowHeight);
}

// Points in the margin or the padding belong to no row and give nullopt, as does an empty list.
std::optional<int> LocationSuggestionList::rowAt(QPoint p) const
{
    for (int i = 0; i < m_field->shownCount(); ++i)
        if (rowRect(i).contains(p))
            return i;
    return std::nullopt;
}

// Three rows need 3 * 22 + 2 * 3 + 2 * 2 = 76 pixels of height. A field 200 wide still gets a list
// 240 + 4 = 244 wide.
void LocationSuggestionList::relayout()
{
    const int w = std::max(minWidth, m_field->width()) + 2 * frameMargin;
    const int h = m_field->shownCount() * rowHeight + 2 * listPadding + 2 * frameMargin;
    setFixedSize(w, h);
}

void LocationSuggestionList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = m_field->palette();
    // The painted column stops at maxWidth even under a wider field: for a field of 400 the window
    // is 404 wide and the column 320.
    const int columnWidth = std::clamp(width() - 2 * frameMargin, minWidth, maxWidth);
    const QRectF column(frameMargin, frameMargin, columnWidth, height() - 2 * frameMargin);
    QPainterPath shape;
    shape.addRoundedRect(column, 4, 4);
    p.fillPath(shape, pal.color(QPalette::Base));
    p.setPen(QColor(0, 0, 0, 60));
    p.drawPath(shape);
    // Names are drawn without eliding, so this clip is what stops a long one at the column's edge.
    p.setClipPath(shape);

    const QString typed = m_field->text();
    const QFont bold = ui::TextStyle::monospaced(11, QFont::Bold);
    const QFont regular = ui::TextStyle::monospaced(11, QFont::Normal);
    const QFont semibold = ui::TextStyle::monospaced(11, QFont::DemiBold);
    const QFont small = ui::TextStyle::monospaced(9, QFont::Normal);
    const QColor navy = ui::Color::brandNavy.resolved(pal);
    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    const QFontMetricsF boldMetrics(bold), regularMetrics(regular), semiboldMetrics(semibold), smallMetrics(small);
    const double ascent = regularMetrics.ascent();
    QColor highlight = navy;
    highlight.setAlphaF(0.15f);
    for (int i = 0; i < m_field->shownCount(); ++i) {
        const GeneMatch &m = m_field->suggestions()[size_t(i)];
        QRect r = rowRect(i);
        r.setWidth(columnWidth);
        if (m_field->highlightedIndex() == i)
            p.fillRect(r, highlight);
        const auto parts = AutocompleteLocationField::nameParts(m.name, typed);
        // Two fonts side by side: the name is never read as markup.
        qreal x = r.left() + rowPaddingX;
        // All the name's fonts share one baseline, taken from the regular ascent; otherwise the
        // bold and regular parts could sit at different heights.
        const qreal baseline = r.center().y() + ascent / 2 - 1;
        p.setPen(navy);
        if (parts.allSemibold) {
            p.setFont(semibold);
            p.drawText(QPointF(x, baseline), m.name);
            x += semiboldMetrics.horizontalAdvance(m.name);
        } else {
            p.setFont(bold);
            p.drawText(QPointF(x, baseline), parts.bold);
            x += boldMetrics.horizontalAdvance(parts.bold);
            p.setFont(regular);
            p.drawText(QPointF(x, baseline), parts.regular);
            x += regularMetrics.horizontalAdvance(parts.regular);
        }
        x += 8;
        p.setFont(small);
        p.setPen(secondary);
        // The location gets whatever width the name leaves, and is the part that is elided when
        // room runs short.
        const QRectF rest(x, r.top(), r.right() - rowPaddingX - x, r.height());
        p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   smallMetrics.elidedText(AutocompleteLocationField::locationText(m), Qt::ElideRight, rest.width()));
    }
}

void LocationSuggestionList::mouseMoveEvent(QMouseEvent *event)
{
    // Entering a row highlights it; leaving keeps the highlight.
    if (const auto row = rowAt(event->position().toPoint()))
        m_field->setHighlightedIndex(*row);
}

void LocationSuggestionList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto row = rowAt(event->position().toPoint()))
        emit rowClicked(*row);
}

// --- The field ---

AutocompleteLocationField::AutocompleteLocationField(const QString &placeholder, Qt::Alignment alignment,
                                                     QWidget *parent)
    : QLineEdit(parent), m_placeholder(placeholder), m_list(new LocationSuggestionList(this))
{
    setAccessibleName(QStringLiteral("Region location"));
    setFont(ui::TextStyle::monospaced(12, QFont::Normal));
    setAlignment(alignment | Qt::AlignVCenter);
    // textChanged also fires for text set by code, which is why textWasEdited asks for the focus
    // first.
    connect(this, &QLineEdit::textChanged, this, &AutocompleteLocationField::textWasEdited);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { runSearch(m_pendingQuery, m_search.renew()); });
    connect(this, &QLineEdit::returnPressed, this, &AutocompleteLocationField::submitted);
    connect(m_list, &LocationSuggestionList::rowClicked, this, [this](int row) {
        if (row >= 0 && row < shownCount())
            select(m_suggestions[size_t(row)]);
    });
}

// The list is created without a parent, so nothing else deletes it. The key monitor's callback
// captures this field and has to go with it.
AutocompleteLocationField::~AutocompleteLocationField()
{
    m_debounce.stop();
    m_search.cancel();
    delete m_keyMonitor;
    delete m_list;
}

// An equal colour returns early, as setPalette would send a palette change and repaint the field.
void AutocompleteLocationField::setForegroundColor(const QColor &color)
{
    QPalette pal = palette();
    if (pal.color(QPalette::Text) == color)
        return;
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void AutocompleteLocationField::setHighlightedIndex(std::optional<int> index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    m_list->update();
}

bool AutocompleteLocationField::isListShown() const
{
    return m_list->isVisible();
}

// Only lengths count; the name is not compared with the typed text. Typing "BRC" splits "BRCA1"
// into bold "BRC" and regular "A1", while typing "BRCA12" is longer than the name and makes it all
// semibold. Blank input does the same.
AutocompleteLocationField::NameParts AutocompleteLocationField::nameParts(const QString &name, const QString &typed)
{
    const qsizetype n = typed.trimmed().size();
    if (n < 1 || name.size() < n)
        return {QString(), name, true};
    return {name.left(n), name.mid(n), false};
}

QString AutocompleteLocationField::locationText(const GeneMatch &match)
{
    return match.chrom + u':' + core::formatGroupedInt(match.start) + u'-' + core::formatGroupedInt(match.end);
}

void AutocompleteLocationField::textWasEdited()
{
    if (hasFocus())
        scheduleSearch(text());
}

// Older work is stopped first, so an answer to earlier text cannot land on newer text. Fewer than
// two characters, or a colon as in "chr7:100", means no gene search and clears the rows at once.
// Otherwise rows already shown stay until an answer or a failure replaces them.
void AutocompleteLocationField::scheduleSearch(const QString &text)
{
    m_search.cancel();
    m_debounce.stop();
    const QString q = text.trimmed();
    if (q.size() >= 2 && !q.contains(u':')) {
        // The request goes out after a pause in typing.
        m_pendingQuery = q;
        m_debounce.start();
        return;
    }
    setSuggestions({});
}

QCoro::Task<void> AutocompleteLocationField::runSearch(QString query, core::CancelToken token)
{
    // The field may be destroyed while the request is awaited, so no member is touched after the
    // await until this guard has been checked.
    QPointer<AutocompleteLocationField> self(this);
    std::vector<GeneMatch> matches;
    bool failed = false;
    try {
        matches = co_await TileClient::searchGenes(query, maxRows, token);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // Any failure empties the list, a search cancelled in flight included
        // (the newer search has not answered yet: it waits out its debounce).
        setSuggestions({});
        co_return;
    }
    // An answer can still arrive for a search that was cancelled meanwhile; it is dropped, leaving
    // the rows as they are.
    if (token.isCancelled())
        co_return;
    setSuggestions(std::move(matches));
}

void AutocompleteLocationField::setSuggestions(std::vector<GeneMatch> matches)
{
    m_suggestions = std::move(matches);
    // The index pointed into the old rows and could mark another gene, or none, in the new ones.
    m_highlighted.reset();
    updateList();
}

void AutocompleteLocationField::dismissList()
{
    // Emptying the rows alone would not do: with the focus still here, a late answer would open
    // the list again.
    m_debounce.stop();
    m_search.cancel();
    setSuggestions({});
}

void AutocompleteLocationField::select(const GeneMatch &match)
{
    // match may refer into m_suggestions, so its name is read before the rows are emptied.
    setText(match.name);
    setSuggestions({});
    emit submitted();
}

// False passes the key on to the line edit. That is how Return without a highlight reaches
// returnPressed and submits the typed text.
bool AutocompleteLocationField::handleKey(QKeyEvent *event)
{
    const int n = shownCount();
    if (n == 0 || !isListShown())
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        setSuggestions({});
        return true;
    case Qt::Key_Up:
        // Adding n before the remainder keeps the value from going negative. With three rows, Up
        // from row 0 gives (0 + 2) % 3 = 2, and so does Up with no highlight. Down starts from -1,
        // so its first press gives row 0 and a press on row 2 wraps to 0.
        setHighlightedIndex((m_highlighted.value_or(0) + n - 1) % n);
        return true;
    case Qt::Key_Down:
        setHighlightedIndex((m_highlighted.value_or(-1) + 1) % n);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!m_highlighted || *m_highlighted >= int(m_suggestions.size()))
            return false;
        // Copied, because select empties the vector that holds the element.
        const GeneMatch match = m_suggestions[size_t(*m_highlighted)];
        select(match);
        return true;
    }
    default:
        return false;
    }
}

void AutocompleteLocationField::updateList()
{
    const bool show = hasFocus() && !m_suggestions.empty() && isVisible();
    if (!show) {
        m_list->hide();
        return;
    }
    // A window without a parent inherits no palette from the field.
    m_list->setPalette(palette());
    m_list->relayout();
    // Under the field, its left edges aligned (the frame's margin outside).
    m_list->move(mapToGlobal(QPoint(-frameMargin, height())));
    // A list already visible at the same size would not repaint by itself when only its rows
    // changed.
    m_list->update();
    if (!m_list->isVisible())
        m_list->show();
}

// The monitor is made once per stay of the focus. The window is looked up each time, since the
// field may have been moved to another one.
void AutocompleteLocationField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_keyMonitor)
        m_keyMonitor = window::locationFieldKeyMonitor(this, [this](QKeyEvent *e) { return handleKey(e); });
    watchWindow();
}

void AutocompleteLocationField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Left alone, a text wider than the field shows its start.
    setCursorPosition(0);
    delete m_keyMonitor;
    dismissList();
}

void AutocompleteLocationField::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // After a focus-out the monitor is already gone; the guarded pointer is then null and deleting
    // it does nothing.
    delete m_keyMonitor;
    dismissList();
}

void AutocompleteLocationField::watchWindow()
{
    QWidget *w = window();
    if (w == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w)
        w->installEventFilter(this);
}

bool AutocompleteLocationField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            // The window's events are only observed and go on to the base class. Idle moves and
            // resizes skip the dismissal.
            if (isListShown() || isSearchPending())
                dismissList();
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void AutocompleteLocationField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The prompt is held apart from QLineEdit's own placeholder text, which would otherwise be
    // drawn as well. The rectangle below follows the style's contents area and the text margins,
    // so the prompt lines up with typed text.
    if (!text().isEmpty() || m_placeholder.isEmpty())
        return;
    // The prompt in a smaller font than the text.
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    r = r.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    QPainter p(this);
    const QFont f = ui::TextStyle::monospaced(10, QFont::Normal);
    p.setFont(f);
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(r, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(m_placeholder, Qt::ElideRight, r.width()));
}
