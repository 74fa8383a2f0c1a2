/*
 * Drives the combo box, radio group, check box and their host with simulated mouse input and
 * compares the parameter's value, its value text and the logged interaction events. Controls are
 * built on a parameter and placed in the fixture's viewport before the first click, since the
 * clicks go to screen positions. Data is checked in both directions: user input must reach the
 * parameter, and a value set on the parameter must show in the control.
 */
#include "filtermodule/gui/PropertyControls.h"

#include "ControlsFixture.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"

#include <memory>
#include <string>

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::filtermodule::test;
using gui::GuiVec2;
using text::FastString;

namespace {

struct PropertyControlsTest : ControlsTest
{
    // The menu must already be open, normally through a click on the combo box, because its entry
    // is dereferenced without a check.
    void hover(PropertyComboBox& c, size_t i) { viewport.mouseMove(centreOf(*c.menu()->entryAt(i))); }
};

TEST_F(PropertyControlsTest, ComboBoxMakesItsItemsFromLabelEntries)
{
    Parameter<int> p(FastString("mode"), labelDescription({"zero", "one", "two"}), 2);
    PropertyComboBox combo(&p);
    EXPECT_EQ(combo.itemCount(), 3u);
    EXPECT_EQ(combo.selectedIndex(), 2);
    // No click is needed for this: once the combo box is built, value 2 already reads "two".
    EXPECT_EQ(p.valueText().toStdString(), "two");
    ASSERT_EQ(p.description().entries.size(), 3u);
    EXPECT_EQ(p.description().entries[1].text.toStdString(), "one");
}

TEST_F(PropertyControlsTest, ComboBoxPreviewsHighlightedItemsAndCancelsWithoutAPick)
{
    Parameter<int> p(FastString("mode"), labelDescription({"zero", "one", "two"}), 1);
    InteractionLog interactions(p);
    PropertyComboBox combo(&p);
    place(combo, GuiVec2(50, 50), GuiVec2(120, 20));
    std::vector<int> values;
    p.typedValue().OnValueChange.connect([&values](const int& v) { values.push_back(v); });

    click(combo);
    hover(combo, 2);
    hover(combo, 0);
    // This point lies outside the combo box, which spans 50 to 170 across and 50 to 70 down, so
    // the click closes the menu without a pick.
    click(GuiVec2(700, 500));
    EXPECT_EQ(values, (std::vector<int>{2, 0}));
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "cancelled"}));
    // Cancelling does not bring back the starting value 1; the last previewed item, 0, stays.
    EXPECT_EQ(p.typedValue().value(), 0);

    // Cleared so that the second round is compared on its own: a pick ends in "finished", not
    // "cancelled".
    interactions.events.clear();
    click(combo);
    click(*combo.menu()->entryAt(1));
    EXPECT_EQ(p.typedValue().value(), 1);
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(p.valueText().toStdString(), "one");
}

TEST_F(PropertyControlsTest, ComboBoxWithoutPreviewIgnoresHighlights)
{
    ParameterDescription d = labelDescription({"zero", "one", "two"});
    // Zero turns the preview off, so hovering over item 2 leaves the value at 1 until something is
    // picked.
    d.applyOnChoice = 0;
    Parameter<int> p(FastString("mode"), d, 1);
    PropertyComboBox combo(&p);
    place(combo, GuiVec2(50, 50), GuiVec2(120, 20));
    click(combo);
    hover(combo, 2);
    EXPECT_EQ(p.typedValue().value(), 1);
}

TEST_F(PropertyControlsTest, GroupLabelsTakeAMenuIndexOfTheirOwn)
{
    ParameterDescription d;
    // The menu becomes A, G, B, C, with the label G at index 1. The parameter's value is matched
    // against the menu index, so 2 selects B even though the entry C carries the number 2.
    d.entries = {{FastString("A"), 0, FastString(), FastString()},
                 {FastString("B"), 1, FastString("G"), FastString()},
                 {FastString("C"), 2, FastString(), FastString()}};
    Parameter<int> p(FastString("film"), d, 2);
    PropertyComboBox combo(&p);
    EXPECT_EQ(combo.itemCount(), 4u);
    EXPECT_EQ(combo.itemText(2).toStdString(), "B");
    EXPECT_EQ(combo.selectedIndex(), 2);
    EXPECT_EQ(p.valueText().toStdString(), "B");
}

