// Back and forward through the views visited: at most navStackMax entries,
// the cursor on the entry shown. Restoring an entry records nothing.

#include "viewer/model/MultiRegionViewModel.h"

NavSnapshot MultiRegionViewModel::currentSnapshot() const { return NavSnapshot{m_viewMode, regionA(), regionB()}; }

void MultiRegionViewModel::publishNavFlags()
{
    setCanGoBack(m_navCursor > 0);
    setCanGoForward(m_navCursor < navCount() - 1);
}

void MultiRegionViewModel::pushNavSnapshot()
{
    const NavSnapshot current = currentSnapshot();
    if (m_navCursor < navCount() - 1) {
        // A new view after stepping back drops the forward entries.
        m_navStack.resize(m_navCursor + 1);
        publishNavFlags();
    }
    if (!m_navStack.empty() && m_navStack.back() == current)
        return;
    m_navStack.push_back(current);
    if (navCount() > navStackMax)
        m_navStack.erase(m_navStack.begin(), m_navStack.begin() + (navCount() - navStackMax));
    m_navCursor = navCount() - 1;
    setCanGoBack(navCount() >= 2);
    setCanGoForward(false);
}

void MultiRegionViewModel::resetNavigation()
{
    m_navStack = {currentSnapshot()};
    m_navCursor = 0;
    setCanGoBack(false);
    setCanGoForward(false);
}

void MultiRegionViewModel::goBack()
{
    if (m_navCursor < 1)
        return;
    --m_navCursor;
    restore(m_navStack[size_t(m_navCursor)]);
    publishNavFlags();
}

void MultiRegionViewModel::goForward()
{
    if (m_navCursor >= navCount() - 1)
        return;
    ++m_navCursor;
    restore(m_navStack[size_t(m_navCursor)]);
    publishNavFlags();
}

void MultiRegionViewModel::restore(const NavSnapshot &snapshot)
{
    // The snapshot may live in the history; the setters below must not see it change.
    const NavSnapshot target = snapshot;
    if (target.viewMode != m_viewMode)
        setViewMode(target.viewMode);
    setRegionA(target.regionA);
    setRegionB(target.regionB);
    setChipDataA({});
    setChipDataB({});
    fetchTiles(0);
    fetchTracks();
}

void MultiRegionViewModel::swapRegions()
{
    pushNavSnapshot();
    RegionSpec a = regionA();
    RegionSpec b = regionB();
    a.reversed = !a.reversed;
    b.reversed = !b.reversed;
    setRegionA(std::move(b));
    setRegionB(std::move(a));
    pushNavSnapshot();
    setChipDataA({});
    setChipDataB({});
    fetchTiles(0);
    fetchTracks();
}
