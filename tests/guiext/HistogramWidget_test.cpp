/*
 * Checks how a histogram widget turns bins into bars, zone shares and display modes. A histogram
 * holds four interleaved values per bin, the fourth being luminance, and comes in either ready
 * made or as whole counts that the widget scales. The tests set zones and modes, hand over a
 * histogram, then read the height scale, the zone texts, the mode or the polygons recorded by a
 * canvas. The last test feeds it histograms computed from pictures.
 */
#include "guiext/HistogramWidget.h"

#include "PhotoFixtures.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/ImageHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace histogram_widget_test {

using namespace oru;
using gui::ColorRGBAf;
using guiext::HistogramWidget;
namespace test = guiext::test;

namespace {

// Puts the listed values into the luminance slots of the first bins and leaves everything else 0;
// the third value, for example, lands at index 4 * 2 + 3 = 11. The list must not be longer than
// bins, since nothing checks it.
HistogramWidget::Histogram::Ptr histogramOf(std::initializer_list<float> lum, int bins)
{
    auto h = HistogramWidget::Histogram::create(bins, 1);
    std::fill(h->data(), h->data() + 4 * bins, 0.0f);
    int i = 0;
    for (float v : lum)
        h->data()[4 * i++ + 3] = v;
    return h;
}

// Records the fill colour of every polygon.
struct FillCanvas : gui::testkit::RecordingCanvas
{
    void fillPolygon(const gui::CanvasPoints& points, const ColorRGBAf& color) override
    {
        fills.push_back({points, color});
    }
    struct Fill
    {
        gui::CanvasPoints points;
        ColorRGBAf color;
    };
    std::vector<Fill> fills;
};

// Turns a zone's text back into a share: "20.0%" loses its last character and becomes 0.2. The
// result is only as exact as the rounded text, and std::stod throws if no number is left.
double shareOf(const HistogramWidget& w, int zone)
{
    const std::string text = w.zoneText(zone).toStdString();
    return std::stod(text.substr(0, text.size() - 1)) / 100.0;
}

TEST(HistogramWidget, ZoneSharesAreWrittenWithTheirDecimalRules)
{
    // No single format covers these: 0.05 is written without decimals, 0.5 with one, and 0.123
    // with two, where the last digit is a zero.
    const std::pair<double, const char*> cases[] = {{0.0005, "0.05%"}, {0.005, "0.5%"},   {0.05, "5%"},
                                                   {0.5, "50.0%"},    {1.0, "100.00%"},  {0.0, "0%"},
                                                   {0.123, "12.30%"}};
    for (auto [share, text] : cases)
        EXPECT_EQ(HistogramWidget::percentageText(share).toStdString(), text) << share;
}

TEST(HistogramWidget, HeightScaleStretchesTheTallestBarsToThe98thPercentile)
{
    HistogramWidget w(text::FastString("Histogram"));
    // 100 bins, 400 values: index 392 of the sorted values is 0.5, the largest 1.
    auto h = HistogramWidget::Histogram::create(100, 1);
    std::fill(h->data(), h->data() + 400, 0.0f);
    // Seven values of 0.5 and one of 1 leave 392 zeros, which fill the sorted indices 0 to 391.
    // With one value fewer, index 392 would hold a zero and the case below would apply.
    for (int i = 0; i < 7; ++i)
        h->data()[4 * i] = 0.5f;
    h->data()[4 * 50] = 1.0f;
    w.setHistogram(h);
    // 1.84 times the percentile value 0.5 is 0.92.
    EXPECT_FLOAT_EQ(w.heightScale(), 1.84f);

    // A single non-zero value among 400 leaves the percentile at 0, which cannot be divided by, so
    // the scale stays 1.
    w.setHistogram(histogramOf({1.0f}, 100));
    EXPECT_FLOAT_EQ(w.heightScale(), 1.0f);
}

TEST(HistogramWidget, ClicksStepThroughTheEnabledModesOnly)
{
    // Modes 0 to 2 are the single channels, 3 is luminance and 4 the overlay. A click moves to the
    // next enabled mode and wraps round: from 4 with channels and luminance on, it goes to 0, 1,
    // 2, 3 and 0 again. If the overlay is the only kind enabled, the mode stays 4 and the click
    // still counts as handled.
    struct Case
    {
        bool single, luminance, overlay;
        int start;
        std::vector<int> steps;
    } cases[] = {
        {true, true, false, 4, {0, 1, 2, 3, 0}},
        {true, false, false, 2, {0, 1, 2, 0}},
        {false, true, true, 3, {4, 3, 4}},
        {false, false, true, 4, {4, 4}},
    };
    gui::MouseButtonEvent click(gui::GuiVec2(5, 5), gui::ButtonRight);
    for (const Case& c : cases) {
        HistogramWidget w(text::FastString("Histogram"));
        w.setUseRGBOverlay(c.overlay);
        w.setUseSingleChannels(c.single);
        w.setLuminanceZones(c.luminance, false, false, 0, 0, 0, 0);
        // Set after the switches, because switching off the current kind changes the mode by
        // itself.
        w.setDisplayMode(c.start);
        std::vector<int> seen;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            EXPECT_TRUE(w.mouseDown(click));
            seen.push_back(w.displayMode());
        }
        EXPECT_EQ(seen, c.steps);
    }
}

