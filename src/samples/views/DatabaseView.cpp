/*
 * Builds the database screen as a column of header, control row, error banner and a stack with the
 * list or the empty state, then keeps it in step with the list model. Input travels to the model
 * as setter and reload calls; its change signals come back to the refresh methods, which read the
 * model afresh. Showing the screen starts a load under a token that is cancelled when the screen
 * is hidden or the session ends. Row actions open window-modal dialogs that return at once, so
 * their handlers must cope with objects that have gone by the time the user answers.
 */
#include "samples/views/DatabaseView.h"

#include "app/AppState.h"
#include "samples/SampleListViewModel.h"
#include "samples/views/DatabaseSearchBar.h"
#include "samples/views/SampleListView.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/CapsuleTabBar.h"
#include "ui/EmptyStateView.h"
#include "ui/ErrorBanner.h"
#include "ui/HeaderRule.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/SortMenuButton.h"
#include "ui/Symbols.h"
#include "ui/PlainMessageBox.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pairs a menu text with the model's sort column. The label is the source text and is translated
// when the menu is built.
struct SortOption {
    const char *label;
    SortColumn column;
};
// The position in this table is the menu index in both directions: makeControls maps a chosen
// index to a column, and refreshControls maps the column back. Reordering the entries is therefore
// enough to reorder the menu.
constexpr SortOption sortOptions[] = {
    {"Report Date", SortColumn::reportDate},
    {"Sample Name", SortColumn::sampleName},
    {"Tumor Type", SortColumn::tumorType},
};

// Works on its own copy, so the caller's font stays as it was.
QFont sized(QFont f, int pixels, QFont::Weight weight = QFont::Normal)
{
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The colour is picked from the application palette, not from the label's own, which carries the
// colour set by an earlier run. Only the text role is replaced.
void tint(QLabel *label, std::function<QColor(const QPalette &)> pick)
{
    ui::followAppearance(label, [label, pick] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pick(QGuiApplication::palette()));
        label->setPalette(pal);
    });
}

QColor navy(const QPalette &p) { return ui::Color::brandNavy.resolved(p); }

} // namespace

// The refresh control: the arrow, or a small spinner while the list loads.
class RefreshButton final : public QAbstractButton {
public:
    explicit RefreshButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("refreshButton"));
        setToolTip(tr("Refresh sample list"));
        setCursor(Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The timer only gets its interval here; setLoading decides when it runs.
        m_timer.setInterval(ui::ActivitySpinner::frameMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Wraps to 0 after the last spoke, so the step stays a valid spoke number.
            m_step = (m_step + 1) % ui::ActivitySpinner::spokes;
            update();
        });
    }
    // Disabling the button blocks a second click during a load, and stopping the timer spares an
    // idle button the repaints. The step is kept, so the next spinner goes on from where the last
    // one stopped. A repeated call with true merely restarts the current frame's interval.
    void setLoading(bool loading)
    {
        m_loading = loading;
        setEnabled(!loading);
        if (loading)
            m_timer.start();
        else
            m_timer.stop();
        update();
    }
    bool isLoading() const { return m_loading; }
    // A 14 pixel frame with 8 pixels left and right and 5 above and below gives 30 by 24. The
    // fixed size policy makes this the real size, and paintEvent places its frame by the same
    // margins, so change them together.
    QSize sizeHint() const override { return {14 + 16, 14 + 10}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF frame(8, 5, 14, 14);
        if (m_loading) {
            // The spinner is 11.2 pixels wide; centred on (15, 12), it starts at (9.4, 6.4).
            const double side = 16 * 0.7;
            ui::ActivitySpinner::paint(p, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                                       m_step, palette().color(QPalette::WindowText));
            return;
        }
        const QPixmap arrow = ui::Symbols::pixmap(QStringLiteral("arrow.clockwise"), 12,
                                                  palette().color(QPalette::WindowText), devicePixelRatioF());
        // Half of the 12 pixel arrow is taken off the centre, which puts its corner at (9, 6).
        p.drawPixmap(QPointF(frame.center().x() - 6, frame.center().y() - 6), arrow);
    }

private:
    QTimer m_timer;
    bool m_loading = false;
    int m_step = 0;
};

