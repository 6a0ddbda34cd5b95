/*
 * Lays out a bar with a row for each of the regions A and B and keeps it in step with the view
 * model and one setting. Model changes arrive in regionChanged(), which refreshes the row's
 * buttons and, once the bar has been shown, its text. Edits go the other way: typed text passes
 * through submit() and the coroutine runSubmit() to commitTyped(), while an orientation click goes
 * to commitOrientation(). Both write to the view model, whose signals then update the row.
 */
#include "window/RegionAxisBar.h"

#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "window/AutocompleteLocationField.h"
#include "window/OrientationButton.h"
#include "window/RegionActionButtons.h"
#include "window/MainWindowHelpers.h"
#include "window/RegionLocation.h"
#include "window/SplitRegionButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

const QString reverseKey = QStringLiteral("reverseCoordDisplay");
const QString refetchTimerName = QStringLiteral("fwdRevFetchWork");

// The 1.5-point line between rows A and B (clear in single mode).
class MiddleLine final : public QWidget {
public:
    // The width stays 2 in single mode too, where only the painting stops, so the line's column
    // takes the same room in both modes.
    explicit MiddleLine(QWidget *parent) : QWidget(parent) { setFixedWidth(2); }
    bool drawn = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!drawn)
            return;
        QPainter p(this);
        p.fillRect(QRectF(0.25, 0, 1.5, height()), ui::Color::brandNavy.resolved(this));
    }
};

} // namespace

