/*
 * Hands both calls to the global functions of the same name, adding this object's catalogue and
 * settings.
 */
#include "app/AppState.h"

#include "viewer/tracks/ReferenceTracks.h"

void AppState::refreshReferenceTracks(MultiRegionViewModel *vm)
{
    ::refreshReferenceTracks(*m_publicCatalog, vm, m_settings);
}

QCoro::Task<void> AppState::applyPreferredReferenceTracks(MultiRegionViewModel *vm)
{
    return ::applyPreferredReferenceTracks(m_publicCatalog, vm, m_settings);
}
