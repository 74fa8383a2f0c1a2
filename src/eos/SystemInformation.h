#pragma once

// Describes the machine for the start-up log, the default GPU memory limit and the options dialog.

#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Function.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace oru::eos {

struct ProcessorInfo
{
    text::FastString deviceId = "Unknown";
    text::FastString architecture = "Unknown";
    text::FastString description = "Unknown";
    uint64_t speedMHz = 0;
    uint64_t cores = 0; // logical processors available to the process
};

struct DiskInfo
{
    text::FastString deviceId = "Unknown";
    uint64_t size = 0;
    uint64_t freeSpace = 0;
};

struct GpuInfo
{
    text::FastString description;
    text::FastString driverVersion;
    uint64_t videoMemory = 0;
    int64_t vendorId = -1;
    int64_t deviceId = 0;
};

struct MemoryInfo
{
    int64_t availablePhysical = 0;
    int64_t totalPhysical = 0;
    int64_t availablePageFile = 0; // physical memory and swap together
    int64_t totalPageFile = 0;
};

struct DisplayInfo
{
    math::Vec2i resolution; // of the work area
    int64_t bitsPerPixel = 0;
    bool isPrimary = false;
};

class SystemInformation
{
public:
    virtual ~SystemInformation();
    SystemInformation(const SystemInformation&) = delete;
    SystemInformation& operator=(const SystemInformation&) = delete;

    virtual std::vector<ProcessorInfo> processors() = 0;
    virtual std::vector<DiskInfo> disks() = 0;
    virtual std::vector<GpuInfo> gpus() = 0;
    virtual GpuInfo activeGpu();

    MemoryInfo memory();
    std::vector<DisplayInfo> displays();

    static text::FastString vendorName(int64_t vendorId);
    static int64_t vendorIdFromText(const text::FastString& text);

    void setActiveGpuVendorProvider(const util::Function0<text::FastString>& provider);
    void setActiveGpuNameProvider(const util::Function0<text::FastString>& provider);

    static SystemInformation* create();

    // The hardware part of a plug-and-play id ("PCI\VEN_10DE&DEV_1C82&...\4&..." -> "VEN_10DE&DEV_1C82&...").
    static std::string hardwareKey(const std::string& pnpDeviceId);
    static void vendorAndDeviceOfKey(const std::string& key, int64_t& vendorId, int64_t& deviceId);
    // One record per display adapter, in key order; driver and memory come from the second map.
    static std::vector<GpuInfo> mergeGpus(const std::map<std::string, GpuInfo>& fromDisplays,
                                          const std::map<std::string, GpuInfo>& fromWmi);

protected:
    SystemInformation();

    std::vector<ProcessorInfo> _processors;
    std::vector<DiskInfo> _disks;
    std::vector<GpuInfo> _gpus;
    util::Function0<text::FastString> _activeGpuVendorProvider;
    util::Function0<text::FastString> _activeGpuNameProvider;
};

// /proc and /sys stand-in; adapters come from the DRM cards and the PCI bus.
class SystemInformationLinux final : public SystemInformation
{
public:
    std::vector<ProcessorInfo> processors() override;
    std::vector<DiskInfo> disks() override;
    std::vector<GpuInfo> gpus() override;
};

} // namespace oru::eos
