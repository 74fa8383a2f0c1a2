/*
 * Checks which combo box an integer parameter with a list of options gets, and how the labelled
 * one lays out its parts. The fixture registers both creators with the shared factory, which asks
 * the one registered last first; a creator that does not fit returns null and leaves the parameter
 * to the next. The layout test builds its box directly and places it in a fake viewport.
 */
#include "filtermodule/ParameterCenteredComboBox.h"
#include "filtermodule/ParameterLabelComboBox.h"

#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Label.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oru::filtermodule {
namespace {

using text::FastString;

// Fills in only what the creators and the box need here: control type, label and option texts.
ParameterDescription choiceDescription(int controlType, std::vector<const char*> options, const char* label)
{
    ParameterDescription d;
    d.controlType = controlType;
    d.displayName = label;
    for (const char* o : options)
        d.entries.push_back({FastString(o), 0.0f, FastString(), FastString()});
    return d;
}

struct ComboBoxesTest : ::testing::Test
{
    ComboBoxesTest()
    {
        // The factory is shared by the whole process, so it is reset before registering and again
        // in the destructor; creators would otherwise pile up from test to test.
        PropertyControlFactory::resetInstanceForTesting();
        // As the application registers them: centred first, then labelled, so labelled is asked first.
        PropertyControlFactory::instance()->addCreator(&createParameterCenteredComboBox);
        PropertyControlFactory::instance()->addCreator(&createParameterLabelComboBox);
        viewport.setStyle(&style);
    }
    ~ComboBoxesTest() override { PropertyControlFactory::resetInstanceForTesting(); }

    std::unique_ptr<gui::Widget> control(ParameterBase& p)
    {
        return std::unique_ptr<gui::Widget>(PropertyControlFactory::instance()->create(&p));
    }

    // Declared before the viewport and so destroyed after it, since the viewport is given a
    // pointer to it.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport;
};

TEST_F(ComboBoxesTest, TheFactoryPicksTheBoxByLabelAndKind)
{
    Parameter<int> labelled(FastString("toning"), choiceDescription(3, {"Sepia", "Selenium"}, "Toning"), 0);
    Parameter<int> bare(FastString("paper"), choiceDescription(3, {"Matte", "Glossy"}, ""), 0);
    Parameter<int> automatic(FastString("grain"), choiceDescription(0, {"Fine", "Coarse"}, ""), 0);
    Parameter<int> slider(FastString("amount"), choiceDescription(1, {}, "Amount"), 0);
    Parameter<int> noOptions(FastString("count"), choiceDescription(0, {}, "Count"), 0);
    // Control type, option and label would all fit; only the bool type rules it out.
    Parameter<bool> flag(FastString("flag"), choiceDescription(3, {"On"}, "Flag"), false);

    EXPECT_TRUE(dynamic_cast<ParameterLabelComboBox*>(control(labelled).get()));
    EXPECT_TRUE(dynamic_cast<ParameterCenteredComboBox*>(control(bare).get()));
    EXPECT_TRUE(dynamic_cast<ParameterCenteredComboBox*>(control(automatic).get()));
    // The creators are called directly to show that each one declines on its own.
    for (ParameterBase* other : std::vector<ParameterBase*>{&slider, &noOptions, &flag}) {
        SCOPED_TRACE(other->name().toStdString());
        EXPECT_EQ(createParameterLabelComboBox(other), nullptr);
        EXPECT_EQ(createParameterCenteredComboBox(other), nullptr);
    }
}

TEST_F(ComboBoxesTest, LabelAtTheLeftAndTheParametersComboBoxAtTheRight)
{
    Parameter<int> p(FastString("toning"), choiceDescription(3, {"Sepia", "Selenium"}, "Toning"), 1);
    ParameterLabelComboBox box(&p);
    viewport.root()->addChild(&box);
    // Turned off so that the 240 by 44 set next stays in force.
    box.setAutoSize(false);
    box.resize(240, 44);
    gui::Label* label = nullptr;
    PropertyComboBox* combo = nullptr;
    for (gui::Widget* c : box.children()) {
        if (!label)
            label = dynamic_cast<gui::Label*>(c);
        if (!combo)
            combo = dynamic_cast<PropertyComboBox*>(c);
    }
    ASSERT_TRUE(label && combo);
    EXPECT_EQ(label->caption().toStdString(), "Toning");
    EXPECT_EQ(label->styleName().toStdString(), "ZuSliderLabel");
    EXPECT_EQ(label->position().x, 5);
    EXPECT_EQ(combo->position().x + combo->width(), 240);
    EXPECT_EQ(combo->position().y, 10);
    // The box lives on the stack, so it is taken out of the root before it is destroyed.
    viewport.root()->removeChild(&box);
}

} // namespace
} // namespace oru::filtermodule