RegionAxisBar::RegionAxisBar(MultiRegionViewModel *viewModel, core::Settings *settings, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_settings(settings ? settings : &core::Settings::instance())
{
    setObjectName(QStringLiteral("regionAxisBar"));
    setFixedHeight(barHeight);
    m_lastReverseSetting = reverseCoordDisplay();

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_rows[0] = makeRow(Side::A);
    m_rows[1] = makeRow(Side::B);

    auto *groupA = new QWidget(this);
    auto *groupALayout = new QHBoxLayout(groupA);
    groupALayout->setContentsMargins(0, 0, 20, 0);
    groupALayout->setSpacing(0);
    // Captured as a QPointer, so an expand click after the view model's destruction passes null
    // instead of a dangling pointer.
    QPointer<MultiRegionViewModel> vm = m_vm;
    m_expandA = new ExpandButton([vm] { window::expandRegionAAction(vm); }, QStringLiteral("Go to Region A"), 90,
                                 groupA);
    m_expandA->setObjectName(QStringLiteral("expandButtonA"));
    groupALayout->addSpacing(4);
    groupALayout->addWidget(m_expandA);
    groupALayout->addWidget(m_rows[0].widget, 1);

    m_groupB = new QWidget(this);
    auto *groupBLayout = new QHBoxLayout(m_groupB);
    groupBLayout->setContentsMargins(20, 0, 0, 0);
    groupBLayout->setSpacing(0);
    groupBLayout->addWidget(m_rows[1].widget, 1);
    m_expandB = new ExpandButton([vm] { window::expandRegionBAction(vm); }, QStringLiteral("Go to Region B"), 0,
                                 m_groupB);
    m_expandB->setObjectName(QStringLiteral("expandButtonB"));
    groupBLayout->addWidget(m_expandB);
    groupBLayout->addSpacing(4);

    m_emptyRight = new QWidget(this);
    m_emptyRight->setObjectName(QStringLiteral("emptyRightHalf"));
    m_middle = new MiddleLine(this);

    // Group B and the empty right half have the same stretch, and viewModeChanged() shows just one
    // of them, so row A faces an equal partner in both modes.
    outer->addWidget(groupA, 1);
    outer->addWidget(m_middle);
    outer->addWidget(m_groupB, 1);
    outer->addWidget(m_emptyRight, 1);

    m_split = new SplitRegionButton(viewModel, 0.55, this);
    outer->addWidget(m_split);
    m_rotate = new RotateButton(viewModel, this);
    m_rotate->setObjectName(QStringLiteral("rotateButton"));
    outer->addWidget(m_rotate);

    if (m_vm) {
        connect(m_vm->panState(), &PanState::regionAChanged, this, [this] { regionChanged(Side::A); });
        connect(m_vm->panState(), &PanState::regionBChanged, this, [this] { regionChanged(Side::B); });
        connect(m_vm, &MultiRegionViewModel::viewModeChanged, this, &RegionAxisBar::viewModeChanged);
    }
    if (m_settings)
        connect(m_settings, &core::Settings::changed, this, &RegionAxisBar::settingChanged);
    // Both calls touch the rows and buttons made above, so they come last. The fields get no text
    // yet; that waits for the first showEvent().
    viewModeChanged();
    applyColours();
}

RegionAxisBar::Row RegionAxisBar::makeRow(Side side)
{
    Row row;
    const bool isB = side == Side::B;
    row.widget = new QWidget(this);
    row.widget->setObjectName(isB ? QStringLiteral("regionRowB") : QStringLiteral("regionRowA"));
    auto *layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);

    row.label = new QLabel(isB ? QStringLiteral("Region B") : QStringLiteral("Region A"), row.widget);
    row.label->setFont(ui::TextStyle::monospaced(11));
    row.label->setFixedWidth(60);
    row.label->setAlignment((isB ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);

    row.field = new AutocompleteLocationField(QString::fromUtf8(placeholderText),
                                              isB ? Qt::AlignRight : Qt::AlignLeft, row.widget);
    row.field->setObjectName(isB ? QStringLiteral("locationFieldB") : QStringLiteral("locationFieldA"));
    connect(row.field, &AutocompleteLocationField::submitted, this, [this, side] { submit(side); });

    if (m_vm)
        row.captured = isB ? m_vm->regionB() : m_vm->regionA();
    row.link = new RegionLinkButton(row.captured, m_vm ? m_vm->assembly() : QString(), row.widget);
    row.link->setObjectName(isB ? QStringLiteral("regionLinkB") : QStringLiteral("regionLinkA"));
    QPointer<MultiRegionViewModel> vm = m_vm;
    row.orientation = new OrientationButton(
        row.captured,
        [vm, side](const RegionSpec &region) {
            if (vm)
                commitOrientation(vm, side, region);
        },
        this, row.widget);

    // Row B mirrors row A, which puts both orientation buttons next to the middle line and the
    // labels at the outer ends.
    if (isB) {
        layout->addWidget(row.orientation);
        layout->addWidget(row.link);
        layout->addWidget(row.field, 1);
        layout->addWidget(row.label);
    } else {
        layout->addWidget(row.label);
        layout->addWidget(row.field, 1);
        layout->addWidget(row.link);
        layout->addWidget(row.orientation);
    }
    return row;
}

bool RegionAxisBar::reverseCoordDisplay() const
{
    return m_settings ? m_settings->boolValue(reverseKey, true) : true;
}

QString RegionAxisBar::text(Side side) const
{
    return m_rows[index(side)].field->text();
}

void RegionAxisBar::viewModeChanged()
{
    // Without a view model the bar looks as in single mode. Row B's orientation button vanishes
    // with its group, so only A's has to be hidden by itself.
    const bool multi = m_vm && m_vm->viewMode() == ViewMode::multi;
    static_cast<MiddleLine *>(m_middle)->drawn = multi;
    m_middle->update();
    m_groupB->setVisible(multi);
    m_emptyRight->setVisible(!multi);
    m_split->setVisible(!multi);
    m_rotate->setVisible(multi);
    m_expandA->setVisible(multi);
    m_expandB->setVisible(multi);
    m_rows[0].orientation->setVisible(multi);
}

void RegionAxisBar::applyColours()
{
    for (Row &row : m_rows) {
        QPalette pal = row.label->palette();
        // The colour is resolved for the present palette, which is why changeEvent() runs this
        // method again when the palette changes.
        pal.setColor(QPalette::WindowText, ui::Color::slateBlue.resolved(this));
        row.label->setPalette(pal);
        row.field->setForegroundColor(row.captured.reversed ? ui::Color::accentOrange()
                                                            : ui::Color::brandNavy.resolved(this));
    }
}

void RegionAxisBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void RegionAxisBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing writes the text, so hiding and showing the bar again does not wipe a
    // half-typed location.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    rewriteText(Side::A);
    rewriteText(Side::B);
}

void RegionAxisBar::regionChanged(Side side)
{
    if (!m_vm)
        return;
    Row &row = m_rows[index(side)];
    const RegionSpec &now = side == Side::A ? m_vm->regionA() : m_vm->regionB();
    // The view model notifies every assignment; only a real change rewrites.
    if (row.written && *row.written == now && row.captured == now)
        return;
    // Until the first rewrite `written` is empty, so early notifications always get here and
    // refresh the buttons. Afterwards a repeated region returns above and leaves half-typed text
    // in the field.
    row.captured = now;
    row.orientation->setRegion(now);
    row.link->setRegion(now, m_vm->assembly());
    if (m_shownOnce)
        rewriteText(side);
}

void RegionAxisBar::settingChanged(const QString &key)
{
    if (key != reverseKey)
        return;
    const bool now = reverseCoordDisplay();
    if (now == m_lastReverseSetting)
        return;
    m_lastReverseSetting = now;
    rewriteText(Side::A);
    rewriteText(Side::B);
}

