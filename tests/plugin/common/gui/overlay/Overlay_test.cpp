/*
 * Overlays hang their widgets onto image widgets by installing them as twins, which then follow
 * the image's size, position and visibility. For each side an overlay has a holder, twinned with
 * the half that contains the image, and inside it the overlay widget, twinned with the image
 * itself. The tests attach, move the images, detach and check what the twins are at each point.
 */
#include "plugin/common/gui/overlay/Overlay.h"

#include "gui/testkit/FakeViewport.h"
#include "plugin/common/gui/TwinWidget.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

using gui::GuiTransform;
using gui::GuiVec2;

util::SharedPtr<gui::Widget> plain()
{
    return util::SharedPtr<gui::Widget>(new gui::Widget(false, false));
}

// Builds two branches in the viewport, each a half with an image inside, so that an overlay has
// both widgets it attaches to.
struct OverlayTest : ::testing::Test
{
    OverlayTest()
    {
        for (int i = 0; i < 2; ++i) {
            images[i] = util::SharedPtr<OverlayImageWidget>(new TwinImageWidget);
            halves[i] = util::SharedPtr<OverlayTwinWidget>(new TwinContainer);
            vp.root()->addChild(halves[i].get());
            halves[i]->addChild(images[i].get());
        }
    }
    // Clears the twins before the members are destroyed, so that no follower is still linked to an
    // image or half that is going away.
    ~OverlayTest() override
    {
        for (int i = 0; i < 2; ++i) {
            images[i]->setTwin(util::SharedPtr<gui::Widget>());
            halves[i]->setTwin(util::SharedPtr<gui::Widget>());
        }
    }

    gui::testkit::FakeViewport vp;
    // Index 0 the second image, 1 the filtered one.
    util::SharedPtr<OverlayImageWidget> images[2];
    util::SharedPtr<OverlayTwinWidget> halves[2];
};

TEST_F(OverlayTest, FullOverlayRidesOnBothImagesAndFollowsThem)
{
    auto second = plain();
    auto filtered = plain();
    FullOverlay overlay(second, filtered);
    // The nesting is overlay, then holder, then overlay widget.
    EXPECT_EQ(second->parent(), overlay.holder(0).get());
    EXPECT_EQ(overlay.holder(1)->parent(), &overlay);

    // Size and position are set before attaching, so the follower has to take over the current
    // state at once and not just later changes.
    images[1]->resize(300, 200);
    images[1]->setTransform(GuiTransform::makeTranslation(GuiVec2(10, 20)));
    overlay.attachToSecondImage(images[0], halves[0]);
    overlay.attachToFilteredImage(images[1], halves[1]);
    EXPECT_EQ(images[0]->twin(), second);
    EXPECT_EQ(halves[1]->twin(), overlay.holder(1));
    EXPECT_EQ(filtered->size(), GuiVec2(300, 200));
    EXPECT_EQ(filtered->position(), GuiVec2(10, 20));

    images[1]->setTransform(GuiTransform::makeTranslation(GuiVec2(-50, 5)));
    images[1]->resize(600, 400);
    EXPECT_EQ(filtered->position(), GuiVec2(-50, 5));
    EXPECT_EQ(filtered->size(), GuiVec2(600, 400));
    images[1]->hide();
    EXPECT_FALSE(filtered->currentState().visible);

    overlay.detach();
    EXPECT_FALSE(images[1]->twin());
    EXPECT_FALSE(halves[0]->twin());
}

TEST_F(OverlayTest, DetachLeavesAFollowerThatAnotherOverlayInstalled)
{
    FullOverlay first(plain(), plain());
    FullOverlay second(plain(), plain());
    first.attachToFilteredImage(images[1], halves[1]);
    second.attachToFilteredImage(images[1], halves[1]);
    // The second overlay has replaced the first one's twins by now. Detaching the first may clear
    // a twin only if it is still its own, or the second overlay would vanish from the image.
    first.detach();
    EXPECT_EQ(images[1]->twin(), second.overlayWidget(1));
    EXPECT_EQ(halves[1]->twin(), second.holder(1));
}

TEST_F(OverlayTest, DefaultFullOverlayClearsFollowersAndSurvivesADeadTwin)
{
    images[1]->setTwin(plain());
    // A default overlay has no widgets to offer, so attaching it replaces the existing follower
    // with none.
    FullOverlay empty;
    empty.attachToFilteredImage(images[1], halves[1]);
    EXPECT_FALSE(images[1]->twin());

    FullOverlay overlay(plain(), plain());
    {
        // This half dies at the end of the block while the overlay is still attached. The detach
        // below has to cope with that and still clear the image's twin.
        util::SharedPtr<OverlayTwinWidget> shortLived(new TwinContainer);
        overlay.attachToSecondImage(images[0], shortLived);
    }
    overlay.detach();
    EXPECT_FALSE(images[0]->twin());
}

TEST_F(OverlayTest, FilteredWrapperShowsOverTheFilteredImageOnly)
{
    auto content = plain();
    FilteredOverlayWrapper wrapper(content);
    // Attaching to the second image must leave both of its twins empty, as the content belongs
    // over the filtered image.
    wrapper.attachToSecondImage(images[0], halves[0]);
    EXPECT_FALSE(images[0]->twin());
    EXPECT_FALSE(halves[0]->twin());
    wrapper.attachToFilteredImage(images[1], halves[1]);
    EXPECT_EQ(images[1]->twin(), content);
    EXPECT_EQ(halves[1]->twin(), wrapper.holder());
    wrapper.detach();
    EXPECT_FALSE(images[1]->twin());
    EXPECT_FALSE(halves[1]->twin());
}

} // namespace
} // namespace oru::plugin_common