TEST(HistogramWidget, SwitchingTheCurrentKindOffMovesOn)
{
    HistogramWidget w(text::FastString("Histogram"));
    w.setUseRGBOverlay(true);
    w.setDisplayMode(4);
    w.setUseRGBOverlay(false);
    EXPECT_EQ(w.displayMode(), 0);

    w.setUseRGBOverlay(true);
    w.setDisplayMode(4);
    // The overlay is showing, so this leaves the mode alone; it only takes the channels out of the
    // choice for the next line, which then falls to luminance instead of 0.
    w.setUseSingleChannels(false);
    w.setUseRGBOverlay(false);
    EXPECT_EQ(w.displayMode(), 3);
}

TEST(HistogramWidget, ZonesColourOnlyTheirOwnBarsAndANegativeLimitSwitchesAZoneOff)
{
    gui::testkit::ScopedTestApplication app;
    HistogramWidget w(text::FastString("Histogram"));
    const ColorRGBAf red(1, 0, 0, 0.6f), green(0, 1, 0, 0.6f);
    w.setZoneColors(red, red, green, green);
    w.setDisplayMode(HistogramWidget::ModeLuminance);
    std::vector<float> lum(10, 0.5f);
    auto h = HistogramWidget::Histogram::create(10, 1);
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 4; ++k)
            h->data()[4 * i + k] = 0.5f;
    w.setHistogram(h);

    // The first two limits belong to the dark end, drawn red, and the last two to the bright end,
    // drawn green. A limit of 0 is still in force and colours the first bar; just a negative one
    // switches its zone off, so {-1, -1, -1, 0.99} leaves the first bar black and the last one
    // green.
    struct Case
    {
        float limits[4];
        ColorRGBAf first, last;
    } cases[] = {
        {{0.0f, 0.12f, 0.8f, 0.99f}, red, green},
        {{-1.0f, -1.0f, -1.0f, 0.99f}, {0, 0, 0, 1}, green},
        {{0.0f, -1.0f, -1.0f, -1.0f}, red, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        w.setLuminanceZones(true, true, true, c.limits[0], c.limits[1], c.limits[2], c.limits[3]);
        // A fresh canvas for each case, since fills adds up over paint calls.
        FillCanvas canvas;
        w.paint(canvas);
        // In luminance mode each of the ten bins gives one polygon, in order from left to right,
        // so index 4 below is a bar between the zones.
        ASSERT_EQ(canvas.fills.size(), 10u);
        EXPECT_EQ(canvas.fills.front().color, c.first);
        EXPECT_EQ(canvas.fills.back().color, c.last);
        // Between the zones the bars stay black.
        EXPECT_EQ(canvas.fills[4].color, ColorRGBAf(0, 0, 0, 1));
    }
    // With the specular zone off, bins above the detail limit still count for it (not 0%).
    w.setLuminanceZones(true, true, true, 0.0f, -1.0f, 0.8f, -1.0f);
    w.setHistogram(h);
    // All ten bins are equally high and the limit is 0.8, so the top two count: 2 * 0.5 of 5.0 is
    // 20 percent.
    EXPECT_EQ(w.zoneText(HistogramWidget::ZoneHighlightWithDetails).toStdString(), "20.0%");
}

