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
        // The product's sheet gives every button and check box a minimum size larger than the
        // strip's.
        style.metrics["Button/MinWidth"] = 24;
        style.metrics["Button/MinHeigth"] = 22;
        style.metrics["Checkbox/MinWidth"] = 16;
        style.metrics["Checkbox/MinHeigth"] = 18;
        viewport.root()->addChild(&zones);
        zones.resize(256, 21);
    }
    ~ZoneWidgetTest() override { viewport.root()->removeChild(&zones); }

    std::vector<int> marked() const
    {
        std::vector<int> on;
        for (int n = 0; n < ZoneWidget::ZoneCount; ++n)
            if (zones.zoneOverlay()->zone(n))
                on.push_back(n);
        return on;
    }

    ZoneWidget zones{controller};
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

// A strip narrower than its natural 244 units keeps all eleven zones: each button whole, in order,
// wide enough for its caption and inside the strip; widened again it gets its full spacing back.
TEST_F(ZoneWidgetTest, EveryZoneFitsOnANarrowerStrip)
{
    // Sized while hidden, as the loupe area sizes it before the pointer comes.
    zones.resize(239, 21);
    zones.fadeIn();
    viewport.tick(0.35);
    for (int width : {239, 243, 236, 230, 220, 200, 180, 174}) {
        SCOPED_TRACE(width);
        zones.resize(width, 21);
        const gui::Checkbox& box = zones.allZonesCheckbox();
        EXPECT_GE(box.position().x, 3);
        EXPECT_EQ(box.size(), gui::GuiVec2(11, 11));
        double right = box.position().x + box.size().x;
        for (int n = 0; n < ZoneWidget::ZoneCount; ++n) {
            SCOPED_TRACE(n);
            gui::ToggleButton& b = zones.zoneButton(n);
            EXPECT_TRUE(b.visible());
            EXPECT_GE(b.size().x, ZoneWidget::kMinimumButtonWidth);
            EXPECT_EQ(b.size().y, 17);
            EXPECT_GT(b.position().x, right);
            right = b.position().x + b.size().x;
        }
        EXPECT_LE(right, width);
    }
    zones.resize(256, 21);
    EXPECT_EQ(zones.allZonesCheckbox().position(), gui::GuiVec2(15, 5));
    EXPECT_EQ(zones.zoneButton(10).position(), gui::GuiVec2(47 + 18 * 10, 2));
    EXPECT_EQ(zones.zoneButton(10).size(), gui::GuiVec2(16, 17));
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

TEST_F(ZoneWidgetTest, HoverMarksUncheckedZonesAndCheckedZonesStay)
{
    gui::ToggleButton& three = zones.zoneButton(3);
    three.OnMouseEnter.emit();
    EXPECT_EQ(marked(), std::vector<int>{3});
    three.OnMouseLeave.emit();
    EXPECT_TRUE(marked().empty());

    three.check();
    three.OnMouseEnter.emit();
    three.OnMouseLeave.emit();
    EXPECT_EQ(marked(), std::vector<int>{3});

    // The box hides the marking without losing the choice.
    zones.zoneButton(7).check();
    zones.allZonesCheckbox().uncheck();
    EXPECT_FALSE(zones.zoneOverlay()->isEnabled());
    zones.allZonesCheckbox().check();
    EXPECT_TRUE(zones.zoneOverlay()->isEnabled());
    EXPECT_EQ(marked(), (std::vector<int>{3, 7}));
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