// The widgets must exist before the signals are connected and the refresh methods run, since those
// use the member pointers without null checks. A null model is allowed: the screen is then built
// but stays unfilled.
DatabaseView::DatabaseView(AppState *state, SampleListViewModel *model, QWidget *parent)
    : QWidget(parent), m_state(state), m_model(model)
{
    setObjectName(QStringLiteral("databaseView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeControls());
    m_banner = new ui::ErrorBanner(this);
    column->addWidget(m_banner);

    m_content = new QStackedWidget(this);
    auto *listPage = new QWidget(m_content);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(8, 4, 8, 8);
    m_adapter = new SampleListAdapter(model, this);
    m_list = new SampleListView(m_adapter, listPage);
    listLayout->addWidget(m_list);
    // Added first, so it is page 0, which refreshContent relies on when it switches back to the
    // list.
    m_content->addWidget(listPage);
    m_empty = new ui::EmptyStateView(QStringLiteral("tray"), tr("No samples have been shared with you"), m_content);
    m_content->addWidget(m_empty);
    // The stretch hands all spare height to the content.
    column->addWidget(m_content, 1);

    // openSample takes the application state by reference, so both pointers are checked first.
    connect(m_list, &SampleListView::openRequested, this, [this](const SampleRow &row) {
        if (m_model && m_state)
            m_model->openSample(row, *m_state);
    });
    connect(m_list, &SampleListView::shareRequested, this, &DatabaseView::share);
    connect(m_list, &SampleListView::deleteRequested, this, &DatabaseView::confirmDelete);
    connect(m_list, &SampleListView::leaveRequested, this, &DatabaseView::confirmLeave);

    if (m_model) {
        connect(m_model, &SampleListViewModel::totalChanged, this, &DatabaseView::refreshCount);
        connect(m_model, &SampleListViewModel::totalInDbChanged, this, &DatabaseView::refreshCount);
        connect(m_model, &SampleListViewModel::searchQueryChanged, this, &DatabaseView::refreshCount);
        // The scope moves the selected tab and also decides whether an empty list may show the
        // empty state.
        connect(m_model, &SampleListViewModel::scopeChanged, this, [this] {
            refreshControls();
            refreshContent();
        });
        connect(m_model, &SampleListViewModel::sortChanged, this, &DatabaseView::refreshControls);
        // Loading drives the refresh button and holds back the empty state, so both are updated.
        connect(m_model, &SampleListViewModel::isLoadingChanged, this, [this] {
            refreshControls();
            refreshContent();
        });
        connect(m_model, &SampleListViewModel::samplesChanged, this, &DatabaseView::refreshContent);
        connect(m_model, &SampleListViewModel::errorMessageChanged, this,
                [this] { m_banner->setMessage(m_model->errorMessage()); });
        // The signal reports later changes only; an error the model already holds is taken over
        // here.
        m_banner->setMessage(m_model->errorMessage());
    }
    ui::followAppearance(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Window));
        setPalette(pal);
    });
    // refreshCount writes resolved colours into the labels' palettes, so it has to run again when
    // the appearance changes.
    ui::followAppearance(this, [this] { refreshCount(); });
    refreshControls();
    refreshContent();
}

DatabaseView::~DatabaseView() = default;

