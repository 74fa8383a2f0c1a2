/*
 * Checks how the container stacks, activates, hides and places the controls it is given. The
 * controls are fakes that store flags and count calls, so a test can press one through its signal
 * and see what the container did to the others. Stacking is done by parenting: the display widget
 * holds the first control, which holds the second, and so on, with the last on top. Controls
 * outlive the container, which must drop its connections when it gets a new list or is destroyed.
 */
#include "plugin/common/gui/overlay/OICContainer.h"

#include "plugin/common/gui/overlay/OICInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

struct FakeControl : OICInterface
{
    explicit FakeControl(std::string n) : name(std::move(n)), view(false, true) {}
    void setContainer(guiext::IOnImageControlContainer* c) override
    {
        // The base class gets the pointer first; the log then keeps the order of attaching and
        // detaching, with null standing for a detach.
        OICInterface::setContainer(c);
        log.push_back(c ? "attach" : "detach");
    }
    void refresh() override { ++geometryUpdates; }
    void setVisible(bool v) override { visible = v; }
    bool isVisible() const override { return visible; }
    gui::Widget* widget() override { return &view; }
    void updateParameterRanges() override { ++imageChanges; }
    // Hands the container a real connection, so a press after disconnecting shows whether the
    // container let go.
    util::Connection connectPressed(PressedSlot slot) override { return pressed.connect(slot); }
    void keepConnection(util::ScopedConnection) override {}
    void setActive(bool a) override { active = a; }
    bool isActive() const override { return active; }
    void addMirror(OICInterface*) override {}
    void removeMirror(OICInterface*) override {}
    void setRaiseOnActivate(bool r) override { raises = r; }
    bool raisesOnActivate() const override { return raises; }
    void setAutoHide(bool a) override { autoHide = a; }
    bool autoHides() const override { return autoHide; }

    // Stands in for a mouse press on the control; the container learns of it through the signal
    // alone.
    void press() { pressed.emit(gui::MouseButtonEvent(gui::GuiVec2(1.0, 1.0), gui::ButtonLeft)); }

    std::string name;
    gui::Widget view;
    util::Signal<gui::MouseButtonEvent> pressed;
    std::vector<std::string> log;
    bool visible = true, active = false, raises = true, autoHide = true;
    int geometryUpdates = 0, imageChanges = 0;
};

struct ContainerTest : ::testing::Test
{
    FakeControl a{"A"}, b{"B"}, c{"C"};
    // Declared last: destroyed first, as the pane deletes the container before the controls go.
    std::unique_ptr<OICContainer> container = std::make_unique<OICContainer>();
};

TEST_F(ContainerTest, ControlsFormAChainAndTheActivatedOneMovesOnTop)
{
    container->addControls({&a, &b, &c});
    gui::Widget* display = container->displayWidget();
    EXPECT_EQ(a.view.parent(), display);
    EXPECT_EQ(b.view.parent(), &a.view);
    EXPECT_EQ(c.view.parent(), &b.view);

    a.press();
    // The pressed control goes to the end and the others keep their order; the parent chain is
    // rebuilt to match, display to b to c to a.
    EXPECT_EQ(container->zOrder(), (std::vector<gui::Widget*>{&b.view, &c.view, &a.view}));
    EXPECT_EQ(b.view.parent(), display);
    EXPECT_EQ(c.view.parent(), &b.view);
    EXPECT_EQ(a.view.parent(), &c.view);
    EXPECT_TRUE(a.active);
    EXPECT_FALSE(b.active || c.active);

    // Already on top: only the flags change.
    a.press();
    EXPECT_EQ(container->zOrder().back(), &a.view);
    c.press();
    EXPECT_TRUE(c.active);
    EXPECT_FALSE(a.active);
}

TEST_F(ContainerTest, ANewListDetachesEveryPreviousControlAndOldRequestsNoLongerReachIt)
{
    container->addControls({&a, &b});
    container->addControls({&b, &c});
    EXPECT_EQ(a.log, (std::vector<std::string>{"attach", "detach"}));
    // b is in both lists and is still detached and attached anew, rather than being left in place.
    EXPECT_EQ(b.log, (std::vector<std::string>{"attach", "detach", "attach"}));
    a.press();
    EXPECT_FALSE(a.active);
    // Nor after the container is gone.
    container.reset();
    // b and c were the controls attached last, so these presses would reach the container if a
    // connection were left.
    b.press();
    c.press();
    EXPECT_FALSE(b.active || c.active);
}

TEST_F(ContainerTest, PointerLeavingHidesAutoHidingControlsUnlessSuppressed)
{
    c.autoHide = false;
    container->addControls({&a, &c});
    // The cast gives access to the handlers, which are called directly here without a viewport.
    auto* display = static_cast<OICContainer::ControlContainer*>(container->displayWidget());
    display->mouseLeave();
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(c.visible);
    gui::MouseEvent move(gui::GuiVec2(3.0, 3.0));
    // The move brings the hidden control back but is not consumed: the handler returns false.
    EXPECT_FALSE(display->mouseMove(move));
    EXPECT_TRUE(a.visible);
    container->setSuppressed(true);
    // Only a can show the effect, since c has hiding switched off anyway.
    display->mouseLeave();
    EXPECT_TRUE(a.visible);
}

TEST_F(ContainerTest, ControlAreaIsTheFilteredHalfLessTheOriginalOne)
{
    EXPECT_EQ(container->controlArea(), gui::GuiRect(gui::GuiVec2(0.0, 0.0), gui::GuiVec2(0.0, 0.0)));
    gui::Widget filtered(false, false), original(false, false);
    filtered.setGeometry(gui::GuiRect(0.0, 0.0, 200.0, 100.0));
    // The four numbers are position and size, so this half spans x from 300 to 500 and does not
    // meet the filtered one, which ends at 200.
    original.setGeometry(gui::GuiRect(300.0, 0.0, 200.0, 100.0));
    container->setFilteredContainer(&filtered);
    container->setOriginalContainer(&original);
    EXPECT_EQ(container->controlArea(), filtered.geometry());
    EXPECT_EQ(container->originalArea(), original.geometry());
    // Resizing the display widget re-places every control, at the display's size.
    container->addControls({&a});
    // addControls may already have refreshed the control, so the resize is measured against this
    // count and not against zero.
    const int before = a.geometryUpdates;
    container->displayWidget()->resize(640.0, 480.0);
    EXPECT_GT(a.geometryUpdates, before);
    EXPECT_EQ(a.view.size(), gui::GuiVec2(640.0, 480.0));
    // The halves go first here: the container must let go of their signals before.
    container.reset();
}

} // namespace
} // namespace oru::plugin_common
