// Progress bar: bar width and percentage from value and range, style metrics, range checks.

#include "gui/ProgressBar.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

// The bar is not yet in the viewport when a test starts. Tests add it themselves, after filling in
// any metrics or colours they need, so that it meets the finished style.
struct ProgressBarTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styledtest::StyleWithFont style;
    testkit::FakeViewport viewport{GuiVec2(400, 300)};
    ProgressBar bar{"ProgressBar", "ProgressBarMetrics"};

    ProgressBarTest() { viewport.setStyle(&style); }

    // The bar part's rectangle and the written text of one paint pass.
    std::pair<std::string, std::string> paintBar()
    {
        // Paints onto a new canvas and picks two operations out of its text log. A string stays
        // empty if its operation was not drawn, and the last match wins if there are several.
        styledtest::TextCanvas canvas;
        viewport.paint(canvas);
        std::string part, text;
        for (const auto& op : canvas.ops) {
            // The space at the end of the prefix ties the match to this exact part name. The
            // rectangle is the last word of the line, so it is cut out after the final space.
            if (op.rfind("drawPart ProgressBarBar ", 0) == 0)
                part = op.substr(op.rfind(' ') + 1);
            // Works because a percentage such as "33%" contains no space.
            if (op.rfind("text ", 0) == 0)
                text = op.substr(op.rfind(' ') + 1);
        }
        return {part, text};
    }
};

