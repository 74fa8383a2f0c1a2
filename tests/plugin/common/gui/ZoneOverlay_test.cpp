/*
 * Checks how ZoneOverlay sorts brightness into eleven zones and hatches the marked ones directly
 * in a pixel buffer. Each hatching case fills a small grey buffer, marks zones, runs hatch and
 * compares single pixels.
 */
#include "plugin/common/gui/ZoneOverlay.h"

#include "plugin/common/base/FakeApplicationController.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace oru::plugin_common {
namespace {

struct ZoneTest : ::testing::Test
{
    ZoneTest() { ApplicationController::setInstance(controller); }
    util::SharedPtr<test::NullController> controller{new test::NullController};
};

TEST_F(ZoneTest, TheBrightnessRangesCoverEveryValueOnce)
{
    // The pairs stand on both sides of a border: 24 is the last value of zone 0 and 25 the first
    // of zone 1.
    const std::vector<std::pair<int, int>> cases{{24, 0}, {25, 1}, {996, 9}, {997, 10}, {1020, 10}, {572, 5}, {573, 6}};
    for (const auto& [l, zone] : cases)
        EXPECT_EQ(ZoneOverlay::zoneOf(l), zone) << l;
    for (int l = 0; l <= 1020; ++l)
        EXPECT_GE(ZoneOverlay::zoneOf(l), 0) << l;
    // Four times the largest channel value, 255, is 1020; anything above belongs to no zone.
    EXPECT_EQ(ZoneOverlay::zoneOf(1021), -1);
}

// One grey 16 x 16 read-back (rows bottom-up) with the image origin at device (0, 0).
struct Buffer
{
    explicit Buffer(std::uint8_t grey) { pixels.fill(grey); for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255; }
    // The pixel shown at device (x, y).
    const std::uint8_t* at(int x, int y) const { return &pixels[size_t(((15 - y) * 16 + x) * 4)]; }
    // Four bytes a pixel, bottom row first: device (3, 5) is row 15 - 5 = 10, pixel 10 * 16 + 3 =
    // 163, byte 652.
    std::array<std::uint8_t, 16 * 16 * 4> pixels;
};

TEST_F(ZoneTest, EvenZonesHatchTheRisingLinesAndOddZonesTheFalling)
{
    ZoneOverlay overlay(controller);
    Buffer dark(6); // L = 24: zone 0
    overlay.setZone(0);
    overlay.hatch(dark.pixels.data(), 16, 16, 64, 0, 16, 0, 0);
    // (3, 5): 3 + 5 = 8 lies on a rising line.
    EXPECT_EQ((std::array<int, 4>{dark.at(3, 5)[0], dark.at(3, 5)[1], dark.at(3, 5)[2], dark.at(3, 5)[3]}),
              (std::array<int, 4>{237, 210, 8, 255}));
    // 3 + 4 = 7 is on no rising line, so the pixel keeps its grey.
    EXPECT_EQ(dark.at(3, 4)[0], 6);

    overlay.clearZone(0);
    for (int z : {1, 3, 5, 7, 9})
        overlay.setZone(z);
    Buffer again(6);
    overlay.hatch(again.pixels.data(), 16, 16, 64, 0, 16, 0, 0);
    // The pixel lies on a rising line, but its zone 0 is no longer marked.
    EXPECT_EQ(again.at(3, 5)[0], 6);

    // (7, 6, 6): L = 25, zone 1, on a falling line (5 - 5 = 0) but not on a rising one.
    Buffer odd(6);
    for (size_t i = 0; i < odd.pixels.size(); i += 4)
        odd.pixels[i] = 7;
    overlay.hatch(odd.pixels.data(), 16, 16, 64, 0, 16, 0, 0);
    EXPECT_EQ(odd.at(5, 5)[1], 199);
    // The difference is 0 here too, but the sum 8 is on a rising line, and the pixel stays as it
    // was.
    EXPECT_EQ(odd.at(4, 4)[1], 6);

    // Out-of-range zones change nothing.
    overlay.clearZones();
    overlay.setZone(11);
    overlay.setZone(-1);
    EXPECT_FALSE(overlay.zone(11) || overlay.zone(-1));
    Buffer untouched(6);
    const auto copy = untouched.pixels;
    overlay.hatch(untouched.pixels.data(), 16, 16, 64, 0, 16, 0, 0);
    EXPECT_EQ(untouched.pixels, copy);
}

} // namespace
} // namespace oru::plugin_common
