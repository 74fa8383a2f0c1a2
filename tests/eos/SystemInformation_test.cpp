/*
 * Checks the hardware report against the machine it runs on and against hand-built data. The first
 * test compares processor and memory figures with nproc and /proc/meminfo, so it needs a Linux
 * host, while the text, key and merge tests feed fixed values to static functions. FixedGpus
 * replaces the adapter list to test how the active one is chosen. The disk test puts its own rows
 * behind a WMI class and removes them again, because that registration is static and outlives the
 * test.
 */
#include "eos/SystemInformation.h"
#include "eos/WMIAccess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using namespace oru::eos;
using oru::text::FastString;

namespace {

// Returns what the command wrote to standard output, joined from chunks of at most 255 characters,
// so longer lines still arrive whole. If the pipe can't be opened the result is empty, and
// std::stoull would throw on it.
std::string commandOutput(const char* command)
{
    std::string out;
    if (FILE* p = ::popen(command, "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

TEST(SystemInformationTest, ProcessorsAndMemoryAgreeWithTheSystem)
{
    std::unique_ptr<SystemInformation> info(SystemInformation::create());
    const auto cpus = info->processors();
    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_EQ(cpus[0].cores, std::stoull(commandOutput("nproc")));
    EXPECT_EQ(cpus[0].deviceId, "Unknown");

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kb = 0;
    // Reads only the label and the number, as in "MemTotal: 16384 kB". The kernel's kB is 1024
    // bytes, so that line would mean 16777216 bytes.
    meminfo >> key >> kb;
    ASSERT_EQ(key, "MemTotal:");
    const MemoryInfo m = info->memory();
    EXPECT_EQ(m.totalPhysical, kb * 1024);
    EXPECT_GT(m.availablePhysical, 0);
    EXPECT_LE(m.availablePhysical, m.totalPhysical);
    // Must hold without any swap too, so the page file total can't be the swap size alone.
    EXPECT_GE(m.totalPageFile, m.totalPhysical);
}

TEST(SystemInformationTest, VendorTexts)
{
    const std::pair<const char*, int64_t> cases[] = {
        {"nvidia corporation", 0x10DE},     {"Intel Corporation", 0x8086}, // "Corporation" hides "ATI"
        {"Advanced Micro Devices, Inc. AMD", 0x1022}, {"ATI Technologies", 0x1002},
        {"Microsoft Basic Render", 0xF00FEE}, {"Mesa", -1},                 {"", -1}};
    for (const auto& [text, id] : cases)
        EXPECT_EQ(SystemInformation::vendorIdFromText(text), id) << text;
    EXPECT_EQ(SystemInformation::vendorName(0x10DE), "Nvidia");
    EXPECT_EQ(SystemInformation::vendorName(-1), "Unknown");
}

TEST(SystemInformationTest, HardwareKeysAndIds)
{
    EXPECT_EQ(SystemInformation::hardwareKey("PCI\\VEN_10DE&DEV_1C82&SUBSYS_0\\4&1"), "VEN_10DE&DEV_1C82&SUBSYS_0");
    // A text without the backslash-separated parts gives an empty key rather than an error.
    EXPECT_EQ(SystemInformation::hardwareKey("bogus"), "");
    int64_t vendor, device;
    SystemInformation::vendorAndDeviceOfKey("VEN_10DE&DEV_1C82&SUBSYS_0", vendor, device);
    EXPECT_EQ(vendor, 0x10DE);
    EXPECT_EQ(device, 0x1C82);
    // vendor still holds 0x10DE from the call before, so the 0 shows that a key without its DEV
    // part overwrites the output instead of leaving it alone.
    SystemInformation::vendorAndDeviceOfKey("VEN_10DE", vendor, device);
    EXPECT_EQ(vendor, 0);
}

GpuInfo gpu(const char* description, int64_t vendor, uint64_t memory = 0, const char* driver = "")
{
    GpuInfo g;
    g.description = description;
    g.vendorId = vendor;
    g.videoMemory = memory;
    g.driverVersion = driver;
    return g;
}

TEST(SystemInformationTest, MergeKeepsDisplayAdaptersInKeyOrderWithWmiDetails)
{
    // The map sorts VEN_10DE before VEN_8086, so Nvidia comes out first although Intel is written
    // first here.
    const std::map<std::string, GpuInfo> displays = {{"VEN_8086&DEV_1", gpu("Intel", 0x8086)},
                                                     {"VEN_10DE&DEV_2", gpu("Nvidia", 0x10DE)}};
    // Only memory and driver version are taken from this side: the description "x" must not
    // replace "Nvidia", and the key without a display adapter is dropped.
    const std::map<std::string, GpuInfo> wmi = {{"VEN_10DE&DEV_2", gpu("x", 0, 1u << 30, "31.0")},
                                                {"VEN_1002&DEV_3", gpu("orphan", 0, 5)}};
    const auto merged = SystemInformation::mergeGpus(displays, wmi);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].description, "Nvidia");
    EXPECT_EQ(merged[0].videoMemory, 1u << 30);
    EXPECT_EQ(merged[0].driverVersion, "31.0");
    EXPECT_EQ(merged[1].description, "Intel");
    EXPECT_EQ(merged[1].videoMemory, 0u);
}

class FixedGpus : public SystemInformation
{
public:
    std::vector<GpuInfo> list;
    std::vector<ProcessorInfo> processors() override { return {}; }
    std::vector<DiskInfo> disks() override { return {}; }
    std::vector<GpuInfo> gpus() override { return list; }
};

TEST(SystemInformationTest, ActiveGpuIsTheFirstOfTheRenderersVendor)
{
    FixedGpus info;
    // Same vendor, but the second has more memory, so getting "first" shows that list order
    // decides and not size.
    info.list = {gpu("first", 0x10DE, 100), gpu("second", 0x10DE, 200)};
    EXPECT_EQ(info.activeGpu().vendorId, -1); // no renderer: nothing detected
    info.setActiveGpuVendorProvider([] { return FastString("NVIDIA Corporation"); });
    EXPECT_EQ(info.activeGpu().description, "first");

    // This text maps to vendor -1, which no listed adapter has, so the result is built from the
    // renderer's name with no memory.
    info.setActiveGpuVendorProvider([] { return FastString("Mesa"); });
    info.setActiveGpuNameProvider([] { return FastString("llvmpipe"); });
    const GpuInfo fallback = info.activeGpu();
    EXPECT_EQ(fallback.description, "llvmpipe");
    EXPECT_EQ(fallback.videoMemory, 0u);
}

TEST(SystemInformationTest, DisksComeFromTheLogicalDiskClass)
{
    WMIAccess::setClassProvider("Win32_LogicalDisk", [] {
        WMIAccess::PropertyMap fixed, removable;
        fixed["DeviceID"] = FastString("/data");
        fixed["Size"] = FastString("1000");
        fixed["FreeSpace"] = FastString("250");
        fixed["DriveType"] = static_cast<unsigned long>(3);
        removable = fixed;
        // Differs from the other row in the drive type alone, so the single disk expected below
        // shows that the type is what filters.
        removable["DriveType"] = static_cast<unsigned long>(2);
        return std::vector<WMIAccess::PropertyMap>{fixed, removable};
    });
    SystemInformationLinux info;
    const auto disks = info.disks();
    // Removed before the assertions, since a failing ASSERT leaves the test at once and the fake
    // disks would stay for later tests.
    WMIAccess::setClassProvider("Win32_LogicalDisk", nullptr);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].deviceId, "/data");
    EXPECT_EQ(disks[0].size, 1000u);
    EXPECT_EQ(disks[0].freeSpace, 250u);
}

} // namespace