TEST_F(ProgressBarTest, barWidthAndPercentageFollowTheValue)
{
    style.metrics["ProgressBarMetrics/Height"] = 12.9;
    style.metrics["ProgressBarMetrics/LeftMargin"] = 2;
    style.metrics["ProgressBarMetrics/RightMargin"] = 3;
    style.metrics["ProgressBarMetrics/TopMargin"] = 1;
    style.metrics["ProgressBarMetrics/BottomMargin"] = 1;
    viewport.root()->addChild(&bar);
    // Auto-sized to (200, Height truncated).
    EXPECT_EQ(bar.size(), GuiVec2(200, 12));
    bar.setAutoSize(false);
    bar.resize(185, 12); // a 180-pixel track between the margins

    struct Case
    {
        double minimum, maximum, value, minBar;
        const char* rect;
        const char* text;
    };
    // Rectangles read left, top, right, bottom. For 33.9 the bar is 180 * 0.339 = 61.02, cut to
    // 61, so it ends at 2 + 61 = 63, and the text is cut to 33 as well. For 0 in -50 to 50 half
    // the track is filled: 2 + 90 = 92. The bottom is 12 - 1 = 11.
    const Case cases[] = {
        {0, 100, 33.9, 0, "2,1,63,11", "33%"},
        {0, 100, 100, 0, "2,1,182,11", "100%"},
        {0, 100, 0, 4, "2,1,6,11", "0%"},   // never narrower than MinThumbWidth
        {5, 5, 5, 4, "2,1,6,11", "0%"},     // an empty range shows nothing done
        {-50, 50, 0, 0, "2,1,92,11", "50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        style.metrics["ProgressBarMetrics/MinThumbWidth"] = c.minBar;
        // The bar took its metrics from the style earlier, so a changed entry needs an explicit
        // reread to have an effect.
        bar.readStyle();
        // The value goes in last because setValue checks it against the range then in force: 33.9
        // would exceed the initial maximum of 1. Setting the maximum before the minimum keeps the
        // range valid at each step of this table.
        bar.setMaximum(c.maximum);
        bar.setMinimum(c.minimum);
        bar.setValue(c.value);
        const auto [rect, text] = paintBar();
        EXPECT_EQ(rect, c.rect);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ProgressBarTest, percentageIsCentredInBoldWithTheStyleColour)
{
    style.colors["ProgressBarPercentage"] = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    viewport.root()->addChild(&bar);
    bar.setAutoSize(false);
    bar.resize(180, 20);
    bar.setMaximum(100);
    bar.setValue(33.9);
    styledtest::TextCanvas canvas;
    viewport.paint(canvas);
    // Stops the test here if the count is wrong, so that indexing the first entry below is valid.
    ASSERT_EQ(canvas.opsStartingWith("text ").size(), 1u);
    // No margins are set, so the text is given the whole 180 by 20 area to be centred in.
    EXPECT_EQ(canvas.opsStartingWith("text ")[0], "text 0,0,180,20 33%");
    EXPECT_EQ(canvas.lastStyle.alignment, 15u);
    EXPECT_EQ(canvas.lastStyle.color, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(style.fontsAsked.back(), "Bold");
    // The background is drawn first, over the whole bar.
    EXPECT_EQ(canvas.opsStartingWith("drawPart")[0], "drawPart ProgressBarBackground normal 0,0,180,20");

    bar.setShowPercentage(false);
    // A second canvas is needed, as the first still holds the text operation from the earlier
    // paint.
    styledtest::TextCanvas quiet;
    viewport.paint(quiet);
    EXPECT_TRUE(quiet.opsStartingWith("text ").empty());
}

TEST_F(ProgressBarTest, onlyAChangedValueRepaints)
{
    viewport.root()->addChild(&bar);
    bar.setAutoSize(false);
    bar.resize(100, 10);
    bar.setValue(0.5);
    // Adding, resizing and the first setValue may all have asked for repaints, so the record is
    // emptied before the part under test.
    viewport.repaints.clear();
    bar.setValue(0.5);
    EXPECT_TRUE(viewport.repaints.empty());
    bar.setValue(0.75);
    EXPECT_FALSE(viewport.repaints.empty());
    // Range changes store quietly.
    viewport.repaints.clear();
    // The filled share falls from 0.75 to 0.375, yet no repaint is requested; the new range shows
    // when something else repaints the bar.
    bar.setMaximum(2.0);
    EXPECT_TRUE(viewport.repaints.empty());
}

TEST_F(ProgressBarTest, badSettingsAreReportedAndKept)
{
    // Collects failed assertions by their condition text, so the test can go on and look at the
    // state afterwards.
    test::AssertionRecorder asserts;
    viewport.root()->addChild(&bar);
    bar.setAutoSize(false);
    bar.resize(100, 10);
    bar.setValue(1.5); // above the maximum of 1
    EXPECT_EQ(asserts.countOf("\"value >= _minimum && value <= _maximum\""), 1u);
    EXPECT_EQ(bar.value(), 1.5);
    // The out-of-range value is drawn as it stands: 1.5 times the 100-pixel track gives 150, and
    // the text follows with 150%.
    EXPECT_EQ(paintBar(), std::make_pair(std::string("0,0,150,10"), std::string("150%")));
    // Checked against the maximum of 1 that is still in force, reported once, and stored all the
    // same. The next call then compares -1 with this new minimum of 2.
    bar.setMinimum(2.0);
    EXPECT_EQ(asserts.countOf("\"minimum <= _maximum\""), 1u);
    bar.setMaximum(-1.0);
    EXPECT_EQ(asserts.countOf("\"maximum >= _minimum\""), 1u);
    EXPECT_EQ(bar.minimum(), 2.0);
    EXPECT_EQ(bar.maximum(), -1.0);
}

TEST_F(ProgressBarTest, leavingTheBarIsSignalled)
{
    int leaves = 0;
    bar.OnMouseLeave.connect([&] { ++leaves; });
    viewport.root()->addChild(&bar);
    bar.setAutoSize(false);
    bar.setGeometry(GuiRect(10, 10, 100, 10));
    // The pointer has to be over the bar before it can leave it. The second move keeps x and goes
    // to y 50, below the 10-pixel strip that starts at 10.
    viewport.mouseMove(GuiVec2(20, 15));
    viewport.mouseMove(GuiVec2(20, 50));
    EXPECT_EQ(leaves, 1);
}

} // namespace
