#include "plugin/common/sysinfo/SystemInformationReport.h"

#include "eos/PlatformQueries.h"
#include "eos/SystemInformation.h"
#include "text/Format.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

template <class T>
T ask(const std::function<T()>& query)
{
    return query ? query() : T();
}

// Byte counts as "%g" of the scaled value in the "C" locale; the unsigned conversion keeps counts
// at or above 2^63 positive.
std::string scaled(std::uint64_t bytes, double divisor)
{
    return text::toString(static_cast<double>(bytes) / divisor, 0).toStdString();
}

constexpr double GiB = 1073741824.0;
constexpr double MiB = 1048576.0;

} // namespace

SystemInformationQueries SystemInformationQueries::fromSystem(eos::SystemInformation* information)
{
    SystemInformationQueries queries;
    queries.osVersionName = [] { return eos::osVersionName(); };
    queries.userLanguageName = [] { return eos::languageName(); };
    queries.userCountryName = [] { return eos::countryName(); };
    if (information) {
        queries.processors = [information] { return information->processors(); };
        queries.disks = [information] { return information->disks(); };
        queries.memoryStatus = [information] { return information->memory(); };
        queries.displays = [information] { return information->displays(); };
        queries.gpus = [information] { return information->gpus(); };
    }
    return queries;
}

FastString formatHexWithPrefix(std::uint64_t value)
{
    return FastString("0x") + FastString::fromUInt(value, 16);
}

FastString formatPciVendor(std::int64_t vendorId)
{
    const FastString hex = formatHexWithPrefix(static_cast<std::uint64_t>(vendorId));
    const FastString name = eos::SystemInformation::vendorName(vendorId);
    return name.empty() ? hex : name + FastString(" (") + hex + FastString(")");
}

FastString systemInformationReport(const SystemInformationQueries& queries)
{
    std::string r;
    r += "\nOS\n";
    r += "Version: " + ask(queries.osVersionName) + "\n";
    r += "Language: " + ask(queries.userLanguageName) + "\n";
    r += "Country: " + ask(queries.userCountryName) + "\n";

    r += "\nCPU\n";
    for (const eos::ProcessorInfo& cpu : ask(queries.processors)) {
        r += "DeviceId: " + cpu.deviceId.toStdString() + "\n";
        r += "Description: " + cpu.description.toStdString() + "\n";
        r += "Architecture: " + cpu.architecture.toStdString() + "\n";
        r += "Cores: " + std::to_string(cpu.cores) + "\n";
        r += "Speed per Core (MHz): " + std::to_string(cpu.speedMHz) + "\n";
    }

    r += "\nHDD\n";
    for (const eos::DiskInfo& disk : ask(queries.disks)) {
        r += "Description: " + disk.deviceId.toStdString() + "\n";
        r += "Size (GB): " + scaled(disk.size, GiB) + "\n";
        r += "Available (GB): " + scaled(disk.freeSpace, GiB) + "\n";
    }

    const eos::MemoryInfo memory = ask(queries.memoryStatus);
    r += "\nMemory\n";
    r += "Available Physical Memory (MB): " + scaled(static_cast<std::uint64_t>(memory.availablePhysical), MiB) + "\n";
    r += "Total Physical Memory (MB): " + scaled(static_cast<std::uint64_t>(memory.totalPhysical), MiB) + "\n";
    r += "Available Page File (MB): " + scaled(static_cast<std::uint64_t>(memory.availablePageFile), MiB) + "\n";
    r += "Total Page File (MB): " + scaled(static_cast<std::uint64_t>(memory.totalPageFile), MiB) + "\n";

    r += "\nDisplay\n";
    for (const eos::DisplayInfo& display : ask(queries.displays)) {
        r += std::string("Primary Display: ") + (display.isPrimary ? "true" : "false") + "\n";
        r += "Resolution Width: " + std::to_string(display.resolution.x) + "\n";
        r += "Resolution Height: " + std::to_string(display.resolution.y) + "\n";
        r += "Bitrate: " + std::to_string(static_cast<std::uint64_t>(display.bitsPerPixel)) + "\n";
    }

    r += "\nGraphic card\n";
    for (const eos::GpuInfo& gpu : ask(queries.gpus)) {
        r += "Description: Vendor " + formatPciVendor(gpu.vendorId).toStdString() + ", DeviceID " +
             formatHexWithPrefix(static_cast<std::uint64_t>(gpu.deviceId)).toStdString() + ", " +
             gpu.description.toStdString() + "\n";
        r += "Display Driver Version: " + gpu.driverVersion.toStdString() + "\n";
        r += "Video Memory (MB): " + scaled(gpu.videoMemory, MiB) + "\n";
    }
    return FastString(r);
}

} // namespace oru::plugin_common
