/*
 * Draws and drives the application's side column: navigation rows, the open sample's block, the
 * variant section and the user footer with its menu. The rows hold just what they show; a click
 * changes AppState or emits a request signal and leaves the rows alone. State changes come back
 * through AppState's signals to refresh, which works out visibility, highlight, clickability and
 * text afresh. The report list's unread count takes the same path, and watchReports moves that
 * connection whenever the list's view model is replaced. All widgets must exist before the first
 * refresh, since it uses the rows, section and footer untested.
 */
#include "app/AppSidebar.h"

#include "app/AppState.h"
#include "reports/ReportListViewModel.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sidebar {

namespace {

// Sizes are in pixels to fit the fixed row heights below. The style hint lets Qt choose another
// fixed-pitch font where no family called "monospace" exists.
QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont f = QApplication::font();
    if (mono) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Takes the colour by value, so the caller's stays as it was.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Text drawn on one line, elided in the middle to the width it has.
void drawElided(QPainter &p, const QRectF &r, const QString &text, const QFont &font, const QColor &color)
{
    p.setFont(font);
    p.setPen(color);
    // Eliding in the middle keeps both the start and the end, so long names that differ in their
    // last characters stay distinct. The width is rounded down, so the text can't outgrow the
    // rectangle.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, int(r.width()));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// Leaves the painter with antialiasing on, no pen and the tint as its brush; whoever draws next
// sets what it needs. Tinting with the text colour suits light and dark palettes alike.
void drawHighlight(QPainter &p, const QRectF &r, const QColor &primary)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(primary, 0.08));
    p.drawRoundedRect(r, 6, 6);
}

// Padding between a row's edge and its highlight. Fixed heights add outerV twice, and
// paintHighlight takes it off again.
constexpr int outerH = 8, outerV = 3;

} // namespace

// A plain clickable row; one that is not clickable takes no clicks at all.
class Row : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // The mouse attribute is also the stored state that isClickable reads back. Rows take no
    // keyboard focus in either state.
    void setClickable(bool clickable)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
        setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    bool isClickable() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
    // Repaints on a real change alone, since refresh sets this on every pass.
    void setActive(bool active)
    {
        if (m_active != active) {
            m_active = active;
            update();
        }
    }
    bool isActive() const { return m_active; }

protected:
    // The highlight inside the outer padding, filled while active; returns its rectangle.
    QRectF paintHighlight(QPainter &p, const QColor &primary) const
    {
        const QRectF box = QRectF(rect()).adjusted(outerH, outerV, -outerH, -outerV);
        if (m_active)
            drawHighlight(p, box, primary);
        return box;
    }
    bool m_active = false;
};

// A navigation entry: an icon, a title and an optional badge at the right.
class NavRow final : public Row {
public:
    NavRow(const QString &symbol, const QString &title) : m_symbol(symbol)
    {
        setText(title);
        // "Samples" becomes "samplesRow", the name that visibleRows reports.
        setObjectName(title.toLower() + QStringLiteral("Row"));
        // 28 + 2 × 3 = 34: the highlight is 28 high, which leaves 16 for the content inside its
        // padding of 6.
        setFixedHeight(28 + 2 * outerV);
    }
    // An empty badge draws no pill and gives its space back to the title.
    void setBadge(const QString &badge)
    {
        if (m_badge != badge) {
            m_badge = badge;
            update();
        }
    }
    const QString &badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor primary = palette().color(QPalette::WindowText);
        const QRectF box = paintHighlight(p, primary);
        const QRectF inner = box.adjusted(10, 6, -10, -6);
        const QPixmap icon =
            ui::Symbols::pixmap(m_symbol, 12, ui::Color::brandNavy.resolved(palette()), devicePixelRatioF());
        // Half of the 12-pixel icon lies above the centre line.
        p.drawPixmap(QPointF(inner.left() + 2, inner.center().y() - 6), icon);
        double right = inner.right();
        if (!m_badge.isEmpty()) {
            const QFont f = sized(10, QFont::Bold);
            const QFontMetricsF fm(f);
            // Text that is 13 wide gets a pill of 23, five more on each side. The corner radius of
            // half the height makes the ends round.
            const QRectF pill(0, 0, fm.horizontalAdvance(m_badge) + 10, fm.height() + 2);
            const QRectF placed = pill.translated(inner.right() - pill.width(), inner.center().y() - pill.height() / 2);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Color::accentOrange());
            p.drawRoundedRect(placed, pill.height() / 2, pill.height() / 2);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(placed, Qt::AlignCenter, m_badge);
            // The title now ends 7 before the pill instead of at the row's inner edge.
            right = placed.left() - 7;
        }
        // The title starts 23 in: 2 before the icon, 12 for the icon and 9 of gap.
        drawElided(p, QRectF(inner.left() + 23, inner.top(), right - inner.left() - 23, inner.height()), text(),
                   sized(13, QFont::Medium), primary);
    }

