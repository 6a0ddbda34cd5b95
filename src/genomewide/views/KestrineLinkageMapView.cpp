/*
 * Shows the genome-wide linkage matrix of the open sample as one canvas under the shared header,
 * with the SVs marked on it. Signals from the model and the application state don't repaint from
 * fresh data themselves: they mark cached parts stale, and the next paint, hover or header refresh
 * rebuilds what it needs through base() and svEntries(). The matrix image takes a separate path,
 * from a keyed request through a build on a later turn of the event loop to a timed cross-fade.
 * Pointer moves set the hover, which drives the readout, the point-of-interest row and what a
 * click opens. Painting and hit testing take their layout from the same canvasLayout(), so a hit
 * agrees with what is drawn.
 */
#include "genomewide/views/KestrineLinkageMapView.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/PointerCanvas.h"
#include "genomewide/views/LinkageMapThresholdSlider.h"

#include "app/AppState.h"
#include "app/BirdLoadingView.h"
#include "core/Settings.h"
#include "genomewide/IdeogramViewModel.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString darkModeKey = QStringLiteral("isDarkMode");
const QString hideSvsKey = QStringLiteral("hideStructuralVariants");

} // namespace

// The canvas: paints the frame and turns pointer events into the view's hover

KestrineLinkageMapView::KestrineLinkageMapView(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_hover(this, [this] { m_canvas->update(); })
{
    setObjectName(QStringLiteral("linkageMapView"));
    m_header = new genomewide::GenomeWideHeader(SvLegendShape::circle, false, &state->settings(), this);
    m_canvas = new genomewide::PointerCanvas({[this](QPainter &p) { paintCanvas(p); },
                                           [this](QPointF at) { hoverAt(at); }, [this] { leaveCanvas(); },
                                           [this] { handleCanvasTap(); }},
                                          this);
    m_canvas->setObjectName(QStringLiteral("linkageCanvas"));
    m_canvas->setFixedHeight(int(std::ceil(LinkageCanvasLayout::canvasHeight(LinkageCanvasLayout::defaultContainerWidth))));
    // Placed by hand, not by a layout: a parent's layout asks a widget with a
    // layout that layout's height for a width, never heightForWidth() below.
    placeChildren();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The canvas animates only while a cross-fade runs.
    m_fadeTimer.setInterval(16);
    // A tick only asks for a repaint; paintCanvas() reads the fade's progress itself.
    // applyMatrixImage() starts the timer, and finishMatrixFade() or a new model stops it.
    connect(&m_fadeTimer, &QTimer::timeout, m_canvas, qOverload<>(&QWidget::update));

    connect(m_header, &genomewide::GenomeWideHeader::connectClicked, this, [this] {
        if (m_state)
            m_state->loadCurrentSampleMcool();
    });
    connect(state, &AppState::ideogramVMChanged, this, &KestrineLinkageMapView::attachModel);
    // The stale flag must be set before refreshHeader(), because the readout of a hovered SV looks
    // its call up in svEntries() and would otherwise find the old list.
    auto svsChanged = [this] {
        m_svsDirty = true;
        refreshHeader();
        m_canvas->update();
    };
    connect(state, &AppState::svCallsChanged, this, svsChanged);
    connect(state, &AppState::editsChanged, this, svsChanged);
    connect(state, &AppState::annotationsChanged, this, svsChanged);
    // Dark mode is part of the image's key, so the switch leads to a new matrix image as well as a
    // repaint. Hiding the SVs leaves the cached entries alone: the flag is read afresh on every
    // paint and hit test.
    connect(&state->settings(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == darkModeKey) {
            refreshSlider();
            refreshHeader();
            later([this] { rebuildMatrixImageIfNeeded(); });
            m_canvas->update();
        } else if (key == hideSvsKey) {
            refreshHeader();
            m_canvas->update();
        }
    });
    // Comes last because it refreshes the header, the slider and the canvas, which must exist by
    // then.
    attachModel();
}

KestrineLinkageMapView::~KestrineLinkageMapView() = default;

