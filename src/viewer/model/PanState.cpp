/*
 * Each setter stores the new value before it emits the change signal, so a directly connected slot
 * that calls the getter back already sees the new state.
 */
#include "viewer/model/PanState.h"

#include <QCoreApplication>
#include <QThread>

PanState::PanState(RegionSpec regionA, RegionSpec regionB, QObject *parent)
    : QObject(parent), m_regionA(std::move(regionA)), m_regionB(std::move(regionB))
{
}

PanState::~PanState()
{
    // Passes when no application object exists, so an instance may be destroyed before one is
    // created or after it is gone.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "PanState", "destroyed off the GUI thread");
}

void PanState::setRegionA(RegionSpec region)
{
    m_regionA = std::move(region);
    emit regionAChanged();
}

void PanState::setRegionB(RegionSpec region)
{
    m_regionB = std::move(region);
    emit regionBChanged();
}

void PanState::setTrackPanOffsetA(double offset)
{
    m_trackPanOffsetA = offset;
    emit trackPanOffsetAChanged();
}

void PanState::setTrackPanOffsetB(double offset)
{
    m_trackPanOffsetB = offset;
    emit trackPanOffsetBChanged();
}

void PanState::setGuidePositions(std::optional<GuidePositions> positions)
{
    m_guidePositions = positions;
    emit guidePositionsChanged();
}