private:
    QString m_symbol;
    QString m_badge;
};

// The open sample's name, with its tumor type and report ID below when they are known. setLines
// computes the height and paintEvent places the lines from the same numbers, so a change in one
// needs the same change in the other.
class SampleBlock final : public Row {
public:
    SampleBlock()
    {
        setObjectName(QStringLiteral("sampleBlock"));
    }
    void setLines(const QString &name, const QString &tumor, const QString &reportId)
    {
        m_name = name;
        m_tumor = tumor;
        m_reportId = reportId;
        const bool more = !tumor.isEmpty() || !reportId.isEmpty();
        // A name alone gives 10 + 18 + 10 = 38. With both extra lines it is 10 + 18 + 3 + 20 + 24
        // = 75, and 81 once the outer padding is added.
        int h = 10 + 18 + (more ? 3 : 10);
        if (!tumor.isEmpty())
            h += 18 + 2;
        if (!reportId.isEmpty())
            h += 14 + 10;
        setFixedHeight(h + 2 * outerV);
        update();
    }
    // The full texts in painting order, without the elision that painting may apply.
    QStringList lines() const
    {
        QStringList out{m_name};
        if (!m_tumor.isEmpty())
            out << m_tumor;
        if (!m_reportId.isEmpty())
            out << QStringLiteral("ID: ") + m_reportId;
        return out;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor primary = palette().color(QPalette::WindowText);
        const QRectF box = paintHighlight(p, primary);
        const double left = box.left() + 10;
        const double width = box.width() - 20;
        double y = box.top() + 10;
        const QPixmap icon =
            ui::Symbols::pixmap(QStringLiteral("flask.fill"), 12, ui::Color::brandNavy.resolved(palette()),
                                devicePixelRatioF());
        // 3 down centres the 12-pixel icon in the 18-high name line.
        p.drawPixmap(QPointF(left + 2, y + 3), icon);
        drawElided(p, QRectF(left + 23, y, width - 23, 18), m_name, sized(13, QFont::Medium), primary);
        y += 18 + 3;
        if (!m_tumor.isEmpty()) {
            // 33 is the 10 of padding plus the name's offset of 23, so the lines align; 43 also
            // leaves 10 free at the right.
            drawElided(p, QRectF(box.left() + 33, y, box.width() - 43, 18), m_tumor, sized(13, QFont::Light),
                       primary);
            y += 18 + 2;
        }
        if (!m_reportId.isEmpty())
            drawElided(p, QRectF(box.left() + 33, y, box.width() - 43, 14), QStringLiteral("ID: ") + m_reportId,
                       sized(10, QFont::Normal, true), primary);
    }

private:
    QString m_name, m_tumor, m_reportId;
};

// The signed-in user's row. It derives from QAbstractButton rather than Row, since it has no
// active state and stays clickable.
class UserRow final : public QAbstractButton {
public:
    UserRow()
    {
        setObjectName(QStringLiteral("userRow"));
        setFixedHeight(40);
        // Makes Qt repaint when the pointer enters or leaves; without it the hover fill, read from
        // underMouse, could go stale.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    void setUser(const QString &initials, const QString &name)
    {
        m_initials = initials;
        setText(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = palette().color(QPalette::WindowText);
        if (underMouse())
            p.fillRect(rect(), withAlpha(primary, 0.06));
        // (40 − 24) / 2 = 8 above and below the circle.
        const QRectF avatar(10, (height() - 24) / 2.0, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(QColor(142, 142, 147), 0.4));
        p.drawEllipse(avatar);
        p.setFont(sized(10, QFont::DemiBold));
        p.setPen(Qt::white);
        p.drawText(avatar, Qt::AlignCenter, m_initials);
        // The name starts 8 after the avatar, at 42, and ends 10 before the right edge: 18 is the
        // sum of both gaps.
        drawElided(p, QRectF(avatar.right() + 8, 0, width() - avatar.right() - 18, height()), text(), sized(12),
                   primary);
    }

private:
    QString m_initials;
};

} // namespace sidebar

using namespace sidebar;

namespace {

// One item of the user menu: icon and text, the whole padded row clickable.
QPushButton *menuItem(const QString &symbol, const QString &text, QWidget *parent)
{
    // The icon takes its colour from the parent's palette once, here. openUserMenu builds a new
    // menu each time, so a later opening picks up the current colours.
    auto *b = new QPushButton(ui::Symbols::icon(symbol, parent->palette().color(QPalette::WindowText)), text, parent);
    b->setFlat(true);
    b->setIconSize(QSize(13, 13));
    b->setFont(sized(13));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; border: none; }"
                                    "QPushButton:hover { background: palette(midlight); }"));
    return b;
}

} // namespace

