/*
 * Lays out 24 chromosome cells in three rows of eight, gathers what they show from the app state
 * and the current view model, and turns pointer moves and taps into hover states and focused SVs.
 * Signals lead to refresh methods, many of them through later(), which rebuild cached members,
 * raise the version of what changed and ask for a repaint. A paint collects those members into a
 * GridPicture for GridLayers, which redraws a layer when its content has changed. With many SVs
 * their layers are drawn by a SvLayersJob and installed when ready. Sizes have to be refreshed
 * before SVs, which are filtered by them.
 */
#include "genomewide/views/KestrineIdeogramView.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/PointerCanvas.h"

#include "app/AppState.h"
#include "core/Settings.h"
#include "core/StallMonitor.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

const QString hideSvsKey = QStringLiteral("hideStructuralVariants");
const QString logScaleKey = QStringLiteral("avgLinkageInLogScale");
const QString opacityKey = QStringLiteral("opacityByLinkage");

constexpr double gridLeft = 2, gridRight = 32, gridTop = 12, gridBottom = 32;
constexpr double columnGap = 12, rowGap = 64, labelGap = 2;

// The labels' font is fixed: measured once, not on every layout.
double labelHeight()
{
    static const double height = std::ceil(QFontMetricsF(genomewide::monoFont(10)).height());
    return height;
}

} // namespace

namespace ideogram {

GridLayout gridLayout(double width, const std::array<double, 24> &canvasHeights, double labelH)
{
    GridLayout g;
    g.labelHeight = labelH;
    // Eight columns share what the margins and the seven gaps leave: a width of 800 gives (800 - 2
    // - 32 - 84) / 8 = 85.25. The floor of 10 keeps the columns from vanishing or turning negative
    // in a very narrow grid.
    g.columnWidth = std::max(10.0, (width - gridLeft - gridRight - 7 * columnGap) / 8);
    double top = gridTop;
    for (int row = 0; row < 3; ++row) {
        double tallest = 0;
        for (int col = 0; col < 8; ++col) {
            const int i = row * 8 + col;
            const double x = gridLeft + col * (g.columnWidth + columnGap);
            g.labels[size_t(i)] = QRectF(x, top, g.columnWidth, labelH);
            // Centred in its column; when the column is narrower than canvasWidth the offset is
            // negative and the canvas juts out equally on both sides.
            const QRectF canvas(x + (g.columnWidth - canvasWidth) / 2, top + labelH + labelGap, canvasWidth,
                                canvasHeights[size_t(i)]);
            g.canvases[size_t(i)] = canvas;
            // The same rectangle by name, without the label: the routes, brackets and hit test
            // work from these frames, the cells from the array.
            g.frames.insert(gridOrder()[i], canvas);
            tallest = std::max(tallest, labelH + labelGap + canvasHeights[size_t(i)]);
        }
        // A row is as high as its tallest cell. With a label of 13 and a tallest canvas of 300 it
        // takes 13 + 2 + 300 = 315, and the next row starts 64 below that. The last row adds no
        // gap, as gridBottom follows it.
        top += tallest + (row < 2 ? rowGap : 0);
    }
    g.height = top + gridBottom;
    return g;
}

// The length that the canvas heights are scaled against. Sizes without a "chr1" fall back on their
// longest chromosome, and empty sizes on the GRCh38 length, so there is a scale before anything is
// loaded.
qint64 chr1Length(const ChromSizes &sizes)
{
    if (auto it = sizes.find(QStringLiteral("chr1")); it != sizes.end())
        return it->second;
    if (!sizes.empty())
        return std::max_element(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) {
                   return a.second < b.second;
               })->second;
    return grch38ChromosomeLengths().at(QStringLiteral("chr1"));
}

// The mean over all values, not over the rows' means: rows {1, 3} and {5} give 9 / 3 = 3, or
// log1p(3), about 1.39, on the log scale. No values at all give 0 rather than a division by zero.
float linkageMid(const QHash<QString, std::vector<float>> &avgLinkage, bool linear)
{
    float sum = 0;
    qint64 count = 0;
    for (const std::vector<float> &row : avgLinkage)
        for (float v : row) {
            sum += v;
            ++count;
        }
    if (count == 0)
        return 0;
    float mean = sum / float(count);
    mean = mean > 0 ? mean : 0; // NaN too
    return linear ? mean : std::log1p(mean);
}

} // namespace ideogram

