#pragma once
// The plug-in application. This part holds the start-up settings that tune speed and memory: the
// preferred tile sizes, the SIMD level, the paging memory limit, the tile cache and the image
// storage limits, read from "INTERN" of the global configuration and handed to their services.
// Start-up, GUI initialisation and shut-down build on it.

#include <cstdint>

namespace oru::plugin_common {

class BaseApplication
{
public:
    BaseApplication() = default;
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;
    virtual ~BaseApplication();

    virtual int gpuPreferredTileSizeDefault() const { return 1024; }
    virtual int cpuPreferredTileSizeDefault() const { return 256; }
    // Three quarters of the physical memory in MiB, leaving at least 1 GiB free; half of it when
    // that leaves less than 512 MiB.
    virtual int defaultMemoryLimitMB() const;
    // Paging memory limit, tile cache and CPU image storage; only with a global configuration.
    virtual void initMemorySettings();

    // The machine's memory; tests replace it.
    virtual std::uint64_t physicalMemoryBytes() const;

protected:
    // Tile sizes, the OpenGL 3 demand and the SIMD level; only with a global configuration.
    void initTileAndSimdSettings();
    // The GPU image storage limit from the active adapter's memory; set with or without a
    // configuration, once the window (and so the adapter) is known.
    void initGpuMemoryLimit(std::uint64_t adapterMemoryBytes);
};

} // namespace oru::plugin_common