void RegionAxisBar::rewriteText(Side side)
{
    if (!m_vm)
        return;
    Row &row = m_rows[index(side)];
    const RegionSpec &region = side == Side::A ? m_vm->regionA() : m_vm->regionB();
    // Both copies are brought up to date with what the field is about to show, so regionChanged()
    // can tell a repeated notification from a real change.
    row.captured = region;
    row.written = region;
    row.field->setForegroundColor(region.reversed ? ui::Color::accentOrange() : ui::Color::brandNavy.resolved(this));
    row.field->setText(regionspec::displayText(region, reverseCoordDisplay()));
    // A locus wider than the field shows its chromosome, not the tail of its end.
    row.field->setCursorPosition(0);
}

void RegionAxisBar::submit(Side side)
{
    Row &row = m_rows[index(side)];
    // Each submit raises the row's serial, and a coroutine goes on only if its number is still the
    // latest. Two quick submits get 1 and 2; when the first resumes it finds 2 and stops,
    // whichever lookup ends first.
    runSubmit(side, row.field->text(), ++row.submitSerial);
}

QCoro::Task<void> RegionAxisBar::runSubmit(Side side, QString text, quint64 serial)
{
    // The bar can be destroyed while resolve() is awaited, so afterwards `self` has to be tested
    // before m_rows, which is reached through `this`. The text is a by-value parameter for a like
    // reason: it must live in the coroutine's frame.
    QPointer<RegionAxisBar> self(this);
    QPointer<MultiRegionViewModel> vm = m_vm;
    if (!vm)
        co_return;
    // A copy from before the await: its direction goes to resolve(), and its text is put back in
    // the field if nothing was resolved.
    const RegionSpec captured = m_rows[index(side)].captured;
    const std::optional<RegionSpec> region =
        co_await regionspec::resolve(text, vm->chromSizes(), captured.reversed, reverseCoordDisplay());
    // A newer submit of this row decides; a bar or view model that went away
    // is not touched.
    if (!self || !vm || m_rows[index(side)].submitSerial != serial)
        co_return;
    Row &row = m_rows[index(side)];
    if (!region) {
        row.field->setText(regionspec::displayText(captured, reverseCoordDisplay()));
        co_return;
    }
    // Needed besides the rewrite in regionChanged(): if the typed locus equals the present region,
    // that method returns early and would leave the raw input standing.
    row.field->setText(regionspec::displayText(*region, reverseCoordDisplay()));
    // Done with the field: a caret blinking on in it would redraw it twice a
    // second while nothing else moves.
    row.field->clearFocus();
    commitTyped(vm, side, *region);
}

void RegionAxisBar::commitTyped(MultiRegionViewModel *vm, Side side, const RegionSpec &region)
{
    if (!vm)
        return;
    // The snapshots enclose the setter, one for the place left and one for the place reached. The
    // ChIP-seq data of both regions is cleared although only one was set.
    vm->pushNavSnapshot();
    side == Side::A ? vm->setRegionA(region) : vm->setRegionB(region);
    vm->pushNavSnapshot();
    vm->setChipDataA({});
    vm->setChipDataB({});
    // A typed locus is a jump: the tiles on screen rarely cover it, so a
    // coarse preview fills the map until the target arrives.
    vm->fetchTilesProgressive(0);
    vm->fetchTracks();
}

void RegionAxisBar::commitOrientation(MultiRegionViewModel *vm, Side side, const RegionSpec &region)
{
    if (!vm)
        return;
    vm->pushNavSnapshot();
    side == Side::A ? vm->setRegionA(region) : vm->setRegionB(region);
    // Unlike commitTyped(), this evens out the spans, and does so before the second snapshot so
    // that the recorded state has the final widths.
    vm->equalizeSpans();
    vm->pushNavSnapshot();
    vm->setChipDataA({});
    vm->setChipDataB({});
    // The timer is the view model's: it outlives the bar, dies with the model.
    auto *timer = vm->findChild<QTimer *>(refetchTimerName, Qt::FindDirectChildrenOnly);
    // Created and connected once for each view model. Later clicks find the timer by its name, so
    // a timeout runs one refetch, not one for every click.
    if (!timer) {
        timer = new QTimer(vm);
        timer->setObjectName(refetchTimerName);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
        timer->setInterval(orientationRefetchMs);
        QObject::connect(timer, &QTimer::timeout, vm, [vm] {
            vm->fetchTiles(0);
            vm->fetchTracks();
        });
    }
    // Starting a running timer begins its interval anew, so quick clicks on either row's
    // orientation button share one refetch after the last of them.
    timer->start();
}
