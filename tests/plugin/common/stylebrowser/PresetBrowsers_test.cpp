/*
 * Runs the preset browser widgets against a real controller and preset files written to disk, with
 * a fake style and viewport in place of a screen. The fixture writes the files, loads them and
 * builds a calculator whose provider yields no images. Each test then drives the widgets through
 * signals, simulated mouse input or direct calls, and reads the result back from the list view as
 * plain strings. Some effects are queued for the main thread, so those tests must run the pending
 * calls before checking them.
 */
#include "plugin/common/stylebrowser/CombinedPresetBrowser.h"
#include "plugin/common/stylebrowser/PresetListBrowser.h"
#include "plugin/common/stylebrowser/PresetTagList.h"
#include "plugin/common/stylebrowser/PresetWidget.h"

#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/ScrollArea.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/ListView.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/stylebrowser/PresetFixture.h"
#include "plugin/common/stylebrowser/PresetImageCalculator.h"
#include "plugin/common/stylebrowser/PresetLeftPanelBrowsers.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using gui::GuiVec2;
using oru::test::str;
using text::FastString;

namespace {

// Returns null for both kinds of render, so the calculator can be built without a renderer and no
// check depends on pixels.
struct NoProvider : IPresetImageProvider
{
    imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>&, const imaging::Image::Ptr&,
                                            const ImageMap&) override
    {
        return {};
    }
    imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>&, const imaging::ImagePyramid::Ptr&,
                                            const PyramidMap&) override
    {
        return {};
    }
};

class BrowserTest : public test::PresetFixture
{
protected:
    // The base SetUp comes first because the paths used here come from it. Preset files must exist
    // before load(), which reads them into the controller.
    void SetUp() override
    {
        test::PresetFixture::SetUp();
        viewport.setStyle(&style);
        config = util::makeShared<GlobalConfiguration>(FastString(data.root + "/global.cfg"));
        // PresetTagList is never handed this object, yet a test reads the list's saved index back
        // through config, so both must reach the same instance.
        GlobalConfiguration::Instance(config);
        // Written as C, A, B so that an A, B, C result shows sorting rather than creation order.
        for (const char* n : {"C", "A", "B"})
            test::writePresetFile(userFolder() + "/" + n + ".op", n, {"Three"});
        // This preset's tag gets no button in the tag list, which the exact caption check relies
        // on.
        test::writePresetFile(userFolder() + "/f.op", "Filtered", {"filter_hidden"});
        load();
        calculator = util::makeShared<PresetImageCalculator>(util::makeShared<NoProvider>());
    }
    util::SharedPtr<PresetTag> tag(const char* name) { return controller->findTag(FastString(name)); }
    // Lists names in grid order, covering only the entries the list view holds now, which can be
    // fewer than the tag has. An item of another type becomes "?" rather than being skipped, so
    // positions still match list indexes.
    std::vector<std::string> shown(PresetListBrowser& browser)
    {
        std::vector<std::string> out;
        for (int i = 0; i < browser.listView()->size(); ++i) {
            auto* entry = dynamic_cast<PresetWidget*>(browser.listView()->item(i).get());
            out.push_back(entry ? str(entry->preset()->name()) : "?");
        }
        return out;
    }
    // Gives the button captions in list order, again with "?" as a placeholder so that index 3
    // here is item 3 in the list.
    std::vector<std::string> buttons(PresetTagList& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.listView()->size(); ++i) {
            auto item = util::dynamicPointerCast<PresetTagListItem>(list.listView()->item(i));
            out.push_back(item ? str(item->button()->caption()) : "?");
        }
        return out;
    }

    // Declared before the viewport, which is given its address: members are destroyed in reverse
    // order, so the style outlives it.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(1000, 1000)};
    util::SharedPtr<GlobalConfiguration> config;
    util::SharedPtr<PresetImageCalculator> calculator;
};

} // namespace