using namespace ideogram;

// Lays out and paints the cells and the overlay; every pointer event over the

KestrineIdeogramView::KestrineIdeogramView(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_hover(this, [this] { m_grid->update(); }),
      m_visible(std::make_shared<const std::vector<SvCall>>())
{
    // The header, the grid and the label animations all have to exist before attachModel() at the
    // end, whose refreshes use them.
    setObjectName(QStringLiteral("ideogramView"));
    m_header = new genomewide::GenomeWideHeader(SvLegendShape::line, true, &state->settings(), this);
    m_grid = new genomewide::PointerCanvas({[this](QPainter &p) { paintGrid(p); },
                                           [this](QPointF at) { hoverAt(at); }, [this] { leaveGrid(); },
                                           [this] { handleTap(); }},
                                          this);
    m_grid->setObjectName(QStringLiteral("ideogramGrid"));
    // Placed by hand, not by a layout: a parent's layout asks a widget with a
    // layout that layout's height for a width, never heightForWidth() below.
    placeChildren();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // One animation per cell, in gridOrder() order. A step changes just the label's level and
    // raises no version, so the grid repaints from its layers.
    for (size_t i = 0; i < m_labelAnimations.size(); ++i) {
        auto *a = new QVariantAnimation(this);
        a->setDuration(140);
        a->setEasingCurve(AnimationHint::easeInOut(0.14).easingCurve());
        connect(a, &QVariantAnimation::valueChanged, this, [this, i](const QVariant &v) {
            m_labelLevel[i] = v.toDouble();
            m_grid->update();
        });
        m_labelAnimations[i] = a;
    }

    connect(m_header, &genomewide::GenomeWideHeader::connectClicked, this, [this] {
        if (m_state)
            m_state->loadCurrentSampleMcool();
    });
    connect(state, &AppState::ideogramVMChanged, this, &KestrineIdeogramView::attachModel);
    for (auto signal : {&AppState::svCallsChanged, &AppState::editsChanged})
        connect(state, signal, this, &KestrineIdeogramView::refreshSvsLater);
    // Annotations change how SVs are drawn, not which ones are shown: the lists and places stay,
    // and a new version is enough to have the layers redrawn.
    connect(state, &AppState::annotationsChanged, this, [this] {
        ++m_svsVersion;
        m_grid->update();
        startSvLayersLater();
    });
    // Hiding SVs changes the lists and the scale changes the stored midpoint, so both need a
    // refresh. The opacity setting is read by picture() on each paint, so a repaint does.
    connect(&state->settings(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == hideSvsKey)
            refreshSvsLater();
        else if (key == logScaleKey)
            later([this] { refreshLinkage(); });
        else if (key == opacityKey)
            m_grid->update();
    });
    attachModel();
}

KestrineIdeogramView::~KestrineIdeogramView()
{
    // The worker shares ownership of the job and may hold it after the view is gone; this tells it
    // to stop drawing.
    if (m_svLayersJob)
        m_svLayersJob->abandon();
}

void KestrineIdeogramView::attachModel()
{
    // Otherwise the previous model's signals would go on triggering refreshes here.
    if (m_ivm)
        disconnect(m_ivm, nullptr, this, nullptr);
    m_ivm = m_state ? m_state->ideogramVM() : nullptr;
    // A persistent dashboard view starts each sample afresh.
    m_hover.reset();
    // Bins are numbers within one sample: kept, the same number in the next sample would pass for
    // already fetched in updatePoi().
    m_lastPoiBin.reset();
    m_hoverCursor.reset();
    m_lanes.clear();
    m_geometryKey.reset();
    m_layers.clear();
    dropSvLayersJob();
    if (m_ivm) {
        IdeogramViewModel *ivm = m_ivm;
        connect(ivm, &IdeogramViewModel::loadStateChanged, this, [this] {
            later([this] {
                refreshSizes();
                refreshSvs(); // against the loaded lengths
                refreshHeader();
            });
        });
        // The bands change in the course of a load (the next paint sees it).
        auto loadStep = [this] {
            later([this] {
                refreshHeader();
                m_grid->update();
            });
        };
        connect(ivm, &IdeogramViewModel::matrixStateChanged, this, loadStep);
        connect(ivm, &IdeogramViewModel::loadingStageChanged, this, loadStep);
        connect(ivm, &IdeogramViewModel::poiLinkageChanged, this, [this] { later([this] { refreshPoi(); }); });
        connect(ivm, &IdeogramViewModel::avgLinkageChanged, this, [this] { later([this] { refreshLinkage(); }); });
    }
    // Sizes first: refreshSvs() drops the calls that do not fit m_sizes.
    refreshSizes();
    refreshSvs();
    refreshPoi();
    refreshLinkage();
    refreshHeader();
}