QWidget *DatabaseView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(tr("Available Samples"), header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(sized(title->font(), 17, QFont::Bold));
    tint(title, navy);
    row->addWidget(title, 0, Qt::AlignBottom);
    row->addStretch(1);
    auto *count = new QHBoxLayout;
    count->setSpacing(4);
    // Four labels fit the longest form, "3 of 120 samples". refreshCount walks over these labels,
    // so a longer text list would need more of them.
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(header);
        label->setObjectName(QStringLiteral("count%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        count->addWidget(label, 0, Qt::AlignVCenter);
        m_countLabels.append(label);
    }
    row->addLayout(count);
    column->addLayout(row);
    column->addWidget(new ui::HeaderRule(header));
    return header;
}

QWidget *DatabaseView::makeControls()
{
    auto *controls = new QWidget(this);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_search = new DatabaseSearchBar(m_model, controls);
    row->addWidget(m_search);
    // The gap before the tabs takes what is left; the search bar gives way first.
    row->addStretch(1);
    // Tab 0 is the owned scope and tab 1 the shared one; the click handler below and
    // refreshControls use the same numbers.
    m_tabs = new ui::CapsuleTabBar({tr("Yours"), tr("Shared with you")}, controls);
    m_tabs->setObjectName(QStringLiteral("scopeTabs"));
    m_tabs->tab(0)->setObjectName(QStringLiteral("yoursTab"));
    m_tabs->tab(1)->setObjectName(QStringLiteral("sharedTab"));
    row->addWidget(m_tabs);
    QStringList labels;
    for (const SortOption &o : sortOptions)
        labels << tr(o.label);
    m_sort = new ui::SortMenuButton(labels, controls);
    row->addWidget(m_sort);
    m_refresh = new RefreshButton(controls);
    row->addWidget(m_refresh);

    connect(m_tabs, &ui::CapsuleTabBar::tabClicked, this, [this](int index) {
        // The model loads only when the scope really changes.
        if (m_model)
            m_model->setScope(index == 0 ? SampleScope::owned : SampleScope::shared);
    });
    connect(m_sort, &ui::SortMenuButton::optionChosen, this, [this](int index) {
        // The index is checked before it reaches the table, so a value such as -1 changes nothing.
        if (m_model && index >= 0 && index < int(std::size(sortOptions)))
            m_model->setSort(sortOptions[index].column);
    });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->reload(); // not tied to the screen
    });
    return controls;
}

// The filtered form keeps the plural even for one match, as in "1 of 120 samples"; unfiltered, a
// total of 1 gives "1 sample" and 0 gives "0 samples".
QStringList DatabaseView::countTexts(bool isFiltered, qint64 matched, qint64 totalInDb)
{
    if (isFiltered)
        return {QString::number(matched), tr("of"), QString::number(totalInDb), tr("samples")};
    return {QString::number(totalInDb), totalInDb == 1 ? tr("sample") : tr("samples")};
}

QStringList DatabaseView::countTexts() const
{
    QStringList out;
    // isHidden looks at the label's own flag, so the texts can be read even while the screen
    // itself is not visible.
    for (QLabel *l : m_countLabels)
        if (!l->isHidden())
            out << l->text();
    return out;
}

void DatabaseView::refreshCount()
{
    if (!m_model)
        return;
    const bool filtered = !m_model->searchQuery().isEmpty(); // as stored, untrimmed
    const QStringList texts = countTexts(filtered, m_model->total(), m_model->totalInDb());
    for (int i = 0; i < m_countLabels.size(); ++i) {
        QLabel *label = m_countLabels[i];
        const bool shown = i < texts.size();
        // Unfiltered there are two texts, so the last two labels are hidden and keep their old
        // text; countTexts skips them for that reason.
        label->setVisible(shown);
        if (!shown)
            continue;
        label->setText(texts[i]);
        // Numbers large and navy, words small and secondary.
        const bool number = filtered ? (i == 0 || i == 2) : i == 0;
        label->setFont(number ? sized(font(), 16, QFont::Bold) : sized(font(), 13));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, number ? navy(palette()) : ui::secondaryLabel(palette()));
        label->setPalette(pal);
    }
}

void DatabaseView::refreshControls()
{
    if (!m_model)
        return;
    const SampleScope scope = m_model->scope();
    m_tabs->setCurrentIndex(scope == SampleScope::owned ? 0 : scope == SampleScope::shared ? 1 : -1);
    // Stays -1 when the model sorts by a column the menu does not offer.
    int current = -1;
    for (int i = 0; i < int(std::size(sortOptions)); ++i)
        if (sortOptions[i].column == m_model->sort().column) {
            current = i;
            break;
        }
    m_sort->setCurrentIndex(current);
    m_refresh->setLoading(m_model->isLoading());
}

bool DatabaseView::showsEmptyState() const { return m_content->currentWidget() == m_empty; }