TEST(HistogramWidget, CountsAreScaledByTheLargest)
{
    HistogramWidget w(text::FastString("Histogram"));
    auto counts = HistogramWidget::HistogramCounts::create(3, 1);
    const std::uint32_t values[12] = {0, 0, 0, 4, 2, 2, 2, 8, 0, 0, 0, 0};
    std::copy(values, values + 12, counts->data());
    // One maximum, 8, serves all four channels: 4 / 8 = 0.5, 2 / 8 = 0.25 and 8 / 8 = 1. Scaling
    // each channel by its own largest value would turn the 0.25 at index 4 into 1.
    w.setHistogramCounts(counts);
    ASSERT_EQ(w.histogram()->width(), 3);
    EXPECT_FLOAT_EQ(w.histogram()->data()[3], 0.5f);
    EXPECT_FLOAT_EQ(w.histogram()->data()[4], 0.25f);
    EXPECT_FLOAT_EQ(w.histogram()->data()[7], 1.0f);
}

// The widget reads the tones of real pictures: a grey card is one spike, an over-exposed
// photograph piles its clipped highlights into the last bin.
TEST(HistogramWidget, GreyCardIsOneSpikeAndClippedHighlightsSitAtTheRightEnd)
{
    gui::testkit::ScopedTestApplication app;
    const auto card = guiext::computeImageHistogram(imaging::Image::fromImageData(test::greyCard(64, 48, 118)), 256);
    int nonZero = 0, at = -1;
    for (int i = 0; i < 256; ++i)
        if (card->data()[4 * i + 3] > 0.0f) {
            ++nonZero;
            at = i;
        }
    EXPECT_EQ(nonZero, 1);
    // With 256 bins each 8-bit tone has its own bin, so tone 118 falls into bin 118. The position
    // is meaningful because just one bin was non-zero; otherwise it would be the last of them.
    EXPECT_EQ(at, 118);

    const auto photo = test::loadPhoto(test::samplePhotoPath("Kite.jpg"));
    ASSERT_TRUE(photo);
    const auto blown = test::overExposed(*photo, 2.0f);
    const double clipped = double(test::clippedWhitePixels(*blown)) / (double(blown->width()) * blown->height());
    // Makes sure the brightened photo really has clipped pixels, more than 2 percent, as the
    // comparisons below would otherwise show little.
    ASSERT_GT(clipped, 0.02);

    HistogramWidget w(text::FastString("Histogram"));
    // Keeps the specular zone, from 0.995 up, and switches off both detail zones. The limits are
    // set before the histograms whose shares are read.
    w.setLuminanceZones(true, true, true, 0.0f, -1.0f, -1.0f, 0.995f);
    w.setHistogram(guiext::computeImageHistogram(imaging::Image::fromImageData(photo), 256));
    const double before = shareOf(w, HistogramWidget::ZoneHighlightSpecular);
    const auto histogram = guiext::computeImageHistogram(imaging::Image::fromImageData(blown), 256);
    w.setHistogram(histogram);
    const double after = shareOf(w, HistogramWidget::ZoneHighlightSpecular);
    // Clipped pixels are the least the zone must hold, as other very bright ones may join them.
    // The small tolerance allows for shareOf reading a rounded text.
    EXPECT_GE(after, clipped - 0.0001);
    EXPECT_GT(after, before + 0.01);
    // The last luminance bin stands above its neighbours on the left.
    const float* bins = histogram->data();
    // Compares the luminance of bin 255, at index 1023, with that of bin 250, at index 1003, and
    // asks for more than four times as much.
    EXPECT_GT(bins[4 * 255 + 3], 4 * bins[4 * 250 + 3]);
}

} // namespace

} // namespace histogram_widget_test
