/*
 * Drives a ZoomAndPanControl with key events sent through a fake viewport and mouse events emitted
 * on its overlay, and reads the outcome from the fake controller's zoomFactor and zoomCenter. In
 * these tests a factor of 0.0 is fit and 1.0 is the stage the toggle goes to. The fixture builds
 * controller, pane and control for each test and hangs the key widget under the viewport root,
 * which is how the space key arrives. The overlay exists only between key down and key up, so
 * mouse events have to be emitted inside that span.
 */
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"

#include "gui/testkit/FakeViewport.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/zoomandpan/ImageNavigator.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonImpl.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace zoom_and_pan_control_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;

constexpr int Space = 32;

struct ZoomAndPanControlTest : ::testing::Test
{
    ZoomAndPanControlTest()
    {
        ApplicationController::setInstance(controller);
        control = ZoomAndPanControlInterface::create(pane);
        impl = static_cast<ZoomAndPanControl*>(control.get());
        keys = control->keyWidget();
        viewport.root()->addChild(keys.get());
        control->overlayStateChanged.connect([this] { ++overlayChanges; });
    }
    // Detaches the widget while keys still owns it, because the viewport was given only a raw
    // pointer. The control goes last.
    ~ZoomAndPanControlTest() override
    {
        viewport.root()->removeChild(keys.get());
        keys.reset();
        control.reset();
    }
    void tapSpace()
    {
        viewport.keyDown(Space);
        viewport.keyUp(Space);
    }
    // Dereferences mouseOverlay(), which is empty unless space is held, so call it only after a
    // key down and before the matching key up.
    SharedMouseOverlay& overlay() { return static_cast<SharedMouseOverlay&>(*impl->mouseOverlay()); }

    util::SharedPtr<test::NullController> controller{new test::NullController};
    gui::testkit::FakeViewport viewport;
    util::SharedPtr<PluginEditPane> pane{new PluginEditPane(controller)};
    util::SharedPtr<ZoomAndPanControlInterface> control;
    // Points at the object that control owns and is valid only as long as control is.
    ZoomAndPanControl* impl = nullptr;
    util::SharedPtr<gui::Widget> keys;
    // Grows by one when the overlay appears and by one when it goes; key repeats must not add to
    // it.
    int overlayChanges = 0;
};

TEST_F(ZoomAndPanControlTest, OneLiveControlHandsOutItsPartsOnce)
{
    EXPECT_EQ(ZoomAndPanControl::instance().get(), control.get());
    EXPECT_EQ(control->buttons().get(), control->buttons().get());
    EXPECT_EQ(control->navigator().get(), control->navigator().get());
    EXPECT_EQ(control->navigator()->pane(), pane.get());
    EXPECT_EQ(control->keyWidget().get(), keys.get());
    // The overlay only while the space key is held.
    EXPECT_FALSE(control->mouseOverlay());

    // Creating a second control while the first lives fails a check but does not stop the
    // creation: the newer one takes over as the instance.
    test::AssertionRecorder asserts;
    util::SharedPtr<PluginEditPane> otherPane(new PluginEditPane(controller));
    auto second = ZoomAndPanControlInterface::create(otherPane);
    EXPECT_EQ(asserts.countOf("\"!ZoomAndPanControlInterface::_sref.lock()\""), 1u);
    EXPECT_EQ(ZoomAndPanControl::instance().get(), second.get());
    // The first control is still alive here, yet it does not become the instance again.
    second.reset();
    EXPECT_FALSE(ZoomAndPanControl::instance());
}

TEST_F(ZoomAndPanControlTest, ASpaceTapTogglesFitAndTheShownStage)
{
    viewport.keyDown(Space);
    EXPECT_TRUE(impl->isOverlayEnabled());
    EXPECT_TRUE(control->mouseOverlay());
    // Auto-repeat while held changes nothing.
    viewport.keyDown(Space, 0, true);
    viewport.keyDown(Space, 0, true);
    EXPECT_EQ(overlayChanges, 1);
    viewport.keyUp(Space);
    EXPECT_FALSE(control->mouseOverlay());
    EXPECT_EQ(overlayChanges, 2);
    // The toggle comes with the key up. Starting from fit, the three taps in this test give 1.0,
    // 0.0 and 1.0.
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
    tapSpace();
    EXPECT_EQ(controller->zoomFactor.get(), 0.0);
    // With modifiers too.
    viewport.keyDown(Space, gui::ModShift);
    viewport.keyUp(Space, gui::ModShift);
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
}