// Runs once at construction and again whenever the state reports another model, which may be null.
// Everything derived from the old model is dropped before the header and slider are refreshed,
// since those read the caches again.
void KestrineLinkageMapView::attachModel()
{
    if (m_ivm)
        disconnect(m_ivm, nullptr, this, nullptr);
    m_ivm = m_state ? m_state->ideogramVM() : nullptr;
    // A persistent dashboard view starts each sample afresh.
    m_image.reset();
    m_canvasCache.clear();
    m_fadeTimer.stop();
    m_hover.reset();
    m_lastPoiBin.reset();
    m_hoverCursor.reset();
    m_base.reset();
    m_marksDirty = true;
    if (m_ivm) {
        IdeogramViewModel *ivm = m_ivm;
        // The SV marks are worked out from the lookup in base() and the resolution, so the two
        // caches go stale together. Resetting only the base would leave marks placed by the old
        // bins.
        auto layoutChanged = [this] {
            m_base.reset();
            m_marksDirty = true;
            m_canvas->update();
        };
        connect(ivm, &IdeogramViewModel::loadStateChanged, this, [this, layoutChanged] {
            layoutChanged();
            refreshHeader();
            later([this] { ensureLinkageMatrix(); });
        });
        connect(ivm, &IdeogramViewModel::loadingStageChanged, this, &KestrineLinkageMapView::refreshHeader);
        connect(ivm, &IdeogramViewModel::matrixStateChanged, this, [this] {
            refreshHeader();
            refreshSlider();
            later([this] { rebuildMatrixImageIfNeeded(); });
        });
        connect(ivm, &IdeogramViewModel::matrixVersionChanged, this, [this, layoutChanged] {
            layoutChanged();
            later([this] { rebuildMatrixImageIfNeeded(); });
        });
        // The user's range is part of the image's key, so moving a threshold asks for a new image.
        // The bins and SV marks don't depend on it and stay cached.
        connect(ivm, &IdeogramViewModel::linkageRangeChanged, this, [this] {
            refreshSlider();
            later([this] { rebuildMatrixImageIfNeeded(); });
        });
        for (auto signal : {&IdeogramViewModel::matrixChromBinsChanged, &IdeogramViewModel::matrixTotalBinsChanged,
                            &IdeogramViewModel::matrixResolutionChanged, &IdeogramViewModel::fullMatrixChanged})
            connect(ivm, signal, this, layoutChanged);
        // The paint reads these rows straight from the model, so no cache here has to be dropped.
        for (auto signal : {&IdeogramViewModel::matrixRowSumsChanged, &IdeogramViewModel::linkagePoiRowChanged})
            connect(ivm, signal, m_canvas, qOverload<>(&QWidget::update));
    }
    refreshHeader();
    refreshSlider();
    m_canvas->update();
    // A view that isn't visible leaves these two steps to showEvent(), which queues the same pair.
    if (isVisible())
        later([this] {
            ensureLinkageMatrix();
            rebuildMatrixImageIfNeeded();
        });
}

bool KestrineLinkageMapView::hideSVs() const
{
    return m_state && m_state->settings().boolValue(hideSvsKey, false);
}

bool KestrineLinkageMapView::isDarkMode() const
{
    return m_state && m_state->settings().boolValue(darkModeKey, false);
}

bool KestrineLinkageMapView::isGenomeWideLoading() const
{
    return m_ivm
           && (m_ivm->loadState().is(IdeogramViewModel::LoadState::Case::loading)
               || m_ivm->matrixState().is(IdeogramViewModel::LoadState::Case::loading));
}

