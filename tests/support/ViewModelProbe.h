#pragma once
// What the view model tests and the view tests share: fresh in-memory
// settings, and direct access to the loaded state the tile fetch writes.

#include "core/Settings.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <memory>

// Installs fresh in-memory settings for the lifetime of the object.
class ScopedSettings {
public:
    ScopedSettings() { core::Settings::setInstance(&settings); }
    ~ScopedSettings() { core::Settings::setInstance(nullptr); }
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
};

// What the tile fetch writes when it publishes tiles.
class ViewModelProbe {
public:
    static void setLoaded(MultiRegionViewModel &vm, std::optional<RegionSpec> a, std::optional<RegionSpec> b)
    {
        vm.m_loadedRegionA = std::move(a);
        vm.m_loadedRegionB = std::move(b);
    }
    static void setLastViewWidthPixels(MultiRegionViewModel &vm, double width) { vm.m_lastViewWidthPixels = width; }
    static void setLoadedResolution(MultiRegionViewModel &vm, qint64 resolution) { vm.m_loadedResolution = resolution; }
    static void setLoadedOeMode(MultiRegionViewModel &vm, bool oe) { vm.m_loadedOeMode = oe; }
    static void setLoadedMatrixMode(MultiRegionViewModel &vm, MatrixMode mode) { vm.m_loadedMatrixMode = mode; }
    static void setPerfHistory(MultiRegionViewModel &vm, std::vector<TileFetchStats> history)
    {
        vm.setPerfHistory(std::move(history));
    }
};
