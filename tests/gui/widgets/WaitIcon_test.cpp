// Icon and wait icon: icon size and placement, spoke opacities and the run of the phase, ticking.

#include "gui/Icon.h"
#include "gui/WaitIcon.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ManualClock.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace oru;
using namespace oru::gui;

namespace {

// Notes each spoke as it is drawn: where its origin lands, its opacity and its size.
struct SpokeCanvas : testkit::RecordingCanvas
{
    struct Spoke
    {
        GuiVec2 at;
        double opacity;
        double size;
        ColorRGBAf color;
    };
    void fillCircle(const GuiVec2& c, double radius, const ColorRGBAf& color) override
    {
        spokes.push_back({transform().map(c), colorFactor().a, radius, color});
    }
    void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) override
    {
        lineEnds.push_back(transform().map(to));
        spokes.push_back({transform().map(from), colorFactor().a, style.width, style.color});
    }
    std::vector<Spoke> spokes;
    std::vector<GuiVec2> lineEnds;
};

struct WaitIconTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::ManualClock clock;
    styledtest::StyleWithFont style;
    testkit::FakeViewport viewport{GuiVec2(400, 300)};

    WaitIconTest() { viewport.setStyle(&style); }

    std::vector<double> opacities(WaitIcon& icon)
    {
        SpokeCanvas canvas;
        icon.paint(canvas);
        std::vector<double> out;
        for (const auto& s : canvas.spokes)
            out.push_back(s.opacity);
        return out;
    }
};

TEST_F(WaitIconTest, spokeOpacitiesRiseAroundTheRing)
{
    WaitIcon icon("WaitIconDefaultBG", 1.0, 8, true, 0);
    icon.resize(24, 36);
    SpokeCanvas canvas;
    icon.paint(canvas);
    ASSERT_EQ(canvas.spokes.size(), 8u);
    const double radius = 24 * 5.0 / 12.0; // the smaller side
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto& s = canvas.spokes[i];
        EXPECT_NEAR(s.opacity, i / 7.0, 1e-6);
        const double angle = i * 2 * std::numbers::pi / 8;
        EXPECT_NEAR(s.at.x, 12 + radius * std::cos(angle), 1e-9);
        EXPECT_NEAR(s.at.y, 18 + radius * std::sin(angle), 1e-9);
        EXPECT_NEAR(s.size, 0.09 * 24, 1e-12); // dots follow the width
        EXPECT_EQ(s.color, ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    }
    EXPECT_EQ(canvas.transformDepth(), 0u);
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);
}

TEST_F(WaitIconTest, strokesPointInwardsInTheStyleColour)
{
    style.colors["Spokes"] = ColorRGBAf(1, 0, 0, 1);
    WaitIcon icon("WaitIconDefaultBG", 1.0, 4, true, 1);
    viewport.root()->addChild(&icon);
    icon.resize(20, 20);
    icon.setColorName("Spokes");
    SpokeCanvas canvas;
    icon.paint(canvas);
    ASSERT_EQ(canvas.spokes.size(), 4u);
    // Spoke 0 sits right of the centre; its stroke runs 0.22 W back towards it.
    EXPECT_NEAR(canvas.spokes[0].at.x, 10 + 20 * 5.0 / 12.0, 1e-9);
    EXPECT_NEAR(canvas.lineEnds[0].x, 10 + 20 * 5.0 / 12.0 - 4.4, 1e-9);
    EXPECT_NEAR(canvas.spokes[0].size, 1.8, 1e-12);
    EXPECT_EQ(canvas.spokes[0].color, ColorRGBAf(1, 0, 0, 1));
    viewport.root()->removeChild(&icon);
}

TEST_F(WaitIconTest, thePhaseRunsWithTimeOnlyWhileRunning)
{
    WaitIcon icon("WaitIconDefaultBG", 1.0, 8, true, 0);
    icon.resize(24, 24);
    icon.start(util::SharedPtr<WaitIconTicker>());
    clock.advance(0.5);
    const auto moved = opacities(icon);
    EXPECT_NEAR(icon.phase(), 0.5, 1e-9);
    // Four spokes on: spoke 4 is now where spoke 0 was.
    EXPECT_NEAR(moved[4], 0.0, 1e-9);
    EXPECT_NEAR(moved[3], 1.0, 1e-9);

    // Stopped: later paints keep the picture.
    icon.shownChanged(false);
    clock.advance(0.25);
    EXPECT_EQ(opacities(icon), moved);
    // Restarted: the first paint catches up with the whole time since the last running paint.
    icon.start(util::SharedPtr<WaitIconTicker>());
    clock.advance(0.125);
    opacities(icon);
    EXPECT_NEAR(icon.phase(), 0.875, 1e-9);

    // Counter-clockwise the phase runs back, opacities stay within [0, 1].
    WaitIcon back("WaitIconDefaultBG", 1.0, 8, false, 0);
    back.resize(24, 24);
    back.start(util::SharedPtr<WaitIconTicker>());
    clock.advance(0.3);
    for (double a : opacities(back)) {
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 1.0);
    }
    EXPECT_NEAR(back.phase(), 0.7, 1e-9);
}

