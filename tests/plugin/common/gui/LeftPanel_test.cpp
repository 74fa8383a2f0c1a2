/*
 * Checks the left panel against a fake preset library and a fake controller. The fixture installs
 * both, along with a configuration in a temporary folder, before it makes the panel, because the
 * panel works with them from its construction on. The checks then act from outside, by emitting
 * button, controller or library signals, setting the controller's flag or loading stored state,
 * and read the result from the open section or from the calls the fake library wrote down.
 * Sections count from 0, with the custom presets in 1 and the imported ones in 2.
 */
#include "plugin/common/gui/LeftPanel.h"

#include "gui/MultiSnapPanel.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/LeftPanelBrowsers.h"
#include "plugin/common/gui/helpsystem/HelpPanel.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace oru::plugin_common {

namespace left_panel_test {
namespace test = oru::test;
namespace {

// The preset library's side, recorded: plain widgets for the browsers, answers set by the test.
struct FakeBrowsers : LeftPanelBrowsers
{
    // Neither this nor the tag list is really made: the panel has to cope with empty pointers for
    // both and hand them on to the browser and the lists.
    util::SharedPtr<PresetImageCalculator> createPresetImageCalculator() override { return {}; }
    util::SharedPtr<PresetTagList> createTagList(int w, int h, int s, int c) override
    {
        calls.push_back("tags " + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(s) + "," +
                        std::to_string(c));
        return {};
    }
    gui::Widget* createPresetBrowser(const util::SharedPtr<PresetImageCalculator>&,
                                     const util::SharedPtr<PresetTagList>&) override
    {
        // The fake keeps the raw pointer to compare widgets by identity and does not delete it.
        // After the panel is gone, these pointers must not be followed.
        return presetBrowser = new gui::Widget(false, true);
    }
    gui::Widget* createPresetList(const util::SharedPtr<PresetImageCalculator>&, int, bool) override
    {
        lists.push_back(new gui::Widget(false, true));
        return lists.back();
    }
    gui::Widget* createHistoryBrowser() override { return history = new gui::Widget(false, true); }
    void setListShadowParts(gui::Widget* list, int edges, const text::FastString&, const text::FastString&,
                            const text::FastString&, const text::FastString&) override
    {
        calls.push_back("shadows " + name(list) + " " + std::to_string(edges));
    }
    void showTaggedPresets(gui::Widget* list, const text::FastString& tag) override
    {
        calls.push_back("show " + name(list) + " " + tag.toStdString());
    }
    void exportAll(gui::Widget* list) override { calls.push_back("export " + name(list)); }
    bool createCustomPreset(const text::FastString& title, const text::FastString&, bool flag,
                            const text::FastString&) override
    {
        calls.push_back("create " + title.toStdString() + (flag ? " flag" : ""));
        return createAnswer;
    }
    bool importPreset() override
    {
        calls.push_back("import");
        return importAnswer;
    }

    std::string name(gui::Widget* list) const
    {
        // Lists are told apart by the order they were made in: first custom, then imported. The
        // second lookup runs only when the first does not match, so the custom list can be named
        // before the imported one exists; with no list at all, at() throws. Lists of a second
        // panel come after these two and are not looked up.
        return list == lists.at(0) ? "custom" : list == lists.at(1) ? "imported" : "?";
    }