TEST_F(BrowserTest, ATagFillsTheGridInNameOrderAndSwitchingReusesEntries)
{
    PresetListBrowser browser(calculator, false, true, controller);
    EXPECT_EQ(browser.listView()->itemSize(), std::make_pair(214.0, 146.0));
    browser.setTag(tag("Three"));
    EXPECT_EQ(str(browser.header()->caption()), "Search Results (3)");
    EXPECT_EQ(shown(browser), (std::vector<std::string>{"A", "B", "C"}));
    auto a = controller->findPreset(FastString("A"));
    auto first = browser.entry(a);
    // Favorites is empty, so the grid drops A's entry before the switch back asks for the same
    // object again.
    browser.setTag(tag("Favorites"));
    EXPECT_EQ(str(browser.header()->caption()), "Search Results (0)");
    browser.setTag(tag("Three"));
    EXPECT_EQ(browser.entry(a), first);
    EXPECT_EQ(browser.listView()->selectedIndex(), -1);
}

TEST_F(BrowserTest, TheAnnouncedThumbnailSizeSizesCellsAndPresets)
{
    PresetListBrowser browser(calculator, false, true, controller);
    // The cell adds 4 to the width and 22 to the height: 210x126 gives 214x148. The presets
    // receive the bare size, converted from doubles to integers.
    calculator->thumbnailSizeChanged.emit(math::GenVec<double, 2>(210, 126));
    EXPECT_EQ(browser.listView()->itemSize(), std::make_pair(214.0, 148.0));
    EXPECT_EQ(controller->findPreset(FastString("A"))->thumbnailSize(), math::Vec2i(210, 126));
}

TEST_F(BrowserTest, AClickAppliesAndSelectsAndAnAddedPresetIsSelectedWithoutApplying)
{
    PresetListBrowser browser(calculator, false, true, controller);
    viewport.root()->addChild(&browser);
    browser.resize(700, 600);
    // Custom is still empty when it is shown, so B's entry can only appear because the grid
    // follows additions to the current tag.
    browser.setTag(tag("Custom"));
    controller->addPresetToTag(controller->findPreset(FastString("B")), FastString("Custom"));
    app->imageAvailable.set(true);
    auto b = controller->findPreset(FastString("B"));
    auto entry = browser.entry(b);
    ASSERT_TRUE(entry);
    const GuiVec2 at = entry->mapToGlobal(GuiVec2(20, 20));
    viewport.mouseDown(at);
    viewport.mouseUp(at);
    // The click's effects are checked only after two rounds, which also covers a call queued while
    // the first round runs.
    gui::testkit::runPendingMainThreadCalls();
    gui::testkit::runPendingMainThreadCalls();
    // The qualified name calls the PresetImageWidget version directly, bypassing any override.
    EXPECT_TRUE(entry->PresetImageWidget::isSelected());
    EXPECT_EQ(browser.listView()->selectedItem().get(), static_cast<ListViewItem*>(entry.get()));
    // RecentlyUsed serves as the record of what was applied: B enters it through the click, and it
    // must stay unchanged when New is added below.
    EXPECT_EQ(tagNames(FastString("RecentlyUsed")), (std::vector<std::string>{"B"}));

    // A preset made while its tag is shown joins the grid selected, not applied.
    auto made = controller->createUserPreset(FastString("New"), util::makeShared<FilterModuleXMLConfiguration>(), false);
    gui::testkit::runPendingMainThreadCalls();
    ASSERT_TRUE(browser.entry(made));
    EXPECT_TRUE(browser.entry(made)->PresetImageWidget::isSelected());
    EXPECT_EQ(tagNames(FastString("RecentlyUsed")), (std::vector<std::string>{"B"}));
    app->imageAvailable.set(false);
    // The browser is a local that dies before the fixture's viewport, so it leaves the widget tree
    // while both still exist.
    viewport.root()->removeChild(&browser);
}

TEST_F(BrowserTest, ClearingAFavouriteInTheFavouritesViewHidesItAtOnce)
{
    auto a = controller->findPreset(FastString("A"));
    controller->setFavorite(a, true);
    PresetListBrowser browser(calculator, false, true, controller);
    browser.setTag(tag("Favorites"));
    auto entry = browser.entry(a);
    ASSERT_TRUE(entry && entry->favoriteButton());
    // Unchecking has two stages: the entry is hidden immediately, while the preset's flag and the
    // grid's contents change once the pending calls run.
    entry->favoriteButton()->setChecked(false);
    EXPECT_FALSE(entry->visible());
    EXPECT_TRUE(a->isFavorite()) << "the change is deferred";
    gui::testkit::runPendingMainThreadCalls();
    EXPECT_FALSE(a->isFavorite());
    EXPECT_TRUE(shown(browser).empty());
}

