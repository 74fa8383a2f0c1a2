/*
 * Checks an overlay whose one set of handles (centre, size, angle) serves several lenses, one per
 * sub-image. Moving the pointer over a sub-image loads that lens's stored values into the three
 * shared parameters, and edits of those parameters are written back to the parameter set of the
 * current lens. The hovered index drops to -1 outside the sub-images, while the current one stays,
 * so that edits still have a target. The container supplies image size and zoom, which is why it
 * is set before the ranges are updated.
 */
#include "plugin/common/gui/overlay/MultilensSimpleOverlay.h"

#include "FakeOicContainer.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

struct MultilensTest : ::testing::Test
{
    MultilensTest()
    {
        overlay.resize(gui::GuiVec2(4000, 3000));
        overlay.setContainer(&container);
        overlay.updateParameterRanges();
        // Two halves side by side.
        overlay.setSubimageRects({SubimageRect{0, 0, 0.5, 1}, SubimageRect{0.5, 0, 1, 1}});
    }
    // Hides the free function of the same name inside this fixture: this one sends the move to the
    // overlay instead of returning an event.
    void moveTo(double x, double y)
    {
        gui::MouseEvent e(gui::GuiVec2(x, y));
        overlay.mouseMove(e);
    }
    FakeOicContainer container; // 4000 x 3000 at zoom 1
    util::SharedPtr<OnImageParameter<2>> center = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<2>> size = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> angle = util::makeShared<OnImageParameter<1>>();
    // Built from the three parameters above, which therefore have to be declared first.
    MultilensSimpleOverlay overlay{center, size, angle, 5, 4};
};

TEST_F(MultilensTest, SizeRangeKeepsTheImageAspect)
{
    // The x limits are the y limits times 4000/3000: 314 gives 418.67 and 1460 gives 1946.67.
    EXPECT_NEAR(size->GetAbsoluteRangeMin().x, 418.67, 0.01);
    EXPECT_FLOAT_EQ(size->GetAbsoluteRangeMin().y, 314);
    EXPECT_NEAR(size->GetAbsoluteRangeMax().x, 1946.67, 0.01);
    EXPECT_FLOAT_EQ(size->GetAbsoluteRangeMax().y, 1460);
    EXPECT_EQ(overlay.parameterSet(0, 0)->scale->GetAbsoluteRangeMax().x, 4.0f);
}

TEST_F(MultilensTest, HandlesFollowTheHoveredLens)
{
    overlay.setLensAngle(0, 1, 0.3f);
    overlay.setLensScale(0, 1, 0.6f);
    moveTo(1000, 1000);
    EXPECT_EQ(overlay.hoveredSubimage(), 0);
    EXPECT_FLOAT_EQ(angle->GetPercentage().x, 0.0f);
    moveTo(3000, 1000);
    EXPECT_EQ(overlay.hoveredSubimage(), 1);
    EXPECT_FLOAT_EQ(angle->GetPercentage().x, 0.3f);
    // The size handle shows the lens scale as a percentage, so the 0.6 stored for lens 1 turns up
    // here.
    EXPECT_NEAR(size->GetPercentage().x, 0.6f, 1e-5);
    // The centre range is the sub-image shrunk by 10 control pixels.
    EXPECT_EQ(center->GetAbsoluteRangeMin(), OverlayVector<2>(2010, 10));

    // From here the flow is reversed: a change of the shared angle goes to lens 1, and lens 0
    // keeps its own.
    angle->SetPercentage(0.7f);
    EXPECT_FLOAT_EQ(overlay.parameterSet(0, 1)->angle->GetPercentage().x, 0.7f);
    EXPECT_FLOAT_EQ(overlay.parameterSet(0, 0)->angle->GetPercentage().x, 0.0f);
}