TEST_F(WaitIconTest, withoutSpokesNothingIsDrawnButThePhaseRuns)
{
    WaitIcon icon("WaitIconDefaultBG", 2.0, 0, true, 0);
    icon.resize(24, 24);
    icon.start(util::SharedPtr<WaitIconTicker>());
    clock.advance(0.1);
    EXPECT_TRUE(opacities(icon).empty());
    EXPECT_NEAR(icon.phase(), 0.2, 1e-9);
}

TEST_F(WaitIconTest, aTickerNeedsAViewport)
{
    test::AssertionRecorder asserts;
    WaitIconTicker lost(nullptr, 0.05);
    EXPECT_EQ(asserts.countOf("\"_vp\""), 1u);

    // An icon started while detached runs without a ticker; attached, it makes one of its own.
    WaitIcon icon("WaitIconDefaultBG", 1.0, 8, true, 0);
    icon.start(util::SharedPtr<WaitIconTicker>());
    EXPECT_FALSE(icon.ticker());
    viewport.root()->addChild(&icon);
    icon.start(util::SharedPtr<WaitIconTicker>());
    ASSERT_TRUE(icon.ticker());
    EXPECT_EQ(icon.ticker()->interval(), 0.05);

    // A ticker handed over replaces it; its ticks repaint the icon.
    util::SharedPtr<WaitIconTicker> shared(new WaitIconTicker(&viewport, 0.1));
    icon.resize(24, 24);
    icon.start(shared);
    EXPECT_EQ(icon.ticker(), shared);
    viewport.repaints.clear();
    shared->tick();
    EXPECT_FALSE(viewport.repaints.empty());
    // Hidden, it stops and no longer listens; the ticker stays.
    icon.hide();
    EXPECT_FALSE(icon.isRunning());
    viewport.repaints.clear();
    shared->tick();
    EXPECT_TRUE(viewport.repaints.empty());
    EXPECT_EQ(icon.ticker(), shared);
    icon.show();
    EXPECT_TRUE(icon.isRunning());
    viewport.root()->removeChild(&icon);
}

TEST_F(WaitIconTest, anIconHiddenOrDroppedBeforeItRanDisconnectsNothing)
{
    // Every editor start hid such icons and logged a disconnect of a connection never made.
    test::AssertionRecorder asserts;
    {
        WaitIcon icon("WaitIconDefaultBG", 1.0, 8, true, 0);
        viewport.root()->addChild(&icon);
        icon.hide();
        icon.hide();
        viewport.root()->removeChild(&icon);
    }
    { WaitIcon unused("WaitIconDefaultBG", 1.0, 8, true, 0); }
    EXPECT_EQ(asserts.countOf("\"_disconnector\""), 0u);
}

TEST_F(WaitIconTest, theTickerRepaintsTwentyTimesASecondWhileShown)
{
    auto icon = std::make_unique<WaitIcon>("WaitIconDefaultBG", 1.0, 8, true, 0);
    viewport.root()->addChild(icon.get());
    icon->resize(24, 24);
    icon->hide();
    icon->show(); // shown on screen: starts with a ticker of its own
    ASSERT_TRUE(icon->isRunning());
    ASSERT_TRUE(icon->ticker());
    int ticks = 0;
    icon->ticker()->OnTick.connect([&] { ++ticks; });
    viewport.advanceTime(0.049);
    EXPECT_EQ(ticks, 0);
    viewport.repaints.clear();
    EXPECT_EQ(viewport.advanceTime(0.001), 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(viewport.repaints.empty());
    viewport.advanceTime(0.05);
    EXPECT_EQ(ticks, 2);

    // Hidden: the ticks go on, the icon no longer repaints.
    icon->hide();
    viewport.repaints.clear();
    viewport.advanceTime(0.05);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(viewport.repaints.empty());

    // Gone with its icon, the ticker leaves no call behind.
    viewport.root()->removeChild(icon.get());
    icon.reset();
    EXPECT_EQ(viewport.advanceTime(0.2), 0);
}

TEST_F(WaitIconTest, iconTakesItsSizeFromTheStyleAndIgnoresTheMouse)
{
    style.iconSizes["Busy"] = math::Vec2i(16, 12);
    style.iconSizes["Wide"] = math::Vec2i(30, 10);
    Icon icon("Busy");
    icon.setAutoSize(true);
    viewport.root()->addChild(&icon);
    EXPECT_EQ(icon.size(), GuiVec2(16, 12));
    icon.setIconName("Wide");
    EXPECT_EQ(icon.size(), GuiVec2(30, 10));
    EXPECT_FALSE(icon.acceptsMouse());

    icon.setAutoSize(false);
    icon.setGeometry(GuiRect(100, 50, 40, 20));
    testkit::RecordingCanvas canvas;
    viewport.paint(canvas);
    // Centred in a widget larger than the icon.
    ASSERT_FALSE(style.drawn.empty());
    EXPECT_EQ(style.drawn.back(), "drawIcon Wide 5.000000,5.000000");
    viewport.root()->removeChild(&icon);

    test::AssertionRecorder asserts;
    icon.setImage(util::SharedPtr<imaging::Image>());
    EXPECT_EQ(asserts.countOf("\"iconImage\""), 1u);
}

} // namespace
