/*
 * Checks BaseSidePanel's module column, its fixed layout, the remembered collapse state of the
 * loupe area and its clean disconnection from the controller. make() creates the panel inside the
 * viewport and drop() takes it apart again. Tests assign controller properties in between and read
 * the result from the panel. FakeModule supplies labelled widgets, and column() turns their
 * positions back into a readable top-to-bottom list.
 */
#include "plugin/common/gui/base/BaseSidePanel.h"

#include "filtermodule/IFilterModule.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/FilterNamePanel.h"
#include "plugin/common/gui/LoupeHistogramWidget.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

// A module whose section is a plain widget named after it; without a parameter widget it offers
// its side-panel widget.
struct FakeModule : filtermodule::IFilterModule
{
    FakeModule(std::string n, bool parameterWidget) : name(std::move(n)), hasParameterWidget(parameterWidget)
    {
    }
    gui::Widget* createWidget() override { return made(name + " side"); }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    // A null first entry stands for a module without a parameter widget. The panel then has to
    // fall back on createWidget(), whose label ends in " side", so the column shows which path was
    // taken.
    Widgets createWidgets() override { return {hasParameterWidget ? made(name) : nullptr, {}}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return {}; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return {}; }

    gui::Widget* made(const std::string& label)
    {
        auto* w = new gui::Widget(false, true);
        // The fixed height of 40 gives each section an extent, so stacked sections get different y
        // positions, which column() sorts by.
        w->resize(100, 40);
        names()[w] = label;
        return w;
    }
    // The map is shared by all modules, so column() can look up a widget without knowing which
    // module made it.
    static std::map<gui::Widget*, std::string>& names()
    {
        static std::map<gui::Widget*, std::string> n;
        return n;
    }

    std::string name;
    bool hasParameterWidget;
    filtermodule::FilterModuleInfo info;
};

struct BaseSidePanelTest : test::ShellFixture
{
    // Runs before the base fixture is destroyed, so the panel goes while the controller and
    // viewport still exist.
    ~BaseSidePanelTest() override { drop(); }

    void make()
    {
        panel = BaseSidePanel::create(controller);
        viewport.root()->addChild(panel.get());
        // The width comes from the panel's own size hint, while the height is fixed by the test.
        panel->resize(panel->sizeHint().x, 760);
    }
    void drop()
    {
        // A test may call drop() itself, and the destructor calls it again, so a second call must
        // do nothing.
        if (!panel)
            return;
        // Turning the image off first lets the panel empty its column while it is still alive and
        // in the tree.
        controller->imageAvailable = false;
        viewport.root()->removeChild(panel.get());
        panel.reset();
    }
    // The column from top to bottom: module names, or "line" for the grey end line.
    std::vector<std::string> column()
    {
        std::vector<std::pair<double, std::string>> items;
        for (gui::Widget* w : panel->scrolledMainLayout().children()) {
            auto it = FakeModule::names().find(w);
            // A widget missing from the name map did not come from a module and is reported as
            // "line". The y position is the first member of the pair so that sorting yields the
            // visual order, which differs from the child order.
            items.emplace_back(w->position().y, it != FakeModule::names().end() ? it->second : "line");
        }
        std::sort(items.begin(), items.end());
        std::vector<std::string> out;
        for (auto& i : items)
            out.push_back(i.second);
        return out;
    }

    util::SharedPtr<BaseSidePanel> panel;
};

TEST_F(BaseSidePanelTest, SectionsStackUpwardsOverTheGreyLineWhileAnImageIsAvailable)
{
    // Module B has no parameter widget, so it is the one expected to show up as "B side".
    controller->filterModules = {util::SharedPtr<filtermodule::IFilterModule>(new FakeModule("A", true)),
                                 util::SharedPtr<filtermodule::IFilterModule>(new FakeModule("B", false)),
                                 util::SharedPtr<filtermodule::IFilterModule>(new FakeModule("C", true))};
    make();
    // No image: the column stays empty and the list is not watched.
    EXPECT_TRUE(column().empty());
    controller->filterModules = controller->filterModules.value();
    EXPECT_TRUE(column().empty());

    // Raising the flag fills the column. Modules are added from the bottom up, so the list A, B, C
    // reads C, B side, A from the top, with the line beneath them.
    controller->imageAvailable = true;
    EXPECT_EQ(column(), (std::vector<std::string>{"C", "B side", "A", "line"}));
    // The line is the 0.3 grey one.
    auto* line = dynamic_cast<SeparatorLine*>(panel->scrolledMainLayout().firstChild());
    // The line is the first child although it appears at the bottom. The cast also fails if a
    // module widget has taken that place.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color(), gui::ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f));

    // Replacing the list while an image is available must rebuild the column, leaving no section
    // of B or C behind.
    controller->filterModules = ApplicationController::ModuleList{controller->filterModules.value()[0]};
    EXPECT_EQ(column(), (std::vector<std::string>{"A", "line"}));

    controller->imageAvailable = false;
    EXPECT_TRUE(column().empty());
}