TEST_F(MultilensTest, EditsOutsideEverySubimageLandInTheCurrentLens)
{
    overlay.setSubimageRects({SubimageRect{0, 0, 0.5, 0.5}});
    moveTo(1000, 1000); // over sub-image 0
    // The only sub-image ends at (2000, 1500), so this point is past it on both axes yet within
    // 4000 x 3000.
    moveTo(3000, 2500); // over the image, over no sub-image
    EXPECT_EQ(overlay.hoveredSubimage(), -1);
    EXPECT_EQ(overlay.currentSubimage(), 0);
    oru::test::TestLogWriter log;
    // Listens to the lens's own angle, not the shared one, to see that begin and finish are passed
    // on as a pair.
    BracketCounter<OnImageParameter<1>> bracket(*overlay.parameterSet(0, 0)->angle);
    angle->BeginValueChange();
    angle->SetPercentage(0.4f);
    angle->FinishValueChange();
    EXPECT_FLOAT_EQ(overlay.parameterSet(0, 0)->angle->GetPercentage().x, 0.4f);
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
    EXPECT_EQ(log.countContaining("Tried to finish value change that was not started!"), 0u);
}

TEST_F(MultilensTest, SizeDragIsNotOverwrittenByRebinding)
{
    moveTo(1000, 1000);
    overlay.setLensScaleDefault(0, 1, 0.25f);
    size->BeginValueChange();
    size->SetPercentage(OverlayVector<2>(0.9f, 0.9f));
    // Lens 1 is now bound, as its default of 0.25 shows, but the value under an open bracket stays
    // at the user's 0.9.
    moveTo(3000, 1000);
    EXPECT_NEAR(size->GetPercentage().x, 0.9f, 1e-5);
    EXPECT_EQ(size->GetDefaultPercentage(), OverlayVector<2>(0.25f, 0.25f));
    size->FinishValueChange();
}

TEST_F(MultilensTest, LeavingHidesTheViewsAndComingBackShowsThem)
{
    moveTo(1000, 1000);
    EXPECT_FALSE(overlay.isSuspended());
    overlay.mouseLeave();
    EXPECT_TRUE(overlay.isSuspended());
    EXPECT_EQ(overlay.hoveredSubimage(), -1);
    moveTo(3000, 1000);
    EXPECT_FALSE(overlay.isSuspended());
    EXPECT_EQ(overlay.hoveredSubimage(), 1);
}

// A parent lays a control out as soon as it is added, which may be before a container adopts it.
TEST(Multilens, ALayoutWithoutAContainerWaitsForTheContainer)
{
    auto center = util::makeShared<OnImageParameter<2>>();
    auto size = util::makeShared<OnImageParameter<2>>();
    auto angle = util::makeShared<OnImageParameter<1>>();
    MultilensSimpleOverlay overlay{center, size, angle, 2, 2};
    AssertionRecorder asserts;
    overlay.resize(gui::GuiVec2(4000, 3000));
    EXPECT_EQ(asserts.count(), 0u);
    // Asked for its ranges without a container is still a caller's fault.
    overlay.updateParameterRanges();
    EXPECT_EQ(asserts.count(), 1u);

    FakeOicContainer container;
    overlay.setContainer(&container);
    overlay.updateParameterRanges();
    EXPECT_FLOAT_EQ(size->GetAbsoluteRangeMax().y, 1460);
    // Once adopted, a relayout after a zoom sets the ranges again.
    container.zoom = 0.5;
    overlay.resize(gui::GuiVec2(2000, 1500));
    // Both maxima fit half the image height less 40 control pixels: 1500 - 40 = 1460 at zoom 1,
    // and 1500 - 80 = 1420 at zoom 0.5.
    EXPECT_FLOAT_EQ(size->GetAbsoluteRangeMax().y, 1420);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(MultilensTest, WholeImageAtScaleOneHasNoPan)
{
    overlay.setSubimageRects({SubimageRect{0, 0, 1, 1}});
    // Percentage of scale 1 in a range from 0.5 to 4: 0.5 / 3.5, about 0.143. At that scale the
    // image just fills its lens, which leaves a pan range of zero width.
    const float one = (1.0f - 0.5f) / 3.5f;
    overlay.setLensScale(0, 0, one);
    const LensParameterSet* set = overlay.parameterSet(0, 0);
    EXPECT_NEAR(set->position->GetAbsoluteRangeMin().x, 0, 1e-3);
    EXPECT_NEAR(set->position->GetAbsoluteRangeMax().x, 0, 1e-3);
    EXPECT_EQ(overlay.parameterSet(-1, 0), nullptr);
}

} // namespace