bool KestrineIdeogramView::hideSVs() const
{
    return m_state && m_state->settings().boolValue(hideSvsKey, false);
}

void KestrineIdeogramView::refreshSvs()
{
    // Also turns a refresh still waiting in refreshSvsLater() into a no-op, as this one has done
    // its work.
    m_svsQueued = false;
    // m_inter, m_intra and m_intraByCell point into this vector, so all three are refilled
    // whenever it is replaced.
    m_visible = m_state ? m_state->sharedVisibleSvCalls() : std::make_shared<const std::vector<SvCall>>();
    m_inter.clear();
    m_intra.clear();
    for (std::vector<const SvCall *> &cell : m_intraByCell)
        cell.clear();
    // Hiding empties just the lists that are drawn. m_visible stays full, and the label
    // highlighting, the readout and taps read from that.
    if (!hideSVs())
        for (const SvCall &c : *m_visible)
            if (breakpointsOnChromosomes(c, m_sizes))
                (c.chrom1 == c.chrom2 ? m_intra : m_inter).push_back(&c);
    // The index in gridOrder() is also the cell's index; a call on a chromosome outside the grid
    // gets no cell.
    for (const SvCall *c : m_intra)
        if (const qsizetype i = gridOrder().indexOf(c->chrom1); i >= 0)
            m_intraByCell[size_t(i)].push_back(c);
    // The geometry is matched to the lists by index, so it must not outlast them, even if the
    // lanes' key were to stay the same.
    m_geometryKey.reset();
    ++m_svsVersion;
    if (!svLayersFromJob())
        dropSvLayersJob(); // few enough to draw at paint time
    // The highlighted chromosomes depend on the visible calls, so they can change without the
    // pointer moving.
    refreshLabels();
    refreshHeader();
    m_grid->update();
    startSvLayersLater();
}

// A record's install announces its calls and its edits apiece: one refresh
// serves both.
void KestrineIdeogramView::refreshSvsLater()
{
    // exchange() returns the old value: while one refresh is waiting, further requests end here.
    if (std::exchange(m_svsQueued, true))
        return;
    later([this] {
        // A direct refreshSvs() in the meantime has cleared the flag, and the work would be done
        // twice.
        if (m_svsQueued)
            refreshSvs();
    });
}

// Counts both lists, as one job draws the lines and the brackets; a count of exactly
// svLayersOffThreadFrom already goes to the job.
bool KestrineIdeogramView::svLayersFromJob() const { return m_inter.size() + m_intra.size() >= svLayersOffThreadFrom; }

// As soon as the SVs or the places change, not at the next paint: the
// layers may be in by then.
void KestrineIdeogramView::startSvLayersLater()
{
    // The count is tested first, so that a request turned down for too few SVs leaves the queued
    // flag alone.
    if (!svLayersFromJob() || std::exchange(m_svLayersQueued, true))
        return;
    later([this] {
        // Cleared before the early return, or a request dropped there would block all later ones.
        m_svLayersQueued = false;
        // Drawn for the grid's size, not before it has one, and for the SVs
        // a refresh on its way would replace.
        if (!svLayersFromJob() || !m_grid->testAttribute(Qt::WA_Resized) || m_svsQueued)
            return;
        // The picture points at layout.frames, so layout has to live until the job has made its
        // copies.
        const GridLayout layout = gridLayout();
        startSvLayers(picture(layout), m_grid->devicePixelRatioF());
    });
}

