/*
 * Checks the text that systemInformationReport() builds from a set of query callbacks, with fixed
 * answers in place of the real machine's. machine() supplies those answers; one test compares the
 * whole report with a literal, another empties or leaves out answers, and the last calls the hex
 * and vendor formatters directly. Since the full text is compared, a value changed in machine()
 * needs its line in the expected string changed too.
 */
#include "plugin/common/sysinfo/SystemInformationReport.h"

#include "eos/SystemInformation.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

// Returns a new set by value, so a test can replace a single callback, as the empty-answers test
// does with gpus, and leave the other tests alone.
SystemInformationQueries machine()
{
    SystemInformationQueries q;
    q.osVersionName = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); };
    q.userLanguageName = [] { return std::string("German"); };
    q.userCountryName = [] { return std::string("Germany"); };
    q.processors = [] {
        eos::ProcessorInfo cpu;
        cpu.deviceId = "CPU0";
        cpu.description = "Test Core i7";
        cpu.architecture = "x64";
        cpu.cores = 8;
        cpu.speedMHz = 3600;
        return std::vector<eos::ProcessorInfo>{cpu};
    };
    q.disks = [] {
        eos::DiskInfo disk;
        disk.deviceId = "/dev/sda1";
        // In the report this is 2^63 / 2^30 = 2^33 = 8589934592 GB, which prints with six
        // significant digits as 8.58993e+09.
        disk.size = 1ULL << 63; // positive, not negative
        // A GB here is 2^30 bytes: 1500000000 / 1073741824 gives 1.39698, where a decimal GB would
        // give 1.5.
        disk.freeSpace = 1500000000;
        eos::DiskInfo full;
        full.deviceId = "/dev/sdb1";
        full.size = 1ULL << 30;
        full.freeSpace = 0;
        return std::vector<eos::DiskInfo>{disk, full};
    };
    q.memoryStatus = [] {
        eos::MemoryInfo m;
        m.availablePhysical = 8LL << 30;
        m.totalPhysical = 16LL << 30;
        // 3 * 2^19 = 1572864 bytes, or 1.5 MB, so a whole-number division would show up as 1.
        m.availablePageFile = 3LL << 19;
        m.totalPageFile = 20LL << 30;
        return m;
    };
    q.displays = [] {
        eos::DisplayInfo a;
        a.resolution = math::Vec2i(2560, 1440);
        a.bitsPerPixel = 32;
        a.isPrimary = true;
        eos::DisplayInfo b;
        b.resolution = math::Vec2i(1920, 1080);
        b.bitsPerPixel = 24;
        return std::vector<eos::DisplayInfo>{a, b};
    };
    q.gpus = [] {
        eos::GpuInfo known;
        known.description = "GeForce Test";
        known.driverVersion = "535.1";
        known.videoMemory = 8ULL << 30;
        known.vendorId = 0x10DE;
        known.deviceId = 0x1C82;
        // Driver version and video memory stay unset: the report still prints both labels, the
        // first with nothing after its space and the second with 0.
        eos::GpuInfo odd;
        odd.description = "Mystery";
        odd.vendorId = 0x1234;
        odd.deviceId = 0xA;
        return std::vector<eos::GpuInfo>{known, odd};
    };
    return q;
}

TEST(SystemInformationReport, ReportMatchesByteForByte)
{
    EXPECT_EQ(systemInformationReport(machine()).toStdString(),
              "\nOS\nVersion: Debian GNU/Linux 12 (bookworm)\nLanguage: German\nCountry: Germany\n"
              "\nCPU\nDeviceId: CPU0\nDescription: Test Core i7\nArchitecture: x64\nCores: 8\n"
              "Speed per Core (MHz): 3600\n"
              "\nHDD\nDescription: /dev/sda1\nSize (GB): 8.58993e+09\nAvailable (GB): 1.39698\n"
              "Description: /dev/sdb1\nSize (GB): 1\nAvailable (GB): 0\n"
              "\nMemory\nAvailable Physical Memory (MB): 8192\nTotal Physical Memory (MB): 16384\n"
              "Available Page File (MB): 1.5\nTotal Page File (MB): 20480\n"
              "\nDisplay\nPrimary Display: true\nResolution Width: 2560\nResolution Height: 1440\nBitrate: 32\n"
              "Primary Display: false\nResolution Width: 1920\nResolution Height: 1080\nBitrate: 24\n"
              "\nGraphic card\nDescription: Vendor Nvidia (0x10DE), DeviceID 0x1C82, GeForce Test\n"
              "Display Driver Version: 535.1\nVideo Memory (MB): 8192\n"
              "Description: Vendor Unknown (0x1234), DeviceID 0xA, Mystery\nDisplay Driver Version: \n"
              "Video Memory (MB): 0\n");
}

TEST(SystemInformationReport, EmptyAnswersLeaveEmptySections)
{
    SystemInformationQueries q = machine();
    q.gpus = [] { return std::vector<eos::GpuInfo>(); };
    const std::string report = systemInformationReport(q).toStdString();
    // The expected ending is 14 characters long: twelve for the heading and one line break on
    // either side.
    EXPECT_EQ(report.substr(report.size() - 14), "\nGraphic card\n");

    const std::string bare = systemInformationReport(SystemInformationQueries()).toStdString();
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test;
    // what follows the Memory heading is left open.
    EXPECT_EQ(bare.rfind("\nOS\nVersion: \nLanguage: \nCountry: \n\nCPU\n\nHDD\n\nMemory\n", 0), 0u) << bare;
}

TEST(SystemInformationReport, HexFormats)
{
    EXPECT_EQ(formatHexWithPrefix(0).toStdString(), "0x0");
    // Digits are upper case and not padded to a fixed width.
    EXPECT_EQ(formatHexWithPrefix(0xF00FEE).toStdString(), "0xF00FEE");
    EXPECT_EQ(formatPciVendor(0x8086).toStdString(), "Intel (0x8086)");
}

} // namespace
} // namespace oru::plugin_common
