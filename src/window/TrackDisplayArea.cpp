/*
 * Feeds four track views from the view model and places them in two columns with a divider
 * between. A change of features, region or view mode runs refreshTracks(), which passes on the
 * data, hides empty tracks, fixes the area's height and then calls placeColumns(). The columns are
 * placed by hand, without a layout of the area's own, so a resize has to place them again.
 */
#include "window/TrackDisplayArea.h"

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/FeatureTrackViews.h"
#include "viewer/tracks/TrackLayout.h"

#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The two tracks arrive without a parent; adding them to the layout makes the column their owner.
// The stretch keeps them at the top when the other column is taller.
QWidget *column(QWidget *parent, QWidget *bed, QWidget *vcf)
{
    auto *c = new QWidget(parent);
    auto *layout = new QVBoxLayout(c);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bed);
    layout->addWidget(vcf);
    layout->addStretch(1);
    return c;
}

} // namespace

TrackDisplayArea::TrackDisplayArea(MultiRegionViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_bedA(new tracks::BedTrackView), m_bedB(new tracks::BedTrackView),
      m_vcfA(new tracks::VcfTrackView), m_vcfB(new tracks::VcfTrackView)
{
    m_bedA->setFixedHeight(tracks::BedTrackView::trackHeight);
    m_bedB->setFixedHeight(tracks::BedTrackView::trackHeight);
    m_vcfA->setFixedHeight(tracks::VcfTrackView::trackHeight);
    m_vcfB->setFixedHeight(tracks::VcfTrackView::trackHeight);
    m_columnA = column(this, m_bedA, m_vcfA);
    m_columnA->setObjectName(QStringLiteral("trackColumnA"));
    m_columnB = column(this, m_bedB, m_vcfB);
    m_columnB->setObjectName(QStringLiteral("trackColumnB"));
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedWidth(1);
    // The height is fixed because refreshTracks() sets it from the content; only the width follows
    // the window.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (m_vm) {
        for (auto signal : {&MultiRegionViewModel::bedFeaturesAChanged, &MultiRegionViewModel::bedFeaturesBChanged,
                            &MultiRegionViewModel::vcfVariantsAChanged, &MultiRegionViewModel::vcfVariantsBChanged})
            connect(m_vm, signal, this, &TrackDisplayArea::refreshTracks);
        // The regions report their changes through the pan state, not the view model, so it needs
        // connections of its own.
        connect(m_vm->panState(), &PanState::regionAChanged, this, &TrackDisplayArea::refreshTracks);
        connect(m_vm->panState(), &PanState::regionBChanged, this, &TrackDisplayArea::refreshTracks);
        connect(m_vm, &MultiRegionViewModel::viewModeChanged, this, &TrackDisplayArea::refreshTracks);
    }
    refreshTracks();
}

void TrackDisplayArea::refreshTracks()
{
    if (!m_vm)
        return;
    const RegionSpec &a = m_vm->regionA(), &b = m_vm->regionB();
    m_bedA->setFeatures(m_vm->bedFeaturesA(), a);
    m_bedA->setVisible(!m_vm->bedFeaturesA().empty());
    m_vcfA->setVariants(m_vm->vcfVariantsA(), a);
    m_vcfA->setVisible(!m_vm->vcfVariantsA().empty());
    m_bedB->setFeatures(m_vm->bedFeaturesB(), b);
    m_bedB->setVisible(!m_vm->bedFeaturesB().empty());
    m_vcfB->setVariants(m_vm->vcfVariantsB(), b);
    m_vcfB->setVisible(!m_vm->vcfVariantsB().empty());
    // The single map shows region A across the whole width: so does its column.
    const bool single = m_vm->viewMode() == ViewMode::single;
    m_columnB->setVisible(!single);
    m_divider->setVisible(!single);
    // The height is measured after visibility is settled, since sizeHint() counts visible tracks.
    // The columns are then placed explicitly, because a new region may change the padding without
    // any resize.
    setFixedHeight(sizeHint().height());
    placeColumns();
}

// The taller column decides the height. isVisibleTo() asks about the widget's own hidden flag up
// to its parent; isVisible() would be false for all tracks before the window is shown and give a
// height of 0.
QSize TrackDisplayArea::sizeHint() const
{
    const auto height = [](const QWidget *bed, const QWidget *vcf) {
        return (bed->isVisibleTo(bed->parentWidget()) ? tracks::BedTrackView::trackHeight : 0) +
               (vcf->isVisibleTo(vcf->parentWidget()) ? tracks::VcfTrackView::trackHeight : 0);
    };
    const int heightB = m_columnB->isVisibleTo(this) ? height(m_bedB, m_vcfB) : 0;
    return {400, std::max(height(m_bedA, m_vcfA), heightB)};
}

void TrackDisplayArea::placeColumns()
{
    if (!m_vm)
        return;
    const int w = width(), h = height();
    const bool single = m_vm->viewMode() == ViewMode::single;
    // A width of 801 gives 400, a divider of 1 and 400; a width of 800 gives 400, 1 and 399. In
    // the single view column A takes everything, and the divider and column B come out 0 wide.
    const int wa = single ? w : w / 2;
    const int dividerWidth = std::min(1, w - wa);
    const int wb = std::max(0, w - wa - dividerWidth);
    // The shorter region is drawn at the longer one's scale, padded on its
    // outer side, as in the map and the tick bar.
    const tracks::TrackPads pads = tracks::padFractions(m_vm->viewMode(), m_vm->regionA(), m_vm->regionB());
    // The pads are fractions of a column's width: 0.25 of 400 gives a margin of 100, on the left
    // for A and on the right for B.
    m_columnA->layout()->setContentsMargins(int(std::lround(pads.a * wa)), 0, 0, 0);
    m_columnB->layout()->setContentsMargins(0, 0, int(std::lround(pads.b * wb)), 0);
    m_columnA->setGeometry(0, 0, wa, h);
    m_divider->setGeometry(wa, 0, dividerWidth, h);
    m_columnB->setGeometry(wa + dividerWidth, 0, wb, h);
    // New margins would otherwise wait for a later layout pass; activating lays the tracks out
    // now, in line with the new column geometry.
    m_columnA->layout()->activate();
    m_columnB->layout()->activate();
}

void TrackDisplayArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}