void KestrineIdeogramView::startSvLayers(const GridPicture &g, qreal dpr)
{
    const quint64 key = GridLayers::svsKey(g, dpr);
    // Nothing to do when a job for this very picture is under way or its layers are already in.
    // Every paint that lacks layers asks again, so without this each would abandon the running job
    // and start over.
    if (key == m_svLayersKey || m_layers.holdsSvs(key))
        return;
    // Set before the draw starts, since drawSvLayers() clears it again when the images are in.
    m_svLayersKey = key;
    // m_visible goes along to keep the calls alive: the job's lists hold pointers into it, and a
    // refresh may replace the view's own reference.
    drawSvLayers(std::make_shared<const SvLayersJob>(g, dpr, m_visible));
}

// Thousands of SVs take tens of milliseconds to stroke; the grid shows the
// layers it had (or none) meanwhile.
void KestrineIdeogramView::dropSvLayersJob()
{
    m_svLayersSlot.cancel();
    // Left set, it would make startSvLayers() take a later request for the same picture for one
    // already under way.
    m_svLayersKey.reset();
    if (m_svLayersJob)
        std::exchange(m_svLayersJob, nullptr)->abandon();
}

QCoro::Task<void> KestrineIdeogramView::drawSvLayers(std::shared_ptr<const SvLayersJob> job)
{
    // Each run has its own token, by which it can tell after the wait whether it is still the one
    // wanted. The job before it is abandoned as well, so that the worker does not finish images
    // nobody will show.
    const core::CancelToken token = m_svLayersSlot.renew();
    if (m_svLayersJob)
        m_svLayersJob->abandon();
    m_svLayersJob = job;
    QPointer<KestrineIdeogramView> self(this);
    SvLayersJob::Images images;
    // A cancelled run leaves m_svLayersKey and m_svLayersJob alone: by then they may belong to the
    // run that took its place, or the view may be gone.
    try {
        images = co_await SvLayersJob::drawInTurn(job, token);
    } catch (const std::exception &) {
        co_return; // cancelled: newer SVs or places, another model, the view gone
    }
    // The view can be destroyed during the wait, so self is checked before any member is touched.
    // The token catches a run superseded just as its images came in.
    if (!self || token.isCancelled())
        co_return;
    m_svLayersSlot.cancel();
    m_svLayersKey.reset();
    m_svLayersJob.reset();
    // The key is read through the parameter, which still holds the job after the member was reset.
    // The layers keep it to tell whether they fit the next picture.
    m_layers.installSvs(job->key(), std::move(images));
    m_grid->update();
}

void KestrineIdeogramView::refreshSizes()
{
    // Until the model has lengths the GRCh38 ones are used, so the grid has its shape before a
    // load.
    ChromSizes sizes = m_ivm && !m_ivm->chromSizes().empty() ? m_ivm->chromSizes() : grch38ChromosomeLengths();
    const qint64 chr1Len = chr1Length(m_ivm ? m_ivm->chromSizes() : ChromSizes{});
    // The bands' layer depends on the lengths, so it is redrawn just when they differ; the SVs'
    // places are worked out afresh either way.
    if (sizes != m_sizes || chr1Len != m_chr1Len)
        ++m_bandsVersion;
    m_sizes = std::move(sizes);
    m_chr1Len = chr1Len;
    m_geometryKey.reset();
    ++m_svsVersion;
    // After m_chr1Len is assigned, as gridLayout() scales the canvas heights by it.
    // updateGeometry() then tells the parent's layout that the hinted height may have changed.
    m_grid->setFixedHeight(int(std::ceil(gridLayout().height)));
    updateGeometry();
    m_grid->update();
    startSvLayersLater();
}

// Scales the rows once here rather than on each paint: a scale of 0.5 turns {2, 4} into {1, 2}.
// picture() hands out pointers to the scaled rows, so replacing them has to raise m_rowsVersion.
// Without a model the rows stay empty and the norm is reset.
void KestrineIdeogramView::refreshPoi()
{
    m_scaledPoi.clear();
    m_norm = {};
    if (m_ivm) {
        const auto &rows = m_ivm->poiLinkage();
        m_norm = normalizePoi(rows);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            std::vector<float> scaled(it->size());
            std::transform(it->begin(), it->end(), scaled.begin(), [this](float v) { return v * m_norm.scale; });
            m_scaledPoi.insert(it.key(), std::move(scaled));
        }
    }
    ++m_rowsVersion;
    m_grid->update();
}