// The empty state needs a model with no samples, no load under way and the shared scope. An empty
// list that is still loading keeps the list page, so the message does not flash up before the
// first rows arrive, and an empty owned scope keeps it too.
void DatabaseView::refreshContent()
{
    const bool empty = m_model && m_model->samples().isEmpty() && !m_model->isLoading() &&
                       m_model->scope() == SampleScope::shared;
    m_content->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_content->widget(0));
}

void DatabaseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; the screen was not left, so nothing is loaded again.
    if (event->spontaneous() || !m_model)
        return;
    // The load belongs to this showing of the screen and to the session: a
    // sign-out ends it (or, shown on the way out, it never starts).
    const core::CancelToken token = m_appearTask.renew();
    if (m_state) {
        m_appearSession = m_state->sessionToken();
        // The callback holds a copy of this showing's token, so the end of the session cancels
        // this load and not one started by a later showing.
        m_appearSession.onCancel([token] { token.cancel(); });
    }
    if (m_model->samples().isEmpty())
        m_model->refresh(token);
    else
        m_model->reload(token);
    // Shows the totals the model holds now; its signals bring later ones.
    refreshCount();
}

void DatabaseView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Mirrors showEvent: minimising leaves the load running, because restoring the window would
    // not start it again.
    if (!event->spontaneous())
        m_appearTask.cancel();
}

void DatabaseView::share(const SampleRow &row)
{
    // One sheet at a time. The guarded pointer turns null once the closed sheet is deleted, which
    // allows the next one.
    if (m_sheet || !m_state)
        return;
    // Set before the sheet is built, since the sheet is constructed from it; the finished handler
    // clears it however the sheet ends.
    m_sharingTarget = ShareTarget{row.sampleId, row.sampleName};
    auto *sheet = new ShareSampleSheet(*m_sharingTarget, m_state->client(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { m_sharingTarget.reset(); });
    m_sheet = sheet;
    sheet->open();
}

namespace {

// A confirmation whose texts may hold server text: both shown as plain text.
QMessageBox *confirmation(QWidget *parent, const QString &title, const QString &message, const QString &action)
{
    // The box belongs to the view and deletes itself on closing, so callers need not free it.
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    ui::setPlainTexts(box, title, message);
    box->setWindowTitle(title);
    // The object name is how the callers find this button again, so it must match their findChild
    // text.
    QPushButton *destructive = box->addButton(action, QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Enter and Escape both lead to Cancel, so a stray key press cannot confirm.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Returned unopened, so the caller can connect its handler first.
    return box;
}

} // namespace

void DatabaseView::confirmDelete(const SampleRow &row)
{
    QMessageBox *box = confirmation(this, tr("Delete this sample?"), samplerow::deleteMessage(row.sampleName),
                                    tr("Delete Sample"));
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    // The state is guarded and the id copied, because the row reference may no longer be valid
    // when the user answers.
    QPointer<AppState> state = m_state;
    const QUuid id = row.sampleId;
    QAbstractButton *confirm = box->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    connect(box, &QMessageBox::buttonClicked, box, [state, id, confirm](QAbstractButton *clicked) {
        // The dialog closes at once; the deletion runs on.
        if (clicked == confirm && state)
            state->deleteSample(id);
    });
    box->open();
}

// Follows confirmDelete, but the operation runs on the list model, so that is guarded as well.
void DatabaseView::confirmLeave(const SampleRow &row)
{
    QMessageBox *box = confirmation(this, samplerow::leaveTitle(row.sampleName),
                                    tr("This won't delete the sample or reports."), tr("Remove Access"));
    box->setObjectName(QStringLiteral("leaveConfirmation"));
    QPointer<AppState> state = m_state;
    QPointer<SampleListViewModel> model = m_model;
    const QUuid id = row.sampleId;
    QAbstractButton *confirm = box->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    // The box is the context object, so the connection ends with it. The profile is read at the
    // click, not when the dialog opens, so a sign-out in between leads to no call.
    connect(box, &QMessageBox::buttonClicked, box, [state, model, id, confirm](QAbstractButton *clicked) {
        if (clicked != confirm || !state || !model)
            return;
        // Without a signed-in profile there is nobody to remove.
        if (const auto &profile = state->userProfile())
            model->leaveShare(id, profile->userID);
    });
    box->open();
}