TEST_F(BrowserTest, TheTagListOrdersLabelsAndRestoresTheStoredTag)
{
    // The stored index counts from zero, so 3 means the fourth button, Favorites.
    config->setInt(FastString("Sticky UI States"), FastString("tagListIndex"), 3, true);
    PresetTagList list(252, 34, 15, 1, app);
    list.loadStickyState();
    std::vector<std::string> selected;
    // Connected after loadStickyState(), so both recorded selections come from the single
    // presetsChanged emission that follows.
    list.tagSelected.connect(util::Function1<void, const util::SharedPtr<PresetTag>&>(
        [&](const util::SharedPtr<PresetTag>& t) { selected.push_back(str(t->name())); }));
    controller->presetsChanged.emit();
    // Captions are upper case with a count, except the recently used one, which has none. The
    // built-in tags precede the tag found in the files.
    EXPECT_EQ(buttons(list), (std::vector<std::string>{"ALL (0)", "CUSTOM (0)", "IMPORTED (0)", "FAVORITES (0)",
                                                       "RECENTLY USED", "THREE (3)"}));
    EXPECT_EQ(selected, (std::vector<std::string>{"Favorites", "Favorites"}));

    controller->setFavorite(controller->findPreset(FastString("A")), true);
    // The count follows the favourite change without the test emitting presetsChanged again.
    EXPECT_EQ(buttons(list)[3], "FAVORITES (1)");

    selected.clear();
    auto custom = util::dynamicPointerCast<PresetTagListItem>(list.listView()->item(1));
    custom->button()->OnClick.emit(1);
    EXPECT_EQ(selected, (std::vector<std::string>{"Custom"}));
    list.saveStickyState();
    // The default of -1 cannot be mistaken for a saved index, so reading 1 proves that Custom's
    // position was written.
    EXPECT_EQ(config->getInt(FastString("Sticky UI States"), FastString("tagListIndex"), -1), 1);
}

TEST_F(BrowserTest, TheCombinedBrowserRefillsOnlyTagsItDoesNotFollow)
{
    auto tags = util::makeShared<PresetTagList>(252, 34, 15, 1, app);
    CombinedPresetBrowser combined(calculator, tags, controller);
    auto& browser = *combined.listBrowser();
    // The signal is emitted directly, standing in for a button click, since the combined browser
    // listens to the tag list it was given.
    tags->tagSelected.emit(tag("Three"));
    EXPECT_EQ(shown(browser).size(), 3u);
    // A refill is visible as a cleared selection.
    browser.selectPreset(controller->findPreset(FastString("A")));
    tags->tagSelected.emit(tag("Three"));
    // Index 0 is A, still selected, so announcing the same tag again did not refill the grid. A
    // refill would have left -1.
    EXPECT_EQ(browser.listView()->selectedIndex(), 0);

    controller->addToRecentlyUsed(controller->findPreset(FastString("A")));
    tags->tagSelected.emit(tag("RecentlyUsed"));
    controller->addToRecentlyUsed(controller->findPreset(FastString("B")));
    // B is already in the tag, but the grid does not follow RecentlyUsed and stays stale until the
    // tag is announced again. The refill then puts the latest preset first.
    EXPECT_EQ(shown(browser), (std::vector<std::string>{"A"}));
    tags->tagSelected.emit(tag("RecentlyUsed"));
    EXPECT_EQ(shown(browser), (std::vector<std::string>{"B", "A"}));
    // A null tag is ignored and leaves the current contents in place.
    tags->tagSelected.emit(util::SharedPtr<PresetTag>());
    EXPECT_EQ(shown(browser), (std::vector<std::string>{"B", "A"}));
}