void KestrineIdeogramView::refreshLinkage()
{
    // The log scale is the default, also without an app state. picture() reads the setting in the
    // same way, so the midpoint and the rows are on one scale.
    const bool linear = m_state && !m_state->settings().boolValue(logScaleKey, true);
    m_linkageMid = m_ivm ? linkageMid(m_ivm->avgLinkage(), linear) : 0;
    ++m_rowsVersion;
    m_grid->update();
}

GridLayout KestrineIdeogramView::gridLayout() const
{
    std::array<double, 24> heights{};
    for (int i = 0; i < 24; ++i) {
        const QString &name = gridOrder()[i];
        qint64 length = 0;
        // Loaded lengths come first; a chromosome they lack falls back on its GRCh38 length, so
        // each of the 24 cells has a height.
        if (m_ivm && !m_ivm->chromSizes().empty()) {
            const auto &sizes = m_ivm->chromSizes();
            if (auto it = sizes.find(name); it != sizes.end())
                length = it->second;
            else
                length = grch38ChromosomeLengths().at(name);
        } else {
            length = grch38ChromosomeLengths().at(name);
        }
        heights[size_t(i)] = canvasHeight(length, m_chr1Len);
    }
    // Before the grid has been given a size its width means nothing for the layout, so the hinted
    // width of 800 is used.
    const double width = m_grid->testAttribute(Qt::WA_Resized) ? double(m_grid->width()) : double(sizeHint().width());
    return ideogram::gridLayout(width, heights, labelHeight());
}

int KestrineIdeogramView::heightForWidth(int width) const
{
    Q_UNUSED(width) // the canvases' heights, and so the grid's, do not depend on it
    return genomewide::GenomeWideHeader::bandHeight + m_grid->height();
}

QSize KestrineIdeogramView::sizeHint() const
{
    return {800, genomewide::GenomeWideHeader::bandHeight + m_grid->height()};
}

void KestrineIdeogramView::placeChildren()
{
    const int band = genomewide::GenomeWideHeader::bandHeight;
    m_header->setGeometry(0, 0, width(), band);
    // Just the width follows the view; the height is the one refreshSizes() fixed from the
    // chromosome lengths.
    m_grid->setGeometry(0, band, width(), m_grid->height());
}

void KestrineIdeogramView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeChildren();
    // The columns move with the width, and the routes and brackets with them.
    m_geometryKey.reset();
    startSvLayersLater();
}

void KestrineIdeogramView::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The readout's colours are resolved when its text is set, so it is built again; the grid
    // looks its colours up on each paint.
    if (e->type() == QEvent::PaletteChange)
        refreshHeader();
}

// The pointer leads into m_visible and is good until refreshSvs() replaces that; null when the
// hovered SV is no longer among the visible ones.
const SvCall *KestrineIdeogramView::visibleCall(const QUuid &id) const
{
    for (const SvCall &c : *m_visible)
        if (c.id == id)
            return &c;
    return nullptr;
}

// A hovered chromosome lights up its partners too: with a call between chr9 and chr22, hovering
// chr9 gives both. One that no visible call touches gives an empty set, so its own label stays
// unlit as well.
QSet<QString> KestrineIdeogramView::highlightedChromosomes() const
{
    QSet<QString> set;
    const HoverState &h = m_hover.hover();
    if (h.kind == HoverState::Kind::chromosome) {
        for (const SvCall &c : *m_visible)
            if (c.chrom1 == h.chrom || c.chrom2 == h.chrom) {
                set.insert(c.chrom1);
                set.insert(c.chrom2);
            }
    } else if (h.kind == HoverState::Kind::svLine) {
        if (const SvCall *c = visibleCall(h.svID)) {
            set.insert(c->chrom1);
            set.insert(c->chrom2);
        }
    }
    return set;
}

