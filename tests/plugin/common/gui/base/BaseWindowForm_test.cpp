/*
 * Lays out a window form of 1280 x 800 in a fake viewport and checks the rectangle each region
 * receives, measured from the form's own corner. The fixture takes over a shared form, hangs it on
 * the viewport root and detaches it again before giving up its reference. A form must be
 * initialized before it is handed to place: one test builds and initializes a subclass itself, the
 * others take theirs from create.
 */
#include "plugin/common/gui/base/BaseWindowForm.h"

#include "plugin/common/gui/base/BaseBottomBar.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseTopBar.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

// The difference of two global positions cancels the form's own offset in the viewport, so
// expected values can be written in form coordinates.
gui::GuiRect rectIn(gui::Widget* w, gui::Widget* root)
{
    const gui::GuiVec2 at = w->mapToGlobal(gui::GuiVec2(0, 0)) - root->mapToGlobal(gui::GuiVec2(0, 0));
    return gui::GuiRect(at, at + w->size());
}

struct BaseWindowFormTest : test::ShellFixture
{
    void place(const util::SharedPtr<BaseWindowForm>& f)
    {
        form = f;
        viewport.root()->addChild(form.get());
        form->resize(1280, 800);
    }
    ~BaseWindowFormTest() override
    {
        // A test may have detached and reset the form itself; only one that is still held needs
        // removing.
        if (form)
            viewport.root()->removeChild(form.get());
        form.reset();
    }

    util::SharedPtr<BaseWindowForm> form;
};

TEST_F(BaseWindowFormTest, RegionsTakeTheirStripsInTheOrderTheyWereAdded)
{
    place(BaseWindowForm::create(controller));
    gui::Widget* root = form.get();

    // The bottom bar takes its strip first and so spans the full width. It is 800 - 761 = 39 high,
    // and the side regions end at 761 instead of 800.
    const gui::GuiRect bottom = rectIn(form->bottomBar().get(), root);
    EXPECT_EQ(bottom, gui::GuiRect(gui::GuiVec2(0, 761), gui::GuiVec2(1280, 800)));

    const double panelWidth = form->sidePanel()->sizeHint().x;
    ASSERT_GT(panelWidth, 0);
    EXPECT_EQ(rectIn(form->sidePanel().get(), root),
              gui::GuiRect(gui::GuiVec2(1280 - panelWidth, 0), gui::GuiVec2(1280, 761)));

    // The base form's left panel is an empty plain widget: no width.
    EXPECT_EQ(rectIn(form->leftPanel().get(), root), gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(0, 761)));

    // Both side panels were served before the top bar, so it stops where the side panel starts.
    const gui::GuiRect top = rectIn(form->topBar().get(), root);
    EXPECT_EQ(top.mins, gui::GuiVec2(0, 0));
    EXPECT_EQ(top.maxs.x, 1280 - panelWidth);
    const double topHeight = top.maxs.y;
    EXPECT_GT(topHeight, 0);

    EXPECT_EQ(rectIn(form->imageWidget().get(), root),
              gui::GuiRect(gui::GuiVec2(0, topHeight), gui::GuiVec2(1280 - panelWidth, 761)));
}

TEST_F(BaseWindowFormTest, AnEmptyCreatorLeavesItsRegionOutAndTheImageTakesTheSpace)
{
    struct NoTopBar : BaseWindowForm
    {
        util::SharedPtr<BaseTopBar> createTopBar() override { return {}; }
        util::SharedPtr<gui::Widget> createLeftPanel() override { return {}; }
    };
    // initialize runs on the finished object, so it reaches the overridden creators; virtual calls
    // made from a base constructor would not.
    util::SharedPtr<BaseWindowForm> f(new NoTopBar);
    f->initialize(controller);
    place(f);
    EXPECT_FALSE(form->topBar());
    EXPECT_FALSE(form->leftPanel());
    const double panelWidth = form->sidePanel()->width();
    EXPECT_EQ(rectIn(form->imageWidget().get(), form.get()),
              gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(1280 - panelWidth, 761)));
}

TEST_F(BaseWindowFormTest, RegionsHeldElsewhereSurviveTheForm)
{
    place(BaseWindowForm::create(controller));
    util::SharedPtr<BaseBottomBar> bar = form->bottomBar();
    // Once the form is gone these raw pointers serve only as keys for the set lookups and are not
    // dereferenced.
    StatefulUiElement* panel = form->sidePanel().get();
    auto* loupeArea = dynamic_cast<StatefulUiElement*>(form->sidePanel()->loupeWidget());
    ASSERT_EQ(controller->registered.count(panel), 1u);
    ASSERT_EQ(controller->registered.count(loupeArea), 1u);
    viewport.root()->removeChild(form.get());
    form.reset();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parent(), nullptr);
    // The stateful side panel and its loupe area left the controller's registry with the form.
    EXPECT_EQ(controller->registered.count(panel), 0u);
    EXPECT_EQ(controller->registered.count(loupeArea), 0u);
}

} // namespace
} // namespace oru::plugin_common