// Builds the chromosome layout on first use and keeps it until m_base is reset. The matrix's own
// bins are preferred; before they are there, a fallback made from the chromosome sizes lets the
// canvas show its frame. The returned reference is good only until the next reset.
const KestrineLinkageMapView::Base &KestrineLinkageMapView::base() const
{
    if (m_base)
        return *m_base;
    Base b;
    if (m_ivm) {
        if (!m_ivm->matrixChromBins().empty()) {
            b.chromBins = m_ivm->matrixChromBins();
            b.totalBins = m_ivm->matrixTotalBins();
        } else {
            b.chromBins = fallbackLinkageLayout(m_ivm->chromSizes());
            // The total is the end of the last chromosome: one that starts at bin 3000 and has 60
            // bins gives 3060. An empty layout gives 0, as back() may not be called on it.
            b.totalBins = b.chromBins.empty() ? 0 : b.chromBins.back().startBin + b.chromBins.back().nBins;
        }
        const qint64 n = m_ivm->matrixTotalBins();
        // The matrix counts as present only when it is a full square: 3 bins need exactly 9
        // values. The product is taken in 64 bits, as the square of a large bin count can overflow
        // an int.
        b.hasMatrix = n >= 1 && qint64(m_ivm->fullMatrix().size()) == n * n;
        // Built from the matrix's bins even when the layout is the fallback, so without a matrix
        // the lookup is made from an empty list.
        b.matrix = ChromLookup(m_ivm->matrixChromBins());
    } else {
        b.chromBins = fallbackLinkageLayout({});
        b.totalBins = b.chromBins.empty() ? 0 : b.chromBins.back().startBin + b.chromBins.back().nBins;
    }
    m_base = std::move(b);
    return *m_base;
}

// Refreshes in two stages: the entries when the calls, edits or annotations changed, the marks
// when the entries or the matrix layout changed. A new layout thus costs no new fetch of the
// calls. The entries point into m_calls, so a pointer taken from them must not be kept past the
// next rebuild.
const std::vector<LinkageSvEntry> &KestrineLinkageMapView::svEntries() const
{
    if (m_svsDirty) {
        m_calls = m_state ? m_state->effectiveSvCalls() : std::vector<SvCall>{};
        // Replacing the calls leaves the old entries' pointers dangling, so the entries are remade
        // in the same pass. The loop may use m_state unchecked, because without a state the list
        // is empty.
        m_svs.assign(m_calls.size(), {});
        for (size_t k = 0; k < m_calls.size(); ++k) {
            const SvCall &c = m_calls[k];
            LinkageSvEntry &e = m_svs[k];
            e.call = &c;
            e.color = c.color();
            e.hidden = m_state->isSvHidden(c);
            e.annotated = isSvAnnotated(c, m_state->annotations());
        }
        m_svsDirty = false;
        m_marksDirty = true;
    }
    if (m_marksDirty) {
        const ChromLookup &matrix = base().matrix;
        const qint64 resolution = m_ivm ? m_ivm->matrixResolution() : 0;
        m_marks.resize(m_svs.size());
        for (size_t k = 0; k < m_svs.size(); ++k) {
            const SvCall &c = *m_svs[k].call;
            // Each mark is stored twice at the same index: in the entry for painting and in
            // m_marks for hit testing.
            m_svs[k].mark = m_marks[k] =
                linkageSvMark(c.id, c.chrom1, c.breakpoint1, c.chrom2, c.breakpoint2, matrix, resolution);
        }
        m_marksDirty = false;
    }
    return m_svs;
}

// Returns the first match in list order, or null when the id is no longer among the calls, as can
// happen to a hovered SV after an edit. The pointer lasts only until the entries are rebuilt.
const SvCall *KestrineLinkageMapView::firstCall(const QUuid &id) const
{
    for (const LinkageSvEntry &e : svEntries())
        if (e.call->id == id)
            return e.call;
    return nullptr;
}

LinkageCanvasLayout KestrineLinkageMapView::canvasLayout() const
{
    const Base &b = base();
    // Until the canvas has been given an explicit size its width means nothing, so the default
    // width stands in.
    const double width = m_canvas->width() > 0 && m_canvas->testAttribute(Qt::WA_Resized)
                             ? double(m_canvas->width())
                             : LinkageCanvasLayout::defaultContainerWidth;
    return LinkageCanvasLayout::make(width, b.chromBins, b.totalBins, b.hasMatrix);
}

// Must add up to what placeChildren() lays out: the band plus the canvas height rounded up. A
// canvas height of 612.3 takes 613 pixels, so its last row isn't cut off.
int KestrineLinkageMapView::heightForWidth(int width) const
{
    return genomewide::GenomeWideHeader::bandHeight + int(std::ceil(LinkageCanvasLayout::canvasHeight(width)));
}

QSize KestrineLinkageMapView::sizeHint() const
{
    const int w = int(LinkageCanvasLayout::defaultContainerWidth);
    return {w, heightForWidth(w)};
}

void KestrineLinkageMapView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    later([this] {
        ensureLinkageMatrix();
        rebuildMatrixImageIfNeeded();
    });
}