    gui::Widget* presetBrowser = nullptr;
    gui::Widget* history = nullptr;
    std::vector<gui::Widget*> lists;
    std::vector<std::string> calls;
    // The answers returned by createCustomPreset and importPreset; a test sets one to false to
    // play a creation or import that did not happen.
    bool createAnswer = true;
    bool importAnswer = true;
};

struct RegistryController : test::NullController
{
    // Both answers come from the set itself: registering an element twice, or removing one that is
    // not there, returns false.
    bool registerStatefulUiElement(StatefulUiElement* e) override { return registered.insert(e).second; }
    bool unregisterStatefulUiElement(StatefulUiElement* e) override { return registered.erase(e) == 1; }
    std::set<StatefulUiElement*> registered;
};

struct LeftPanelTest : ::testing::Test
{
    LeftPanelTest()
    {
        ApplicationController::setInstance(controller);
        LeftPanelBrowsers::setInstance(browsers);
        // The sections' header height comes from the metrics part the stack gives its panels.
        style.metrics["LeftSnapPanelClient/ButtonSize"] = 24;
        viewport.setStyle(&style);
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("oru_leftpanel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(text::FastString((folder / "test.cfg").string())));
        GlobalConfiguration::Instance(configuration);
        // The controller, the browsers, the style and the configuration are all in place by now;
        // making the panel already calls the browsers and registers it with the controller.
        panel = LeftPanel::make(controller);
        viewport.root()->addChild(panel.get());
    }
    ~LeftPanelTest() override
    {
        // The panel goes first, while the controller it unregisters from and the viewport that
        // shows it still exist. The folder is removed last, once the fixture has let go of its
        // configuration.
        panel.reset();
        LeftPanelBrowsers::setInstance({});
        configuration.reset();
        std::filesystem::remove_all(folder);
    }

    util::SharedPtr<RegistryController> controller{new RegistryController};
    util::SharedPtr<FakeBrowsers> browsers{new FakeBrowsers};
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{gui::GuiVec2(400, 800)};
    std::filesystem::path folder;
    util::SharedPtr<GlobalConfiguration> configuration;
    util::SharedPtr<LeftPanel> panel;
};

TEST_F(LeftPanelTest, FourSectionsWithTheirHeadersOpenOnTheLibrary)
{
    EXPECT_EQ(panel->multiSnapPanel()->count(), 4u);
    EXPECT_EQ(panel->currentSection(), 0);
    // Being at the front means that the tag list is asked for before either list has its shadows
    // set.
    EXPECT_EQ(browsers->calls.front(), "tags 252,34,15,1");
    // The "+" sections' headers leave room for the button.
    const double widths[] = {252, 219, 219, 252};
    // The two list headers give up 252 - 219 = 33 pixels of width, of which the button takes 24.
    // Only sections 1 and 2 have a plus and an export button; for the others the getters return
    // null.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(panel->headerButton(s)->size(), gui::GuiVec2(widths[s], 24));
        EXPECT_EQ(panel->plusButton(s) != nullptr, s == 1 || s == 2);
        EXPECT_EQ(panel->exportAllButton(s) != nullptr, s == 1 || s == 2);
    }
    EXPECT_EQ(panel->plusButton(1)->size(), gui::GuiVec2(24, 17));
    // The browsers are the sections' clients, the lists with their shadows switched off.
    EXPECT_TRUE(panel->isAncestorOf(browsers->presetBrowser));
    EXPECT_TRUE(panel->isAncestorOf(browsers->history));
    EXPECT_NE(std::find(browsers->calls.begin(), browsers->calls.end(), "shadows custom 16"), browsers->calls.end());
    EXPECT_NE(std::find(browsers->calls.begin(), browsers->calls.end(), "shadows imported 16"),
              browsers->calls.end());
}

TEST_F(LeftPanelTest, HeaderClicksOpenTheirSection)
{
    // Emitting the signal stands in for a mouse click. The cast is unchecked and relies on the
    // header button being a Pusher.
    static_cast<gui::Pusher*>(panel->headerButton(3))->OnClick.emit(1);
    EXPECT_EQ(panel->currentSection(), 3);
    static_cast<gui::Pusher*>(panel->headerButton(1))->OnClick.emit(1);
    EXPECT_EQ(panel->currentSection(), 1);
}

TEST_F(LeftPanelTest, StoredSectionIsOpenedAndOutOfRangeOpensTheLibrary)
{
    struct Case
    {
        bool group;
        int stored;
        int open;
    };
    // The case without a stored value has to come first, since the later ones leave the setting in
    // the configuration. With four sections, 7 and -1 are out of range and open section 0.
    for (const Case& c : {Case{false, 0, 0}, Case{true, 3, 3}, Case{true, 7, 0}, Case{true, -1, 0}, Case{true, 2, 2}}) {
        SCOPED_TRACE(c.stored);
        // Starts from a section that no case expects, so that ending in 0 proves that loading
        // moved the panel.
        panel->multiSnapPanel()->expandPanel(1);
        if (c.group)
            configuration->setInt("Sticky UI States", "selectedPanel", c.stored, true);
        panel->loadStickyState();
        EXPECT_EQ(panel->currentSection(), c.open);
    }
    panel->multiSnapPanel()->expandPanel(2);
    panel->saveStickyState();
    // The fallback of -5 is no section, so a value that was not saved could not pass for the right
    // one.
    EXPECT_EQ(configuration->getInt("Sticky UI States", "selectedPanel", -5), 2);
}

TEST_F(LeftPanelTest, FollowsTheControllersLeftPanelFlag)
{
    // Assigning the flag is enough: the panel follows it without being called.
    controller->leftPanelCollapsed = true;
    EXPECT_TRUE(panel->isCollapsed());
    controller->leftPanelCollapsed = false;
    EXPECT_FALSE(panel->isCollapsed());
}

TEST_F(LeftPanelTest, NewCustomPresetSwitchesToTheCustomSectionOnceMade)
{
    // Starts in another section, so that staying in 2 shows that a refused creation does not
    // switch.
    panel->multiSnapPanel()->expandPanel(2);
    browsers->createAnswer = false;
    controller->newCustomPresetRequested.emit();
    EXPECT_EQ(panel->currentSection(), 2);
    browsers->createAnswer = true;
    // Shift alone passes the flag; Shift with Ctrl does not.
    viewport.keyDown('Q', 32);
    static_cast<gui::Pusher*>(panel->plusButton(1))->OnClick.emit(1);
    EXPECT_EQ(panel->currentSection(), 1);
    viewport.keyDown('Q', 40);
    controller->newCustomPresetRequested.emit();
    // The controller's request and the plus button lead to the same creation, so the last two
    // calls are the plain one from the request and, before it, the flagged one from the button.
    EXPECT_EQ(browsers->calls.back(), "create Custom Preset");
    EXPECT_EQ(browsers->calls[browsers->calls.size() - 2], "create Custom Preset flag");
}

TEST_F(LeftPanelTest, ImportSwitchesToTheImportedSectionOnSuccess)
{
    browsers->importAnswer = false;
    static_cast<gui::Pusher*>(panel->plusButton(2))->OnClick.emit(1);
    EXPECT_EQ(panel->currentSection(), 0);
    browsers->importAnswer = true;
    static_cast<gui::Pusher*>(panel->plusButton(2))->OnClick.emit(1);
    EXPECT_EQ(panel->currentSection(), 2);
}

TEST_F(LeftPanelTest, ListsRefreshOnPresetChangesAndExportTheirOwnPresets)
{
    // Drops the calls made while the panel was built, so the comparison covers the refresh alone.
    browsers->calls.clear();
    browsers->presetsChanged.emit();
    EXPECT_EQ(browsers->calls, (std::vector<std::string>{"show custom Custom", "show imported Imported"}));
    browsers->calls.clear();
    // Clicked in reverse order, so that the recorded order shows each button exporting its own
    // section's list.
    static_cast<gui::Pusher*>(panel->exportAllButton(2))->OnClick.emit(1);
    static_cast<gui::Pusher*>(panel->exportAllButton(1))->OnClick.emit(1);
    EXPECT_EQ(browsers->calls, (std::vector<std::string>{"export imported", "export custom"}));
}

TEST_F(LeftPanelTest, UiStateAndTheControllersRegistry)
{
    EXPECT_EQ(controller->registered.count(panel.get()), 1u);
    UiStateFlags flags;
    flags.selectedLeftPanelIndex = 3;
    panel->restoreUiState(flags);
    EXPECT_EQ(panel->currentSection(), 3);
    UiStateFlags saved;
    panel->saveUiState(&saved);
    EXPECT_EQ(saved.selectedLeftPanelIndex, 3u);
    test::AssertionRecorder assertions;
    // A null target is reported by one assertion and must not crash.
    panel->saveUiState(nullptr);
    EXPECT_EQ(assertions.count(), 1u);
    // Gone from the registry with the panel, so a later capture never reaches it.
    StatefulUiElement* element = panel.get();
    panel.reset();
    EXPECT_EQ(controller->registered.count(element), 0u);
}

TEST_F(LeftPanelTest, RegistersTheInstantHelpPanelAndTheHistoryForInstantHelp)
{
    oru::test::setAsController(controller->widgetRegistry,
                               util::SharedPtr<WidgetRegistry>(new WidgetRegistry));
    // The fixture's panel was made before the controller had this registry, so a new one is needed
    // for its widgets to be registered. The old panel is released first, so that the two do not
    // exist side by side.
    panel.reset();
    panel = LeftPanel::make(controller);
    WidgetRegistryInterface& registry = *controller->widgetRegistry;
    EXPECT_EQ(registry.getWidget(text::FastString("CommonInstantHelpPanel")), panel->helpPanel());
    EXPECT_EQ(registry.getWidget(text::FastString("CommonHistoryListArea")), browsers->history);
    panel.reset();
    EXPECT_EQ(registry.getWidget(text::FastString("CommonInstantHelpPanel")), nullptr);
}

} // namespace
} // namespace left_panel_test

} // namespace oru::plugin_common
