/*
 * Checks how HelpTourManager stores tours, starts and stops them, and drives a bubble dialog, and
 * how RequiredUiState merges into the current UI state. The fixture registers two widgets under
 * ids, and bubbles are tied to those ids rather than to the widgets. A started tour calls the fake
 * dialog, which writes show and hide requests down as text; the tests play the user by emitting
 * the dialog's OnNext and OnClose signals. The manager needs initialize with a dialog before
 * startTour can succeed, and refusals are checked by return value and log text.
 */
#include "plugin/common/gui/helpsystem/HelpTourManager.h"

#include "gui/Widget.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialogInterface.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace help_tour_manager_test {
namespace test = oru::test;
namespace {

using text::FastString;

// Records what the tour asks of it; shows what it is told to.
struct FakeBubbleDialog : HelpBubbleDialogInterface
{
    bool showBubble(const HelpTourBubble& bubble, std::uint64_t index, std::uint64_t count) override
    {
        calls.push_back("show " + bubble.widgetId.toStdString() + " " + std::to_string(index) + "/" +
                        std::to_string(count));
        return showAnswer;
    }
    void hide() override { calls.push_back("hide"); }
    void setWindowSize(std::int32_t, std::int32_t) override {}
    void setParentWidget(gui::Widget*) override {}

    std::vector<std::string> calls;
    bool showAnswer = true;
};

struct HelpTourTest : ::testing::Test
{
    HelpTourTest()
    {
        registry().registerWidget(&a, FastString("WidgetA"));
        registry().registerWidget(&b, FastString("WidgetB"));
    }
    // Runs before the members are destroyed, so the registry and both widgets still exist when the
    // ids are given back.
    ~HelpTourTest() override
    {
        registry().unregisterWidget(FastString("WidgetA"));
        registry().unregisterWidget(FastString("WidgetB"));
    }

    WidgetRegistry& registry() { return static_cast<WidgetRegistry&>(*controller->widgetRegistry); }
    bool addBubble(const char* tour, const char* bubble, const char* widget)
    {
        // The tour must exist already: for an unknown tour the new containers stay with the
        // caller, and no pointer to them is kept here.
        const bool added = manager.addBubble(FastString(tour), FastString(bubble), new InfoTextContainer,
                                             new InfoTextContainer, 3);
        manager.connectBubble(FastString(tour), FastString(bubble), FastString(widget));
        return added;
    }
    // A tour "tour" over A then B, ready to start.
    void twoBubbleTour()
    {
        manager.initialize(&dialog);
        manager.addTour(FastString("tour"), FastString("The Tour"));
        // The ids sort opposite to the order of adding, so a tour that ran its bubbles by id would
        // show WidgetB first.
        addBubble("tour", "z-first", "WidgetA");
        addBubble("tour", "a-second", "WidgetB");
    }

