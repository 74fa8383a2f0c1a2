/*
 * Checks the settings page that chooses where the filtered effect goes after OK. The page reads
 * the configuration when built, changes its item in memory, and writes on store(); the tests
 * compare the item's text with the stored string at each stage. The last test checks when the page
 * factory lists the page.
 */
#include "plugin/common/base/OptionsDialogAfterOKClickSettingsPage.h"

#include "gui/testkit/TestApplication.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogItem.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

using text::FastString;

const FastString Group("AfterOKClick Settings");
const FastString Key("action_after_ok");
const FastString Separate("apply the filtered effect to a separate layer");
const FastString Current("apply the filtered effect to the current layer");

struct AfterOkPage : ::testing::Test
{
    FastString stored() const { return configuration->getString(Group, Key, FastString("<none>")); }

    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<Configuration> configuration{new Configuration()};
};

TEST_F(AfterOkPage, ConstantsKeepTheirOrderAndSpelling)
{
    EXPECT_EQ(AfterOkAction::FILTER_TO_CURRENT_LAYER.id, 0);
    // The spelling is part of the stored format, since the constant's name is what gets written.
    EXPECT_EQ(AfterOkAction::FILTER_TO_SEPERATE_LAYER.id, 1);
}

TEST_F(AfterOkPage, WithoutAStoredChoiceTheSeparateLayerIsShownAndConfirmed)
{
    OptionsDialogAfterOKClickSettingsPage page(configuration);
    EXPECT_EQ(page.item()->choices(), (std::vector<FastString>{Current, Separate}));
    EXPECT_EQ(page.item()->selectedText(), Separate);
    // Showing the default writes nothing; it takes store() to confirm it.
    EXPECT_EQ(stored(), FastString("<none>"));
    page.store();
    EXPECT_EQ(stored(), FastString("FILTER_TO_SEPERATE_LAYER"));
}

TEST_F(AfterOkPage, TheChosenConstantIsStoredByNameAndDefaultsWriteNothing)
{
    OptionsDialogAfterOKClickSettingsPage page(configuration);
    page.item()->selectChoice(Current);
    page.store();
    EXPECT_EQ(stored(), FastString("FILTER_TO_CURRENT_LAYER"));

    page.setDefaults();
    EXPECT_EQ(page.item()->selectedText(), Separate);
    // setDefaults changed only the item, so a page built afresh still shows the stored choice.
    EXPECT_EQ(stored(), FastString("FILTER_TO_CURRENT_LAYER"));

    OptionsDialogAfterOKClickSettingsPage reopened(configuration);
    EXPECT_EQ(reopened.item()->selectedText(), Current);
}

TEST_F(AfterOkPage, AnUnknownStoredNameShowsTheSeparateLayer)
{
    // The page looks for a constant's name, and "1" is none, so the default is shown.
    configuration->setString(Group, Key, FastString("1"), true);
    OptionsDialogAfterOKClickSettingsPage page(configuration);
    EXPECT_EQ(page.item()->selectedText(), Separate);
}

TEST_F(AfterOkPage, WithoutAConfigurationNothingIsReadOrWritten)
{
    // Never had a target, so locking it gives an empty pointer; the selection must still work in
    // memory.
    util::WeakPtr<Configuration> gone;
    OptionsDialogAfterOKClickSettingsPage page(gone);
    page.item()->selectChoice(Current);
    page.store();
    EXPECT_EQ(page.item()->selectedText(), Current);
}

TEST_F(AfterOkPage, TheFactoryListsThePageOnlyWhenTheHostOffersTheChoice)
{
    OptionsDialogContext context;
    context.isPhotoshopHost = true;
    context.offersAfterOkChoice = true;
    // Id 2 is the one that depends on offersAfterOkChoice; the rest keep their order without it.
    EXPECT_EQ(OptionsDialogPageFactory(context).pageIds(), (std::vector<std::int32_t>{0, 1, 2, 4}));
    context.offersAfterOkChoice = false;
    EXPECT_EQ(OptionsDialogPageFactory(context).pageIds(), (std::vector<std::int32_t>{0, 1, 4}));
}

} // namespace
} // namespace oru::plugin_common
