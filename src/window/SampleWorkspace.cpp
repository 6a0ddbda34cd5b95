/*
 * Stacks a sample's contact map, its tracks and its source fields in one column and keeps their
 * sizes, overlays and visibility in step with the view model and the app state. The width comes in
 * through setMapWidth, which makes the map half as high as wide; the height then follows the rows,
 * through event for this widget and through eventFilter for the overlays and the reported panel
 * size. Signals from the model and the state lead to refresh methods that read the current values
 * afresh, so these can be called again at no risk of a stale argument. The SV marker popover works
 * the same way: a click on the map only sets the state, and refreshPopover opens, replaces or
 * closes the popover to match it.
 */
#include "window/SampleWorkspace.h"

#include "app/BirdLoadingView.h"
#include "core/Text.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "viewer/map/ChromosomeMiniMapView.h"
#include "viewer/map/MultiRegionContactView.h"
#include "viewer/map/SVMarkerInfoPopover.h"
#include "viewer/tracks/BamTrackArea.h"
#include "viewer/tracks/ChipTrackArea.h"
#include "viewer/tracks/CytobandTrackArea.h"
#include "viewer/tracks/GeneDescriptionPopover.h"
#include "viewer/tracks/LinkageTrackArea.h"
#include "viewer/tracks/ReferenceTracksHeader.h"
#include "window/GenomicTickBar.h"
#include "window/LoadingOverlays.h"
#include "window/PerfHUDOverlay.h"
#include "window/RegionLocation.h"
#include "window/ResolutionTierSelector.h"
#include "window/ScaleAndZoomRow.h"
#include "window/TrackDisplayArea.h"
#include "window/TransitionOverlays.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString darkKey = QStringLiteral("isDarkMode");
// The gap between the map's edges and both the controls at the top right and the HUD at the bottom
// right.
constexpr int controlsPadding = 10;

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A box of rows. Laid out in less height than its rows need, it runs past
// its bottom instead of squeezing them: a row that grows has the boxes around
// it laid out one a turn, each in the height it had before (the workspace
// takes the new height last, and a paint may come first), and squeezed rows
// would be placed, and painted, over the row above them (the track stack over
// the lower part of the map, which cannot give way). A row that resizes itself
// (a track growing to its content) has the rows under it follow at once, not
// a turn later, after it has been painted over them.
class RowBox final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void setGeometry(const QRect &rect) override
    {
        // With rows that need 120 and a rectangle 100 high, the rows are laid out in 120 and the
        // last 20 run past the bottom. Rows whose height depends on their width are measured at
        // the width they are about to get.
        const int needed = hasHeightForWidth() ? minimumHeightForWidth(rect.width()) : minimumSize().height();
        // The base call resizes the rows, and their resize events come back through the
        // workspace's event filter to rowResized. The flag makes those calls return, and it is
        // restored when this method ends.
        const QScopedValueRollback placing(m_placing, true);
        QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(rect.width(), std::max(rect.height(), needed))));
    }
    // The rows under a row that resized itself move with its bottom now; the
    // layout's own turn then finds them in place.
    void rowResized(QWidget *row)
    {
        if (m_placing)
            return; // we resized it
        // Stays negative until the resized row is met, so the rows above it are not touched. If
        // that row starts at 10 and grows to a height of 50, the next visible row moves to 60 plus
        // the spacing. Hidden rows take no space and are passed over.
        int y = -1;
        for (int i = 0; QLayoutItem *item = itemAt(i); ++i) {
            QWidget *w = item->widget();
            if (!w || w->isHidden())
                continue;
            if (y >= 0)
                w->move(w->x(), y);
            if (y >= 0 || w == row)
                y = w->geometry().bottom() + 1 + std::max(0, spacing());
        }
    }

private:
    bool m_placing = false;
};

// Gives null for anything that is not a row of a RowBox, so the event filter can ask about
// whatever object it is watching.
RowBox *rowBoxOf(QObject *row)
{
    auto *parent = row->isWidgetType() ? static_cast<QWidget *>(row)->parentWidget() : nullptr;
    return parent ? dynamic_cast<RowBox *>(parent->layout()) : nullptr;
}

QFrame *verticalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

