#include "plugin/common/gui/ZoneWidget.h"

#include "gui/testkit/RecordingCanvas.h"
#include "plugin/common/gui/ZoneOverlay.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

struct ZoneWidgetTest : test::ShellFixture
{
    ZoneWidgetTest()
    {
        viewport.root()->addChild(&zones);
        zones.resize(256, 21);
    }
    ~ZoneWidgetTest() override { viewport.root()->removeChild(&zones); }

    ZoneWidget zones;
};

TEST_F(ZoneWidgetTest, ElevenButtonsAfterTheBoxEachEighteenApart)
{
    // Hidden controls take no room in the strip; shown, they stand in their places.
    zones.fadeIn();
    viewport.tick(0.35);
    EXPECT_EQ(zones.height(), 21);
    EXPECT_EQ(zones.allZonesCheckbox().position(), gui::GuiVec2(15, 5));
    EXPECT_EQ(zones.allZonesCheckbox().size(), gui::GuiVec2(11, 11));
    for (int n = 0; n < ZoneWidget::ZoneCount; ++n) {
        SCOPED_TRACE(n);
        gui::ToggleButton& b = zones.zoneButton(n);
        EXPECT_EQ(b.position(), gui::GuiVec2(47 + 18 * n, 2));
        EXPECT_EQ(b.size(), gui::GuiVec2(16, 17));
        EXPECT_EQ(b.caption(), FastString(std::to_string(n)));
        EXPECT_EQ(b.styleName(), FastString("ZoneButton" + std::to_string(n)));
    }
    EXPECT_EQ(zones.zoneButton(10).toolTip(), FastString("Show Zone 10 area"));
    EXPECT_EQ(zones.background().size(), zones.size());
}

TEST_F(ZoneWidgetTest, HiddenAtFirstAndFadingWithTheHover)
{
    viewport.tick(0.35);
    EXPECT_FALSE(zones.zoneButton(0).visible());
    EXPECT_FALSE(zones.background().visible());
    zones.fadeIn();
    viewport.tick(0.35);
    EXPECT_TRUE(zones.zoneButton(10).visible());
    EXPECT_TRUE(zones.allZonesCheckbox().visible());
    EXPECT_TRUE(zones.background().visible());
    zones.fadeOut();
    viewport.tick(0.35);
    EXPECT_FALSE(zones.zoneButton(10).visible());
}

TEST(OverlayBackground, FillsItsRectangleHalfTransparentBlack)
{
    gui::testkit::RecordingCanvas canvas;
    OverlayBackground background;
    background.resize(40, 21);
    background.paint(canvas);
    ASSERT_EQ(canvas.ops.size(), 1u);
    EXPECT_NE(canvas.ops[0].find("fillRect"), std::string::npos);
    EXPECT_NE(canvas.ops[0].find("0,0,0,0.5"), std::string::npos);
}

} // namespace
} // namespace oru::plugin_common
