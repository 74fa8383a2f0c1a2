/*
 * Drives the edit pane through a controller that is also installed as the application-wide
 * instance. The controller's properties work in both directions: a test writes the preview mode,
 * the compare flag or the zoom and reads the pane, or it sends mouse and gesture events to the
 * pane and reads what arrived in the controller. Most geometry follows from a pane of 1080 by 700,
 * which leaves 1000 by 620 for the fitted image.
 */
#include "plugin/common/gui/PluginEditPane.h"

#include "gui/LogicalImage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/HorizontalToVerticalButton.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/TwinWidget.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <bit>

namespace oru::plugin_common {

namespace plugin_edit_pane_test {
namespace test = oru::test;
namespace {

using Vec2 = math::GenVec<double, 2>;

// The pixel buffer stays 2 by 2 whatever is asked for; w and h become just the logical size. That
// keeps a 4000 by 2000 image cheap, and it is enough because the expected values below depend on
// the logical size alone.
util::SharedPtr<gui::LogicalImage> imageOfSize(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    return gui::SimpleLogicalImage::create(imaging::Image::fromImageData(data), math::Vec2i(w, h));
}

struct PaneTest : ::testing::Test
{
    PaneTest()
    {
        // The controller member is declared last but already exists here, since member
        // initialisers run before the constructor body. The instance has to be set before a test
        // builds its first pane.
        ApplicationController::setInstance(controller);
        controller->previewMode.set(PreviewMode::makeSinglePreviewMode());
    }
    // A pane with the image in both halves, laid out.
    std::unique_ptr<PluginEditPane> makePane(int w, int h, gui::Widget* parent = nullptr)
    {
        auto pane = std::make_unique<PluginEditPane>(controller);
        // Attached before resize and relayout so that the parent's transform already counts when
        // the layout is computed. The caller keeps ownership through the unique_ptr and must
        // detach the pane itself.
        if (parent)
            parent->addChild(pane.get());
        pane->resize(1080.0, 700.0);
        pane->originalImageWidget()->setImage(imageOfSize(w, h));
        pane->filteredImageWidget()->setImage(imageOfSize(w, h));
        pane->relayout();
        return pane;
    }
    void setMode(int id)
    {
        // The new mode is created from the current one rather than from scratch, because a mode
        // carries state over to its successor, such as the orientation remembered for a family.
        controller->previewMode.set(PreviewMode::create(*controller->previewMode.get(), id));
    }
    util::SharedPtr<test::NullController> controller{new test::NullController};
};

TEST_F(PaneTest, FitZoomAndScaledSizeFollowTheLimitingSideAndTheGlobalScale)
{
    auto wide = makePane(4000, 2000);
    // The width limits here: 1000 / 4000 = 0.25, while the height would allow 620 / 2000 = 0.31.
    EXPECT_DOUBLE_EQ(wide->fitZoom(), 0.25);
    EXPECT_EQ(wide->scaledImageSize(), (math::GenVec<int, 2>{1000, 500}));
    EXPECT_TRUE(wide->isFitZoom());
    const auto visible = wide->visibleImageRect();
    EXPECT_NEAR(visible.mins.x, 0.0, 1e-9);
    EXPECT_NEAR(visible.mins.y, 0.0, 1e-9);
    EXPECT_NEAR(visible.maxs.x, 4000.0, 1e-9);
    EXPECT_NEAR(visible.maxs.y, 2000.0, 1e-9);
    // The single view shows the image in the second view only.
    EXPECT_EQ(wide->layout().firstView.width(), 0.0);
    EXPECT_FALSE(wide->originalContainer()->currentState().visible);

    auto tall = makePane(3000, 4000);
    // Now the height limits: 620 / 4000 = 0.155, which gives a width of 3000 * 0.155 = 465.
    EXPECT_DOUBLE_EQ(tall->fitZoom(), 0.155);
    EXPECT_EQ(tall->scaledImageSize(), (math::GenVec<int, 2>{465, 620}));

    gui::Widget hiDpi(false, false);
    gui::GuiTransform scale2(2.0, 0.0, 0.0, 2.0, gui::GuiVec2(0.0, 0.0));
    hiDpi.setTransform(scale2);
    auto scaled = makePane(4000, 2000, &hiDpi);
    // Zoom counts device pixels and the scaled size counts layout units. Under a global scale of 2
    // the zoom doubles to 0.5, yet the size stays 4000 * 0.5 / 2 = 1000.
    EXPECT_DOUBLE_EQ(scaled->fitZoom(), 0.5);
    EXPECT_EQ(scaled->scaledImageSize(), (math::GenVec<int, 2>{1000, 500}));
    hiDpi.removeChild(scaled.get());
}

TEST_F(PaneTest, ATinyPaneKeepsAPositiveFitZoom)
{
    auto pane = makePane(4000, 2000);
    // 60 by 50 is smaller than the 80 units kept free in each direction, so a plain subtraction
    // would go negative. The zoom must still come out above zero.
    pane->resize(60.0, 50.0);
    EXPECT_GT(pane->fitZoom(), 0.0);
    EXPECT_GE(pane->scaledImageSize().x, 0);

    // Without an image the fit zoom is exactly 0, not a small positive number, and the size is 0
    // by 0.
    PluginEditPane empty(controller);
    EXPECT_EQ(empty.fitZoom(), 0.0);
    EXPECT_EQ(empty.scaledImageSize(), (math::GenVec<int, 2>{0, 0}));
}

TEST_F(PaneTest, CompareSwapsTheHalvesOnlyInTheSingleView)
{
    auto pane = makePane(4000, 2000);
    // Taken before the flag changes, because the swap moves the containers.
    const gui::GuiRect filteredPlace = pane->filteredContainer()->geometry();
    controller->showOriginal.set(true);
    EXPECT_TRUE(pane->halvesSwapped());
    // The original takes exactly the place of the filtered image.
    EXPECT_EQ(pane->originalContainer()->geometry(), filteredPlace);
    EXPECT_FALSE(pane->filteredContainer()->currentState().visible);
    controller->showOriginal.set(false);
    EXPECT_FALSE(pane->halvesSwapped());

    // In a split mode both images are on screen already, so the same flag must leave the halves
    // alone.
    setMode(1);
    controller->showOriginal.set(true);
    EXPECT_FALSE(pane->halvesSwapped());
}

TEST_F(PaneTest, SideBySideAdaptsToTheImageShapeOnce)
{
    auto pane = makePane(4000, 2000);
    int changes = 0;
    auto counter = controller->previewMode.OnChange.connect([&] { ++changes; });
    setMode(3);
    EXPECT_EQ(controller->previewMode.get()->id(), 4);
    // One change comes from the request for mode 3, the second from the pane replacing it with 4,
    // which stacks the copies and suits a wide image better.
    EXPECT_EQ(changes, 2);
    // Adapted: choosing the other orientation by hand stays.
    setMode(3);
    EXPECT_EQ(controller->previewMode.get()->id(), 3);
    // The slot writes to a local variable, while the controller belongs to the fixture and lives
    // on after this body.
    counter.disconnect();
}

TEST_F(PaneTest, OrientationButtonTurnsTheModeAndCarriesTheHelpIdOfTheFamily)
{
    auto pane = makePane(4000, 2000);
    EXPECT_TRUE(pane->orientationHelpId().empty());
    setMode(1);
    EXPECT_EQ(pane->orientationHelpId().toStdString(), "CommonSplitLineOrientation");
    // The click goes through the button's signal, so this covers the connection from the button to
    // the controller's mode.
    pane->orientationButton()->OnClick.emit(1);
    EXPECT_EQ(controller->previewMode.get()->id(), 2);
    setMode(4);
    EXPECT_EQ(pane->orientationHelpId().toStdString(), "CommonSidBySideOrientation");
}

TEST_F(PaneTest, MouseReportsTheHalfAndTheImagePixel)
{
    auto pane = makePane(4000, 2000);
    const gui::GuiRect half = pane->filteredContainer()->geometry();
    gui::MouseEvent over(gui::GuiVec2(half.mins.x + 10.0, half.mins.y + 20.0));
    pane->mouseMove(over);
    EXPECT_EQ(controller->mouseOverState.get(), ApplicationController::OverFirstView);
    // At a fit zoom of 0.25 an offset of 10 units is 10 / 0.25 = 40 image pixels, and 20 units are
    // 80.
    EXPECT_NEAR(controller->pointerImagePosition.get().x, 40.0, 1e-9);
    EXPECT_NEAR(controller->pointerImagePosition.get().y, 80.0, 1e-9);
    gui::MouseEvent outside(gui::GuiVec2(2.0, 2.0));
    pane->mouseMove(outside);
    EXPECT_EQ(controller->mouseOverState.get(), ApplicationController::OverPane);
    // The pair (-1, -1) marks a pointer that is on no image pixel.
    EXPECT_EQ(controller->pointerImagePosition.get(), Vec2(-1.0, -1.0));
    pane->mouseLeave();
    EXPECT_EQ(controller->mouseOverState.get(), ApplicationController::Outside);
}

TEST_F(PaneTest, PanGesturesMoveTheCentreOnlyWhenZoomedIn)
{
    auto pane = makePane(4000, 2000);
    controller->zoomCenter.set(Vec2(100.0, 100.0));
    gui::GestureEvent pan;
    pan.type = gui::GestureEvent::Pan;
    // The gesture carries its floats as raw 32-bit patterns, so they are bit-cast; a numeric
    // conversion would hand over different bits.
    pan.value[0] = std::bit_cast<std::uint32_t>(2.0f);
    pan.value[1] = std::bit_cast<std::uint32_t>(-1.0f);
    controller->zoomFactor.set(0.0);
    // A zoom factor of 0 means fit. The pane then declines the gesture and the centre stays put.
    EXPECT_FALSE(pane->gesture(pan));
    EXPECT_EQ(controller->zoomCenter.get(), Vec2(100.0, 100.0));
    controller->zoomFactor.set(1.0);
    EXPECT_TRUE(pane->gesture(pan));
    // The delta (2, -1) moves the centre by (8, -4), four image pixels per unit at this zoom. With
    // the flag set the same delta counts backwards and returns to the start.
    EXPECT_EQ(controller->zoomCenter.get(), Vec2(108.0, 96.0));
    pan.flag = true;
    EXPECT_TRUE(pane->gesture(pan));
    EXPECT_EQ(controller->zoomCenter.get(), Vec2(100.0, 100.0));
}

TEST_F(PaneTest, ZoomFollowsTheControllerAndAZeroRequestReturnsToFit)
{
    auto pane = makePane(4000, 2000);
    int zoomSignals = 0;
    auto c = pane->zoomChanged().connect([&] { ++zoomSignals; });
    controller->zoomCenter.set(Vec2(2000.0, 1000.0));
    controller->zoomFactor.set(1.0);
    EXPECT_DOUBLE_EQ(pane->zoom(), 1.0);
    // The counter was connected before the centre was set, so a total of one shows that moving the
    // centre at fit zoom does not count as a zoom change.
    EXPECT_EQ(zoomSignals, 1);
    // At 100 % the view is centred on the requested pixel.
    const auto visible = pane->visibleImageRect();
    EXPECT_NEAR((visible.mins.x + visible.maxs.x) / 2.0, 2000.0, 1.0);
    controller->zoomFactor.set(0.0);
    EXPECT_TRUE(pane->isFitZoom());
    EXPECT_EQ(zoomSignals, 2);
    c.disconnect();
}

} // namespace
} // namespace plugin_edit_pane_test

} // namespace oru::plugin_common
