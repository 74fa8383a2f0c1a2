// The show-once start of a help tour: the first offer starts it and is remembered under
// "HelpSystem"/"HelpTour_<id>_Shown" whether or not the tour could start; later offers do nothing.

#include "plugin/common/base/BaseApplicationController.h"

#include "gui/Widget.h"
#include "plugin/common/base/AppFakes.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialogInterface.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

using text::FastString;

// Answers true from showBubble, so a tour can count as running without anything on screen.
struct SilentBubbleDialog : HelpBubbleDialogInterface
{
    bool showBubble(const HelpTourBubble&, std::uint64_t, std::uint64_t) override { return true; }
    void hide() override {}
    void setWindowSize(std::int32_t, std::int32_t) override {}
    void setParentWidget(gui::Widget*) override {}
};

class HelpTourOnce : public ::testing::Test
{
protected:
    // The bubble is tied to its widget by name, so "Target" is registered before connectBubble
    // refers to it, and the tour and its bubble are added before they are connected.
    void SetUp() override
    {
        configuration = GlobalConfiguration::create();
        controller = util::SharedPtr<test::FakeController>(new test::FakeController(&app));
        ApplicationController::setInstance(controller);
        app.adoptController(controller);
        controller->widgetRegistry->registerWidget(&target, FastString("Target"));
        HelpTourManager& tours = *controller->helpTourManager;
        tours.initialize(&dialog);
        tours.addTour(FastString("intro"), FastString("Introduction"));
        tours.addBubble(FastString("intro"), FastString("first"), new InfoTextContainer, new InfoTextContainer, 3);
        tours.connectBubble(FastString("intro"), FastString("first"), FastString("Target"));
    }
    // The application still holds the controller after this, and it is destroyed later than dialog
    // and target, which are declared after it. The tour is therefore stopped and the widget
    // unregistered here, while both still exist.
    void TearDown() override
    {
        controller->helpTourManager->stopAllTours();
        controller->widgetRegistry->unregisterWidget(FastString("Target"));
        controller.reset();
        configuration.reset();
    }

    // Reads the flag straight from the configuration; for "intro" the key is HelpTour_intro_Shown.
    // The default of false makes a missing entry count as not shown.
    bool shown(const char* id) const
    {
        return configuration->getBool(FastString("HelpSystem"), FastString("HelpTour_") + FastString(id) +
                                                                      FastString("_Shown"),
                                      false);
    }
    bool running() const { return controller->helpTourManager->tour(FastString("intro"))->isRunning(); }

    // Declared first, so it is in place before the application is built and goes away last.
    test::DataHomeScope scope;
    test::FakeApplication app;
    util::SharedPtr<GlobalConfiguration> configuration;
    util::SharedPtr<test::FakeController> controller;
    SilentBubbleDialog dialog;
    gui::Widget target{false, true};
};

TEST_F(HelpTourOnce, TheFirstOfferStartsTheTourAndLaterOnesDoNot)
{
    controller->startHelpTourOnce(FastString("intro"));
    EXPECT_TRUE(running());
    EXPECT_TRUE(shown("intro"));

    // Without stopping the tour, the second offer could not be told from a tour that simply went
    // on running.
    controller->helpTourManager->stopAllTours();
    controller->startHelpTourOnce(FastString("intro"));
    EXPECT_FALSE(running());
}

TEST_F(HelpTourOnce, AnOfferThatCannotStartIsStillRemembered)
{
    // No tour of this name was added in SetUp, so there is nothing to start, yet the offer is used
    // up.
    controller->startHelpTourOnce(FastString("missing"));
    EXPECT_TRUE(shown("missing"));
    EXPECT_FALSE(running());
}

TEST_F(HelpTourOnce, AnEmptyIdOrNoConfigurationChangesNothing)
{
    // An empty id must not even create the group, which is why the group index is checked and not
    // a single flag.
    controller->startHelpTourOnce(FastString());
    EXPECT_EQ(configuration->groupIndex(FastString("HelpSystem")), -1);

    // With the configuration released there is nowhere to remember the offer, so the tour is not
    // started, although "intro" was never offered before. TearDown resets the pointer again, which
    // does nothing on an empty one.
    configuration.reset();
    controller->startHelpTourOnce(FastString("intro"));
    EXPECT_FALSE(running());
}

} // namespace
} // namespace oru::plugin_common