    // Declared first because the constructor needs its registry, and so destroyed last, after the
    // widgets and the manager.
    test::HelpControllerScope controller;
    gui::Widget a{false, true}, b{false, true};
    FakeBubbleDialog dialog;
    HelpTourManager manager;
    test::TestLogWriter log;
};

TEST_F(HelpTourTest, ToursAreListedInIdOrder)
{
    EXPECT_EQ(manager.tourCount(), 0u);
    // With no tours even index 0 is out of range, which gives an empty id and a log line.
    EXPECT_EQ(manager.tourIdAt(0), FastString());
    EXPECT_EQ(log.countContaining("Help tour index 0 out of range."), 1u);
    EXPECT_TRUE(manager.addTour(FastString("zeta"), FastString("Z")));
    EXPECT_TRUE(manager.addTour(FastString("alpha"), FastString("A")));
    // A taken id is refused and the first title stays, as the check for "A" below shows.
    EXPECT_FALSE(manager.addTour(FastString("alpha"), FastString("again")));
    EXPECT_EQ(manager.tourIdAt(0), FastString("alpha"));
    EXPECT_EQ(manager.tourIdAt(1), FastString("zeta"));
    EXPECT_EQ(manager.tourTitle(FastString("alpha")), FastString("A"));
}

TEST_F(HelpTourTest, BubblesRunInTheOrderAdded)
{
    twoBubbleTour();
    ASSERT_TRUE(manager.startTour(FastString("tour")));
    dialog.OnNext.emit();
    dialog.OnNext.emit();
    // The second OnNext comes on the last bubble, so it ends the tour and hides the dialog instead
    // of asking for index 2.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"show WidgetA 0/2", "show WidgetB 1/2", "hide"}));
    const HelpTour* tour = manager.tour(FastString("tour"));
    EXPECT_FALSE(tour->isRunning());
    EXPECT_EQ(tour->currentBubbleIndex(), -1);
    // Disconnected: the dialog's signals reach the tour no more.
    dialog.OnNext.emit();
    EXPECT_EQ(dialog.calls.size(), 3u);
}

TEST_F(HelpTourTest, PreviousAndClose)
{
    twoBubbleTour();
    ASSERT_TRUE(manager.startTour(FastString("tour")));
    HelpTour* tour = manager.tour(FastString("tour"));
    // On the first bubble there is nowhere to go back to: no request reaches the dialog and the
    // tour keeps running.
    tour->previous();
    EXPECT_EQ(dialog.calls.size(), 1u);
    dialog.OnNext.emit();
    tour->previous();
    EXPECT_EQ(dialog.calls.back(), "show WidgetA 0/2");
    dialog.OnClose.emit();
    EXPECT_EQ(dialog.calls.back(), "hide");
    EXPECT_FALSE(tour->isRunning());
}

TEST_F(HelpTourTest, StartRefusals)
{
    manager.addTour(FastString("tour"), FastString("T"));
    addBubble("tour", "one", "WidgetA");
    // The tour has a connected bubble, so the missing initialize is what stops it.
    EXPECT_FALSE(manager.startTour(FastString("tour")));
    EXPECT_EQ(log.countContaining("Help tour manager not intialized, can not star tour with id 'tour'."), 1u);

    manager.initialize(&dialog);
    EXPECT_FALSE(manager.startTour(FastString("missing")));
    EXPECT_EQ(log.countContaining("Can not start help tour with id 'missing'. Help tour does not exist."), 1u);

    manager.addTour(FastString("empty"), FastString("E"));
    EXPECT_FALSE(manager.startTour(FastString("empty")));
    EXPECT_EQ(log.countContaining("Can not start help tour with id 'empty'. Not all bubbles are connected to a "
                                  "widget, or some widgets are not visible."),
              1u);

    manager.addTour(FastString("dangling"), FastString("D"));
    addBubble("dangling", "one", "NobodyRegisteredThis");
    EXPECT_FALSE(manager.isTourPossible(FastString("dangling")));

    ASSERT_TRUE(manager.startTour(FastString("tour")));
    // The running tour is looked at before the requested one: "empty" now gets this message and
    // not the one about unconnected bubbles.
    for (const char* id : {"tour", "empty"}) {
        EXPECT_FALSE(manager.startTour(FastString(id)));
        EXPECT_EQ(log.countContaining("Can not start helpt tour with id '" + std::string(id) +
                                      "' because another tour is already running."),
                  1u);
    }
    EXPECT_TRUE(manager.tour(FastString("tour"))->isRunning());
    EXPECT_EQ(dialog.calls.size(), 1u);
}

TEST_F(HelpTourTest, ABubbleThatCannotBeShownCancelsTheTour)
{
    twoBubbleTour();
    dialog.showAnswer = false;
    // Starting still answers true although the first bubble fails; the failure shows in the log
    // and in the tour no longer running.
    ASSERT_TRUE(manager.startTour(FastString("tour")));
    EXPECT_EQ(log.countContaining("Canceling help tour because a bubble could not be shown."), 1u);
    EXPECT_FALSE(manager.tour(FastString("tour"))->isRunning());
}

TEST_F(HelpTourTest, ATourAddedAfterInitialisationStarts)
{
    twoBubbleTour();
    EXPECT_TRUE(manager.startTour(FastString("tour")));
    manager.stopAllTours();
    EXPECT_FALSE(manager.tour(FastString("tour"))->isRunning());
}

TEST_F(HelpTourTest, RefusedBubblesLeaveTheirContainersWithTheCaller)
{
    // These live on the stack, so a refused call must not keep or delete them.
    InfoTextContainer caption, body;
    EXPECT_FALSE(manager.addBubble(FastString("missing"), FastString("b"), &caption, &body, 0));
    EXPECT_EQ(log.countContaining("Can not add bubble 'b' to help tour 'missing': Tour id does not exist."), 1u);
    // The tour is missing here too, but the message names the null container: that check comes
    // first.
    EXPECT_FALSE(manager.addBubble(FastString("missing"), FastString("b"), nullptr, &body, 0));
    EXPECT_EQ(log.countContaining(
                  "Can not add bubble 'b' to help tour 'missing': one or more content containers are nullptr."),
              1u);
    // A duplicate bubble id in an existing tour: the manager keeps the containers all the same.
    manager.addTour(FastString("tour"), FastString("T"));
    EXPECT_TRUE(addBubble("tour", "b", "WidgetA"));
    EXPECT_FALSE(addBubble("tour", "b", "WidgetA"));
}

TEST(RequiredUiStateTest, PresentValuesAreLaidOver)
{
    UiStateFlags current;
    current.collapseLeftPanel = true;
    current.previewMode = 2;
    current.selectedFilterCategory = FastString("Toning");
    RequiredUiState required;
    required.previewMode = 1;
    required.showPresetCategoryPage = true;
    // Fields set in required win, so previewMode goes from 2 to 1; unset ones such as
    // collapseLeftPanel keep the current value.
    const UiStateFlags result = required.overlay(current);
    EXPECT_TRUE(result.collapseLeftPanel);
    EXPECT_EQ(result.previewMode, 1);
    EXPECT_TRUE(result.showPresetCategoryPage);
    EXPECT_EQ(result.selectedFilterCategory, FastString("Toning"));
}

} // namespace
} // namespace help_tour_manager_test

} // namespace oru::plugin_common
