/*
 * Tests how a loupe turns a target point into a clamped view position, and how a button cycles the
 * pin state kept in the application controller. The loupe tests use a 150 by 150 loupe, so its
 * centre lies 75 from each edge and the limits follow from that. Target and position are separate
 * values: the target is kept as given, while the position is limited by the image, dragging and
 * pinning.
 */
#include "plugin/common/gui/LoupeBase.h"

#include "gui/LogicalImage.h"
#include "guiext/ImageWidget.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/PinToolButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::plugin_common {

namespace loupe_base_test {
namespace test = oru::test;
namespace {

using Point = LoupeBase::Point;

// The pixels are a mere 2 by 2; the logical size passed here is what the expected limits are
// worked out from.
util::SharedPtr<gui::LogicalImage> imageOfSize(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    return gui::SimpleLogicalImage::create(imaging::Image::fromImageData(data), math::Vec2i(w, h));
}

struct Loupe : LoupeBase
{
    Loupe() : LoupeBase(false, true) { resize(150.0, 150.0); }
};

TEST(LoupeBase, ANarrowImageKeepsItsLeftEdgeAtTheLoupesAndTheViewInsideTheImage)
{
    Loupe loupe;
    loupe.setImage(imageOfSize(100, 400));
    // Image width 100 is less than the loupe's 150, so x stays at 75. Height 400 leaves y between
    // 75 and 400 - 75 = 325, even for targets outside the image.
    for (const Point& target : {Point(0, 0), Point(90, 200), Point(500, 900), Point(-20, -20)}) {
        loupe.setTarget(target);
        EXPECT_EQ(loupe.position().get().x, 75.0);
        EXPECT_GE(loupe.position().get().y, 75.0);
        EXPECT_LE(loupe.position().get().y, 325.0);
        EXPECT_EQ(loupe.target().get(), target);
    }
    // The image point at the centre: the image widget moves by half the loupe less the position.
    loupe.setTarget(Point(50, 200));
    // 75 - 75 = 0 across and 75 - 200 = -125 down.
    EXPECT_EQ(loupe.imageWidget()->position(), gui::GuiVec2(0.0, -125.0));
}

TEST(LoupeBase, DraggingPansWithoutOvershootAndPinningStopsFollowing)
{
    Loupe loupe;
    loupe.setImage(imageOfSize(1000, 1000));
    loupe.setTarget(Point(500, 500));
    gui::MouseEvent start(gui::GuiVec2(75, 75));
    start.secondPosition = gui::GuiVec2(75, 75);
    EXPECT_TRUE(loupe.dragStart(start));
    // The pointer goes 2075 left, which would put x at 2575; it stops at 1000 - 75 = 925.
    gui::MouseEvent far(gui::GuiVec2(-2000, 75));
    loupe.dragMove(far);
    EXPECT_EQ(loupe.position().get().x, 925.0);
    // Ten to the right gives 915 at once; the distance dragged past the edge does not have to be
    // undone first.
    gui::MouseEvent back(gui::GuiVec2(-1990, 75));
    loupe.dragMove(back);
    EXPECT_EQ(loupe.position().get().x, 915.0);
    EXPECT_TRUE(loupe.dragEnd(back));
    // The drag has already ended, so a second end is not handled.
    EXPECT_FALSE(loupe.dragEnd(back));

    loupe.setPinToolState(0);
    loupe.setTarget(Point(300, 300));
    EXPECT_EQ(loupe.position().get().x, 915.0);
    loupe.setPinToolState(2);
    EXPECT_TRUE(loupe.isPinned());
    // Back in state 1 the loupe goes to the target that was set while it was pinned.
    loupe.setPinToolState(1);
    EXPECT_EQ(loupe.position().get(), Point(300, 300));
}

TEST(PinToolButton, ClicksCycleTheStateAndOnlyALockedLoupeShowsChecked)
{
    util::SharedPtr<test::NullController> controller(new test::NullController);
    ApplicationController::setInstance(controller);
    controller->pinToolState.set(ApplicationController::FollowMouse);
    PinToolButton button(text::FastString(), "ToggleButton", "Button", true, controller);
    std::vector<bool> checked;
    auto c = button.OnCheckedChanged.connect([&](const bool& on) { checked.push_back(on); });

    // state before -> after a click: 1 -> 2, 2 -> 1, 0 -> 1.
    button.emitCheckedChanged();
    EXPECT_EQ(controller->pinToolState.get(), ApplicationController::Picking);
    button.emitCheckedChanged();
    EXPECT_EQ(controller->pinToolState.get(), ApplicationController::FollowMouse);
    EXPECT_FALSE(button.isChecked());

    controller->pinToolState.set(ApplicationController::Locked);
    EXPECT_TRUE(button.isChecked());
    // Drops the signals of the earlier steps; the click that leaves Locked then accounts for both
    // false values.
    checked.clear();
    button.emitCheckedChanged();
    EXPECT_EQ(controller->pinToolState.get(), ApplicationController::FollowMouse);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(checked, (std::vector<bool>{false, false}));

    // Without a viewport there is no pointer to compare with: nothing changes.
    controller->pinToolState.set(ApplicationController::Picking);
    button.onViewportMouseRelease();
    EXPECT_EQ(controller->pinToolState.get(), ApplicationController::Picking);
    c.disconnect();
}

} // namespace
} // namespace loupe_base_test

} // namespace oru::plugin_common
