/*
 * Checks the wrapper that presents a control point overlay as a general overlay with activation,
 * visibility and a press signal. The fixture builds the overlay and the point set, then hands the
 * overlay to the wrapper, and the tests watch how calls on the wrapper reach both.
 */
#include "plugin/common/gui/overlay/ControlPointOverlayWrapper.h"

#include "plugin/common/gui/overlay/UndoOverlayFixture.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

struct WrapperTest : UndoOverlayTest
{
    WrapperTest()
    {
        // The fixture's overlay goes into the wrapper, which owns it from now on.
        wrapper.reset(new ControlPointOverlayWrapper(overlay));
    }
    ~WrapperTest() override
    {
        // This destructor runs before the fixture's. Deleting the wrapper takes the overlay with
        // it, so the pointer is cleared to keep the fixture from using a deleted object.
        wrapper.reset();
        overlay = nullptr;
    }
    std::unique_ptr<ControlPointOverlayWrapper> wrapper;
};

TEST_F(WrapperTest, StartsActiveAutoHidingAndNeverRaised)
{
    EXPECT_TRUE(wrapper->isActive());
    EXPECT_TRUE(wrapper->autoHides());
    EXPECT_FALSE(wrapper->raisesOnActivate());
    EXPECT_FALSE(overlay->followsFade());
    EXPECT_EQ(wrapper->widget(), overlay);
    EXPECT_EQ(wrapper->controlWidget(), overlay);
    wrapper->setVisible(false);
    EXPECT_FALSE(overlay->isShown());
    EXPECT_FALSE(wrapper->isVisible());
}

TEST_F(WrapperTest, DeactivationDeselectsEveryPoint)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    set->setSelection(ControlPointSelection{a, b});
    // The wrapper is active already, and activating it again must not disturb the selection.
    wrapper->setActive(true);
    EXPECT_EQ(set->selection().size(), 2u);
    wrapper->setActive(false);
    EXPECT_FALSE(wrapper->isActive());
    EXPECT_TRUE(set->selection().empty());
}

TEST_F(WrapperTest, PressedFiresOnTheBackgroundOnly)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    int presses = 0;
    util::ScopedConnection c(wrapper->connectPressed([&](const gui::MouseButtonEvent&) { ++presses; }));
    // The position is taken from the point's own widget, so the press surely lands on the knob.
    const GuiVec2 knob = overlay->widgetOf(a)->knobCenter();
    vp.mouseDown(knob);
    vp.mouseUp(knob);
    EXPECT_EQ(presses, 0);
    vp.mouseDown(GuiVec2(600, 100));
    vp.mouseUp(GuiVec2(600, 100));
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace oru::plugin_common