SampleWorkspace::SampleWorkspace(AppState *state, MultiRegionViewModel *vm, SourceFieldTexts *texts, QWidget *parent)
    : QWidget(parent), m_state(state), m_vm(vm), m_texts(texts)
{
    setObjectName(QStringLiteral("workspace"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_dataPanel = new QWidget(this);
    m_dataPanel->setObjectName(QStringLiteral("dataPanel"));
    auto *panel = new RowBox(m_dataPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    // The map stack is created as a child of the data panel, so the panel must exist by now.
    panel->addWidget(makeMapStack());

    // Everything under the map fades together with the track fade.
    m_tracks = new QWidget(m_dataPanel);
    m_tracks->setObjectName(QStringLiteral("trackStack"));
    auto *tracks = new RowBox(m_tracks);
    tracks->setContentsMargins(0, 0, 0, 0);
    tracks->setSpacing(0);
    m_tickBar = new GenomicTickBar(vm, vm->panState(), m_tracks);
    tracks->addWidget(m_tickBar);

    m_trackColumn = new QWidget(m_tracks);
    m_trackColumn->setObjectName(QStringLiteral("trackColumn"));
    auto *rows = new RowBox(m_trackColumn);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_cytobandRow = new tracks::CytobandTrackArea(vm, m_trackColumn);
    m_cytobandRow->setObjectName(QStringLiteral("cytobandTrack"));
    rows->addWidget(m_cytobandRow);
    auto *linkage = new tracks::LinkageTrackArea(vm, m_trackColumn);
    linkage->setObjectName(QStringLiteral("linkageTrack"));
    rows->addWidget(linkage);
    rows->addWidget(rule(m_trackColumn));
    m_readsRow = new tracks::BamTrackArea(vm, m_trackColumn);
    m_readsRow->setObjectName(QStringLiteral("readsTrack"));
    rows->addWidget(m_readsRow);
    rows->addWidget(rule(m_trackColumn)); // the reference tracks' separator
    auto *chip = new tracks::ChipTrackArea(vm, m_trackColumn);
    chip->setObjectName(QStringLiteral("chipTrack"));
    rows->addWidget(chip);
    m_refHeader = new ReferenceTracksHeader(state ? state->publicCatalog() : nullptr, vm, m_dataPanel, m_trackColumn);
    rows->addWidget(m_refHeader);
    tracks->addWidget(m_trackColumn);

    // These rows hold the loaded user tracks and a closing line; refreshUserRows shows the outer
    // box together with the source fields and the inner top part only when there is something
    // loaded.
    m_userRows = new QWidget(m_tracks);
    m_userRows->setObjectName(QStringLiteral("userTrackRows"));
    auto *user = new RowBox(m_userRows);
    user->setContentsMargins(0, 0, 0, 0);
    user->setSpacing(0);
    m_userRowsTop = new QWidget(m_userRows);
    auto *top = new RowBox(m_userRowsTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(rule(m_userRowsTop));
    m_trackDisplay = new TrackDisplayArea(vm, m_userRowsTop);
    top->addWidget(m_trackDisplay);
    user->addWidget(m_userRowsTop);
    user->addWidget(rule(m_userRows));
    tracks->addWidget(m_userRows);
    panel->addWidget(m_tracks);
    column->addWidget(m_dataPanel);

    // The source fields sit outside the data panel, so the panel's overlays do not cover them and
    // the reported panel size leaves them out.
    m_sourcePanels = makeSourcePanels();
    column->addWidget(m_sourcePanels);
    m_sourceDivider = rule(this);
    column->addWidget(m_sourceDivider);
    column->addStretch(1);

    // Over the whole panel, transparent for the mouse.
    m_splitOverlay = new SplitTransitionOverlay(vm, m_dataPanel);
    m_divider = new MultiModeTrackDivider(vm, m_dataPanel);
    m_dataPanel->installEventFilter(this);
    // Runs after all the rows have been added, since a row added later would go unwatched and the
    // rows under it would follow its resizing a turn late. The map stack is already being watched;
    // installing the same filter again does not make it run twice.
    for (QWidget *box : {m_dataPanel, m_tracks, m_trackColumn, m_userRows, m_userRowsTop})
        for (int i = 0; QLayoutItem *item = box->layout()->itemAt(i); ++i)
            if (item->widget())
                item->widget()->installEventFilter(this);

    // The boundary is kept because the divider also needs it when only the panel's height or the
    // view mode changes.
    connect(m_refHeader, &ReferenceTracksHeader::topBoundaryChanged, this, [this](int y) {
        m_refTracksBoundaryY = y;
        refreshDivider();
    });

    using VM = MultiRegionViewModel;
    for (auto signal : {&VM::cytobandsAChanged, &VM::cytobandsBChanged, &VM::tileAAChanged})
        connect(vm, signal, this, &SampleWorkspace::refreshTrackColumn);
    for (auto signal : {&VM::bedSrcAChanged, &VM::bedSrcBChanged, &VM::vcfSrcAChanged, &VM::vcfSrcBChanged,
                        &VM::bedFeaturesAChanged, &VM::bedFeaturesBChanged, &VM::vcfVariantsAChanged,
                        &VM::vcfVariantsBChanged})
        connect(vm, signal, this, &SampleWorkspace::refreshUserRows);
    // The fade is the product of two values, so a change of either must recompute it.
    connect(vm, &VM::trackFadeProgressChanged, this, &SampleWorkspace::refreshTrackFade);
    connect(vm, &VM::refreshFadeChanged, this, &SampleWorkspace::refreshTrackFade);
    connect(vm, &VM::viewModeChanged, this, &SampleWorkspace::refreshDivider);
    // After the pill has followed the same change.
    for (auto signal : {&VM::isLoadingChanged, &VM::isInSplitTransitionChanged, &VM::isInSingleTransitionChanged})
        connect(vm, signal, this, &SampleWorkspace::updateHitAreas);
    connect(vm, &VM::isInSingleTransitionChanged, this, &SampleWorkspace::refreshDivider);
    if (state) {
        connect(state, &AppState::hasBamTrackChanged, this, &SampleWorkspace::refreshTrackColumn);
        for (auto signal : {&AppState::svCallsChanged, &AppState::editsChanged, &AppState::annotationsChanged})
            connect(state, signal, this, &SampleWorkspace::refreshSvMarkers);
        connect(state, &AppState::svMarkerPopoverChanged, this, &SampleWorkspace::refreshPopover);
        connect(&state->settings(), &core::Settings::changed, this, [this](const QString &key) {
            if (key == darkKey && m_state) {
                const bool dark = m_state->settings().boolValue(darkKey, false);
                m_map->setInvertColors(dark);
                m_loadingOverlay->setInvertColors(dark);
            }
        });
        // Called only with a state, which the method uses without a test.
        installMapIntoState();
    }
    // The signals report later changes only, so the widgets are brought to the present state by
    // hand once.
    refreshTrackColumn();
    refreshUserRows();
    refreshTrackFade();
    refreshDivider();
    refreshSvMarkers();
    // Starts the map with no height until the owner gives a real width.
    setMapWidth(0);
}

SampleWorkspace::~SampleWorkspace()
{
    delete m_popover;
    // Another workspace may have put its own map into the state since; its pointer and capture
    // functions must then stay. If the map is still ours, all three are cleared so that the state
    // keeps nothing of a destroyed widget.
    if (m_state && m_state->contactMapView == m_map) {
        m_state->contactMapView = nullptr;
        m_state->captureContactMap = {};
        m_state->captureGuidelineOverlay = {};
    }
}

// The layers of this stack overlap, so they have no common layout; placeMapOverlays sets their
// places and their stacking order. Only the controls are arranged by a layout of their own.
QWidget *SampleWorkspace::makeMapStack()
{
    m_mapStack = new QWidget(m_dataPanel);
    m_mapStack->setObjectName(QStringLiteral("contactMapStack"));
    const bool dark = m_state && m_state->settings().boolValue(darkKey, false);
    // Without a state this is null, and the tier selector then uses the shared settings.
    core::Settings *settings = m_state ? &m_state->settings() : nullptr;

    m_map = new MultiRegionContactView(m_vm, m_mapStack);
    m_map->setObjectName(QStringLiteral("contactMap"));
    m_map->setInvertColors(dark);
    // The click only records the marker in the state. The popover opens when the state reports the
    // change, so a marker set from elsewhere opens it in the same way.
    connect(m_map, &MultiRegionContactView::svMarkerClicked, this, [this](const SVMarkerPopoverState &s) {
        if (m_state)
            m_state->setSvMarkerPopover(s);
    });
    // Between the map and its controls: hides all but the expanding block.
    m_mask = new SingleTransitionMask(m_vm, m_mapStack);

    m_mapControls = new QWidget(m_mapStack);
    m_mapControls->setObjectName(QStringLiteral("mapControls"));
    auto *controls = new QVBoxLayout(m_mapControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    m_miniMap = new ChromosomeMiniMapView(m_vm, m_mapControls);
    controls->addWidget(m_miniMap, 0, Qt::AlignRight);
    m_scaleAndZoom = new ScaleAndZoomRow(m_vm, m_mapControls);
    controls->addWidget(m_scaleAndZoom, 0, Qt::AlignRight);
    m_tiers = new ResolutionTierSelector(m_vm, settings, m_mapControls);
    controls->addWidget(m_tiers, 0, Qt::AlignRight);

    m_loadingOverlay = new ContactLoadingOverlay(m_vm, dark, settings, m_mapStack);
    // The bird flaps in a window of its own and draws what lies beneath it:
    // the map's pixels, read back after each frame, and the mask over them.
    QPointer<BirdLoadingView> bird = m_loadingOverlay->bird();
    bird->setBackdrop([this](QPainter &p) { paintBirdBackdrop(p); });
    // The callback is held by the map's view, which may outlive the bird, so the bird is held by a
    // guarded pointer and tested on each call.
    m_map->metalView()->onReadBack = [bird] {
        if (bird)
            bird->update();
    };
    for (auto signal : {&MultiRegionViewModel::isInSingleTransitionChanged,
                        &MultiRegionViewModel::singleTransitionAnchorChanged})
        connect(m_vm, signal, bird.data(), qOverload<>(&QWidget::update));
    // The zoom reaches the backdrop through the mask here; the map's own new pixels are announced
    // by the read-back. With no mask there is nothing more to repaint.
    connect(m_vm, &MultiRegionViewModel::contactMapZoomProgressChanged, bird.data(), [this, bird] {
        if (m_mask->isMasking())
            bird->update();
    });
    m_hud = new PerfHUDOverlay(m_vm, settings, m_mapStack);
    // Their layout requests and show events tell eventFilter that they may need a new size and
    // place.
    for (QWidget *w : {static_cast<QWidget *>(m_mapControls), static_cast<QWidget *>(m_loadingOverlay),
                       static_cast<QWidget *>(m_hud)})
        w->installEventFilter(this);
    m_mapStack->installEventFilter(this);
    return m_mapStack;
}

QWidget *SampleWorkspace::makeSourcePanels()
{
    auto *panels = new QWidget(this);
    panels->setObjectName(QStringLiteral("sourcePanels"));
    auto *column = new QVBoxLayout(panels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (auto [a, b] : {std::pair{SourceField::bedA, SourceField::bedB}, std::pair{SourceField::vcfA, SourceField::vcfB}}) {
        // Draws the line between the BED row and the VCF row, not above the first.
        if (a == SourceField::vcfA)
            column->addWidget(rule(panels));
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(makeSourceField(a), 1);
        row->addWidget(verticalDivider(panels));
        row->addWidget(makeSourceField(b), 1);
        column->addLayout(row);
    }
    return panels;
}

QWidget *SampleWorkspace::makeSourceField(SourceField field)
{
    const bool bed = field == SourceField::bedA || field == SourceField::bedB;
    const QString label = bed ? QStringLiteral("BED") : QStringLiteral("VCF");
    auto *box = new QWidget(this);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    const QFont mono = ui::TextStyle::monospaced(11);
    auto *name = new QLabel(label, box);
    name->setFont(mono);
    name->setFixedWidth(32);
    auto *edit = new QLineEdit(box);
    edit->setFont(mono);
    edit->setPlaceholderText(QStringLiteral("Local path or HTTPS URL to .") + label.toLower());
    // Set before textChanged is connected, so filling in the kept text does not write it back.
    edit->setText(text(field));
    auto *clear = new QPushButton(QStringLiteral("Clear"), box);
    // The field's number indexes both arrays, and other methods turn 0 to 3 back into fields, so
    // the four enum values must stay within that range.
    const int i = int(field);
    edit->setObjectName(QStringLiteral("sourceEdit%1").arg(i));
    clear->setObjectName(QStringLiteral("sourceClear%1").arg(i));
    m_edits[i] = edit;
    m_clears[i] = clear;
    // Each edit is kept in the shared texts at once, but the source itself changes only on Return
    // or Clear.
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &t) { text(field) = t; });
    connect(edit, &QLineEdit::returnPressed, this, [this, field] { submitSource(field); });
    connect(clear, &QPushButton::clicked, this, [this, field] { clearSource(field); });
    row->addWidget(name);
    row->addWidget(edit, 1);
    row->addWidget(clear);
    return box;
}

QLineEdit *SampleWorkspace::sourceEdit(SourceField field) const
{
    return m_edits[int(field)];
}

QPushButton *SampleWorkspace::clearButton(SourceField field) const
{
    return m_clears[int(field)];
}

QString &SampleWorkspace::text(SourceField field)
{
    // Without a store of texts the reference still needs something to point to, so reads and
    // writes land here.
    static QString scratch;
    if (!m_texts)
        return scratch;
    switch (field) {
    case SourceField::bedA:
        return m_texts->bedA;
    case SourceField::bedB:
        return m_texts->bedB;
    case SourceField::vcfA:
        return m_texts->vcfA;
    case SourceField::vcfB:
        break;
    }
    return m_texts->vcfB;
}

// The source that the model has set, as opposed to text, which is what the field holds and may not
// have been submitted.
std::optional<QString> SampleWorkspace::source(SourceField field) const
{
    if (!m_vm)
        return std::nullopt;
    switch (field) {
    case SourceField::bedA:
        return m_vm->bedSrcA();
    case SourceField::bedB:
        return m_vm->bedSrcB();
    case SourceField::vcfA:
        return m_vm->vcfSrcA();
    case SourceField::vcfB:
        break;
    }
    return m_vm->vcfSrcB();
}

void SampleWorkspace::submitSource(SourceField field)
{
    if (!m_vm)
        return;
    // The text goes to the service as typed; it is never opened here.
    const QString typed = m_edits[int(field)]->text();
    // An empty field counts as no source rather than as a source with an empty name.
    std::optional<QString> src = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    switch (field) {
    case SourceField::bedA:
        m_vm->setBedSrcA(src);
        break;
    case SourceField::bedB:
        m_vm->setBedSrcB(src);
        break;
    case SourceField::vcfA:
        m_vm->setVcfSrcA(src);
        break;
    case SourceField::vcfB:
        m_vm->setVcfSrcB(src);
        break;
    }
    m_vm->fetchTracks();
}

void SampleWorkspace::clearSource(SourceField field)
{
    if (!m_vm)
        return;
    // Takes away the loaded rows along with the source, so the tracks go at once without a fetch.
    switch (field) {
    case SourceField::bedA:
        m_vm->setBedSrcA(std::nullopt);
        m_vm->setBedFeaturesA({});
        break;
    case SourceField::bedB:
        m_vm->setBedSrcB(std::nullopt);
        m_vm->setBedFeaturesB({});
        break;
    case SourceField::vcfA:
        m_vm->setVcfSrcA(std::nullopt);
        m_vm->setVcfVariantsA({});
        break;
    case SourceField::vcfB:
        m_vm->setVcfSrcB(std::nullopt);
        m_vm->setVcfVariantsB({});
        break;
    }
    // Clearing the field also empties its kept text, through textChanged.
    m_edits[int(field)]->clear();
}

bool SampleWorkspace::showsSourcePanels(const MultiRegionViewModel &vm)
{
    return vm.bedSrcA() || vm.bedSrcB() || vm.vcfSrcA() || vm.vcfSrcB();
}

void SampleWorkspace::showSourcePanels()
{
    if (!m_vm)
        return;
    // Read before the request is recorded, because it decides below whether unsubmitted text is
    // kept: if the fields were already on screen the user may be typing in them, and the text
    // stays.
    const bool shown = m_sourcePanelsRequested || showsSourcePanels(*m_vm);
    QLineEdit *first = nullptr;
    for (int i = 0; i < 4; ++i) {
        if (source(SourceField(i)))
            continue;
        // A text left from another viewer is no source of this one.
        if (!shown)
            m_edits[i]->clear();
        // The first field without a source gets the focus; those in use are skipped.
        if (!first)
            first = m_edits[i];
    }
    // Lets the fields show although no source is set. If one is set, refreshUserRows drops the
    // request again, and the fields show because of the source.
    m_sourcePanelsRequested = true;
    refreshUserRows();
    if (first)
        first->setFocus(Qt::ShortcutFocusReason);
}

void SampleWorkspace::setMapWidth(int width)
{
    m_mapWidth = std::max(0, width);
    if (m_mapWidth > 0) {
        // A width of 1,000 gives a map 500 high; an odd width such as 1,001 is halved downwards,
        // also to 500.
        m_mapStack->setFixedSize(m_mapWidth, m_mapWidth / 2);
        setFixedWidth(m_mapWidth);
    } else {
        // Free wide, no height, until the width is known.
        m_mapStack->setMinimumWidth(0);
        m_mapStack->setMaximumWidth(QWIDGETSIZE_MAX);
        m_mapStack->setFixedHeight(0);
    }
    m_scaleAndZoom->setMapWidth(m_mapWidth);
    m_splitOverlay->setMapWidth(m_mapWidth);
    // Applies the new row sizes now rather than on a later turn, so that adjustSize and the two
    // placements below work with final sizes.
    layout()->activate();
    adjustSize();
    // Called directly because a resize event, which would also lead here, comes only when a size
    // really changes.
    placeMapOverlays();
    placePanelOverlays();
}

void SampleWorkspace::placeMapOverlays()
{
    const QSize stack = m_mapStack->size();
    m_map->setGeometry(0, 0, stack.width(), stack.height());
    m_mask->setGeometry(m_map->geometry());
    const QSize controls = m_mapControls->sizeHint();
    // With a stack 1,000 wide and controls 200 wide, the left edge falls at 790, which leaves the
    // gap of 10 on the right.
    m_mapControls->setGeometry(stack.width() - controls.width() - controlsPadding, controlsPadding, controls.width(),
                               controls.height());
    m_loadingOverlay->setGeometry(QRect(QPoint(0, 0), m_loadingOverlay->sizeHint()));
    const QWidget *birdPlace = m_loadingOverlay->birdPlace();
    ContactMapMetalView *metal = m_map->metalView();
    // Both corners are taken in the stack's coordinates and subtracted, which gives the bird's
    // place as the map's view sees it. The area read back then matches the bird exactly, and
    // paintBirdBackdrop can draw the image at its origin.
    metal->setReadBackRect(
        QRect(birdPlace->mapTo(m_mapStack, QPoint()) - metal->mapTo(m_mapStack, QPoint()), birdPlace->size()));
    // Anchored at the bottom-right corner; rows that would pass the map's top
    // edge are left out rather than cut.
    m_hud->setAvailableHeight(stack.height() > 0 ? std::max(1, stack.height() - 2 * controlsPadding) : 0);
    // Read after the available height has been set, since that limit decides how many rows the
    // panel has.
    const QSize hud = m_hud->sizeHint();
    m_hud->setGeometry(stack.width() - hud.width() - controlsPadding, stack.height() - hud.height() - controlsPadding,
                       hud.width(), hud.height());
    // Built from the children's places, so it follows the placing above.
    updateHitAreas();
    // Each call puts its widget on top of the others, so the order sets the layers: the map
    // lowest, then the mask, the controls, the loading overlay and the HUD.
    m_mask->raise();
    m_mapControls->raise();
    m_loadingOverlay->raise();
    m_hud->raise();
}

// The controls' empty space and a dimmed zoom pill let the pointer through
// to the map beneath, as only their drawn parts take it.
void SampleWorkspace::updateHitAreas()
{
    QRegion controls;
    for (QWidget *child : {static_cast<QWidget *>(m_miniMap), static_cast<QWidget *>(m_tiers)})
        controls += child->geometry();
    ZoomPill *pill = m_scaleAndZoom->pill();
    // The scale bar and the pill lie inside the row, so their rectangles are shifted by the row's
    // position to fit the coordinates of the controls. The mini map and the tier selector are
    // direct children and need no shift.
    const QPoint row = m_scaleAndZoom->pos();
    controls += m_scaleAndZoom->scaleBar()->geometry().translated(row);
    if (!pill->isPillDisabled())
        controls += pill->geometry().translated(row);
    m_mapControls->setMask(controls);
    QRegion overlay;
    for (QWidget *child : m_loadingOverlay->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            overlay += child->geometry();
    m_loadingOverlay->setMask(overlay);
}

void SampleWorkspace::paintBirdBackdrop(QPainter &p)
{
    const QWidget *birdPlace = m_loadingOverlay->birdPlace();
    const QImage &under = m_map->metalView()->readBackImage();
    if (under.isNull())
        p.fillRect(birdPlace->rect(), m_map->invertColors() ? Qt::black : Qt::white); // before the first frame
    else
        p.drawImage(QPoint(), under);
    if (m_mask->isMasking()) {
        // Moves the painter from the bird's coordinates to the mask's. With the mask at (0, 0) and
        // the bird at (40, 30) the shift is (-40, -30), so the part of the mask that lies over the
        // bird lands on it.
        p.translate(m_mask->mapTo(m_mapStack, QPoint()) - birdPlace->mapTo(m_mapStack, QPoint()));
        m_mask->paint(p);
    }
}

void SampleWorkspace::placePanelOverlays()
{
    const QRect r = m_dataPanel->rect();
    m_splitOverlay->setGeometry(r);
    m_divider->setGeometry(r);
    // The divider is raised last and so lies over the split overlay.
    m_splitOverlay->raise();
    m_divider->raise();
    refreshDivider();
}

// Sized while its column was hidden (a jump from the dashboard), the layout
// counted the unshown rows as empty and the scroll area never resizes us: fit
// again now that the rows count.
void SampleWorkspace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mapWidth > 0)
        setMapWidth(m_mapWidth);
}

// The scroll area leaves our size to us: when a row under the map grows or
// shrinks (tracks arrive, the reads row comes and goes), take the new height,
// or the layout squeezes the rows over the fixed-size map.
bool SampleWorkspace::event(QEvent *event)
{
    // The base class handles the request first, so the size hint below is asked for afterwards.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && m_mapWidth > 0) {
        // Only a different height is applied, so repeated requests come to rest once the height
        // fits.
        const int fitted = sizeHint().height();
        if (fitted != height())
            resize(width(), fitted);
    }
    return handled;
}

bool SampleWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Comes before the overlay work, so the rows underneath have already moved when anything is
    // placed by their positions.
    if (type == QEvent::Resize)
        if (RowBox *box = rowBoxOf(watched))
            box->rowResized(static_cast<QWidget *>(watched));
    if (watched == m_dataPanel && type == QEvent::Resize) {
        placePanelOverlays();
        // Reported after the layout pass that produced the size.
        if (!m_sizeReportQueued) {
            // Several resizes in one turn share a single report; reportPanelSize clears the flag.
            m_sizeReportQueued = true;
            QTimer::singleShot(0, this, [this] { reportPanelSize(); });
        }
    } else if (watched == m_mapStack && type == QEvent::Resize) {
        placeMapOverlays();
    } else if ((watched == m_mapControls || watched == m_loadingOverlay || watched == m_hud) &&
               (type == QEvent::LayoutRequest || type == QEvent::Show ||
                (watched == m_hud && type == QEvent::Resize))) {
        // The panel grows from its top-left corner when rows come: placed
        // again, its bottom stays inside the map.
        QTimer::singleShot(0, this, [this] { placeMapOverlays(); });
    }
    // The events are only watched here, and the widgets still receive them.
    return QWidget::eventFilter(watched, event);
}

void SampleWorkspace::reportPanelSize()
{
    m_sizeReportQueued = false;
    // Reads the size now rather than when the report was queued, so the last of several resizes
    // counts.
    const QSizeF size = m_dataPanel->size();
    if (m_state)
        m_state->dataPanelSize = size;
    m_splitOverlay->setDataPanelHeight(size.height());
    refreshDivider();
}

void SampleWorkspace::refreshTrackColumn()
{
    if (!m_vm)
        return;
    const bool cytobands = !m_vm->cytobandsA().isEmpty() || !m_vm->cytobandsB().isEmpty();
    const bool tile = m_vm->tileAA().has_value();
    const bool reads = m_state && m_state->hasBamTrack();
    // isHidden tells the column's own state, while isVisible would also be false under a hidden
    // parent. When hidden equals wanted the two disagree, so setVisible is called only for a real
    // change. The same test is used for the other rows.
    if (m_trackColumn->isHidden() == (cytobands || tile))
        m_trackColumn->setVisible(cytobands || tile);
    if (m_cytobandRow->isHidden() == cytobands)
        m_cytobandRow->setVisible(cytobands);
    // The reads row needs a BAM track, but it lies inside the track column and so stays out of
    // sight until cytobands or a tile have come.
    if (m_readsRow->isHidden() == reads)
        m_readsRow->setVisible(reads);
}

void SampleWorkspace::refreshUserRows()
{
    if (!m_vm)
        return;
    // A set source takes over from the menu's request.
    if (showsSourcePanels(*m_vm))
        m_sourcePanelsRequested = false;
    // Since a set source has ended the request, clearing the last source hides the fields again.
    const bool panels = m_sourcePanelsRequested || showsSourcePanels(*m_vm);
    const bool loaded = !m_vm->bedFeaturesA().empty() || !m_vm->vcfVariantsA().empty() ||
                        !m_vm->bedFeaturesB().empty() || !m_vm->vcfVariantsB().empty();
    // These three follow one value, so the state of the first stands for all of them. Showing or
    // hiding one of them elsewhere would break that.
    if (m_sourcePanels->isHidden() == panels) {
        m_sourcePanels->setVisible(panels);
        m_sourceDivider->setVisible(panels);
        m_userRows->setVisible(panels);
    }
    // Sits inside the user rows, so loaded features show only while those rows are shown too.
    if (m_userRowsTop->isHidden() == loaded)
        m_userRowsTop->setVisible(loaded);
    for (int i = 0; i < 4; ++i) {
        const bool set = source(SourceField(i)).has_value();
        if (m_clears[i]->isHidden() == set)
            m_clears[i]->setVisible(set);
    }
}

double SampleWorkspace::trackFade() const
{
    // Two fades at once multiply: 0.5 and 0.5 give 0.25. Without a model the tracks are fully
    // opaque.
    return m_vm ? m_vm->trackFadeProgress() * m_vm->refreshFade() : 1.0;
}

void SampleWorkspace::refreshTrackFade()
{
    const double fade = trackFade();
    // The effect costs a render pass per frame: only while fading.
    if (fade < 1.0) {
        // One effect is kept for the whole fade, and each step only changes its opacity.
        if (!m_fadeEffect) {
            m_fadeEffect = new QGraphicsOpacityEffect(m_tracks);
            m_tracks->setGraphicsEffect(m_fadeEffect);
        }
        m_fadeEffect->setOpacity(fade);
    } else if (m_fadeEffect) {
        m_tracks->setGraphicsEffect(nullptr); // deletes it
        // The widget owns the effect and has just destroyed it, so the pointer is reset; the next
        // fade then makes a new one.
        m_fadeEffect = nullptr;
    }
}

void SampleWorkspace::refreshDivider()
{
    if (!m_vm)
        return;
    // Left out while changing to single mode, when the view mode can still be multi.
    const bool show = m_vm->viewMode() == ViewMode::multi && !m_vm->isInSingleTransition();
    if (m_divider->isHidden() == show)
        m_divider->setVisible(show);
    // Passed on even while hidden, so the divider has the right measures as soon as it shows.
    m_divider->setInputs(m_dataPanel->height(), m_refTracksBoundaryY);
}

void SampleWorkspace::refreshSvMarkers()
{
    if (m_state)
        m_map->setSvMarkerInputs(m_state->svCalls(), m_state->edits(), m_state->annotations());
}

void SampleWorkspace::installMapIntoState()
{
    // The capture functions are kept in the app state and can be called after the map is gone.
    // They hold a guarded pointer and give none in that case, as they do for an empty image.
    QPointer<MultiRegionContactView> map(m_map);
    m_state->contactMapView = m_map;
    m_state->captureContactMap = [map]() -> std::optional<QImage> {
        if (!map)
            return std::nullopt;
        QImage image = map->captureContactMapImage();
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    };
    m_state->captureGuidelineOverlay = [map]() -> std::optional<QImage> {
        if (!map)
            return std::nullopt;
        QImage image = map->captureGuidelineOverlayImage();
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    };
}

// --- SV marker popover ---

QPointF SampleWorkspace::popoverAnchorUnit(double anchorX, double anchorY, QSizeF mapSize)
{
    // Brings a position into 0 to 1: at a width of 1,200, 300 gives 0.25, 1,500 gives 1 and -20
    // gives 0. An extent below 1 counts as 1, so a map with no size causes no division by zero.
    auto unit = [](double v, double extent) {
        const double u = v / std::max(1.0, extent);
        return u > 0 ? std::min(u, 1.0) : 0.0;
    };
    return QPointF(unit(anchorX, mapSize.width()), unit(anchorY, mapSize.height()));
}

std::optional<qint64> SampleWorkspace::svRowIndexForKey(const QString &variantKey, qint64 rowCount)
{
    // The row number is the part after the first colon; the part before it is not checked. "a:12"
    // gives 12 when there are 20 rows and none when there are 12, as the last row is then 11. A
    // key without a number part gives a single piece and so none.
    const QStringList pieces = regionspec::splitOnce(variantKey, u':');
    if (pieces.size() != 2)
        return std::nullopt;
    const auto index = core::parseStrictInt64(pieces.at(1));
    if (!index || *index < 0 || *index >= rowCount)
        return std::nullopt;
    return index;
}

void SampleWorkspace::refreshPopover()
{
    if (!m_state)
        return;
    const auto &state = m_state->svMarkerPopover();
    // Nothing to do if the same marker is already shown, or if none is wanted and none was before.
    // The same marker without a popover goes on, since the map may have been hidden at the first
    // try.
    if (state == m_popoverState && (m_popover || !state))
        return;
    m_popoverState = state;
    if (m_popover) {
        // A replaced or cleared popover goes without acting.
        m_popover->disconnect(this);
        // With the connections to this object cut, the dismissed handler does not run and cannot
        // clear the marker that has just replaced the old one. The map's own connection remains,
        // so it still hears that the popover closed.
        m_popover->close();
        m_popover->deleteLater();
    }
    if (!state || !m_map->isVisible())
        return;
    const QPointF unit = popoverAnchorUnit(state->anchorX, state->anchorY, m_map->size());
    // Back to map pixels after the clamping, so a marker position outside the map is anchored at
    // its edge.
    const QPointF anchor(unit.x() * m_map->width(), unit.y() * m_map->height());
    SVMarkerInfoPopover *popover = SVMarkerInfoPopover::showAt(state->marker, m_map, anchor);
    m_popover = popover;
    // A copy, because the actions run on a later turn, when the state may already have dropped its
    // marker.
    const SVMarkersState::SVMarker marker = state->marker;
    // Queued, so the popover closes before the action's work runs.
    connect(popover, &SVMarkerInfoPopover::goToRequested, this,
            [this, marker] { QTimer::singleShot(0, this, [this, marker] { goToMarkerSV(marker); }); });
    connect(popover, &SVMarkerInfoPopover::editRequested, this,
            [this, marker] { QTimer::singleShot(0, this, [this, marker] { editMarkerSV(marker); }); });
    connect(popover, &SVMarkerInfoPopover::closed, m_map, &MultiRegionContactView::popupClosed);
    connect(popover, &SVMarkerInfoPopover::dismissed, this, [this] {
        // Reset before the state is told: the change then finds nothing new in refreshPopover,
        // which returns without closing a popover that is already on its way out.
        m_popoverState.reset();
        if (m_state)
            m_state->setSvMarkerPopover(std::nullopt);
    });
}

void SampleWorkspace::goToMarkerSV(const SVMarkersState::SVMarker &marker)
{
    if (!m_state)
        return;
    // Clears the marker whatever happens next, so the popover does not stay when the row cannot be
    // found.
    m_state->setSvMarkerPopover(std::nullopt);
    const auto &info = m_state->sampleInfo();
    if (!info || !info->results.svs)
        return;
    const auto &rows = info->results.svs->data;
    // The key is checked against the present number of rows, because the results may differ from
    // those the marker was made from.
    const auto index = svRowIndexForKey(marker.variantKey, qint64(rows.size()));
    if (!index)
        return;
    // Changed only once the row is known to exist, so a key that is out of range leaves the table
    // and its highlight alone. Both are set before the jump itself.
    m_state->setActiveSampleVariantType(SampleVariantType::sv);
    m_state->setPendingHighlightVariantKey(marker.variantKey);
    m_state->goToSvRow(rows[*index], marker.variantKey);
}

void SampleWorkspace::editMarkerSV(const SVMarkersState::SVMarker &marker)
{
    if (!m_state)
        return;
    m_state->setSvMarkerPopover(std::nullopt);
    m_state->setActiveSampleVariantType(SampleVariantType::sv);
    // Hands over just the key and, unlike goToMarkerSV, does not look the row up first.
    m_state->setPendingEditVariantKey(marker.variantKey);
}
