/*
 * Checks the bottom bar's captions, tips, button order and clicks when it runs in a host,
 * standalone or with an image list. Each test calls makeBar, which registers a constants store,
 * creates the bar and puts it into the fixture's viewport at a width of 1280. Clicks are emitted
 * on the buttons' own signals, and their effect is read from the controller's recorded calls or
 * from its current image index.
 */
#include "plugin/common/gui/base/BaseBottomBar.h"

#include "i18n/Translate.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

struct BaseBottomBarTest : test::ShellFixture
{
    ~BaseBottomBarTest() override
    {
        // The bar leaves the viewport while it is still alive; the pointer is null if a test never
        // made one. The store is cleared last, so that it does not carry over into the next test.
        if (bar)
            viewport.root()->removeChild(bar.get());
        PluginConstantsStore::setInstance({});
    }

    void makeBar(bool imageListMode, bool standalone = false)
    {
        struct Store : oru::test::FakeConstantsStore
        {
            bool standalone = false;
            bool isStandalone() const override { return standalone; }
        };
        auto store = util::SharedPtr<Store>(new Store);
        // The mode is set and the store registered before the bar is created, since the bar's
        // captions and tips depend on it.
        store->standalone = standalone;
        constants = store;
        PluginConstantsStore::registerInstance(constants);
        bar = BaseBottomBar::create(imageListMode, false, controller);
        viewport.root()->addChild(bar.get());
        bar->resize(1280, 39);
    }

    // Global positions make widgets comparable even when they sit in different parents.
    double left(gui::Widget* w) { return w->mapToGlobal(gui::GuiVec2(0, 0)).x; }

    util::SharedPtr<PluginConstantsStore> constants;
    util::SharedPtr<BaseBottomBar> bar;
};

TEST_F(BaseBottomBarTest, InAHostOkAppliesAndCancelNamesTheProduct)
{
    makeBar(false);
    EXPECT_EQ(bar->okButton().caption(), FastString("OK"));
    EXPECT_EQ(bar->cancelButton().toolTip(),
              FastString("Click to exit Tonvale 2 without applying a filter to the image"));
    EXPECT_EQ(bar->settingsButton().caption(), FastString("SETTINGS"));
    // Without the image list the navigation is not merely hidden: it has no parent at all.
    EXPECT_FALSE(bar->navigationLayout().parent());
    EXPECT_EQ(bar->height(), 39);

    const std::vector<std::pair<gui::Button*, std::string>> clicks = {
        {&bar->okButton(), "ok"}, {&bar->cancelButton(), "cancel"}, {&bar->settingsButton(), "settings"}};
    // The newest recorded call is compared after each click, so every button has to reach its own
    // operation.
    for (const auto& [button, call] : clicks) {
        button->OnClick.emit(1);
        EXPECT_EQ(controller->calls.back(), call);
    }
}

TEST_F(BaseBottomBarTest, StandaloneCancelTalksOfSavingAndOkSaves)
{
    makeBar(false, true);
    EXPECT_EQ(bar->okButton().caption(), FastString("SAVE"));
    EXPECT_EQ(bar->cancelButton().toolTip(), FastString("Click to exit Tonvale 2 without saving your image"));
}

TEST_F(BaseBottomBarTest, ImageListCounterStepsAndButtons)
{
    // The image count is in place before the bar is made, so the first caption already shows it.
    oru::test::setAsController(controller->imageCount, 3);
    controller->currentImageIndex = 0;
    makeBar(true);
    // The index starts at 0, the caption at 1.
    EXPECT_EQ(bar->imageCounter().caption(), FastString("1 of 3 images"));
    EXPECT_FALSE(bar->previousButton().isEnabled());
    EXPECT_TRUE(bar->nextButton().isEnabled());
    EXPECT_TRUE(bar->navigationLayout().visible());
    EXPECT_EQ(bar->okButton().caption(), FastString("SAVE ALL"));

    bar->nextButton().OnClick.emit(1);
    bar->nextButton().OnClick.emit(1);
    EXPECT_EQ(controller->currentImageIndex.value(), 2u);
    EXPECT_EQ(bar->imageCounter().caption(), FastString("3 of 3 images"));
    EXPECT_FALSE(bar->nextButton().isEnabled());
    // At the last image NEXT stays there.
    bar->nextButton().OnClick.emit(1);
    // The signal is emitted although the button is disabled, so the click handler itself has to
    // keep the limit.
    EXPECT_EQ(controller->currentImageIndex.value(), 2u);

    // Three steps back from index 2 go to 1, to 0 and then stay at 0 instead of running below it.
    bar->previousButton().OnClick.emit(1);
    bar->previousButton().OnClick.emit(1);
    bar->previousButton().OnClick.emit(1);
    EXPECT_EQ(controller->currentImageIndex.value(), 0u);

    // The count now changes while the bar is in use, and the bar has to follow: two images still
    // give SAVE ALL, while a single one gives SAVE and hides the navigation.
    oru::test::setAsController(controller->imageCount, 2);
    EXPECT_EQ(bar->okButton().caption(), FastString("SAVE ALL"));
    oru::test::setAsController(controller->imageCount, 1);
    EXPECT_FALSE(bar->navigationLayout().visible());
    EXPECT_EQ(bar->okButton().caption(), FastString("SAVE"));
    // With one image there is nowhere to go.
    bar->nextButton().OnClick.emit(1);
    EXPECT_EQ(controller->currentImageIndex.value(), 0u);
}

TEST_F(BaseBottomBarTest, BrushStandsLeftOfTheSeparatorCancelAndOk)
{
    makeBar(false);
    bar->addBrushButton();
    bar->resize(1280, 39);
    EXPECT_EQ(bar->brushButton().caption(), FastString("BRUSH"));
    const double brush = left(&bar->brushButton());
    const double line = left(bar->separator().get());
    const double cancel = left(&bar->cancelButton());
    const double ok = left(&bar->okButton());
    EXPECT_LT(brush, line);
    EXPECT_LT(line, cancel);
    EXPECT_LT(cancel, ok);
    // The right edge of the OK button stays 23 units from the end of the bar, at 1257.
    EXPECT_EQ(ok + bar->okButton().width(), 1280 - 23);
    bar->brushButton().OnClick.emit(1);
    EXPECT_EQ(controller->calls.back(), "brush");
}

TEST_F(BaseBottomBarTest, CaptionsAreUpperCasedTranslationsAndTipsKeepTheirCase)
{
    // Translates just the two texts under test and returns any other key unchanged.
    struct Translator : i18n::ITranslator
    {
        FastString translate(const FastString& key) const override
        {
            if (key == FastString("SETTINGS"))
                return FastString("Réglages");
            if (key == FastString("Access the Settings Window"))
                return FastString("Ouvrir les réglages");
            return key;
        }
    } translator;
    i18n::setTranslator(&translator);
    makeBar(false);
    // The translator is local, so its pointer is taken back at once. The checks that follow
    // therefore read texts that were translated while the bar was being made.
    i18n::setTranslator(nullptr);
    // The upper-casing comes after the translation and has to cover accented letters: é becomes É.
    // The tool tip goes through the same translation but keeps its case.
    EXPECT_EQ(bar->settingsButton().caption(), FastString("RÉGLAGES"));
    EXPECT_EQ(bar->settingsButton().toolTip(), FastString("Ouvrir les réglages"));
}

} // namespace
} // namespace oru::plugin_common
