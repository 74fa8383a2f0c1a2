/*
 * Covers the panel that shows a loupe or a histogram as tabs, and the tab control with pin button
 * and zones. The first fixture builds the whole panel, the second just the control with two plain
 * pages. Page 0 is the loupe and page 1 the histogram in both. The shown page can change through a
 * tab, stored settings, a UI state record or the pin state, and the tests switch to the other page
 * first so that a change can be seen.
 */
#include "plugin/common/gui/LoupeHistogramWidget.h"

#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/AppControlledLoupe.h"
#include "plugin/common/gui/HistogramWidget.h"
#include "plugin/common/gui/PinToolButton.h"
#include "plugin/common/gui/ZoneWidget.h"
#include "plugin/common/gui/base/ShellFixture.h"
#include "plugin/common/gui/overlay/SpecialTabControlWithZones.h"
#include "util/AssertionRecorder.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

struct LoupeHistogramWidgetTest : test::ShellFixture
{
    LoupeHistogramWidgetTest()
    {
        area.reset(new LoupeHistogramWidget(controller));
        viewport.root()->addChild(area.get());
        area->resize(256, 150);
    }
    // Runs before the members and the base with its viewport are destroyed, so the panel leaves
    // the tree while both still exist.
    ~LoupeHistogramWidgetTest() override { viewport.root()->removeChild(area.get()); }

    SpecialTabControl& tabs() { return *area->tabControl(); }
    SpecialTabControlButton& tab(int i) { return *tabs().tabButtons().at(i); }

    std::unique_ptr<LoupeHistogramWidget> area;
};

TEST_F(LoupeHistogramWidgetTest, LoupeShowsFirstAndTabsActAsARadioGroup)
{
    ASSERT_EQ(tabs().tabButtons().size(), 2u);
    EXPECT_EQ(tab(0).caption(), FastString("Loupe"));
    EXPECT_EQ(tab(1).caption(), FastString("Histogram"));
    EXPECT_EQ(area->shownTab(), 0);
    EXPECT_TRUE(tab(0).isChecked());
    EXPECT_FALSE(tab(1).isChecked());
    // Everything over the page waits for the pointer.
    EXPECT_FALSE(tab(0).visible());
    EXPECT_FALSE(tabs().overlayBackground().visible());

    tab(1).toggle();
    EXPECT_EQ(area->shownTab(), 1);
    EXPECT_TRUE(tab(1).isChecked());
    EXPECT_FALSE(tab(0).isChecked());
    // Toggling the tab that is already checked must not uncheck it, or no page would be selected.
    tab(1).toggle();
    EXPECT_EQ(area->shownTab(), 1);
    EXPECT_TRUE(tab(1).isChecked());
}

TEST_F(LoupeHistogramWidgetTest, TabAndChannelAreStickyAndStoredNumbersOutsideTheTabsAreIgnored)
{
    tab(1).toggle();
    area->histogram().setDisplayMode(3);
    area->saveStickyState();
    EXPECT_EQ(configuration->getInt("Sticky UI States", "ShowLoupeOrHistogram", -1), 1);
    EXPECT_EQ(configuration->getInt("Sticky UI States", "ShowHistogramChannel", -1), 3);

    // Shows page 0 without saving, so the 1 found after loading must come from the configuration.
    tab(0).toggle();
    area->loadStickyState();
    EXPECT_EQ(area->shownTab(), 1);

    oru::test::AssertionRecorder assertions;
    // Valid numbers are 0 and 1. The value 2 is the first past the end and -1 lies below the
    // start; page 1 stays shown for each.
    for (int stored : {2, -1, 1000}) {
        SCOPED_TRACE(stored);
        configuration->setInt("Sticky UI States", "ShowLoupeOrHistogram", stored, true);
        area->loadStickyState();
        EXPECT_EQ(area->shownTab(), 1);
        EXPECT_TRUE(tab(1).isChecked());
    }

    // Removes the stored channel 3 along with the tab. Only the tab is written again, so the
    // histogram falls back to display mode 4.
    configuration->removeGroup("Sticky UI States");
    configuration->setInt("Sticky UI States", "ShowLoupeOrHistogram", 0, true);
    area->loadStickyState();
    EXPECT_EQ(area->shownTab(), 0);
    EXPECT_EQ(area->histogram().displayMode(), 4);
}

