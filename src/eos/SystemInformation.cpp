/*
 * Gathers facts about the processor, memory, disks, displays and graphics adapters from /proc,
 * /sys, DisplayMonitorInfo and WMIAccess. The Linux subclass fills the cached vectors of the base
 * class on first use and hands out copies, while memory and displays are read anew on every call.
 * activeGpu in the base class builds on the virtual gpus() and the two provider callbacks, so
 * these have to be set before it can match anything. No lock guards the cached vectors, so callers
 * on several threads must serialise their calls.
 */
#include "eos/SystemInformation.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/WMIAccess.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace oru::eos {

using text::FastString;

namespace {

// Keeps empty fields, including a last one that std::getline would drop: "a&" gives "a" and "".
// Empty input gives no parts at all, which callers catch with their size checks.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!s.empty() && s.back() == sep)
        parts.emplace_back();
    return parts;
}

// The whole string has to be hexadecimal: "10DE" gives 4318, while "10DEx", an empty string or an
// overflowing number gives 0.
int64_t hexValue(const std::string& s)
{
    try {
        size_t used = 0;
        const long long v = std::stoll(s, &used, 16);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Looks the name up with its exact spelling. That works because query stores each property under
// the spelling the caller asked for, here "DeviceId", even if the provider spells it "DeviceID".
FastString textOf(const WMIAccess::PropertyMap& object, const char* name)
{
    auto it = object.find(name);
    if (it != object.end())
        if (const auto* s = boost::any_cast<FastString>(&it->second))
            return *s;
    return "unknown";
}

// Text that is not entirely a number gives 0, so the "unknown" that textOf returns for a missing
// size ends up as 0 bytes.
uint64_t numberOf(const FastString& text)
{
    try {
        size_t used = 0;
        const std::string s = text.toStdString();
        const unsigned long long v = std::stoull(s, &used, 10);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// A file that is missing or unreadable gives an empty string, not an error.
std::string readLine(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// Turns a sysfs value such as "0x10de" into "10DE", the form the hardware keys are built from.
std::string upperHex(const std::filesystem::path& p)
{
    std::string v = readLine(p);
    if (v.rfind("0x", 0) == 0)
        v = v.substr(2);
    for (char& c : v)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return v;
}

// The meminfo value in bytes, -1 when absent.
int64_t meminfo(const std::string& key)
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    int64_t kb;
    std::string unit;
    while (in >> name >> kb) {
        // Consumes the rest of the line, usually " kB". Some entries have no unit, and reading one
        // with >> would swallow the name of the next entry.
        std::getline(in, unit);
        if (name == key + ":")
            return kb * 1024;
    }
    return -1;
}

} // namespace

SystemInformation::SystemInformation() = default;
SystemInformation::~SystemInformation() = default;

// The caller owns the returned object and deletes it through the base class.
SystemInformation* SystemInformation::create()
{
    return new SystemInformationLinux;
}

void SystemInformation::setActiveGpuVendorProvider(const util::Function0<FastString>& provider)
{
    _activeGpuVendorProvider = provider;
}

void SystemInformation::setActiveGpuNameProvider(const util::Function0<FastString>& provider)
{
    _activeGpuNameProvider = provider;
}

FastString SystemInformation::vendorName(int64_t vendorId)
{
    switch (vendorId) {
    case 0x1002: return "ATI";
    case 0x1022: return "AMD";
    case 0x102B: return "Matrox";
    case 0x10DE: return "Nvidia";
    case 0x8086: return "Intel";
    case 0xF00FEE: return "Microsoft";
    default: return "Unknown";
    }
}

int64_t SystemInformation::vendorIdFromText(const FastString& text)
{
    // The order matters because the search is for substrings: "NVIDIA CORPORATION" also contains
    // "ATI", so the longer names must be tried before it.
    static const std::pair<const char*, int64_t> vendors[] = {{"MICROSOFT", 0xF00FEE}, {"MATROX", 0x102B},
                                                              {"NVIDIA", 0x10DE},      {"INTEL", 0x8086},
                                                              {"AMD", 0x1022},         {"ATI", 0x1002}};
    const std::string upper = text.toUpper().toStdString();
    for (const auto& [name, id] : vendors)
        if (upper.find(name) != std::string::npos)
            return id;
    return -1;
}

std::string SystemInformation::hardwareKey(const std::string& pnpDeviceId)
{
    const std::vector<std::string> parts = split(pnpDeviceId, '\\');
    if (parts.size() < 2) {
        ORU_LOG(debug::LogWarning, "The pnpDeviceIDStr was not structured as expected: %*") % pnpDeviceId;
        ORU_ASSERT(false);
        return std::string();
    }
    return parts[1];
}

// Goes by position and does not check the prefixes: "VEN_10DE&DEV_1C82&REV_A1" gives 4318 and
// 7298. Both results are zeroed first, so a part that cannot be read leaves 0 in its own place
// without spoiling the other.
void SystemInformation::vendorAndDeviceOfKey(const std::string& key, int64_t& vendorId, int64_t& deviceId)
{
    vendorId = 0;
    deviceId = 0;
    const std::vector<std::string> parts = split(key, '&');
    if (parts.size() < 2)
        return;
    const std::vector<std::string> vendor = split(parts[0], '_');
    if (vendor.size() == 2)
        vendorId = hexValue(vendor[1]);
    const std::vector<std::string> device = split(parts[1], '_');
    if (device.size() == 2)
        deviceId = hexValue(device[1]);
}

// The first map decides which adapters appear, and also their description and ids. An entry found
// only in the second map is dropped; an adapter without a counterpart there keeps an empty driver
// version and 0 memory.
std::vector<GpuInfo> SystemInformation::mergeGpus(const std::map<std::string, GpuInfo>& fromDisplays,
                                                  const std::map<std::string, GpuInfo>& fromWmi)
{
    ORU_ASSERT_MSG(fromWmi.size() <= fromDisplays.size(), "Found more GPUs via WMI than EnumDisplayDevices.");
    std::vector<GpuInfo> merged;
    for (const auto& [key, gpu] : fromDisplays) {
        GpuInfo g;
        g.description = gpu.description;
        g.vendorId = gpu.vendorId;
        g.deviceId = gpu.deviceId;
        auto it = fromWmi.find(key);
        if (it != fromWmi.end()) {
            g.driverVersion = it->second.driverVersion;
            g.videoMemory = it->second.videoMemory;
        }
        merged.push_back(g);
    }
    return merged;
}

// Matches by vendor only. Without a provider, or with a vendor text that is not recognised, the id
// is -1; an adapter whose key could not be parsed has 0, so the two are not confused.
GpuInfo SystemInformation::activeGpu()
{
    const FastString vendorText = _activeGpuVendorProvider ? _activeGpuVendorProvider() : FastString();
    const int64_t vendorId = vendorIdFromText(vendorText);
    const std::vector<GpuInfo> list = gpus();
    const GpuInfo* found = nullptr;
    for (const GpuInfo& g : list) {
        if (g.vendorId != vendorId)
            continue;
        // The first match wins, which is the lowest hardware key, since mergeGpus returns its
        // records in key order.
        if (found)
            ORU_LOG(debug::LogWarning,
                    "Multiple GPUs by the same vendor found. The returned active GPU might not be the correct one.");
        else
            found = &g;
    }
    if (found)
        return *found;
    ORU_LOG(debug::LogWarning,
            "The currently active GPU was not detected before. Therefore no valid VRAM info is available.");
    // Fallback record: name and vendor come from the providers, and memory stays 0, which here
    // means unknown.
    GpuInfo g;
    g.description = _activeGpuNameProvider ? _activeGpuNameProvider() : FastString();
    g.vendorId = vendorId;
    return g;
}

MemoryInfo SystemInformation::memory()
{
    MemoryInfo m;
    // meminfo returns -1 for an absent key. Clamping each value before the sums keeps that marker
    // from being counted as a byte: 16 GiB of memory without a swap entry gives exactly 16 GiB
    // below.
    m.totalPhysical = std::max<int64_t>(meminfo("MemTotal"), 0);
    m.availablePhysical = std::max<int64_t>(meminfo("MemAvailable"), 0);
    m.totalPageFile = m.totalPhysical + std::max<int64_t>(meminfo("SwapTotal"), 0);
    m.availablePageFile = m.availablePhysical + std::max<int64_t>(meminfo("SwapFree"), 0);
    return m;
}

std::vector<DisplayInfo> SystemInformation::displays()
{
    const std::vector<DisplayMonitorInfo> monitors = DisplayMonitorInfo::enumerate();
    const DisplayMonitorInfo primary = DisplayMonitorInfo::primary(monitors);
    std::vector<DisplayInfo> result;
    // The primary display is recognised by its device index, and the size is that of the work
    // rectangle, not of the full screen.
    for (const DisplayMonitorInfo& m : monitors)
        result.push_back({math::Vec2i(m.workRect.width(), m.workRect.ymax() - m.workRect.ymin()),
                          int64_t(int32_t(m.bitsPerPixel)), m.deviceIndex == primary.deviceIndex});
    return result;
}

// Returns one record for the whole machine, not one per processor. Name and speed come from the
// first matching lines of /proc/cpuinfo, and the defaults of ProcessorInfo stay where such a line
// is missing.
std::vector<ProcessorInfo> SystemInformationLinux::processors()
{
    if (!_processors.empty())
        return _processors;
    ProcessorInfo p;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    bool haveName = false, haveSpeed = false;
    while (std::getline(in, line) && !(haveName && haveSpeed)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        // The names are padded with tabs before the colon, so "model name\t" has to be trimmed
        // before it is compared.
        key.erase(key.find_last_not_of(" \t") + 1);
        // Skips the colon and the blank after it. A line that ends in the colon has no such
        // position, and substr would throw there.
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (key == "model name" && !haveName) {
            p.description = value;
            haveName = true;
        } else if (key == "cpu MHz" && !haveSpeed) {
            p.speedMHz = static_cast<uint64_t>(std::atof(value.c_str()));
            haveSpeed = true;
        }
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than the machine has: a
    // process pinned to 4 of 16 reports 4. If the mask cannot be read, the number of online
    // processors is used.
    p.cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? uint64_t(CPU_COUNT(&set))
                                                           : uint64_t(::sysconf(_SC_NPROCESSORS_ONLN));
    // Zeroed so that a failing uname leaves an empty machine name, and the architecture then stays
    // "Unknown".
    struct utsname uts{};
    ::uname(&uts);
    const std::string machine = uts.machine;
    if (machine == "x86_64")
        p.architecture = "x64";
    else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        p.architecture = "x86";
    else if (machine.rfind("arm", 0) == 0 || machine == "aarch64")
        p.architecture = "ARM";
    else if (machine == "ia64")
        p.architecture = "ia64";
    else if (machine.rfind("mips", 0) == 0)
        p.architecture = "MIPS";
    else if (machine == "alpha")
        p.architecture = "Alpha";
    else if (machine.rfind("ppc", 0) == 0)
        p.architecture = "PowerPC";
    _processors.push_back(p);
    return _processors;
}

// The list is kept after the first successful call, so freeSpace is the value of that moment. A
// failed query or an empty answer is not kept, and the next call asks again.
std::vector<DiskInfo> SystemInformationLinux::disks()
{
    if (!_disks.empty())
        return _disks;
    WMIAccess wmi;
    if (!wmi.init())
        return _disks;
    WMIAccess::ObjectList objects;
    // The condition selects the DriveType that logicalDisks gives its entries; a provider set for
    // this class must supply the property too, or its objects are filtered out.
    if (wmi.query("Win32_LogicalDisk", objects, {"DeviceId", "FreeSpace", "Size", "DriveType"}, "DriveType = 3") != 0)
        return _disks;
    for (const auto& object : objects) {
        DiskInfo d;
        d.deviceId = textOf(object, "DeviceId");
        d.size = numberOf(textOf(object, "Size"));
        d.freeSpace = numberOf(textOf(object, "FreeSpace"));
        _disks.push_back(d);
    }
    wmi.close();
    return _disks;
}

std::vector<GpuInfo> SystemInformationLinux::gpus()
{
    if (!_gpus.empty())
        return _gpus;
    namespace fs = std::filesystem;
    // The display adapters: DRM cards (not their connectors), keyed like the PCI ids below.
    std::map<std::string, GpuInfo> fromDisplays;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Keeps "card0" but drops connectors such as "card0-HDMI-A-1", which belong to a card
        // already listed.
        if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos)
            continue;
        const fs::path dev = it->path() / "device";
        if (!fs::exists(dev / "vendor", ec))
            continue;
        // Must be spelled exactly like the middle part of PNPDeviceID in videoControllers, with
        // the subsystem device before the subsystem vendor. Any difference makes mergeGpus miss
        // the match and lose the driver version.
        const std::string key = "VEN_" + upperHex(dev / "vendor") + "&DEV_" + upperHex(dev / "device") + "&SUBSYS_" +
                                upperHex(dev / "subsystem_device") + upperHex(dev / "subsystem_vendor") + "&REV_" +
                                upperHex(dev / "revision");
        ORU_LOG(debug::LogDebug, "display adapter %*: %*") % name % key;
        // Cards with identical ids and revision share one key and give one record.
        if (fromDisplays.count(key))
            continue;
        GpuInfo g;
        g.description = "PCI display controller " + upperHex(dev / "vendor") + ":" + upperHex(dev / "device");
        vendorAndDeviceOfKey(key, g.vendorId, g.deviceId);
        fromDisplays[key] = g;
    }
    std::map<std::string, GpuInfo> fromWmi;
    WMIAccess wmi;
    WMIAccess::ObjectList objects;
    if (wmi.init() &&
        wmi.query("Win32_VideoController", objects, {"Description", "DriverVersion", "AdapterRAM", "PNPDeviceID"}, "") ==
            0) {
        for (const auto& object : objects) {
            GpuInfo g;
            g.description = textOf(object, "Description");
            g.driverVersion = textOf(object, "DriverVersion");
            auto ram = object.find("AdapterRAM");
            // Only a value held as unsigned long is taken; any other type leaves 0. The built-in
            // videoControllers supplies no AdapterRAM, so the memory size depends on a provider
            // set for the class.
            if (ram != object.end())
                if (const auto* v = boost::any_cast<unsigned long>(&ram->second))
                    g.videoMemory = *v;
            auto pnp = object.find("PNPDeviceID");
            const FastString* id = pnp != object.end() ? boost::any_cast<FastString>(&pnp->second) : nullptr;
            fromWmi[hardwareKey(id ? id->toStdString() : std::string())] = g;
        }
    }
    wmi.close();
    _gpus = mergeGpus(fromDisplays, fromWmi);
    return _gpus;
}

} // namespace oru::eos
