/*
 * Checks the monitor look-ups against a fixed two-monitor table, where each answer can be worked
 * out by hand, and then against the display of the running machine. The table is passed into the
 * look-ups, so the first test needs no display, while the second skips itself when DISPLAY is
 * unset. A look-up that finds nothing is expected to answer with an entry whose isValid is false.
 */
#include "eos/DisplayMonitorInfo.h"
#include "eos/SystemInformation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace oru::eos;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The index need not match the position in a list: desk gives its second entry index 2, so a
// look-up that returned the position would be noticed.
DisplayMonitorInfo monitor(Recti rect, Recti work, bool primary, MonitorHandle handle, int index)
{
    DisplayMonitorInfo m;
    m.monitorRect = rect;
    m.workRect = work;
    m.isPrimary = primary;
    m.isValid = true;
    m.bitsPerPixel = 32;
    m.monitorHandle = handle;
    m.deviceIndex = index;
    return m;
}

// A secondary monitor left of the primary one, with a task bar at the primary's bottom.
const std::vector<DisplayMonitorInfo> desk = {
    monitor(Recti(0, 0, 1920, 1080), Recti(0, 0, 1920, 1040), true, 11, 0),
    monitor(Recti(-1280, 0, 1280, 1024), Recti(-1280, 0, 1280, 1024), false, 12, 2)};

TEST(DisplayMonitorInfoTest, LookUpsOverTheDesktop)
{
    EXPECT_EQ(DisplayMonitorInfo::primary(desk).deviceIndex, 0);
    // Recti takes x, y, width and height: the secondary monitor spans x from -1280 to 0, so -5
    // falls on it.
    EXPECT_EQ(DisplayMonitorInfo::atPoint(desk, Vec2i(-5, 10)).monitorHandle, 12u);
    const DisplayMonitorInfo outside = DisplayMonitorInfo::atPoint(desk, Vec2i(5000, 0));
    EXPECT_FALSE(outside.isValid);
    EXPECT_EQ(outside.deviceIndex, -1);
    EXPECT_FALSE(DisplayMonitorInfo::fromMonitor(desk, 0).isValid);
    EXPECT_EQ(DisplayMonitorInfo::fromMonitor(desk, 11).deviceIndex, 0);
    // The rectangle lies mostly on the secondary monitor.
    EXPECT_EQ(DisplayMonitorInfo::fromRect(desk, Recti(-300, 0, 400, 100)).deviceIndex, 2);
    EXPECT_FALSE(DisplayMonitorInfo::fromRect(desk, Recti(4000, 0, 10, 10)).isValid);

    const Recti work = workRectAt(desk, Vec2i(-100, 100));
    EXPECT_EQ(work.xmin(), -1280);
    EXPECT_EQ(work.xmax(), 0);
    EXPECT_EQ(work.width(), 1280);
    EXPECT_EQ(workRectAt(desk, Vec2i(10, 10)).ymax(), 1040);
    // A point on no monitor gives a default rectangle.
    EXPECT_EQ(monitorRectAt(desk, Vec2i(9999, 9999)), Recti());
}

TEST(DisplayMonitorInfoTest, TheLiveDesktopHasOnePrimaryMonitorOf32Bits)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const auto monitors = DisplayMonitorInfo::enumerate();
    ASSERT_FALSE(monitors.empty());
    int primaries = 0;
    for (const auto& m : monitors) {
        // The bool adds 0 or 1, so the sum is the number of primary monitors.
        primaries += m.isPrimary;
        EXPECT_TRUE(m.isValid);
        EXPECT_EQ(m.bitsPerPixel, 32u);
        EXPECT_GT(m.monitorRect.width(), 0);
    }
    EXPECT_EQ(primaries, 1);
    const DisplayMonitorInfo primary = DisplayMonitorInfo::primary();
    EXPECT_TRUE(primary.isPrimary);
    EXPECT_EQ(DisplayMonitorInfo::atPoint(primary.monitorRect.mins).deviceIndex, primary.deviceIndex);

    std::unique_ptr<SystemInformation> info(SystemInformation::create());
    const auto displays = info->displays();
    ASSERT_EQ(displays.size(), monitors.size());
    EXPECT_EQ(displays[0].bitsPerPixel, 32);
}

} // namespace