// The two panels come from factories, either of which may be unset. With a null state the widgets
// are still built, but nothing is connected to AppState and refresh returns at once.
AppSidebar::AppSidebar(AppState *state, Panels panels, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("appSidebar"));
    setFixedWidth(sidebarWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_samplesRow = new NavRow(QStringLiteral("testtube.2"), QStringLiteral("Samples"));
    m_reportsRow = new NavRow(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Reports"));
    m_assistantRow = new NavRow(QStringLiteral("sparkles"), QStringLiteral("Assistant"));
    m_sampleBlock = new SampleBlock;
    // The order here is the order on screen. Adding the rows to the layout also gives them the
    // sidebar as parent and owner.
    for (QWidget *w : std::initializer_list<QWidget *>{m_samplesRow, m_reportsRow, m_assistantRow, m_sampleBlock})
        column->addWidget(w);
    connect(m_samplesRow, &QAbstractButton::clicked, this, &AppSidebar::closeSampleRequested);
    connect(m_reportsRow, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->setNavigation(AppNavigation::reports);
    });
    connect(m_assistantRow, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->setNavigation(AppNavigation::chat);
    });
    connect(m_sampleBlock, &QAbstractButton::clicked, this, &AppSidebar::showDashboardRequested);

    // The sample section: the variant navigation, or the variant list with
    // its back button and title.
    if (panels.variantNavigation) {
        m_variantNavigation = panels.variantNavigation();
        column->addWidget(m_variantNavigation);
    }
    m_variantSection = new QWidget;
    m_variantSection->setObjectName(QStringLiteral("variantSection"));
    auto *section = new QVBoxLayout(m_variantSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 6);
    header->setSpacing(8);
    m_backButton = new QToolButton;
    m_backButton->setObjectName(QStringLiteral("variantBackButton"));
    m_backButton->setFixedSize(24, 24);
    // The application's palette: the button's own is fixed by its style sheet.
    ui::followAppearance(m_backButton, [b = m_backButton] {
        b->setIcon(ui::Symbols::icon(QStringLiteral("chevron.left"), ui::secondaryLabel(QApplication::palette())));
    });
    m_backButton->setIconSize(QSize(11, 11));
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 12px; background: rgba(128,128,128,0.12); }"
        "QToolButton:hover { background: rgba(128,128,128,0.22); }"));
    // Changes just the state; activeSampleVariantTypeChanged then has refresh put the variant
    // navigation back in place of the list.
    connect(m_backButton, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setActiveSampleVariantType(std::nullopt);
    });
    m_variantTitle = new QLabel;
    m_variantTitle->setObjectName(QStringLiteral("variantListTitle"));
    m_variantTitle->setTextFormat(Qt::PlainText);
    m_variantTitle->setFont(sized(13, QFont::Medium));
    header->addWidget(m_backButton);
    header->addWidget(m_variantTitle, 1);
    section->addLayout(header);
    if (panels.variantList) {
        m_variantList = panels.variantList();
        section->addWidget(m_variantList, 1);
    }
    column->addWidget(m_variantSection, 1);
    // While the variant section is visible its stretch of 1 takes the free height. While it is
    // hidden this spacer takes it, so the footer stays at the bottom.
    column->addStretch(0);

    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 0.35); border: none;"));
    footer->addWidget(divider);
    m_userRow = new UserRow;
    footer->addWidget(m_userRow);
    column->addWidget(m_footer);
    connect(m_userRow, &QAbstractButton::clicked, this, &AppSidebar::openUserMenu);

    if (m_state) {
        for (auto signal : {&AppState::navigationChanged, &AppState::sampleInfoChanged,
                            &AppState::isDashboardModeChanged, &AppState::activeSampleVariantTypeChanged,
                            &AppState::userProfileChanged})
            connect(m_state, signal, this, &AppSidebar::refresh);
        // Goes to watchReports rather than straight to refresh, because the unread-count
        // connection has to move to the new view model first.
        connect(m_state, &AppState::reportListVMChanged, this, &AppSidebar::watchReports);
    }
    // Comes last: it ends in refresh, which needs the widgets made above, and so gives them their
    // first state.
    watchReports();
}

