#include "plugin/common/base/BaseApplication.h"

#include "debug/Log.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedImageData.h"
#include "imaging/TileCache.h"
#include "math/IntrinsicsSupport.h"
#include "memory/Memory.h"
#include "plugin/common/base/GlobalConfiguration.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int CpuArea = 1;
constexpr int GpuArea = 2;

} // namespace

BaseApplication::~BaseApplication() = default;

std::uint64_t BaseApplication::physicalMemoryBytes() const
{
    return memory::totalPhysicalMemory();
}

int BaseApplication::defaultMemoryLimitMB() const
{
    const int total = static_cast<int>(physicalMemoryBytes() >> 20);
    int limit = static_cast<int>(total * 0.75);
    if (total - limit < 1024)
        limit = total - 1024;
    return limit >= 512 ? limit : total / 2;
}

void BaseApplication::initTileAndSimdSettings()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const FastString intern("INTERN");
    const int gpuSize =
        configuration->getInt(intern, FastString("GPUPreferredTileSize"), gpuPreferredTileSizeDefault());
    const int cpuSize =
        configuration->getInt(intern, FastString("CPUPreferredTileSize"), cpuPreferredTileSizeDefault());
    ORU_LOG(debug::LogInfo, "Setting GPU preferred tile size to %*") % gpuSize;
    imaging::ImageSource::setGpuTileSize(math::Vec2i(gpuSize, gpuSize));
    ORU_LOG(debug::LogInfo, "Setting CPU preferred tile size to %*") % cpuSize;
    imaging::ImageSource::setCpuTileSize(math::Vec2i(cpuSize, cpuSize));
    filtering::GPUAutoSwitchFilter::setRequiresOpenGL3(true);
    // Out-of-range levels are reported there and change nothing.
    math::IntrinsicsSupport::instance().setLimitLevel(
        configuration->getInt(intern, FastString("useSimdInstructions"), -1));
}

void BaseApplication::initMemorySettings()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const FastString intern("INTERN");
    // The defaults are signed 32-bit arithmetic; the byte figures are 64-bit so that limits of
    // 4 GiB and more do not wrap.
    const std::uint32_t physicalLimit = configuration->getUInt(
        intern, FastString("physicalMemoryLimit"), static_cast<std::uint32_t>(defaultMemoryLimitMB()));
    ORU_LOG(debug::LogInfo, "Setting physicalMemoryLimit to %* MB") % physicalLimit;
    imaging::setImageMemoryPhysicalLimit(physicalLimit);

    const std::uint32_t tileCacheSize = configuration->getUInt(
        intern, FastString("tileCacheSize"),
        static_cast<std::uint32_t>(std::max(static_cast<int>(physicalLimit) - 512, 512)));
    ORU_LOG(debug::LogInfo, "Setting tileCacheSize to %* MB") % tileCacheSize;
    imaging::TileCache::setLimit(tileCacheSize * MiB);

    const std::uint32_t cpuLimit =
        configuration->getUInt(intern, FastString("imageStorageLimitCpu"), physicalLimit);
    ORU_LOG(debug::LogInfo, "Setting imageStorageLimitCpu to %* MB") % cpuLimit;
    imaging::ImageStorageManager::instance()->registerMemoryArea(CpuArea, cpuLimit * MiB);
}

void BaseApplication::initGpuMemoryLimit(std::uint64_t adapterMemoryBytes)
{
    std::uint32_t gpuLimit =
        static_cast<std::uint32_t>(std::max(static_cast<int>(adapterMemoryBytes >> 20) - 64, 128));
    if (auto configuration = GlobalConfiguration::Instance().lock())
        gpuLimit = configuration->getUInt(FastString("INTERN"), FastString("imageStorageLimitGpu"), gpuLimit);
    ORU_LOG(debug::LogInfo, "Setting imageStorageLimitGpu to %* MB") % gpuLimit;
    imaging::ImageStorageManager::instance()->setMemoryLimit(GpuArea, gpuLimit * MiB);
}

} // namespace oru::plugin_common
