/*
 * Checks how the module scrolls an expanded section into view, how a collapse reaches the
 * configuration file, and how section switches are named in the history. The scroll tests place
 * the column in a small scroll area that the module is told about. The other two tests use a
 * fixture whose column is already built. In the configuration test a header click passes through
 * the panel and the sticky flags to the file, which is then read both as text and through a second
 * configuration object.
 */
#include "EditorFixture.h"

#include "gui/Checkbox.h"
#include "gui/ScrollArea.h"
#include "gui/SnapPanel.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/PluginTwirlerButton.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace oru::varnel {
namespace {

using test::EditorFixture;

class ScrollIntoViewTest : public ::testing::Test, public EditorFixture
{
protected:
    // The area is only 120 high, so that an expanded section cannot fit in it. The module creates
    // the column here in place of buildWidget.
    ScrollIntoViewTest() : EditorFixture(false)
    {
        area = new gui::ScrollArea();
        viewport.root()->addChild(area);
        area->resize(300, 120);
        column = module->createWidget();
        area->setClient(column);
        module->setUpperScrollArea(area);
    }
    // Detaches the column before deleting it, so the area never holds a dead client. This body
    // runs before the base fixture's destructor, which therefore finds a null column and not a
    // deleted one.
    ~ScrollIntoViewTest() override
    {
        area->setClient(nullptr);
        delete column;
        column = nullptr;
        delete area;
    }
    gui::SnapPanel* section(int i) const { return static_cast<gui::SnapPanel*>(column->itemWidget(i)); }
    // The state is read when the callback runs, not when it is made. It holds a bare pointer, so
    // the panel must outlive it.
    util::Function0<bool> collapsedOf(gui::SnapPanel* p) { return util::Function0<bool>([p] { return p->isCollapsed(); }); }

    gui::ScrollArea* area = nullptr;
};

TEST_F(ScrollIntoViewTest, AnExpandedPanelScrollsToItsTopAndACollapsedOneNever)
{
    gui::SnapPanel* finishing = section(4);
    ASSERT_TRUE(finishing->isCollapsed());
    module->scrollToWidget(finishing, collapsedOf(finishing));
    EXPECT_EQ(area->targetScrollPosition().y, 0.0);

    finishing->setCollapsed(false, false);
    // Expanding changes the size hint. The column has to take the new size before the panel's
    // height and position are used below.
    column->resize(column->sizeHint());
    ASSERT_GT(finishing->height(), area->height());
    module->scrollToWidget(finishing, collapsedOf(finishing));
    EXPECT_NEAR(area->targetScrollPosition().y, finishing->geometry().mins.y, 1.0);
}

TEST_F(ScrollIntoViewTest, WithoutAScrollAreaNothingScrolls)
{
    // Null is a valid argument and takes the area away from the module again.
    module->setUpperScrollArea(nullptr);
    gui::SnapPanel* color = section(2);
    module->scrollToWidget(color, collapsedOf(color));
    EXPECT_EQ(area->targetScrollPosition().y, 0.0);
}

TEST(CollapseStateStoreTest, CollapsingColorFilterIsWrittenAsStickyState)
{
    // The process id keeps test runs that share the temp directory apart.
    const auto folder = std::filesystem::temp_directory_path() / ("oru_varnel_sections_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "Tonvale2.cfg";
    {
        util::SharedPtr<plugin_common::GlobalConfiguration> configuration(
            new plugin_common::GlobalConfiguration(text::FastString(file.string())));
        // Installed before the fixture exists, because sticky.save() below is given no target and
        // has to find this configuration by itself.
        plugin_common::GlobalConfiguration::Instance(configuration);
        configuration->findOrAddGroup(text::FastString(FilterUIStickyness::groupName));
        EditorFixture editor;
        auto* colorFilter = static_cast<gui::SnapPanel*>(editor.column->itemWidget(2));
        auto* header = dynamic_cast<plugin_common::PluginTwirlerButton*>(colorFilter->headerWidget());
        ASSERT_TRUE(header);
        // The user twirls the header.
        header->twirler()->toggle();
        EXPECT_TRUE(colorFilter->isCollapsed());
        editor.sticky.save();
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(std::regex_search(text.str(), std::regex("CollapseColorFilter[\"'] type=[\"']bool[\"'] value=[\"']1[\"']")))
        << text.str();
    util::SharedPtr<plugin_common::GlobalConfiguration> reread(
        new plugin_common::GlobalConfiguration(text::FastString(file.string())));
    // The fallback is false, so true can only have come from the file.
    EXPECT_TRUE(reread->getBool(text::FastString(FilterUIStickyness::groupName), "CollapseColorFilter", false));
    std::filesystem::remove_all(folder);
}

// The history names which way a section was switched: two rows that read only "FILM TYPES" did not.
TEST(SectionSwitchTest, SwitchingASectionOffAndOnIsNamedInTheHistory)
{
    EditorFixture editor;
    int switches = 0;
    for (auto* header : test::all<plugin_common::PluginTwirlerButton>(editor.column)) {
        gui::Checkbox* box = header->checkbox();
        // Headers without a checkbox cannot be switched and are skipped. The final count makes
        // sure that the loop did meet the five that can.
        if (!box)
            continue;
        ++switches;
        const std::string caption = header->caption().toStdString();
        SCOPED_TRACE(caption);
        for (const auto& [on, text] : {std::pair{false, "Deactivate"}, std::pair{true, "Activate"}}) {
            // Setting the box alone is not the user's click, so the signal is emitted as well. For
            // FILM TYPES the rows must read "FILM TYPES\tDeactivate" and then "FILM
            // TYPES\tActivate".
            box->setChecked(on, true);
            box->OnUserChecked.emit(on);
            EXPECT_EQ(editor.lastDescription(), caption + "\t" + text);
        }
    }
    EXPECT_EQ(switches, 5);
}

} // namespace
} // namespace oru::varnel
