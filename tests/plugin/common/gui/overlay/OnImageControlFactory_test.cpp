#include "plugin/common/gui/overlay/OnImageControlFactoryImplementation.h"

#include "gui/testkit/FakeViewport.h"
#include "plugin/common/gui/overlay/DummyOverlay.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/common/gui/overlay/OicUtil.h"
#include "plugin/common/gui/overlay/PerImageMouseClickPositionView.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oru::plugin_common {
namespace {

using gui::GuiRect;
using gui::GuiTransform;
using gui::GuiVec2;

// A container showing a 3000 x 2000 image at 1/5 scale: the filtered image at (100, 50) in the
// control, the second image beside it at (800, 50).
struct SideBySideContainer : guiext::IOnImageControlContainer
{
    GuiVec2 imageSize() override { return GuiVec2(3000, 2000); }
    GuiRect visibleImageRect() override { return GuiRect(GuiVec2(100, 50), GuiVec2(700, 450)); }
    GuiRect viewRect() override { return GuiRect(GuiVec2(800, 50), GuiVec2(1400, 450)); }
    GuiTransform imageToControlTransform(guiext::IOnImageControl*) override
    {
        GuiTransform t = GuiTransform::makeTranslation(GuiVec2(100, 50));
        t.postScale(GuiVec2(0.2, 0.2));
        return t;
    }
    GuiTransform unfilteredImageToControlTransform(guiext::IOnImageControl*) override
    {
        GuiTransform t = GuiTransform::makeTranslation(GuiVec2(800, 50));
        t.postScale(GuiVec2(0.2, 0.2));
        return t;
    }
};

struct ClickControlTest : ::testing::Test
{
    void make(const char* id)
    {
        OnImageControlFactoryImplementation factory;
        control.reset(dynamic_cast<MouseClickPositionOverlay*>(factory.CreateControl(text::FastString(id))));
        ASSERT_TRUE(control);
        vp.root()->addChild(control.get());
        // Widths that floats hold exactly, so the rectangle edges stay where they are.
        control->resize(1600, 500);
        control->setContainer(&container);
        control->refresh();
        control->updateParameterRanges();
        control->setActive(true);
        control->connectImageClickRelative([this](const ClickPosition& p) { imageRelative.push_back(p); });
        control->connectSecondImageClickRelative([this](const ClickPosition& p) { secondRelative.push_back(p); });
        control->connectImageClickPosition([this](const ClickPosition& p) { order.push_back(1); (void)p; });
        control->connectControlClickPosition([this](const ClickPosition& p) { order.push_back(2); (void)p; });
    }
    void click(GuiVec2 p)
    {
        vp.mouseDown(p);
        vp.mouseUp(p);
    }

    gui::testkit::FakeViewport vp{GuiVec2(1600, 500)};
    SideBySideContainer container;
    std::unique_ptr<MouseClickPositionOverlay> control;
    std::vector<ClickPosition> imageRelative, secondRelative;
    std::vector<int> order;
};

TEST_F(ClickControlTest, CrossHairClickAtTheImageCentreGivesOneHalf)
{
    make("CrossHairControl");
    click(GuiVec2(400, 250));
    ASSERT_EQ(imageRelative.size(), 1u);
    EXPECT_NEAR(imageRelative[0].x, 0.5, 1e-6);
    EXPECT_NEAR(imageRelative[0].y, 0.5, 1e-6);
    // The relative signal comes before the control-coordinate ones.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The same point again is reported again.
    click(GuiVec2(400, 250));
    EXPECT_EQ(imageRelative.size(), 2u);
}

TEST_F(ClickControlTest, RectangleEdgesAndTheImagesEachControlServes)
{
    make("CrossHairControl");
    click(GuiVec2(100, 60));
    EXPECT_EQ(imageRelative.size(), 1u);
    click(GuiVec2(700, 60));
    EXPECT_EQ(imageRelative.size(), 1u);
    // The cross-hair takes no click on the second image.
    click(GuiVec2(900, 100));
    EXPECT_TRUE(secondRelative.empty());
    EXPECT_EQ(imageRelative.size(), 1u);

    make("PinToolControl");
    imageRelative.clear();
    click(GuiVec2(1100, 250));
    ASSERT_EQ(secondRelative.size(), 1u);
    EXPECT_NEAR(secondRelative[0].x, 0.5, 1e-6);
    EXPECT_TRUE(imageRelative.empty());
}

TEST(OnImageControlFactory, MakesTheProductsControlsByExactName)
{
    OnImageControlFactoryImplementation factory;
    std::unique_ptr<OICInterface> dummy(factory.CreateControl(text::FastString("DummyControl")));
    ASSERT_TRUE(dynamic_cast<DummyOverlay*>(dummy.get()));
    EXPECT_TRUE(dynamic_cast<DummyOverlay*>(dummy.get())->views().empty());
    for (const char* id : {"crosshaircontrol", "", "NoSuchControl"})
        EXPECT_EQ(factory.CreateControl(text::FastString(id)), nullptr) << id;
    EXPECT_EQ(factory.CreateCombinedControl(text::FastString("CrossHairControl")), nullptr);
}

TEST(OnImageControlFactory, TypedCreationRefusesAndDeletesAControlOfAnotherClass)
{
    test::AssertionRecorder assertions;
    auto* wrong = createTypedControl<DummyOverlay>(new OnImageControlFactoryImplementation,
                                                   text::FastString("CrossHairControl"));
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(assertions.count(), 1u);
    std::unique_ptr<MouseClickPositionOverlay> right(createTypedControl<MouseClickPositionOverlay>(
        new OnImageControlFactoryImplementation, text::FastString("CrossHairControl")));
    EXPECT_TRUE(right);
}

} // namespace
} // namespace oru::plugin_common
