/*
 * Drives the loupe through the controller's observable properties and checks what it tracks, where
 * it looks and how its cross-hair is placed and drawn. Tests set mouseOverState, pinToolState and
 * pointerImagePosition, and the loupe is expected to react at once, with no event loop in between.
 * Its target follows the pointer, while its position follows only when not locked. A last,
 * separate test fixes the size and style name of the filter name plate.
 */
#include "plugin/common/gui/AppControlledLoupe.h"

#include "gui/testkit/RecordingCanvas.h"
#include "plugin/common/gui/FilterNamePanel.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

struct AppControlledLoupeTest : test::ShellFixture
{
    AppControlledLoupeTest()
    {
        viewport.root()->addChild(&loupe);
        loupe.resize(200, 150);
    }
    // The loupe is a member of the fixture, so it leaves the widget tree before it is destroyed.
    ~AppControlledLoupeTest() override { viewport.root()->removeChild(&loupe); }

    AppControlledLoupe loupe{controller};
};

TEST_F(AppControlledLoupeTest, TracksThePointerOnlyOverAPreviewImageWithOneConnection)
{
    EXPECT_FALSE(loupe.isTracking());
    // Going straight from one view to the other enters twice without leaving. If that made a
    // second connection, one would remain after the pointer left, and the checks for an empty
    // signal below would fail.
    controller->mouseOverState = ApplicationController::OverFirstView;
    controller->mouseOverState = ApplicationController::OverSecondView;
    EXPECT_TRUE(loupe.isTracking());
    EXPECT_FALSE(controller->pointerImagePosition.OnValueChange.empty());
    for (auto state : {ApplicationController::OverPane, ApplicationController::Outside}) {
        controller->mouseOverState = ApplicationController::OverFirstView;
        controller->mouseOverState = state;
        EXPECT_FALSE(loupe.isTracking());
        EXPECT_TRUE(controller->pointerImagePosition.OnValueChange.empty());
    }
}

TEST_F(AppControlledLoupeTest, FollowsWhileUnlockedFreezesWhileLockedAndJumpsOnUnlock)
{
    using P = math::GenVec<double, 2>;
    controller->pinToolState = ApplicationController::FollowMouse;
    controller->mouseOverState = ApplicationController::OverFirstView;
    controller->pointerImagePosition = P(10, 20);
    EXPECT_EQ(loupe.target().value(), P(10, 20));
    // Kept as found instead of compared with (10, 20), because the loupe may clamp its position.
    const P followed = loupe.position().value();

    controller->pinToolState = ApplicationController::Locked;
    controller->pointerImagePosition = P(30, 40);
    EXPECT_EQ(loupe.target().value(), P(30, 40));
    EXPECT_EQ(loupe.position().value(), followed);
    // Locked, the cross-hair leaves the centre towards the pointer.
    const gui::GuiVec2 centre((loupe.width() - loupe.crossHair()->width()) / 2,
                              (loupe.height() - loupe.crossHair()->height()) / 2);
    // The distance is used one to one in widget units. Were the position still (10, 20), a target
    // of (30, 40) would move the cross-hair 20 right and 20 down from the centre.
    const P offset = loupe.target().value() - loupe.position().value();
    EXPECT_EQ(loupe.crossHair()->position(), centre + gui::GuiVec2(offset.x, offset.y));

    // Picking counts as locked too: the position stays until FollowMouse returns, and then jumps
    // to the clamped pointer position without waiting for another mouse move.
    controller->pinToolState = ApplicationController::Picking;
    EXPECT_EQ(loupe.position().value(), followed);
    controller->pinToolState = ApplicationController::FollowMouse;
    EXPECT_EQ(loupe.position().value(), loupe.clampPosition(P(30, 40)));

    // Off the preview the loupe stops following.
    controller->mouseOverState = ApplicationController::Outside;
    controller->pointerImagePosition = P(50, 60);
    EXPECT_EQ(loupe.target().value(), P(30, 40));
}

TEST_F(AppControlledLoupeTest, CrossHairFollowsItsFlagAndDrawsAWhiteXWithoutAStyleSheet)
{
    gui::Widget* cross = loupe.crossHair();
    ASSERT_EQ(cross->parent(), &loupe);
    controller->crossHairVisible = true;
    EXPECT_TRUE(cross->visible());
    controller->crossHairVisible = false;
    EXPECT_FALSE(cross->visible());

    // Out of the viewport there is no style sheet.
    viewport.root()->removeChild(&loupe);
    // Both the size hint of 6 by 6 and the line colour, white at 0.9 opacity, have to come from
    // built-in values here.
    EXPECT_EQ(cross->sizeHint(), gui::GuiVec2(6, 6));
    gui::testkit::RecordingCanvas canvas;
    cross->resize(6, 6);
    cross->paint(canvas);
    const auto lines = canvas.opsStartingWith("drawLine");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("1,1,1,0.9"), std::string::npos);
    // The fixture's destructor removes the loupe from the root, so it has to be a child again by
    // then.
    viewport.root()->addChild(&loupe);
}

TEST(FilterNamePanel, IsAlways255By71)
{
    FilterNamePanel plate;
    // Nothing resizes the plate, so construction alone must give it this size.
    EXPECT_EQ(plate.size(), gui::GuiVec2(255, 71));
    EXPECT_EQ(plate.styleName(), text::FastString("FilternamePanel"));
}

} // namespace
} // namespace oru::plugin_common