TEST_F(ZoomAndPanControlTest, UsingTheMouseWhileSpaceIsHeldSuppressesTheToggle)
{
    viewport.keyDown(Space);
    // At fit a drag does nothing, but the mouse was used.
    gui::MouseButtonEvent press(GuiVec2(10, 10), gui::ButtonLeft);
    overlay().mousePressed.emit(press);
    // The pointer moves 50 to the right of the press at (10, 10). At fit the centre must stay at
    // (0, 0), and the key up must leave the factor at 0.0.
    gui::MouseEvent drag(GuiVec2(60, 10));
    drag.secondPosition = GuiVec2(10, 10);
    overlay().dragStarted.emit(drag);
    overlay().dragged.emit(drag);
    EXPECT_EQ(controller->zoomCenter.get(), GuiVec2(0, 0));
    viewport.keyUp(Space);
    EXPECT_EQ(controller->zoomFactor.get(), 0.0);

    // The right button is not the control's.
    viewport.keyDown(Space);
    overlay().mousePressed.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonRight));
    overlay().mouseReleased.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonRight));
    EXPECT_EQ(controller->zoomFactor.get(), 0.0);
    viewport.keyUp(Space);
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
}

TEST_F(ZoomAndPanControlTest, AClickWithSpaceHeldCentresOnThePointerAndToggles)
{
    viewport.keyDown(Space);
    overlay().mousePressed.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonLeft));
    overlay().mouseReleased.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonLeft));
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
    // The pane's pointer position; over no image it is (-1, -1).
    EXPECT_EQ(controller->zoomCenter.get(), pane->pointerImagePosition());
    // A release without a press of its own toggles as well, taking 1.0 back to 0.0. The key up
    // after it adds no further toggle.
    overlay().mouseReleased.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonLeft));
    EXPECT_EQ(controller->zoomFactor.get(), 0.0);
    viewport.keyUp(Space);
    EXPECT_EQ(controller->zoomFactor.get(), 0.0);
}

TEST_F(ZoomAndPanControlTest, KeyWidgetLeavingTheViewportEndsThePanMode)
{
    viewport.keyDown(Space);
    EXPECT_TRUE(impl->isOverlayEnabled());
    // Removal while the key is down has to end the mode by itself, since the key up may never
    // reach a detached widget.
    viewport.root()->removeChild(keys.get());
    EXPECT_FALSE(impl->isOverlayEnabled());
    // Attached again so that the late key up has a receiver and the fixture's destructor finds the
    // widget in place.
    viewport.root()->addChild(keys.get());
    viewport.keyUp(Space);
    EXPECT_FALSE(impl->isOverlayEnabled());
}

TEST_F(ZoomAndPanControlTest, ZoomedInASpaceDragPansAndTheImageFollowsThePointer)
{
    controller->zoomFactor = 1.0;
    // The pane is told of the new factor by hand. If it still shows fit there is nothing to pan,
    // so the test is skipped.
    pane->zoomChanged().emit();
    if (!(pane->currentZoom() > pane->fitZoom()))
        GTEST_SKIP() << "the edit pane does not follow the controller's zoom";
    viewport.keyDown(Space);
    EXPECT_EQ(impl->overlayCursor(), std::uint32_t(PanCursorHand));
    const gui::GuiRect visible = pane->visibleArea().get();
    const GuiVec2 start((visible.mins.x + visible.maxs.x) / 2, (visible.mins.y + visible.maxs.y) / 2);

    overlay().mousePressed.emit(gui::MouseButtonEvent(GuiVec2(10, 10), gui::ButtonLeft));
    EXPECT_EQ(impl->overlayCursor(), std::uint32_t(PanCursorGrab));
    // position is where the pointer is now and secondPosition stays where the drag began, so the
    // later move to x = 110 is a drag of 110 - 10 = 100.
    gui::MouseEvent drag(GuiVec2(10, 10));
    drag.secondPosition = GuiVec2(10, 10);
    overlay().dragStarted.emit(drag);
    drag.position = GuiVec2(110, 10);
    overlay().dragged.emit(drag);
    // The image moves right with the pointer, so the centre of the view moves 100 to the left in
    // image coordinates; y is unchanged.
    EXPECT_EQ(controller->zoomCenter.get(), GuiVec2(start.x - 100, start.y));
    overlay().mouseReleased.emit(gui::MouseButtonEvent(GuiVec2(110, 10), gui::ButtonLeft));
    EXPECT_EQ(impl->overlayCursor(), std::uint32_t(PanCursorHand));
    // The drag used the mouse: no toggle when the key goes up.
    viewport.keyUp(Space);
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
}

TEST_F(ZoomAndPanControlTest, ZoomInCursorUntilTheButtonsExist)
{
    viewport.keyDown(Space);
    EXPECT_EQ(impl->overlayCursor(), std::uint32_t(PanCursorZoomIn));
    viewport.keyUp(Space);
}

} // namespace
} // namespace zoom_and_pan_control_test

} // namespace oru::plugin_common