TEST_F(BrowserTest, TheLeftPanelGetsTheLibrarysBrowsers)
{
    PresetLeftPanelBrowsers browsers(app);
    int changes = 0;
    browsers.presetsChanged.connect(util::Function0<void>([&] { ++changes; }));
    // The create functions return raw pointers that the caller owns, hence the unique_ptr around
    // each one.
    std::unique_ptr<gui::Widget> list(browsers.createPresetList(calculator, 0, true));
    browsers.showTaggedPresets(list.get(), FastString("Three"));
    auto* browser = dynamic_cast<PresetListBrowser*>(list.get());
    ASSERT_TRUE(browser);
    EXPECT_EQ(shown(*browser), (std::vector<std::string>{"A", "B", "C"}));
    // An unknown tag name leaves the previous three presets on show instead of emptying the grid.
    browsers.showTaggedPresets(list.get(), FastString("NoSuchTag"));
    EXPECT_EQ(shown(*browser).size(), 3u);
    auto tags = browsers.createTagList(252, 34, 15, 1);
    std::unique_ptr<gui::Widget> combined(browsers.createPresetBrowser(calculator, tags));
    EXPECT_TRUE(dynamic_cast<CombinedPresetBrowser*>(combined.get()));
    std::unique_ptr<gui::Widget> history(browsers.createHistoryBrowser());
    EXPECT_TRUE(dynamic_cast<HistoryBrowser*>(history.get()));
    controller->presetsChanged.emit();
    // Exactly one: creating the browsers raised no change, and one controller emission is
    // forwarded once however many browsers exist.
    EXPECT_EQ(changes, 1);
}

TEST_F(BrowserTest, ALargeTagIsShownAPageAtATimeAsTheViewNearsItsEnd)
{
    // A library of thousands froze the editor while every entry was made and laid out at once.
    const size_t total = PresetListBrowser::PageSize * 2 + 10;
    for (size_t i = 0; i < total; ++i) {
        char name[16];
        // Zero padding makes name order equal number order, so M002 sorts before M010 and a
        // preset's number is also its grid index.
        std::snprintf(name, sizeof name, "M%03zu", i);
        test::writePresetFile(userFolder() + "/" + name + ".op", name, {"Many"});
    }
    // SetUp loaded the controller before these files existed, so it is rebuilt and loaded again.
    // The browser must come afterwards because it takes the new controller.
    dropController();
    makeController();
    load();
    PresetListBrowser browser(calculator, false, true, controller);
    viewport.root()->addChild(&browser);
    // At 252 wide only one 214-wide column fits, so 48 rows of 146 make about 7000 of height. The
    // 600-high view therefore starts far from the end and no second page loads early.
    browser.resize(252, 600);
    browser.setTag(tag("Many"));
    EXPECT_EQ(browser.listView()->size(), int(PresetListBrowser::PageSize));
    // The header counts the whole tag, not just the page loaded so far.
    EXPECT_NE(str(browser.header()->caption()).find(std::to_string(total)), std::string::npos);
    EXPECT_EQ(shown(browser).front(), "M000");

    // Scrolled near the end of what the grid holds, the next page joins it.
    auto* area = dynamic_cast<gui::ScrollArea*>(browser.client());
    ASSERT_TRUE(area);
    // The position lies far past the content, yet a single scroll adds just one page.
    area->setScrollPosition(GuiVec2(0, 1e6));
    EXPECT_EQ(browser.listView()->size(), int(2 * PresetListBrowser::PageSize));
    EXPECT_EQ(shown(browser)[PresetListBrowser::PageSize], "M048");

    // Selecting a preset further down brings its page in; a refresh keeps what was shown.
    auto last = controller->findPreset(FastString("M105"));
    ASSERT_TRUE(last);
    // M105 has index 105, in the third page (96 to 105), so reaching it loads all 106 entries.
    // Setting the same tag again must not shrink the grid back to one page.
    browser.selectPreset(last);
    EXPECT_EQ(browser.listView()->size(), int(total));
    browser.setTag(tag("Many"));
    EXPECT_EQ(browser.listView()->size(), int(total));
    EXPECT_EQ(shown(browser).back(), "M105");
    viewport.root()->removeChild(&browser);
}
