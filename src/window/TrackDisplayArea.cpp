#include "window/TrackDisplayArea.h"

#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/FeatureTrackViews.h"

#include <QFrame>
#include <QVBoxLayout>

#include <cmath>

namespace {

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
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (m_vm) {
        for (auto signal : {&MultiRegionViewModel::bedFeaturesAChanged, &MultiRegionViewModel::bedFeaturesBChanged,
                            &MultiRegionViewModel::vcfVariantsAChanged, &MultiRegionViewModel::vcfVariantsBChanged})
            connect(m_vm, signal, this, &TrackDisplayArea::refreshTracks);
        connect(m_vm->panState(), &PanState::regionAChanged, this, &TrackDisplayArea::refreshTracks);
        connect(m_vm->panState(), &PanState::regionBChanged, this, &TrackDisplayArea::refreshTracks);
        connect(m_vm, &MultiRegionViewModel::viewModeChanged, this, &TrackDisplayArea::refreshTracks);
    }
    refreshTracks();
}

double TrackDisplayArea::columnAWidth(qint64 spanA, qint64 spanB, double w)
{
    const double sum = double(spanA) + double(spanB);
    const double frac = sum < 1 ? 0.5 : double(spanA) / sum;
    return w * frac;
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
    setFixedHeight(sizeHint().height());
    placeColumns();
}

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
    const qint64 spanA = m_vm->regionA().endBp - m_vm->regionA().startBp;
    const qint64 spanB = m_vm->regionB().endBp - m_vm->regionB().startBp;
    const int wa = m_vm->viewMode() == ViewMode::single
                       ? w
                       : std::clamp(int(std::lround(columnAWidth(spanA, spanB, w))), 0, w);
    const int dividerWidth = std::min(1, w - wa);
    m_columnA->setGeometry(0, 0, wa, h);
    m_divider->setGeometry(wa, 0, dividerWidth, h);
    m_columnB->setGeometry(wa + dividerWidth, 0, std::max(0, w - wa - dividerWidth), h);
}

void TrackDisplayArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}