void KestrineLinkageMapView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The header has to be placed before the slider, whose position is mapped from the bird inside
    // it.
    placeChildren();
    placeSlider();
}

void KestrineLinkageMapView::placeChildren()
{
    const int band = genomewide::GenomeWideHeader::bandHeight;
    m_header->setGeometry(0, 0, width(), band);
    // A fixed height limits what setGeometry() can apply, so the new height is set first and then
    // read back for the geometry.
    m_canvas->setFixedHeight(int(std::ceil(LinkageCanvasLayout::canvasHeight(width()))));
    m_canvas->setGeometry(0, band, width(), m_canvas->height());
}

void KestrineLinkageMapView::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The readout's colors are resolved when its runs are made, so a new palette needs new runs.
    if (e->type() == QEvent::PaletteChange)
        refreshHeader();
}

// Does nothing until the model's own load is done; the handler of loadStateChanged calls it again
// when that state changes.
void KestrineLinkageMapView::ensureLinkageMatrix()
{
    if (m_ivm && m_ivm->loadState().is(IdeogramViewModel::LoadState::Case::loaded))
        m_ivm->loadLinkageMatrix();
}

// Asks m_image whether the current inputs need another image. It answers with nothing to do, with
// a cleared image that needs a repaint, or with a build. The queued build holds its own copy of
// the values, so the model may replace its matrix in the meantime, and it carries its key along
// for applyMatrixImage() to check.
void KestrineLinkageMapView::rebuildMatrixImageIfNeeded()
{
    if (!m_ivm)
        return;
    const qint64 n = m_ivm->matrixTotalBins();
    const std::vector<float> &values = m_ivm->fullMatrix();
    const bool complete = n >= 1 && qint64(values.size()) == n * n;
    const bool dark = isDarkMode();
    const float lo = m_ivm->linkageUserLogMin(), hi = m_ivm->linkageUserLogMax();
    const QString key = linkageMatrixCacheKey(n, qint64(values.size()), linear, dark, lo, hi);
    switch (m_image.request(key, complete)) {
    case LinkageMatrixImageState::Request::none: return;
    case LinkageMatrixImageState::Request::clear: m_canvas->update(); return;
    case LinkageMatrixImageState::Request::build: break;
    }
    // The exact values, not the key's rounded ones; built on a later turn.
    later([this, values, n, dark, lo, hi, key] {
        applyMatrixImage(linkageMatrixImage(values, n, linear, dark, lo, hi), key);
    });
}

// When apply() turns the image down for its key, neither the canvas nor the timer is touched.
void KestrineLinkageMapView::applyMatrixImage(QImage image, const QString &key)
{
    if (!m_image.apply(std::move(image), key))
        return;
    if (m_image.isFading() && m_image.fadeStart()) {
        const std::optional<double> started = m_image.fadeStart();
        m_fadeTimer.start();
        // The fade's start time serves as its ticket. If another fade has begun when this shot
        // fires, the times differ and finish() can tell the two apart.
        QTimer::singleShot(int(LinkageMatrixImageState::finishSeconds * 1000), this,
                           [this, started] { finishMatrixFade(started); });
    }
    m_canvas->update();
}

void KestrineLinkageMapView::finishMatrixFade(std::optional<double> started)
{
    // On false the timer must keep running, as it may be serving a later fade.
    if (!m_image.finish(started))
        return;
    m_fadeTimer.stop();
    m_canvas->update();
}