// An open menu is a child of the sidebar. Deleting it here removes it while the sidebar is still
// whole, before the base destructor deletes the other children.
AppSidebar::~AppSidebar()
{
    if (m_userMenu)
        delete m_userMenu;
}

// Zero and negative counts give an empty text, which means no pill; 1 gives "1", and large counts
// are not capped.
QString AppSidebar::badgeText(int unread)
{
    return unread >= 1 ? QString::number(unread) : QString();
}

QString AppSidebar::variantListTitle(const AppState &state)
{
    const std::optional<SampleVariantType> &type = state.activeSampleVariantType();
    if (!type)
        return QStringLiteral("Variants");
    switch (*type) {
    case SampleVariantType::sv:
        return QStringLiteral("Structural Variants");
    case SampleVariantType::cnv:
        return QStringLiteral("Copy Number Variants");
    case SampleVariantType::snvIndel:
        return QStringLiteral("SNVs / Indels");
    }
    // Reached when the value matches none of the cases above, and gives the same title as no type
    // at all.
    return QStringLiteral("Variants");
}

// Runs at construction and on every change of the report list's view model. The old connection is
// dropped first, so a former list can't cause refreshes; with no list the badge count is 0.
void AppSidebar::watchReports()
{
    disconnect(m_unreadConnection);
    m_reports = m_state ? m_state->reportListVM() : nullptr;
    if (m_reports)
        m_unreadConnection =
            connect(m_reports, &ReportListViewModel::unreadCountChanged, this, &AppSidebar::refresh);
    refresh();
}

// Reads everything from AppState and the report list and writes it to the widgets without
// comparing it to what was there, so extra calls do no harm.
void AppSidebar::refresh()
{
    if (!m_state)
        return;
    const AppState &s = *m_state;
    const AppNavigation nav = s.navigation();
    const bool admin = s.isAdmin();
    const bool elsewhere = nav == AppNavigation::reports || nav == AppNavigation::chat;
    // Sample info may still be set while reports or the assistant are open; the block is hidden
    // then, though the sample remains.
    const bool sampleShown = s.sampleInfo() && !elsewhere;

    // In the database with no sample shown, the row is highlighted and takes no clicks. With a
    // sample shown it is clickable, and a click asks to close the sample.
    const bool samplesActive = !sampleShown && nav == AppNavigation::database;
    m_samplesRow->setActive(samplesActive);
    m_samplesRow->setClickable(!samplesActive);
    m_reportsRow->setVisible(admin);
    m_reportsRow->setActive(nav == AppNavigation::reports);
    m_reportsRow->setClickable(nav != AppNavigation::reports);
    m_reportsRow->setBadge(badgeText(m_reports ? m_reports->unreadCount() : 0));
    m_assistantRow->setVisible(admin);
    m_assistantRow->setActive(nav == AppNavigation::chat);
    m_assistantRow->setClickable(nav != AppNavigation::chat);

    m_sampleBlock->setVisible(sampleShown);
    if (sampleShown) {
        const SampleInfo &info = *s.sampleInfo();
        QString tumor;
        if (info.metadata) {
            // Without metadata or this entry the text stays empty, and setLines leaves the line
            // out.
            const auto it = info.metadata->find(QStringLiteral("Tumor Type"));
            if (it != info.metadata->end())
                tumor = it->stringValue();
        }
        m_sampleBlock->setLines(info.sampleName, tumor, info.reportId);
        // On the dashboard the block is highlighted and not clickable; elsewhere in the sample a
        // click asks for the dashboard.
        m_sampleBlock->setActive(s.isDashboardMode());
        m_sampleBlock->setClickable(!s.isDashboardMode());
    }
    // The navigation and the list exclude each other: a shown sample without a chosen type gets
    // the navigation, one with a type gets the list, and with no sample shown both are hidden.
    const bool listShown = sampleShown && s.activeSampleVariantType().has_value();
    if (m_variantNavigation)
        m_variantNavigation->setVisible(sampleShown && !listShown);
    m_variantSection->setVisible(listShown);
    m_variantTitle->setText(variantListTitle(s));

    const std::optional<UserProfile> &profile = s.userProfile();
    m_footer->setVisible(profile.has_value());
    // Without a profile an open menu is closed by hand: it is a popup window of its own, so hiding
    // the footer doesn't hide it.
    if (profile)
        m_userRow->setUser(profile->initials(), profile->displayName());
    else if (m_userMenu)
        m_userMenu->close();
}