void KestrineIdeogramView::refreshLabels()
{
    const QSet<QString> active = highlightedChromosomes();
    for (int i = 0; i < 24; ++i) {
        const bool on = active.contains(gridOrder()[i]);
        // Labels that keep their state are left alone, so an animation under way is not restarted
        // by every pointer move.
        if (on == m_labelActive[size_t(i)])
            continue;
        m_labelActive[size_t(i)] = on;
        QVariantAnimation *a = m_labelAnimations[size_t(i)];
        a->stop();
        // Starts from the level reached so far: a label fading out at 0.4 and lit again goes from
        // 0.4 to 1 without a jump.
        a->setStartValue(m_labelLevel[size_t(i)]);
        a->setEndValue(on ? 1.0 : 0.0);
        a->start();
    }
}

QString KestrineIdeogramView::hoverLineText() const { return m_header->readout()->text(); }

void KestrineIdeogramView::refreshHeader()
{
    using Case = IdeogramViewModel::LoadState::Case;
    const bool loaded = m_ivm && m_ivm->loadState().is(Case::loaded);
    m_header->setLoading(m_ivm && (m_ivm->loadState().is(Case::loading) || m_ivm->matrixState().is(Case::loading)));
    m_header->setLegendShown(loaded && !hideSVs());
    // Offered when there is no model, or when its load has not begun or has failed.
    m_header->setConnectShown(!m_ivm || m_ivm->loadState().is(Case::idle) || m_ivm->loadState().is(Case::failed));

    genomewide::TextRuns runs;
    const HoverState &h = m_hover.hover();
    if (h.kind == HoverState::Kind::chromosome) {
        QString text = genomewide::groupedPosition(h.chrom, h.position);
        if (h.cytoband)
            text += QStringLiteral(" \u00B7 ") + *h.cytoband;
        runs = {{text, ui::Color::brandNavy.resolved(this), genomewide::monoFont(11)}};
    } else if (h.kind == HoverState::Kind::svLine) {
        // If the SV has gone from the visible calls the runs stay empty, which clears the readout.
        if (const SvCall *c = visibleCall(h.svID))
            runs = genomewide::svReadout(*c, ui::isDarkPalette(palette()));
    } else {
        const QString text = m_ivm && m_ivm->loadingStage()
                                 ? *m_ivm->loadingStage()
                                 : QStringLiteral("Hover over a chromosome or structural variant for more details...");
        runs = {{text, {}, genomewide::systemFont(11), true}};
    }
    m_header->setReadout(std::move(runs));
}

void KestrineIdeogramView::setHoverState(const HoverState &state)
{
    // The state includes the position, so moving along a chromosome counts as a change and the
    // readout follows the pointer; an unchanged state stops here.
    if (!m_hover.set(state))
        return;
    refreshLabels();
    refreshHeader();
    // Captured by value, as the caller's state may be gone when this runs.
    later([this, state] { updatePoi(state); });
}

void KestrineIdeogramView::updatePoi(const HoverState &state)
{
    if (!m_ivm)
        return;
    if (state.kind != HoverState::Kind::chromosome) {
        // A set m_lastPoiBin means that linkage was asked for; without it there is nothing to
        // clear, and moving over empty space makes no calls.
        if (!m_lastPoiBin)
            return;
        m_lastPoiBin.reset();
        m_ivm->clearPoiLinkage();
        return;
    }
    const qint64 resolution = m_ivm->usedResolution();
    // The position is divided by the resolution below, so zero has to be ruled out.
    if (resolution < 1)
        return;
    for (const ChromBinInfo &e : m_ivm->chromBins()) {
        if (e.chrom != state.chrom)
            continue;
        // Bins are numbered through the whole genome: position 2,500,000 at a resolution of
        // 1,000,000 is k = 2, and with startBin 249 that is bin 251. A position past the
        // chromosome's last bin is ignored, and moving within one bin fetches nothing new.
        const qint64 k = state.position / resolution;
        if (k >= e.nBins)
            return;
        const qint64 bin = e.startBin + k;
        if (m_lastPoiBin == bin)
            return;
        m_lastPoiBin = bin;
        m_ivm->fetchPoiLinkage(bin);
        return;
    }
}