TEST_F(LoupeHistogramWidgetTest, UiStateRecordCarriesTabAndChannel)
{
    UiStateFlags flags;
    flags.loupeHistogramMode = 1;
    flags.activeHistogramChannel = 2;
    area->restoreUiState(flags);
    EXPECT_EQ(area->shownTab(), 1);
    UiStateFlags saved;
    area->saveUiState(&saved);
    EXPECT_EQ(saved.loupeHistogramMode, 1u);
    EXPECT_EQ(saved.activeHistogramChannel, 2);

    oru::test::AssertionRecorder assertions;
    // No tab has number 9, so the page restored before stays.
    flags.loupeHistogramMode = 9;
    area->restoreUiState(flags);
    EXPECT_EQ(area->shownTab(), 1);
    // A null record is accepted; there is nothing to compare, so returning normally is the check.
    area->saveUiState(nullptr);
}

TEST_F(LoupeHistogramWidgetTest, PinStateChangesShowTheLoupe)
{
    for (auto state : {ApplicationController::Picking, ApplicationController::Locked}) {
        // Starts from the histogram in both rounds, so page 0 can only come from the pin state.
        // The two states differ, which makes the second assignment a change too.
        tab(1).toggle();
        controller->pinToolState = state;
        EXPECT_EQ(area->shownTab(), 0);
    }
    EXPECT_TRUE(dynamic_cast<AppControlledLoupe*>(area->loupe()));
    // The panel must be registered with the controller exactly once.
    EXPECT_EQ(controller->registered.count(area.get()), 1u);
}

TEST_F(LoupeHistogramWidgetTest, HoverFadesTheControlsInAndOut)
{
    tabs().hoverEntered();
    // After 0.15 the tabs are already visible; the background is checked after 0.35 in total. On
    // leaving, a single tick of 0.35 is enough to hide both.
    viewport.tick(0.15);
    EXPECT_TRUE(tab(0).visible());
    viewport.tick(0.2);
    EXPECT_TRUE(tabs().overlayBackground().visible());
    tabs().hoverLeft();
    viewport.tick(0.35);
    EXPECT_FALSE(tab(1).visible());
    EXPECT_FALSE(tabs().overlayBackground().visible());
}

struct PinToolTabsTest : test::ShellFixture
{
    PinToolTabsTest()
    {
        control.reset(new SpecialTabControlWithZones(controller));
        viewport.root()->addChild(control.get());
        pages[0].resize(10, 10);
        control->addTab(&pages[0], FastString("Loupe"));
        control->addTab(&pages[1], FastString("Histogram"));
        control->resize(256, 150);
    }
    ~PinToolTabsTest() override { viewport.root()->removeChild(control.get()); }

    // Declared before the control, so the pages are destroyed after it. They are members and must
    // not be deleted by anyone else.
    gui::Widget pages[2]{gui::Widget(false, true), gui::Widget(false, true)};
    std::unique_ptr<SpecialTabControlWithZones> control;
};

TEST_F(PinToolTabsTest, PinTogglesSwapTheTipAndShowTheLoupe)
{
    PinToolButton* pin = control->pinButton();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->toolTip(), FastString("Lock the position of the Loupe"));
    control->selectTab(1);
    // Emits the button's signal directly. The tip names what the next click does, and both true
    // and false bring page 0 back.
    pin->OnCheckedChanged.emit(true);
    EXPECT_EQ(pin->toolTip(), FastString("Unlock the position of the Loupe"));
    EXPECT_EQ(control->currentPageIndex(), 0);
    control->selectTab(1);
    pin->OnCheckedChanged.emit(false);
    EXPECT_EQ(pin->toolTip(), FastString("Lock the position of the Loupe"));
    EXPECT_EQ(control->currentPageIndex(), 0);
}

TEST_F(PinToolTabsTest, PinStaysInTheTopRightCornerAndZonesOnTheBottomEdge)
{
    viewport.setStyle(&style);
    // 256 is the width the fixture already set and 300 a new one, so the corner must be worked out
    // again on resize.
    for (double width : {256.0, 300.0}) {
        SCOPED_TRACE(width);
        control->resize(width, 180);
        PinToolButton* pin = control->pinButton();
        // The right edge of the button meets that of the control. The button is square, with the
        // height of the overlay background.
        EXPECT_EQ(pin->position(), gui::GuiVec2(width - pin->width(), 0));
        EXPECT_EQ(pin->width(), pin->height());
        EXPECT_EQ(pin->height(), control->overlayBackground().height());
        ZoneWidget& zones = control->zoneWidget();
        EXPECT_EQ(zones.width(), width);
        // The zones span the full width and their lower edge lies at 180, whatever their own
        // height is.
        EXPECT_EQ(zones.position(), gui::GuiVec2(0, 180 - zones.height()));
    }
}

} // namespace
} // namespace oru::plugin_common