// Runs at each showing and asks the report list, if there is one, to poll; its unread count feeds
// the badge.
void AppSidebar::showEvent(QShowEvent *)
{
    if (m_reports)
        m_reports->startPolling(false);
}

void AppSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = ui::isDarkPalette(palette());
    p.fillRect(rect(), dark ? QColor(28, 28, 30) : QColor(247, 247, 247));
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.15f);
    // A line half a logical pixel wide, which is one device pixel at ratio 2.
    p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), separator);
}

// Opens the menu above the user row, or closes the one already open. A new menu is built each
// time, since WA_DeleteOnClose destroys it on closing.
void AppSidebar::openUserMenu()
{
    if (m_userMenu) {
        m_userMenu->close();
        return;
    }
    auto *menu = new QFrame(this, Qt::Popup);
    menu->setObjectName(QStringLiteral("userMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFrameShape(QFrame::StyledPanel);
    menu->setMinimumWidth(160);
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    QPushButton *edit = menuItem(QStringLiteral("person.crop.circle"), QStringLiteral("Edit Profile…"), menu);
    edit->setObjectName(QStringLiteral("editProfileItem"));
    auto *line = new QFrame(menu);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    auto *inset = new QHBoxLayout;
    inset->setContentsMargins(14, 0, 14, 0);
    inset->addWidget(line);
    QPushButton *logout =
        menuItem(QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("Logout"), menu);
    logout->setObjectName(QStringLiteral("logoutItem"));
    column->addWidget(edit);
    column->addLayout(inset);
    column->addWidget(logout);
    // The popup closes before the signal goes out, so that whatever the receiver opens doesn't
    // compete with it for mouse input.
    connect(edit, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        emit editProfileRequested();
    });
    // Sign-out always completes locally; the layout that holds this sidebar
    // goes with it.
    connect(logout, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->signOut();
    });
    m_userMenu = menu;
    // The move below uses the menu's width and height, so its size must be settled first.
    menu->adjustSize();
    const QPoint anchor = m_userRow->mapToGlobal(QPoint(m_userRow->width() / 2, 0));
    // Centred on the row and 4 above it: for an anchor at (110, 700) and a menu of 160 × 90, the
    // corner lies at (30, 606).
    menu->move(anchor.x() - menu->width() / 2, anchor.y() - menu->height() - 4);
    menu->show();
}

// Lists rows from top to bottom, with "*" for active and "!" for not clickable, as in
// "samplesRow*!". isHidden reports an explicit hide, so the result holds even before the window
// has been shown.
QStringList AppSidebar::visibleRows() const
{
    QStringList out;
    for (Row *row : std::initializer_list<Row *>{m_samplesRow, m_reportsRow, m_assistantRow, m_sampleBlock}) {
        if (!row->isHidden())
            out << row->objectName() + (row->isActive() ? QStringLiteral("*") : QString()) +
                       (row->isClickable() ? QString() : QStringLiteral("!"));
    }
    return out;
}

QString AppSidebar::badge() const
{
    return m_reportsRow->badge();
}

// Empty while the block is hidden, even though it still holds the last sample's texts.
QStringList AppSidebar::sampleLines() const
{
    return m_sampleBlock->isHidden() ? QStringList() : m_sampleBlock->lines();
}

bool AppSidebar::hasFooter() const
{
    return !m_footer->isHidden();
}