const OverlayGeometry &KestrineIdeogramView::overlayGeometry(const GridLayout &layout)
{
    // lanes() has to run before key() is read, since the key compared next is that of the lanes
    // just asked for. A reset m_geometryKey equals no key and so forces a rebuild.
    const CachedLanes &lanes = m_lanes.lanes(m_inter, QSizeF(m_grid->size()), m_sizes, layout.frames);
    if (m_geometryKey != m_lanes.key()) {
        m_geometry = OverlayGeometry::make(m_inter, m_intra, layout.frames, lanes, m_sizes);
        m_geometryKey = m_lanes.key();
    }
    return m_geometry;
}

void KestrineIdeogramView::hoverAt(QPointF p)
{
    const GridLayout layout = gridLayout();
    const OverlayGeometry &geometry = overlayGeometry(layout);
    static const Cytoband::Table noBands;
    const HoverState target = overlayHoverTarget(p, layout.frames, m_inter, m_intra, geometry, m_sizes,
                                                 m_ivm ? m_ivm->allCytobands() : noBands);
    setHoverState(target);
    // Not cleared when the pointer leaves the line, so that a label still fading out keeps its
    // place.
    if (target.kind == HoverState::Kind::svLine)
        m_hoverCursor = p;
    m_grid->setCursor(target.isNone() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void KestrineIdeogramView::leaveGrid()
{
    setHoverState({});
    m_grid->setCursor(Qt::ArrowCursor);
}

void KestrineIdeogramView::handleTap()
{
    if (!m_state || !m_state->sampleInfo())
        return;
    const SampleInfo info = *m_state->sampleInfo();
    const HoverState h = m_hover.hover();
    if (h.kind == HoverState::Kind::svLine) {
        // Passes a copy, because c points into m_visible, which a refresh may replace.
        if (const SvCall *c = visibleCall(h.svID))
            m_state->focusSv(SvCall(*c), info);
    } else if (h.kind == HoverState::Kind::chromosome) {
        // The first visible call with an end on the chromosome is focused, in the order of
        // m_visible; without one the tap does nothing.
        for (const SvCall &c : *m_visible)
            if (c.chrom1 == h.chrom || c.chrom2 == h.chrom) {
                m_state->focusSv(SvCall(c), info);
                return;
            }
    }
}

const Cytoband::Table &KestrineIdeogramView::shownBands()
{
    static const Cytoband::Table noBands;
    const Cytoband::Table &now = m_ivm ? m_ivm->allCytobands() : noBands;
    // A cheap test first: the contents are compared only when the model's table no longer shares
    // its data with the copy kept here. A reloaded but equal table raises no version, and
    // m_shownBands stays as it was, with the pointers that pictures hold into it. Keeping the copy
    // also means the model cannot change its table in place without the two ceasing to share.
    if (!now.isSharedWith(m_seenBands)) {
        m_seenBands = now;
        if (now != m_shownBands) {
            m_shownBands = now;
            ++m_bandsVersion;
        }
    }
    return m_shownBands;
}

// Gathers pointers more than copies: into the view's members, the model's rows and layout.frames.
// The picture is therefore good only while layout lives and no refresh has run, and a job that
// outlasts the paint makes its own copies.
GridPicture KestrineIdeogramView::picture(const GridLayout &layout)
{
    const QPalette &pal = m_grid->palette();
    const QColor navy = ui::Color::brandNavy.resolved(pal);
    const QColor window = pal.color(QPalette::Window);
    const HoverState &displayed = m_hover.displayed();
    const bool linear = m_state && !m_state->settings().boolValue(logScaleKey, true);
    const bool opacity = m_state && m_state->settings().boolValue(opacityKey, false);
    static const QHash<QString, std::vector<float>> noRows;
    const auto &avg = m_ivm ? m_ivm->avgLinkage() : noRows;
    // May raise m_bandsVersion, so it has to come before the version is put into the picture
    // below.
    const Cytoband::Table &bands = shownBands();

    GridPicture g;
    g.size = m_grid->size();
    g.canvases = layout.canvases;
    for (int i = 0; i < 24; ++i) {
        const QString &name = gridOrder()[i];
        CellInput &in = g.cells[size_t(i)];
        in.chrom = name;
        if (m_ivm && !m_ivm->chromSizes().empty()) {
            const auto &sizes = m_ivm->chromSizes();
            const auto it = sizes.find(name);
            in.length = it != sizes.end() ? it->second : grch38ChromosomeLengths().at(name);
        } else {
            in.length = grch38ChromosomeLengths().at(name);
        }
        in.chr1Len = m_chr1Len;
        const auto b = bands.constFind(name);
        in.bands = b != bands.cend() ? &*b : nullptr;
        const auto a = avg.constFind(name);
        in.avgLinkage = a != avg.cend() ? &*a : nullptr;
        in.linkageMid = m_linkageMid;
        in.linearScale = linear;
        in.intraSVs = m_intraByCell[size_t(i)];
        if (displayed.kind == HoverState::Kind::chromosome)
            in.hoveredChrom = displayed.chrom;
        if (displayed.kind == HoverState::Kind::svLine)
            in.activeSVID = displayed.svID;
        in.hoverFade = m_hover.fade();
        const auto poi = m_scaledPoi.constFind(name);
        in.poi = poi != m_scaledPoi.cend() ? &*poi : nullptr;
        in.norm = m_norm;
        in.poiResolution = m_ivm ? m_ivm->usedResolution() : 0;
        in.opacityByLinkage = opacity;
        in.annotations = m_state ? &m_state->annotations() : nullptr;
        in.navy = navy;
        in.window = window;
    }

    OverlayInput &o = g.overlay;
    o.inter = &m_inter;
    o.intra = &m_intra;
    o.geometry = &overlayGeometry(layout);
    o.frames = &layout.frames;
    o.sizes = &m_sizes;
    o.bands = &bands;
    o.annotations = m_state ? &m_state->annotations() : nullptr;
    o.displayed = displayed;
    o.hoverFade = m_hover.fade();
    o.hoverCursor = m_hoverCursor;
    o.window = window;
    g.bandsVersion = m_bandsVersion;
    g.rowsVersion = m_rowsVersion;
    // The places' key is mixed in so that moved routes, after a resize for instance, change the
    // version even when the SVs do not. overlayGeometry() above has brought m_geometryKey up to
    // date, so this has to follow it.
    g.svsVersion = m_svsVersion ^ (m_geometryKey.value_or(0) * 0x9e3779b97f4a7c15ull);
    return g;
}

void KestrineIdeogramView::paintGrid(QPainter &p)
{
    core::StallLabel stallLabel("KestrineIdeogramView.paint");
    const GridLayout layout = gridLayout();
    const QPalette &pal = m_grid->palette();
    const QColor secondary = ui::secondaryLabel(pal);
    const QFont regular = genomewide::monoFont(10), bold = genomewide::monoFont(10, QFont::Bold);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor on = genomewide::withOpacity(ui::Color::brandNavy.resolved(pal), 0.9);
    for (int i = 0; i < 24; ++i) {
        // The label: weight at once, colour eased.
        const double level = m_labelLevel[size_t(i)];
        // Each channel, alpha included, goes from the secondary colour to the navy by the level:
        // at 0.25 it has covered a quarter of the way.
        const QColor label = QColor::fromRgbF(float(secondary.redF() + (on.redF() - secondary.redF()) * level),
                                              float(secondary.greenF() + (on.greenF() - secondary.greenF()) * level),
                                              float(secondary.blueF() + (on.blueF() - secondary.blueF()) * level),
                                              float(secondary.alphaF() + (on.alphaF() - secondary.alphaF()) * level));
        p.setFont(m_labelActive[size_t(i)] ? bold : regular);
        p.setPen(label);
        p.drawText(layout.labels[size_t(i)], Qt::AlignCenter | Qt::TextSingleLine, gridOrder()[i]);
    }

    const GridPicture g = picture(layout);
    const bool fromJob = svLayersFromJob();
    m_layers.paint(p, g, fromJob);
    // Asked after the paint, which is what finds out whether the SV layers are missing. The ratio
    // is that of the device painted on, as the layers' key depends on it.
    if (fromJob && m_layers.svsWanted())
        startSvLayers(g, p.device() ? p.device()->devicePixelRatio() : 1.0);
    // The hover labels are no part of the layers: they are drawn afresh on each paint, last, so
    // that they lie over the cells and lines.
    drawInterSvHoverLabels(p, g.overlay);
    drawIntraSvHoverLabels(p, g.overlay);
}