TEST_F(PropertyControlsTest, RadioGroupChecksTheButtonOfTheValue)
{
    Parameter<int> p(FastString("mode"), labelDescription({"zero", "one", "two"}), 2);
    PropertyRadioButtonGroup group(&p);
    ASSERT_EQ(group.count(), 3u);
    EXPECT_TRUE(group.isChecked(2));
    EXPECT_FALSE(group.isChecked(0));
    EXPECT_EQ(group.button(1)->toolTip().toStdString(), "one");
    EXPECT_EQ(p.valueText().toStdString(), "two");

    // A change from the model moves the check mark and also rewrites the value text.
    p.typedValue().set(0);
    EXPECT_TRUE(group.isChecked(0));
    EXPECT_FALSE(group.isChecked(2));
    EXPECT_EQ(p.valueText().toStdString(), "zero");

    place(group, GuiVec2(50, 50), GuiVec2(120, 20));
    click(*group.button(1));
    EXPECT_EQ(p.typedValue().value(), 1);
    EXPECT_EQ(p.valueText().toStdString(), "one");
}

TEST_F(PropertyControlsTest, CheckBoxOnAnIntegerWritesZeroOrOne)
{
    // Any nonzero value counts as checked, so 5 starts checked. The first click writes 0 and the
    // second writes 1; the 5 does not come back.
    Parameter<int> p(FastString("on"), labelDescription({"Off", "On"}), 5);
    InteractionLog interactions(p);
    PropertyCheckBox box(&p);
    place(box, GuiVec2(50, 50), GuiVec2(18, 18));
    EXPECT_TRUE(box.isChecked());
    click(box);
    EXPECT_EQ(p.typedValue().value(), 0);
    EXPECT_EQ(p.valueText().toStdString(), "Off");
    click(box);
    EXPECT_EQ(p.typedValue().value(), 1);
    EXPECT_EQ(p.valueText().toStdString(), "On");
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished", "started", "finished"}));
    p.typedValue().set(0);
    EXPECT_FALSE(box.isChecked());
}

TEST_F(PropertyControlsTest, CheckBoxWritesTextsOnlyForTwoLabels)
{
    Parameter<bool> p(FastString("on"), labelDescription({"a", "b", "c"}), false);
    PropertyCheckBox box(&p);
    place(box, GuiVec2(50, 50), GuiVec2(18, 18));
    // Three labels cannot be matched to two states, so the click changes the value but puts no
    // label into the value text.
    click(box);
    EXPECT_TRUE(p.typedValue().value());
    EXPECT_EQ(p.valueText().toStdString(), "");
}

TEST_F(PropertyControlsTest, HostPassesTheFocusToItsControl)
{
    // The host gets its control from the shared factory, so the test starts from a new instance; a
    // bool with a default description then yields a PropertyCheckBox.
    PropertyControlFactory::resetInstanceForTesting();
    Parameter<bool> p(FastString("on"), ParameterDescription(), false);
    PropertyControl host(&p);
    ASSERT_TRUE(dynamic_cast<PropertyCheckBox*>(host.control()));
    place(host, GuiVec2(50, 50), GuiVec2(40, 20));
    int entered = 0;
    host.focusEntered.connect([&entered] { ++entered; });
    host.setFocus();
    EXPECT_TRUE(host.control()->hasFocus());
    // Passing the focus on to the inner control must still raise the host's signal once, not
    // twice.
    EXPECT_EQ(entered, 1);
    PropertyControlFactory::resetInstanceForTesting();
}

} // namespace
