/*
 * Checks the widget that turns a list of parameters into a stack of controls, one for each
 * parameter that is not excluded by name. The parameters come either from a model or as a plain
 * vector, and the type and description of each decide which control it gets. The tests then use
 * the controls through the viewport and read the result from the parameter, its value text and its
 * interaction signals.
 */
#include "filtermodule/gui/ParameterListWidget.h"

#include "ControlsFixture.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PropertyControls.h"

#include <memory>
#include <string>

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::filtermodule::test;
using gui::GuiVec2;
using text::FastString;

namespace {

struct ParameterListWidgetTest : ControlsTest
{
    // The control factory is a shared instance, so it is reset before and after each test to keep
    // one test's state out of the next.
    ParameterListWidgetTest() { PropertyControlFactory::resetInstanceForTesting(); }
    ~ParameterListWidgetTest() override { PropertyControlFactory::resetInstanceForTesting(); }

    // A registered parameter belongs to the model. Whatever a test leaves unregistered it must
    // delete itself, as the last two tests do; deleting a registered one would free it twice.
    util::SharedPtr<ParameterModel> model = util::SharedPtr<ParameterModel>(new ParameterModel);
    Parameter<float>* saturation = new Parameter<float>(FastString("saturation"), sliderDescription(), 0.25f);
    Parameter<int>* mode = new Parameter<int>(FastString("mode"), labelDescription({"a", "b", "c"}), 0);
    Parameter<bool>* flag = new Parameter<bool>(FastString("flag"), ParameterDescription(), false);
};

TEST_F(ParameterListWidgetTest, OneControlPerParameterStackedInListOrder)
{
    model->registerParameter(saturation);
    model->registerParameter(mode);
    model->registerParameter(flag);
    ParameterListWidget list(model, std::vector<FastString>(), 0, 0, 0, 0, 0);
    place(list, GuiVec2(10, 10), GuiVec2(300, 200));
    list.setAutoSize(false);
    list.resize(300, 200);
    ASSERT_EQ(list.controls().size(), 3u);
    auto* slider = dynamic_cast<PropertySlider*>(list.controls()[0].get());
    ASSERT_TRUE(slider);
    ASSERT_TRUE(dynamic_cast<PropertyRadioButtonGroup*>(list.controls()[1].get()));
    ASSERT_TRUE(dynamic_cast<PropertyCheckBox*>(list.controls()[2].get()));
    EXPECT_LT(list.controls()[0]->position().y, list.controls()[1]->position().y);
    EXPECT_LT(list.controls()[1]->position().y, list.controls()[2]->position().y);

    InteractionLog interactions(*saturation);
    // The parameter holds 0.25 and its control shows 25, so a typed 40 is stored as 0.4 with the
    // text "40%".
    EXPECT_EQ(slider->value(), 25.0);
    click(*slider->valueField());
    type("40");
    viewport.keyDown(13);
    EXPECT_FLOAT_EQ(saturation->typedValue().value(), 0.4f);
    EXPECT_EQ(saturation->valueText().toStdString(), "40%");
    // Typing a number is no interaction; only the drag below is framed by started and finished.
    EXPECT_TRUE(interactions.events.empty());
    dragThumb(*slider->slider(), 30);
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(ParameterListWidgetTest, ExcludedNamesGetNoControl)
{
    model->registerParameter(saturation);
    model->registerParameter(mode);
    model->registerParameter(flag);
    ParameterListWidget list(model, std::vector<FastString>{FastString("mode")}, 0, 0, 0, 0, 0);
    ASSERT_EQ(list.controls().size(), 2u);
    EXPECT_TRUE(dynamic_cast<PropertySlider*>(list.controls()[0].get()));
    EXPECT_TRUE(dynamic_cast<PropertyCheckBox*>(list.controls()[1].get()));
}

TEST_F(ParameterListWidgetTest, ArrowKeysMoveTheFocusBetweenControls)
{
    Parameter<float> second(FastString("contrast"), sliderDescription(), 0.5f);
    std::vector<ParameterBase*> parameters{saturation, &second, flag};
    {
        // The inner block destroys the list before the parameters its controls refer to are
        // deleted.
        ParameterListWidget list(parameters, 0, 0, 4, 4, 0);
        place(list, GuiVec2(10, 10), GuiVec2(300, 200));
        list.setAutoSize(false);
        list.resize(300, 200);
        std::vector<int> passedOn;
        viewport.keyPressed.connect([&passedOn](const gui::KeyEvent& e) { passedOn.push_back(e.key); });

        list.controls()[0]->setFocus();
        ASSERT_TRUE(list.controls()[0]->hasFocusWithin());
        // Key 38 is Up and 40 is Down. At either end the focus stays where it is instead of
        // wrapping round.
        viewport.keyDown(38);
        EXPECT_TRUE(list.controls()[0]->hasFocusWithin());
        viewport.keyDown(40);
        EXPECT_TRUE(list.controls()[1]->hasFocusWithin());
        viewport.keyDown(40);
        EXPECT_TRUE(list.controls()[2]->hasFocusWithin());
        viewport.keyDown(40);
        EXPECT_TRUE(list.controls()[2]->hasFocusWithin());
        viewport.keyDown(38);
        EXPECT_TRUE(list.controls()[1]->hasFocusWithin());
        viewport.keyDown('G');
        // The list consumes the arrows even at its ends, where they move nothing, and lets other
        // keys through to the window.
        EXPECT_EQ(passedOn, (std::vector<int>{'G'}));
    }
    delete saturation;
    delete mode;
    delete flag;
}

TEST_F(ParameterListWidgetTest, EmptyListsAndMissingFactory)
{
    ParameterListWidget empty(std::vector<ParameterBase*>(), 0, 0, 0, 0, 0);
    // Without controls to measure, the list still has a size of 256 by 30.
    EXPECT_EQ(empty.size(), GuiVec2(256, 30));
    EXPECT_EQ(empty.childCount(), 0u);

    oru::test::AssertionRecorder asserts;
    model->registerParameter(flag);
    // A null factory is reported by one assertion and yields a list without controls, although the
    // model has a parameter to show.
    ParameterListWidget noFactory(model, util::SharedPtr<PropertyControlFactory>(), 0, 0, 0, 0, 0);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(noFactory.controls().empty());
    delete saturation;
    delete mode;
}

} // namespace