TEST_F(BaseSidePanelTest, LayoutHasNamePlateLoupeAreaAndFollowsTheRightPanelFlag)
{
    make();
    ASSERT_NE(panel->filterNamePanel(), nullptr);
    // The plate spans the panel right of the 5-unit strip; the 1-unit line, added last, runs
    // only between the top and bottom parts.
    EXPECT_EQ(panel->filterNamePanel()->size(), gui::GuiVec2(panel->panelLayout().width() - 5, 71));
    EXPECT_EQ(panel->filterNamePanel()->position(), gui::GuiVec2(5, 0));
    ASSERT_NE(panel->loupeHeader(), nullptr);
    EXPECT_EQ(panel->loupeHeader()->caption(), FastString("LOUPE & HISTOGRAM"));
    ASSERT_NE(dynamic_cast<LoupeHistogramWidget*>(panel->loupeWidget()), nullptr);
    EXPECT_TRUE(panel->isAncestorOf(panel->loupeWidget()));

    // The panel has to follow the flag in both directions without being called directly.
    controller->rightPanelCollapsed = true;
    EXPECT_TRUE(panel->isCollapsed());
    controller->rightPanelCollapsed = false;
    EXPECT_FALSE(panel->isCollapsed());
}

TEST_F(BaseSidePanelTest, LoupeCollapseIsStickyAndPartOfTheUiState)
{
    make();
    struct Case
    {
        bool group;
        bool hasKey;
        bool stored;
        bool collapsed;
    };
    // Without a stored key the loupe area is collapsed, whether or not the group exists. With a
    // key, the stored value decides: false opens the area and true collapses it.
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, false, true},
                          Case{true, true, false, false}, Case{true, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.group) + std::to_string(c.hasKey) + std::to_string(c.stored));
        // Clears what the previous case stored; otherwise its key would still be found in the next
        // one.
        configuration->removeGroup("Sticky UI States");
        // Writing an unrelated key creates the group without collapseLoupe, which separates "group
        // missing" from "key missing".
        if (c.group)
            configuration->setInt("Sticky UI States", "other", 1, true);
        if (c.hasKey)
            configuration->setBool("Sticky UI States", "collapseLoupe", c.stored, true);
        panel->loadStickyState();
        // Header and panel hold the state separately, so both are checked to stay in step.
        EXPECT_EQ(panel->loupeHeader()->isCollapsed(), c.collapsed);
        EXPECT_EQ(panel->loupePanel().isCollapsed(), c.collapsed);
    }

    UiStateFlags flags;
    flags.collapseLoupe = false;
    panel->restoreUiState(flags);
    EXPECT_FALSE(panel->loupePanel().isCollapsed());
    panel->saveStickyState();
    // The fallback passed here is true, so reading false proves that the value was really stored.
    EXPECT_FALSE(configuration->getBool("Sticky UI States", "collapseLoupe", true));
    UiStateFlags saved;
    // Starts with the opposite of the expected value, so the check fails if saveUiState() leaves
    // the field untouched.
    saved.collapseLoupe = true;
    panel->saveUiState(&saved);
    EXPECT_FALSE(saved.collapseLoupe);

    // A user click on the header collapses the loupe area.
    panel->loupeHeader()->twirler()->toggle();
    EXPECT_TRUE(panel->loupePanel().isCollapsed());
}

TEST_F(BaseSidePanelTest, ControllerChangesAfterThePanelIsGoneReachNothing)
{
    make();
    // The controller lists the panel by its address while it lives. Dropping the panel must remove
    // that entry as well as its signal connections.
    EXPECT_EQ(controller->registered.count(panel.get()), 1u);
    drop();
    EXPECT_TRUE(controller->registered.empty());
    // Would call into the freed panel (and its loupe area) if the connections outlived it.
    controller->rightPanelCollapsed = true;
    controller->pinToolState = ApplicationController::Locked;
    controller->imageAvailable = true;
    controller->filterModules = ApplicationController::ModuleList();
}

} // namespace
} // namespace oru::plugin_common
