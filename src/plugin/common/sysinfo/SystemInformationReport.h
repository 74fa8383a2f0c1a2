#pragma once
// A plain-text description of the machine for the start-up log: operating system, processors,
// disks, memory, displays and graphics adapters. Every fact comes through the queries, which tests
// replace.

#include "text/FastString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oru::eos {
class SystemInformation;
struct ProcessorInfo;
struct DiskInfo;
struct MemoryInfo;
struct DisplayInfo;
struct GpuInfo;
} // namespace oru::eos

namespace oru::plugin_common {

struct SystemInformationQueries
{
    std::function<std::string()> osVersionName;
    std::function<std::string()> userLanguageName;
    std::function<std::string()> userCountryName;
    std::function<std::vector<eos::ProcessorInfo>()> processors;
    std::function<std::vector<eos::DiskInfo>()> disks;
    std::function<eos::MemoryInfo()> memoryStatus;
    std::function<std::vector<eos::DisplayInfo>()> displays;
    std::function<std::vector<eos::GpuInfo>()> gpus;

    // The machine's own answers; the system information must outlive the queries.
    static SystemInformationQueries fromSystem(eos::SystemInformation* information);
};

// Missing queries give empty values and empty sections.
text::FastString systemInformationReport(const SystemInformationQueries& queries);
// Vendor name, " (", the id in hexadecimal, ")"; the hexadecimal text alone without a name.
text::FastString formatPciVendor(std::int64_t vendorId);
// "0x" and upper-case hexadecimal digits without leading zeros.
text::FastString formatHexWithPrefix(std::uint64_t value);

} // namespace oru::plugin_common