void KestrineLinkageMapView::hoverAt(QPointF p)
{
    const LinkageCanvasLayout layout = canvasLayout();
    // Called for its effect: it brings m_marks up to date before the hit test below reads them.
    svEntries();
    LinkageHitInput in;
    in.matrix = &base().matrix;
    in.matrixResolution = m_ivm ? m_ivm->matrixResolution() : 0;
    in.hideSVs = hideSVs();
    in.marks = &m_marks;
    const LinkageHoverState target = linkageHoverTarget(p, layout, in);
    applyHover(target);
    // Stored whether or not the hover changed, so the point follows the pointer along one SV.
    if (target.kind == LinkageHoverState::Kind::sv)
        m_hoverCursor = p;
    m_canvas->setCursor(target.isNone() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void KestrineLinkageMapView::leaveCanvas()
{
    applyHover({});
    m_canvas->setCursor(Qt::ArrowCursor);
}

// The one path by which pointer events change the hover; an unchanged state ends here. The
// point-of-interest update is queued with its own copy of the state, so it runs after the pointer
// event and in the order of the moves.
void KestrineLinkageMapView::applyHover(const LinkageHoverState &state)
{
    if (!m_hover.set(state))
        return;
    refreshHeader();
    later([this, state] { updateLinkagePoi(state); });
}

// Remembers the last bin so that moves within it don't fetch again: going from bin 41 to 41 does
// nothing, going on to 42 fetches row 42. Leaving the chromosomes clears the row once, and further
// moves elsewhere find no bin and return.
void KestrineLinkageMapView::updateLinkagePoi(const LinkageHoverState &state)
{
    if (!m_ivm)
        return;
    if (state.kind != LinkageHoverState::Kind::chrom) {
        if (!m_lastPoiBin)
            return;
        m_lastPoiBin.reset();
        m_ivm->clearLinkagePoi();
        return;
    }
    const qint64 bin = linkagePoiBin(base().matrix, m_ivm->matrixResolution(), state.chromA, state.position);
    // A position without a bin keeps the row already shown.
    if (bin < 0 || m_lastPoiBin == bin)
        return;
    m_lastPoiBin = bin;
    m_ivm->fetchLinkagePoiRow(bin);
}

// Acts on the hover left by the last pointer move, not on the place of the click. Without an open
// sample a click does nothing.
void KestrineLinkageMapView::handleCanvasTap()
{
    if (!m_state || !m_state->sampleInfo())
        return;
    const SampleInfo info = *m_state->sampleInfo();
    const LinkageHoverState hover = m_hover.hover();
    switch (hover.kind) {
    case LinkageHoverState::Kind::block:
        // A block on the diagonal passes no second chromosome: chr1 with chr1 gives chr1 and
        // nullopt, chr1 with chr9 gives both.
        m_state->focusChromosomePair(hover.chromA,
                                     hover.chromB != hover.chromA ? std::optional<QString>(hover.chromB) : std::nullopt,
                                     info);
        return;
    case LinkageHoverState::Kind::sv:
        // The call is copied because the pointer leads into m_calls, which a change of the SVs
        // replaces.
        if (const SvCall *call = firstCall(hover.id))
            m_state->focusSv(SvCall(*call), info);
        return;
    case LinkageHoverState::Kind::chrom:
        // Opens the first SV in list order with either end on the chromosome, so a chr1 to chr4
        // call answers a click on chr4 too. If there is none, nothing opens.
        for (const LinkageSvEntry &e : svEntries())
            if (e.call->chrom1 == hover.chromA || e.call->chrom2 == hover.chromA) {
                m_state->focusSv(SvCall(*e.call), info);
                return;
            }
        return;
    case LinkageHoverState::Kind::none: return;
    }
}

QString KestrineLinkageMapView::readoutText() const { return m_header->readout()->text(); }

// Sets the header from the model and the hover. The readout shows the first text that applies: the
// loading stage, the matrix loading, its failure, then the hover, so hover details stay hidden
// while a load runs.
void KestrineLinkageMapView::refreshHeader()
{
    using Case = IdeogramViewModel::LoadState::Case;
    const bool loaded = m_ivm && m_ivm->loadState().is(Case::loaded);
    m_header->setLoading(isGenomeWideLoading());
    m_header->setLegendShown(loaded && !hideSVs());
    m_header->setConnectShown(!m_ivm || m_ivm->loadState().is(Case::idle) || m_ivm->loadState().is(Case::failed));

    const QColor navy = ui::Color::brandNavy.resolved(this);
    genomewide::TextRuns runs;
    auto secondary = [](const QString &text) {
        return genomewide::TextRun{text, {}, genomewide::systemFont(11), true};
    };
    const LinkageHoverState &hover = m_hover.hover();
    if (m_ivm && m_ivm->loadingStage()) {
        runs = {secondary(*m_ivm->loadingStage())};
    } else if (m_ivm && m_ivm->matrixState().is(Case::loading)) {
        runs = {secondary(QStringLiteral("Loading genome-wide matrix\u2026"))};
    } else if (m_ivm && m_ivm->matrixState().is(Case::failed)) {
        runs = {{QStringLiteral("Linkage matrix failed: ") + m_ivm->matrixState().message, SystemColor::red(),
                 genomewide::monoFont(10)}};
    } else if (hover.kind == LinkageHoverState::Kind::chrom) {
        runs = {{QStringLiteral("POI: ") + genomewide::groupedPosition(hover.chromA, hover.position),
                 ui::Color::accentOrange(), genomewide::monoFont(11)}};
    } else if (hover.kind == LinkageHoverState::Kind::block) {
        runs = {{hover.chromA + QStringLiteral(" \u00D7 ") + hover.chromB, navy, genomewide::monoFont(11)}};
    } else if (hover.kind == LinkageHoverState::Kind::sv) {
        // If the hovered SV is gone, the runs stay empty and the readout is blank.
        if (const SvCall *call = firstCall(hover.id))
            runs = genomewide::svReadout(*call, ui::isDarkPalette(palette()));
    } else {
        runs = {secondary(
            QStringLiteral("Hover over a chromosome, contact map, or a structural variant for more details..."))};
    }
    m_header->setReadout(std::move(runs));
}

// The slider exists only while a loaded matrix has a range to choose from; with equal global
// limits, such as 2.0 and 2.0, it is deleted. Safe to repeat: an existing slider only gets the
// current model and colors and is raised above its siblings.
void KestrineLinkageMapView::refreshSlider()
{
    const bool shown = m_ivm && m_ivm->matrixState().is(IdeogramViewModel::LoadState::Case::loaded)
                       && m_ivm->linkageGlobalLogMax() > m_ivm->linkageGlobalLogMin();
    if (!shown) {
        delete m_slider;
        m_slider = nullptr;
        return;
    }
    if (!m_slider) {
        m_slider = new LinkageMapThresholdSlider(m_ivm, isDarkMode(), this);
        m_slider->resize(m_slider->sizeHint());
        placeSlider();
        m_slider->show();
    }
    m_slider->setModel(m_ivm);
    m_slider->setInvertColors(isDarkMode());
    m_slider->raise();
}

void KestrineLinkageMapView::placeSlider()
{
    // The slider is a child of this view, not of the header, so the point beside the bird is
    // mapped into this view's coordinates.
    if (m_slider)
        m_slider->move(m_header->bird()->mapTo(this, QPoint(1 - LinkageMapThresholdSlider::leadingOverflow, 46)));
}

// Gathers everything the layers need into one input. Most of it is pointers into the model, the
// state and the caches, so the input must not outlive this call. Without a model or a state, the
// fields they would fill keep their defaults.
void KestrineLinkageMapView::paintCanvas(QPainter &p)
{
    const LinkageCanvasLayout layout = canvasLayout();
    LinkageLayerInput in;
    in.svs = &svEntries();
    in.matrix = &base().matrix;
    if (m_ivm) {
        in.matrixResolution = m_ivm->matrixResolution();
        in.rowSums = &m_ivm->matrixRowSums();
        in.poiRow = &m_ivm->linkagePoiRow();
        in.chromSizes = &m_ivm->chromSizes();
        in.cytobands = &m_ivm->allCytobands();
    }
    if (m_state)
        in.annotations = &m_state->annotations();
    in.hover = m_hover.hover();
    // Both the current hover and the displayed one are passed with the fade between them, so the
    // layers can ease from one to the other.
    in.displayed = m_hover.displayed();
    in.hoverFade = m_hover.fade();
    in.hideSVs = hideSVs();
    in.dark = isDarkMode();
    in.linear = linear;
    in.canvasWidth = m_canvas->width();
    const QPalette &pal = m_canvas->palette();
    in.window = pal.color(QPalette::Window);
    in.label = pal.color(QPalette::WindowText);
    in.secondary = ui::secondaryLabel(pal);
    in.navy = ui::Color::brandNavy.resolved(pal);
    in.previousImage = &m_image.previous();
    in.currentImage = &m_image.current();
    in.fadeProgress = m_image.progress();
    m_canvasCache.paint(p, layout, in);
}
